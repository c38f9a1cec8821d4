// The free-surface reference points of G 6 / G 62, the bed roughness file
// "bedrough" and the water-fraction file "alpha1".
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/setup/reference_files.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// ---------------------------------------------------------------------------
// findReferenceIndexes on one block of 4 x 3 columns with 3 cells each:
// columns i = 2..5, j = 2..4, points on lines 1..5 and 1..4 at x = i - 1,
// y = j - 1. G1 = 6, G1_2 = 5. Cells go up each column, columns i outer:
// column (2, 2) holds cells 1..3, (2, 3) cells 4..6, ..., (5, 4) cells 34..36.

BoxGridShape referenceGrid() { return {.blocks = {{4, 3}}, .cellsPerColumn = 3}; }

// The line findReferenceIndexes writes to the log once both searches are done: the column of the
// first reference, then that of the second, with 0 0 for a reference that has none. The tests
// compare it with the whole log, so an extra message makes them fail too.
std::string referenceLine(int i, int j, int i2, int j2) {
    return "G 6/62 2D reference indexes: " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(i2) +
           " " + std::to_string(j2) + "\n";
}

// A reference given as a cell number is traced to its column, and the number is then replaced by
// that of the column's bottom cell. Cell (3, 3, 2) is cell 14, so G6 ends as 13 and the indexes as
// 3 3. Where the search is skipped, G6 keeps the number it was given.
TEST(ReferenceIndexes, ReferenceCellsGivenAsCellNumbers) {
    CaseDir dir;
    struct Case {
        const char* name;
        // Runs after the grid is built, because the cell numbers are taken from it.
        std::function<void(const BoxGrid&)> set;
        int g6, g6_2;  // after the call
        int iPres, jPres, iPres2, jPres2;
    } cases[] = {
        {"a cell in the middle of a column becomes the column's bottom cell",
         [](const BoxGrid& g) { F36 = 2; G6 = g.cell(3, 3, 2); }, 13, 0, 3, 3, 0, 0},
        {"the bottom cell itself", [](const BoxGrid& g) { F36 = 5; G6 = g.bottomCell(5, 4); }, 34, 0, 5, 4, 0, 0},
        {"both references", [](const BoxGrid& g) {
             // 10 is the largest F 36 value here that still searches the second reference: cell 23
             // in the middle of column (4, 3) becomes its bottom cell 22.
             F36 = 10;
             G6 = g.topCell(2, 2);
             G6_2 = g.cell(4, 3, 2);
         }, 1, 22, 2, 2, 4, 3},
        {"F 36 above 10 has no second reference", [](const BoxGrid& g) {
             // One above the limit: the first reference is still moved from cell 3 to cell 1,
             // while the second keeps cell 23 and the indexes 0 0.
             F36 = 11;
             G6 = g.topCell(2, 2);
             G6_2 = g.cell(4, 3, 2);
         }, 1, 23, 2, 2, 0, 0},
        {"F 36 of 1 searches nothing", [](const BoxGrid& g) { F36 = 1; G6 = g.topCell(2, 2); }, 3, 0, 0, 0, 0, 0},
        {"a reference point given by F 91 is not searched", [](const BoxGrid& g) {
             // Indexes that are already set win over the cell number: they stay 4 2 although cell
             // 15 lies in column (3, 3), and G6 is not moved to the bottom cell 13 either.
             F36 = 2;
             iPres = 4;
             jPres = 2;
             G6 = g.topCell(3, 3);
         }, 15, 0, 4, 2, 0, 0},
        {"a partition run searches nothing", [](const BoxGrid& g) {
             F36 = 2;
             F308 = 1;
             G6 = g.topCell(3, 3);
             G6_2 = g.topCell(3, 3);
             G6_3 = 4;  // and checks no membership
         }, 15, 15, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BoxGrid grid(referenceGrid());
        c.set(grid);
        findReferenceIndexes();
        EXPECT_EQ(G6, c.g6) << c.name;
        EXPECT_EQ(G6_2, c.g6_2) << c.name;
        EXPECT_EQ(dir.read("zidido"), referenceLine(c.iPres, c.jPres, c.iPres2, c.jPres2)) << c.name;
        EXPECT_EQ(iPres, c.iPres) << c.name;
        EXPECT_EQ(jPres, c.jPres) << c.name;
        EXPECT_EQ(iPres2, c.iPres2) << c.name;
        EXPECT_EQ(jPres2, c.jPres2) << c.name;
    }
}

// Fills group g with points and with the faces of the given columns on one
// side (all levels), as the discharge editor and the face-list builder would.
struct Edge {
    const char* name;
    std::vector<std::pair<double, double>> points;  // in the group's order, point 0 first
    // The address of the engine's array pointer, not its value: the edge list is made before the
    // loop builds its grid, so the face array may be looked up only later, in fillGroup.
    int* const* facesOf;                            // Csurfe, Csurfw, Csurfn or Csurfs
    std::vector<std::pair<int, int>> columns;
    int i, j;  // expected reference column
};

// Needs a finished grid, since the face numbers are read from the engine's arrays through the
// grid's cell numbers. The group's earlier points and faces are replaced, not added to.
void fillGroup(int g, const Edge& e, const BoxGrid& grid) {
    DischargeGroup& group = DischargeGroups[g];
    group.type = 0;
    group.xyno = static_cast<int>(e.points.size());
    for (std::size_t n = 0; n < e.points.size(); ++n) {
        group.x[n] = e.points[n].first;
        group.y[n] = e.points[n].second;
    }
    // The count is also the write position below, so it has to start from 0. Three columns of
    // three levels give nine faces.
    group.surfno = 0;
    for (const auto& [i, j] : e.columns)
        for (int level = 1; level <= grid.shape().cellsPerColumn; ++level)
            group.surf[group.surfno++] = (*e.facesOf)[grid.cell(i, j, level)];
}

std::vector<Edge> edges() {
    return {
        // Points 1 and 2 (y 1.5 and 2.5) are equally near the centre 2.0: the
        // first of them counts, the segment of column j = 3.
        {"east edge", {{4, 0.5}, {4, 1.5}, {4, 2.5}}, &Csurfe, {{5, 2}, {5, 3}, {5, 4}}, 5, 3},
        {"west edge", {{0, 0.5}, {0, 1.5}, {0, 2.5}}, &Csurfw, {{2, 2}, {2, 3}, {2, 4}}, 2, 3},
        {"north edge", {{0.5, 3}, {1.5, 3}, {2.5, 3}, {3.5, 3}}, &Csurfn, {{2, 4}, {3, 4}, {4, 4}, {5, 4}}, 4, 4},
        {"south edge", {{0.5, 0}, {1.5, 0}, {2.5, 0}, {3.5, 0}}, &Csurfs, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}, 4, 2},
        // Point 0 does not count: with it the centre would be 1.5 (point 2);
        // without it points 1 and 2 are equally near 1.0 and point 1 counts.
        {"point 0 left out", {{4, 2.5}, {4, 0.5}, {4, 1.5}}, &Csurfe, {{5, 2}, {5, 3}, {5, 4}}, 5, 2},
    };
}

