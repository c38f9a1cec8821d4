// The main water-flow driver: its outer and inner iterations, the stops, the
// flushes, a transient run's old values and time, the pause points, the
// result files at intervals and the free-surface schedule. The equation
// steps a test does not look at are stood in for through the driver's step
// table: they set the residuals the test's case needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/output/output_dispatcher.h"
#include "engine/setup/run/engine_start.h"
#include "engine/solver/solver.h"
#include "engine/state/arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// What the stand-in steps saw and what they are to leave, per inner
// iteration in the order the driver runs them.
struct Script {
    std::vector<std::array<double, 6>> residuals;  // the last entry repeats
    std::vector<double> cont;                      // Cont left by the pressure step (0 when absent)
    struct Seen {
        int iter;
        int inner;
        double momentumRelaxation;
        double rhieChow;
        double relaxKinen;
        double stimet;
        double uOld;    // Cxvel_old and Cxvel_older of cell 1 (NaN without them)
        double uOlder;
    };
    std::vector<Seen> seen;
    int momentumCalls = 0;
};
Script script;

double valueOf(const double* a) { return a ? a[1] : NaN; }

// U becomes the number of the call, so that its old values tell which call
// left them.
void scriptedMomentum(int inner) {
    script.seen.push_back({Iter.load(), inner, MomentumRelaxation, RhieChowFactor, RelaxKinen, stimet(),
                           valueOf(Cxvel_old), valueOf(Cxvel_older)});
    ++script.momentumCalls;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = script.momentumCalls;
}

bool scriptedPressure(int, double) {
    const std::size_t n = script.seen.size() - 1;
    if (!script.residuals.empty()) {
        const auto& r = script.residuals[std::min(n, script.residuals.size() - 1)];
        for (int k = 1; k <= 6; ++k) setMaxResidual(k, r[k - 1]);
    }
    Cont = n < script.cont.size() ? script.cont[n] : 0.0;
    return false;
}

void noTurbulence(int) {}

int resultWrites = 0;
int countResultWrite() {
    ++resultWrites;
    return OutputWritten;
}

// A straight channel 6 columns long and 5 wide, 2 m deep: 1000 kg/s enter
// through its west end (10 m2) and leave through its east end. A steady
// run of 10 outer iterations of 2 inner iterations, with the stand-in steps
// and a counted result writer.
BoxGridShape channelShape() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{6, 5}};
    shape.cellsPerColumn = 2;
    shape.water = 2.0;
    return shape;
}

struct FlowRun {
    CaseDir dir;
    BoxGrid grid{channelShape()};
    FlowRun() {
        placeEdgeGroup(1, BoxEdge::West, 1, 1000.0);
        placeEdgeGroup(2, BoxEdge::East, 0, 1000.0);
        setAllDischargeAreas();
        iterGlobalMax = 10;
        F33_2 = 2;
        script = Script{};
        script.residuals = {{1, 1, 1, 1, 1, 1}};
        waterSolveSteps() = {scriptedMomentum, scriptedPressure, noTurbulence};
        resultWrites = 0;
        outputWriters().writeResult = countResultWrite;
        OutputFlags[0] = 1;
    }
    std::vector<std::string> log() const { return dir.lines("zidido"); }
    bool logged(const std::string& line) const {
        const auto lines = log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int logCount(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log()) n += line.find(text) != std::string::npos;
        return n;
    }
    static std::vector<int> innerPerOuter() {
        std::vector<int> counts;
        for (const Script::Seen& s : script.seen) {
            if (static_cast<int>(counts.size()) < s.iter) counts.resize(s.iter, 0);
            ++counts[s.iter - 1];
        }
        return counts;
    }
};

}  // namespace

