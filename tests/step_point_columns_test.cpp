// The layered columns with step points (F 64 = 7, 37): where steps are found,
// the corner law at step points and at points that run out of layers, the
// joins across sides with and without step points, box blocks, and the level
// counts where the depth scale leaves a block out or every point is dry.
#include <gtest/gtest.h>

#include <string>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/layer_counts.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

constexpr double Tight = 1e-9;

// 7 levels; the level counts 2 + trunc(d / 6 * 5): 2 m gives 3, 4 m gives 5.
struct StepCase {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.znumber = 7}};
    explicit StepCase(int f64 = 7, double currentMaxDepth = 6.0) {
        F64 = f64;
        F87 = 1.0;
        F94 = 0.05;
        F94_2 = 0.1;
        CurrentMaxDepth = currentMaxDepth;
    }
};

double cornerZ(int cell, int corner) { return PointZ[cellCornerTable(corner)[cell]]; }

// Cell m (1 = bottom) of column (i, j); 0 beyond its cells.
int nthCell(int i, int j, int m) { return m >= 1 && m <= ant[i][j] ? cellijk[i][j][znumber - ant[i][j] + m] : 0; }

void expectSoundGrid() {
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    FirstCell = FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    zididoStartFresh();
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0);
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
}

}  // namespace

TEST(StepPointColumns, AStepIsABedRisingByMoreThanTwiceTheLineLength) {
    // Lines 1 m long; the bed of line i = 2 lies `rise` above that of i = 1
    // (and below it for a negative rise). The higher end becomes the step.
    struct Case {
        double rise;
        int flagLow, flagHigh;  // StepFlag at i = 1 and i = 2
    };
    const Case cases[] = {{2.0, 0, 0}, {2.01, 0, 1}, {-2.0, 0, 0}, {-2.01, 1, 0}};
    for (const Case& t : cases) {
        SCOPED_TRACE("rise " + std::to_string(t.rise));
        StepCase steps;
        const GridBlock b = KernelGrid::block(2, 2, 2, 2);
        KernelGrid::placeBlock(b, 0, 0, 1, 1);
        for (int j = 1; j <= 2; ++j) {
            KernelGrid::setLevels(1, j, 5.0, 10.0);
            KernelGrid::setLevels(2, j, 5.0 + t.rise, 10.0);
        }
        appendBlock(b);
        ASSERT_EQ(buildStepPointColumns(), 0);
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(StepFlag[1][j] == 1, t.flagLow == 1);
            EXPECT_EQ(StepFlag[2][j] == 1, t.flagHigh == 1);
        }
    }
}

TEST(StepPointColumns, CornersAndJoinsBesideAShorterColumn) {
    // Column A = (2, 2) with 4 cells (west corners 4 m deep, 5 levels) beside
    // column B = (3, 2) with 2 (every corner 2 m deep, 3 levels; bed at 8,
    // water at 10). With the west line 0.9 m away, the bed rises 2 m along it:
    // the shared corners are step points, A's layers go on below their bed at
    // their own 1 m, and the columns are joined slot by slot. 8 m away there
    // is no step: A's boundaries beyond the corner's layers stay at its lowest
    // inner level (9 m), the corner is marked -1, and the lowest cells are
    // joined, A's cells 2 and 3 facing a wall.
    struct Case {
        double dx;
        double levelsAtShared[5];  // A's boundaries at SE and NE, bottom up
        int eastOfA[4];
        int westOfB[2];
        int flag;
    };
    const Case cases[] = {
        {0.9, {6, 7, 8, 9, 10}, {0, 0, 1, 2}, {3, 4}, 1},
        {8.0, {8, 9, 9, 9, 10}, {1, 0, 0, 2}, {1, 4}, -1},
    };
    for (int f64 : {7, 37})
        for (const Case& t : cases) {
            SCOPED_TRACE("F 64 = " + std::to_string(f64) + ", dx " + std::to_string(t.dx));
            StepCase steps(f64);
            const GridBlock b = KernelGrid::block(2, 3, 2, 2);
            for (int j = 1; j <= 2; ++j) {
                for (int i = 1; i <= 3; ++i) {
                    xval[i][j] = i == 1 ? 0.0 : t.dx + 8.0 * (i - 2);
                    yval[i][j] = 8.0 * j;
                    KernelGrid::setDepth(i, j, i == 1 ? 4.0 : 2.0);
                }
            }
            appendBlock(b);
            ASSERT_EQ(buildStepPointColumns(), 0);
            ASSERT_EQ(ant[2][2], 4);
            ASSERT_EQ(ant[3][2], 2);
            EXPECT_EQ(StepFlag[2][1], t.flag);
            EXPECT_EQ(StepFlag[2][2], t.flag);
            for (int m = 1; m <= 4; ++m) {
                const int c = nthCell(2, 2, m);
                for (int corner : {2, 3}) {
                    EXPECT_NEAR(cornerZ(c, corner), t.levelsAtShared[m - 1], Tight) << "cell " << m;
                    EXPECT_NEAR(cornerZ(c, corner + 4), t.levelsAtShared[m], Tight) << "cell " << m;
                }
                // The west corners: 4 layers of 1 m from the bed at 6.
                EXPECT_NEAR(cornerZ(c, 1), 5.0 + m, Tight) << "cell " << m;
                EXPECT_EQ(Ccelle[c], nthCell(3, 2, t.eastOfA[m - 1])) << "cell " << m;
            }
            for (int m = 1; m <= 2; ++m) {
                const int c = nthCell(3, 2, m);
                EXPECT_EQ(Ccellw[c], nthCell(2, 2, t.westOfB[m - 1])) << "cell " << m;
                // B's own layers at its east corners: 1 m each from 8.
                EXPECT_NEAR(cornerZ(c, 2), 7.0 + m, Tight) << "cell " << m;
            }
            expectSoundGrid();
        }
}