// A group search ends on the top cell of the column, whereas a reference given as a cell number
// ends on the bottom cell. For the east edge that is column (5, 3) with cells 31 to 33, so G6
// becomes 33.
TEST(ReferenceIndexes, AnOutflowGroupGivesTheColumnInsideItsEdgeSegment) {
    CaseDir dir;
    for (const Edge& e : edges()) {
        BoxGrid grid(referenceGrid());
        fillGroup(3, e, grid);
        G6_3 = 3;
        findReferenceIndexes();
        EXPECT_EQ(dir.read("zidido"), referenceLine(e.i, e.j, 0, 0)) << e.name;
        EXPECT_EQ(G6, grid.topCell(e.i, e.j)) << e.name;
    }
}

// F 250 names the group of the second reference as G6_3 does for the first. With G6_3 left unset,
// the first pair of indexes and G6 must stay at zero.
TEST(ReferenceIndexes, TheSecondReferenceFromItsOutflowGroup) {
    CaseDir dir;
    const Edge east = edges()[0];
    BoxGrid grid(referenceGrid());
    fillGroup(2, east, grid);
    F250 = 2;
    findReferenceIndexes();
    EXPECT_EQ(dir.read("zidido"), referenceLine(0, 0, 5, 3));
    EXPECT_EQ(G6_2, grid.topCell(5, 3));
    EXPECT_EQ(G6, 0);
}