TEST(WaterSolve, ASteadyRunStopsWhenItHasConverged) {
    FlowRun run;
    ErrorBreak = 1;  // left by an earlier failed run
    script.residuals = {{1, 1, 1, 1, 1, 1}, {0.1, 0.2, 0, 0, 0, 0}, {0.01, 0, 0, 0, 0, 0}, {5e-4, 0, 0, 0, 0, 0}};
    WaterSolve();
    EXPECT_EQ(script.momentumCalls, 4);
    EXPECT_EQ(Iter.load(), 2);
    EXPECT_EQ(ErrorBreak.load(), 0);
    EXPECT_EQ(WaterFlowRunning.load(), 0);
    EXPECT_EQ(resultWrites, 1);
    EXPECT_TRUE(run.logged("Solution converged"));
    // One residual line per outer iteration, at its last inner iteration,
    // after the relaxation line of the fresh start.
    const std::vector<std::string> log = run.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "Relaxation: 0.800000 0.200000 0.500000 0.500000");
    EXPECT_EQ(run.logCount("Iter: "), 2);
    EXPECT_TRUE(run.logged("Iter: 1, Resid: 1.00e-01 2.00e-01 0.00e+00 0.00e+00 0.00e+00 0.00e+00"));
    EXPECT_TRUE(run.logged("Iter: 2, Resid: 5.00e-04 0.00e+00 0.00e+00 0.00e+00 0.00e+00 0.00e+00"));
    // The driver leaves the equation arrays as it found them.
    EXPECT_NE(Cf, Cxvel);
    EXPECT_EQ(FlowInitialised, 1);
    EXPECT_EQ(NoOuterIterations, 1);
    EXPECT_EQ(routineText(), " RE-Davu 0 2           ");
}

// Each stop ends the driver in the inner iteration that found it, with its
// status text; a bad stop leaves ErrorBreak 1, and nothing waits.
TEST(WaterSolve, StopsEndTheRunInTheInnerIterationThatFoundThem) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 6>> residuals;
        std::vector<double> cont;
        void (*options)();
        int calls;
        int errorBreak;
        const char* status;
        const char* line;
    } cases[] = {
        {"a residual that is not a number", {{1, 1, 1, 1, 1, 1}, {1, 1, NaN, 1, 1, 1}}, {}, [] {}, 2, 1,
         "Solution diverged  ", "Solution diverged after 2 inner and 1 outer iterations: a residual is not a number"},
        {"a residual above F 301", {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, {5e3, 0, 0, 0, 0, 0}}, {},
         [] { F301 = 1e3; }, 3, 1, "Solution diverged  ", "Solution diverged after 1 inner and 2 outer iterations: the largest residual 5e+03 is above the limit of F 301 (1000)"},
        {"a continuity error", {{1, 1, 1, 1, 1, 1}}, {0.0, 0.0, 0.0, 0.0202}, [] {}, 4, 1, "Error in continuity  ",
         "Error in continuity, WaterSolve. Defect = 0.020200 l/s"},
        {"a debug stop", {{1, 1, 1, 1, 1, 1}}, {}, [] { F183 = 99; }, 1, 1,
         " Stopped for debug info (F 183 1); the dump is in zidido ",
         "Stopped for debug info (F 183 1): the pressure-correction dump of the cells above is in \"zidido\""},
        {"no stop: all outer iterations", {{1, 1, 1, 1, 1, 1}}, {}, [] {}, 20, 0, "10 ResMax: 1.00e+00 for eq: 1",
         nullptr},
    };
    for (const Case& c : cases) {
        FlowRun run;
        script.residuals = c.residuals;
        script.cont = c.cont;
        c.options();
        WaterSolve();
        EXPECT_EQ(script.momentumCalls, c.calls) << c.name;
        EXPECT_EQ(ErrorBreak.load(), c.errorBreak) << c.name;
        EXPECT_EQ(WaterFlowRunning.load(), 0) << c.name;
        EXPECT_EQ(statusText(), c.status) << c.name;
        if (c.line) {
            EXPECT_TRUE(run.logged(c.line)) << c.name << ":\n" << run.dir.read("zidido");
        }
    }
}

// A flush halves the relaxation factors for the rest of its outer iteration;
// the next one starts from K 3 again, as does whatever follows the run.
TEST(WaterSolve, AFlushHalvesTheRelaxationUntilTheNextOuterIteration) {
    FlowRun run;
    F219 = 1;
    iterGlobalMax = 2;
    script.residuals = {{1e9, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}};
    WaterSolve();
    ASSERT_EQ(script.seen.size(), 4u);
    EXPECT_DOUBLE_EQ(script.seen[0].momentumRelaxation, 0.8);
    EXPECT_DOUBLE_EQ(script.seen[1].momentumRelaxation, 0.4);
    EXPECT_DOUBLE_EQ(script.seen[1].rhieChow, 2.5);
    EXPECT_DOUBLE_EQ(script.seen[1].relaxKinen, 0.25);
    EXPECT_DOUBLE_EQ(script.seen[2].momentumRelaxation, 0.8);
    EXPECT_DOUBLE_EQ(script.seen[2].rhieChow, 1.25);
    EXPECT_EQ(run.logCount("Solution flushed at Iter=1, InnerIter=1"), 1);
    EXPECT_EQ(ErrorBreak.load(), 0);
    EXPECT_DOUBLE_EQ(MomentumRelaxation, 0.8);
    EXPECT_EQ(TotalFlushings, 1);
}

