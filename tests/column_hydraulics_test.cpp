// Column values from the flow (depth, speed, Froude number, bed twist, the
// Froude-based level, mean pressure) and the slope-driven exchange of
// suspended sediment between bed cells.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/solver/concentration.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_sizes.h"

namespace {

struct Columns {
    CaseDir dir;
    BoxGrid grid;
    explicit Columns(const BoxGridShape& shape) : grid(shape) {
        EXPECT_EQ(metric(), 0);
        BedMake();
    }
};

}  // namespace

TEST(ColumnHydraulics, DepthSpeedFroudeTwistAndMeanPressure) {
    Columns cols({.blocks = {{2, 2}}, .cellsPerColumn = 3, .dx = 1.0, .dy = 1.0, .water = 3.0});
    // U grows with the level (1, 2, 3 m/s over equal cells), V is 1: the
    // depth-weighted means are 2 and 1.
    for (int i = 2; i <= 3; ++i)
        for (int j = 2; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) {
                const int c = cols.grid.cell(i, j, k);
                Cxvel[c] = k;
                Cyvel[c] = 1.0;
                Pres[c] = 10.0 * k;
            }
    // A twisted bed under column (2, 2): its south-west corner raised by 0.4 m.
    zval[1][1][1] += 0.4;
    const int b = pointbed[2][2];
    Barea[b] = 4.0;
    F233 = 6;
    double bytes = 0;
    if (!BmeanPressure) {
        ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), BmeanPressure, bytes));
    }
    computeColumnHydraulics(1, NoBedCells);
    EXPECT_NEAR(ColumnDepth[b], 3.0, 1e-12);
    EXPECT_NEAR(BFroude[b], std::sqrt(5.0) / std::sqrt(9.81 * 3.0), 1e-12);
    EXPECT_NEAR(BedTwist[b], 0.5 * 0.4 / 2.0, 1e-12);
    EXPECT_NEAR(BmeanPressure[b], 20.0, 1e-12);
    EXPECT_NEAR(BedTwist[pointbed[3][3]], 0.0, 1e-12);
}

TEST(ColumnHydraulics, FroudeLevelStartsFreshAndRelaxes) {
    Columns cols({.blocks = {{1, 1}}, .cellsPerColumn = 2, .dx = 1.0, .dy = 1.0, .water = 2.0});
    double bytes = 0;
    if (!BFroudeLevel) {
        ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), BFroudeLevel, bytes));
    }
    const int b = pointbed[2][2];
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    F351 = 1;
    F351_2 = 0.5;
    const double d = 1.0 / (0.25 * 9.81);
    F36 = 9;
    Iter = 1;
    computeColumnHydraulics(1, NoBedCells);
    EXPECT_NEAR(BFroudeLevel[b], d, 1e-12);  // bed at 0
    Iter = 5;
    BFroudeLevel[b] = 0.0;
    computeColumnHydraulics(1, NoBedCells);
    EXPECT_NEAR(BFroudeLevel[b], 0.1 * d, 1e-12);

    // F 36 = 7: a slow column is marked -10 and the next fast one starts afresh.
    F36 = 7;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.1;
    computeColumnHydraulics(1, NoBedCells);
    EXPECT_EQ(BFroudeLevel[b], -10.0);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 1.0;
    computeColumnHydraulics(1, NoBedCells);
    EXPECT_NEAR(BFroudeLevel[b], d - 2.0, 1e-12);
}

// Two columns side by side in x on a bed that rises 10 % eastward, flow
// along y: the sediment is moved downhill (west) by an upwind coefficient.
TEST(BedSlopeFlux, ExchangeBetweenBedCellsByTheOptionOfF78) {
    struct Case {
        const char* name;
        int f78;
        double slope;
        double k;
        double (*expectedL)(double sigma);  // the slope factor L, 0 for no exchange
    };
    const Case cases[] = {
        {"F 78 7 without turbulence: theta' = 0.06", 7, 0.1, 0.0,
         [](double sigma) { return 0.6 * sigma / std::sqrt(0.06); }},
        {"F 78 5 without turbulence is clamped to 1", 5, 0.1, 0.0, [](double) { return 1.0; }},
        {"F 78 6 with turbulence", 6, 0.1, 0.002,
         [](double sigma) { return 0.6 / std::sqrt(300.0 * 0.002 / (1.65 * 0.0005 * 9810.0)) * sigma; }},
        {"a slope of 0.5 % adds nothing", 7, 0.005, 0.0, [](double) { return 0.0; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Columns cols({.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 1.0, .dy = 1.0, .water = 2.0,
                      .bedSlopeX = k.slope});
        makeSedimentSizes({0.01});
        F78 = k.f78;
        F78_2 = 0.6;
        F11 = 2.65;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.0;
            Cyvel[c] = 0.5;
            Ckinen[c] = k.k;
        }
        const int west = cols.grid.bottomCell(2, 2), east = cols.grid.bottomCell(3, 2);
        const int face = Csurfe[west];
        addBedSlopeSedimentFlux(FirstSurface, LastSurface);
        // The slope between the bed levels under the two cell centres.
        const double sigma = ((Cz[east] - Ckdist[east]) - (Cz[west] - Ckdist[west])) / (Fdist1[face] + Fdist2[face]);
        const double moved = 1000.0 * Farea[face] * 0.5 * k.expectedL(sigma);
        EXPECT_NEAR(CaeOfSize[1][west], moved, 1e-9 * (1.0 + moved));
        EXPECT_NEAR(CapOfSize[1][east], moved, 1e-9 * (1.0 + moved));
        EXPECT_EQ(CawOfSize[1][east], 0.0);
        EXPECT_EQ(CapOfSize[1][west], 0.0);
        // The cells above the bed cells exchange nothing.
        EXPECT_EQ(CaeOfSize[1][cols.grid.cell(2, 2, 2)], 0.0);
    }
}

TEST(BedSlopeFlux, FlowStraightAcrossTheFaceCarriesNoExchange) {
    Columns cols({.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 1.0, .dy = 1.0, .water = 2.0, .bedSlopeX = 0.1});
    makeSedimentSizes({0.01});
    F78 = 7;
    const int west = cols.grid.bottomCell(2, 2);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5;
    Fflux[Csurfe[west]] = 1000.0 * 0.5 * Farea[Csurfe[west]];
    addBedSlopeSedimentFlux(FirstSurface, LastSurface);
    EXPECT_EQ(CaeOfSize[1][west], 0.0);
}
