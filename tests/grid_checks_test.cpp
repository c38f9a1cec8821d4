// The grid consistency checks, the column areas and the plan predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/geometry.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Matches at position 0 only, so a line that has the text further in is left out. It reads the
// whole log at each call, so lines of earlier checks in the same case directory count too, unless
// the test removes the file in between.
std::vector<std::string> linesStartingWith(const CaseDir& dir, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : dir.lines("zidido"))
        if (line.rfind(start, 0) == 0) found.push_back(line);
    return found;
}

// Builds the text of the log line exactly. The status line shows the same text with a space after
// it, which the tests add themselves.
std::string errorLine(int code, int cell) {
    return "Error " + std::to_string(code) + " in grid for cell " + std::to_string(cell);
}

// Compares whole lines. It serves where one broken link may set off several codes and the test
// asks for just one of them.
bool has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// Bed columns in the engine's column order, as the bed-column numbering
// leaves them: Bcell the bottom cell, Cbedcell of every cell of the column.
void numberBedColumns() {
    // zval[i][j][0] holds the number of the column's bottom cell as a double, and 0 means there is
    // no column. Such a place takes no number, so bed columns count 1, 2, 3 without gaps. The walk
    // upwards follows Ccellt until it meets 0, so this has to run before a test spoils the links:
    // a wrong Ccellt would put cells of another column under this number.
    int b = 0;
    forEachBlockColumn(ColumnWork::Bed, [&b](int, int i, int j) {
        const int bottom = static_cast<int>(zval[i][j][0]);
        if (bottom == 0) return;
        ++b;
        Bcell[b] = bottom;
        for (int c = bottom; c > 0; c = Ccellt[c]) Cbedcell[c] = b;
    });
    NoBedCells = b;
}

// --- Consistent grids -----------------------------------------------------------

