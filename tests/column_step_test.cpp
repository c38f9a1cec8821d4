// The depth-averaged column step (F 36 50): the side weights, the distance
// weight of a corner, the level change of every column from its fluxes and
// the corner averaging, by hand on box grids.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_tracking.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// A box grid with its bed columns and Blevel; the grid is not regenerated
// after the averaging (as inside the sediment loop).
struct Columns {
    CaseDir dir;
    BoxGrid grid;
    explicit Columns(const BoxGridShape& shape) : grid(shape) {
        EXPECT_EQ(metric(), 0);
        BedMake();
        double bytes = 0;
        if (!Blevel) {
            EXPECT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), Blevel, bytes));
        }
        for (int b = 0; b <= NoBedCells; ++b) Blevel[b] = 0.0;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        FlagTSC = 1;
        F166 = 0;
        F36 = 50;
    }
};

}  // namespace

TEST(ColumnStep, FroudeUpwindWeight) {
    // No flux, no weight, at any Froude number.
    for (double fr : {0.0, 0.3, 0.5, 0.75, 0.999, 1.0, 1.001, 1.25, 1.5, 3.0})
        EXPECT_EQ(froudeUpwindWeight(0.0, fr), 0.0) << fr;
    struct Case {
        double a, fr, expected;
    };
    const Case cases[] = {
        // Subcritical: the outflow side (a < 0) carries the weight, full up to
        // Fr 0.5, then the ramp 2 - 2 Fr down to 0 at Fr 1.
        {-2.0, 0.3, 0.1 + 1.9},
        {-2.0, 0.5, 0.1 + 1.9},
        {-2.0, 0.75, 0.1 + 1.9 * 0.5},
        {2.0, 0.3, 0.1},
        // At Fr 1 exactly the subcritical side applies without a ramp.
        {-2.0, 1.0, 0.1 + 1.9},
        {2.0, 1.0, 0.1},
        // Supercritical: the inflow side, ramp 2 Fr - 2 up to Fr 1.5.
        {2.0, 1.25, 0.1 + 1.9 * 0.5},
        {2.0, 1.5, 0.1 + 1.9},
        {2.0, 3.0, 0.1 + 1.9},
        {-2.0, 3.0, 0.1},
    };
    for (const Case& k : cases) EXPECT_NEAR(froudeUpwindWeight(k.a, k.fr), k.expected, 1e-12) << k.a << " " << k.fr;
    // The jump at Fr 1: just below it the weight is near 0.05 |a|.
    EXPECT_NEAR(froudeUpwindWeight(-2.0, 1.0 - 1e-9), 0.1, 1e-7);
}

// A point straight downstream of the cell centre: weight 0 in slow flow, 1 in
// fast flow, 0.5 at Fr 1; straight upstream the other way round.
TEST(ColumnStep, CornerDistanceWeight) {
    Columns cols({.blocks = {{1, 1}}, .cellsPerColumn = 1, .water = 1.0});
    const int c = cols.grid.cell(2, 2, 1);
    // The cell centre is (0.5, 0.5); flow towards the point (1, 1).
    Cxvel[c] = 1.0;
    Cyvel[c] = 1.0;
    struct Case {
        double fr, downstream, upstream;
    };
    const Case cases[] = {{0.3, 0.0, 1.0}, {0.5, 0.0, 1.0}, {1.0, 0.5, 0.5}, {1.25, 0.75, 0.25}, {2.0, 1.0, 0.0}};
    for (const Case& k : cases) {
        BFroude[Cbedcell[c]] = k.fr;
        EXPECT_NEAR(cornerDistanceWeight(c, 2, 2), k.downstream, 1e-9) << k.fr;
        EXPECT_NEAR(cornerDistanceWeight(c, 1, 1), k.upstream, 1e-9) << k.fr;
        // Across the flow: half.
        EXPECT_NEAR(cornerDistanceWeight(c, 2, 1), 0.5, 1e-9) << k.fr;
    }
}

