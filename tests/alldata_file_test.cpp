// The restart file "alldata": a generated grid with a flow field, suspended
// concentrations and bed layers written under the next free number and read
// back, in both point-table layouts and both versions; the layer fractions the
// reader mends; and the checks of the reader on small broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/case_files.h"
#include "engine/setup/run/alldata_restart.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_snapshot.h"

namespace {

namespace fs = std::filesystem;

bool logHas(const CaseDir& dir, const std::string& text) { return dir.read("zidido").find(text) != std::string::npos; }

std::string joinLines(const std::vector<std::string>& lines, std::size_t count = std::string::npos) {
    std::string text;
    for (std::size_t n = 0; n < lines.size() && n < count; ++n) text += lines[n] + "\n";
    return text;
}

std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> t;
    for (std::string s; in >> s;) t.push_back(s);
    return t;
}

std::string withToken(const std::string& line, int index, const std::string& value) {
    std::vector<std::string> t = tokens(line);
    t.at(index) = value;
    std::string out;
    for (const std::string& s : t) out += s + " ";
    return out;
}

// Values that "%lf" (multiples of 1/64 below 10^3) and "%lg" (multiples of
// 1/8 below 10^2) print exactly. The layer thicknesses have digits beyond
// the sixth decimal: a bed change of a step is of that order, and a restart
// that rounded them went on from another bed than the writing run's.
double flowValue(int c, int k) { return ((c * 7 + k * 13) % 640) / 64.0 - 3.0; }
double concentration(int s, int c) { return ((c + 5 * s) % 400) / 8.0; }
double layerThickness(int layer, int b) { return (b % 16) / 64.0 + 0.25 * layer + b / 3.0e7; }
double sizeFraction(int s, int b) {
    if (F79_2 == 1) return 1.0;
    const double first = (b % 8) / 8.0;
    return s == 1 ? first : 1.0 - first;  // two sizes
}
double planeLevel(int layer, int i, int j) { return (i + 3 * j) / 64.0 - layer; }

struct BedPoint {
    int i, j, b;
};

// The part of the state the restart file adds to the grid.
struct RestartSnapshot {
    GridSnapshot grid;
    std::vector<std::vector<double>> cells;  // u, v, w, p, k, epsilon, concentrations 0..nsed
    std::vector<std::vector<double>> points; // i, j, bed column, koominLevel 0..3 (and 5), layer top, layers
    double time = 0;
};

RestartSnapshot takeRestartSnapshot() {
    RestartSnapshot s;
    s.grid = takeGridSnapshot();
    for (int c = 1; c <= NoCellsWritten; ++c) {
        std::vector<double> v = {Cxvel[c], Cyvel[c], Czvel[c], Pres[c], Ckinen[c], Cepsilon[c]};
        for (int k = 0; k <= F79_2; ++k) v.push_back(Cconc[k][c]);
        s.cells.push_back(v);
    }
    for (int k = 1; k <= NoBlocksWritten; ++k)
        for (int i = Blocks[k].ifirst - 1; i <= Blocks[k].ilast; ++i)
            for (int j = Blocks[k].jfirst - 1; j <= Blocks[k].jlast; ++j) {
                const int b = pointbed[i][j];
                std::vector<double> v = {double(i), double(j), double(b)};
                for (int layer = 0; layer <= 3; ++layer) v.push_back(koominLevel[layer][i][j]);
                if (F404 == 1) v.push_back(koominLevel[5][i][j]);
                if (b > 0) {
                    const int top = F134 == 2 ? 1 : BlayerTop[b];
                    v.push_back(top);
                    for (int layer = top; layer >= 0; --layer)
                        for (int s = 0; s <= F79_2; ++s) v.push_back(BSedDistrib[layer][s][b]);
                }
                s.points.push_back(v);
            }
    s.time = stimet();
    return s;
}

std::string restartDifference(const RestartSnapshot& e, const RestartSnapshot& a) {
    if (std::string d = gridDifference(e.grid, a.grid); !d.empty()) return d;
    if (e.cells.size() != a.cells.size()) return "cell count differs";
    for (std::size_t c = 0; c < e.cells.size(); ++c)
        if (e.cells[c] != a.cells[c]) return "the values of cell " + std::to_string(c + 1) + " differ";
    if (e.points.size() != a.points.size()) return "grid point count differs";
    for (std::size_t n = 0; n < e.points.size(); ++n)
        if (e.points[n] != a.points[n])
            return "grid point (" + std::to_string(int(e.points[n][0])) + "," + std::to_string(int(e.points[n][1])) +
                   ") differs";
    if (e.time != a.time) return "the time differs";
    return "";
}

