// The OpenFOAM case export on the channel example (40 x 8 columns of 10
// cells): the face counts and the patch ranges, the face order and
// orientation checked by geometry against the engine's cell centres, the
// volume by the divergence theorem against the engine's cell volumes, the
// boundary types that the field files and the mesh files give, the inlet and
// outlet velocities, and the failures that stop the export and leave the
// program running. OpenFOAM's own tools read the same export in
// tests/openfoam/.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <clocale>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/output/output.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/control_g.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/openfoam_case.h"

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The entries of an OpenFOAM list file: the lines between the "(" after the
// count and the closing ")".
std::vector<std::string> listEntries(const std::string& text, int& count) {
    std::istringstream in(text);
    std::vector<std::string> entries;
    std::string line, previous;
    bool inside = false;
    count = -1;
    while (std::getline(in, line)) {
        if (!inside) {
            if (line == "(" && !previous.empty() && previous.find_first_not_of("0123456789") == std::string::npos) {
                count = std::stoi(previous);
                inside = true;
            }
            previous = line;
            continue;
        }
        if (line == ")") break;
        entries.push_back(line);
    }
    return entries;
}

std::vector<Vec> readPoints(const std::string& text) {
    int count = 0;
    std::vector<Vec> points;
    for (const std::string& e : listEntries(text, count)) {
        Vec p{};
        EXPECT_EQ(std::sscanf(e.c_str(), "(%lf %lf %lf)", &p[0], &p[1], &p[2]), 3) << e;
        points.push_back(p);
    }
    EXPECT_EQ(count, static_cast<int>(points.size()));
    return points;
}

std::vector<std::vector<int>> readFaces(const std::string& text) {
    int count = 0;
    std::vector<std::vector<int>> faces;
    for (std::string e : listEntries(text, count)) {
        const int n = e[0] - '0';
        for (char& ch : e)
            if (ch == '(' || ch == ')') ch = ' ';
        std::istringstream in(e.substr(1));
        std::vector<int> face;
        for (int p; in >> p;) face.push_back(p);
        EXPECT_EQ(static_cast<int>(face.size()), n) << e;
        faces.push_back(face);
    }
    EXPECT_EQ(count, static_cast<int>(faces.size()));
    return faces;
}

std::vector<int> readLabels(const std::string& text) {
    int count = 0;
    std::vector<int> labels;
    for (const std::string& e : listEntries(text, count)) labels.push_back(std::stoi(e));
    EXPECT_EQ(count, static_cast<int>(labels.size()));
    return labels;
}

// Area vector (Newell) and centroid of a polygon.
struct FaceGeometry {
    Vec area;
    Vec centre;
};
FaceGeometry faceGeometry(const std::vector<int>& face, const std::vector<Vec>& points) {
    FaceGeometry g{{0, 0, 0}, {0, 0, 0}};
    const std::size_t n = face.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Vec& a = points[static_cast<std::size_t>(face[k])];
        const Vec& b = points[static_cast<std::size_t>(face[(k + 1) % n])];
        g.area[0] += 0.5 * (a[1] - b[1]) * (a[2] + b[2]);
        g.area[1] += 0.5 * (a[2] - b[2]) * (a[0] + b[0]);
        g.area[2] += 0.5 * (a[0] - b[0]) * (a[1] + b[1]);
        for (int d = 0; d < 3; ++d) g.centre[d] += a[d] / static_cast<double>(n);
    }
    return g;
}

struct PatchRange {
    std::string type;
    int nFaces = -1;
    int startFace = -1;
};

// name -> type, nFaces, startFace from the "boundary" file, in file order.
std::vector<std::pair<std::string, PatchRange>> readBoundary(const std::string& text) {
    std::vector<std::pair<std::string, PatchRange>> patches;
    std::istringstream in(text.substr(text.find("6\n(\n")));
    std::string line, name;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (!value.empty() && value.back() == ';') value.pop_back();
        if (key == "{" || key == "}" || key == "(" || key == ")" || key == "6" || key.empty()) continue;
        if (value.empty()) {
            patches.push_back({key, {}});
        } else if (!patches.empty()) {
            if (key == "type") patches.back().second.type = value;
            if (key == "nFaces") patches.back().second.nFaces = std::stoi(value);
            if (key == "startFace") patches.back().second.startFace = std::stoi(value);
        }
    }
    return patches;
}

