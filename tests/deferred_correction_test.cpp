// The deferred correction of the limiter schemes: a step carried along a row
// of cells through the engine's coefficients, correction and solver (bounded
// for the TVD limiters, an undershoot for linear upwind, a sharper front than
// upwind), second-order accuracy on a smooth profile, the settling flux of
// the concentration, and the cases that add nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/friction_sources.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/flow/source_terms.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_sizes.h"

namespace {

// A row of n cells of width h (1 m high and deep), numbered along the row,
// with flux `flux` through every interior face and out of the last cell;
// equation k with scheme code `code`, no diffusion.
void row(int n, double h, double flux, int code) {
    BoxGrid grid({.blocks = {{n, 1}}, .cellsPerColumn = 1, .dx = h, .dy = 1.0, .water = 1.0});
    ASSERT_EQ(metric(), 0);
    for (int c = 1; c <= n; ++c) {
        ASSERT_EQ(Ccelle[c], c < n ? c + 1 : 0);
        CnutH[c] = CnutV[c] = 0.0;
        Fflux[Csurfe[c]] = flux;
    }
    F72 = 0.0;
    Equation = EquationK;
    K6[EquationK] = code;
}

// --- A step carried along the row ----------------------------------------------------

struct StepRun {
    double lowest = 0.0, highest = 0.0;  // over every step's end
    int front = 0;                       // cells between 0.1 and 0.9 at the end
    std::vector<double> last;
};

int frontWidth(const std::vector<double>& phi) {
    return static_cast<int>(std::count_if(phi.begin() + 1, phi.end(), [](double v) { return v > 0.1 && v < 0.9; }));
}

// 100 cells of 1 m3, 1000 kg/s through 1 m2 faces, implicit steps of 0.5 s
// (Courant 0.5); the first cell is held at 1. Within a step the correction
// is formed again from the newest values until they settle.
StepRun carryStep(int code, int steps) {
    const int n = 100;
    row(n, 1.0, 1000.0, code);
    Cf = Ckinen;
    std::fill(Ckinen, Ckinen + n + 1, 0.0);
    Ckinen[1] = 1.0;
    const double transient = 1000.0 * 1.0 / 0.5;
    StepRun run{1.0, 0.0, 0, {}};
    for (int step = 0; step < steps; ++step) {
        const std::vector<double> old(Ckinen, Ckinen + n + 1);
        std::fill(Cae, Cae + n + 1, 0.0);
        std::fill(Caw, Caw + n + 1, 0.0);
        computeCoefficients(FirstSurface, LastSurface);
        for (int c = 1; c <= n; ++c) Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c] + transient;
        // The outflow of the last cell leaves through its boundary face.
        Cap[n] += 1000.0;
        Cap[1] = 1e20;
        for (int pass = 0; pass < 200; ++pass) {
            const std::vector<double> before(Ckinen, Ckinen + n + 1);
            for (int c = 1; c <= n; ++c) Csource[c] = transient * old[c];
            Csource[1] = 1e20;
            addDeferredCorrection(FirstSurface, LastSurface);
            solveGaussSeidel(1, n, 2);
            double change = 0.0;
            for (int c = 1; c <= n; ++c) change = std::max(change, std::fabs(Ckinen[c] - before[c]));
            if (change < 1e-12) break;
        }
        for (int c = 1; c <= n; ++c) {
            run.lowest = std::min(run.lowest, Ckinen[c]);
            run.highest = std::max(run.highest, Ckinen[c]);
        }
    }
    run.last.assign(Ckinen, Ckinen + n + 1);
    run.front = frontWidth(run.last);
    return run;
}

TEST(DeferredCorrection, TvdLimitersCarryAStepWithoutNewExtremesAndSharperThanUpwind) {
    struct Bound {
        int code;
        double tolerance;
    };
    for (const Bound& b : {Bound{13, 1e-9}, Bound{14, 1e-9}, Bound{15, 1e-9}, Bound{16, 1e-9}, Bound{19, 1e-9},
                           Bound{12, 1e-8}}) {
        CaseDir dir;
        const StepRun run = carryStep(b.code, 60);
        EXPECT_GE(run.lowest, -b.tolerance) << "code " << b.code;
        EXPECT_LE(run.highest, 1.0 + b.tolerance) << "code " << b.code;
        EXPECT_LE(run.front, 12) << "code " << b.code;
        EXPECT_GE(run.front, 2) << "code " << b.code;
    }
}

TEST(DeferredCorrection, UpwindMatchesTheImplicitRecursionAndLinearUpwindUndershoots) {
    // Code 18 adds nothing: implicit upwind, phi_i = (2 phi_i(old) + phi_i-1) / 3
    // from the held first cell on.
    {
        CaseDir dir;
        const StepRun run = carryStep(18, 60);
        std::vector<double> phi(101, 0.0);
        phi[1] = 1.0;
        for (int step = 0; step < 60; ++step)
            for (int c = 2; c <= 100; ++c) phi[c] = (2.0 * phi[c] + phi[c - 1]) / 3.0;
        for (int c = 1; c <= 100; ++c) EXPECT_NEAR(run.last[c], phi[c], 1e-12) << "cell " << c;
        EXPECT_EQ(run.front, frontWidth(phi));
        EXPECT_GE(run.front, 16);
    }
    {
        CaseDir dir;
        const StepRun run = carryStep(17, 60);
        EXPECT_LT(run.lowest, -0.02);
    }
}

