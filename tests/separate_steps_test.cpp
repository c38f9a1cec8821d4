// The separate pressure-correction and k-epsilon steps of the drivers that
// solve their equations one step at a time: one chunk gives the bits of the
// serial step, four chunks agree with it to 1e-12 (with the serial solver, so
// that only the chunked phases differ), and what each step promises its
// drivers - mass-conserving fluxes, the continuity record, the relaxation
// factor from K 3, the k floor, the timing slots, the refusal of an equation
// it does not solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/grid/metric.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Two blocks of 7 x 5 and 7 x 4 columns of 5 cells with a sloping bed and
// surface and sheared columns: four chunks cut through columns and across
// the block boundary.
BoxGridShape twoBlockChannel() {
    BoxGridShape shape;
    shape.blocks = {{7, 5}, {7, 4}};
    shape.cellsPerColumn = 5;
    shape.dx = 1.5;
    shape.dy = 0.8;
    shape.water = 2.5;
    shape.bedSlopeX = 0.01;
    shape.waterSlopeX = 0.002;
    shape.shearX = 0.15;
    return shape;
}

using Snapshot = std::vector<std::pair<std::string, std::vector<double>>>;
std::vector<double> cellsOf(const double* a) { return {a + 1, a + NoCells + 1}; }
std::vector<double> facesOf(const double* a) { return {a + 1, a + NoSurfaces + 1}; }

struct Steps {
    CaseDir dir;
    BoxGrid grid{twoBlockChannel()};
    double* correction = nullptr;  // the pressure-correction work array

    Steps() {
        correction = Cf;
        F70 = 0;  // the bed and the side edges are walls
        MetricDone = 0;
        EXPECT_EQ(metric(), 0);
        F16 = 0.02;
        F72 = 0.001;
        makeSecondNeighbourArrays();
        for (int k = 0; k < ResidualSlots; ++k) ResidualScale[k] = 1000.0;
        for (int k = 1; k <= 6; ++k) K3[k] = k == 4 ? 0.2 : k <= 3 ? 0.8 : 0.5;
        RelaxPressure = 0.2;
        MomentumRelaxation = 0.8;
        RhieChowFactor = 1.25;
    }

    // A smooth flow with a ripple that differs from cell to cell, so that a
    // chunk reading a stale neighbour or a term left out of one form shows.
    void fillFields() {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.5 + 0.1 * std::sin(0.7 * c);
            Cyvel[c] = 0.05 * std::cos(1.3 * c);
            Czvel[c] = 0.01 * std::sin(2.1 * c);
            Pres[c] = 9810.0 * (2.5 - Cz[c]) + 30.0 * std::sin(0.9 * c);
            Ckinen[c] = 0.002 * (1.0 + 0.5 * std::sin(static_cast<double>(c)));
            Cepsilon[c] = 0.0005 * (1.0 + 0.3 * std::cos(1.7 * c));
            CinvAp[c] = 1e-3 * (1.0 + 0.2 * std::sin(1.1 * c));
            Croughness[c] = 0.02 + 0.01 * std::sin(static_cast<double>(c));
            Cap[c] = Csource[c] = correction[c] = 0.0;
        }
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        Cf = correction;
        for (int k = 1; k <= 6; ++k) setMaxResidual(k, 0.0);
    }
};

struct Kernel {
    const char* name;
    std::function<void()> options;
    std::function<void()> run;
    std::function<Snapshot()> outputs;
};

Snapshot pressureOutputs() {
    return {{"Fflux", facesOf(Fflux)}, {"U", cellsOf(Cxvel)},  {"V", cellsOf(Cyvel)},
            {"W", cellsOf(Czvel)},     {"Pres", cellsOf(Pres)}, {"Cap", cellsOf(Cap)},
            {"record", {maxResidual(EquationPressure), Cont, DefMax, static_cast<double>(DefMaxCell)}}};
}

Snapshot transportOutputs(int equation) {
    return {{"k", cellsOf(Ckinen)},
            {"epsilon", cellsOf(Cepsilon)},
            {"Cap", cellsOf(Cap)},
            {"Csource", cellsOf(Csource)},
            {"residual", {maxResidual(equation)}}};
}