// patch -> type of the boundaryField of a field file.
std::map<std::string, std::string> fieldTypes(const std::string& text) {
    std::map<std::string, std::string> types;
    std::istringstream in(text.substr(text.find("boundaryField")));
    std::string line, name;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "type") {
            value.pop_back();
            types[name] = value;
        } else if (value.empty() && key != "{" && key != "}") {
            name = key;
        }
    }
    return types;
}

// The blockMeshDict patch types: name -> type.
std::map<std::string, std::string> blockMeshTypes(const std::string& text) {
    std::map<std::string, std::string> types;
    std::istringstream in(text.substr(text.find("boundary    ")));
    std::string line, name;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key == "type") {
            value.pop_back();
            types[name] = value;
        } else if (value.empty() && !key.empty() && key[0] != '(' && key[0] != ')' && key != "{" && key != "}" &&
                   key != "faces" && key != "boundary") {
            name = key;
        }
    }
    return types;
}

// The velocity of a patch of U: the x value of "uniform (x 0 0)".
double patchVelocity(const std::string& u, const std::string& patch) {
    const std::size_t at = u.find("    " + patch + "\n", u.find("boundaryField"));
    const std::size_t value = u.find("uniform (", at);
    return std::stod(u.substr(value + 9));
}

const char* const AllFiles[] = {"blockMeshDict", "alpha.water", "U",         "k",        "epsilon",
                                "nut",           "p_rgh",       "p",         "points",   "faces",
                                "owner",         "neighbour",   "boundary",  "levels"};

}  // namespace

