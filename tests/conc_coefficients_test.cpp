// The coefficients of the suspended-sediment equation: the settling terms by
// hand, per-size rows that stay per size (power law and second order), the
// all-six-sides assembly, the horizontal-only assembly, and the equilibrium
// checks of a closed box (uniform stays uniform) and of a settling column
// (it empties at the fall velocity), and the closure of the columns for
// buoyant sizes (F 417).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/solver/concentration.h"
#include "engine/sediment/sediment.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/suspended_sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_sizes.h"

namespace {

// Uniform viscosities, no flux, no minimum viscosity, plain factors.
void prepareFlow(double nuH, double nuV) {
    ASSERT_EQ(metric(), 0);
    for (int c = 1; c <= NoCells; ++c) {
        CnutH[c] = nuH;
        CnutV[c] = nuV;
    }
    for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    F72 = 0.0;
    F76 = F76_2 = 1.0;
    F12 = 1.0;
    F63 = 0;
    Equation = EquationConcentration;
}

// One column of two cells 1 m high on 1 x 1 m: the face between them and the
// top face both have Az = 1.
struct TwoCellColumn {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 2, .dx = 1.0, .dy = 1.0, .water = 2.0}};
    int low = grid.cell(2, 2, 1), high = grid.cell(2, 2, 2);
    TwoCellColumn() { prepareFlow(0.5, 0.2); }
};

// D of the face between the cells for a settling flux F = 1000 w Az: D0 =
// nu Az / dz / F 12 with the power-law factor of P = F / D0.
double hand(double w, double nu = 0.2, double schmidt = 1.0) {
    const double d0 = nu * 1.0 / 1.0 / schmidt;
    const double p = 1000.0 * w / d0;
    return d0 * std::pow(1.0 - 0.1 * p, 5);
}

}  // namespace

TEST(ConcCoefficients, SettlingCoefficientsOfOneSizeByHand) {
    TwoCellColumn col;
    makeSedimentSizes({0.0001});
    F12 = 2.0;  // the Schmidt number divides the conductance
    computeConcCoefficients(FirstSurface, LastSurface);
    const double d = hand(0.0001, 0.2, 2.0);
    // The lower cell takes what settles in from above, the upper cell only
    // diffusion through its bottom; the top face still gives the upper cell
    // the settling of a cell above, which its central coefficient needs.
    EXPECT_NEAR(Cat[col.low], d + 1000.0 * 0.0001 * 1.0, 1e-12);
    EXPECT_NEAR(Cab[col.high], d, 1e-12);
    EXPECT_NEAR(Cat[col.high], 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(Cab[col.low], 0.0);  // no settling through the bed face
}

TEST(ConcCoefficients, AllSizesKeepTheVerticalRowsOfEachSizeAndShareTheHorizontalOnes) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 1.0, .dy = 1.0, .water = 2.0});
    prepareFlow(0.5, 0.2);
    const std::vector<double> w = {0.0001, 0.00005, 0.00002};
    makeSedimentSizes(w);
    const int low = grid.cell(2, 2, 1), high = grid.cell(2, 2, 2);
    computeConcCoefficientsAllSizes(FirstSurface, LastSurface);
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        EXPECT_NEAR(CatOfSize[s][low], hand(w[s - 1]) + 1000.0 * w[s - 1], 1e-12);
        EXPECT_NEAR(CabOfSize[s][high], hand(w[s - 1]), 1e-12);
    }
    // Side faces do not settle: D0 = 0.5 x 1 / 1 for every size.
    EXPECT_NEAR(Cae[low], 0.5, 1e-12);
    EXPECT_NEAR(Caw[grid.cell(3, 2, 1)], 0.5, 1e-12);
}