// Fills the flow field, the concentrations, the time, the plan levels and
// the bed layers of the channel with values the file prints exactly.
void fillRestartState() {
    for (int c = 1; c <= NoCells; ++c) {
        double* const fields[6] = {Cxvel, Cyvel, Czvel, Pres, Ckinen, Cepsilon};
        for (int k = 0; k < 6; ++k) fields[k][c] = flowValue(c, k);
        for (int s = 0; s <= F79_2; ++s) Cconc[s][c] = concentration(s, c);
    }
    setStimet(3600.5);
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            for (int layer = 0; layer <= 3; ++layer) koominLevel[layer][i][j] = planeLevel(layer, i, j);
            if (F404 == 1) koominLevel[5][i][j] = planeLevel(5, i, j);
        }
    for (int b = 0; b <= NoBedCells; ++b) {
        BlayerTop[b] = F134 == 2 ? 1 : b % (F134 + 1);
        for (int layer = 0; layer <= F134; ++layer) {
            BSedDistrib[layer][0][b] = layerThickness(layer, b);
            for (int s = 1; s <= F79_2; ++s) BSedDistrib[layer][s][b] = sizeFraction(s, b);
        }
    }
}

// Lines of the file up to its point table: the header, the sizes and time,
// the points, two lines per cell, the faces, blocks, connections, face pairs,
// the groups and the ten scalar source lists.
std::size_t linesBeforePointTable() {
    std::size_t n = 2 + NoPoints + 2 * NoCellsWritten + NoSurfacesWritten + NoBlocksWritten + NoConnectionsWritten +
                    NoSurfacePairsWritten + 10;
    for (int g = 1; g < DischargeGroupCount; ++g) n += 2 + DischargeGroups[g].xyno;
    return n;
}

// ---------------------------------------------------------------------------