TEST(GridChecks, GeneratedGridsHaveNoFault) {
    struct Case {
        const char* name;
        std::function<void()> build;
    };
    // A build leaves its grid in the engine's global arrays. The BoxGrid object is gone as soon as
    // the lambda returns, and the checks below still work on those arrays.
    const Case cases[] = {
        {"unit cube", [] { buildSingleHexahedron({{0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}}); }},
        {"default box grid", [] { BoxGrid grid; }},
        {"one cell per column", [] { BoxGrid grid({.blocks = {{5, 2}}, .cellsPerColumn = 1}); }},
        {"three blocks", [] { BoxGrid grid({.blocks = {{3, 2}, {2, 4}, {4, 1}}, .cellsPerColumn = 4}); }},
        {"sheared, sloping planes",
         [] {
             BoxGrid grid({.blocks = {{4, 3}, {2, 2}},
                           .cellsPerColumn = 3,
                           .bedSlopeX = 0.1,
                           .waterSlopeY = -0.05,
                           .shearX = 0.4});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseDir dir;
        k.build();
        numberBedColumns();
        ASSERT_EQ(metric(), 0);
        // A known text goes in first, so that the last expectation can show that checks without a
        // finding leave the status line alone.
        setStatusText("before");
        checkGridTopology();
        checkGridConnectivity();
        // The whole log is compared, not just searched, so a single error line from either check
        // fails the case.
        EXPECT_EQ(dir.lines("zidido"),
                  (std::vector<std::string>{"Have checked grid from cell 1 to " + std::to_string(NoCells),
                                            "Have checked grid from surface 1 to " + std::to_string(NoSurfaces), ""}));
        EXPECT_EQ(statusText(), "before");
    }
}

// --- Broken grids: each fault class ---------------------------------------------

// A 3 x 3 x 3 box grid and the named cells around its centre cell.
struct Around {
    int c, e, w, n, s, t, b;
};

// The columns of the block start at index 2, so (3, 3) is the middle one of 2 to 4, and level 2 is
// the middle one of 1 to 3. The centre cell therefore has a neighbour on all six sides, and the
// faults can follow its links without meeting 0.
Around around(const BoxGrid& g) {
    return {g.cell(3, 3, 2), g.cell(4, 3, 2), g.cell(2, 3, 2), g.cell(3, 4, 2),
            g.cell(3, 2, 2), g.cell(3, 3, 3), g.cell(3, 3, 1)};
}

// The expected cell is a function and not a number, because cell numbers are known only once the
// grid of the case is built. The spoiling function runs at that time as well.
struct Fault {
    const char* name;
    std::function<void(const Around&)> spoil;
    int code;
    std::function<int(const Around&)> cell;
};

int centre(const Around& a) { return a.c; }
int above(const Around& a) { return a.t; }

// Most neighbour faults change the link back to the centre cell, not the centre's own link, so
// that the centre is the cell that reports. Codes 1 to 6 concern neighbours, 7 to 12 the cells
// that a face names, 13 to 36 corner points, and 100 to 103 and 110 to 113 sides that are open
// above a connected bed cell.
std::vector<Fault> faults() {
    std::vector<Fault> list = {
        {"south neighbour names another north", [](const Around& a) { Ccelln[a.s] = a.w; }, 1, centre},
        {"north neighbour names another south", [](const Around& a) { Ccells[a.n] = a.w; }, 2, centre},
        {"west neighbour names another east", [](const Around& a) { Ccelle[a.w] = a.n; }, 3, centre},
        {"east neighbour names another west", [](const Around& a) { Ccellw[a.e] = a.n; }, 4, centre},
        {"cell below names another above", [](const Around& a) { Ccellt[a.b] = a.w; }, 5, centre},
        {"cell above names another below", [](const Around& a) { Ccellb[a.t] = a.w; }, 6, centre},
        {"east face of another first cell", [](const Around& a) { Fcell1[Csurfe[a.c]] = a.w; }, 7, centre},
        {"north face of another first cell", [](const Around& a) { Fcell1[Csurfn[a.c]] = a.w; }, 8, centre},
        {"top face of another first cell", [](const Around& a) { Fcell1[Csurft[a.c]] = a.w; }, 9, centre},
        {"west face of another second cell", [](const Around& a) { Fcell2[Csurfw[a.c]] = a.n; }, 10, centre},
        {"south face of another second cell", [](const Around& a) { Fcell2[Csurfs[a.c]] = a.n; }, 11, centre},
        {"bottom face of another second cell", [](const Around& a) { Fcell2[Csurfb[a.c]] = a.n; }, 12, centre},
        {"a face number outside the grid", [](const Around& a) { Csurft[a.c] = NoSurfaces + 4; }, 9, centre},
        {"a neighbour outside the grid", [](const Around& a) { Ccellb[a.c] = -3; }, 5, centre},
        {"west side open above the bed cell",
         [](const Around& a) {
             // Both directions of the link are cleared. The two cells then agree with each other,
             // and what remains to report is that the side is open here while the bed cells below
             // are still joined.
             Ccellw[a.c] = 0;
             Ccelle[a.w] = 0;
         },
         100, centre},
        {"east side open above the bed cell, seen from the west cell",
         [](const Around& a) {
             // The same cut as in the case before. The west cell sees it on its own east side,
             // hence another code and another expected cell.
             Ccellw[a.c] = 0;
             Ccelle[a.w] = 0;
         },
         101, [](const Around& a) { return a.w; }},
        {"south side open above the bed cell",
         [](const Around& a) {
             Ccells[a.c] = 0;
             Ccelln[a.s] = 0;
         },
         102, centre},
        {"north side open above the bed cell",
         [](const Around& a) {
             Ccelln[a.c] = 0;
             Ccells[a.n] = 0;
         },
         103, centre},
    };
    // Higher up, the same against the column's bed cell: e, w, s, n.
    const int sides[4] = {2, 4, 1, 3};
    // The side numbers are 1 south, 2 east, 3 north and 4 west, while the codes run in the order
    // east, west, south, north. So k = 0 takes side 2 (east) with code 110, and k = 3 takes side 3
    // (north) with code 113.
    for (int k = 0; k < 4; ++k) {
        const int side = sides[k];
        list.push_back({"open side above the second level", [side](const Around& a) {
                            // The two tables are filled when the fault is applied, not when the
                            // list is made, because the array pointers must be those of the grid
                            // built for this case. Entry 0 is a filler that lets the side number
                            // serve as index, and back[side] is the opposite direction of
                            // own[side].
                            int* own[5] = {nullptr, Ccells, Ccelle, Ccelln, Ccellw};
                            int* back[5] = {nullptr, Ccelln, Ccellw, Ccells, Ccelle};
                            // The neighbour has to be read before the link is cleared, or its
                            // number would be lost and its link back would stay.
                            const int neighbour = own[side][a.t];
                            own[side][a.t] = 0;
                            back[side][neighbour] = 0;
                        },
                        110 + k, above});
    }
    // The corner points: four codes per side in the order e, s, w, n, b, t.
    int** faceArrays[6] = {&Csurfe, &Csurfs, &Csurfw, &Csurfn, &Csurfb, &Csurft};
    // The code is 13 + 4 x side + k. The west side (2) with its second point (k = 1) gives 13 + 8
    // + 1 = 22, and the top side (5) ends the range at 13 + 20 + 3 = 36. The table holds the
    // addresses of the array pointers, so that each fault looks up the array that is current when
    // it runs.
    for (int side = 0; side < 6; ++side)
        for (int k = 0; k < 4; ++k)
            list.push_back({"a corner point of a face",
                            [faces = faceArrays[side], k](const Around& a) {
                                int* points[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
                                const int f = (*faces)[a.c];
                                // Point 1 is written unless the face already has it there, in
                                // which case point 2 is. The value thus changes for certain and
                                // stays a small positive point number.
                                points[k][f] = points[k][f] == 1 ? 2 : 1;
                            },
                            13 + 4 * side + k, centre});
    return list;
}

TEST(GridChecks, TheTopologyCheckReportsEachFaultClass) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(std::string(fault.name) + ", code " + std::to_string(fault.code));
        CaseDir dir;
        // Each fault gets a new grid, so faults do not add up. The bed columns are numbered while
        // the links are still whole.
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
        numberBedColumns();
        const Around a = around(grid);
        fault.spoil(a);
        checkGridTopology();
        const std::vector<std::string> errors = linesStartingWith(dir, "Error ");
        // The expected line need not be the only one, since one change can break several rules at
        // once. The status line is compared with the last error logged, because a later error
        // replaces an earlier one there.
        EXPECT_TRUE(has(errors, errorLine(fault.code, fault.cell(a))));
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(statusText(), errors.back() + " ");
        checkGridConnectivity();  // reports and goes on, whatever it finds
        // Both of these lines come from the connectivity check, one for its cells and one for its
        // surfaces. Finding the two shows that it ran to its end on the spoiled grid.
        EXPECT_EQ(linesStartingWith(dir, "Have checked grid").size(), 2u);
    }
}

TEST(GridChecks, AWrongTopFaceOwnerGivesErrorNineAndItsStatusLine) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
    const Around a = around(grid);
    Fcell1[Csurft[a.c]] = a.w;
    checkGridTopology();
    // Equality of the whole list shows that one wrong owner gives one error. The cell above shares
    // this face as its bottom face, but it is tested against Fcell2, which is unchanged.
    EXPECT_EQ(linesStartingWith(dir, "Error "), std::vector<std::string>{errorLine(9, a.c)});
    EXPECT_EQ(statusText(), "Error 9 in grid for cell " + std::to_string(a.c) + " ");
}

