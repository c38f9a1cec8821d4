// The solver range from the block table and G 25, the faces of the discharge
// groups on a straight channel, and the slide column nearest to a level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/side_files.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct Range {
    int firstCell, lastCell, firstSurface, lastSurface;
    bool operator==(const Range&) const = default;
};
void PrintTo(const Range& r, std::ostream* os) {
    *os << "cells " << r.firstCell << ".." << r.lastCell << ", faces " << r.firstSurface << ".." << r.lastSurface;
}
Range currentRange() { return {FirstCell, LastCell, FirstSurface, LastSurface}; }

// Three blocks of 2 x 2 columns with 2 cells each: 8 cells and 28 faces per
// block.
BoxGridShape threeBlocks() { return {.blocks = {{2, 2}, {2, 2}, {2, 2}}, .cellsPerColumn = 2}; }

TEST(SolverRange, ComesFromTheBlockTableAndG25) {
    CaseDir dir;
    BoxGrid grid(threeBlocks());
    const Range whole{1, NoCells, 1, NoSurfaces};
    auto blockRange = [](int a, int b) {
        return Range{Blocks[a].cellstart, Blocks[b].cellend, Blocks[a].firstsurface, Blocks[b].lastsurface};
    };
    ASSERT_EQ(blockRange(1, 3), whole);
    const Range marker{5, 6, 7, 8};
    struct Case {
        const char* name;
        int f152, flagTsc, soilLast, g25;
        std::vector<int> entries;  // G 25 entries 1..g25
        Range expected;
        int f236 = 0;
    } cases[] = {
        {"no G 25: the whole grid", 0, 0, 0, 0, {}, whole},
        {"a soil block without sediment: the whole grid", 0, 0, 1, 0, {}, whole},
        {"a soil block with sediment is left out", 0, 1, 1, 0, {}, blockRange(1, 2)},
        {"the water flow of a run with slides leaves the soil block out", 0, 0, 1, 0, {}, blockRange(1, 2), 2},
        {"slides without a soil block at the end: the whole grid", 0, 0, 0, 0, {}, whole, 2},
        {"G 25 selects the soil block at the end (a slide flow)", 0, 0, 1, 3, {0, 0, 1}, blockRange(3, 3)},
        {"G 25 selects the soil block during the sediment run", 0, 1, 1, 3, {0, 0, 1}, blockRange(3, 3)},
        {"G 25 leaving the soil block out", 0, 1, 1, 3, {1, 1, 0}, blockRange(1, 2)},
        {"G 25 shorter than the table leaves the soil block out", 0, 1, 1, 2, {0, 1}, blockRange(2, 2)},
        {"G 25 selects block 2", 0, 0, 0, 2, {0, 1}, blockRange(2, 2)},
        {"G 25 selects blocks 1 and 3: their envelope", 0, 0, 0, 3, {1, 0, 2}, blockRange(1, 3)},
        {"G 25 selects block 3 of a longer list", 0, 0, 0, 5, {0, 0, 1, 0, 0}, blockRange(3, 3)},
        {"a multilevel run keeps the range", 2, 0, 0, 2, {0, 1}, marker},
    };
    for (const Case& c : cases) {
        FirstCell = marker.firstCell;
        LastCell = marker.lastCell;
        FirstSurface = marker.firstSurface;
        LastSurface = marker.lastSurface;
        F152 = c.f152;
        FlagTSC = c.flagTsc;
        F236 = c.f236;
        Blocks[3].soilBlock = c.soilLast;
        G25 = c.g25;
        for (std::size_t k = 0; k < c.entries.size(); ++k) G25_3[k + 1] = c.entries[k];
        setSolverRange();
        EXPECT_EQ(currentRange(), c.expected) << c.name;
    }
    F236 = 0;
}