struct Layout {
    const char* name;
    const char* control;  // lines added to the example's control file
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class AlldataRoundTrip : public testing::TestWithParam<Layout> {};

// More than two bed layers belong to the layer model of F 37 3; two sizes
// need their initial distribution.
constexpr const char* FourLayers = "F 37 3\nF 255 5\nF 134 3\n";
constexpr const char* FourLayersTwoSizes = "G 1 43 13 11 2\nF 37 3\nF 255 5\nF 134 3\nN 0 1 0.5\nN 0 2 0.5\n";
constexpr const char* FourLayersTwoSizesVersionFour =
    "G 1 43 13 11 2\nF 37 3\nF 255 5\nF 134 3\nN 0 1 0.5\nN 0 2 0.5\nF 404 1 0.1\n";

TEST_P(AlldataRoundTrip, RestoresTheGridTheFlowAndTheBedLayers) {
    CaseDir dir;
    buildChannelCase(dir, GetParam().control);
    addGridRecords();
    fillRestartState();
    const RestartSnapshot written = takeRestartSnapshot();
    for (int n = 0; n < 5; ++n) dir.write("alldata." + std::to_string(n), "taken\n");
    writeAlldata();
    ASSERT_TRUE(dir.exists("alldata.5"));
    EXPECT_EQ(dir.read("alldata.0"), "taken\n");

    const std::vector<std::string> lines = dir.lines("alldata.5");
    EXPECT_EQ(lines.at(0), std::string(F404 == 1 ? "4" : "3") + " 3600 11650 1 2 2 1 4510");
    EXPECT_EQ(lines.at(1), std::to_string(F79_2) + " " + std::to_string(F134) + " 3600.500000");
    // Point table: with two layers two lines per grid point; otherwise a
    // point without a bed column runs on into the next point's line.
    const std::size_t first = linesBeforePointTable();
    std::size_t table = 0;
    if (F134 == 2) {
        table = 2 * 41 * 11;
    } else {
        for (int b = 1; b <= NoBedCells; ++b) table += 2 + BlayerTop[b];
        // Points (1,1)..(1,11) and (2,1) have no bed column; (2,2) has one.
        EXPECT_EQ(tokens(lines.at(first)).size(), 13u * 10 + 1);
    }
    const std::size_t soil = F404 == 1 ? 41 * 11 : 0;
    // Last the run's step count, for a sediment run restarted from the file,
    // and the largest depth of the run's grids, which the layering of a grid
    // built again scales the depths by.
    const double largestDepth = MaxDepth;
    ASSERT_GT(largestDepth, 0.0);
    EXPECT_EQ(lines.size(), first + table + 5 * NoListedCells + soil + 2);
    EXPECT_EQ(lines.at(lines.size() - 2), "SedimentSteps 0");
    ASSERT_EQ(tokens(lines.back()).size(), 2u);
    EXPECT_EQ(tokens(lines.back())[0], "MaxDepth");

    fs::copy_file("alldata.5", "alldata");
    restartChannelCase();
    ASSERT_EQ(NoCells, 0);
    ASSERT_EQ(MaxDepth, 0.0);
    EXPECT_EQ(readAlldata(), 0);
    EXPECT_EQ(restartDifference(written, takeRestartSnapshot()), "");
    EXPECT_EQ(MaxDepth, largestDepth);
    EXPECT_EQ(AlldataRestart, 1);
    EXPECT_EQ(GridReady, 1);
    EXPECT_EQ(FlowInitialised, 1);
    EXPECT_EQ(NoBedCells, 400);
    EXPECT_EQ(stimet(), 3600.5);
    // The bed columns under the inflow faces, one per bed cell of the group.
    const DischargeGroup& inflow = DischargeGroups[1];
    ASSERT_EQ(inflow.columns[0], 10);
    EXPECT_EQ(inflow.columns[1], pointbed[2][2]);
    EXPECT_EQ(inflow.columns[10], pointbed[2][11]);
    EXPECT_FALSE(logHas(dir, "Error"));
}

INSTANTIATE_TEST_SUITE_P(Alldata, AlldataRoundTrip,
                         testing::Values(Layout{"TwoLayers", ""},
                                         Layout{"FourLayersTwoSizes", FourLayersTwoSizes},
                                         Layout{"VersionFour", "F 404 1 0.1\n"},
                                         Layout{"VersionFourFourLayers", FourLayersTwoSizesVersionFour}),
                         [](const testing::TestParamInfo<Layout>& info) { return info.param.name; });

TEST(AlldataRoundTrip, WritesUpToTheSavedCountsAndAVersionThreeFileReadsWithF404) {
    CaseDir dir;
    buildChannelCase(dir);
    fillRestartState();
    const RestartSnapshot written = takeRestartSnapshot();
    NoCells += 3;
    NoSurfaces += 4;
    GridBlock& twoD = Blocks[++NoBlocks];
    twoD = Blocks[1];
    twoD.auxKind = 1;
    writeAlldata();
    fs::rename("alldata.0", "alldata");
    dir.write("control", dir.read("control") + "F 404 1 0.1\n");
    restartChannelCase();
    ASSERT_EQ(F404, 1);
    EXPECT_EQ(readAlldata(), 0);
    EXPECT_EQ(NoCells, 3600);
    EXPECT_EQ(NoBlocks, 1);
    RestartSnapshot read = takeRestartSnapshot();
    // A version-3 file has no soil levels: drop them before comparing.
    for (std::vector<double>& p : read.points) p.erase(p.begin() + 7);
    EXPECT_EQ(restartDifference(written, read), "");
}

TEST(AlldataReader, MendsLayerFractionsAndAppliesTheControlOptions) {
    CaseDir dir;
    buildChannelCase(dir, "G 1 43 13 11 2\n");
    fillRestartState();
    const int b = pointbed[5][5];
    BSedDistrib[1][0][b] = 0.2;
    BSedDistrib[1][1][b] = 0.125;
    BSedDistrib[1][2][b] = 0.375;
    BSedDistrib[0][0][b] = 0.0;
    BSedDistrib[0][1][b] = 0.75;
    BSedDistrib[0][2][b] = 0.0;
    DischargeGroups[1].discharge = 10.0;
    writeAlldata();
    fs::rename("alldata.0", "alldata");
    restartChannelCase();
    F392 = 1;
    F393 = 1;
    F237[1] = 2.5;
    F263[1] = 1;
    readAlldata();
    EXPECT_EQ(BSedDistrib[1][0][b], 0.2);
    EXPECT_EQ(BSedDistrib[1][1][b], 0.25) << "a layer with sediment scales its fractions to a sum of 1";
    EXPECT_EQ(BSedDistrib[1][2][b], 0.75);
    EXPECT_EQ(BSedDistrib[0][1][b], 0.5) << "an empty layer spreads them evenly";
    EXPECT_EQ(BSedDistrib[0][2][b], 0.5);
    for (int i = 1; i <= 41; ++i)
        for (int j = 1; j <= 11; ++j) {
            EXPECT_EQ(koominLevel[1][i][j], 0.0);
            EXPECT_EQ(koominLevel[3][i][j], koominLevel[0][i][j]);
        }
    EXPECT_EQ(DischargeGroups[1].discharge, 2500.0);
    EXPECT_EQ(DischargeGroups[1].zeroGradient, 1);
}

TEST(AlldataReader, AMissingFileChangesNothing) {
    CaseDir dir;
    buildChannelCase(dir);
    zididoStartFresh();
    EXPECT_EQ(readAlldata(), 1);
    EXPECT_EQ(dir.read("zidido"), "Error, have not been able to open alldata file: there is no file 'alldata' nor a numbered 'alldata.N'\n");
    EXPECT_EQ(NoCells, 3600);
    EXPECT_EQ(AlldataRestart, 0);
}

TEST(AlldataReader, ADegenerateBlockOneIsOnlyAWarning) {
    CaseDir dir;
    buildChannelCase(dir);
    Blocks[1].ilast = 1;
    Blocks[1].ifirst = 1;
    writeAlldata();
    fs::rename("alldata.0", "alldata");
    restartChannelCase();
    readAlldata();
    EXPECT_TRUE(logHas(dir, "Error reading alldata file. Block 1 not properly defined: 1 1 2 11\n\n"));
    EXPECT_EQ(GridReady, 1);
    EXPECT_EQ(AlldataRestart, 1);
}

TEST(AlldataReader, AGroupMayHoldZnumberMinusOneFacesPerPoint) {
    CaseDir dir;
    buildChannelCase(dir);
    addGridRecords();
    DischargeGroups[1].surfno = 30;
    DischargeGroups[1].xyno = 3;
    writeAlldata();
    fs::rename("alldata.0", "alldata");
    restartChannelCase();
    readAlldata();
    EXPECT_EQ(DischargeGroups[1].surfno, 30);
    EXPECT_EQ(GridReady, 1);
}

// ---------------------------------------------------------------------------
// Broken files.

struct BrokenAlldata {
    const char* name;
    const char* control;
    // Breaks the lines of a written file (or the case) before it is read.
    std::function<void(std::vector<std::string>&, std::size_t pointTable)> breakIt;
    int code;
    std::string logged;
};

void PrintTo(const BrokenAlldata& c, std::ostream* os) { *os << c.name; }

class AlldataFaults : public testing::TestWithParam<BrokenAlldata> {};

TEST_P(AlldataFaults, EndTheProcessWithTheirCodeAndMessage) {
    const BrokenAlldata& c = GetParam();
    CaseDir dir;
    buildChannelCase(dir, c.control);
    addGridRecords();
    fillRestartState();
    writeAlldata();
    std::vector<std::string> lines = dir.lines("alldata.0");
    const std::size_t table = linesBeforePointTable();
    restartChannelCase();
    c.breakIt(lines, table);
    dir.write("alldata", joinLines(lines));
    zididoStartFresh();
    EXPECT_EXIT(readAlldata(), testing::ExitedWithCode(shellExitCode(c.code)), "");
    EXPECT_TRUE(logHas(dir, c.logged)) << dir.read("zidido");
}

using Lines = std::vector<std::string>;
const std::string Bad = "Error reading the 'alldata' file: ";
// Line of the first group (after the points, cells, faces, block, two
// connections and two face pairs).
std::size_t groupLine() { return 2 + 4510 + 2 * 3600 + 11650 + 1 + 2 + 2; }

INSTANTIATE_TEST_SUITE_P(
    Alldata, AlldataFaults,
    testing::Values(
        BrokenAlldata{"VersionFourWithoutF404", "", [](Lines& l, std::size_t) { l[0] = withToken(l[0], 0, "4"); },
                      -55, "Error, it is necessary to use F 404 with this alldata file\n\n"},
        BrokenAlldata{"UnknownVersion", "", [](Lines& l, std::size_t) { l[0] = withToken(l[0], 0, "5"); }, -5,
                      Bad + "its version is 5; restart files have the versions 3 and 4"},
        BrokenAlldata{"CellsAboveTheF65Capacity", "", [](Lines&, std::size_t) { MaxCeller = 3600; }, -5,
                      "Error reading the alldata file: the arrays are smaller than its data;\n"
                      "increase them with F 65 in control\n\n"},
        BrokenAlldata{"OtherSedimentSizes", "", [](Lines& l, std::size_t) { l[1] = withToken(l[1], 0, "3"); }, -5,
                      "Error in reading alldata file: it holds 3 sediment sizes (control 1) and 2 bed layers "
                      "(control 2)\n"},
        BrokenAlldata{"OtherBedLayers", "", [](Lines& l, std::size_t) { l[1] = withToken(l[1], 1, "4"); }, -5,
                      "and 4 bed layers (control 2)\n"},
        BrokenAlldata{"CellListCutShort", "", [](Lines& l, std::size_t) { l.resize(2 + 4510 + 2 * 100 + 1); }, -5,
                      Bad + "the flow values of cell 101 cannot be read"},
        BrokenAlldata{"BlockOutsideTheGrid", "",
                      [](Lines& l, std::size_t) {
                          const std::size_t block = 2 + 4510 + 2 * 3600 + 11650;
                          l[block] = withToken(l[block], 1, "45");
                      },
                      -5, Bad + "block 1 has the columns i = 2..45, j = 2..11"},
        BrokenAlldata{"TooManyFacesInAGroup", "",
                      [](Lines& l, std::size_t) {
                          l[groupLine()] = withToken(withToken(l[groupLine()], 5, "31"), 6, "3");
                      },
                      -9, "Error in reading Alldata file. Too many (31) surfaces in discharge group 1\n\n"},
        BrokenAlldata{"GroupFaceBeyondTheFaces", "",
                      [](Lines& l, std::size_t) { l[groupLine() + 1] = withToken(l[groupLine() + 1], 0, "20000"); },
                      -5, Bad + "discharge group 1 lists the face 20000, and the file has the faces 1 to 11650"},
        BrokenAlldata{"BottomCellBeyondTheCells", "",
                      [](Lines& l, std::size_t t) { l[t + 2] = withToken(l[t + 2], 0, "3601"); }, -5,
                      Bad + "grid point (1,2) has the bottom cell 3601, and the file has the cells 1 to 3600"},
        BrokenAlldata{"BedColumnBeyondItsArrays", "",
                      [](Lines& l, std::size_t t) { l[t] = withToken(l[t], 9, "99999"); }, -5,
                      Bad + "grid point (1,1) has the bed column 99999, and the bed-column arrays hold 1 to"},
        BrokenAlldata{"UnreadablePointOfFourLayers", FourLayers,
                      [](Lines& l, std::size_t t) { l[t] = withToken(l[t], 10, "x"); }, -99,
                      "Error reading 'alldata' file with more than two layers. The file must be made with version "
                      "353 or later\n\n"},
        BrokenAlldata{"TopLayerAboveF134", FourLayers,
                      [](Lines& l, std::size_t t) { l[t] = withToken(l[t], 130, "7"); }, -5,
                      Bad + "grid point (2,2) has the top bed layer 7, and the F 134 data set gives the layers 0 to 3"},
        // The largest depth of the run's grids, last in the file.
        BrokenAlldata{"LargestDepthNotANumber", "", [](Lines& l, std::size_t) { l.back() = "MaxDepth nan"; }, -5,
                      Bad + "its line MaxDepth does not hold a finite depth of 0 or more"},
        // Edited to 100 on a channel 1 m deep: the next grid had one cell per column.
        BrokenAlldata{"LargestDepthTenTimesTheGrids", "", [](Lines& l, std::size_t) { l.back() = "MaxDepth 100"; },
                      -5, Bad + "its line MaxDepth 100 lies more than ten times above the largest water depth of its grid"},
        BrokenAlldata{"SoilLevelOutsideTheGrid", "F 404 1 0.1\n",
                      [](Lines& l, std::size_t) { l[l.size() - 3] = withToken(l[l.size() - 3], 0, "99"); }, -5,
                      Bad + "the soil level of grid point (99,11) lies outside the grid"}),
    [](const testing::TestParamInfo<BrokenAlldata>& info) { return info.param.name; });

}  // namespace