TEST(GridChecks, SecondGeneratorGridsSkipMissingSideFacesAndTheColumnTests) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
    numberBedColumns();
    const Around a = around(grid);
    Csurfe[a.c] = 0;                          // no east face: skipped
    Ccellw[a.c] = 0;                          // open west side: codes 100 and 111 not run
    Ccelle[a.w] = 0;
    Csurft[a.t] = 0;                          // no top face: still tested
    F488 = 1;
    checkGridTopology();
    // A top face of 0 gives code 9 for the owner and the four corner codes of the top side, 13 + 4
    // x 5 = 33 up to 36. The centre cell must be missing from the list although its east face is 0
    // as well.
    std::vector<std::string> expected = {errorLine(9, a.t)};
    for (int code = 33; code <= 36; ++code) expected.push_back(errorLine(code, a.t));
    EXPECT_EQ(linesStartingWith(dir, "Error "), expected);

    F488 = 0;  // the same grid from the first generator
    // With the log removed, the search below sees the lines of the second run alone. The missing
    // east face now gives 7 and its corner codes 13 to 16, and the open west side gives both 100
    // and 111.
    std::filesystem::remove(dir.path() / "zidido");
    checkGridTopology();
    const std::vector<std::string> errors = linesStartingWith(dir, "Error ");
    for (int code : {7, 13, 14, 15, 16, 100, 111}) EXPECT_TRUE(has(errors, errorLine(code, a.c))) << code;
}