// The range of a slide step's flow, formed again inside the water-flow
// driver (a regenerated grid, the pressure predictor): always the soil block
// (block 3), which the sediment computation's own range leaves out; the
// range of setSolverRange where there is no soil block.
TEST(SolverRange, ASlideSolveFormsItsRangeOnTheSoilBlock) {
    CaseDir dir;
    BoxGrid grid(threeBlocks());
    const Range whole{1, NoCells, 1, NoSurfaces};
    const Range soil{Blocks[3].cellstart, Blocks[3].cellend, Blocks[3].firstsurface, Blocks[3].lastsurface};
    struct Case {
        const char* name;
        int flagTsc, soilLast, g25;
        std::vector<int> entries;
        Range expected;
    } cases[] = {
        {"the sediment computation: the soil block", 1, 1, 0, {}, soil},
        {"without sediment the slide step's G 25 selection", 0, 1, 3, {0, 0, 1}, soil},
        {"no soil block: the solver range", 1, 0, 0, {}, whole},
    };
    for (const Case& c : cases) {
        FirstCell = FirstSurface = 1;
        LastCell = LastSurface = 2;
        FlagTSC = c.flagTsc;
        Blocks[3].soilBlock = c.soilLast;
        G25 = c.g25;
        for (std::size_t k = 0; k < c.entries.size(); ++k) G25_3[k + 1] = c.entries[k];
        setSlideSubgridRange();
        EXPECT_EQ(currentRange(), c.expected) << c.name;
    }
    FlagTSC = 0;
    G25 = 0;
    Blocks[3].soilBlock = 0;
}

// A G 25 list that selects no block of the grid leaves nothing to compute on:
// the run ends as for any input error, instead of "converging" on an empty
// range.
TEST(SolverRange, AG25ListThatSelectsNoBlockEndsTheRun) {
    struct Case {
        int g25;
        std::vector<int> entries;
    } cases[] = {
        {2, {0, 0}},
        {5, {0, 0, 0, 0, 1}},  // only block 5, which the grid does not have
    };
    for (const Case& c : cases) {
        CaseDir dir;
        BoxGrid grid(threeBlocks());
        G25 = c.g25;
        for (std::size_t k = 0; k < c.entries.size(); ++k) G25_3[k + 1] = c.entries[k];
        EXPECT_EXIT(setSolverRange(), testing::ExitedWithCode(1), "");
        EXPECT_EQ(dir.read("zidido"),
                  "Error for G 25 in control: none of its " + std::to_string(c.g25) +
                      " entries selects a block of the grid (3 blocks); give a positive entry for at least one "
                      "block\n");
    }
}

// ---------------------------------------------------------------------------
// A straight channel: one block of 5 x 4 columns (i = 2..6, j = 2..5) with
// three cells each, dx = 2, dy = 1.5, depth 2.4. Its cross-section is
// 4 x 1.5 = 6 m wide and 2.4 m deep.

BoxGridShape channel() {
    return {.blocks = {{5, 4}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.5, .water = 2.4};
}
constexpr double CrossSection = 6.0 * 2.4;

std::vector<int> listOf(int g) {
    const DischargeGroup& group = DischargeGroups[g];
    return std::vector<int>(group.surf, group.surf + group.surfno);
}

// The faces on one end of the channel, point by point (j up) and in each
// column from the top cell down, for the given levels.
std::vector<int> endFaces(const BoxGrid& grid, BoxEdge edge, const std::vector<int>& levels) {
    const int i = edge == BoxEdge::West ? Blocks[1].ifirst : Blocks[1].ilast;
    std::vector<int> faces;
    for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j)
        for (int k : levels) {
            const int c = grid.cell(i, j, k);
            faces.push_back(edge == BoxEdge::West ? Csurfw[c] : Csurfe[c]);
        }
    return faces;
}