std::vector<Kernel> kernels() {
    return {
        {"pressure step, rigid lid, F 316 5 and F 104",
         [] {
             F316 = 5;
             F104 = 0.05;
         },
         [] { solvePressureCorrection(1); }, pressureOutputs},
        {"pressure step, free surface F 36 2 with F 296 4", [] {
             F36 = 2;
             F296 = 4;
         },
         [] { solvePressureCorrection(1); }, pressureOutputs},
        {"pressure step, free surface F 36 2 with F 296 2", [] {
             F36 = 2;
             F296 = 2;
             F17 = 5.0;
         },
         [] { solvePressureCorrection(2); }, pressureOutputs},
        {"pressure step, top-cell condition F 36 14", [] { F36 = 14; }, [] { solvePressureCorrection(1); },
         pressureOutputs},
        {"k step", [] {}, [] { solveTransportEquation(EquationK); }, [] { return transportOutputs(EquationK); }},
        {"k step, second-order scheme", [] { K6[EquationK] = 1; }, [] { solveTransportEquation(EquationK); },
         [] { return transportOutputs(EquationK); }},
        {"epsilon step", [] {}, [] { solveTransportEquation(EquationEpsilon); },
         [] { return transportOutputs(EquationEpsilon); }},
    };
}

void resetOptions() {
    F316 = 0;
    F104 = 0.0;
    F36 = 0;
    F296 = 0;
    F17 = 0.0;
    K6[EquationK] = 0;
    G50[8] = 0;
}

Snapshot runWith(Steps& s, const Kernel& k, int chunks, bool serialSolver = false) {
    resetOptions();
    s.fillFields();
    k.options();
    G50[8] = serialSolver ? 1 : 0;
    F206 = chunks;
    k.run();
    F206 = 0;
    return k.outputs();
}

bool sameBits(const Snapshot& a, const Snapshot& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i].second;
        const auto& y = b[i].second;
        if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) != 0) return false;
    }
    return true;
}

// The first entry of `got` that differs from `want` by more than `relative`
// times the larger of its own size and a thousandth of the array's largest
// value; empty when none does.
std::string firstDifference(const Snapshot& got, const Snapshot& want, double relative) {
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& x = got[i].second;
        const auto& y = want[i].second;
        double scale = 0.0;
        for (double v : y) scale = std::max(scale, std::fabs(v));
        for (std::size_t n = 0; n < y.size(); ++n) {
            const double tolerance = relative * std::max(std::fabs(y[n]), 1e-3 * scale);
            if (!(std::fabs(x[n] - y[n]) <= tolerance))
                return want[i].first + "[" + std::to_string(n + 1) + "]: " + std::to_string(x[n]) + " against " +
                       std::to_string(y[n]);
        }
    }
    return {};
}

}  // namespace

TEST(SeparateSteps, OneChunkGivesTheSerialBits) {
    Steps s;
    for (const Kernel& k : kernels()) {
        const Snapshot serial = runWith(s, k, 0);
        resetOptions();
        s.fillFields();
        k.options();
        EXPECT_FALSE(sameBits(k.outputs(), serial)) << k.name << " computed nothing";
        EXPECT_TRUE(sameBits(runWith(s, k, 1), serial)) << k.name;
    }
}

// The terms of F 316, F 296 and F 104 (pressure) and the neighbour sums
// (k, epsilon) are the same in the chunked form.
TEST(SeparateSteps, FourChunksMatchTheSerialStep) {
    Steps s;
    for (const Kernel& k : kernels()) {
        const Snapshot serial = runWith(s, k, 0);
        const Snapshot chunked = runWith(s, k, 4, true);
        EXPECT_EQ(firstDifference(chunked, serial, 1e-12), "") << k.name;
        EXPECT_TRUE(sameBits(runWith(s, k, 4, true), chunked)) << k.name << ": a second run differs";
    }
}