TEST(GridChecks, OnlyTheCurrentCellRangeIsChecked) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
    const Around a = around(grid);
    Fcell1[Csurft[a.c]] = a.w;
    // The range starts one cell past the spoiled one, so no error may show up. The second range
    // ends exactly at that cell and must report it, which makes the upper bound inclusive.
    FirstCell = a.c + 1;
    LastCell = NoCells + 50;  // beyond the grid: cut to its cells
    checkGridTopology();
    EXPECT_TRUE(linesStartingWith(dir, "Error ").empty());
    FirstCell = 1;
    LastCell = a.c;
    checkGridTopology();
    EXPECT_EQ(linesStartingWith(dir, "Error ").size(), 1u);
}

// --- Connectivity ---------------------------------------------------------------

TEST(GridChecks, TheConnectivityCheckLogsEveryMismatch) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
    const Around a = around(grid);
    const int east = Csurfe[a.c], south = Csurfs[a.c];
    // Each of the two faults is found twice, once from the cells and once from the faces. Going
    // back from the east face leads to the west cell, whose own east face is another one. The
    // south face with type 5 leads to the centre's bottom face, which is another one too. All cell
    // lines come before the surface lines.
    Fcell1[east] = a.w;   // the east face names the west cell
    Ftype2[south] = 5;    // the south face calls itself a bottom face
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    checkGridConnectivity();
    const std::string c = std::to_string(a.c), w = std::to_string(a.w);
    const std::string fe = std::to_string(east), fs = std::to_string(south);
    EXPECT_EQ(dir.lines("zidido"),
              (std::vector<std::string>{
                  "Grid error for cell " + c + " e, Fcell1[" + fe + "] = " + w,
                  "Grid error for cell " + c + " s, Ftype2[" + fs + "] = 5",
                  "Grid error for surface " + fs + ", type = 5, cell " + c,
                  "Grid error for surface " + fe + ", type = 2, cell " + w,
                  "Have checked grid from cell 1 to " + std::to_string(NoCells),
                  "Have checked grid from surface 1 to " + std::to_string(NoSurfaces),
                  "",
              }));
}

// Joined blocks keep both faces of a join, each naming both cells, and record
// them as a pair; a cell lists one of them. The other is no fault while the
// pair is recorded, and a fault as soon as it is not.
TEST(GridChecks, TheSecondFaceOfARecordedJoinIsNoFault) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
    ASSERT_GE(F65_5, 2);
    const Around a = around(grid);
    const int joined = Csurfe[a.c];
    // The twin copies the cells and side codes of the joined face, so each of its entries is right
    // by itself. What gives it away is that both cells list the other face.
    const int twin = ++NoSurfaces;
    ASSERT_LT(twin, MaxFlater);
    Fcell1[twin] = Fcell1[joined];
    Fcell2[twin] = Fcell2[joined];
    Ftype1[twin] = Ftype1[joined];
    Ftype2[twin] = Ftype2[joined];
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    // The pair table is filled from entry 1, and NoSurfacePairs is the number of its last entry in
    // use. Setting the count to 0 further down is enough to make the pair unrecorded.
    SurfacePairs[1][0] = joined;
    SurfacePairs[1][1] = twin;
    NoSurfacePairs = 1;
    checkGridConnectivity();
    EXPECT_EQ(linesStartingWith(dir, "Grid error").size(), 0u);
    NoSurfacePairs = 0;
    checkGridConnectivity();
    const std::string t = std::to_string(twin);
    // One line for each cell that the twin names: as the east side (2) of the centre cell and as
    // the west side (4) of its east neighbour.
    EXPECT_EQ(linesStartingWith(dir, "Grid error"),
              (std::vector<std::string>{"Grid error for surface " + t + ", type = 2, cell " + std::to_string(a.c),
                                        "Grid error for surface " + t + ", type = 4, cell " + std::to_string(a.e)}));
}