// Both references are given the same spoiled group, so one call covers the two searches. A search
// without a match is no error in itself: the indexes and cell numbers simply stay 0.
TEST(ReferenceIndexes, AGroupSearchThatFindsNothingLeavesThePointAtZero) {
    CaseDir dir;
    struct Case {
        const char* name;
        std::function<void(DischargeGroup&)> spoil;
    } cases[] = {
        {"points off every edge", [](DischargeGroup& g) { g.x[1] = g.x[2] = 2.2; }},
        {"only point 0", [](DischargeGroup& g) { g.xyno = 1; }},
        {"no faces to measure the tolerance", [](DischargeGroup& g) { g.surfno = 0; }},
    };
    for (const Case& c : cases) {
        BoxGrid grid(referenceGrid());
        fillGroup(2, edges()[0], grid);
        // Spoiled after the fill, so that each case differs from the working east edge in one
        // respect.
        c.spoil(DischargeGroups[2]);
        F250 = 2;
        // A version-4 grid file is not checked for membership.
        G6_3 = 2;
        // Needed to get past the membership check: G6 is still 0 after the failed search, and with
        // the check active that ends the run with code -4, as the fatal case "group search without
        // a match" shows.
        UnstrucVersion = 4;
        findReferenceIndexes();
        EXPECT_EQ(dir.read("zidido"), referenceLine(0, 0, 0, 0)) << c.name;
        EXPECT_EQ(G6, 0) << c.name;
        EXPECT_EQ(G6_2, 0) << c.name;
    }
}

// The group is the unspoiled east edge that gives column (5, 3) elsewhere, so the zeros can come
// only from the block being left out of the search.
TEST(ReferenceIndexes, AReferenceBlockOfZeroIsNotSearched) {
    CaseDir dir;
    BoxGrid grid(referenceGrid());
    fillGroup(2, edges()[0], grid);
    Blocks[1].referenceBlock = 0;
    F250 = 2;
    findReferenceIndexes();
    EXPECT_EQ(dir.read("zidido"), referenceLine(0, 0, 0, 0));
}

TEST(ReferenceIndexes, TheFirstReferenceCellMustBelongToItsGroup) {
    CaseDir dir;
    BoxGrid grid(referenceGrid());
    fillGroup(2, edges()[0], grid);  // the east column cells 28..36
    G6_3 = 2;
    // The bottom cells of columns (5, 2) and (5, 3) and the top cell of (5, 4): a cell at any
    // level belongs to the group as long as one of its faces is listed there.
    for (int cell : {28, 31, 36}) {
        G6 = cell;
        findReferenceIndexes();
    }
    // One reference line per call. A failed membership check would have ended the test program
    // instead.
    EXPECT_EQ(dir.lines("zidido").size(), 3u);
}

// One way to end the run. The code is the engine's own, which shellExitCode turns into the status
// the shell sees, and the log is the complete expected text.
struct Fatal {
    const char* name;
    std::function<void(const BoxGrid&)> set;
    int code;
    std::string log;
};
// GoogleTest finds this overload by its name and shows the case name in its messages; without it
// the parameter would be printed as raw bytes.
void PrintTo(const Fatal& f, std::ostream* os) { *os << f.name; }

class ReferenceFatal : public testing::TestWithParam<Fatal> {};

TEST_P(ReferenceFatal, EndsTheRunWithItsMessage) {
    const Fatal& f = GetParam();
    CaseDir dir;
    BoxGrid grid(referenceGrid());
    f.set(grid);
    // The call runs in a child process, so the exit does not end the test program and state
    // changed by the call is not seen here. The log file on disk is what can be checked
    // afterwards.
    EXPECT_EXIT(findReferenceIndexes(), testing::ExitedWithCode(shellExitCode(f.code)), "");
    EXPECT_EQ(dir.read("zidido"), f.log);
}

// The closing line of the membership message. It holds no group number, so the case of group 12
// uses it as well.
const std::string NotInGroup2 =
    "the group's 'to' level in the discharge editor may have been too low when \"unstruc\" was made\n";

