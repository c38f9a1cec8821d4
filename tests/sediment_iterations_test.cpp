// The suspended-sediment iterations: the fixed bed concentration of F 37 = 1
// between its settling and pick-up limits, the pick-up sources of F 37 = 2,
// the preparations that run without passes, the capacity ratio, the erodible
// depth by F 447 and the lateral downslope flux.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_bed.h"

namespace {

// One column of two cells 1 m high over a bed cell of 1 m2: the bed cell is
// cell 1, the cell above it cell 2. Fall velocity 0.05 m/s, so everything
// that reaches the bed settles at 0.05 x 1 x 1000 = 50 kg/s per unit
// concentration.
SedimentBedShape oneColumn(int sizes = 1) {
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{1, 1}};
    shape.grid.cellsPerColumn = 2;
    shape.grid.water = 2.0;
    shape.diameters.assign(sizes, 0.001);
    shape.fallVelocities.assign(sizes, 0.05);
    shape.fractions.assign(sizes, 1.0 / sizes);
    return shape;
}

// --- F 37 = 1: fixed concentration in the bed cell -----------------------------------

TEST(SedimentIterations, FixedBedConcentrationLiesBetweenSettlingAndPickUp) {
    // The cell above holds 0.01 after the solve; with Cat 2 the bed cell
    // receives S = 0.02, and its balance coefficient is 4. So:
    //   everything settles:     C_low = 0.02 / (50 + 4) = 3.7037e-4
    //   the whole layer rises:  C_up  = (1 m2 x t x 1000 x 0.5 / 1000 s + 0.02) / 4
    //   equilibrium:            C_eq  = Bconc (one size, fraction 1)
    struct Case {
        double bconc, thickness, extraCritical, expected;
    };
    const std::vector<Case> cases = {
        {1e-4, 0.5, 0.0, 0.02 / 54.0},                  // below what settles anyway
        {3e-3, 0.5, 0.0, 3e-3},                         // the equilibrium holds
        {0.05, 0.0, 0.0, 0.02 / 4.0},                   // an empty layer gives nothing
        {0.05, 0.001, 0.0, (0.001 * 500.0 / 1000.0 + 0.02) / 4.0},  // the layer runs out
        {0.05, 0.5, 10.0, 0.02 / 4.0},                  // shear 3 N/m2 below the extra critical 10
    };
    for (const Case& k : cases) {
        CaseDir dir;
        SedimentBed bed(oneColumn());
        F4_2 = 1;
        F17 = 1000.0;
        F131_3[1] = k.extraCritical;
        bed.setFlow(0.0, 0.0, 0.01);
        for (int c = 1; c <= NoCells; ++c) Cap[c] = 1.0;
        Csource[2] = 0.01;
        Cat[1] = 2.0;
        Bap[1][1] = 4.0;
        Bconc[1][1] = k.bconc;
        BSedDistrib[1][0][1] = k.thickness;
        sedimentIterSingle1();
        EXPECT_DOUBLE_EQ(Cconc[1][2], 0.01);
        EXPECT_NEAR(Cconc[1][1], k.expected, 1e-15) << k.bconc << " " << k.thickness;
        EXPECT_EQ(Cap[1], 1e30);
        EXPECT_DOUBLE_EQ(Csource[1], k.expected * 1e30);
    }
}