TEST(OpenFoamExport, ChannelExampleMeshHasTheCountsOrderAndOrientationOpenFoamNeeds) {
    CaseDir dir;
    generateChannelExampleGrid(dir);
    ASSERT_EQ(NoCells, 3200);
    ASSERT_EQ(NoSurfaces, 10400);
    writeOpenFoam();
    EXPECT_EQ(statusText(), " Have written OpenFOAM files ");
    for (const char* f : AllFiles) ASSERT_TRUE(dir.exists(f)) << f;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

    // The patches: counts of a 40 x 8 x 10 block, consecutive ranges after
    // the internal faces.
    const auto patches = readBoundary(dir.read("boundary"));
    const std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"freeSurface", "patch", 320}, {"inletWater", "patch", 80}, {"outletWater", "patch", 80},
        {"bedWall", "wall", 320},      {"rightSide", "wall", 400},  {"leftSide", "wall", 400}};
    ASSERT_EQ(patches.size(), 6u);
    int start = 8800;
    for (std::size_t p = 0; p < 6; ++p) {
        SCOPED_TRACE(patches[p].first);
        EXPECT_EQ(patches[p].first, std::get<0>(expected[p]));
        EXPECT_EQ(patches[p].second.type, std::get<1>(expected[p]));
        EXPECT_EQ(patches[p].second.nFaces, std::get<2>(expected[p]));
        EXPECT_EQ(patches[p].second.startFace, start);
        start += patches[p].second.nFaces;
    }
    EXPECT_EQ(start, NoSurfaces);
    const std::string note = "    note         \"nPoints: 4059 nCells 3200 nFaces: 10400 nInternalFaces 8800\";\n";
    EXPECT_NE(dir.read("owner").find(note), std::string::npos);
    EXPECT_NE(dir.read("neighbour").find(note), std::string::npos);

    const std::vector<Vec> points = readPoints(dir.read("points"));
    const std::vector<std::vector<int>> faces = readFaces(dir.read("faces"));
    const std::vector<int> owner = readLabels(dir.read("owner"));
    const std::vector<int> neighbour = readLabels(dir.read("neighbour"));
    ASSERT_EQ(points.size(), 4059u);
    ASSERT_EQ(faces.size(), 10400u);
    ASSERT_EQ(owner.size(), 10400u);
    ASSERT_EQ(neighbour.size(), 8800u);
    ASSERT_EQ(FoamFaceList.size(), 10400u);

    // Every face once, with its points; the internal faces upper-triangular:
    // owner below neighbour, sorted by owner, then by neighbour.
    std::vector<int> seen(static_cast<std::size_t>(NoSurfaces) + 1, 0);
    for (int f : FoamFaceList) ASSERT_EQ(seen[static_cast<std::size_t>(f)]++, 0) << "face " << f;
    for (std::size_t k = 0; k < 8800; ++k) {
        ASSERT_LT(owner[k], neighbour[k]) << k;
        if (k > 0) {
            ASSERT_TRUE(owner[k - 1] < owner[k] || (owner[k - 1] == owner[k] && neighbour[k - 1] < neighbour[k])) << k;
        }
    }

    // Orientation: from owner to neighbour inside, outward on the boundary;
    // the outward directions tell the patches apart. Volume by the divergence
    // theorem over the written faces equals the engine's cell volumes.
    const std::vector<std::pair<std::string, Vec>> outward = {
        {"freeSurface", {0, 0, 1}}, {"inletWater", {-1, 0, 0}}, {"outletWater", {1, 0, 0}},
        {"bedWall", {0, 0, -1}},    {"rightSide", {0, -1, 0}},  {"leftSide", {0, 1, 0}}};
    double volume = 0.0;
    std::vector<double> cellVolume(3200, 0.0);
    for (std::size_t k = 0; k < faces.size(); ++k) {
        const FaceGeometry g = faceGeometry(faces[k], points);
        const int o = owner[k] + 1;
        const Vec ownerCentre{Cx[o], Cy[o], Cz[o]};
        cellVolume[static_cast<std::size_t>(owner[k])] += dot(g.centre, g.area) / 3.0;
        if (k < 8800) {
            const int n = neighbour[k] + 1;
            cellVolume[static_cast<std::size_t>(neighbour[k])] -= dot(g.centre, g.area) / 3.0;
            ASSERT_GT(dot(g.area, sub({Cx[n], Cy[n], Cz[n]}, ownerCentre)), 0.0) << "internal face " << k;
        } else {
            ASSERT_GT(dot(g.area, sub(g.centre, ownerCentre)), 0.0) << "boundary face " << k;
            std::size_t p = 0;
            while (p + 1 < 6 && static_cast<int>(k) >= patches[p + 1].second.startFace) ++p;
            const double a = std::sqrt(dot(g.area, g.area));
            ASSERT_GT(dot(g.area, outward[p].second) / a, 0.99) << "face " << k << " of " << outward[p].first;
        }
    }
    double engineVolume = 0.0;
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_NEAR(cellVolume[static_cast<std::size_t>(c - 1)], Cvol[c], 1e-6 * Cvol[c]) << "cell " << c;
        volume += cellVolume[static_cast<std::size_t>(c - 1)];
        engineVolume += Cvol[c];
    }
    EXPECT_NEAR(volume, engineVolume, 1e-6 * engineVolume);

    // "levels": every cell and its centre level.
    const std::vector<std::string> levels = dir.lines("levels");
    ASSERT_EQ(levels.size(), 3201u);
    EXPECT_EQ(levels[0], "Cell no.     levels[m]");
    for (int c : {1, 1600, 3200}) {
        int number = 0;
        double z = 0;
        ASSERT_EQ(std::sscanf(levels[static_cast<std::size_t>(c)].c_str(), "%d %lf", &number, &z), 2);
        EXPECT_EQ(number, c);
        EXPECT_NEAR(z, Cz[c], 1e-6);
    }
}