// --- Accuracy on a smooth profile ----------------------------------------------------

// phi = sin(x) at the cell centres of a row over 0..1.2 (n cells), F = 1: the
// net convective outflow of a cell is the upwind part F (phi_i - phi_i-1)
// less the correction's source; its largest difference, over the cells whose
// two faces both have a far-upwind cell, from the exact F (sin(x_i+1/2) -
// sin(x_i-1/2)), divided by h.
double smoothError(int code, int n) {
    CaseDir dir;
    const double h = 1.2 / n;
    row(n, h, 1.0, code);
    for (int c = 1; c <= n; ++c) Ckinen[c] = std::sin((c - 0.5) * h);
    std::fill(Csource, Csource + n + 1, 0.0);
    addDeferredCorrection(FirstSurface, LastSurface);
    double worst = 0.0;
    for (int c = 3; c <= n - 1; ++c) {
        const double net = (Ckinen[c] - Ckinen[c - 1]) - Csource[c];
        const double exact = std::sin(c * h) - std::sin((c - 1) * h);
        worst = std::max(worst, std::fabs(net - exact) / h);
    }
    return worst;
}

TEST(DeferredCorrection, LimitersAreSecondOrderOnASmoothProfileAndUpwindFirstOrder) {
    for (int code : {10, 11, 12, 13, 14, 15, 16, 17, 19}) {
        const double coarse = smoothError(code, 40), fine = smoothError(code, 80);
        // At least second order; the limiters that follow 0.25 + 0.75 r near
        // r = 1 come out better still.
        EXPECT_GT(coarse / fine, 3.4) << "code " << code;
    }
    const double coarse = smoothError(18, 40), fine = smoothError(18, 80);
    EXPECT_NEAR(coarse / fine, 2.0, 0.2);
}

// --- Single faces by hand --------------------------------------------------------------

TEST(DeferredCorrection, CorrectionOfOneFaceByHand) {
    // Cells 1..4 with 0, 1, 3, 4 and F = 2: face 2-3 has C = 2, U = 1, D = 3,
    // r = 2; face 3-4 has C = 3, U = 2, r = 0.5. Code 16 (psi = min(r, 1)):
    // x(2-3) = 0.5 x 2 x 1 x 1 = 1, x(3-4) = 0.5 x 2 x 0.5 x 2 = 1. Reversed
    // flow F = -2: face 2-3 has C = 3, U = 4, D = 2, r = 2, x = 0.5 x -2 x 1 x
    // -1 = 1; face 1-2 has C = 2, U = 3, r = 0.5, x = 0.5 x -2 x 0.5 x -2 = 1.
    struct Case {
        double flux;
        std::vector<double> expected;
    };
    for (const Case& k : {Case{2.0, {0, 0, -1, 0, 1}}, Case{-2.0, {0, -1, 0, 1, 0}}}) {
        CaseDir dir;
        row(4, 1.0, k.flux, 16);
        const double phi[5] = {0, 0, 1, 3, 4};
        std::copy(phi, phi + 5, Ckinen);
        std::fill(Csource, Csource + 5, 0.0);
        addDeferredCorrection(FirstSurface, LastSurface);
        for (int c = 1; c <= 4; ++c) EXPECT_DOUBLE_EQ(Csource[c], k.expected[c]) << "F " << k.flux << ", cell " << c;
    }
}

TEST(DeferredCorrection, CasesThatAddNothing) {
    struct Case {
        const char* name;
        int equation;
        int code;
        bool uniform;
    };
    const Case cases[] = {
        {"uniform phi", EquationK, 16, true},
        {"code 18", EquationK, 18, false},
        {"pressure correction", EquationPressure, 16, false},
        {"scalar", 8, 16, false},
        {"plain power-law code 25", EquationK, 25, false},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        row(6, 1.0, 3.0, k.code);
        Equation = k.equation;
        K6[EquationPressure] = K6[8] = k.code;
        for (int c = 1; c <= 6; ++c) Ckinen[c] = k.uniform ? 2.5 : c * c;
        std::fill(Csource, Csource + 7, 0.5);
        addDeferredCorrection(FirstSurface, LastSurface);
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(Csource[c], 0.5) << k.name << ", cell " << c;
        // Only the code without a limiter is named, once per run.
        addDeferredCorrection(FirstSurface, LastSurface);
        const std::vector<std::string> lines = dir.exists("zidido") ? dir.lines("zidido") : std::vector<std::string>{};
        if (k.code == 25) {
            ASSERT_EQ(lines.size(), 1u) << k.name;
            EXPECT_NE(lines[0].find("Scheme code 25"), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find("upwind"), std::string::npos) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << k.name;
        }
    }
}

