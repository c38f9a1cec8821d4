// The grid files written from the running case: the koosurf family read back
// by the koosurf reader and the grid generation, the coarse and refined grids
// against hand values on a sloping grid, the strips for parallel runs, and the
// weir STL surface checked for closure and orientation, and read by VTK and
// meshio.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/grid.h"
#include "engine/grid/koosurf_blocks.h"
#include "engine/output/output.h"
#include "engine/setup/arrays.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/grid_snapshot.h"
#include "tests/support/sediment_bed.h"

namespace {

// Reads "control" and generates the grid from "koosurf" as letter Y does, in a
// fresh engine state.
void generateGrid() {
    resetArrayPointers();
    kread();
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "Y");
    RunRepeats = 1;
    runLetters();
}

struct PointLine {
    int i, j;
    double x, y, bed, water;
};

std::vector<PointLine> pointLines(const CaseDir& dir, const std::string& name) {
    std::vector<PointLine> lines;
    for (const std::string& text : dir.lines(name)) {
        PointLine p{};
        if (std::sscanf(text.c_str(), "%d %d %lf %lf %lf %lf", &p.i, &p.j, &p.x, &p.y, &p.bed, &p.water) == 6)
            lines.push_back(p);
    }
    return lines;
}

// Every grid point of block 1 as "%lf" prints it.
std::vector<std::array<double, 4>> block1Points() {
    std::vector<std::array<double, 4>> points;
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j)
            points.push_back({printed(xval[i][j]), printed(yval[i][j]), printed(zval[i][j][1]),
                              printed(zval[i][j][znumber])});
    return points;
}

}  // namespace

TEST(GridFiles, KoosurfWrittenFromTheChannelRegeneratesTheSameGrid) {
    CaseDir dir;
    dir.write("control", channelExampleFile("control"));
    dir.write("koosurf", channelExampleFile("koosurf"));
    generateGrid();
    ASSERT_EQ(NoCells, 3200);
    const std::vector<std::array<double, 4>> original = block1Points();
    writeKoosurf();

    // "koosurf.2" holds the lines of "koosurf.1" in column order.
    const std::vector<PointLine> rows = pointLines(dir, "koosurf.1");
    const std::vector<std::string> rowText = dir.lines("koosurf.1");
    const std::vector<std::string> columnText = dir.lines("koosurf.2");
    ASSERT_EQ(rows.size(), original.size());
    ASSERT_EQ(columnText.size(), rowText.size());
    std::map<std::pair<int, int>, std::string> byPoint;
    for (std::size_t n = 0; n < rows.size(); ++n) byPoint[{rows[n].i, rows[n].j}] = rowText[n];
    const GridBlock b = Blocks[1];
    std::size_t n = 0;
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i, ++n) ASSERT_EQ(columnText[n], (byPoint[{i, j}])) << i << " " << j;

    std::filesystem::copy_file(dir.path() / "koosurf.1", dir.path() / "koosurf",
                               std::filesystem::copy_options::overwrite_existing);
    // A fresh copy of the case reads the file back as its grid points ...
    resetArrayPointers();
    kread();
    ASSERT_EQ(readKoosurf(), 0);
    EXPECT_EQ(Blocks[1].ilast, b.ilast);
    EXPECT_EQ(Blocks[1].jlast, b.jlast);
    const std::vector<std::array<double, 4>> again = block1Points();
    ASSERT_EQ(again.size(), original.size());
    for (std::size_t k = 0; k < original.size(); ++k) ASSERT_EQ(again[k], original[k]) << "point " << k;
    // ... and generates the same grid from them.
    EXPECT_GE(Unstructure(), 0);
    EXPECT_EQ(NoCells, 3200);
}

namespace {

// A sloping, sheared grid with block 1 on ifirst 2..ilast 5, jfirst 2..jlast
// 4: grid point (i, j) lies at x = 2 (i - 1) + 0.5 (j - 1), y = j - 1.
BoxGridShape slopingShape() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}};
    shape.dx = 2.0;
    shape.dy = 1.0;
    shape.shearX = 0.5;
    shape.bed = 1.0;
    shape.water = 3.0;
    shape.bedSlopeX = 0.1;
    shape.bedSlopeY = 0.05;
    shape.waterSlopeX = -0.01;
    return shape;
}

