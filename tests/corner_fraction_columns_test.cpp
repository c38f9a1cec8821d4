// The corner-fraction column grids (F 64 = 10 and 12) and the terraced grid
// (F 64 = 9) through the grid generator: the corner fractions and level
// counts by hand, the neighbour rule, the water-edge moves of F 64 = 10, box
// blocks, and a sloping basin that must be sound, hold its water volume and
// stay at rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <string>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/corner_fraction_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/still_lake.h"

namespace {

std::string name(const testing::TestParamInfo<int>& info) { return "F64_" + std::to_string(info.param); }

// A block of unit columns whose points get their depths from `depth(i, j)`
// below a water level of 10 m.
template <class Depth>
void addBlock(int ifirst, int ilast, int jfirst, int jlast, Depth&& depth, double dx = 1.0, double dy = 1.0) {
    const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    KernelGrid::placeBlock(b, 0.0, 0.0, dx, dy);
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = jfirst - 1; j <= jlast; ++j) KernelGrid::setDepth(i, j, depth(i, j));
    appendBlock(b);
}

int cellAtSlot(int i, int j, int k) { return cellijk[i][j][k]; }

}  // namespace

TEST(CornerFractions, PlaceEachCornersLevelsAtEqualFractionsOfItsDepth) {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.znumber = 8}};
    // Five cells (slots 4..8) at corners of 3, 2 and 1 levels, from the top
    // cell down: a corner of three levels squeezes the surplus cells onto its
    // middle level, one of two or one puts the whole depth into the bottom
    // cell and the others at the surface.
    struct Case {
        int levels;
        double expected[5][2];
    };
    const Case cases[] = {
        {3, {{0, .5}, {.5, .5}, {.5, .5}, {.5, .5}, {.5, 1}}},
        {2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}}},
        {1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}}},
        {6, {{0, .2}, {.2, .4}, {.4, .6}, {.6, .8}, {.8, 1}}},
    };
    for (const Case& c : cases)
        for (int n = 0; n < 5; ++n) {
            const int k = 8 - n;
            const CornerFractions f = cornerFractions(c.levels, k, k == 4);
            EXPECT_NEAR(f.top, c.expected[n][0], 1e-9) << "a = " << c.levels << ", slot " << k;
            EXPECT_NEAR(f.bottom, c.expected[n][1], 1e-9) << "a = " << c.levels << ", slot " << k;
        }
    // A dry corner has every level at its water level.
    EXPECT_EQ(levelAtFraction(1.0, 5.0, 4.0), 4.0);
    EXPECT_EQ(levelAtFraction(0.25, 2.0, 6.0), 5.0);
}

TEST(CornerFractionLevels, ThresholdsTakeTheHigherCountAndTheLawIsCapped) {
    struct Case {
        int f64;
        double depth, dmax;
        int levels;
    };
    // F 86 = 0.01, F 94 = 0.02 and 0.5, F 87 = 1, 10 levels.
    const Case cases[] = {
        {10, 0.0099, 2.0, 1}, {10, 0.01, 2.0, 2},  {10, 1.0, 2.0, 6},  {10, 2.0, 2.0, 10}, {10, 3.0, 2.0, 10},
        {10, 0.3, 0.0, 2},    {12, 0.0199, 2.0, 1}, {12, 0.02, 2.0, 2}, {12, 0.4999, 2.0, 2}, {12, 0.5, 0.5, 10},
        {12, 0.5, 0.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("F 64 = " + std::to_string(c.f64) + ", depth " + std::to_string(c.depth));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 4, .nj = 4, .znumber = 10}};
        F64 = c.f64;
        F86 = 0.01;
        F94 = 0.02;
        F94_2 = 0.5;
        F87 = 1.0;
        const GridBlock b = KernelGrid::block(2, 2, 2, 2);
        KernelGrid::placeBlock(b, 0, 0, 1, 1);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) KernelGrid::setLevels(i, j, 0.0, c.depth);
        CurrentMaxDepth = c.dmax;
        NotedPoints capped;
        cornerLevelCounts(b, c.f64 == 10 ? F86 : F94, c.f64 == 10 ? F86 : F94_2, F87, capped);
        EXPECT_EQ(antlin[2][2], c.levels);
        EXPECT_EQ(capped.count > 0, c.depth > c.dmax && c.dmax > 0);
    }
}