// The second-order assembly of several sizes gives each size the rows the
// one-size assembly gives that size alone: the vertical second neighbours are
// per size too, not the last size's for all.
TEST(ConcCoefficients, SecondOrderRowsOfEverySizeMatchTheOneSizeAssembly) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 1}}, .cellsPerColumn = 4, .dx = 1.0, .dy = 1.0, .water = 4.0});
    prepareFlow(0.01, 0.002);
    const std::vector<double> w = {0.0004, 0.0001, 0.00001};
    makeSedimentSizes(w);
    F63 = 1;
    // A flow along the channel so that the side faces have convection too.
    for (int f = 1; f <= NoSurfaces; ++f)
        if (Ftype1[f] == SideE && Fcell2[f] > 0) Fflux[f] = 0.3;
    auto clearSecond = [] {
        for (int c = 0; c <= NoCells; ++c) Caee[c] = Caww[c] = Cann[c] = Cass[c] = Catt[c] = Cabb[c] = 0.0;
    };
    clearSecond();
    computeConcCoefficientsAllSizes(FirstSurface, LastSurface);
    std::vector<std::vector<double>> rows;
    for (int s = 1; s <= 3; ++s)
        for (double** a : {CatOfSize, CabOfSize, CattOfSize, CabbOfSize}) rows.emplace_back(a[s], a[s] + NoCells + 1);
    const std::vector<double> sideE(Cae, Cae + NoCells + 1), sideW(Caw, Caw + NoCells + 1);

    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        S_4[1] = w[s - 1];
        clearSecond();
        computeConcCoefficients(FirstSurface, LastSurface);
        const double* reference[4] = {Cat, Cab, Catt, Cabb};
        for (int r = 0; r < 4; ++r)
            for (int c = 1; c <= NoCells; ++c)
                EXPECT_NEAR(rows[(s - 1) * 4 + r][c], reference[r][c], 1e-12) << "row " << r << " cell " << c;
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NEAR(sideE[c], Cae[c], 1e-12);
            EXPECT_NEAR(sideW[c], Caw[c], 1e-12);
        }
    }
    // Faster settling gives a larger inflow from above: the rows differ.
    const int low = grid.cell(2, 2, 1);
    EXPECT_GT(rows[0][low], rows[4][low]);
    EXPECT_GT(rows[4][low], rows[8][low]);
}

TEST(ConcCoefficients, UpwindAllSixRowsPerSizeAndNothingInSecondOrder) {
    TwoCellColumn col;
    makeSedimentSizes({0.0001, 0.00002});
    computeConcCoefficientsAllSizesUpwind(FirstSurface, LastSurface);
    EXPECT_NEAR(CatOfSize[1][col.low], hand(0.0001) + 0.1, 1e-12);
    EXPECT_NEAR(CatOfSize[2][col.low], hand(0.00002) + 0.02, 1e-12);
    for (int s = 1; s <= 2; ++s) EXPECT_DOUBLE_EQ(CaeOfSize[s][col.low], 0.0);  // side faces at the block edge

    F63 = 1;
    CatOfSize[1][col.low] = -3.0;
    computeConcCoefficientsAllSizesUpwind(FirstSurface, LastSurface);
    EXPECT_DOUBLE_EQ(CatOfSize[1][col.low], -3.0);
}

TEST(ConcCoefficients, NoTopWritesOnlyTheSideFacesWithoutSchmidtNumber) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 1.0, .dy = 1.0, .water = 2.0});
    prepareFlow(0.5, 0.2);
    makeSedimentSizes({0.01});
    F12 = 3.0;
    for (int c = 1; c <= NoCells; ++c) Cat[c] = Cab[c] = -7.0;
    const int west = grid.cell(2, 2, 1), east = grid.cell(3, 2, 1);
    Fflux[Csurfe[west]] = 0.2;
    computeConcCoefficientsNoTop(FirstSurface, LastSurface);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_DOUBLE_EQ(Cat[c], -7.0);
        EXPECT_DOUBLE_EQ(Cab[c], -7.0);
    }
    EXPECT_NEAR(Cae[west], 0.5, 1e-12);
    EXPECT_NEAR(Caw[east], 0.5 + 0.2, 1e-12);
}

// --- Equilibrium checks ------------------------------------------------------------

namespace {

// The time term and central coefficients as the sediment loop forms them,
// one size in the shared rows.
void finishOneSize(double dt) {
    for (int c = 1; c <= NoCells; ++c) {
        const double t = 1000.0 * Cvol[c] / dt;
        Cap[c] = t + Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        if (F63 == 1) Cap[c] += Caee[c] + Caww[c] + Cann[c] + Cass[c] + Catt[c] + Cabb[c];
        Csource[c] = t * Cconc_old[1][c];
    }
}

void finishSizes(double dt, int sizes) {
    for (int s = 1; s <= sizes; ++s)
        for (int c = 1; c <= NoCells; ++c) {
            const double t = 1000.0 * Cvol[c] / dt;
            CapOfSize[s][c] = t + Cae[c] + Caw[c] + Can[c] + Cas[c] + CatOfSize[s][c] + CabOfSize[s][c];
            if (F63 == 1)
                CapOfSize[s][c] += Caee[c] + Caww[c] + Cann[c] + Cass[c] + CattOfSize[s][c] + CabbOfSize[s][c];
            Csourcem[s][c] = t * Cconc_old[s][c];
        }
}

double mass(int s) {
    double m = 0.0;
    for (int c = 1; c <= NoCells; ++c) m += Cconc[s][c] * Cvol[c];
    return m;
}

}  // namespace