// The inlet and outlet areas by hand from the grid levels: each section is a
// row of vertical trapezoids between neighbouring grid points.
TEST(OpenFoamExport, InletAndOutletVelocitiesAreTheDischargeOverTheWetSectionArea) {
    CaseDir dir;
    generateChannelExampleGrid(dir);
    writeOpenFoam();
    const GridBlock& b = Blocks[1];
    auto sectionArea = [&](int line) {
        double area = 0.0;
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const double width = yval[line][j] - yval[line][j - 1];
            const double depth0 = zval[line][j - 1][znumber] - zval[line][j - 1][1];
            const double depth1 = zval[line][j][znumber] - zval[line][j][1];
            area += width * 0.5 * (depth0 + depth1);
        }
        return area;
    };
    const double inletArea = sectionArea(b.ifirst - 1), outletArea = sectionArea(b.ilast);
    // The example's inlet: 40 m wide, from the bed at 10.136 to the water at 11.0.
    EXPECT_NEAR(inletArea, 40.0 * (11.0 - 10.136), 1e-9);
    const std::string u = dir.read("U");
    double ax = 0, ay = 0, bx = 0, by = 0, cx = 0, cy = 0;
    ASSERT_EQ(std::sscanf(u.c_str(), "/* Inlet area_x: %lf m2, area_y: %lf m2 */", &ax, &ay), 2) << u.substr(0, 400);
    const std::size_t second = u.find("/* Outlet area1_x:");
    ASSERT_NE(second, std::string::npos);
    ASSERT_EQ(std::sscanf(u.c_str() + second, "/* Outlet area1_x: %lf m2, outlet area1_y: %lf m2 (lower) */", &bx, &by),
              2);
    const std::size_t third = u.find("/* Outlet area2_x:");
    ASSERT_EQ(std::sscanf(u.c_str() + third, "/* Outlet area2_x: %lf m2, outlet area2_y: %lf m2 (upper) */", &cx, &cy),
              2);
    EXPECT_NEAR(ax, inletArea, 1e-9 * inletArea);
    EXPECT_NEAR(ay, 0.0, 1e-9);
    EXPECT_NEAR(bx, outletArea, 1e-9 * outletArea);
    EXPECT_EQ(cx, 0.0) << "no upper outlet with F 298 at its default";
    // 40 m3/s of group 1 (F 237 1 40.0).
    EXPECT_NEAR(patchVelocity(u, "inletWater"), 40.0 / inletArea, 1e-6);
    EXPECT_NEAR(patchVelocity(u, "outletWater"), 40.0 / outletArea, 1e-6);
    EXPECT_EQ(u.find("written as 0"), std::string::npos);
    EXPECT_NE(u.find("/* OpenFOAM U file from FLOXA 2 "), std::string::npos);
}

TEST(OpenFoamExport, WithoutDischargeGroupOneTheVelocitiesAreZeroAndTheFileSaysWhy) {
    CaseDir dir;
    generateChannelExampleGrid(dir, "", {"F 314", "F 237"});
    ASSERT_EQ(DischargeGroups[1].surfno, 0);
    writeOpenFoam();
    const std::string u = dir.read("U");
    EXPECT_NE(u.find("/* There is no discharge group 1: the inlet and outlet velocities are written as 0 */\n"),
              std::string::npos)
        << u.substr(0, 600);
    EXPECT_EQ(patchVelocity(u, "inletWater"), 0.0);
    EXPECT_EQ(patchVelocity(u, "outletWater"), 0.0);
    EXPECT_EQ(u.find("nan"), std::string::npos);
    EXPECT_EQ(u.find("(inf"), std::string::npos);
    EXPECT_EQ(u.find("(-inf"), std::string::npos);
}

