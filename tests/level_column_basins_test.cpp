// The fixed-level and surface-hung column grids (F 64 = 0, 1, 2, 5, 6 and
// their n + 30 forms) on a sloping basin with a dry bank, in two blocks joined
// along a common edge, through the grid generator: sound topology and column
// numbering, every column's cells holding its volume, n + 30 building the
// cells of n, a still lake staying still, and the capacity stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/flow/source_terms.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/still_lake.h"

namespace {

// Two blocks of 5 x 3 unit columns, sheared into parallelograms, the second
// north of the first with its first point line on the first block's last one
// (columns j = 2..4 and 6..8, i = 2..6). Water at 3 m over a bed that dips to
// 0.2 m at x = 1.5 and rises to the water level from x = 4 on: the columns
// of the east end are dry, their west neighbours wedges. G 3 levels every
// 0.5 m from 0 to 3. The bed does not change along j, so the columns facing
// each other across the join have the same cells (how the joins of the n + 30
// forms link columns of different heights is the joins' own matter).
struct Basin {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 8, .nj = 10, .znumber = 7}};

    // `bank`: the highest bed level; below the water level it leaves the
    // east columns a shallow bank of one cell.
    explicit Basin(int f64, double bank = 3.0) {
        KernelGrid::setG3({0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0});
        F64 = f64;
        F94 = F86 = 0.05;
        F94_2 = 0.1;
        NoConnections = 1;
        setStimet(0);
        addBlock(2, 6, 2, 4, 0.0, bank);
        addBlock(2, 6, 6, 8, 3.0, bank);
    }

    static void addBlock(int ifirst, int ilast, int jfirst, int jlast, double y0, double bank = 3.0) {
        const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
        for (int i = ifirst - 1; i <= ilast; ++i)
            for (int j = jfirst - 1; j <= jlast; ++j) {
                const double along = i - (ifirst - 1), y = y0 + (j - (jfirst - 1));
                xval[i][j] = along + 0.3 * y;
                yval[i][j] = y;
                const double bed = 0.2 + 0.45 * (along - 1.5) * (along - 1.5);
                KernelGrid::setLevels(i, j, std::min(bed, bank), 3.0);
            }
        appendBlock(b);
    }
};

class LevelColumnBasin : public testing::TestWithParam<int> {};

std::string name(const testing::TestParamInfo<int>& info) { return "F64_" + std::to_string(info.param); }

}  // namespace

TEST_P(LevelColumnBasin, BuildsASoundGridThatHoldsEveryColumnsVolume) {
    Basin basin(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated) << basin.dir.read("zidido");
    ASSERT_GT(NoCells, 0);
    MetricDone = 0;
    ASSERT_EQ(metric(), 0) << "a cell without volume";
    zididoStartFresh();
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << basin.dir.read("zidido");
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
    EXPECT_EQ(checkColumnVolumes(), "");
    // The blocks are joined, and the bank's columns have no cells.
    EXPECT_GT(NoSurfacePairs, 0);
    for (int j : {2, 3, 4, 6, 7, 8}) {
        EXPECT_EQ(ant[6][j], 0) << "j = " << j;
        EXPECT_EQ(zval[6][j][0], 0.0) << "j = " << j;
        EXPECT_GT(ant[5][j], 0) << "j = " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, LevelColumnBasin, testing::Values(0, 30, 1, 31, 2, 32, 5, 35, 6, 36), name);

TEST(LevelColumnBasins, TheFormsAboveThirtyBuildTheSameCellsFacesAndPoints) {
    // Cells, faces and points as places: what the n + 30 forms change lies in
    // the joins of the post-processing, not in the cells (the one difference
    // in the cells is the point sharing of F 64 = 2 below).
    struct Grid {
        std::array<int, 3> counts;
        std::vector<double> cellCorners, faceCorners;
        bool operator==(const Grid&) const = default;
    };
    auto build = [](int f64) {
        Basin basin(f64);
        EXPECT_EQ(Unstructure(), GridGenerated);
        Grid g{{NoCells, NoSurfaces, NoPoints}, {}, {}};
        auto add = [](std::vector<double>& to, int p) { to.insert(to.end(), {PointX[p], PointY[p], PointZ[p]}); };
        for (int c = 1; c <= NoCells; ++c)
            for (int corner = 1; corner <= 8; ++corner) add(g.cellCorners, cellCornerTable(corner)[c]);
        for (int f = 1; f <= NoSurfaces; ++f)
            for (int p : {Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f]}) add(g.faceCorners, p);
        return g;
    };
    for (int f64 : {0, 1, 2, 5, 6}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        const Grid a = build(f64), b = build(f64 + 30);
        EXPECT_TRUE(a.cellCorners == b.cellCorners);
        if (f64 != 2) {
            EXPECT_EQ(a.counts, b.counts);
            EXPECT_TRUE(a.faceCorners == b.faceCorners);
            continue;
        }
        // F 64 = 2 alone makes a column's bottom face first and shares the
        // points its neighbours have at the same place: the same cells and
        // as many faces, on fewer points.
        EXPECT_EQ(a.counts[0], b.counts[0]);
        EXPECT_EQ(a.counts[1], b.counts[1]);
        EXPECT_LT(a.counts[2], b.counts[2]);
    }
}