// A circulation in the vertical plane of two columns, without settling:
// every face flux is balanced, so a uniform concentration stays uniform, in
// the power law and in the second-order scheme.
TEST(ConcEquilibrium, UniformConcentrationInAClosedBoxStaysUniform) {
    for (int scheme : {0, 1}) {
        SCOPED_TRACE(scheme);
        CaseDir dir;
        BoxGrid grid({.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 1.0, .dy = 1.0, .water = 2.0});
        prepareFlow(0.3, 0.1);
        makeSedimentSizes({0.0});
        F63 = scheme;
        const int a = grid.cell(2, 2, 1), b = grid.cell(2, 2, 2), c = grid.cell(3, 2, 1), d = grid.cell(3, 2, 2);
        const double q = 0.7;
        Fflux[Csurfe[a]] = q;   // east along the bed
        Fflux[Csurft[c]] = q;   // up on the east side
        Fflux[Csurfe[b]] = -q;  // west at the top
        Fflux[Csurft[a]] = -q;  // down on the west side
        for (int k = 1; k <= NoCells; ++k) Cconc[1][k] = Cconc_old[1][k] = 0.004;
        for (int step = 0; step < 20; ++step) {
            for (int k = 0; k <= NoCells; ++k) Caee[k] = Caww[k] = Cann[k] = Cass[k] = Catt[k] = Cabb[k] = 0.0;
            computeConcCoefficients(FirstSurface, LastSurface);
            finishOneSize(10.0);
            selectSize(1);
            solveGaussSeidel(1, NoCells, 5);
            for (int k = 1; k <= NoCells; ++k) Cconc_old[1][k] = Cconc[1][k];
        }
        for (int k : {a, b, c, d}) EXPECT_NEAR(Cconc[1][k], 0.004, 1e-14);
    }
}

// Still water, no turbulence: the sediment falls out through the bed at w,
// so that half the column's sediment is gone after h / (2 w), the clear
// water above reaching half the depth; two sizes settle each at its own
// speed, in the power law and in the second-order scheme.
TEST(ConcEquilibrium, ColumnWithoutTurbulenceEmptiesAtTheFallVelocity) {
    for (int scheme : {0, 1}) {
        SCOPED_TRACE(scheme);
        CaseDir dir;
        BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 20, .dx = 1.0, .dy = 1.0, .water = 2.0});
        prepareFlow(0.0, 0.0);
        const double w1 = 0.001, w2 = 0.0005, h = 2.0, dt = 10.0;
        makeSedimentSizes({w1, w2});
        F63 = scheme;
        for (int s = 1; s <= 2; ++s)
            for (int c = 1; c <= NoCells; ++c) Cconc[s][c] = Cconc_old[s][c] = 0.01;
        const double start = mass(1);
        const int steps = static_cast<int>(0.5 * h / w1 / dt);  // t = h / (2 w1)
        for (int step = 0; step < steps; ++step) {
            computeConcCoefficientsAllSizes(FirstSurface, LastSurface);
            finishSizes(dt, 2);
            for (int s = 1; s <= 2; ++s) {
                selectSize(s);
                solveConcSize(s);
                for (int c = 1; c <= NoCells; ++c) Cconc_old[s][c] = Cconc[s][c];
            }
        }
        const double t = steps * dt;
        EXPECT_NEAR(mass(1) / start, 1.0 - w1 * t / h, 0.01);
        EXPECT_NEAR(mass(2) / start, 1.0 - w2 * t / h, 0.01);
        // Near the bed the water is still full (the dispersion of the
        // second-order front reaches it by about 1 %), at the top it is clear.
        EXPECT_NEAR(Cconc[1][grid.cell(2, 2, 1)], 0.01, scheme == 0 ? 1e-4 : 2e-4);
        EXPECT_LT(Cconc[1][grid.cell(2, 2, 20)], 1e-4);
    }
}

// --- Buoyant sizes: the top and bed terms of F 417 ------------------------------------

namespace {

struct FallCase {
    const char* name;
    int cellsPerColumn;
    std::vector<double> w;  // fall velocities, positive downwards
    int flagTSC;
    bool capToo;  // the shared Cap takes the terms as well
};

}  // namespace