// Two columns side by side, the west one deeper: its bottom cell meets the
// east bottom cell, its cells 2..d+1 face a wall, and the cells above are
// joined level by level.
TEST(CornerFractionNeighbours, ADeeperColumnJoinsItsBottomCellAndWallsTheCellsBetween) {
    for (int f64 : {10, 12}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 5, .nj = 4, .znumber = 8, .f64 = f64}};
        F64 = f64;
        F86 = F94 = 0.01;
        F94_2 = 0.02;
        F87 = 1.0;
        setStimet(0);
        // Points of line 1 are 6 m deep, the others 1.5 m: column 2 gets 7
        // cells, column 3 gets 2 (d = 5).
        addBlock(2, 3, 2, 2, [](int i, int) { return i <= 1 ? 6.0 : 1.5; });
        ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
        ASSERT_EQ(ant[2][2], 7);
        ASSERT_EQ(ant[3][2], 2);
        const int d = 5;
        const int eastBottom = cellAtSlot(3, 2, 7);
        EXPECT_EQ(Ccelle[cellAtSlot(2, 2, 2)], eastBottom);
        EXPECT_EQ(Ccellw[eastBottom], cellAtSlot(2, 2, 2));
        for (int n = 2; n <= d + 1; ++n) EXPECT_EQ(Ccelle[cellAtSlot(2, 2, 1 + n)], 0) << "cell " << n;
        EXPECT_EQ(Ccelle[cellAtSlot(2, 2, 8)], cellAtSlot(3, 2, 8));
        EXPECT_EQ(Ccellw[cellAtSlot(3, 2, 8)], cellAtSlot(2, 2, 8));
        zididoStartFresh();
        FirstCell = 1;
        LastCell = NoCells;
        checkGridTopology();
        EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << dir.read("zidido");
        EXPECT_EQ(checkFaceSides(), "");
    }
}

TEST(CornerFractionNeighbours, SingleCellsOverTooShallowAnEdgeAreKeptApartUnderF64Is12) {
    for (const auto& [f86, joined] : {std::pair{0.001, false}, std::pair{0.0009, true}}) {
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 5, .nj = 4, .znumber = 6}};
        F64 = 12;
        F86 = f86;
        F94 = 0.0001;
        F94_2 = 10.0;
        setStimet(0);
        // The shared corners (line 2) 0.0004 and 0.0005 m deep, the outer
        // ones 1 m: one cell in each column.
        addBlock(2, 3, 2, 2, [](int i, int j) { return i == 2 ? (j == 1 ? 0.0004 : 0.0005) : 1.0; });
        ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
        ASSERT_EQ(ant[2][2], 1);
        ASSERT_EQ(ant[3][2], 1);
        EXPECT_EQ(Ccelle[cellAtSlot(2, 2, 6)] != 0, joined) << "F 86 = " << f86;
        EXPECT_EQ(Ccellw[cellAtSlot(3, 2, 6)] != 0, joined) << "F 86 = " << f86;
    }
}

namespace {

// The plan position of corner `corner` of cell c.
std::pair<double, double> cornerAt(int c, int corner) {
    const int p = cellCornerTable(corner)[c];
    return {PointX[p], PointY[p]};
}

}  // namespace

// F 64 = 10: the dry corners of a bottom cell at the water's edge move along
// its edges to where the depth crosses zero (at most F 89 of the way).
TEST(WaterEdgeMoves, DryCornersMoveTowardsTheWetOnes) {
    struct Case {
        double d4;
        double t;  // the fraction of the west edge the SW corner moves
    };
    for (const Case& c : {Case{0.6, 0.25}, Case{0.1, 0.5}}) {
        SCOPED_TRACE("D4 = " + std::to_string(c.d4));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 5, .nj = 4, .znumber = 6}};
        F64 = 10;
        F86 = 0.001;
        F89 = 0.5;
        setStimet(0);
        // Column (3, 2): SW corner (2, 1) dry at -0.2 m, NW corner (2, 2) wet;
        // it has a west neighbour, no south one and no SW diagonal column.
        addBlock(2, 3, 2, 2, [&](int i, int j) { return i == 2 ? (j == 1 ? -0.2 : c.d4) : 1.0; });
        ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
        ASSERT_GT(ant[2][2], 0);
        ASSERT_GT(ant[3][2], 0);
        const int bottom = columnBottomCell(3, 2);
        const auto [x, y] = cornerAt(bottom, 1);
        EXPECT_NEAR(x, 1.0, 1e-12);
        EXPECT_NEAR(y, c.t, 1e-12);
        // Kept for the top corner and for every cell of the column.
        forEachCellOfColumn(3, 2, [&](int cell) {
            EXPECT_NEAR(cornerAt(cell, 5).second, c.t, 1e-12);
            EXPECT_NEAR(cornerAt(cell, 1).second, c.t, 1e-12);
        });
        // The west column moved the same point as its SE corner.
        EXPECT_NEAR(cornerAt(columnBottomCell(2, 2), 2).second, c.t, 1e-12);
    }
}