// Still water over the basin with the hydrostatic pressure worked out by
// hand, p = 9810 (3 - z) at every cell centre: no face may carry a flux and
// no cell may feel a force, or the water cannot stay at rest. The grids set
// the trap: centres of neighbouring columns at different levels, far cells of
// a face in a column of another count, layers of different thickness in one
// column, where a Rhie-Chow term on the plain pressure is not zero; and, with
// a shallow bank, columns of a single cell, which no vertical difference
// within the column holds up.
TEST(LevelColumnBasins, StillWaterGivesNoFaceFluxAndNoForce) {
    struct Case {
        int f64;
        double bank;
    };
    for (const auto [f64, bank] : {Case{0, 3.0}, Case{1, 3.0}, Case{2, 3.0}, Case{5, 3.0}, Case{6, 3.0},
                                   Case{0, 2.7}, Case{1, 2.7}}) {
        Basin basin(f64, bank);
        ASSERT_EQ(Unstructure(), GridGenerated);
        if (bank < 3.0) {
            int alone = 0;
            for (int c = 1; c <= NoCells; ++c) alone += Ccellt[c] == 0 && Ccellb[c] == 0;
            EXPECT_GT(alone, 0) << "F 64 = " << f64;
        }
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        F21 = 1.0;
        F61 = 0.0;
        RhieChowFactor = 1.25;
        for (int c = 1; c <= NoCells; ++c) {
            Pres[c] = 9810.0 * (3.0 - Cz[c]);
            Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            CinvAp[c] = 1e-3;
        }
        // The plain-pressure term of a face, and the largest over the grid:
        // above 1 kg/s on every grid but the evenly levelled one.
        double plainTerm = 0.0;
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int c1 = Fcell1[f], c2 = Fcell2[f], a1 = FfarCell1[f], a2 = FfarCell2[f];
            if (!c1 || !c2 || !a1 || !a2) continue;
            const double w1 = Fdist2[f] / (Fdist1[f] + Fdist2[f]);
            const double d = 1e-3 * RhieChowFactor * Farea[f] * Farea[f];
            const double g1 = (Pres[c2] - Pres[a1]) / 2, g2 = (Pres[a2] - Pres[c1]) / 2;
            plainTerm = std::max(plainTerm, std::fabs(1000.0 * (w1 * g1 + (1 - w1) * g2 - (Pres[c2] - Pres[c1])) * d));
        }
        if (f64 != 0 && bank == 3.0) {
            EXPECT_GT(plainTerm, 1.0) << "F 64 = " << f64;
        }
        // The hydrostatic pressure is the pressure of a W equation that
        // carries the weight of the water (F 181 3); without the weight
        // (F 181 0) the pressure of still water is uniform.
        for (int weights : {3, 0}) {
            F181 = weights;
            for (int c = 1; c <= NoCells; ++c) Pres[c] = weights == 3 ? 9810.0 * (3.0 - Cz[c]) : 1234.0;
            for (int f113 : {0, 3, 5, 6}) {
                SCOPED_TRACE("F 64 = " + std::to_string(f64) + ", bank " + std::to_string(bank) +
                             ", F 181 = " + std::to_string(weights) + ", F 113 = " + std::to_string(f113));
                F113 = f113;
                computeSurfaceFluxes(1, NoSurfaces);
                double largest = 0.0;
                for (int f = 1; f <= NoSurfaces; ++f) largest = std::max(largest, std::fabs(Fflux[f]));
                EXPECT_LT(largest, 1e-9);
            }
        }
        F113 = 0;
        for (int c = 1; c <= NoCells; ++c) Pres[c] = 9810.0 * (3.0 - Cz[c]);
        // The piezometric horizontal differences, and the central vertical
        // difference against the cell weights that it balances.
        F114 = 1;
        F181 = 3;
        for (int e : {EquationU, EquationV, EquationW}) {
            SCOPED_TRACE("F 64 = " + std::to_string(f64) + ", bank " + std::to_string(bank) + ", equation " + std::to_string(e));
            Equation = e;
            for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
            addGravitySource(e, 1, NoCells);
            pressureGradients(1, NoCells);
            for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], 0.0, 1e-8 * 9810.0 * Cvol[c]) << "cell " << c;
        }
    }
}

namespace {

// A still lake run of 1000 outer iterations on the basin.
void expectTheLakeStaysStill(int f64, double bank) {
    Basin basin(f64, bank);
    ASSERT_EQ(Unstructure(), GridGenerated);
    char label[64];
    std::snprintf(label, sizeof label, "F 64 = %d, bank at %.1f m", f64, bank);
    expectGeneratedLakeStaysStill(label);
}

}  // namespace

class StillLakeInABasin : public testing::TestWithParam<int> {};

TEST_P(StillLakeInABasin, StaysStill) { expectTheLakeStaysStill(GetParam(), 3.0); }

INSTANTIATE_TEST_SUITE_P(SteppedBed, StillLakeInABasin, testing::Values(0, 1, 2, 5, 6), name);

// A shallow bank whose columns hold one cell each, on the evenly levelled
// grid and on the one with the bed as the bottom of every column.
class StillLakeOnAShallowBank : public testing::TestWithParam<int> {};

TEST_P(StillLakeOnAShallowBank, StaysStill) { expectTheLakeStaysStill(GetParam(), 2.7); }

INSTANTIATE_TEST_SUITE_P(OneCellColumns, StillLakeOnAShallowBank, testing::Values(0, 1), name);

TEST(LevelColumnBasins, ACapacityOfF65EndsTheGenerationWithTheLargestCount) {
    for (int f64 : {0, 1, 2, 5, 6}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 8, .nj = 10, .znumber = 7, .cells = 30}};
        KernelGrid::setG3({0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0});
        F64 = f64;
        setStimet(0);
        Basin::addBlock(2, 6, 2, 4, 0.0);
        const int result = Unstructure();
        EXPECT_LT(result, 0);
        EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
        EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small"), 1);
        EXPECT_TRUE(gridGenerationFailed());
    }
}
