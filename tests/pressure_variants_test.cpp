// The variants of the pressure-velocity coupling of the main driver (F 171)
// on whole channel cases: the solutions they reach against the plain SIMPLE
// step, and what each variant leaves in the residual and continuity record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/solver/equation.h"
#include "engine/solver/parallel/solver_range.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/blocks.h"
#include "engine/state/structured_grid.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"

namespace {

// The plug-flow channel of the driver checks: 20 m x 4 m x 1 m, walls without
// friction, 2 m3/s.
ChannelCase plugChannel(const std::string& extra) {
    ChannelCase channel;
    channel.levels = 4;
    channel.frictionless = true;
    channel.extra = "K 1 400 400\n" + extra;
    return channel;
}

// The net outflow of cell c through its six faces, summed by hand.
double handDefect(int c) {
    auto flux = [](int f) { return f > 0 ? Fflux[f] : 0.0; };
    return -(flux(Csurfe[c]) - flux(Csurfw[c]) + flux(Csurfn[c]) - flux(Csurfs[c]) + flux(Csurft[c]) -
             flux(Csurfb[c]));
}

}  // namespace

TEST(PressureVariants, ExplicitUpdateSetsOnlyTheContinuityResidual) {
    CaseDir dir;
    // The predicted field of a converged run is the start of the update.
    writeChannelCase(dir, plugChannel("F 171 2\n"));
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    ASSERT_TRUE(PseudoU && PseudoV && PseudoW);
    F171 = 5;
    const double kept[4] = {0, 0.125, 0.25, 0.375};
    for (int e = 1; e <= 3; ++e) setMaxResidual(e, kept[e]);
    explicitVelocityUpdate();
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(maxResidual(e), kept[e]) << e;
    const double reported = maxResidual(EquationPressure);
    double sum = 0.0;
    for (int c = FirstCell; c <= LastCell; ++c) sum += std::fabs(handDefect(c));
    // The same measurement of the hand-summed defect.
    for (int c = FirstCell; c <= LastCell; ++c) Csource[c] = handDefect(c);
    Equation = EquationPressure;
    setMaxResidual(EquationPressure, 0.0);
    computeResidual(FirstCell, LastCell);
    std::printf("continuity defect %.6g, residual %.6g\n", sum, reported);
    EXPECT_NEAR(reported, maxResidual(EquationPressure), 1e-12 * std::max(1.0, std::fabs(reported)));
}

TEST(PressureVariants, PredictorWithoutCorrectionKeepsTheContinuityRecord) {
    CaseDir dir;
    writeChannelCase(dir, plugChannel("F 171 2\n"));
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    // One more outer iteration without a pressure correction.
    F171 = 4;
    iterGlobalMax = 1;
    Cont = 123.0;
    DefMax = 4.5;
    DefMaxCell = 7;
    setMaxResidual(EquationPressure, 0.625);
    WaterSolve();
    // The driver's start clears the sum and the cell; no step sets them again.
    EXPECT_EQ(Cont, 0.0);
    EXPECT_EQ(DefMax, 4.5);
    EXPECT_EQ(DefMaxCell, 0);
    EXPECT_EQ(maxResidual(EquationPressure), 0.625);
}


// The wide rough channel: the predictor (F 171 2) and the second correction
// (F 171 3) reach the solution of the plain step: the friction slope of the
// piezometric pressure and the depth-mean velocity profile.
TEST(PressureVariants, WideChannelSolutionsAgreeWithThePlainStep) {
    struct Result {
        double slope = 0.0;
        std::vector<double> profile;
    };
    auto solve = [](const std::string& variant) {
        CaseDir dir;
        ChannelCase channel = wideRoughChannel(0.01);
        channel.extra += variant;
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        // The predictor's residuals fall below the limit as the plain
        // step's do: its pressure is the one the correction keeps.
        EXPECT_EQ(ErrorBreak.load(), 0) << variant;
        EXPECT_TRUE(logHas(dir, "Solution converged")) << variant;
        EXPECT_LT(std::fabs(Cont) / (1000.0 * channel.discharge), 1e-6) << variant;
        const double y = 0.25 * channel.width;
        const std::vector<int> upstream = columnNear(75.0, y), downstream = columnNear(155.0, y);
        Result r;
        r.slope = (meanPressure(upstream) - meanPressure(downstream)) /
                  (1000.0 * 9.81 * (Cx[downstream[0]] - Cx[upstream[0]]));
        for (int c : downstream) r.profile.push_back(Cxvel[c]);
        return r;
    };
    const Result plain = solve("");
    ASSERT_GT(plain.slope, 0.0);
    for (const char* variant : {"F 171 2\n", "F 171 3\n"}) {
        const Result r = solve(variant);
        std::printf("%s slope %.6g (plain %.6g)\n", variant, r.slope, plain.slope);
        EXPECT_NEAR(r.slope / plain.slope, 1.0, 0.02) << variant;
        ASSERT_EQ(r.profile.size(), plain.profile.size());
        for (std::size_t k = 0; k < r.profile.size(); ++k)
            EXPECT_NEAR(r.profile[k] / plain.profile[k], 1.0, 0.01) << variant << " cell " << k;
    }
}

