// The terraced column grid (F 64 = 9): where steps are found, how the step
// lines are smoothed, and a terrace built through the grid generator with its
// riser, its level-by-level links and its walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/stepped_columns.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

TEST(SteppedColumnSteps, AreFoundWhereTheCountJumpsAndTheBedSlopesTheMatchingWay) {
    struct Case {
        int west, east;     // cell counts of the two columns
        double rise;        // bed rise of the east point line
        int jump;           // F 232 first value
        double threshold;   // F 232 third value
        int expected;
    };
    const Case cases[] = {
        {5, 2, 1.0, 1, 0.0, -3}, {5, 2, -1.0, 1, 0.0, 0}, {2, 5, -1.0, 1, 0.0, 3}, {2, 5, 1.0, 1, 0.0, 0},
        {5, 4, 1.0, 1, 0.0, 0},  {4, 5, -1.0, 1, 0.0, 0}, {5, 3, 1.0, 1, 0.0, -2}, {5, 3, 1.0, 2, 0.0, 0},
        // The slope between the column centres is 0.25 for a rise of 1 m.
        {5, 2, 1.0, 1, 0.2, -3}, {5, 2, 1.0, 1, 0.3, 0},
    };
    for (const Case& c : cases) {
        for (bool alongJ : {false, true}) {
            SCOPED_TRACE(std::to_string(c.west) + " to " + std::to_string(c.east) + " cells, rise " +
                         std::to_string(c.rise) + (alongJ ? ", across a j-line" : ", across an i-line"));
            CaseDir dir;
            KernelGrid grid{KernelGridSize{.ni = 5, .nj = 5, .znumber = 8, .f64 = 9}};
            F232 = c.jump;
            F232_3 = c.threshold;
            const GridBlock b = alongJ ? KernelGrid::block(2, 2, 2, 3) : KernelGrid::block(2, 3, 2, 2);
            KernelGrid::placeBlock(b, 0, 0, 1, 1);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) KernelGrid::setLevels(i, j, (alongJ ? j : i) == 3 ? c.rise : 0.0, 5.0);
            ant[2][2] = c.west;
            ant[alongJ ? 2 : 3][alongJ ? 3 : 2] = c.east;
            findStepSegments(b);
            EXPECT_EQ(alongJ ? CellStepJ[2][2] : CellStepI[2][2], c.expected);
            // The block's outer lines never carry a step.
            for (int k = 0; k <= 4; ++k) {
                EXPECT_EQ(CellStepI[1][k], 0);
                EXPECT_EQ(CellStepJ[k][1], 0);
                EXPECT_EQ(alongJ ? CellStepJ[2][3] : CellStepI[3][2], 0);
            }
        }
    }
}

namespace {

// A block of 5 x 15 columns (i = 2..6, j = 2..16) with its counts and step
// tables set by hand.
struct StepTables {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 8, .nj = 18, .znumber = 8, .f64 = 9}};
    GridBlock b = KernelGrid::block(2, 6, 2, 16);
};

}  // namespace

TEST(SteppedColumnSmoothing, ALooseSegmentBetweenTwoEndsIsDropped) {
    StepTables t;
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 17; ++j) ant[i][j] = 2;
    ant[4][9] = 5;
    CellStepJ[4][8] = 3;  // between points (3, 8) and (4, 8)
    countStepFlags(t.b);
    ASSERT_EQ(StepFlag[3][8], 1);
    ASSERT_EQ(StepFlag[4][8], 1);
    smoothStepLines(t.b);
    EXPECT_EQ(CellStepJ[4][8], 0);
    EXPECT_EQ(StepFlag[3][8], 0);
    EXPECT_EQ(StepFlag[4][8], 0);
    EXPECT_EQ(CellStepMin[4][8], 0);
}

TEST(SteppedColumnSmoothing, ALooseEndGrowsOneSegmentPerPassForTenPasses) {
    StepTables t;
    // The counts drop by 5 across line 3 all along the block, but only the
    // first segment (from the boundary point (3, 1) to (3, 2)) is a step.
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 17; ++j) ant[i][j] = i <= 3 ? 6 : 1;
    CellStepI[3][2] = -5;
    countStepFlags(t.b);
    EXPECT_EQ(StepFlag[3][1], 2) << "a step line ending on the boundary";
    EXPECT_EQ(StepFlag[3][2], 1);
    smoothStepLines(t.b);
    for (int j = 2; j <= 12; ++j) EXPECT_EQ(CellStepI[3][j], -5) << "j = " << j;
    for (int j = 13; j <= 16; ++j) EXPECT_EQ(CellStepI[3][j], 0) << "j = " << j;
    EXPECT_EQ(StepFlag[3][12], 1);
    EXPECT_EQ(StepFlag[3][11], 2);
    EXPECT_EQ(CellStepMin[3][12], 5);
}

namespace {

// A terrace: 12 levels, block i = 2..7, j = 2..5, water at 4 m; the points
// of lines 0 to 3 on a bed at 0 (4 m deep), those of lines 4 to 7 at
// 4 - `shallow`. Columns 2 to 4 get 11 cells; with 1 m on the shallow side
// columns 5 to 7 get 5 (a drop of 6 across line 4, where the bed rises).
struct Terrace {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 9, .nj = 7, .znumber = 12, .f64 = 9}};

    explicit Terrace(double shallow) {
        F64 = 9;
        F94 = 0.01;
        F94_2 = 0.02;
        setStimet(0);
        const GridBlock b = KernelGrid::block(2, 7, 2, 5);
        KernelGrid::placeBlock(b, 0, 0, 1, 1);
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) KernelGrid::setLevels(i, j, i <= 3 ? 0.0 : 4.0 - shallow, 4.0);
        appendBlock(b);
    }
};

}  // namespace