TEST(DeferredCorrection, FirstCellOfALineGivesNoCorrection) {
    // Only the face between cells 1 and 2 carries flux; cell 1 starts the
    // line, so there is no far-upwind cell.
    CaseDir dir;
    row(4, 1.0, 0.0, 17);
    Fflux[Csurfe[1]] = 5.0;
    for (int c = 1; c <= 4; ++c) Ckinen[c] = c;
    std::fill(Csource, Csource + 5, 0.0);
    addDeferredCorrection(FirstSurface, LastSurface);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(Csource[c], 0.0) << "cell " << c;
}

// --- Van Leer's limiter in the face loop and in chunks ----------------------------------

// Van Leer's limiter, the k and epsilon equations' usual one, has a face loop
// of its own. On a box grid with fluxes of either sign and none, faces
// without a far-upwind cell and values where the limiter is undefined
// (r = -1 along a line of alternating values, psi taken as 0), every source
// must have the bits of the faces' corrections formed one by one with the
// limiter of code 14 and added in face order: on one thread and in the
// chunks of F 206 (each face's correction into a face array, then each
// cell's sum).
TEST(DeferredCorrection, VanLeerHasTheBitsOfTheFaceLoopOnOneThreadAndInChunks) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{6, 5}}, .cellsPerColumn = 7, .dx = 1.0, .dy = 0.8, .water = 3.5});
    ASSERT_EQ(metric(), 0);
    Equation = EquationK;
    K6[EquationK] = 14;
    // Alternating values up the columns of one half, scattered ones elsewhere.
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = c <= NoCells / 2 ? (c % 2 ? 1.0 : 2.0) : 0.01 * ((c * 37) % 23);
    for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = 0.7 * ((s * 13) % 7 - 3);
    const double start = 0.25;
    std::vector<double> expected(static_cast<std::size_t>(NoCells) + 1, start);
    int undefined = 0, skipped = 0;
    for (int s = FirstSurface; s <= LastSurface; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        if (c1 <= 0 || c2 <= 0) continue;
        const double flux = Fflux[s];
        int c, u, d;
        if (flux > 0.0 && FfarCell1[s] > 0) {
            c = c1, u = FfarCell1[s], d = c2;
        } else if (flux < 0.0 && FfarCell2[s] > 0) {
            c = c2, u = FfarCell2[s], d = c1;
        } else {
            ++skipped;
            continue;
        }
        const double step = Ckinen[c] - Ckinen[u];
        const double r = (Ckinen[d] - Ckinen[c]) / (step + 1e-30);
        if (r == -1.0) ++undefined;
        const double x = 0.5 * flux * limiterValue(14, r) * step;
        expected[c1] -= x;
        expected[c2] += x;
    }
    ASSERT_GT(undefined, 0);
    ASSERT_GT(skipped, 0);
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (int chunks : {0, 3}) {
        F206 = chunks;
        std::fill(Csource, Csource + NoCells + 1, start);
        addDeferredCorrection(FirstSurface, LastSurface);
        for (int c = 1; c <= NoCells; ++c)
            EXPECT_EQ(bits(Csource[c]), bits(expected[static_cast<std::size_t>(c)])) << "F 206 " << chunks << ", cell " << c;
    }
    F206 = 0;
}

// --- Concentration --------------------------------------------------------------------

TEST(DeferredCorrection, SettlingGivesAHorizontalFaceWithoutWaterFluxItsCorrection) {
    // A column of four 1 m cells with concentrations 1, 2, 4, 8 from the bed
    // up, no water flux, fall velocity 0.01 m/s: every horizontal face carries
    // F = -1000 x 0.01 x 1 = -10 downwards. Face 1-2: C = 2, U = 3, D = 1,
    // r = (1 - 2) / (2 - 4) = 0.5, psi = 0.5 (code 16), x = 0.5 x -10 x 0.5 x
    // -2 = 5. Face 2-3: C = 3, U = 4, r = 0.5, x = 10. Face 3-4 has no cell
    // above 4: nothing.
    for (int sizes : {1, 2}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 4, .water = 4.0});
        ASSERT_EQ(metric(), 0);
        makeSedimentSizes(std::vector<double>(sizes, 0.01));
        F63 = 16;
        selectSize(sizes);
        for (int c = 1; c <= 4; ++c) Cconc[sizes][c] = std::pow(2.0, c - 1);
        for (int s = 0; s <= sizes; ++s) std::fill(Csourcem[s], Csourcem[s] + 5, 0.0);
        std::fill(Csource, Csource + 5, 0.0);
        addDeferredCorrection(FirstSurface, LastSurface);
        const double expected[5] = {0, -5, -5, 10, 0};
        double* target = sizes > 1 ? Csourcem[sizes] : Csource;
        double* untouched = sizes > 1 ? Csource : Csourcem[1];
        for (int c = 1; c <= 4; ++c) {
            EXPECT_DOUBLE_EQ(target[c], expected[c]) << sizes << " sizes, cell " << c;
            EXPECT_EQ(untouched[c], 0.0) << sizes << " sizes, cell " << c;
        }
    }
}

}  // namespace