const PointLine* findLine(const std::vector<PointLine>& lines, int i, int j) {
    for (const PointLine& p : lines)
        if (p.i == i && p.j == j) return &p;
    return nullptr;
}

}  // namespace

TEST(GridFiles, CoarseAndRefinedGridsOnASlopingGrid) {
    CaseDir dir;
    BoxGrid grid(slopingShape());
    ASSERT_NE(koominLevel, nullptr);
    // A non-erodible level that is not a plane, so that the mean of four
    // points differs from the value at the centre.
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) koominLevel[3][i][j] = i * i + j;
    writeKoosurf();

    // Coarse: every second point, renumbered from 1.
    const std::vector<PointLine> coarse = pointLines(dir, "koosurf.cor");
    ASSERT_EQ(coarse.size(), 6u);  // i = 1, 3, 5 by j = 1, 3
    const int expect[6][2] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(coarse[k].i, expect[k][0]);
        EXPECT_EQ(coarse[k].j, expect[k][1]);
    }
    // Row 3, column 2 is grid point (5, 3): x = 8 + 1, y = 2.
    EXPECT_DOUBLE_EQ(coarse[5].x, 9.0);
    EXPECT_DOUBLE_EQ(coarse[5].y, 2.0);
    EXPECT_NEAR(coarse[5].bed, 1.0 + 0.1 * 9.0 + 0.05 * 2.0, 1e-6);

    // Refined: indexes 1..9 in i and 1..7 in j, one line each.
    const std::vector<PointLine> fine = pointLines(dir, "koosurf.fin");
    ASSERT_EQ(fine.size(), 9u * 7u);
    int maxI = 0, maxJ = 0;
    for (const PointLine& p : fine) maxI = std::max(maxI, p.i), maxJ = std::max(maxJ, p.j);
    EXPECT_EQ(maxI, 9);
    EXPECT_EQ(maxJ, 7);
    // Hand values round grid point (2, 1) at (2, 0): the midpoint towards
    // (3, 1) at (3, 0), towards (2, 2) at (2.25, 0.5), the centre at
    // (3.25, 0.5). Bed and water are planes, so the means lie on them.
    struct Expected {
        int i, j;
        double x, y, minimum;
    };
    const Expected cases[] = {
        {3, 1, 2.0, 0.0, 5.0},    // the grid point itself: 2*2 + 1
        {4, 1, 3.0, 0.0, 7.5},    // (5 + 10) / 2
        {3, 2, 2.25, 0.5, 5.5},   // (5 + 6) / 2
        {4, 2, 3.25, 0.5, 8.0},   // (5 + 6 + 10 + 11) / 4
    };
    std::vector<std::array<double, 5>> minimum;
    for (const std::string& text : dir.lines("koomin.fin")) {
        std::array<double, 5> v{};
        if (std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5)
            minimum.push_back(v);
    }
    ASSERT_EQ(minimum.size(), fine.size());
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::to_string(c.i) + " " + std::to_string(c.j));
        const PointLine* p = findLine(fine, c.i, c.j);
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(p->x, c.x, 1e-9);
        EXPECT_NEAR(p->y, c.y, 1e-9);
        EXPECT_NEAR(p->bed, 1.0 + 0.1 * c.x + 0.05 * c.y, 1e-6);
        EXPECT_NEAR(p->water, 3.0 - 0.01 * c.x, 1e-6);
        const std::size_t at = static_cast<std::size_t>(p - fine.data());
        EXPECT_EQ(minimum[at][0], c.i);
        EXPECT_EQ(minimum[at][1], c.j);
        EXPECT_NEAR(minimum[at][2], c.x, 1e-9);
        EXPECT_NEAR(minimum[at][4], c.minimum, 1e-9);
    }
    EXPECT_FALSE(dir.exists("fracres.cor"));
    EXPECT_FALSE(dir.exists("bagger.cor"));
}