TEST(DischargeAreas, TheInflowAndOutflowSectionsOfAChannelAreFound) {
    CaseDir dir;
    BoxGrid grid(channel());
    placeEdgeGroup(1, BoxEdge::West, 1, 5000.0);
    placeEdgeGroup(2, BoxEdge::East, 0, 5000.0);
    setAllDischargeAreas();

    const std::vector<int> west = endFaces(grid, BoxEdge::West, {3, 2, 1});
    const std::vector<int> east = endFaces(grid, BoxEdge::East, {3, 2, 1});
    EXPECT_EQ(listOf(1), west);
    EXPECT_EQ(listOf(2), east);
    for (int g : {1, 2}) EXPECT_NEAR(DischargeGroups[g].area, CrossSection, 1e-12) << g;
    // Every listed face is a boundary face of the channel's end, and those
    // faces alone are flagged.
    for (int f : west) EXPECT_TRUE(Fcell1[f] == 0 && Ftype2[f] == 4) << f;
    for (int f : east) EXPECT_TRUE(Fcell2[f] == 0 && Ftype1[f] == 2) << f;
    int flagged = 0;
    for (int f = 1; f <= NoSurfaces; ++f) flagged += Fflagflow[f];
    EXPECT_EQ(flagged, 24);
    for (int f : west) EXPECT_EQ(Fflagflow[f], 1);
    for (int f : east) EXPECT_EQ(Fflagflow[f], 1);
    // The cells of the inflow section carry +1, those of the outflow -2.
    for (int c = 1; c <= NoCells; ++c) {
        const int expected = Ccellw[c] == 0 ? 1 : Ccelle[c] == 0 ? -2 : 0;
        EXPECT_EQ(CdischargeGroup[c], expected) << c;
    }
    EXPECT_EQ(dir.read("zidido"), "");
}

TEST(DischargeAreas, TheLevelRangeSelectsTheCellsOfEachColumn) {
    CaseDir dir;
    BoxGrid grid(channel());
    struct Case {
        int low, top;
        std::vector<int> levels;
    } cases[] = {
        {1, 999, {3, 2, 1}},
        {2, 3, {3, 2}},
        {1, 1, {1}},
        {1, 2, {1}},  // top level 2 is the bed cell alone
        {3, 2, {1}},  // whatever the low level says
        {3, 7, {3}},
    };
    for (const Case& c : cases) {
        placeEdgeGroup(1, BoxEdge::West, 1, 1.0, c.low, c.top);
        EXPECT_EQ(setDischargeAreas(1), static_cast<int>(c.levels.size()) * 4) << c.low << ".." << c.top;
        EXPECT_EQ(listOf(1), endFaces(grid, BoxEdge::West, c.levels)) << c.low << ".." << c.top;
        EXPECT_NEAR(DischargeGroups[1].area, CrossSection * c.levels.size() / 3, 1e-12);
    }
    EXPECT_EQ(dir.read("zidido"), "");
}

TEST(DischargeAreas, AGroupWithoutFacesIsReported) {
    CaseDir dir;
    BoxGrid grid(channel());
    placeEdgeGroup(4, BoxEdge::West, 1, 1.0, 4, 9);  // above the three cells
    EXPECT_EQ(setDischargeAreas(4), 0);
    EXPECT_EQ(DischargeGroups[4].area, 0.0);
    EXPECT_EQ(dir.read("zidido"),
              "\nWarning: discharge group 4 has no inflow/outflow area: its levels 4 to 9 (top node 4) may lie "
              "below the bed\n"
              "Bkooi[3] = 0, Bkooj[3] = 0\n\n");
}

// Points that select the same edge segment list its faces once, so that the
// area stays the cross-section.
TEST(DischargeAreas, AFaceIsListedOnceHoweverManyPointsSelectIt) {
    CaseDir dir;
    BoxGrid grid(channel());
    placeEdgeGroup(1, BoxEdge::West, 1, 1.0);
    DischargeGroup& group = DischargeGroups[1];
    const int n = group.xyno;
    for (int p = 0; p < n; ++p) {  // a second point near each midpoint
        group.x[n + p] = group.x[p] - 0.05;
        group.y[n + p] = group.y[p] + 0.05;
    }
    group.xyno = 2 * n;
    setAllDischargeAreas();
    EXPECT_EQ(listOf(1), endFaces(grid, BoxEdge::West, {3, 2, 1}));
    EXPECT_NEAR(group.area, CrossSection, 1e-12);
    EXPECT_EQ(dir.read("zidido"), "");
}