TEST(SteppedColumnTerrace, HasAVerticalRiserWithLevelLinksAboveAndWallsBelow) {
    Terrace terrace(1.0);
    ASSERT_EQ(Unstructure(), GridGenerated) << terrace.dir.read("zidido");
    for (int j = 2; j <= 5; ++j) {
        ASSERT_EQ(ant[4][j], 11);
        ASSERT_EQ(ant[5][j], 5);
    }
    // One step line, along line 4, ending on the block boundary.
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 6; ++j) {
            EXPECT_EQ(CellStepI[i][j], i == 4 && j >= 2 && j <= 5 ? -6 : 0) << i << ", " << j;
            EXPECT_EQ(CellStepJ[i][j], 0) << i << ", " << j;
        }
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(CellStepMin[4][j], 6);
    for (int j = 1; j <= 5; ++j) EXPECT_EQ(StepFlag[4][j], 2) << "j = " << j;

    for (int j = 2; j <= 5; ++j) {
        // Across the riser: level by level above the shallow bottom (slot 8),
        // walls below it.
        for (int k = 2; k <= 12; ++k) {
            const int deep = cellijk[4][j][k];
            ASSERT_GT(deep, 0);
            EXPECT_EQ(Ccelle[deep], k >= 8 ? cellijk[5][j][k] : 0) << "slot " << k;
            if (k >= 8) {
                EXPECT_EQ(Ccellw[cellijk[5][j][k]], deep);
            }
        }
        // At the riser the deep column's bottom lies m = 6 level spacings
        // (of 0.2 m) below the bed at 3 m, and nothing lies lower.
        const int bottom = cellijk[4][j][2];
        EXPECT_NEAR(PointZ[Cpoint3[bottom]], 3.0 - 6 * 0.2, 1e-9);
        EXPECT_NEAR(PointZ[Cpoint2[bottom]], 3.0 - 6 * 0.2, 1e-9);
        for (int k = 2; k <= 12; ++k)
            for (int corner : {2, 3, 6, 7})
                EXPECT_GE(PointZ[cellCornerTable(corner)[cellijk[4][j][k]]], 1.8 - 1e-9) << "slot " << k;
        // The deep column's level of the shallow column's bed: 3 m.
        EXPECT_NEAR(PointZ[Cpoint7[cellijk[4][j][7]]], 3.0, 1e-9);
    }
    MetricDone = 0;
    EXPECT_EQ(metric(), 0);
    zididoStartFresh();
    FirstCell = 1;
    LastCell = NoCells;
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << terrace.dir.read("zidido");
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
}

// A terrace whose upper side is dry: the riser points have a single level,
// which gives no spacing to go on with below the bed; the levels there stay
// between the bed and the water as at a corner without steps.
TEST(SteppedColumnTerrace, ASingleLevelPointOnAStepLineKeepsFiniteLevels) {
    Terrace terrace(0.004);
    ASSERT_EQ(Unstructure(), GridGenerated) << terrace.dir.read("zidido");
    ASSERT_EQ(ant[4][3], 11);
    ASSERT_EQ(ant[5][3], 0);
    EXPECT_EQ(CellStepI[4][3], -11);
    EXPECT_EQ(antlin[4][3], 1);
    for (int p = 1; p <= NoPoints; ++p) {
        EXPECT_GE(PointZ[p], -1e-9) << "point " << p;
        EXPECT_LE(PointZ[p], 4.0 + 1e-9) << "point " << p;
    }
    MetricDone = 0;
    EXPECT_EQ(metric(), 0);
}

// Where two parallel step segments stand side by side, the segment between
// their columns closes the corner of the step line wherever the counts
// differ there, whatever the bed does.
TEST(SteppedColumnCorners, CloseBetweenParallelStepsWhereTheCountsDiffer) {
    struct Case {
        const char* what;
        bool acrossI;          // the parallel steps lie on j-lines (true) or i-lines
        int first, second;     // the two parallel steps
        bool before;           // on the lines before the columns (j - 1 or i - 1)
        int difference;        // count of the second column minus the first
        int expected;
    };
    const Case cases[] = {
        {"rising after", true, 3, 3, false, 1, 1},       {"one too small", true, 3, 1, false, 1, 0},
        {"falling before", true, -2, -2, true, -2, -2},  {"rising before", true, 2, 2, true, 1, 0},
        {"no difference", true, 3, 3, false, 0, 0},      {"rising after, j", false, 2, 4, false, 3, 3},
        {"falling before, j", false, -3, -3, true, 1, 1}, {"one rising one falling", false, 2, -2, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StepTables t;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 17; ++j) ant[i][j] = 5;
        if (c.acrossI) {
            // Columns (3, 5) and (4, 5); their j-lines 5 (after) or 4 (before).
            ant[4][5] = 5 + c.difference;
            const int line = c.before ? 4 : 5;
            CellStepJ[3][line] = c.first;
            CellStepJ[4][line] = c.second;
        } else {
            // Columns (3, 5) and (3, 6); their i-lines 3 (after) or 2 (before).
            ant[3][6] = 5 + c.difference;
            const int line = c.before ? 2 : 3;
            CellStepI[line][5] = c.first;
            CellStepI[line][6] = c.second;
        }
        closeStepCorners(t.b);
        EXPECT_EQ(c.acrossI ? CellStepI[3][5] : CellStepJ[3][5], c.expected);
    }
}
