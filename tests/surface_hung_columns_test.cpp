// The layered columns hung from the water surface (F 64 = 2, 5, 6 and 32, 35,
// 36): level counts by depth law, the cap at the grid's levels, the corner law
// against hand computation, one-level and dry corners, the joins between
// columns of different heights, box blocks and the thinning of steep columns.
//
// The builder is called as the grid generator calls it, with the depth scales
// the generator leaves: MaxDepth (2/32) and CurrentMaxDepth (5/35, 6/36).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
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

// The layer law keeps its layer counts 1e-10 away from whole numbers (5/35,
// 6/36), which moves the levels by up to that share of the depth.
constexpr double Tight = 1e-9;

// A block of columns ifirst..ilast, jfirst..jlast, dx by dy, its points at
// water level 10 with the depth `depthAt(i, j)`.
template <class Depth>
int addBlock(int ifirst, int ilast, int jfirst, int jlast, double dx, double dy, Depth depthAt) {
    const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    KernelGrid::placeBlock(b, 0, 0, dx, dy);
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = jfirst - 1; j <= jlast; ++j) KernelGrid::setDepth(i, j, depthAt(i, j));
    return appendBlock(b);
}

// A case of 7 levels for one F 64 value, with the depth scales the generator
// leaves: MaxDepth and CurrentMaxDepth.
struct HungCase {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.znumber = 7}};
    HungCase(int f64, double maxDepth, double currentMaxDepth) {
        F64 = f64;
        MaxDepth = maxDepth;
        CurrentMaxDepth = currentMaxDepth;
    }
};

double cornerZ(int cell, int corner) { return PointZ[cellCornerTable(corner)[cell]]; }

// Cell m (1 = bottom) of column (i, j); 0 beyond its cells.
int nthCell(int i, int j, int m) {
    const int bottom = columnBottomCell(i, j);
    return bottom > 0 && m >= 1 && m <= ant[i][j] ? bottom + m - 1 : 0;
}

// The grid holds together and its columns hold their volumes.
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
    EXPECT_EQ(checkColumnVolumes(), "");
}

std::string family(int f64) { return "F 64 = " + std::to_string(f64); }

}  // namespace

TEST(SurfaceHungColumns, LevelCountsFollowTheDepthLawOfEachFamily) {
    // znumber 7, deepest point 3 m. Under 2/32 the 3 m point has
    // 2 + trunc((3 / (3 + 1e-10))^0.6 5) = 6 levels; under 5/35 and 6/36,
    // scaled by the deepest point itself, 7. A 0.75 m point: 2 + trunc(0.25^0.6
    // 5) = 4 under all three.
    struct Case {
        int f64;
        std::vector<double> depths;  // grid lines i = 1..5
        std::vector<int> levels;
    };
    const Case cases[] = {
        {2, {3.0, 0.75, 0.005, -0.01, 0.3}, {6, 4, 2, 1, 3}},
        {5, {3.0, 0.75, 0.005, -0.01, 0.3}, {7, 4, 2, 1, 3}},
        {6, {3.0, 0.75, 0.002, 0.0005, 0.3}, {7, 4, 3, 1, 3}},
    };
    for (const Case& t : cases)
        for (int f64 : {t.f64, t.f64 + 30}) {
            SCOPED_TRACE(family(f64));
            HungCase hung(f64, 3.0, 3.0);
            addBlock(2, 5, 2, 2, 1, 1, [&](int i, int) { return t.depths[i - 1]; });
            ASSERT_EQ(buildSurfaceHungColumns(), 0);
            for (int i = 1; i <= 5; ++i) {
                EXPECT_EQ(antlin[i][1], t.levels[i - 1]) << "i = " << i;
                EXPECT_EQ(antlin[i][2], t.levels[i - 1]) << "i = " << i;
            }
            EXPECT_EQ(KernelGrid::logCount("that scales the level counts"), 0);
            expectSoundGrid();
        }
}