TEST(GridFiles, CoarseBedCompositionIsTheMeanOfFourColumnsUpToTheBedsEdge) {
    CaseDir dir;
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{4, 3}};  // columns i = 2..5, j = 2..4
    shape.diameters = {0.002, 0.0005};
    shape.fallVelocities = {0.2, 0.05};
    shape.fractions = {0.5, 0.5};
    SedimentBed bed(shape);
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) {
            const int b = bed.bedColumn(i, j);
            BSedDistrib[0][1][b] = 0.1 * i + 0.01 * j;
            BSedDistrib[0][2][b] = 1.0 - BSedDistrib[0][1][b];
        }
    FracresRead = 1;
    writeKoosurf();
    // Coarse columns start at (2, 2) and (4, 2); the next one in j would reach
    // past the last bed column, so each row ends after one. Size 1 of column
    // (2, 2): the mean of i = 2, 3 and j = 2, 3, 0.1 * 2.5 + 0.01 * 2.5.
    std::vector<std::array<double, 4>> rows;
    for (const std::string& text : dir.lines("fracres.cor")) {
        std::array<double, 4> v{};
        ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]), 4) << text;
        rows.push_back(v);
    }
    ASSERT_EQ(rows.size(), 2u);
    const std::array<double, 4> expected[2] = {{2, 2, 0.275, 0.725}, {3, 2, 0.475, 0.525}};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(rows[r][k], expected[r][k], 1e-6) << r << " " << k;
}

TEST(GridFiles, WithoutDredgingOperationsNoCoarseDredgingFileIsWritten) {
    CaseDir dir;
    BoxGrid grid(slopingShape());
    F386 = 1;
    BaggerCount = -1;
    writeKoosurf();
    EXPECT_FALSE(dir.exists("bagger.cor"));
    EXPECT_NE(dir.read("zidido").find("'bagger.cor' is not written"), std::string::npos) << dir.read("zidido");
    EXPECT_EQ(pointLines(dir, "koosurf.cor").size(), 6u);
}

TEST(GridFiles, TheLastDredgingOperationIsWrittenOnTheCoarsePoints) {
    CaseDir dir;
    BoxGrid grid(slopingShape());
    F386 = 1;
    F386_2 = 2;
    F79_2 = 2;
    double bytes = 0;
    ASSERT_TRUE(allocateArray(LayeredArray<double>(F386_2, G1 + 2, G1_2 + 2), BaggerTarget, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(F386_2), BaggerThickness, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(F386_2, F79_2 + 1), BaggerFractions, bytes));
    BaggerCount = -1;
    // Coarse points i = 1, 3, 5 (rows 1..3) and j = 1, 3 (columns 1, 2).
    // Point (3, 3) holds 0.005, too small for a line; (4, 4) is no coarse
    // point.
    dir.write("bagger", "T 0 50\nN 2 5 2 4\nK 3 3 0 0 2.0\n"
                        "T 100 200\nN 2 5 2 4\nK 3 3 0 0 0.005\nK 5 3 0 0 -0.3\nK 4 4 0 0 0.7\nF 0.25 0.75\n");
    // Inside the window of the last operation: writing reads the operations
    // and moves no bed.
    setStimet(150.0);
    writeKoosurf();
    EXPECT_EQ(BaggerCount, 1);
    EXPECT_EQ(dir.lines("bagger.cor"), (std::vector<std::string>{"T 100.000000 200.000000", "F 0.250000 0.750000 ",
                                                                 "D 3 2 9.000000 2.000000 -0.300000"}));
    EXPECT_EQ(dir.lines("bag_res").size(), 3u);
}