// The factors that every outer iteration takes from K 3 keep to the same
// bands as those of the flow initialisation: a K 3 of 0 would give an
// infinite RhieChowFactor.
TEST(WaterSolve, EveryOuterIterationKeepsTheRelaxationFactorsInTheirBands) {
    FlowRun run;
    iterGlobalMax = 2;
    K3[1] = 0.0;
    K3[5] = 2.0;
    WaterSolve();
    for (const Script::Seen& s : script.seen) {
        EXPECT_EQ(s.momentumRelaxation, 0.001);
        EXPECT_EQ(s.rhieChow, 1000.0);
        EXPECT_EQ(s.relaxKinen, 0.01);
    }
    EXPECT_EQ(RhieChowFactor, 1000.0);
}

// A transient run copies the values of the last time step into the old
// arrays, the ones before into the older arrays (F 208), and advances the
// simulated time by F 17 at the start of every time step.
TEST(WaterSolve, ATransientRunKeepsTheOldValuesAndAdvancesTheTime) {
    FlowRun run;
    makePreviousStepArrays();
    double bytes = 0.0;
    for (double** older : {&Cxvel_older, &Cyvel_older, &Czvel_older})
        ASSERT_TRUE(allocateArray(UnstructuredArray<double>(MaxCeller), *older, bytes));
    F17 = 10.0;
    F208 = 1;
    F33_2 = 1;
    iterGlobalMax = 4;
    setStimet(123.0);  // a new run starts from 0
    WaterSolve();
    ASSERT_EQ(script.seen.size(), 4u);
    for (int k = 1; k <= 4; ++k) {
        const Script::Seen& s = script.seen[k - 1];
        EXPECT_EQ(s.iter, k);
        EXPECT_DOUBLE_EQ(s.stimet, 10.0 * k) << k;
        EXPECT_EQ(s.uOld, k - 1) << k;  // what time step k - 1 left (the start value 0 first)
        EXPECT_EQ(s.uOlder, std::max(k - 2, 0)) << k;
    }
    EXPECT_DOUBLE_EQ(stimet(), 40.0);
    // A transient run does not converge; it runs its time steps.
    EXPECT_FALSE(run.logged("Solution converged"));
}

TEST(WaterSolve, ATransientTimeStepEndsWhenItsResidualIsBelowF54) {
    FlowRun run;
    makePreviousStepArrays();
    F17 = 1.0;
    F33_2 = 5;
    iterGlobalMax = 3;
    script.residuals = {{1, 1, 1, 1, 1, 1}, {0.001, 0, 0, 0, 0, 0}};
    WaterSolve();
    EXPECT_EQ(FlowRun::innerPerOuter(), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(InnerIterUsed, 1);
    EXPECT_EQ(SumInnerIterations, 4);
}

TEST(WaterSolve, TheRunEndsOnceTheTimePassesF335) {
    FlowRun run;
    makePreviousStepArrays();
    F17 = 10.0;
    F335 = 5.0;
    WaterSolve();
    EXPECT_EQ(FlowRun::innerPerOuter(), (std::vector<int>{2}));
}

TEST(WaterSolve, TheFirstOuterIterationMayRunMoreInnerIterations) {
    struct Case {
        int f489;
        int slide;
        std::vector<int> inner;
    } cases[] = {
        {20, 0, {20, 5, 5}},
        {3, 0, {5, 5, 5}},
        {20, 1, {5, 5, 5}},  // not on a slide sub-grid
    };
    for (const Case& c : cases) {
        FlowRun run;
        F489 = c.f489;
        F33_2 = 5;
        iterGlobalMax = 3;
        SlideSubgrid = c.slide;
        WaterSolve();
        EXPECT_EQ(FlowRun::innerPerOuter(), c.inner) << c.f489 << " " << c.slide;
    }
}

// Residual lines for the first nine outer iterations, every tenth up to 99,
// every F 53 th and the last.
TEST(WaterSolve, ResidualLinesOfTheOuterIterationsThatReport) {
    FlowRun run;
    iterGlobalMax = 250;
    F33_2 = 1;
    F53 = 70;
    WaterSolve();
    std::vector<int> reported;
    for (const std::string& line : run.log())
        if (line.rfind("Iter: ", 0) == 0) reported.push_back(std::stoi(line.substr(6)));
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 140, 210, 250};
    EXPECT_EQ(reported, expected);
}