TEST(GridChecks, ConnectivityOptionsAndRanges) {
    {
        // Cut thin faces (F 159 value 5 of 5 or 6) leave faces without their
        // cells: the owner test is left out, the side codes are still checked.
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
        const Around a = around(grid);
        Fcell1[Csurfe[a.c]] = 0;
        Fcell2[Csurfe[a.c]] = 0;
        F159_5 = 6;
        checkGridConnectivity();
        EXPECT_EQ(linesStartingWith(dir, "Grid error").size(), 0u);
        // A north face calling itself a south face: the cell's side code and
        // the face's way back to the cell both fail.
        Ftype1[Csurfn[a.c]] = 1;
        // The run before logged no error, so both lines counted here belong to this run.
        checkGridConnectivity();
        EXPECT_EQ(linesStartingWith(dir, "Grid error").size(), 2u);
    }
    {
        // Grids of the second generator are not checked at all.
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
        Fcell1[Csurfe[1]] = 5;
        F488 = 2;
        checkGridConnectivity();
        // An empty log also means that the two closing lines about the checked ranges are left out
        // for these grids.
        EXPECT_EQ(dir.read("zidido"), "");
    }
    {
        // The ranges name what the callers asked for.
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 3}}, .cellsPerColumn = 3});
        FirstCell = 4;
        LastCell = 9;
        FirstSurface = 20;
        LastSurface = 30;
        checkGridConnectivity();
        EXPECT_EQ(dir.lines("zidido"), (std::vector<std::string>{"Have checked grid from cell 4 to 9",
                                                                 "Have checked grid from surface 20 to 30", ""}));
    }
}

TEST(GridChecksDeathTest, ALogThatCannotBeOpenedEndsTheConnectivityCheck) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}}, .cellsPerColumn = 1});
    std::filesystem::remove(dir.path() / "zidido");
    // A directory with the name of the log makes opening the file fail. The check then ends the
    // process, which EXPECT_EXIT confines to a child process. On POSIX systems just the low eight
    // bits of an exit code survive, so the expected value goes through shellExitCode.
    std::filesystem::create_directory(dir.path() / "zidido");
    EXPECT_EXIT(checkGridConnectivity(), testing::ExitedWithCode(shellExitCode(-3)), "");
}

// --- Column areas ---------------------------------------------------------------

TEST(GridChecks, ColumnAreasAreThePlanAreasOfTheirQuadrilaterals) {
    struct Case {
        const char* name;
        double x[4], y[4];  // corners (1,1), (2,1), (2,2), (1,2) of column (2, 2)
        double area;
    };
    // The expected values are half the sum of x1 y2 - x2 y1 along the edges. For the general
    // quadrilateral this is (0 + 6 + 2 + 0) / 2 = 4. The corners listed clockwise give (0 - 2 - 2
    // + 0) / 2 = -2, and the area has to come out as +2.
    const Case cases[] = {
        {"all four points equal", {5, 5, 5, 5}, {7, 7, 7, 7}, 0},
        {"1 m x 2 m rectangle", {0, 1, 1, 0}, {0, 0, 2, 2}, 2},
        {"parallelogram", {0, 2, 3, 1}, {0, 0, 1, 1}, 2},
        {"general quadrilateral", {0, 3, 2, 0}, {0, 0, 2, 1}, 4},
        {"listed clockwise", {0, 0, 1, 1}, {0, 2, 2, 0}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseDir dir;
        BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 1});
        const int gi[4] = {1, 2, 2, 1}, gj[4] = {1, 1, 2, 2};
        for (int p = 0; p < 4; ++p) {
            xval[gi[p]][gj[p]] = k.x[p];
            yval[gi[p]][gj[p]] = k.y[p];
        }
        // The marker lets the case with area 0 tell a computed zero from an entry that was not
        // written.
        ColumnArea[2][2] = -1;
        computeColumnAreas();
        EXPECT_DOUBLE_EQ(ColumnArea[2][2], k.area);
    }
}