// With the correction solved to convergence, the corrected face fluxes leave
// no cell of the closed box with a net outflow: the step conserves mass.
TEST(SeparateSteps, ThePressureStepLeavesFluxesWithoutDefect) {
    Steps s;
    s.fillFields();
    K4[EquationPressure] = 3000;
    auto largestDefect = [] {
        double largest = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            double net = 0.0;
            for (int f = 1; f <= NoSurfaces; ++f) {
                if (Fcell1[f] == c) net += Fflux[f];
                if (Fcell2[f] == c) net -= Fflux[f];
            }
            largest = std::max(largest, std::fabs(net));
        }
        return largest;
    };
    computeSurfaceFluxes(FirstSurface, LastSurface);
    const double before = largestDefect();
    solvePressureCorrection(1);
    const double after = largestDefect();
    std::printf("largest cell defect %.3g kg/s before, %.3g after; DefMax %.3g in cell %d\n", before, after,
                DefMax, DefMaxCell);
    EXPECT_GT(before, 1.0);
    EXPECT_LT(after, 1e-6 * before);
    // The record holds the defect the step corrected.
    EXPECT_NEAR(DefMax, before, 1e-9 * before);
    EXPECT_GE(DefMaxCell, 1);
    EXPECT_LE(DefMaxCell, NoCells);
}

// The k step relaxes with K 3 value 5 at every call, whatever the working
// factor RelaxKinen holds (a flush halves that one).
TEST(SeparateSteps, TheTransportStepRelaxesWithK3) {
    Steps s;
    const Kernel k{"k", [] {}, [] { solveTransportEquation(EquationK); }, [] { return transportOutputs(EquationK); }};
    RelaxKinen = 0.5;
    const Snapshot working = runWith(s, k, 0);
    RelaxKinen = 0.05;
    EXPECT_TRUE(sameBits(runWith(s, k, 0), working));
    K3[EquationK] = 0.25;
    EXPECT_FALSE(sameBits(runWith(s, k, 0), working));
}

// k is raised to its floor F 138 after the solve; epsilon has no floor in
// this step.
TEST(SeparateSteps, KIsFlooredAndEpsilonIsNot) {
    Steps s;
    s.fillFields();
    F138 = 0.5;  // above every k of the field
    solveTransportEquation(EquationK);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Ckinen[c], 0.5) << c;
    solveTransportEquation(EquationEpsilon);
    for (int c = 1; c <= NoCells; ++c) EXPECT_LT(Cepsilon[c], 0.5) << c;
}

// Each equation stamps its seven timing slots in order: k 18..24, epsilon
// 27..33 (the last slot of the table).
TEST(SeparateSteps, TheTransportStepStampsItsTimingSlots) {
    Steps s;
    s.fillFields();
    for (int k = 0; k < OmpTimeSlots; ++k) OmpTimes[k] = 0.0;
    solveTransportEquation(EquationK);
    solveTransportEquation(EquationEpsilon);
    for (int first : {18, 27})
        for (int slot = first; slot < first + 7; ++slot) {
            EXPECT_GT(OmpTimes[slot], 0.0) << slot;
            if (slot > first) {
                EXPECT_GE(OmpTimes[slot], OmpTimes[slot - 1]) << slot;
            }
        }
    EXPECT_GE(OmpTimes[27], OmpTimes[24]);
    EXPECT_EQ(OmpTimes[25], 0.0);
    EXPECT_EQ(OmpTimes[26], 0.0);
}

// Only k (5) and epsilon (6) are solved; any other number is refused with a
// line in "zidido" and changes nothing.
TEST(SeparateSteps, TheTransportStepRefusesOtherEquations) {
    Steps s;
    for (int equation : {0, 1, 4, 7}) {
        s.fillFields();
        Equation = EquationU;
        const std::vector<double> k = cellsOf(Ckinen), eps = cellsOf(Cepsilon);
        solveTransportEquation(equation);
        EXPECT_EQ(Equation, EquationU) << equation;
        EXPECT_EQ(cellsOf(Ckinen), k) << equation;
        EXPECT_EQ(cellsOf(Cepsilon), eps) << equation;
        EXPECT_NE(s.dir.read("zidido").find("not equation " + std::to_string(equation) + "\n"), std::string::npos)
            << equation;
    }
}