TEST(WaterSolve, ResultFilesAtTheIntervalsOfP10AndP15) {
    struct Case {
        int p10, p15;
        int writes;
    } cases[] = {
        {0, 0, 0},
        {2, 0, 2},  // Iter + 1 a multiple of 2: iterations 1 and 3
        {0, 2, 2},  // after iteration 2: 3 and 4
        {2, 2, 3},  // 1, 3 (once) and 4
    };
    for (const Case& c : cases) {
        FlowRun run;
        iterGlobalMax = 4;
        P10 = c.p10;
        P15 = c.p15;
        WaterSolve();
        EXPECT_EQ(resultWrites, c.writes) << c.p10 << " " << c.p15;
    }
}

// A scheduled surface computation with the residual above F 224 is skipped
// and counted; with F 224 below 0 it runs once the pressure residual is below
// 0.001. The missing computation is named once in the log.
TEST(WaterSolve, TheScheduledSurfaceComputationWaitsForTheResidual) {
    {
        FlowRun run;
        F36 = 2;
        F105 = 1;
        iterGlobalMax = 3;
        script.residuals = {{200, 0, 0, 0, 0, 0}};
        WaterSolve();
        EXPECT_EQ(SurfaceSkipCount, 3);
    }
    {
        // A surface computation that refuses its algorithm (here the
        // eight-neighbour equations without their diagonal coefficients)
        // names it when it first runs and ends the job.
        FlowRun run;
        double* const diagonal = Caee;
        Caee = nullptr;
        F36 = 8;
        F105 = 1;
        F224 = -1.0;
        iterGlobalMax = 3;
        script.residuals = {{200, 0, 0, 5e-4, 0, 0}};
        iPres = 7;
        jPres = 2;
        WaterSolve();
        EXPECT_EQ(SurfaceSkipCount, 0);
        Caee = diagonal;
        EXPECT_EQ(run.logCount("The eight-neighbour surface equations (F 36 7, 8, 9, diagonal coefficients): the "
                               "arrays were not made"),
                  1);
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_EQ(Iter.load(), 1);
    }
}

TEST(WaterSolve, TheDebugLetterDWritesTheRunAverages) {
    FlowRun run;
    F1 = 'D';
    iterGlobalMax = 2;
    script.residuals = {{2, 0, 0, 0, 0, 0}};
    WaterSolve();
    EXPECT_TRUE(run.logged("Average max residual: 2.000000, Average number of inner iterations: 2.000000"));
}

