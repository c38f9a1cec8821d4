// The water-flow driver with separate equation steps (F 328 = 1): its outer
// and inner iterations with their own run averages, the turbulence steps by
// model, the timing report, the end of a run, and every way out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/setup/run/engine_start.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// A straight channel 6 columns long and 5 wide, 2 m deep, 1000 kg/s through
// it, run as a transient of F 33 value 2 inner iterations per time step that
// never ends a step early (F 54 0) and never converges (transient), so that
// every outer iteration runs to its end.
BoxGridShape channelShape() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{6, 5}};
    shape.cellsPerColumn = 3;
    shape.water = 2.0;
    return shape;
}

struct NewDriverRun {
    CaseDir dir;
    BoxGrid grid{channelShape()};
    double* cf = nullptr;
    double* cfOld = nullptr;
    NewDriverRun() {
        placeEdgeGroup(1, BoxEdge::West, 1, 1000.0);
        placeEdgeGroup(2, BoxEdge::East, 0, 1000.0);
        setAllDischargeAreas();
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5;
        iterGlobalMax = 3;
        F33_2 = 2;
        makePreviousStepArrays();
        F17 = 10.0;
        F54 = 0.0;
        cf = Cf;
        cfOld = Cf_old;
    }
    std::string log() const { return dir.read("zidido"); }
    int count(const std::string& text) const {
        const std::string all = log();
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    void expectCleanExit() const {
        EXPECT_EQ(WaterFlowRunning.load(), 0);
        EXPECT_EQ(Cf, cf);
        EXPECT_EQ(Cf_old, cfOld);
    }
};

}  // namespace

// Every outer iteration runs its F 33 value 2 inner iterations and adds them
// to the driver's own averages, which the debug letter D reports; the main
// driver's averages stay as they were. A failure left by an earlier run is
// cleared on entry.
TEST(WaterSolveNew, RunsItsIterationsAndKeepsItsOwnAverages) {
    NewDriverRun run;
    F1 = 'D';
    ErrorBreak = 1;
    WaterFlowRunning = 1;
    SumInnerIterations = 17;
    NoOuterIterations = 5;
    watersolve_new();
    EXPECT_EQ(ErrorBreak.load(), 0) << run.log();
    run.expectCleanExit();
    EXPECT_EQ(NewNoOuterIterations, 3);
    EXPECT_EQ(NewSumInnerIterations, 6);
    EXPECT_EQ(InnerIterUsed, 2);
    EXPECT_EQ(SumInnerIterations, 17);
    EXPECT_EQ(NoOuterIterations, 5);
    EXPECT_EQ(run.count("Average max residual: "), 3);
    EXPECT_EQ(run.count(", Average number of inner iterations: 2.000000\n"), 3);
    EXPECT_NEAR(stimet(), 30.0, 1e-12);
    EXPECT_EQ(Iter.load(), 3);
}

// K 3 value 1 of 0 would make the Rhie-Chow factor infinite: the outer
// iteration and the end of the run keep the factors in their bands.
TEST(WaterSolveNew, RelaxationFactorsStayInTheirBands) {
    NewDriverRun run;
    K3[1] = 0.0;
    iterGlobalMax = 1;
    watersolve_new();
    EXPECT_EQ(MomentumRelaxation, 0.001);
    EXPECT_EQ(RhieChowFactor, 1000.0);
    EXPECT_TRUE(std::isfinite(RhieChowFactor));
}

// Models 18..20 solve k and take epsilon from it (its residual keeps its
// value); 4..7 solve neither; the others both.
TEST(WaterSolveNew, TheTurbulenceModelChoosesTheEquations) {
    struct Case {
        int model;
        bool k;
        bool epsilon;
    };
    for (const Case c : {Case{0, true, true}, Case{18, true, false}, Case{20, true, false}, Case{6, false, false}}) {
        NewDriverRun run;
        TurbulenceModel = c.model;
        iterGlobalMax = 1;
        F33_2 = 1;
        const double kMark = 0.375, epsilonMark = 0.625;
        setMaxResidual(EquationK, kMark);
        setMaxResidual(EquationEpsilon, epsilonMark);
        watersolve_new();
        EXPECT_EQ(maxResidual(EquationK) != kMark, c.k) << "model " << c.model;
        EXPECT_EQ(maxResidual(EquationEpsilon) != epsilonMark, c.epsilon) << "model " << c.model;
        run.expectCleanExit();
    }
}

// The timing report of the debug letter P shows the stamps of the epsilon
// step up to slot 33.
TEST(WaterSolveNew, TheTimingReportShowsTheEpsilonStamps) {
    NewDriverRun run;
    F1 = 'P';
    iterGlobalMax = 1;
    F33_2 = 1;
    watersolve_new();
    for (int slot = 27; slot <= 33; ++slot) {
        const std::string head = "OpenMP " + std::to_string(slot) + " = ";
        const std::string log = run.log();
        const std::size_t at = log.find(head);
        ASSERT_NE(at, std::string::npos) << slot;
        EXPECT_GT(std::stod(log.substr(at + head.size())), 0.0) << slot;
    }
}

// The end of a run sets back what a flush changed, when flushes are on
// (F 219); without them the options stay as they are.
TEST(WaterSolveNew, TheEndOfARunSetsBackTheFlushedOptions) {
    struct Case {
        int f219;
        int f159_2, f159_5, f168;  // after the run
    };
    for (const Case c : {Case{1, 3, 1, 2}, Case{0, 9, 2, 0}}) {
        NewDriverRun run;
        iterGlobalMax = 1;
        F219 = c.f219;
        F159copy2 = 3;
        F159copy5 = 1;
        F168copy = 2;
        F113copy = 4;
        F159_2 = 9;
        F159_5 = 2;
        F168 = 0;  // no multigrid levels in this run
        F113 = 7;
        watersolve_new();
        EXPECT_EQ(F159_2, c.f159_2) << "F 219 " << c.f219;
        EXPECT_EQ(F159_5, c.f159_5) << "F 219 " << c.f219;
        EXPECT_EQ(F168, c.f168) << "F 219 " << c.f219;
        EXPECT_EQ(F113, 4);
    }
}

// Without a grid the run is refused and says why.
TEST(WaterSolveNew, WithoutAGridTheRunFailsAndSaysWhy) {
    CaseDir dir;
    WaterFlowRunning = 1;
    watersolve_new();
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(WaterFlowRunning.load(), 0);
    EXPECT_NE(dir.read("zidido").find("there is no grid for the water flow computation"), std::string::npos);
}