// The log shows at which stage a run ended. A failed cell search (-1) stops before the reference
// line is written; a failed membership check (-4) comes after it, so those logs begin with that
// line.
INSTANTIATE_TEST_SUITE_P(
    ReferenceIndexes, ReferenceFatal,
    testing::Values(
        Fatal{"first cell in no column",
              [](const BoxGrid&) {
                  F36 = 2;
                  G6 = 40;  // beyond the 36 cells
              },
              -1,
              "Error in algorithm for G 6/62 data set: no (i,j) indexes for cell 40, its first integer\n"
              "(searched i=1,6; j=1,5)\n\n"},
        Fatal{"first cell at the capacity",
              [](const BoxGrid&) {
                  // 47 on this grid, as the expected message shows. A number this far beyond the
                  // 36 cells has to end in the same message as cell 40.
                  F36 = 2;
                  G6 = MaxCeller;
              },
              -1,
              "Error in algorithm for G 6/62 data set: no (i,j) indexes for cell 47, its first integer\n"
              "(searched i=1,6; j=1,5)\n\n"},
        Fatal{"second cell in no column",
              [](const BoxGrid&) {
                  // G6 is left at 0, and a first reference of 0 raises no error of its own, so the
                  // run gets as far as the second reference.
                  F36 = 3;
                  G6_2 = 40;
              },
              -1,
              "Error in algorithm for G 6/62 data set. Have not found (i,j) indexes\n"
              "for cell number 40, second integer on data set.\n\n"},
        Fatal{"cell outside its group",
              [](const BoxGrid& g) {
                  fillGroup(2, edges()[0], g);
                  // Cell 24, one column inside the east edge. The group itself would give column
                  // (5, 3), but the indexes in the log stay 0 0: a cell number that is already
                  // given is not replaced by a group search.
                  G6 = g.topCell(4, 3);
                  G6_3 = 2;
              },
              -4,
              "G 6/62 2D reference indexes: 0 0 0 0\n"
              "Error in G 6 or G 62 data set: cell 24 is not in discharge group 2;\n" +
                  NotInGroup2},
        Fatal{"group search without a match",
              [](const BoxGrid& g) {
                  fillGroup(2, edges()[0], g);
                  // x = 2.2 lies on neither the west nor the east edge, and the y values are not
                  // on the south or north edge. G6 therefore stays 0, and that is the cell the
                  // membership check reports.
                  DischargeGroups[2].x[1] = DischargeGroups[2].x[2] = 2.2;
                  G6_3 = 2;
              },
              -4,
              "G 6/62 2D reference indexes: 0 0 0 0\n"
              "Error in G 6 or G 62 data set: cell 0 is not in discharge group 2;\n" +
                  NotInGroup2},
        Fatal{"a group that does not exist",
              [](const BoxGrid&) {
                  // No group is filled here. A group number without data has to give the ordinary
                  // membership message.
                  G6 = 5;
                  G6_3 = 12;
              },
              -4,
              "G 6/62 2D reference indexes: 0 0 0 0\n"
              "Error in G 6 or G 62 data set: cell 5 is not in discharge group 12;\n" +
                  NotInGroup2}));

// A directory in place of the log makes opening it fail. Cell 40 alone would end the run with -1,
// so the -3 shows that the failure to write the message decides the exit code.
TEST(ReferenceIndexes, AnUnwritableLogEndsWithMinus3) {
    CaseDir dir;
    BoxGrid grid(referenceGrid());
    // The file has to go first, because a directory cannot be created under a name that a file
    // holds.
    std::filesystem::remove(dir.path() / "zidido");
    std::filesystem::create_directory(dir.path() / "zidido");
    F36 = 2;
    G6 = 40;
    EXPECT_EXIT(findReferenceIndexes(), testing::ExitedWithCode(shellExitCode(-3)), "");
}

// ---------------------------------------------------------------------------
// readBedrough on G 1 = 6, 5: columns 2..6 x 2..5 get the default, the file
// may set columns 1..5 x 1..4.

class Bedrough : public testing::Test {
protected:
    // No grid is built for these tests: the roughness depends on the two grid sizes alone, so they
    // are set by hand after the reset, which would otherwise undo them.
    void SetUp() override {
        resetEngineState();
        G1 = 6;
        G1_2 = 5;
    }
    CaseDir dir;
};