// Each file of the set made unwritable in turn (a directory of its name): the
// file is named in "zidido" and on standard error and counts as lost output;
// no file of the set is left half written, and no temporary file stays.
TEST(GridFiles, AFileThatCannotBeCreatedIsNamedAndCountedAndNoneIsLeftHalfWritten) {
    const char* const set[] = {"koosurf.1", "koosurf.fin", "koomin.fin", "koosurf.cor", "fracres.cor"};
    for (const std::string blocked : {"koosurf.1", "koosurf.fin", "koomin.fin", "koosurf.cor", "fracres.cor"}) {
        SCOPED_TRACE(blocked);
        CaseDir dir;
        BoxGrid grid(slopingShape());
        FracresRead = 1;  // with the coarse bed composition "fracres.cor"
        std::filesystem::create_directory(dir.path() / blocked);
        resetLostOutput();
        testing::internal::CaptureStderr();
        writeKoosurf();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(dir.read("zidido").find("Error writing the file '" + blocked + "': Is a directory"),
                  std::string::npos)
            << dir.read("zidido");
        EXPECT_NE(errors.find("'" + blocked + "'"), std::string::npos) << errors;
        EXPECT_EQ(lostOutputCount(), 1);
        for (const char* name : set) {
            if (name == blocked) continue;
            EXPECT_FALSE(dir.exists(name)) << name;
            EXPECT_FALSE(dir.exists(std::string(name) + ".tmp")) << name;
        }
        EXPECT_FALSE(dir.exists("koosurf.2"));
        resetLostOutput();
    }
    // The file written last, alone.
    CaseDir dir;
    BoxGrid grid(slopingShape());
    std::filesystem::create_directory(dir.path() / "koosurf.2");
    resetLostOutput();
    testing::internal::CaptureStderr();
    writeKoosurf();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'koosurf.2'"), std::string::npos);
    EXPECT_NE(dir.read("zidido").find("Error writing the file 'koosurf.2'"), std::string::npos);
    EXPECT_EQ(lostOutputCount(), 1);
    EXPECT_FALSE(dir.lines("koosurf.1").empty());
    resetLostOutput();
}

// A file that fills the disk is not put in place: the earlier file stays.
TEST(GridFiles, AFullDiskKeepsTheEarlierFile) {
    CaseDir dir;
    BoxGrid grid(slopingShape());
    dir.write("koosurf.1", "the earlier grid\n");
    // The temporary file leads to a device that is always full.
    ASSERT_EQ(symlink("/dev/full", "koosurf.1.tmp"), 0);
    resetLostOutput();
    testing::internal::CaptureStderr();
    writeKoosurf();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'koosurf.1'"), std::string::npos);
    EXPECT_EQ(dir.read("koosurf.1"), "the earlier grid\n");
    EXPECT_EQ(firstLostOutput(), "koosurf.1");
    resetLostOutput();
}

// ---- Strips for parallel runs ----------------------------------------------

namespace {

// Block 1 with ifirst 2, ilast 102 and two columns across; x = i - 1.
void stripGrid() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{101, 2}};
    shape.cellsPerColumn = 1;
    shape.spareLines = 3;  // room for the strips read back as blocks of their own
    // The engine state holds the grid; the fixture object is not needed after.
    BoxGrid grid(shape);
    G27[1] = -1;
}

}  // namespace

TEST(GridFiles, StripsOverlapByOneLineAndReadAsGridsOfTheirOwn) {
    CaseDir dir;
    stripGrid();
    F308 = 4;
    ASSERT_EQ(writeKoosurfMpi(), 0);
    const int first[4] = {1, 25, 50, 75}, last[4] = {26, 51, 76, 102};
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE("strip " + std::to_string(p));
        const std::string name = "koosurf.mpi" + std::to_string(p);
        const std::vector<PointLine> lines = pointLines(dir, name);
        const int count = last[p - 1] - first[p - 1] + 1;
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(count * 3));
        EXPECT_EQ(lines.front().i, 1);
        EXPECT_EQ(lines.back().i, count);
        EXPECT_DOUBLE_EQ(lines.front().x, first[p - 1] - 1.0);
        EXPECT_DOUBLE_EQ(lines.back().x, last[p - 1] - 1.0);

        std::filesystem::copy_file(dir.path() / name, dir.path() / "koosurf",
                                   std::filesystem::copy_options::overwrite_existing);
        // Each strip is read as a grid of its own: the one block of the table.
        ASSERT_EQ(readKoosurf(), 0);
        ASSERT_EQ(NoBlocks, 1);
        EXPECT_EQ(Blocks[NoBlocks].ilast, count);
        EXPECT_EQ(Blocks[NoBlocks].jlast, 3);
        EXPECT_DOUBLE_EQ(xval[count][1], last[p - 1] - 1.0);
    }
}