TEST(GridChecks, ColumnAreasSkipBlocksWithoutColumnsAndLeaveOtherColumns) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}, {2, 2}}, .cellsPerColumn = 1, .dx = 2.0, .dy = 3.0});
    // The marker covers the rim of the array too, so that a write outside the columns of block 1
    // would show. A column of block 1 measures 2 x 3 = 6 m2.
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) ColumnArea[i][j] = -1;
    Blocks[2].noColumns = 2;
    computeColumnAreas();
    EXPECT_DOUBLE_EQ(ColumnArea[2][2], 6.0);
    EXPECT_DOUBLE_EQ(ColumnArea[3][3], 6.0);
    EXPECT_DOUBLE_EQ(ColumnArea[2][5], -1.0);  // block 2
    EXPECT_DOUBLE_EQ(ColumnArea[1][1], -1.0);  // no column of any block
}

// --- Predicates -----------------------------------------------------------------

TEST(Geometry, PointInTriangleOriented) {
    struct Case {
        const char* name;
        double px, py;
        double x1, y1, x2, y2, x3, y3;
        int expected;
    };
    // The sign gives the listing order of the corners: 1 for clockwise and -1 for
    // counter-clockwise, with 0 for a point outside. The edge and vertex cases, both listed
    // clockwise, count as inside.
    const Case cases[] = {
        {"inside, clockwise", 0.2, 0.2, 0, 0, 0, 1, 1, 0, 1},
        {"inside, counter-clockwise", 0.2, 0.2, 0, 0, 1, 0, 0, 1, -1},
        {"outside", 2, 2, 0, 0, 0, 1, 1, 0, 0},
        {"outside, counter-clockwise", -0.1, 0.5, 0, 0, 1, 0, 0, 1, 0},
        {"on an edge", 0, 0.5, 0, 0, 0, 1, 1, 0, 1},
        {"at a vertex", 1, 0, 0, 0, 0, 1, 1, 0, 1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(pointInTriangleOriented(k.px, k.py, k.x1, k.y1, k.x2, k.y2, k.x3, k.y3), k.expected) << k.name;
}

TEST(Geometry, PointInQuadClockwise) {
    // The unit square listed clockwise: (0,0), (0,1), (1,1), (1,0).
    auto test = [](double px, double py) { return pointInQuadClockwise(px, py, 0, 0, 0, 1, 1, 1, 1, 0); };
    EXPECT_EQ(test(0.5, 0.5), 1);
    EXPECT_EQ(test(0.0, 0.5), 0);  // on an edge
    EXPECT_EQ(test(1.5, 0.5), 0);
    EXPECT_EQ(pointInQuadClockwise(0.5, 0.5, 0, 0, 1, 0, 1, 1, 0, 1), 0);  // counter-clockwise
}

// The points are numbered from 0, and the capacity must be at least their number. The flags are
// not written here, and the marking tests count on them being 0 after this call. A failed ASSERT
// leaves just this helper, not the test that called it.
void makeGeodata(const std::vector<std::pair<double, double>>& points, int capacity) {
    double bytes = 0;
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(capacity), GeodataX, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(capacity), GeodataY, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray<int>(capacity), GeodataFlag, bytes));
    GeodataCapacity = capacity;
    NoGeodata = static_cast<int>(points.size());
    for (int n = 0; n < NoGeodata; ++n) {
        GeodataX[n] = points[n].first;
        GeodataY[n] = points[n].second;
    }
}

