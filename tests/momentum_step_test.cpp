// The momentum step of the F 328 driver: agreement with the main driver's U
// step, the reuse of the group's coefficients, the equations it builds, the
// block steps by inner iteration, a lake at rest, and the chunked phases
// against the serial ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/solver/equation.h"
#include "engine/flow/momentum_step.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/still_lake.h"

namespace {

std::vector<double> cellsOf(const double* a) { return {a + 1, a + NoCells + 1}; }

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The largest |a - b| relative to the largest |b|.
double relativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double scale = 1e-300, diff = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        scale = std::max(scale, std::fabs(b[i]));
        diff = std::max(diff, std::fabs(a[i] - b[i]));
    }
    return diff / scale;
}

struct StepResult {
    std::vector<double> u, v, w, invAp;
    double residual[4] = {0, 0, 0, 0};
};

StepResult resultNow() {
    StepResult r{cellsOf(Cxvel), cellsOf(Cyvel), cellsOf(Czvel), cellsOf(CinvAp)};
    for (int e = 1; e <= 3; ++e) r.residual[e] = maxResidual(e);
    return r;
}

// A small channel run a few outer iterations by the main driver, so that the
// state has developed flow, fluxes and viscosities.
void writeSmallChannel(const CaseDir& dir, const std::string& extra = "") {
    ChannelCase channel;
    channel.columnsI = 6;
    channel.columnsJ = 2;
    channel.levels = 5;
    channel.length = 12.0;
    channel.width = 4.0;
    channel.extra = "K 1 4 4\nF 16 0.05\n" + extra;
    writeChannelCase(dir, channel);
}

}  // namespace

// From the same state, one momentum step gives the U of the main driver's
// step bit for bit, with its inverse central coefficients and residual.
TEST(MomentumStep, AgreesWithTheMainDriversUStep) {
    CaseDir dir;
    writeSmallChannel(dir);
    runGridAndWaterFlow();
    ASSERT_GT(NoCells, 0) << dir.read("zidido");
    solveMomentumStep(1);
    const StepResult main = resultNow();

    runGridAndWaterFlow();
    solveMomentumEquations(1);
    const StepResult step = resultNow();

    EXPECT_TRUE(sameBits(step.u, main.u)) << relativeDifference(step.u, main.u);
    EXPECT_TRUE(sameBits(step.invAp, main.invAp)) << relativeDifference(step.invAp, main.invAp);
    EXPECT_EQ(step.residual[1], main.residual[1]);
    EXPECT_GT(main.residual[1], 0.0);
    // V and W take U's coefficients where the main driver assembles its own
    // from the same fluxes: the same numbers.
    EXPECT_TRUE(sameBits(step.v, main.v)) << relativeDifference(step.v, main.v);
    EXPECT_TRUE(sameBits(step.w, main.w)) << relativeDifference(step.w, main.w);
    // The flow moved: the comparison is not between two unchanged fields.
    double fastest = 0.0;
    for (double u : main.u) fastest = std::max(fastest, std::fabs(u));
    EXPECT_GT(fastest, 0.1);
}

// V and W keep the coefficients of the equation before them while their
// convection scheme is the same; another scheme is assembled again, with
// the main assembly. The fourth value of F 69 stops after V.
TEST(MomentumStep, ReusesTheGroupsCoefficients) {
    CaseDir dir;
    writeSmallChannel(dir);
    struct Case {
        int k6[4];
        int f69;
        int assemblies;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 1},  // U's coefficients serve V and W
        {{0, 0, 1, 1}, 0, 2},  // V assembled again, W keeps V's
        {{0, 0, 1, 0}, 0, 3},  // V, and W again
        {{0, 0, 1, 0}, 1, 2},  // only U and V built
    };
    for (const Case& k : cases) {
        runGridAndWaterFlow();
        for (int e = 1; e <= 3; ++e) K6[e] = k.k6[e];
        F69_4 = k.f69;
        setMaxResidual(EquationW, 12345.0);
        const std::vector<double> w = cellsOf(Czvel);
        const int before = momentumStepAssemblies();
        solveMomentumEquations(1);
        const std::string what = "K 6 " + std::to_string(k.k6[1]) + std::to_string(k.k6[2]) +
                                 std::to_string(k.k6[3]) + ", F 69 " + std::to_string(k.f69);
        EXPECT_EQ(momentumStepAssemblies() - before, k.assemblies) << what;
        if (k.f69 != 0) {
            EXPECT_EQ(maxResidual(EquationW), 12345.0) << what;
            EXPECT_TRUE(sameBits(cellsOf(Czvel), w)) << what;
            // V's coefficients are those of the main assembly in its
            // second-order mode, from the same fluxes.
            std::vector<std::vector<double>> kept;
            for (const double* a : {Cae, Caw, Can, Cas, Cat, Cab}) kept.push_back(cellsOf(a));
            Equation = EquationV;
            Cf = Cyvel;
            computeCoefficients(FirstSurface, LastSurface);
            int n = 0;
            for (const double* a : {Cae, Caw, Can, Cas, Cat, Cab})
                EXPECT_TRUE(sameBits(cellsOf(a), kept[n++])) << what << ", side " << n;
        } else {
            EXPECT_NE(maxResidual(EquationW), 12345.0) << what;
        }
    }
}