TEST(GridFiles, StripBoundariesFromG27) {
    CaseDir dir;
    stripGrid();
    F308 = 3;
    G27[1] = 40;
    G27[2] = 90;
    ASSERT_EQ(writeKoosurfMpi(), 0);
    EXPECT_EQ(pointLines(dir, "koosurf.mpi1").size(), 40u * 3u);   // i = 1..40
    EXPECT_EQ(pointLines(dir, "koosurf.mpi2").size(), 52u * 3u);   // i = 39..90
    EXPECT_EQ(pointLines(dir, "koosurf.mpi3").size(), 14u * 3u);   // i = 89..102
}

TEST(GridFiles, StripBoundariesThatDoNotRiseInsideTheBlockAreRefused) {
    const std::array<std::array<int, 2>, 4> bad = {{{50, 50}, {60, 40}, {1, 50}, {50, 102}}};
    for (const auto& values : bad) {
        CaseDir dir;
        stripGrid();
        F308 = 3;
        G27[1] = values[0];
        G27[2] = values[1];
        SCOPED_TRACE(std::to_string(values[0]) + " " + std::to_string(values[1]));
        EXPECT_NE(writeKoosurfMpi(), 0);
        EXPECT_NE(dir.read("zidido").find("G 27 value"), std::string::npos) << dir.read("zidido");
        EXPECT_FALSE(dir.exists("koosurf.mpi1"));
    }
}

TEST(GridFiles, MoreStripsThanGridLinesAreRefused) {
    CaseDir dir;
    stripGrid();
    F308 = 200;
    EXPECT_NE(writeKoosurfMpi(), 0);
    EXPECT_FALSE(dir.exists("koosurf.mpi1"));
}

TEST(GridFiles, AStripFileThatCannotBeCreatedIsAFailure) {
    CaseDir dir;
    stripGrid();
    F308 = 4;
    std::filesystem::create_directory(dir.path() / "koosurf.mpi2");
    resetLostOutput();
    EXPECT_NE(writeKoosurfMpi(), 0);
    EXPECT_EQ(statusText(), "cannot open file 'koosurf.mpi2' ");
    EXPECT_NE(dir.read("zidido").find("Error writing the file 'koosurf.mpi2'"), std::string::npos);
    EXPECT_EQ(lostOutputCount(), 1);
    resetLostOutput();
}

TEST(GridFilesDeathTest, NoProcessesEndTheRun) {
    CaseDir dir;
    stripGrid();
    F308 = 0;
    EXPECT_EXIT(writeKoosurfMpi(), testing::ExitedWithCode(shellExitCode(-123)), "");
    EXPECT_EQ(dir.read("zidido"), "Error writing MPI koosurf files, 0 MPI blocks specified\n\n");
}

// ---- The weir surface ------------------------------------------------------

namespace {

using Vertex = std::array<double, 3>;
using Triangle = std::array<Vertex, 3>;

std::vector<Triangle> stlFacets(const std::string& text) {
    std::vector<Triangle> facets;
    std::istringstream in(text);
    std::vector<Vertex> loop;
    for (std::string word; in >> word;) {
        if (word == "vertex") {
            Vertex v{};
            in >> v[0] >> v[1] >> v[2];
            loop.push_back(v);
        } else if (word == "endloop") {
            if (loop.size() == 3) facets.push_back({loop[0], loop[1], loop[2]});
            loop.clear();
        }
    }
    return facets;
}

// Every directed edge must have its reverse in another facet exactly once.
bool closedAndOriented(const std::vector<Triangle>& facets) {
    std::map<std::pair<Vertex, Vertex>, int> edges;
    for (const Triangle& t : facets)
        for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        if (count != 1) return false;
        const auto back = edges.find({edge.second, edge.first});
        if (back == edges.end() || back->second != 1) return false;
    }
    return true;
}