TEST(SedimentIterations, AvailableMassAveragedOverNeighboursAndReachingIntoUnarmouredLayers) {
    // Sizes of 4 and 1 mm, half of the active layer each; time step 100 s,
    // F 26 0.5, nothing arrives from the neighbours and the balance
    // coefficient is 1, so the bed value of size 2 is the pick-up limit
    // M x 0.5 / 100 of the middle column (the equilibrium 0.5 lies above).
    // Active layer of the middle column 1 mm (M = 0.5 kg), of the others
    // 10 mm (M = 5 kg); below it layer 2 of 10 mm of size 2 only (10 kg) and
    // layer 3 of 20 mm of both sizes (10 kg of size 2), which holds coarse
    // grains that 300 k = 1 N/m2 cannot move (0.03 x 1.65 x 9810 x 0.004 = 1.94).
    struct Case {
        int f160, layers;
        double shear, mass;
    };
    const std::vector<Case> cases = {
        {0, 2, 1.0, 0.5},
        {1, 2, 1.0, (4 * 0.5 + 2 * 4 * 5.0 + 4 * 5.0) / 16.0},  // sides weigh 2, diagonals 1
        {0, 3, 1.0, 0.5 + 10.0},                               // layer 3 is armoured
        {0, 3, 3.0, 0.5 + 10.0 + 10.0},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        SedimentBedShape shape;
        shape.grid.blocks = {BoxBlockShape{3, 3}};
        shape.grid.cellsPerColumn = 2;
        shape.diameters = {0.004, 0.001};
        shape.fallVelocities = {0.05, 0.05};
        shape.fractions = {0.5, 0.5};
        shape.layers = k.layers;
        shape.layerThickness = 0.01;
        SedimentBed bed(shape);
        F4_2 = 1;
        F17 = 100.0;
        F160 = k.f160;
        bed.setFlow(0.0, 0.0, k.shear / 300.0);
        const int middle = bed.bedColumn(3, 3), c = bed.bedCell(3, 3);
        BSedDistrib[1][0][middle] = 0.001;
        if (k.layers == 3)
            for (int b = 1; b <= NoBedCells; ++b) {
                BSedDistrib[2][0][b] = 0.01;
                BSedDistrib[2][1][b] = 0.0;
                BSedDistrib[2][2][b] = 1.0;
                BSedDistrib[3][0][b] = 0.02;
                BSedDistrib[3][1][b] = BSedDistrib[3][2][b] = 0.5;
            }
        for (int b = 1; b <= NoBedCells; ++b) {
            Bap[2][b] = 1.0;
            Bconc[2][b] = 1.0;
        }
        sedimentIterMulti1();
        EXPECT_NEAR(Cconc[2][c], k.mass * 0.5 / 100.0, 1e-12) << "F 160 " << k.f160 << ", layers " << k.layers
                                                              << ", shear " << k.shear;
        EXPECT_EQ(CapOfSize[2][c], 1e30);
    }
}

// --- F 37 = 2: pick-up sources -------------------------------------------------------

TEST(SedimentIterations, PickUpIsLimitedByTheLayerAndByTheEquilibrium) {
    // Two sizes of half the layer each, concentration 0.002 in the bed cell,
    // time step 100 s, F 26 0.5. Size 1: a thick layer, so the equilibrium
    // 0.5 x Bconc limits: E = 50 x 0.5 x 0.02 = 0.5 kg/s. Size 2: a layer of
    // 1e-5 m gives M = 0.5 x 1e-5 x 1000 = 0.005 kg, so
    // E = 0.005 x 0.5 / 100 + 0.002 x 50 = 0.100025 kg/s.
    for (double thickness : {0.5, 1e-5}) {
        CaseDir dir;
        SedimentBed bed(oneColumn(2));
        F4_2 = 1;  // one pass: the pick-up is formed from the concentration before the solve
        F17 = 100.0;
        BSedDistrib[1][0][1] = thickness;
        Bconc[1][1] = Bconc[2][1] = 0.02;
        Cconc[1][1] = Cconc[2][1] = 0.002;
        Bsource[1][1] = Bsource[2][1] = 0.25;
        sedimentIterMulti2();
        const double expected = thickness > 0.1 ? 0.5 : 0.005 * 0.5 / 100.0 + 0.002 * 50.0;
        for (int s = 1; s <= 2; ++s) {
            EXPECT_NEAR(Csourcem[s][1], 0.25 + expected, 1e-12) << thickness;
            EXPECT_NEAR(Bsource[s][1], expected, 1e-12) << "the last pass keeps the pick-up";
        }
    }
    // Shear below the extra critical value of a size: nothing is picked up.
    CaseDir dir;
    SedimentBed bed(oneColumn(2));
    F4_2 = 1;
    F17 = 100.0;
    F131_3[2] = 5.0;
    bed.setFlow(0.0, 0.0, 0.01);
    Bconc[1][1] = Bconc[2][1] = 0.02;
    sedimentIterMulti2();
    EXPECT_GT(Bsource[1][1], 0.0);
    EXPECT_EQ(Bsource[2][1], 0.0);
}

TEST(SedimentIterations, WithoutPassesOnlyThePreparationsRun) {
    CaseDir dir;
    SedimentBed bed(oneColumn(2));
    F4_2 = 0;
    F17 = 10.0;
    F303 = 1;
    Fflux[Csurfb[1]] = 3.0;
    Bsource[1][1] = 0.7;
    CapOfSize[1][1] = 40.0;
    sedimentIterMulti2();
    // The settling through the bed face is in the assembled central
    // coefficient already; F 303 1 adds nothing to it.
    EXPECT_DOUBLE_EQ(CapOfSize[1][1], 40.0);
    EXPECT_EQ(Csourcem[1][1], 0.0);
    EXPECT_EQ(Bsource[1][1], 0.7);

    // The implicit form solves the bed cell alone: the assembled central
    // coefficient (time term 1000 / 10 for Cvol 1 m3, the side coefficients,
    // the top one) loses its vertical neighbours and gains Bap, the water
    // that comes down through the top face (here none) and what settles.
    Cae[1] = 1.0;
    Can[1] = 2.0;
    CatOfSize[2][1] = 4.0;
    CabOfSize[2][1] = 0.0;
    CapOfSize[2][1] = 100.0 + 1.0 + 2.0 + 4.0;
    if (Csurft[1] > 0) Fflux[Csurft[1]] = 0.0;
    Bap[2][1] = 5.0;
    sedimentIterMulti2Implicit();
    EXPECT_DOUBLE_EQ(CapOfSize[2][1], 1.0 + 2.0 + 100.0 + 5.0 + S_4[2] * FvecZ[Csurfb[1]] * 1000.0);
    EXPECT_EQ(Csourcem[2][1], 0.0);
}