// The block steps of K 5 by inner iteration: 2 and 3 (the block correction)
// and 11 and 12 (the two-dimensional block step) run at the first inner
// iteration only, so at the second one the result is that of K 5 = 0.
TEST(MomentumStep, BlockStepsFollowTheInnerIteration) {
    CaseDir dir;
    writeSmallChannel(dir);
    auto stepWith = [](int code, int inner) {
        runGridAndWaterFlow();
        K5[EquationU] = K5[EquationV] = K5[EquationW] = code;
        Iter = 1;
        solveMomentumEquations(inner);
        return resultNow();
    };
    const StepResult plain = stepWith(0, 2);
    for (int code : {2, 3, 11, 12}) {
        const StepResult r = stepWith(code, 2);
        EXPECT_TRUE(sameBits(r.u, plain.u) && sameBits(r.v, plain.v) && sameBits(r.w, plain.w)) << "K 5 = " << code;
    }
    // The correction does act at the first inner iteration.
    const StepResult first = stepWith(0, 1);
    const StepResult corrected = stepWith(2, 1);
    EXPECT_FALSE(sameBits(corrected.u, first.u));
}

// A closed basin with a sloping bed, still water and the hydrostatic
// pressure stays still through the momentum step alone.
TEST(MomentumStep, LakeAtRestStaysAtRest) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{6, 5}};
    shape.cellsPerColumn = 4;
    shape.dx = 2.0;
    shape.dy = 1.5;
    shape.water = 3.0;
    shape.bedSlopeX = 0.1;
    shape.bedSlopeY = 0.04;
    BoxGrid grid(shape);
    // One call of the main driver sets up the run (metrics, references).
    runStillLake(1, 1);
    ASSERT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    // The weight of the water above each centre, from the top cells down.
    for (int top = 1; top <= NoCells; ++top) {
        if (Ccellt[top] != 0) continue;
        double d = 0.0;
        for (int c = top; c >= 1 && c <= NoCells; c = Ccellb[c]) {
            d += Ckdist[c];
            Pres[c] = 9810.0 * d;
            d += Ckdist[c];
        }
    }
    double fastest = 0.0;
    for (int call = 1; call <= 200; ++call) {
        solveMomentumEquations(1);
        for (int c = 1; c <= NoCells; ++c)
            fastest = std::max({fastest, std::fabs(Cxvel[c]), std::fabs(Cyvel[c]), std::fabs(Czvel[c])});
    }
    EXPECT_LT(fastest, 1e-9);
}

// --- The chunked phases ------------------------------------------------------------

namespace {

struct Variant {
    const char* what;
    std::string control;  // further control lines of the channel
    bool lists;           // multi-neighbour lists on some east sides (F 137)
    int soilBlockGradients = 0;  // F 236, set after the run
};

// One step of the channel in the variant with `chunks` chunks; the solve is
// kept serial (ninth value of G 50) so that only the driver's phases differ.
StepResult chunkedStep(const Variant& v, int chunks) {
    runGridAndWaterFlow();
    G50[8] = 1;
    F236 = v.soilBlockGradients;
    if (v.lists) {
        F137 = 1;
        makeMultiNeighbourLists();
        for (int c = 1; c <= NoCells; ++c) {
            CmultiCountE[c] = 0;
            if (c % 3 != 0 || Ccelle[c] < 1) continue;
            CmultiCountE[c] = 1;
            CmultiCellE[c][0] = Ccelle[c];
            CmultiAnbE[c][0] = 40.0 + c;
        }
    }
    F206 = chunks;
    const int method = F114;
    solveMomentumEquations(1);
    // The soil-block gradients give F 114 back (and skip a block 2 that the
    // grid does not have).
    EXPECT_EQ(F114, method) << v.what;
    return resultNow();
}

void expectClose(const StepResult& got, const StepResult& want, const std::string& what, double tolerance) {
    EXPECT_LE(relativeDifference(got.u, want.u), tolerance) << what << ": U";
    EXPECT_LE(relativeDifference(got.v, want.v), tolerance) << what << ": V";
    EXPECT_LE(relativeDifference(got.w, want.w), tolerance) << what << ": W";
    EXPECT_LE(relativeDifference(got.invAp, want.invAp), tolerance) << what << ": CinvAp";
    for (int e = 1; e <= 3; ++e)
        EXPECT_LE(std::fabs(got.residual[e] - want.residual[e]), tolerance * std::fabs(want.residual[e]))
            << what << ": residual " << e;
}

bool sameResult(const StepResult& a, const StepResult& b) {
    return sameBits(a.u, b.u) && sameBits(a.v, b.v) && sameBits(a.w, b.w) && sameBits(a.invAp, b.invAp) &&
           std::memcmp(a.residual, b.residual, sizeof a.residual) == 0;
}

}  // namespace