// Each column has a plan area of 2 m2 (Az = 2 on every horizontal face).
// Only a size with a negative fall velocity gets terms: the top cell
// w Az 1000 (negative), the bed cell -w Az 1000; cells between them and
// columns of one cell none. Sinking and still sizes keep their rows.
TEST(ConcFallThroughTopAndBed, OnlyBuoyantSizesGetTheTopAndBedTermsByHand) {
    const FallCase cases[] = {
        {"sinking, buoyant and still sizes", 3, {0.05, -0.02, 0.0}, 2, false},
        {"one buoyant size with F 37 2 changes Cap too", 3, {-0.02}, 2, true},
        {"one buoyant size with F 37 3 keeps Cap", 3, {-0.02}, 3, false},
        {"columns of one cell have no top and bed pair", 1, {-0.02}, 2, false},
    };
    for (const FallCase& k : cases) {
        SCOPED_TRACE(k.name);
        CaseDir dir;
        BoxGrid grid({.blocks = {{2, 1}}, .cellsPerColumn = k.cellsPerColumn, .dx = 2.0, .dy = 1.0,
                      .water = 1.0 * k.cellsPerColumn});
        ASSERT_EQ(metric(), 0);
        makeSedimentSizes(k.w);
        FlagTSC = k.flagTSC;
        const int sizes = static_cast<int>(k.w.size());
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = 100.0;
            for (int s = 1; s <= sizes; ++s) CapOfSize[s][c] = 100.0 + s;
        }
        fallThroughTopAndBed();
        for (int s = 1; s <= sizes; ++s)
            for (int i : {2, 3})
                for (int level = 1; level <= k.cellsPerColumn; ++level) {
                    const int c = grid.cell(i, 2, level);
                    double term = 0.0;
                    if (k.w[s - 1] < 0 && k.cellsPerColumn > 1) {
                        if (level == k.cellsPerColumn) term = k.w[s - 1] * 2.0 * 1000.0;
                        if (level == 1) term = -k.w[s - 1] * 2.0 * 1000.0;
                    }
                    EXPECT_NEAR(CapOfSize[s][c], 100.0 + s + term, 1e-9) << "size " << s << " level " << level;
                    EXPECT_NEAR(Cap[c], 100.0 + (k.capToo ? term : 0.0), 1e-9) << "level " << level;
                }
    }
}

// Still water without turbulence, a buoyant and a sinking size in a column
// of 20 cells, 2 m deep, for the time h / (2 |w|). With F 417 the buoyant
// size stays in the column: its mass is kept, the lower half of the column
// clears and the top cell gathers what rose from it. Without it the same
// assembly lets the size out through the surface and keeps the bed cell
// full, a source that never empties. The sinking size leaves through the bed
// at its fall velocity whatever F 417 says.
TEST(ConcFallThroughTopAndBed, BuoyantSizeStaysInItsColumnAndSinkingSizeSettlesOut) {
    for (int f417 : {0, 1}) {
        SCOPED_TRACE(f417);
        CaseDir dir;
        BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 20, .dx = 1.0, .dy = 1.0, .water = 2.0});
        prepareFlow(0.0, 0.0);
        const double w = 0.001, h = 2.0, dt = 10.0;
        makeSedimentSizes({-w, w});
        FlagTSC = 3;
        for (int s = 1; s <= 2; ++s)
            for (int c = 1; c <= NoCells; ++c) Cconc[s][c] = Cconc_old[s][c] = 0.01;
        const double start = mass(1);
        const int steps = static_cast<int>(0.5 * h / w / dt);
        for (int step = 0; step < steps; ++step) {
            computeConcCoefficientsAllSizes(FirstSurface, LastSurface);
            finishSizes(dt, 2);
            if (f417 == 1) fallThroughTopAndBed();
            for (int s = 1; s <= 2; ++s) {
                selectSize(s);
                solveConcSize(s);
                for (int c = 1; c <= NoCells; ++c) Cconc_old[s][c] = Cconc[s][c];
            }
        }
        const int bed = grid.cell(2, 2, 1), top = grid.cell(2, 2, 20);
        if (f417 == 1) {
            EXPECT_NEAR(mass(1) / start, 1.0, 1e-9);
            EXPECT_LT(Cconc[1][bed], 1e-4);
            // Half the column's sediment has risen into it, on top of the
            // twentieth it held at the start.
            EXPECT_NEAR(Cconc[1][top] * Cvol[top] / start, 0.5 + 0.05, 0.02);
        } else {
            EXPECT_NEAR(Cconc[1][bed], 0.01, 1e-12);
            EXPECT_NEAR(Cconc[1][top], 0.01, 1e-4);
        }
        EXPECT_NEAR(mass(2) / start, 0.5, 0.01);
        EXPECT_LT(Cconc[2][top], 1e-4);
    }
}