// --- Closing the last pass's equation ---------------------------------------------------

// A column of 20 cells whose vertical coupling (1e4 kg/s, an eddy viscosity
// as large as F 281 2 gives) dwarfs the time term (1 kg/s per cell): the bed
// gives 1 kg/s, nothing leaves, so the water must hold all of it. Point
// sweeps close such a column by about 1e-4 of the error per sweep; the
// closing sweeps ran out with nine tenths of the pick-up nowhere.
TEST(SedimentIterations, StronglyCoupledColumnHoldsWhatTheBedGives) {
    constexpr int cells = 20;
    constexpr double coupling = 1e4, timeTerm = 1.0, pickUp = 1.0;
    for (int sizes : {1, 2}) {
        CaseDir dir;
        SedimentBedShape shape = oneColumn(sizes);
        shape.grid.cellsPerColumn = cells;
        shape.grid.water = 20.0;
        SedimentBed bed(shape);
        ASSERT_EQ(NoCells, cells);
        F4_2 = 2;
        F17 = 1000.0;
        bed.setFlow(0.0, 0.0, 0.01);
        const int b = bed.bedColumn(2, 2);
        for (int s = 1; s <= sizes; ++s) {
            Bconc[s][b] = 0.0;  // no equilibrium pick-up: the bed source alone enters
            Bsource[s][b] = pickUp;
            for (int c = 1; c <= NoCells; ++c) Cconc[s][c] = 0.0;
        }
        for (int c = 1; c <= NoCells; ++c) {
            Cae[c] = Caw[c] = Can[c] = Cas[c] = 0.0;
            const double below = Ccellb[c] > 0 ? coupling : 0.0, above = Ccellt[c] > 0 ? coupling : 0.0;
            if (sizes == 1) {
                Cab[c] = below;
                Cat[c] = above;
                Cap[c] = timeTerm + below + above;
                Csource[c] = 0.0;
            } else {
                for (int s = 1; s <= sizes; ++s) {
                    CabOfSize[s][c] = below;
                    CatOfSize[s][c] = above;
                    CapOfSize[s][c] = timeTerm + below + above;
                    Csourcem[s][c] = 0.0;
                }
            }
        }
        if (sizes == 1)
            sedimentIterSingle2();
        else
            sedimentIterMulti2();
        for (int s = 1; s <= sizes; ++s) {
            double held = 0.0;
            for (int c = 1; c <= NoCells; ++c) held += timeTerm * Cconc[s][c];
            EXPECT_NEAR(held, pickUp, 1e-4 * pickUp) << sizes << " sizes, size " << s;
        }
    }
}

// --- Capacity ratio and erodible depth ------------------------------------------------

TEST(SedimentIterations, CapacityRatioRaisesOnlyPartlyLoadedWater) {
    struct Case {
        double c1, c2, expected;
    };
    // Bconc 0.01 and 0.02: r = c1 / 0.01 + c2 / 0.02.
    for (const Case& k : std::vector<Case>{{0.0025, 0.005, 2.0},     // r = 0.5
                                           {0.005, 0.01, 1.0},       // r = 1: at capacity
                                           {0.02, 0.0, 1.0},         // r = 2: above
                                           {0.0001, 0.0001, 1.0},    // r = 0.015: almost empty
                                           {0.001, 0.0, 10.0}}) {    // r = 0.1
        CaseDir dir;
        SedimentBed bed(oneColumn(2));
        Bconc[1][1] = 0.01;
        Bconc[2][1] = 0.02;
        Cconc[1][1] = k.c1;
        Cconc[2][1] = k.c2;
        EXPECT_NEAR(concCapacityRatio(1), k.expected, 1e-12) << k.c1 << " " << k.c2;
    }
}