double enclosedVolume(const std::vector<Triangle>& facets) {
    double v = 0.0;
    for (const Triangle& t : facets) {
        const Vertex &a = t[0], &b = t[1], &c = t[2];
        v += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return v / 6.0;
}

// Runs a Python check on `file`; the script prints the number of cells.
std::string pythonCells(const std::filesystem::path& file, const std::string& code) {
    const std::string command = "/usr/bin/python3 -c '" + code + "' '" + file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot run python3";
    std::string output;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    return output;
}

}  // namespace

TEST(WeirStl, ThreePairsGiveAClosedSurfaceThatOtherReadersRead) {
    CaseDir dir;
    dir.write("weir.txt", "0 0 0 0 0 1\n4 0 0 4 0 1.5\n2 3 0 2 3 1\n");
    ASSERT_EQ(writeWeirStl(), 0);
    const std::string text = dir.read("weir.stl");
    EXPECT_EQ(text.rfind("solid weir_construction\n", 0), 0u);
    EXPECT_TRUE(text.ends_with("endsolid weir_construction")) << text.substr(text.size() - 40);
    const std::vector<Triangle> facets = stlFacets(text);
    ASSERT_EQ(facets.size(), 12u);
    EXPECT_TRUE(closedAndOriented(facets));
    EXPECT_GT(enclosedVolume(facets), 0.0);

    EXPECT_EQ(pythonCells(dir.path() / "weir.stl",
                          "import sys\n"
                          "from vtkmodules.vtkIOGeometry import vtkSTLReader\n"
                          "r = vtkSTLReader()\nr.SetFileName(sys.argv[1])\nr.Update()\n"
                          "print(r.GetOutput().GetNumberOfCells())"),
              "12\n");
    EXPECT_EQ(pythonCells(dir.path() / "weir.stl",
                          "import sys, meshio\n"
                          "m = meshio.read(sys.argv[1])\n"
                          "print(sum(len(c.data) for c in m.cells if c.type == \"triangle\"))"),
              "12\n");
}

TEST(WeirStl, TheUnitSquareRingEnclosesItsVolumeWhicheverWayItRuns) {
    const std::string clockwise = "0 0 0 0 0 2\n0 1 0 0 1 2\n1 1 0 1 1 2\n1 0 0 1 0 2\n";
    const std::string counter = "0 0 0 0 0 2\n1 0 0 1 0 2\n1 1 0 1 1 2\n0 1 0 0 1 2\n";
    for (const std::string& ring : {clockwise, counter}) {
        CaseDir dir;
        dir.write("weir.txt", ring);
        ASSERT_EQ(writeWeirStl(), 0);
        const std::vector<Triangle> facets = stlFacets(dir.read("weir.stl"));
        ASSERT_EQ(facets.size(), 16u);
        EXPECT_TRUE(closedAndOriented(facets));
        // 1 m x 1 m x 2 m, the normals pointing out.
        EXPECT_NEAR(enclosedVolume(facets), 2.0, 1e-9);
    }
}

TEST(WeirStl, UnusableInputWritesNothing) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no "weir.txt"
    };
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"one pair", "0 0 0 0 0 1\n"},
        {"second line cut short", "0 0 0 0 0 1\n1 0 0 1 0\n2 2 0 2 2 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        if (c.text) dir.write("weir.txt", c.text);
        EXPECT_EQ(writeWeirStl(), 1);
        EXPECT_FALSE(dir.exists("weir.stl"));
    }
}

TEST(WeirStl, AnSTLFileThatCannotBeCreatedIsAFailure) {
    CaseDir dir;
    dir.write("weir.txt", "0 0 0 0 0 1\n4 0 0 4 0 1.5\n2 3 0 2 3 1\n");
    std::filesystem::create_directory(dir.path() / "weir.stl");
    resetLostOutput();
    EXPECT_EQ(writeWeirStl(), 1);
    EXPECT_EQ(statusText(), "cannot open file 'weir.stl' ");
    EXPECT_NE(dir.read("zidido").find("Error writing the file 'weir.stl'"), std::string::npos);
    EXPECT_EQ(lostOutputCount(), 1);
    resetLostOutput();
}