TEST(Geometry, PointsInTheBottomFaceOfACell) {
    CaseDir dir;
    buildSingleHexahedron({{0, 2, 3, 1, 0, 2, 3, 1}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}});
    const std::vector<std::pair<double, double>> points = {
        {1.5, 0.5},  // inside the parallelogram
        {1.0, 0.0},  // on its south edge
        {0.0, 0.0},  // a corner
        {0.2, 0.5},  // west of its slanted west edge
        {2.4, 0.5},  // inside near the slanted east edge (x 2.5 there)
    };
    const int expected[] = {1, 0, 0, 0, 1};
    // Room for 8 with 5 points in use: index 5 further down lies within the arrays but is not a
    // point, so the functions must go by NoGeodata and not by the capacity.
    makeGeodata(points, 8);
    double bytes = 0;
    // Particles are tested against the size of their arrays, so index MaxTracerParticles is the
    // first one that has to be refused.
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(MaxTracerParticles), TracerX, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(MaxTracerParticles), TracerY, bytes));
    for (int n = 0; n < 5; ++n) {
        TracerX[n] = points[n].first;
        TracerY[n] = points[n].second;
        EXPECT_EQ(geodataPointInCell(n, 1), expected[n]) << n;
        EXPECT_EQ(particleInCell(n, 1), expected[n]) << n;
    }
    // Points and cells that do not exist are in no cell.
    EXPECT_EQ(geodataPointInCell(5, 1), 0);
    EXPECT_EQ(geodataPointInCell(-1, 1), 0);
    EXPECT_EQ(geodataPointInCell(0, 0), 0);
    EXPECT_EQ(geodataPointInCell(0, 2), 0);
    EXPECT_EQ(particleInCell(MaxTracerParticles, 1), 0);
}

// Corners are stored from index 1, and entry 4 repeats corner 1, so that the edge from n to n + 1
// exists for all three corners.
void setTriangle(double x1, double y1, double x2, double y2, double x3, double y3) {
    TriangleX[1] = x1, TriangleY[1] = y1;
    TriangleX[2] = x2, TriangleY[2] = y2;
    TriangleX[3] = x3, TriangleY[3] = y3;
    TriangleX[4] = x1, TriangleY[4] = y1;
}

TEST(Geometry, PointInTriangleCountsItsEdges) {
    CaseDir dir;
    // The second point lies on the bottom edge, the third on the slanted edge and the last on a
    // corner. All three count as inside, in contrast to the bottom face of a cell, where edges and
    // corners are outside.
    makeGeodata({{0.2, 0.2}, {0.5, 0.0}, {0.5, 0.5}, {1, 1}, {0, 0}}, 8);
    setTriangle(0, 0, 1, 0, 0, 1);  // counter-clockwise
    const int expected[] = {1, 1, 1, 0, 1};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(pointInTriangle(n), expected[n]) << n;
    EXPECT_EQ(pointInTriangle(5), 0);  // not a point
}

TEST(Geometry, MarkPointsInTriangle) {
    CaseDir dir;
    resetEngineState();
    makeGeodata({{0.2, 0.2}, {0.5, 0.0}, {2, 2}, {3, 3}, {0.1, 0.1}}, 8);
    GeodataFlag[3] = 1;  // flagged before: stays

    setTriangle(0, 0, 0, 1, 1, 0);  // clockwise: nothing is flagged
    // The closing entry is overwritten to see who sets it. A clockwise triangle is refused with -1
    // before the entry is touched, while an accepted one restores it from corner 1.
    TriangleX[4] = TriangleY[4] = 9;
    EXPECT_EQ(markPointsInTriangle(), -1);
    EXPECT_EQ(TriangleX[4], 9);
    for (int n : {0, 1, 2, 4}) EXPECT_EQ(GeodataFlag[n], 0) << n;

    setTriangle(0, 0, 1, 0, 0, 1);
    TriangleX[4] = TriangleY[4] = 9;
    EXPECT_EQ(markPointsInTriangle(), 0);
    EXPECT_EQ(TriangleX[4], 0);
    EXPECT_EQ(TriangleY[4], 0);
    // Point 3 at (3, 3) lies outside and keeps its flag from before: marking sets flags and does
    // not clear them.
    const int expected[] = {1, 1, 0, 1, 1};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(GeodataFlag[n], expected[n]) << n;
}