// The driver's own pressure step holds at pause points 3 and 4 while the
// flag holds their code, sleeping, and goes on when it is released; 100
// turns into a hold at point 3 of the next pass.
TEST(WaterSolve, PausePointsHoldTheRunUntilReleased) {
    struct Case {
        int flag;
        int heldAfterCalls;  // momentum steps run before the hold
        const char* status;
    } cases[] = {
        {3, 1, "PauseFlag = 3"},
        {4, 1, "PauseFlag = 4"},
        {100, 2, "PauseFlag = 3"},
    };
    for (const Case& c : cases) {
        FlowRun run;
        waterSolveSteps().pressure = solvePressureStep;
        iterGlobalMax = 1;
        F33_2 = 3;
        setMaxResidual(EquationU, 1.0);  // no convergence
        PauseFlag = c.flag;
        std::atomic<bool> done{false};
        std::thread driver([&] {
            WaterSolve();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (statusText() != c.status && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(statusText(), c.status) << c.flag;
        EXPECT_FALSE(done) << c.flag;
        EXPECT_EQ(script.momentumCalls, c.heldAfterCalls) << c.flag;
        PauseFlag = 0;
        driver.join();
        EXPECT_TRUE(done) << c.flag;
        EXPECT_EQ(script.momentumCalls, 3) << c.flag;
    }
}

// The driver's own pressure and turbulence steps around a scripted momentum
// step: the continuity record of the solver range, the residual of the
// pressure correction, k and epsilon at or above their floors, and no error
// break.
TEST(WaterSolve, ThePressureAndTurbulenceStepsRunAroundAScriptedMomentumStep) {
    FlowRun run;
    waterSolveSteps().pressure = solvePressureStep;
    waterSolveSteps().turbulence = solveTurbulence;
    iterGlobalMax = 3;
    setMaxResidual(EquationU, 1.0);  // no convergence
    WaterSolve();
    EXPECT_EQ(script.momentumCalls, 6);
    EXPECT_TRUE(std::isfinite(Cont));
    EXPECT_TRUE(std::isfinite(DefMax));
    EXPECT_TRUE(std::isfinite(maxResidual(EquationPressure)));
    EXPECT_EQ(ErrorBreak.load(), 0);
    // k and epsilon are solved and stay at or above their floors.
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_GE(Ckinen[c], F138) << c;
        EXPECT_GE(Cepsilon[c], 1e-16) << c;
    }
    // The pressure correction is solved in the driver's own work array.
    EXPECT_NE(Cf, Pres);
}

// Letter W of the run sequence runs this driver.
TEST(WaterSolve, LetterWRunsTheDriver) {
    FlowRun run;
    script.residuals = {{0, 0, 0, 0, 0, 0}};
    // The stand-in flow carries the 1000 l/s through each section of 5 columns
    // of 2 cells, as a converged flow does: the run's end checks it.
    waterSolveSteps().momentum = [](int inner) {
        scriptedMomentum(inner);
        for (int c = 1; c <= NoCells; ++c)
            if (Csurfe[c] >= 1 && Csurfe[c] <= NoSurfaces) Fflux[Csurfe[c]] = 1000.0 / 10;
    };
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "W");
    RunRepeats = 1;
    runLetters();
    EXPECT_EQ(script.momentumCalls, 1);
    EXPECT_TRUE(run.logged("Solution converged"));
    EXPECT_EQ(WaterFlowRunning.load(), 0);
    EXPECT_EQ(RunState.load(), 0);
    EXPECT_EQ(statusText(), " Initial run finished       ");
}

// Without a grid nothing is computed: the run says so and fails instead of
// converging on no cells.
TEST(WaterSolve, WithoutAGridTheRunFailsAndSaysWhy) {
    CaseDir dir;
    dir.write("control", "T no grid\nF 2 W\n");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error: there is no grid for the water flow computation."), std::string::npos)
        << log << run.output;
    EXPECT_EQ(log.find("Solution converged"), std::string::npos) << log;
}

namespace {

// Leaves k of two cells negative and not a number, as a failed step would.
bool spoilingPressure(int inner, double residual) {
    scriptedPressure(inner, residual);
    Ckinen[2] = -0.5;
    Ckinen[3] = NaN;
    Cepsilon[4] = NaN;
    return false;
}

}  // namespace

// k and epsilon that come out of a step negative or not a number are floored
// before anything reads them again, and the run says so once.
// On one thread and in chunks (the floor shares its loop between them; on
// chunks the k floor runs inside the epsilon assembly's region): the warning
// names the same lowest cell either way.
TEST(WaterSolve, TurbulenceValuesAreFlooredAndReportedOnce) {
    std::vector<std::string> warnings;
    for (int chunks : {0, 4}) {
        SCOPED_TRACE(chunks);
        FlowRun run;
        waterSolveSteps().pressure = spoilingPressure;
        waterSolveSteps().turbulence = solveTurbulence;
        iterGlobalMax = 3;
        F206 = chunks;
        WaterSolve();
        F206 = 0;
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_TRUE(Ckinen[c] >= F138 && std::isfinite(Ckinen[c])) << c << " " << Ckinen[c];
            EXPECT_TRUE(Cepsilon[c] >= 1e-16 && std::isfinite(Cepsilon[c])) << c << " " << Cepsilon[c];
            EXPECT_TRUE(std::isfinite(CnutH[c])) << c;
        }
        EXPECT_EQ(run.logCount("was negative or not a number"), 1);
        for (const std::string& line : run.log())
            if (line.find("was negative or not a number") != std::string::npos) warnings.push_back(line);
    }
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], warnings[1]);
}