// The boundary types of the three descriptions of the boundary agree for
// every choice of side walls: the mesh files keep the sides as walls, and a
// side without friction is a slip (U) or zero-gradient (k, epsilon) condition.
TEST(OpenFoamExport, SideOptionsChangeTheFieldsAndKeepTheMeshWalls) {
    struct Case {
        const char* extra;
        const char* uSides;
        const char* kSides;
        const char* epsilonSides;
    };
    const Case cases[] = {
        {"", "fixedValue", "kqRWallFunction", "epsilonWallFunction"},
        {"K 2 1 1\n", "slip", "kqRWallFunction", "epsilonWallFunction"},
        {"F 70 1\n", "fixedValue", "zeroGradient", "zeroGradient"},
        {"F 298 1 1e20 1e20\n", "slip", "zeroGradient", "zeroGradient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        CaseDir dir;
        generateChannelExampleGrid(dir, c.extra);
        writeOpenFoam();
        const auto mesh = blockMeshTypes(dir.read("blockMeshDict"));
        std::map<std::string, std::string> boundary;
        for (const auto& [name, range] : readBoundary(dir.read("boundary"))) boundary[name] = range.type;
        EXPECT_EQ(mesh, boundary);
        EXPECT_EQ(boundary["rightSide"], "wall");
        EXPECT_EQ(boundary["leftSide"], "wall");
        EXPECT_EQ(boundary["freeSurface"], "patch");
        const auto u = fieldTypes(dir.read("U")), k = fieldTypes(dir.read("k")), eps = fieldTypes(dir.read("epsilon"));
        for (const char* side : {"rightSide", "leftSide"}) {
            EXPECT_EQ(u.at(side), c.uSides) << side;
            EXPECT_EQ(k.at(side), c.kSides) << side;
            EXPECT_EQ(eps.at(side), c.epsilonSides) << side;
        }
        // Every field has an entry for every patch, and wall functions only
        // on walls; no symmetry plane anywhere.
        for (const std::string& field : FoamFieldFiles) {
            const auto types = fieldTypes(dir.read(field));
            for (const auto& [name, meshType] : boundary) {
                ASSERT_EQ(types.count(name), 1u) << field << " " << name;
                if (types.at(name).find("WallFunction") != std::string::npos) {
                    EXPECT_EQ(meshType, "wall") << field;
                }
                EXPECT_NE(types.at(name), "symmetryPlane") << field << " " << name;
            }
            EXPECT_EQ(types.count("outlet2"), 0u) << field;
        }
    }
}

// An upper outlet level below 1e10 adds the second outlet's entries to the
// fields that carry them, and not to p or the mesh.
TEST(OpenFoamExport, UpperOutletLevelAddsSecondOutletEntries) {
    CaseDir dir;
    generateChannelExampleGrid(dir, "F 298 0 1e20 10.5\n");
    writeOpenFoam();
    for (const char* field : {"U", "k", "epsilon", "nut", "p_rgh"})
        EXPECT_EQ(fieldTypes(dir.read(field)).count("outlet2"), 1u) << field;
    EXPECT_EQ(fieldTypes(dir.read("p")).count("outlet2"), 0u);
    EXPECT_EQ(fieldTypes(dir.read("alpha.water")).count("outlet2"), 0u);
    EXPECT_EQ(dir.read("boundary").find("outlet2"), std::string::npos);
    EXPECT_EQ(dir.read("blockMeshDict").find("outlet2"), std::string::npos);
    // The outlet cells below 10.5 and above it share the outlet section.
    const std::string u = dir.read("U");
    double bx = 0, by = 0, cx = 0, cy = 0;
    ASSERT_EQ(std::sscanf(u.c_str() + u.find("/* Outlet area1_x:"),
                          "/* Outlet area1_x: %lf m2, outlet area1_y: %lf m2 (lower) */", &bx, &by),
              2);
    ASSERT_EQ(std::sscanf(u.c_str() + u.find("/* Outlet area2_x:"),
                          "/* Outlet area2_x: %lf m2, outlet area2_y: %lf m2 (upper) */", &cx, &cy),
              2);
    EXPECT_GT(bx, 0.0);
    EXPECT_GT(cx, 0.0);
}

TEST(OpenFoamExport, WithoutAGridNothingIsWritten) {
    CaseDir dir;
    resetEngineState();
    writeOpenFoam();
    EXPECT_EQ(statusText(), " No grid for the OpenFOAM files ");
    for (const char* f : AllFiles) EXPECT_FALSE(dir.exists(f)) << f;
    EXPECT_NE(dir.read("zidido").find("There is no grid in memory; the OpenFOAM files were not written"),
              std::string::npos);
}

// A file that cannot be created stops the export; the program goes on, the
// files written before stay, and the log says the case is incomplete.
TEST(OpenFoamExport, AFileThatCannotBeCreatedStopsTheExportAndTheProgramGoesOn) {
    for (const char* blocked : {"U", "neighbour", "levels"}) {
        SCOPED_TRACE(blocked);
        CaseDir dir;
        generateChannelExampleGrid(dir);
        std::filesystem::create_directory(dir.path() / blocked);
        writeOpenFoam();
        EXPECT_EQ(statusText(), std::string("cannot open file '") + blocked + "' ");
        const std::string log = dir.read("zidido");
        EXPECT_NE(log.find(std::string("Error writing the file '") + blocked + "': Is a directory"),
                  std::string::npos);
        EXPECT_NE(log.find("The OpenFOAM case is incomplete"), std::string::npos);
        bool before = true;
        for (const char* f : AllFiles) {
            if (std::string(f) == blocked) {
                before = false;
                continue;
            }
            EXPECT_EQ(dir.exists(f), before) << f;
        }
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / blocked));
    }
}