// A negative F 16 counts as not given and is replaced by (26 / W 1)^6, about 0.0198 m for W 1 =
// 50. W 1 = 1800 gives about 9e-12, which is raised to the minimum of 1e-5. The result is written
// back to F16, so both inputs must be set anew for every case.
TEST_F(Bedrough, DefaultRoughnessFromTheStricklerCoefficient) {
    struct Case {
        double f16, w1, expected;
    } cases[] = {
        {-2.0, 50.0, std::pow(26.0 / 50.0, 6.0)},  // F 16 not given
        {-0.5, 26.0, 1.0},
        {0.05, 50.0, 0.05},                        // F 16 given
        {1e-7, 50.0, 1e-5},                        // at least 1e-5 m
        {-1.0, 1800.0, 1e-5},
    };
    for (const Case& c : cases) {
        F16 = c.f16;
        W1 = c.w1;
        readBedrough();
        EXPECT_DOUBLE_EQ(F16, c.expected);
        // Runs one line beyond the grid on both sides, so that a default written outside columns
        // 2..6 x 2..5 shows up as a value other than 0.
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) {
                const bool inside = i >= 2 && i <= G1 && j >= 2 && j <= G1_2;
                EXPECT_DOUBLE_EQ(BedRoughness[i][j], inside ? c.expected : 0.0) << i << " " << j;
            }
    }
    EXPECT_NEAR(std::pow(26.0 / 50.0, 6.0), 0.0198, 1e-4);
    EXPECT_EQ(statusText(), "have not used bedrough file ");
    EXPECT_EQ(dir.read("zidido"), "") << "a missing file is only noted in the status line";
}

// The range a file line may set is not the range the default fills: (1, 1) can be set although it
// gets no default, and (6, 3) has a default that cannot be changed. Lines outside the range are
// skipped and reading goes on, while a value that is no number ends it.
TEST_F(Bedrough, LocalValuesInsideTheGridAreReadAndCounted) {
    F16 = 0.01;
    dir.write("bedrough",
              "B 2 3 0.5\n"
              "B 0 3 0.7\n"      // i = 0
              "B 6 3 0.7\n"      // i = ni
              "B 3 0 0.7\n"      // j = 0
              "B 3 5 0.7\n"      // j = nj
              "B 1000 -7 0.7\n"  // far outside the arrays
              "B 5 4 0.25\n"
              "  B 1 1 0.125\n"
              "B 4 4 oops\n"     // reading stops here
              "B 4 2 0.9\n");
    readBedrough();
    // Counts stored points, not lines: (2, 3), (5, 4) and (1, 1). The five lines outside the range
    // are left out.
    EXPECT_EQ(dir.read("zidido"), "Have read 3 roughness points from bedrough file\n");
    EXPECT_DOUBLE_EQ(BedRoughness[2][3], 0.5);
    EXPECT_DOUBLE_EQ(BedRoughness[5][4], 0.25);
    EXPECT_DOUBLE_EQ(BedRoughness[1][1], 0.125);
    // Still the default, because its line comes after the unreadable one.
    EXPECT_DOUBLE_EQ(BedRoughness[4][2], 0.01);
    EXPECT_DOUBLE_EQ(BedRoughness[6][3], 0.01);
    EXPECT_DOUBLE_EQ(BedRoughness[3][5], 0.01);
}

// The limit is 5 x 6 x 5 = 150 lines, and the file has ten more. Every line sets the same point to
// its own line number, so the final value tells which line was the last one read.
TEST_F(Bedrough, AtMostFiveLinesPerGridPointAreRead) {
    std::string text;
    for (int n = 1; n <= 5 * 6 * 5 + 10; ++n) text += "B 2 2 " + std::to_string(n) + "\n";
    dir.write("bedrough", text);
    readBedrough();
    EXPECT_EQ(dir.read("zidido"), "Have read 150 roughness points from bedrough file\n");
    EXPECT_DOUBLE_EQ(BedRoughness[2][2], 150.0);
}