TEST(SedimentIterations, ErodibleDepthAndTheLayerItReaches) {
    // Top layer 2 of 0.02 m over layer 1 of 0.1 m and layer 0 of 0.5 m;
    // D1 = 4 mm, D2 = 1 mm, reference depth 0.05 m, bed change so far -0.01 m.
    struct Case {
        int f447;
        double depth;
        int layer;
    };
    const std::vector<Case> cases = {
        {0, 0.06, 1}, {1, 0.014, 2}, {2, 0.01, 2}, {3, 0.05, 1}, {4, 0.001, 2},
        {6, 0.004, 2}, {7, 0.05, 1},
        {8, 0.02, 1},   // exactly the top layer: the layer below it is reached
        {9, 0.12, 0},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        SedimentBedShape shape = oneColumn(2);
        shape.diameters = {0.004, 0.001};
        shape.layers = 3;
        SedimentBed bed(shape);
        BlayerTop[1] = 2;
        BSedDistrib[2][0][1] = 0.02;
        BSedDistrib[1][0][1] = 0.1;
        BSedDistrib[0][0][1] = 0.5;
        Bedmove[1] = -0.01;
        Bbedchange[1][1] = 0.002;
        F447 = k.f447;
        EXPECT_NEAR(activeLayerDepth(1, 0.05), -k.depth, 1e-15) << "F 447 " << k.f447;
        EXPECT_EQ(BerosionLayer[1], k.layer) << "F 447 " << k.f447;
    }
    // Deeper than the whole stack: no layer.
    CaseDir dir;
    SedimentBed bed(oneColumn());
    F447 = 7;
    EXPECT_DOUBLE_EQ(activeLayerDepth(1, 5.0), -5.0);
    EXPECT_EQ(BerosionLayer[1], 0);
}

// --- Lateral downslope flux --------------------------------------------------------------

struct SlopeRun {
    std::vector<double> source;  // per cell
    std::vector<int> bedCells;   // of column j = 2, 3, 4 at i = 3
};

// A 3 x 3 channel whose bed rises towards +y by `slope`, flow along +x.
SlopeRun runBedLoadDirection(double slope, double layer0) {
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{3, 3}};
    shape.grid.bedSlopeY = slope;
    shape.grid.water = 3.0;
    shape.diameters = {0.001};
    shape.layerThickness = layer0;
    SedimentBed bed(shape);
    bed.setFlow(1.0, 0.0, 0.01);
    for (int b = 1; b <= NoBedCells; ++b) Cconc[1][Bcell[b]] = 0.001;
    bedLoadDirection(1);
    SlopeRun run;
    run.source.assign(Csource, Csource + NoCells + 1);
    for (int j = 2; j <= 4; ++j) run.bedCells.push_back(bed.bedCell(3, j));
    return run;
}

TEST(SedimentIterations, BedLoadIsDeflectedDownslopeAndConserved) {
    CaseDir dir;
    const SlopeRun run = runBedLoadDirection(0.1, 0.5);
    const double total = std::accumulate(run.source.begin(), run.source.end(), 0.0);
    const double moved = std::fabs(run.source[run.bedCells[2]]);
    EXPECT_GT(moved, 0.0);
    EXPECT_NEAR(total, 0.0, 1e-12 * moved);
    // Downslope is -y: the row at the foot of the slope gains, the top row
    // loses, the middle row passes on what it receives.
    EXPECT_GT(run.source[run.bedCells[0]], 0.0);
    EXPECT_LT(run.source[run.bedCells[2]], 0.0);

    // The flux through the south face of the top row, by the rule:
    // theta = 300 k / (0.047 d 1.65 9810), m = 0.6 sin(alpha) / sqrt(theta),
    // deflection (0, -u m), flux = A_y (-u m) 1000 C.
    const int c = run.bedCells[2];
    const double theta = 3.0 / (0.047 * 0.001 * 1.65 * 9810.0);
    const double sinAlpha = std::sqrt(1.0 - FnormZ[Csurfb[c]] * FnormZ[Csurfb[c]]);
    EXPECT_NEAR(sinAlpha, 0.1 / std::sqrt(1.01), 1e-9);
    const double flux = FvecY[Csurfs[c]] * (-0.6 * sinAlpha / std::sqrt(theta)) * 1000.0 * 0.001;
    EXPECT_NEAR(run.source[c], flux, 1e-9 * std::fabs(flux));
}

TEST(SedimentIterations, BedLoadDirectionMovesNothingOnAFlatBedOrWithoutGrains) {
    for (const auto& [slope, layer0] : std::vector<std::pair<double, double>>{{0.0, 0.5}, {0.1, 0.0009}}) {
        CaseDir dir;
        const SlopeRun run = runBedLoadDirection(slope, layer0);
        for (double s : run.source) EXPECT_EQ(s, 0.0) << slope << " " << layer0;
    }
}

}  // namespace