TEST(Geometry, MarkPointsInTriangleGivesTheSameFlagsOnAnyTeam) {
    CaseDir dir;
    resetEngineState();
    std::vector<std::pair<double, double>> points;
    // The fractional parts of the multiples spread the points over the unit square in the same way
    // at each run, without a random generator. The triangle has an area of 0.27, so some 270 of
    // the 997 points should be inside; the bounds below merely rule out a result that is nearly
    // empty or nearly full.
    for (int n = 0; n < 997; ++n) points.push_back({std::fmod(n * 0.6180339887, 1.0), std::fmod(n * 0.7548776662, 1.0)});
    makeGeodata(points, 1000);
    setTriangle(0.1, 0.1, 0.9, 0.2, 0.3, 0.8);
    F206 = 0;
    ASSERT_EQ(markPointsInTriangle(), 0);
    std::vector<int> serial(GeodataFlag, GeodataFlag + 1000);
    int inside = 0;
    for (int flag : serial) inside += flag;
    EXPECT_GT(inside, 100);
    EXPECT_LT(inside, 900);
    for (int team : {1, 3, 8}) {
        // Flags from the run before would stay set and hide points that this team misses, so they
        // are cleared first.
        std::fill(GeodataFlag, GeodataFlag + 1000, 0);
        F206 = team;
        ASSERT_EQ(markPointsInTriangle(), 0);
        EXPECT_EQ(std::vector<int>(GeodataFlag, GeodataFlag + 1000), serial) << team;
    }
}

TEST(Geometry, CrossProductAndVectorAngle) {
    EXPECT_DOUBLE_EQ(crossProduct2D(2, 3, 5, 7), -1);
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(vectorAngle(1, 0, 0, 0, 1), pi / 2, 1e-12);  // w = (0, 0, 1)
    EXPECT_NEAR(vectorAngle(0, 0, 1, 1, 0), 0, 1e-12);      // w = (0, 1, 0)
    EXPECT_NEAR(vectorAngle(1, 0, 1, 0, 1), pi / 4, 1e-12);  // w = (-1, 0, 1)
    // Vectors without length have no angle, and the result must be exactly 0. A NaN from a
    // division by zero would fail the comparison.
    EXPECT_EQ(vectorAngle(0, 0, 0, 0, 0), 0);
}

TEST(Geometry, TeamChunksAreContiguousAndTheFirstOnesLonger) {
    struct Case {
        int first, last, members;
        std::vector<std::pair<int, int>> chunks;
    };
    // Ten items for three members are 3 each with 1 left over, which goes to the first member: 4,
    // 3 and 3. With more members than items, the spare ones get 3 to 2, a range whose first lies
    // past its last, so a loop from first to last does nothing. An empty input gives such a range
    // to both members.
    const Case cases[] = {
        {1, 10, 3, {{1, 4}, {5, 7}, {8, 10}}},
        {1, 2, 4, {{1, 1}, {2, 2}, {3, 2}, {3, 2}}},
        {0, 5, 2, {{0, 2}, {3, 5}}},
        {1, 0, 2, {{1, 0}, {1, 0}}},
    };
    for (const Case& k : cases)
        for (int m = 0; m < k.members; ++m) {
            const IndexRange r = teamChunk(k.first, k.last, k.members, m);
            EXPECT_EQ(std::make_pair(r.first, r.last), k.chunks[m]) << k.first << ".." << k.last << " member " << m;
        }
}

}  // namespace