// Under the column storage a point leans on the column upstream of it: the
// weight (1 + cos a) / 2 of the angle a between the flow and the line from the
// centre to the point, whatever the Froude number; half in still water.
TEST(ColumnStep, UpstreamCornerWeight) {
    Columns cols({.blocks = {{1, 1}}, .cellsPerColumn = 1, .water = 1.0});
    const int c = cols.grid.cell(2, 2, 1);
    // The cell centre is (0.5, 0.5).
    struct Case {
        double u, v;
        int i, j;
        double expected;
    };
    const Case cases[] = {
        {1.0, 1.0, 2, 2, 1.0},                           // straight downstream
        {1.0, 1.0, 1, 1, 0.0},                           // straight upstream
        {1.0, 1.0, 2, 1, 0.5},                           // across
        {1.0, 0.0, 2, 2, 0.5 * (1.0 + std::sqrt(0.5))},  // 45 degrees downstream
        {1.0, 0.0, 1, 2, 0.5 * (1.0 - std::sqrt(0.5))},  // 45 degrees upstream
        {0.0, 0.0, 2, 2, 0.5},                           // still water
    };
    for (double fr : {0.3, 2.0})
        for (const Case& k : cases) {
            Cxvel[c] = k.u;
            Cyvel[c] = k.v;
            BFroude[Cbedcell[c]] = fr;
            EXPECT_NEAR(upstreamCornerWeight(c, k.i, k.j), k.expected, 1e-9) << k.u << " " << k.v << " " << k.i
                                                                                << " " << k.j << " Fr " << fr;
        }
}

// One step of every column of a 3 x 2 block from hand fluxes below the top
// cells (and a one-cell column from its net side inflow): the level changes
// carry exactly the water of the fluxes, sum of Barea Blevel = 0.001 F17 sum q.
TEST(ColumnStep, ColumnChangesCarryTheWaterOfTheFluxes) {
    for (int cells : {3, 1}) {
        SCOPED_TRACE(std::to_string(cells) + " cells per column");
        Columns cols({.blocks = {{3, 2}}, .cellsPerColumn = cells, .water = 3.0});
        F17 = 2.5;
        double q = 0.0;
        int n = 0;
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 3; ++j, ++n) {
                const int b = pointbed[i][j];
                Barea[b] = 1.0 + 0.1 * n;
                const int t = cols.grid.cell(i, j, cells);
                const double flux = 0.3 * n - 0.7;
                if (cells > 1) {
                    Fflux[Csurfb[t]] = flux;
                    q += flux;
                }
            }
        if (cells == 1) {
            // Side faces: the inflow of each column is what its west and
            // south faces bring in minus what its east and north faces take.
            for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.01 * (f % 11) - 0.04;
            for (int i = 2; i <= 4; ++i)
                for (int j = 2; j <= 3; ++j) {
                    const int c = cols.grid.cell(i, j, 1);
                    q += Fflux[Csurfw[c]] - Fflux[Csurfe[c]] + Fflux[Csurfs[c]] - Fflux[Csurfn[c]];
                }
        }
        Blevel[0] = 5.0;
        computeColumnLevelChanges();
        EXPECT_EQ(Blevel[0], 0.0);
        double volume = 0.0;
        for (int b = 1; b <= NoBedCells; ++b) volume += Barea[b] * Blevel[b];
        EXPECT_NEAR(volume, 0.001 * F17 * q, 1e-14);
        // A second step adds the same again.
        computeColumnLevelChanges();
        volume = 0.0;
        for (int b = 1; b <= NoBedCells; ++b) volume += Barea[b] * Blevel[b];
        EXPECT_NEAR(volume, 2 * 0.001 * F17 * q, 1e-14);
    }
}