TEST(WaterEdgeMoves, AColumnWetOnlyAtItsNorthEastCornerBecomesATriangle) {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 4, .nj = 4, .znumber = 6}};
    F64 = 10;
    F86 = 0.001;
    F89 = 0.5;
    setStimet(0);
    // One column 2 m wide and 1 m long: NW is the nearer of SE and NW.
    addBlock(2, 2, 2, 2, [](int i, int j) { return i == 2 && j == 2 ? 1.0 : -1.0; }, 2.0, 1.0);
    ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
    const int c = columnBottomCell(2, 2);
    ASSERT_GT(c, 0);
    for (int offset : {0, 4}) {
        // SW onto the NW corner's place (0, 1); SE and NW half way towards NE.
        EXPECT_NEAR(cornerAt(c, 1 + offset).first, 0.0, 1e-12);
        EXPECT_NEAR(cornerAt(c, 1 + offset).second, 1.0, 1e-12);
        EXPECT_NEAR(cornerAt(c, 2 + offset).second, 0.5, 1e-12);
        EXPECT_NEAR(cornerAt(c, 4 + offset).first, 1.0, 1e-12);
        // Corners 1, 4 and 3 lie on one line: the face is a triangle.
        const auto [x1, y1] = cornerAt(c, 1 + offset);
        const auto [x3, y3] = cornerAt(c, 3 + offset);
        const auto [x4, y4] = cornerAt(c, 4 + offset);
        EXPECT_NEAR((x3 - x1) * (y4 - y1) - (y3 - y1) * (x4 - x1), 0.0, 1e-12);
    }
}

// Box blocks get nLevels equal layers below topLevel, numbered like a bed
// block, under every member of the family.
TEST(CornerFractionBoxBlocks, GetEqualLayersBelowTheirTopLevel) {
    for (int f64 : {10, 12, 9}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 6, .nj = 5, .znumber = 6, .f64 = f64}};
        F64 = f64;
        setStimet(0);
        GridBlock b = KernelGrid::boxBlock(2, 4, 2, 3, 3, 1.5, 2.0);
        KernelGrid::placeBlock(b, 0, 0, 1, 1);
        appendBlock(b);
        ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
        EXPECT_EQ(NoCells, 3 * 2 * 3);
        EXPECT_EQ(checkColumnNumbering(), "");
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 3; ++j) {
                int n = 0;
                forEachCellOfColumn(i, j, [&](int c) {
                    for (int corner = 1; corner <= 4; ++corner) {
                        EXPECT_NEAR(PointZ[cellCornerTable(corner)[c]], 0.5 + 0.5 * n, 1e-9);
                        EXPECT_NEAR(PointZ[cellCornerTable(corner + 4)[c]], 1.0 + 0.5 * n, 1e-9);
                    }
                    ++n;
                });
                EXPECT_EQ(n, 3);
            }
        MetricDone = 0;
        EXPECT_EQ(metric(), 0);
    }
}

namespace {

// Two blocks of 5 x 3 unit columns, sheared into parallelograms, the second
// north of the first. Water at 3 m over a bed that dips to 0.2 m at x = 1.5
// and rises above the water from x = 4 on (a dry bank with wedges beside
// it), with a drop of 1.2 m between point lines 1 and 2.
struct SlopingBasin {
    CaseDir dir;
    KernelGrid grid;

    explicit SlopingBasin(int f64) : grid{KernelGridSize{.ni = 8, .nj = 10, .znumber = 9, .f64 = f64}} {
        F64 = f64;
        F94 = F86 = 0.05;
        F94_2 = 0.1;
        F87 = 0.6;
        NoConnections = 1;
        setStimet(0);
        addBasinBlock(2, 6, 2, 4, 0.0);
        addBasinBlock(2, 6, 6, 8, 3.0);
    }