// Boundary faces that the loops over block 1's outer columns do not reach (a
// second block) stop the export before the faces file, with the counts.
TEST(OpenFoamExport, AGridOfTwoBlocksStopsBeforeTheFacesFile) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{4, 2}};
    const BoxGrid grid(shape);
    const int faces = NoSurfaces;
    writeOpenFoam();
    EXPECT_TRUE(dir.exists("blockMeshDict"));
    EXPECT_TRUE(dir.exists("points"));
    EXPECT_FALSE(dir.exists("faces"));
    EXPECT_FALSE(dir.exists("owner"));
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error in making OpenFOAM 'faces' file\n"), std::string::npos) << log;
    char counts[80];
    std::snprintf(counts, sizeof counts, "NoSurfaces = %d, OpenFOAM surfaces = ", faces);
    EXPECT_NE(log.find(counts), std::string::npos) << log;
    EXPECT_NE(log.find("The OpenFOAM case is incomplete"), std::string::npos);
    EXPECT_EQ(statusText().rfind("Error in making OpenFOAM 'faces' file: ", 0), 0u) << statusText();
}

// OpenFOAM reads numbers with a decimal point whatever the user's locale, and
// the case title sits in a C comment: a "*/" in it must not end the comment.
TEST(OpenFoamExport, DecimalPointsUnderACommaLocaleAndATitleThatCannotEndItsComment) {
    CaseDir dir;
    generateChannelExampleGrid(dir, "T Weir */ test\n", {"T "});
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");
    writeOpenFoam();
    std::setlocale(LC_ALL, "C");
    const std::regex decimalComma("[0-9],[0-9]");
    for (const char* f : AllFiles) {
        const std::string text = dir.read(f);
        ASSERT_FALSE(text.empty()) << f;
        EXPECT_FALSE(std::regex_search(text, decimalComma)) << f;
        if (std::string(f) == "levels") continue;
        // The first comment closes once, at the end of its line.
        const std::size_t comment = text.find("/* OpenFOAM ");
        ASSERT_NE(comment, std::string::npos) << f;
        const std::string line = text.substr(comment, text.find('\n', comment) - comment);
        EXPECT_EQ(line.find("*/"), line.size() - 2) << f << ": " << line;
        EXPECT_NE(line.find("Weir * / test"), std::string::npos) << line;
    }
    EXPECT_NE(dir.read("points").find("(0.000000 0.000000 10.136000)\n"), std::string::npos);
}