TEST(SurfaceHungColumns, CountsStayWithinTheGridWhateverTheDepthScale) {
    // A depth scale below the real depths (F 209 under 2/32, a block that the
    // largest depth leaves out under 5/35 and 6/36) would ask for more levels
    // than the grid has: they get znumber, said once. Where no point is wet
    // there is no scale, and a deeper point gets the fewest levels of its law.
    struct Case {
        int f64;
        double maxDepth, currentMaxDepth;
        int levels;
        bool capped;
    };
    const Case cases[] = {
        {2, 1.0, 3.0, 7, true},  {32, 1.0, 3.0, 7, true}, {5, 3.0, 1.0, 7, true}, {6, 3.0, 1.0, 7, true},
        {5, 3.0, 0.0, 2, false}, {6, 3.0, 0.0, 3, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(family(t.f64) + ", depth scales " + std::to_string(t.maxDepth) + " and " +
                     std::to_string(t.currentMaxDepth));
        HungCase hung(t.f64, t.maxDepth, t.currentMaxDepth);
        addBlock(2, 3, 2, 2, 1, 1, [](int, int) { return 3.0; });
        ASSERT_EQ(buildSurfaceHungColumns(), 0);
        EXPECT_EQ(antlin[1][1], t.levels);
        EXPECT_EQ(ant[2][2], t.levels - 1);
        EXPECT_EQ(KernelGrid::logCount("that scales the level counts"), t.capped ? 1 : 0);
        if (t.capped) {
            EXPECT_EQ(KernelGrid::logCount("Warning: grid point (1,1) and 5 more are deeper than the depth"), 1);
        }
        expectSoundGrid();
    }
}

TEST(SurfaceHungColumns, CornerLawAndJoinsBesideAShorterColumn) {
    // Column A = (2, 2) with 5 cells (its west corners 10 m deep, 6 levels)
    // beside column B = (3, 2) with 3 (every corner 3 m deep, 4 levels), depth
    // scales 12 m. At A's east corners, 3 layers in a 5-cell column 3 m deep,
    // the boundaries lie below the surface at
    //   2/32, 5/35: 3, 3, 3, 2, 1, 0 m (the surplus collapses onto the bed),
    //   6/36:       3, 2, 2, 2, 1, 0 m (a full lowest layer kept).
    // Joins on A's east side and B's west side, as cell numbers of the other
    // column counted from its bottom (0: a wall).
    struct Case {
        int f64;
        double below[6];
        int eastOfA[5];
        int westOfB[3];
    };
    const Case cases[] = {
        {2, {3, 3, 3, 2, 1, 0}, {0, 0, 1, 2, 3}, {3, 4, 5}},
        {5, {3, 3, 3, 2, 1, 0}, {0, 0, 1, 2, 3}, {3, 4, 5}},
        {6, {3, 2, 2, 2, 1, 0}, {1, 0, 0, 2, 3}, {1, 4, 5}},
    };
    for (const Case& t : cases)
        for (int f64 : {t.f64, t.f64 + 30}) {
            SCOPED_TRACE(family(f64));
            HungCase hung(f64, 12.0, 12.0);
            // Columns 8 m wide: flat enough for the thinning of 2/32.
            addBlock(2, 3, 2, 2, 8, 8, [](int i, int) { return i == 1 ? 10.0 : 3.0; });
            ASSERT_EQ(buildSurfaceHungColumns(), 0);
            ASSERT_EQ(ant[2][2], 5);
            ASSERT_EQ(ant[3][2], 3);
            for (int m = 1; m <= 5; ++m) {
                const int c = nthCell(2, 2, m);
                for (int corner : {2, 3}) {  // SE and NE
                    EXPECT_NEAR(10.0 - cornerZ(c, corner), t.below[m - 1], Tight) << "cell " << m;
                    EXPECT_NEAR(10.0 - cornerZ(c, corner + 4), t.below[m], Tight) << "cell " << m;
                }
                EXPECT_EQ(Ccelle[c], nthCell(3, 2, t.eastOfA[m - 1])) << "cell " << m;
            }
            for (int m = 1; m <= 3; ++m) {
                const int c = nthCell(3, 2, m);
                EXPECT_EQ(Ccellw[c], nthCell(2, 2, t.westOfB[m - 1])) << "cell " << m;
                // B has as many layers as cells: thirds of its depth.
                for (int corner = 1; corner <= 4; ++corner)
                    EXPECT_NEAR(10.0 - cornerZ(c, corner), 3.0 - (m - 1), Tight);
            }
            expectSoundGrid();
        }
}

TEST(SurfaceHungColumns, OneLevelAndDryCorners) {
    // A column 8 m wide with SW and NW 3 m deep, SE 0.04 m deep (one level, below the
    // one-level depth 0.05) and NE dry (its water 0.5 m below its bed).
    //  - 2/32, 5/35: at SE every boundary lies on the bed but the top of the
    //    top cell, at the water level.
    //  - 6/36: at SE only the column bottom lies on the bed; the cap puts every
    //    other boundary at the water level.
    //  - All: at the dry NE corner every boundary lies at its water level.
    for (int f64 : {2, 5, 6, 32, 35, 36}) {
        SCOPED_TRACE(family(f64));
        HungCase hung(f64, 3.0, 3.0);
        F94 = F86 = 0.05;
        F94_2 = 0.1;
        addBlock(2, 2, 2, 2, 8, 8, [](int, int) { return 3.0; });
        KernelGrid::setDepth(2, 1, 0.04);
        KernelGrid::setLevels(2, 2, 10.5, 10.0);
        ASSERT_EQ(buildSurfaceHungColumns(), 0);
        const int n = ant[2][2];
        ASSERT_GE(n, 4);
        const bool capped = f64 % 30 == 6;
        for (int m = 1; m <= n; ++m) {
            const int c = nthCell(2, 2, m);
            const double bottomSE = m == 1 || !capped ? 9.96 : 10.0;
            const double topSE = m < n && !capped ? 9.96 : 10.0;
            EXPECT_NEAR(cornerZ(c, 2), bottomSE, Tight) << "cell " << m;
            EXPECT_NEAR(cornerZ(c, 6), topSE, Tight) << "cell " << m;
            EXPECT_NEAR(cornerZ(c, 3), 10.0, Tight) << "cell " << m;
            EXPECT_NEAR(cornerZ(c, 7), 10.0, Tight) << "cell " << m;
        }
        expectSoundGrid();
    }
}

TEST(SurfaceHungColumns, BoxBlocksAreLayeredUnderTwoAndLeftOutOtherwise) {
    // 3 layers of 1 m below a top at 10 m: under 2/32 3 cells in every column
    // with bottoms at 7, 8 and 9 m at every corner; 5/35 and 6/36 make no
    // cells there. A box block of as many layers as levels is refused.
    struct Case {
        int f64;
        int nLevels;
        int cellsPerColumn;
        bool refused;
    };
    const Case cases[] = {{2, 3, 3, false}, {32, 3, 3, false}, {5, 3, 0, false},
                          {36, 3, 0, false}, {2, 7, 0, true}};
    for (const Case& t : cases) {
        SCOPED_TRACE(family(t.f64) + ", " + std::to_string(t.nLevels) + " layers");
        HungCase hung(t.f64, 3.0, 3.0);
        const GridBlock box = KernelGrid::boxBlock(2, 3, 2, 3, t.nLevels, 3.0, 10.0);
        KernelGrid::placeBlock(box, 0, 0, 1, 1);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) KernelGrid::setLevels(i, j, 2.0, 4.0);
        appendBlock(box);
        ASSERT_EQ(buildSurfaceHungColumns(), 0);
        EXPECT_EQ(NoCells, 4 * t.cellsPerColumn);
        EXPECT_EQ(Blocks[1].cellend, Blocks[1].cellstart + NoCells - 1);
        EXPECT_EQ(KernelGrid::logCount("a box block needs 1 to 6 layers"), t.refused ? 1 : 0);
        EXPECT_EQ(checkColumnNumbering(), "");
        if (t.cellsPerColumn == 0) continue;
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j)
                for (int m = 1; m <= 3; ++m)
                    for (int corner = 1; corner <= 4; ++corner) {
                        EXPECT_NEAR(cornerZ(nthCell(i, j, m), corner), 6.0 + m, Tight);
                        EXPECT_NEAR(cornerZ(nthCell(i, j, m), corner + 4), 7.0 + m, Tight);
                    }
        expectSoundGrid();
    }
}

TEST(SurfaceHungColumns, SteepColumnsThinOnlyUnderTwoByTheShorterSideAtTheirCorner) {
    // SW and SE 3 m deep (6 levels under 2/32, 7 under 5/35), NE and NW 1.5 m
    // (5 levels). Under 2/32 a column 2 m by 1 m (size 1 m, the shorter side)
    // loses trunc(6 (3 - 1.5 - 1) / 3) = 1 cell; 2 m by 2 m is flat enough.
    struct Case {
        int f64;
        double dy;
        int cells;
    };
    const Case cases[] = {{2, 1.0, 4}, {2, 2.0, 5}, {32, 1.0, 4}, {5, 1.0, 6}};
    for (const Case& t : cases) {
        SCOPED_TRACE(family(t.f64) + ", dy " + std::to_string(t.dy));
        HungCase hung(t.f64, 3.0, 3.0);
        addBlock(2, 2, 2, 2, 2.0, t.dy, [](int, int j) { return j == 1 ? 3.0 : 1.5; });
        ASSERT_EQ(buildSurfaceHungColumns(), 0);
        EXPECT_EQ(ant[2][2], t.cells);
        expectSoundGrid();
    }
}
