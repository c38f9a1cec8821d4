// The bed-stacked (F 64 = 3, 4, 33) and step-point (F 64 = 7, 37) column
// grids on a sloping basin with a 3 m step in its bed, in two blocks joined
// along a common edge, through the grid generator: sound topology and column
// numbering, every column's cells holding its volume (below the bed too at
// step points), n + 30 building the cells of n, and a still lake staying
// still.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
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
#include "tests/support/still_lake.h"

namespace {

// Two blocks of 5 x 3 unit columns, sheared into parallelograms, the second
// north of the first (columns j = 2..4 and 6..8, i = 2..6). Water at 5 m over
// a bed that rises 0.1 m per column along i, with a 3 m step between the
// second and third point lines: 4.6 to 4.8 m deep west of it, 1.3 to 1.5 m
// east of it.
struct SteppedBasin {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 8, .nj = 10, .znumber = 7}};

    explicit SteppedBasin(int f64) {
        F64 = f64;
        F94 = F86 = 0.05;
        F94_2 = 0.1;
        NoConnections = 1;
        setStimet(0);
        addBlock(2, 6, 2, 4, 0.0);
        addBlock(2, 6, 6, 8, 3.0);
    }

    static void addBlock(int ifirst, int ilast, int jfirst, int jlast, double y0) {
        const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
        for (int i = ifirst - 1; i <= ilast; ++i)
            for (int j = jfirst - 1; j <= jlast; ++j) {
                const double along = i - (ifirst - 1), y = y0 + (j - (jfirst - 1));
                xval[i][j] = along + 0.3 * y;
                yval[i][j] = y;
                KernelGrid::setLevels(i, j, 0.2 + 0.1 * along + (along >= 3 ? 3.0 : 0.0), 5.0);
            }
        appendBlock(b);
    }
};

std::string name(const testing::TestParamInfo<int>& info) { return "F64_" + std::to_string(info.param); }

class SteppedBasinGrid : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(SteppedBasinGrid, IsSoundAndHoldsEveryColumnsVolume) {
    SteppedBasin basin(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated) << basin.dir.read("zidido");
    ASSERT_GT(NoCells, 0);
    MetricDone = 0;
    ASSERT_EQ(metric(), 0) << "a cell without volume";
    zididoStartFresh();
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << basin.dir.read("zidido");
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
    EXPECT_EQ(checkColumnVolumes(1e-9), "");
    EXPECT_GT(NoSurfacePairs, 0);
    // The deep columns west of the step have more cells than the shallow ones.
    for (int j : {2, 3, 4, 6, 7, 8}) EXPECT_GT(ant[2][j], ant[5][j]) << "j = " << j;
    if (GetParam() % 30 == 7) {
        // The step's upper points, and only they.
        for (int j : {1, 2, 3, 4, 5, 6, 7, 8})
            for (int i = 1; i <= 6; ++i) EXPECT_EQ(StepFlag[i][j] == 1, i == 4) << i << ", " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(BedStackedAndStepPoints, SteppedBasinGrid, testing::Values(3, 33, 4, 7, 37), name);

TEST(SteppedBasins, TheFormsAboveThirtyBuildTheSameCellsFacesAndPoints) {
    struct Grid {
        std::array<int, 3> counts;
        std::vector<double> cellCorners, faceCorners;
        bool operator==(const Grid&) const = default;
    };
    auto build = [](int f64) {
        SteppedBasin basin(f64);
        EXPECT_EQ(Unstructure(), GridGenerated);
        Grid g{{NoCells, NoSurfaces, NoPoints}, {}, {}};
        auto add = [](std::vector<double>& to, int p) { to.insert(to.end(), {PointX[p], PointY[p], PointZ[p]}); };
        for (int c = 1; c <= NoCells; ++c)
            for (int corner = 1; corner <= 8; ++corner) add(g.cellCorners, cellCornerTable(corner)[c]);
        for (int f = 1; f <= NoSurfaces; ++f)
            for (int p : {Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f]}) add(g.faceCorners, p);
        return g;
    };
    for (int f64 : {3, 7}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        const Grid a = build(f64), b = build(f64 + 30);
        EXPECT_EQ(a.counts, b.counts);
        EXPECT_TRUE(a.cellCorners == b.cellCorners);
        EXPECT_TRUE(a.faceCorners == b.faceCorners);
    }
}

class StillLakeOverAStep : public testing::TestWithParam<int> {};

TEST_P(StillLakeOverAStep, StaysStill) {
    SteppedBasin basin(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated);
    expectGeneratedLakeStaysStill("F 64 = " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(BedStackedAndStepPoints, StillLakeOverAStep, testing::Values(3, 4, 7), name);

namespace {

// A bank across the flow, as in the sweep's "bank" case: 3 x 3 columns of
// 4 m x 2 m, the point rows at beds 11.5 (above the water), 10.9, 10.0 and
// 10.0 m under water at 11.0 m. The 0.1 m deep row has two levels, the deep
// rows all of G 1's, so the deep column beside the shallow one has more
// cells than that row has levels.
struct Bank {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 6, .nj = 6, .znumber = 12}};

    explicit Bank(int f64) {
        F64 = f64;
        F94 = F86 = 0.05;
        F94_2 = 0.2;
        NoConnections = 1;
        setStimet(0);
        const GridBlock b = KernelGrid::block(2, 4, 2, 4);
        constexpr double Beds[4] = {11.5, 10.9, 10.0, 10.0};
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) {
                xval[i][j] = 4.0 * (i - 1);
                yval[i][j] = 2.0 * (j - 1);
                KernelGrid::setLevels(i, j, Beds[j - 1], 11.0);
            }
        appendBlock(b);
    }
};

class BankGrid : public testing::TestWithParam<int> {};

}  // namespace

// Every column's bottom cell stands on the bed at its wet corners (the water
// level at a dry one), and no cell is left without volume: the deep column's
// upper cells, capped at the shallow row's single layer, once took the
// shallow column's bed points as their top corners and pulled them up to the
// water level.
TEST_P(BankGrid, KeepsEveryBottomPointOnTheBed) {
    Bank bank(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated) << bank.dir.read("zidido");
    MetricDone = 0;
    ASSERT_EQ(metric(), 0) << "a cell without volume";
    EXPECT_EQ(checkColumnVolumes(1e-9), "");
    EXPECT_EQ(checkFaceSides(), "");
    for (int j = 2; j <= 4; ++j)
        for (int i = 2; i <= 4; ++i) {
            const int c = static_cast<int>(zval[i][j][0]);
            ASSERT_GT(c, 0) << "column " << i << ", " << j;
            for (int m = 1; m <= 4; ++m) {
                const int pi = i + ColumnCornerDi[m], pj = j + ColumnCornerDj[m];
                const double bed = std::min(zval[pi][pj][1], zval[pi][pj][znumber]);
                EXPECT_NEAR(PointZ[cellCornerTable(m)[c]], bed, 1e-9)
                    << "column " << i << ", " << j << ", corner " << m;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(BedStackedAndStepPoints, BankGrid, testing::Values(3, 4, 7, 37), name);

TEST(SteppedBasins, ACapacityOfF65EndsTheGenerationWithTheLargestCount) {
    for (int f64 : {3, 4, 7}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 8, .nj = 10, .znumber = 7, .cells = 30}};
        F64 = f64;
        setStimet(0);
        SteppedBasin::addBlock(2, 6, 2, 4, 0.0);
        const int result = Unstructure();
        EXPECT_LT(result, 0);
        EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
        EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small"), 1);
        EXPECT_TRUE(gridGenerationFailed());
    }
}