// A boundary face without a cell on either side cannot be owned: the export
// stops before the faces file and names the face.
TEST(OpenFoamExport, AFaceWithoutACellStopsTheExportAndNamesIt) {
    CaseDir dir;
    generateChannelExampleGrid(dir);
    int top = 1;
    while (Ccellt[top] != 0) top = Ccellt[top];
    const int face = Csurft[top];
    ASSERT_EQ(Fcell1[face], top);
    Fcell1[face] = 0;
    writeOpenFoam();
    EXPECT_FALSE(dir.exists("faces"));
    EXPECT_FALSE(dir.exists("owner"));
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error in making owner file: i = "), std::string::npos) << log;
    EXPECT_NE(log.find(", j = " + std::to_string(face) + ", k = 0\n"), std::string::npos) << log;
    EXPECT_EQ(statusText(), "Error in making OpenFOAM 'owner' file: face " + std::to_string(face) + " has no cell ");
}

// A write that fails (a full disk) stops the export like a file that cannot
// be created, and names the file.
TEST(OpenFoamExport, AWriteThatFailsStopsTheExport) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    CaseDir dir;
    generateChannelExampleGrid(dir);
    std::filesystem::create_symlink("/dev/full", dir.path() / "faces");
    writeOpenFoam();
    EXPECT_EQ(statusText(), "Error writing file 'faces' ");
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error writing the file 'faces'"), std::string::npos) << log;
    EXPECT_NE(log.find("The OpenFOAM case is incomplete"), std::string::npos) << log;
    EXPECT_TRUE(dir.exists("points"));
    EXPECT_FALSE(dir.exists("owner"));
    EXPECT_FALSE(dir.exists("levels"));
}

// A cell whose vertical edge has no height: the two faces at that edge are
// written as triangles in the faces file, whichever pair of corners is equal
// (b = c on the west face, a = b on the north face), and stay
// quadrilaterals in the blockMeshDict patches. The written faces close the
// cell around the engine's volume.
TEST(OpenFoamExport, FacesAtAnEdgeWithoutHeightAreTriangles) {
    CaseDir dir;
    buildWedgeCell();
    writeOpenFoam();
    ASSERT_EQ(statusText(), " Have written OpenFOAM files ");
    const std::vector<Vec> points = readPoints(dir.read("points"));
    const std::vector<std::vector<int>> faces = readFaces(dir.read("faces"));
    ASSERT_EQ(points.size(), 7u);
    ASSERT_EQ(faces.size(), 6u);
    // Order: surface, inlet, outlet, bed, right side, left side.
    const std::vector<std::size_t> sizes = {4, 3, 4, 4, 4, 3};
    Vec sum{0, 0, 0};
    double volume = 0;
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(faces[k].size(), sizes[k]) << "face " << k;
        for (std::size_t m = 0; m < faces[k].size(); ++m)
            EXPECT_NE(faces[k][m], faces[k][(m + 1) % faces[k].size()]) << "face " << k;
        const FaceGeometry g = faceGeometry(faces[k], points);
        for (int d = 0; d < 3; ++d) sum[d] += g.area[d];
        volume += dot(g.centre, g.area) / 3.0;
    }
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(sum[d], 0.0, 1e-12) << "the faces close the cell";
    // The integral of 1 - y + x/4 over 2 x 1 m.
    EXPECT_NEAR(volume, 1.5, 1e-12);
    EXPECT_NEAR(Cvol[1], 1.5, 1e-12);
    EXPECT_GT(volume, 0.0);
    // The blockMeshDict keeps four corners per patch face.
    const std::string dict = dir.read("blockMeshDict");
    EXPECT_NE(dict.find("   inletWater\n   {\n      type patch;\n      faces\n      (\n         (0 4 3 3)\n"),
              std::string::npos)
        << dict;
    EXPECT_NE(dict.find("     hex (0 1 2 3 4 5 6 3)  (1 1 1) simpleGrading (1 1 1)\n"), std::string::npos);
}