// F 308 selects the partition and with it the file name "bedrough.mpi" plus the number, unless
// MpiPartitionRun is set.
TEST_F(Bedrough, APartitionRunReadsItsOwnFile) {
    dir.write("bedrough", "B 2 2 0.5\n");
    dir.write("bedrough.mpi2", "B 3 3 0.75\nB 4 4 0.75\n");
    F308 = 2;
    readBedrough();
    EXPECT_DOUBLE_EQ(BedRoughness[3][3], 0.75);
    EXPECT_EQ(dir.read("zidido"), "Have read 2 roughness points from bedrough file\n");

    // The run that writes the partition files reads the common one.
    MpiPartitionRun = 1;
    readBedrough();
    EXPECT_DOUBLE_EQ(BedRoughness[2][2], 0.5);

    // Partition 3 has no file. The common "bedrough" exists but is not used in its place, and the
    // status line names the file that was looked for.
    MpiPartitionRun = 0;
    F308 = 3;
    readBedrough();
    EXPECT_EQ(statusText(), "have not used bedrough.mpi3 file ");
}

// The same missing file is only noted in the status line when F 90 is not set.
TEST_F(Bedrough, AMissingFileEndsTheRunWhenF90AsksForIt) {
    F90 = 1;
    EXPECT_EXIT(readBedrough(), testing::ExitedWithCode(shellExitCode(-5)), "");
    EXPECT_EQ(dir.read("zidido"), "Error: bedrough file not found when using F 90 1\n\n");
}

// ---------------------------------------------------------------------------
// readAlpha1 on one block of 2 x 2 columns (i, j = 2..3) with 3 cells each,
// bed 0 and water 3: cell centres at 0.5, 1.5 and 2.5. Column (2, 2) holds
// cells 1..3, (2, 3) cells 4..6, (3, 2) cells 7..9, (3, 3) cells 10..12.

BoxGridShape alphaGrid() { return {.blocks = {{2, 2}}, .cellsPerColumn = 3}; }

// The count is passed separately from the values so that a test can make the two disagree. The
// values are in cell order, starting with cell 1.
std::string alphaFile(int count, const std::vector<std::string>& values) {
    std::string text =
        "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       volScalarField;\n"
        "    object      alpha1;\n}\n\ndimensions      [0 0 0 0 0 0 0];\n\n"
        "internalField   nonuniform List<scalar> \n" +
        std::to_string(count) + "\n(\n";
    for (const std::string& v : values) text += v + "\n";
    return text + ")\n;\n\nboundaryField\n{\n}\n";
}

// The four columns: all water (keeps its level), mostly air at the bed (dry),
// and two that fall through 0.5 between levels 2 and 3.
const std::vector<std::string> AlphaValues = {"1", "1", "1", "0.3", "0", "0", "1", "0.8", "0.2", "1", "0.9", "0.4"};

// Two steps are checked: a level for each column from its water fractions, then a level for each
// grid point as the mean of the columns around it. That is four columns inside the block, two on
// an edge and one at a corner; point (2, 2) gets (2.75 + 2.0 + 0 + 2.3) / 4 = 1.7625.
TEST(Alpha1, WaterFractionsGiveTheWaterLevelsOfBlockOne) {
    CaseDir dir;
    BoxGrid grid(alphaGrid());
    // Differs from the grid's water level of 3, so a kept level can be told from a default one.
    // The same entry is also the interior point that receives the mean, so the column's level must
    // be taken before the points are written.
    zval[2][2][znumber] = 2.75;  // the level column (2, 2) keeps
    dir.write("alpha1", alphaFile(12, AlphaValues));
    readAlpha1();
    for (int c = 1; c <= 12; ++c) EXPECT_DOUBLE_EQ(Cconc[0][c], std::stod(AlphaValues[c - 1])) << c;

    // Column levels L: (2,2) 2.75; (2,3) the bed, 0; (3,2) halfway between
    // the centres 1.5 and 2.5 (f = 0.3 / 0.6), 2.0; (3,3) f = 0.4 / 0.5, 2.3.
    const double L22 = 2.75, L23 = 0.0, L32 = 2.0, L33 = 2.3;
    struct Point {
        int i, j;
        double level;
    } points[] = {
        {2, 2, 0.25 * (L22 + L32 + L23 + L33)},                    // interior
        {2, 1, 0.5 * (L22 + L32)}, {2, 3, 0.5 * (L23 + L33)},     // south, north edges
        {1, 2, 0.5 * (L22 + L23)}, {3, 2, 0.5 * (L32 + L33)},     // west, east edges
        {1, 1, L22}, {3, 1, L32}, {1, 3, L23}, {3, 3, L33},       // corners
    };
    for (const Point& p : points) {
        EXPECT_NEAR(zval[p.i][p.j][znumber], p.level, 1e-12) << p.i << " " << p.j;
        // The copy layer holds the same level at every point of the block.
        EXPECT_NEAR(zval[p.i][p.j][znumber + 1], p.level, 1e-12) << p.i << " " << p.j;
    }
    EXPECT_EQ(dir.read("zidido"), "");
}