// One chunk gives the serial bits, four chunks the serial values to 1e-12,
// and four chunks the same bits run after run: with the time term after the
// relaxation (F 74), with multi-neighbour lists (F 137) and with the
// soil-block pressure gradients (F 236).
TEST(MomentumStep, ChunkedPhasesGiveTheSerialResult) {
    CaseDir dir;
    const Variant variants[] = {
        {"steady", "", false},
        {"transient, time term after the relaxation", "F 17 2.0\nF 74 1\n", false},
        {"multi-neighbour lists", "", true},
        {"block-wise pressure gradients", "", false, 1},
    };
    for (const Variant& v : variants) {
        writeSmallChannel(dir, v.control);
        const StepResult serial = chunkedStep(v, 0);
        const StepResult one = chunkedStep(v, 1);
        const StepResult four = chunkedStep(v, 4);
        const StepResult again = chunkedStep(v, 4);
        EXPECT_TRUE(sameResult(one, serial)) << v.what;
        expectClose(four, serial, v.what, 1e-12);
        EXPECT_TRUE(sameResult(again, four)) << v.what;
    }
}

// F 291 = 1: after the solve, cells whose bed column is over 1.1 times wider
// than their bottom face keep half of the previous time step's value.
TEST(MomentumStep, NarrowedColumnsBlendWithThePreviousTimeStep) {
    CaseDir dir;
    writeSmallChannel(dir, "F 17 2.0\n");
    auto stepWith = [](int option) {
        runGridAndWaterFlow();
        BedMake();
        for (int c = 1; c <= NoCells; ++c) Cxvel_old[c] = 0.3 + 0.001 * c;
        // Every third bed column is wider than its cells' bottom faces.
        for (int c = 1; c <= NoCells; ++c) {
            const int b = Cbedcell[c];
            if (Ccellb[c] == 0) Barea[b] = FvecZ[Csurfb[c]] * (b % 3 == 0 ? 1.2 : 1.0);
        }
        F291 = option;
        solveMomentumEquations(1);
        return cellsOf(Cxvel);
    };
    const std::vector<double> plain = stepWith(0);
    const std::vector<double> blended = stepWith(1);
    int narrowed = 0;
    for (int c = 1; c <= NoCells; ++c) {
        const bool wide = Cbedcell[c] % 3 == 0;
        narrowed += wide ? 1 : 0;
        const double want = wide ? 0.5 * plain[c - 1] + 0.5 * Cxvel_old[c] : plain[c - 1];
        EXPECT_EQ(blended[c - 1], want) << "cell " << c;
    }
    EXPECT_GT(narrowed, 0);
}

// The debug cell is dumped once per equation, before its solve, at the
// iteration after F 218 and the first two inner iterations only.
TEST(MomentumStep, DumpsTheDebugCellInTheFirstTwoInnerIterations) {
    CaseDir dir;
    writeSmallChannel(dir);
    struct Case {
        int cell, inner, iterAfter, dumps;
    };
    const Case cases[] = {{7, 2, 1, 3}, {7, 3, 1, 0}, {0, 1, 1, 0}, {7, 1, 2, 0}};
    for (const Case& k : cases) {
        runGridAndWaterFlow();
        cellno = k.cell;
        F218 = 5;
        Iter = F218 + k.iterAfter;
        dir.write("zidido", "");
        solveMomentumEquations(k.inner);
        int dumps = 0;
        const std::string text = dir.read("zidido");
        for (std::size_t at = text.find("Bugtrap, values"); at != std::string::npos;
             at = text.find("Bugtrap, values", at + 1))
            ++dumps;
        EXPECT_EQ(dumps, k.dumps) << "cell " << k.cell << ", inner iteration " << k.inner;
        if (k.dumps == 3) {
            for (int e = 1; e <= 3; ++e)
                EXPECT_NE(text.find("cellno = 7, Equation = " + std::to_string(e) + ", InnerIter = 2"),
                          std::string::npos);
        }
    }
}