    static void addBasinBlock(int ifirst, int ilast, int jfirst, int jlast, double y0) {
        const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
        for (int i = ifirst - 1; i <= ilast; ++i)
            for (int j = jfirst - 1; j <= jlast; ++j) {
                const double along = i - (ifirst - 1), y = y0 + (j - (jfirst - 1));
                xval[i][j] = along + 0.3 * y;
                yval[i][j] = y;
                const double bed = 0.2 + 0.45 * (along - 1.5) * (along - 1.5) + (along >= 2 ? 1.2 : 0.0) + 0.03 * y;
                KernelGrid::setLevels(i, j, std::min(bed, 3.4), 3.0);
            }
        appendBlock(b);
    }
};

// Every column whose corners stand on their grid points (all but those whose
// corners the water-edge moves of F 64 = 10 shifted) holds its volume.
std::string checkUnmovedColumnVolumes(int& checked) {
    static constexpr int di[4] = {-1, 0, 0, -1}, dj[4] = {-1, -1, 0, 0};
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int bottom = columnBottomCell(i, j);
                if (bottom == 0) continue;
                bool unmoved = true;
                for (int m = 0; m < 4; ++m) {
                    const int p = cellCornerTable(m + 1)[bottom];
                    unmoved = unmoved && PointX[p] == xval[i + di[m]][j + dj[m]] && PointY[p] == yval[i + di[m]][j + dj[m]];
                }
                if (!unmoved) continue;
                ++checked;
                double sum = 0.0;
                forEachCellOfColumn(i, j, [&](int c) { sum += Cvol[c]; });
                const double expected = columnVolumeFromCorners(i, j);
                if (std::fabs(sum - expected) > 1e-9 * std::max(expected, 1.0))
                    return "column (" + std::to_string(i) + ", " + std::to_string(j) + "): " + std::to_string(sum) +
                           " against " + std::to_string(expected);
            }
    }
    return "";
}

class CornerFractionBasin : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(CornerFractionBasin, IsSoundAndHoldsEveryColumnsVolume) {
    SlopingBasin basin(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated) << basin.dir.read("zidido");
    ASSERT_GT(NoCells, 0);
    MetricDone = 0;
    ASSERT_EQ(metric(), 0) << "a cell without volume";
    zididoStartFresh();
    FirstCell = 1;
    LastCell = NoCells;
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << basin.dir.read("zidido");
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
    int checked = 0;
    EXPECT_EQ(checkUnmovedColumnVolumes(checked), "");
    int columns = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j) columns += columnBottomCell(i, j) > 0;
    // Only F 64 = 10 moves corners, and only at the water's edge.
    if (GetParam() == 10) {
        EXPECT_LT(checked, columns);
        EXPECT_GE(checked, columns - 6);
    } else {
        EXPECT_EQ(checked, columns);
    }
    EXPECT_GT(NoSurfacePairs, 0);
    if (GetParam() == 9) {
        // The terraced grid found risers where the bed climbs.
        int steps = 0;
        for (int i = 0; i <= 9; ++i)
            for (int j = 0; j <= 11; ++j) steps += CellStepI[i][j] != 0;
        EXPECT_GT(steps, 0);
    }
    // Deep columns have more cells than shallow ones, and the bank is dry.
    for (int j : {2, 3, 4, 6, 7, 8}) {
        EXPECT_GT(ant[2][j], ant[4][j]) << "j = " << j;
        EXPECT_EQ(ant[6][j], 0) << "j = " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(CornerFractionFamily, CornerFractionBasin, testing::Values(9, 10, 12), name);

class StillLakeInACornerFractionBasin : public testing::TestWithParam<int> {};

TEST_P(StillLakeInACornerFractionBasin, StaysStill) {
    SlopingBasin basin(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated);
    expectGeneratedLakeStaysStill("F 64 = " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(CornerFractionFamily, StillLakeInACornerFractionBasin, testing::Values(9, 10, 12), name);

TEST(CornerFractionBasins, ACapacityOfF65EndsTheGenerationWithTheLargestCount) {
    for (int f64 : {9, 10, 12}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 8, .nj = 10, .znumber = 7, .cells = 30, .f64 = f64}};
        F64 = f64;
        setStimet(0);
        SlopingBasin::addBasinBlock(2, 6, 2, 4, 0.0);
        const int result = Unstructure();
        EXPECT_LT(result, 0);
        EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
        EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small"), 1);
        EXPECT_TRUE(gridGenerationFailed());
    }
}