// The tolerance is a tenth of the square root of twice the corner column's
// plan area: 0.1 sqrt(2 x 2 x 1.5) = 0.245 m here.
TEST(DischargeAreas, APointFartherThanTheToleranceSelectsNothing) {
    CaseDir dir;
    BoxGrid grid(channel());
    placeEdgeGroup(1, BoxEdge::West, 1, 1.0);
    DischargeGroup& group = DischargeGroups[1];
    const double x = group.x[0], y = group.y[0];
    group.xyno = 1;
    struct Case {
        double dx, dy;
        int faces;
    } cases[] = {{-0.2, 0.0, 3}, {-0.1, 0.1, 3}, {-0.25, 0.0, 0}, {-0.15, -0.15, 0}};
    for (const Case& c : cases) {
        group.x[0] = x + c.dx;
        group.y[0] = y + c.dy;
        EXPECT_EQ(setDischargeAreas(1), c.faces) << c.dx << ", " << c.dy;
    }
}

// Block 1's north edge and block 2's south edge lie on the same line, so a
// point on it is as near to a segment of either; the block visited first
// (block 1) keeps it.
TEST(DischargeAreas, OfTwoEquallyNearSegmentsTheFirstVisitedIsTaken) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}, {3, 2}}, .cellsPerColumn = 2});
    DischargeGroup& group = DischargeGroups[1];
    placeEdgeGroup(1, BoxEdge::West, 1, 1.0);
    const int i = 3, j1 = Blocks[1].jlast, j2 = Blocks[2].jfirst;
    group.x[0] = 0.5 * (xval[i - 1][j1] + xval[i][j1]);
    group.y[0] = yval[i][j1];
    ASSERT_EQ(group.y[0], yval[i][j2 - 1]);
    group.xyno = 1;
    setDischargeAreas(1);
    EXPECT_EQ(listOf(1), (std::vector<int>{Csurfn[grid.cell(i, j1, 2)], Csurfn[grid.cell(i, j1, 1)]}));
}

TEST(DischargeAreas, AllGroupsAfterANewGrid) {
    CaseDir dir;
    BoxGrid grid(channel());
    placeEdgeGroup(1, BoxEdge::West, 1, 5000.0);
    placeEdgeGroup(2, BoxEdge::East, 0, -20.0);      // a negative discharge counts
    placeEdgeGroup(3, BoxEdge::West, 1, 0.0);        // no discharge, faces of an older grid
    placeEdgeGroup(5, BoxEdge::East, 1, 1e-21);      // too small to count, no faces
    placeEdgeGroup(4, BoxEdge::East, 0, 0.0);        // no discharge, no faces
    DischargeGroups[3].surfno = 2;
    DischargeGroups[3].surf[0] = 7;
    DischargeGroups[3].surf[1] = 8;
    DischargeGroups[3].area = 1.25;
    const int oldMark = grid.cell(4, 3, 2);
    CdischargeGroup[oldMark] = 3;
    setAllDischargeAreas();
    EXPECT_EQ(DischargeGroups[1].surfno, 12);
    EXPECT_EQ(DischargeGroups[2].surfno, 12);
    // A group with listed faces is listed anew from its points, discharge or
    // not: the flow may give it water (an outflow carrying the inflow, a
    // series), and its old numbers need not be faces of this grid.
    EXPECT_EQ(listOf(3), listOf(1));
    EXPECT_NEAR(DischargeGroups[3].area, DischargeGroups[1].area, 1e-12);
    // Groups that had no faces and have no discharge stay without.
    EXPECT_EQ(DischargeGroups[4].surfno, 0);
    EXPECT_EQ(DischargeGroups[5].surfno, 0);
    EXPECT_EQ(dir.read("zidido").find("discharge group 4 has no inflow/outflow area"), std::string::npos);
    EXPECT_EQ(CdischargeGroup[oldMark], 0) << "the marks start afresh";
}