// A scheme code above 9 for k or epsilon keeps the upwind coefficients and
// adds the higher-order part of the convective flux to the source, as for the
// velocities (before, such a code left the equation at first order without a
// word). With code 17 (no limiter) the source differs from the upwind one by
// the linear-upwind correction of every face: the face value is the upwind
// cell's value plus half its step from the cell beyond, worked out here from
// the fluxes and the values. Cells whose value is fixed (the wall epsilon)
// are left out.
TEST(SeparateSteps, HigherOrderSchemeCodesOfKAndEpsilonAddTheirCorrection) {
    struct Row {
        const char* name;
        int equation;
        std::function<void()> step;
    };
    const Row rows[] = {
        {"k step", EquationK, [] { solveTransportEquation(EquationK); }},
        {"epsilon step", EquationEpsilon, [] { solveTransportEquation(EquationEpsilon); }},
        {"main driver's k and epsilon (epsilon's source)", EquationEpsilon, [] { solveTurbulence(1); }},
    };
    for (const Row& r : rows) {
        Steps s;
        RelaxKinen = RelaxEpsilon = 0.5;  // the main driver's working factors
        const auto fill = [&s] {
            s.fillFields();
            for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 400.0 * std::sin(0.37 * f);
        };
        fill();
        const double* phi = r.equation == EquationK ? Ckinen : Cepsilon;
        std::vector<double> expected(static_cast<std::size_t>(NoCells) + 1, 0.0);
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            if (c1 <= 0 || c2 <= 0) continue;
            const double flux = Fflux[f];
            const int upwind = flux > 0.0 ? c1 : c2, beyond = flux > 0.0 ? FfarCell1[f] : FfarCell2[f];
            if (beyond <= 0) continue;
            const double carried = flux * 0.5 * (phi[upwind] - phi[beyond]);
            expected[c1] -= carried;
            expected[c2] += carried;
        }
        K6[r.equation] = 0;
        r.step();
        const std::vector<double> upwind = cellsOf(Csource);
        const std::vector<double> fixed = cellsOf(Cap);
        fill();
        K6[r.equation] = 17;
        r.step();
        const std::vector<double> corrected = cellsOf(Csource);
        double largest = 0.0;
        int compared = 0;
        for (int c = 1; c <= NoCells; ++c) {
            if (fixed[c - 1] >= 1e15) continue;
            ++compared;
            largest = std::max(largest, std::fabs(expected[c]));
            EXPECT_NEAR(corrected[c - 1] - upwind[c - 1], expected[c], 1e-9 * (std::fabs(upwind[c - 1]) + 1e-6))
                << r.name << ", cell " << c;
        }
        EXPECT_GT(compared, NoCells / 4) << r.name;  // the wall cells of epsilon are fixed
        EXPECT_GT(largest, 1e-3) << r.name;  // the correction is no rounding
    }
}

// The k and epsilon assemblies leave the six neighbour coefficients
// uncleared only where the face loop writes every one of them. A cell side
// that no face writes (here a wall face whose side code is taken away, the
// grid marked as changed) must come out 0, not with what the equation
// solved before left there; on the sound grid nothing of that is left
// anywhere. Serial and on four chunks, the separate step and the main
// driver's (its one-region form).
TEST(SeparateSteps, ANeighbourCoefficientThatNoFaceWritesIsCleared) {
    struct Row {
        const char* name;
        std::function<void()> step;
    };
    const Row rows[] = {
        {"k step", [] { solveTransportEquation(EquationK); }},
        {"main driver's k and epsilon", [] { solveTurbulence(1); }},
    };
    for (const Row& r : rows)
        for (int chunks : {0, 4}) {
            SCOPED_TRACE(std::string(r.name) + ", chunks " + std::to_string(chunks));
            Steps s;
            RelaxKinen = RelaxEpsilon = 0.5;
            const auto stepWithStaleCoefficients = [&] {
                s.fillFields();
                for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a + 1, a + NoCells + 1, 7.0);
                F206 = chunks;
                r.step();
                F206 = 0;
            };
            stepWithStaleCoefficients();
            for (double* a : {Cae, Caw, Can, Cas, Cat, Cab})
                for (int c = 1; c <= NoCells; ++c) ASSERT_NE(a[c], 7.0) << c;
            // An east wall face that writes no coefficient any more.
            int face = 0;
            for (int f = 1; f <= NoSurfaces && face == 0; ++f)
                if (Fcell1[f] > 0 && Fcell2[f] <= 0 && Ftype1[f] == SideE) face = f;
            ASSERT_GT(face, 0);
            const int cell = Fcell1[face];
            Ftype1[face] = 0;
            markGridChanged();
            stepWithStaleCoefficients();
            EXPECT_EQ(Cae[cell], 0.0);
            for (int c = 1; c <= NoCells; ++c) {
                if (c != cell) {
                    EXPECT_NE(Cae[c], 7.0) << c;
                }
            }
            Ftype1[face] = SideE;
            markGridChanged();
        }
}