TEST(StepPointColumns, CornerLawOfOneCornerByHand) {
    // A corner of 2 layers (3 levels), bed 8, water 10. At a step point the
    // boundaries of a 4-cell column go on below the bed at 1 m; elsewhere the
    // lowest boundary of the column reaches the bed, the ones beyond its
    // layers stay at 9 m, and the point is marked -1, which then caps the
    // boundaries of every later cell there; a dry corner gives its water.
    StepCase steps;
    KernelGrid::setLevels(1, 1, 8.0, 10.0);
    antlin[1][1] = 3;
    struct Boundary {
        int above;
        bool bottom, columnBottom;
    };
    const Boundary column[] = {{4, true, true}, {3, false, false}, {3, true, false}, {2, false, false},
                               {2, true, false}, {1, false, false}, {1, true, false}, {0, false, false}};
    const double atStep[] = {6, 7, 7, 8, 8, 9, 9, 10};
    const double ordinary[] = {8, 9, 9, 9, 8, 9, 9, 10};
    StepFlag[1][1] = 1;
    for (int n = 0; n < 8; ++n)
        EXPECT_NEAR(stepPointBoundary(1, 1, column[n].above, column[n].bottom, column[n].columnBottom), atStep[n],
                    Tight)
            << n;
    EXPECT_EQ(StepFlag[1][1], 1);
    StepFlag[1][1] = 0;
    for (int n = 0; n < 8; ++n)
        EXPECT_NEAR(stepPointBoundary(1, 1, column[n].above, column[n].bottom, column[n].columnBottom),
                    ordinary[n], Tight)
            << n;
    EXPECT_EQ(StepFlag[1][1], -1);
    // Marked, the top of a cell two layers down is capped at 9 m where an
    // unmarked point would put it on the bed.
    EXPECT_NEAR(stepPointBoundary(1, 1, 2, false, false), 9.0, Tight);
    StepFlag[1][1] = 0;
    EXPECT_NEAR(stepPointBoundary(1, 1, 2, false, false), 8.0, Tight);
    KernelGrid::setLevels(1, 1, 10.5, 10.0);
    for (int flag : {1, 0, -1}) {
        StepFlag[1][1] = flag;
        for (const Boundary& b : column)
            EXPECT_DOUBLE_EQ(stepPointBoundary(1, 1, b.above, b.bottom, b.columnBottom), 10.0);
    }
}

TEST(StepPointColumns, CountsStayWithinTheGridWhateverTheDepthScale) {
    struct Case {
        double scale;
        int levels;
        bool capped;
    };
    const Case cases[] = {{1.0, 7, true}, {0.0, 2, false}};
    for (const Case& t : cases) {
        SCOPED_TRACE("scale " + std::to_string(t.scale));
        StepCase steps(7, t.scale);
        const GridBlock b = KernelGrid::block(2, 3, 2, 2);
        KernelGrid::placeBlock(b, 0, 0, 1, 1);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) KernelGrid::setDepth(i, j, 3.0);
        appendBlock(b);
        ASSERT_EQ(buildStepPointColumns(), 0);
        EXPECT_EQ(antlin[1][1], t.levels);
        EXPECT_EQ(ant[2][2], t.levels - 1);
        EXPECT_EQ(zval[2][2][0], 1.0);
        EXPECT_EQ(KernelGrid::logCount("that scales the level counts"), t.capped ? 1 : 0);
        expectSoundGrid();
        EXPECT_EQ(checkColumnVolumes(), "");
    }
}

TEST(StepPointColumns, BoxBlocksGetEqualLayers) {
    // 3 layers of 1 m below a top at 10 m, whatever the points held before:
    // bottoms at 7, 8 and 9 m at every corner.
    StepCase steps;
    const GridBlock box = KernelGrid::boxBlock(2, 3, 2, 3, 3, 3.0, 10.0);
    KernelGrid::placeBlock(box, 0, 0, 1, 1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) KernelGrid::setLevels(i, j, 2.0 + 0.3 * i, 4.0);
    appendBlock(box);
    ASSERT_EQ(buildStepPointColumns(), 0);
    EXPECT_EQ(NoCells, 12);
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j)
            for (int m = 1; m <= 3; ++m)
                for (int corner = 1; corner <= 4; ++corner) {
                    EXPECT_NEAR(cornerZ(nthCell(i, j, m), corner), 6.0 + m, Tight);
                    EXPECT_NEAR(cornerZ(nthCell(i, j, m), corner + 4), 7.0 + m, Tight);
                }
    expectSoundGrid();
    EXPECT_EQ(checkColumnVolumes(), "");
}