// Listing the groups on the thread team gives the same lists, flags, marks,
// areas and reports as listing them one after another.
TEST(DischargeAreas, TheTeamListsTheGroupsAsOneThreadDoes) {
    struct Result {
        std::vector<std::vector<int>> lists;
        std::vector<double> areas;
        std::vector<int> flags, marks;
        std::string log;
        bool operator==(const Result&) const = default;
    };
    auto run = [](int f206, int f269) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{5, 4}, {3, 3}}, .cellsPerColumn = 3});
        placeEdgeGroup(1, BoxEdge::West, 1, 5000.0);
        placeEdgeGroup(2, BoxEdge::East, 0, 5000.0, 2, 3);
        placeEdgeGroup(3, BoxEdge::East, 1, 10.0, 1, 1);  // the same faces as group 2's bed cells
        placeEdgeGroup(6, BoxEdge::West, 0, 10.0, 5, 6);  // no faces: a warning
        placeEdgeGroup(9, BoxEdge::West, 1, 10.0, 2, 2);
        F206 = f206;
        F269 = f269;
        setAllDischargeAreas();
        Result r;
        for (int g = 1; g < DischargeGroupCount; ++g) {
            r.lists.push_back(listOf(g));
            r.areas.push_back(DischargeGroups[g].area);
        }
        r.flags.assign(Fflagflow, Fflagflow + NoSurfaces + 1);
        r.marks.assign(CdischargeGroup, CdischargeGroup + NoCells + 1);
        r.log = dir.read("zidido");
        return r;
    };
    const Result serial = run(0, 1);
    EXPECT_NE(serial.log.find("discharge group 6 has no inflow/outflow area"), std::string::npos);
    EXPECT_EQ(run(4, 0), serial);
    EXPECT_EQ(run(3, 1), serial) << "F 269 = 1 keeps the search on one thread";
    EXPECT_EQ(run(20, 0), serial);
}

// With cyclic inflow or an "inflow" file, each listed face keeps the level of
// its cell counted from the bed.
TEST(DischargeAreas, FaceLevelsWithCyclicInflowOrAnInflowFile) {
    for (int mode : {0, 1, 2}) {
        CaseDir dir;
        BoxGrid grid(channel());
        placeEdgeGroup(1, BoxEdge::West, 1, 5000.0);
        std::fill(DischargeGroups[1].level, DischargeGroups[1].level + 12, -1);
        F174 = mode == 1 ? 1 : 0;
        InflowMaxI = mode == 2 ? 3 : 0;
        setAllDischargeAreas();
        const std::vector<int> levels(DischargeGroups[1].level, DischargeGroups[1].level + 12);
        const std::vector<int> expected =
            mode == 0 ? std::vector<int>(12, -1) : std::vector<int>{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1};
        EXPECT_EQ(levels, expected) << "mode " << mode;
    }
}

// ---------------------------------------------------------------------------
// The slide column nearest to a level: block 2 (2 x 2 columns) holds bed
// columns 5..8; columns 5, 7 and 8 carry slide label 7 with their tops at
// 3.0, 2.0 and 2.5.

TEST(SlideColumns, TheNearestColumnTopOfTheSlideIsFound) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}, {2, 2}}, .cellsPerColumn = 2, .water = 3.0});
    NoBedCells = 8;
    Blocks[1].firstbedcell = 1;
    Blocks[1].lastbedcell = 4;
    Blocks[2].firstbedcell = 5;
    Blocks[2].lastbedcell = 8;
    int b = 0;
    for (int blk : {1, 2})
        for (int i = Blocks[blk].ifirst; i <= Blocks[blk].ilast; ++i)
            for (int j = Blocks[blk].jfirst; j <= Blocks[blk].jlast; ++j) Bcell[++b] = grid.bottomCell(i, j);
    const int labels[9] = {0, 7, 0, 0, 0, 7, 0, 7, 7};
    for (int k = 1; k <= 8; ++k) SlideNo[k] = labels[k];
    auto setTop = [](int column, double top) {
        const int c = Ccellt[Bcell[column]];
        Cz[c] = top - Ckdist[c];
    };
    setTop(1, 2.4);  // block 1: never taken
    setTop(7, 2.0);
    setTop(8, 2.5);
    SlideLabel[3] = 7;
    SlideLabel[4] = 9;
    struct Case {
        int entry;
        double level;
        int expected;
    } cases[] = {
        {3, 2.4, 8}, {3, 3.2, 5}, {3, 1.0, 7},
        {3, 2.25, 7},  // 7 and 8 equally near: the lower number
        {4, 2.4, 0},   // no column carries label 9
        {0, 2.4, 0},   // a free entry names no slide
    };
    for (const Case& c : cases)
        EXPECT_EQ(findBedCellNearestLevel(c.entry, c.level), c.expected) << c.entry << " " << c.level;
}

}  // namespace