// Without a W equation (F 69 value 4) the predictor computes no vertical
// pseudo-velocity: the pressure equation must read zero there, not what an
// earlier run left.
TEST(PressureVariants, PredictorWithoutWLeavesNoStaleVerticalPseudoVelocity) {
    CaseDir dir;
    writeChannelCase(dir, plugChannel("F 171 2\n"));
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    for (int c = 1; c <= NoCells; ++c) PseudoW[c] = 77.0;
    double* const entry = Cf;
    F69_4 = 1;
    pressureEquationPredictor(1);
    for (int c = FirstCell; c <= LastCell; ++c) EXPECT_EQ(PseudoW[c], 0.0) << c;
    EXPECT_EQ(Cf, entry) << "the predictor gives back the driver's work array";
    // The plug flow's pseudo-velocity along the channel is finite and positive.
    for (int c = FirstCell; c <= LastCell; ++c) EXPECT_TRUE(std::isfinite(PseudoU[c]) && PseudoU[c] > 0.0) << c;
}

// In a slide step of the sediment computation the predictor works on the
// range the slide step set on the soil block. Here the channel's block is the
// soil block and its flow starts above the first layer of columns (F 339),
// a range that the sediment computation's own (the whole grid) differs from.
TEST(PressureVariants, PredictorOfASlideSolveKeepsTheSoilBlockRange) {
    CaseDir dir;
    writeChannelCase(dir, plugChannel("F 171 2\n"));
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    // The block's bed columns, as the bed table of a soil block numbers them.
    int columns = 0;
    for (int c = 1; c <= NoCells; ++c) columns += Ccellb[c] == 0;
    Blocks[1].firstbedcell = 1;
    Blocks[1].lastbedcell = 1 + columns;
    Blocks[1].soilBlock = 1;
    FlagTSC = 1;
    F339 = 1;
    SlideSubgrid = 1;
    setSlideSubgridRange();
    const int first = Blocks[1].cellstart + columns;
    ASSERT_GT(first, 1);
    EXPECT_EQ(FirstCell, first);
    EXPECT_EQ(LastCell, Blocks[1].cellend);
    pressureEquationPredictor(1);
    EXPECT_EQ(FirstCell, first);
    EXPECT_EQ(LastCell, Blocks[1].cellend);
    EXPECT_EQ(FirstSurface, Blocks[1].firstsurface);
    EXPECT_EQ(LastSurface, Blocks[1].lastsurface);
    SlideSubgrid = 0;
    FlagTSC = 0;
    F339 = 0;
    Blocks[1].soilBlock = 0;
}

// A central coefficient of U out of bounds ends the run with the
// coefficient error, as in the momentum step.
TEST(PressureVariants, PredictorEndsOnABadCentralCoefficient) {
    CaseDir dir;
    writeChannelCase(dir, plugChannel("F 171 2\n"));
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    RhieChowFactor = 0.0;  // every Cap becomes 0
    EXPECT_EXIT(pressureEquationPredictor(1), testing::ExitedWithCode(shellExitCode(EquationErrorExit)), "");
    EXPECT_NE(dir.read("zidido").find("Cap("), std::string::npos);
}

// F 413 3 on the plug channel, with F 452 asking for more i-lines than block 1
// has: the run ends normally, and one more pass scales the velocities of
// every line by the ratio that brings its flux to group 1's discharge.
TEST(PressureVariants, LineDischargeOnTheChannel) {
    CaseDir dir;
    writeChannelCase(dir, plugChannel("F 413 3\nF 452 0.5 0.5 50\n"));
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    std::vector<double> before(Cxvel, Cxvel + NoCells + 1);
    Equation = EquationPressure;
    enforceLineDischarge();
    const double q = DischargeGroups[1].discharge;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        double flux = 0.0, scaled = 0.0;
        bool unchanged = true;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int c = static_cast<int>(zval[i][j][0]); c >= 1 && c <= NoCells; c = Ccellt[c]) {
                flux += Fflux[Csurfe[c]];
                scaled += Fflux[Csurfe[c]] * Cxvel[c] / before[c];
                unchanged = unchanged && Cxvel[c] == before[c];
            }
        // The east end carries its discharge as the outflow group's sink,
        // not as face flux: a line without flux is left alone.
        if (flux == 0.0)
            EXPECT_TRUE(unchanged) << "line " << i;
        else
            EXPECT_NEAR(scaled, q, 1e-12 * q) << "line " << i;
    }
}