// The side coefficients of a column's bottom cell: by hand for a column with
// inflow from the west and outflow to the east.
TEST(ColumnStep, SideCoefficientsOfTheBottomCell) {
    Columns cols({.blocks = {{3, 1}}, .cellsPerColumn = 2, .water = 2.0});
    F17 = 1.0;
    const int c = cols.grid.cell(3, 2, 1), t = cols.grid.cell(3, 2, 2);
    for (int k : {c, t}) {
        Fflux[Csurfw[k]] = 100.0;
        Fflux[Csurfe[k]] = 80.0;
    }
    computeColumnLevelChanges();
    // Ui = 0.001 (200 - 160) / 4 = 0.01; H = 1: Fr = 0.01 / sqrt(19.62).
    EXPECT_NEAR(Caw[c], froudeUpwindWeight(200.0, 0.01 / std::sqrt(19.62)), 1e-12);
    EXPECT_NEAR(Caw[c], 10.0, 1e-12);                  // inflow side in slow flow: 0.05 |a|
    EXPECT_NEAR(Cae[c], 0.05 * 160 + 0.95 * 160, 1e-12);  // outflow side
    EXPECT_NEAR(Cas[c], 0.0, 1e-12);
    const double vertical = FvecZ[Csurfb[c]] * 2.0 * 1.0 * 1000.0 / (1.0 + 1e-30);
    EXPECT_NEAR(Cap[c], 10.0 + 160.0 + 1e-80 + vertical, 1e-9);
}

// Equal changes B in all columns move every point by B under both kinds of
// averaging; a point with one column moves by that column's change.
TEST(ColumnStep, AveragingOfEqualChangesMovesEveryPointByIt) {
    for (int kind : {1, 2}) {
        SCOPED_TRACE("F 58 value 4 = " + std::to_string(kind));
        Columns cols({.blocks = {{3, 2}}, .cellsPerColumn = 2, .water = 2.0});
        F58_4 = kind;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.4;
        for (int b = 1; b <= NoBedCells; ++b) Blevel[b] = 0.035;
        std::vector<double> before;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j) before.push_back(zval[i][j][znumber]);
        averageCornerLevels();
        std::size_t n = 0;
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 3; ++j, ++n) {
                EXPECT_NEAR(zval[i][j][znumber] - before[n], 0.035, 1e-12) << i << " " << j;
                EXPECT_EQ(zval[i][j][znumber + 1], zval[i][j][znumber]);
            }
    }
}

// The plain mean by hand, and the weighted mean that leans on the upstream
// columns in slow flow; where all weights are 0 the plain mean moves it.
TEST(ColumnStep, PlainAndWeightedMeansByHand) {
    Columns cols({.blocks = {{2, 1}}, .cellsPerColumn = 2, .water = 2.0});
    const int west = pointbed[2][2], east = pointbed[3][2];
    Blevel[west] = 0.02;
    Blevel[east] = 0.06;
    F58_4 = 1;
    const double z = zval[2][1][znumber], corner = zval[1][1][znumber], far = zval[3][1][znumber];
    averageCornerLevels();
    EXPECT_NEAR(zval[2][1][znumber] - z, 0.04, 1e-12);       // between both columns
    EXPECT_NEAR(zval[1][1][znumber] - corner, 0.02, 1e-12);  // only the west column
    EXPECT_NEAR(zval[3][1][znumber] - far, 0.06, 1e-12);     // only the east column

    // Weighted, no flow (the distance weight is 0.5 everywhere): the same mean.
    Blevel[west] = 0.02;
    Blevel[east] = 0.06;
    F58_4 = 2;
    const double z2 = zval[2][1][znumber];
    averageCornerLevels();
    EXPECT_NEAR(zval[2][1][znumber] - z2, 0.04, 1e-12);
}

// Other values of F 58 value 4 move nothing.
TEST(ColumnStep, OtherAveragingMovesNothing) {
    Columns cols({.blocks = {{2, 1}}, .cellsPerColumn = 2, .water = 2.0});
    for (int b = 1; b <= NoBedCells; ++b) Blevel[b] = 0.1;
    F58_4 = 3;
    const double z = zval[2][1][znumber];
    averageCornerLevels();
    EXPECT_EQ(zval[2][1][znumber], z);
}