// With F 354 set, the run reports the level of the chosen column and stops short of the averaging:
// the points stay at the water level 3.0, and the copy layer holds column levels instead of point
// levels.
TEST(Alpha1, F354ShowsOneColumnLevelAndLeavesThePointsAlone) {
    CaseDir dir;
    BoxGrid grid(alphaGrid());
    dir.write("alpha1", alphaFile(12, AlphaValues));
    F354 = 3;
    F354_2 = 3;
    readAlpha1();
    EXPECT_EQ(dir.read("zidido"), "water level alpha1(3,3): 2.300000\n");
    EXPECT_DOUBLE_EQ(zval[2][2][znumber], 3.0);
    EXPECT_DOUBLE_EQ(zval[3][2][znumber + 1], 2.0) << "the column levels are kept in the copy layer";

    // A point outside the grid gives a warning and not an exit, so the call returns and the last
    // log line can be read.
    F354 = 40;
    readAlpha1();
    EXPECT_EQ(dir.lines("zidido").back(),
              "Warning: the point (40,3) of F 354 is outside the grid; no alpha1 water level to show");
}

// The file text is held as a plain pointer, so the strings behind it must live as long as the
// tests; that is why the longer ones are constants at namespace level.
struct AlphaError {
    const char* name;
    const char* file;  // nullptr: no file
    int code;
    const char* log;
};
void PrintTo(const AlphaError& e, std::ostream* os) { *os << e.name; }

class Alpha1Errors : public testing::TestWithParam<AlphaError> {};

TEST_P(Alpha1Errors, EndTheRunWithTheirCodes) {
    const AlphaError& e = GetParam();
    CaseDir dir;
    BoxGrid grid(alphaGrid());
    if (e.file) dir.write("alpha1", e.file);
    EXPECT_EXIT(readAlpha1(), testing::ExitedWithCode(shellExitCode(e.code)), "");
    EXPECT_EQ(dir.read("zidido"), e.log);
}

// Five values for twelve cells: the reader meets the closing bracket where the value of cell 6
// should be.
const std::string Short = alphaFile(12, {"1", "1", "1", "0.5", "0.2"});
// The count is compared with the number of cells before any value is read, so this ends with -89
// and not with the -90 of a missing value.
const std::string TooMany = alphaFile(13, AlphaValues);
const std::string Unreadable = alphaFile(12, {"1", "1", "1", "1", "1", "1", "1", "x"});

// The first code tells a missing file (-88) from a bad count (-89) and a bad value (-90). A 12
// without the List<scalar> line before it is not accepted as the count and gives the same message
// as no count at all.
INSTANTIATE_TEST_SUITE_P(
    Alpha1, Alpha1Errors,
    testing::Values(AlphaError{"no file", nullptr, -88, "Error: can not open alpha1 file\n"},
                    AlphaError{"no count", "List<scalar>\n(\n1\n", -89,
                               "Error in reading number of cells from alpha 1 file\n"},
                    AlphaError{"no header end", "FoamFile { }\n12\n(\n1\n", -89,
                               "Error in reading number of cells from alpha 1 file\n"},
                    AlphaError{"one value more than cells", TooMany.c_str(), -89,
                               "Error in reading alpha 1 file: number of cells is 13, not 12\n"},
                    AlphaError{"values run out", Short.c_str(), -90, "Error in reading alpha 1 file at cell no. 6\n"},
                    AlphaError{"a value that is no number", Unreadable.c_str(), -90,
                               "Error in reading alpha 1 file at cell no. 8\n"}));

}  // namespace
