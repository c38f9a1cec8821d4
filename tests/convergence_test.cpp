// The end of an inner iteration of the water-flow driver: the residual
// report, the stops and the restarts of a diverging solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/grid/unstructure.h"
#include "engine/output/output_dispatcher.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

int resultWrites = 0;
int countResultWrite() {
    ++resultWrites;
    return OutputWritten;
}

// A small grid with an inflow reference of 1010 kg/s, in the middle of a
// steady run whose residual lines are written; the result writer counts its
// calls.
struct Check {
    CaseDir dir;
    BoxGrid grid;
    explicit Check(const BoxGridShape& shape = {}) : grid(shape) {
        ResidualScale[EquationPressure] = 1010.0;
        Iter = 3;
        F33_2 = 1;
        Quiet = 0;
        WaterFlowRunning = 1;
        resultWrites = 0;
        outputWriters().writeResult = countResultWrite;
        OutputFlags[0] = 1;
    }
    static void residuals(std::array<double, 6> values) {
        for (int k = 1; k <= 6; ++k) setMaxResidual(k, values[k - 1]);
    }
    bool logged(const std::string& line) const {
        const auto lines = dir.lines("zidido");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

}  // namespace

TEST(Convergence, StopsAtTheirThresholds) {
    constexpr const char* Written = "have written output files  ";  // the result files have the last word
    struct Case {
        const char* name;
        std::array<double, 6> residuals;
        void (*options)();
        int stops;
        int errorBreak;
        int resultWrites;
        const char* status;
        const char* line;  // a line of "zidido"
    } cases[] = {
        {"all residuals 0 converge", {0, 0, 0, 0, 0, 0}, [] {}, 1, 0, 1, Written, "Solution converged"},
        {"just below 0.001", {9.99e-4, 0, 0, 0, 0, 0}, [] {}, 1, 0, 1, Written, "Solution converged"},
        {"0.001 itself does not", {0, 0, 0.001, 0, 0, 0}, [] {}, 0, 0, 0, "3 ResMax: 1.00e-03 for eq: 3", nullptr},
        {"a transient run does not converge", {0, 0, 0, 0, 0, 0}, [] { F17 = 1.0; }, 0, 0, 0, nullptr, nullptr},
        {"unless F 221 is 1", {0, 0, 0, 0, 0, 0}, [] { F17 = 1.0; F221 = 1; }, 1, 0, 1, Written, nullptr},
        {"a partitioned run does not converge", {0, 0, 0, 0, 0, 0}, [] { F308 = 1; }, 0, 0, 0, nullptr, nullptr},
        // A divergence writes the state it diverged in once (F 257 0).
        {"a residual that is not a number diverges", {0.5, NaN, 0, 0, 0, 0}, [] {}, 1, 1, 1, "Solution diverged  ",
         "Solution diverged after 1 inner and 3 outer iterations: a residual is not a number"},
        {"above F 301", {0, 0, 0, 2e3, 0, 0}, [] { F301 = 1e3; }, 1, 1, 1, "Solution diverged  ",
         "Max residual is 2.000000e+03"},
        {"F 301 itself does not diverge", {0, 0, 0, 1e3, 0, 0}, [] { F301 = 1e3; }, 0, 0, 0, nullptr, nullptr},
        {"continuity defect above 1e-6 of the inflow", {0.5, 0, 0, 0, 0, 0}, [] { Cont = 2e-5 * 1010.0; }, 1, 1, 0,
         "Error in continuity  ", "Error in continuity, WaterSolve. Defect = 0.020200 l/s"},
        {"a negative defect as well", {0.5, 0, 0, 0, 0, 0}, [] { Cont = -2e-5 * 1010.0; }, 1, 1, 0,
         "Error in continuity  ", nullptr},
        {"continuity with a free surface", {0.5, 0, 0, 0, 0, 0}, [] { Cont = 2e-5 * 1010.0; F36 = 2; }, 0, 0, 0,
         nullptr, nullptr},
        {"continuity with F 85", {0.5, 0, 0, 0, 0, 0}, [] { Cont = 2e-5 * 1010.0; F85 = 1; }, 0, 0, 0, nullptr,
         nullptr},
        {"continuity below the limit", {0.5, 0, 0, 0, 0, 0}, [] { Cont = 0.5e-6 * 1010.0; }, 0, 0, 0, nullptr,
         nullptr},
        {"debug stop", {0.5, 0, 0, 0, 0, 0}, [] { F183 = 99; }, 1, 1, 1,
         " Stopped for debug info (F 183 1); the dump is in zidido ",
         "Stopped for debug info (F 183 1): the pressure-correction dump of the cells above is in \"zidido\""},
    };
    for (const Case& c : cases) {
        Check check;
        c.options();
        Check::residuals(c.residuals);
        EXPECT_EQ(checkConvergence(1), c.stops) << c.name;
        EXPECT_EQ(ErrorBreak.load(), c.errorBreak) << c.name;
        EXPECT_EQ(WaterFlowRunning.load(), c.stops ? 0 : 1) << c.name;
        EXPECT_EQ(resultWrites, c.resultWrites) << c.name;
        if (c.status) {
            EXPECT_EQ(statusText(), c.status) << c.name;
        }
        if (c.line) {
            EXPECT_TRUE(check.logged(c.line)) << c.name << ": " << check.dir.read("zidido");
        }
    }
}

TEST(Convergence, ConvergenceNamesItsReasonForTheResultFiles) {
    Check check;
    Check::residuals({0, 0, 0, 0, 0, 0});
    ASSERT_EQ(checkConvergence(1), 1);
    EXPECT_STREQ(WrittenFrom, "Written from watersolver due to convergence");
    EXPECT_EQ(resultWrites, 1);
}

TEST(Convergence, ResidualsBelowTenToTheMinusNinetyCountAsZero) {
    Check check;
    Check::residuals({1e-91, 5e-4, 0, 1e-95, 0, 0});
    checkConvergence(1);
    EXPECT_EQ(maxResidual(1), 0.0);
    EXPECT_EQ(maxResidual(4), 0.0);
    EXPECT_EQ(ResMax, 5e-4);
}

TEST(Convergence, TheStatusLineNamesTheLargestResidualAndItsFirstEquation) {
    Check check;
    F219 = 0;
    Check::residuals({0.5, 2.0, 2.0, 0.1, 0, 0});
    EXPECT_EQ(checkConvergence(1), 0);
    EXPECT_EQ(statusText(), "3 ResMax: 2.00e+00 for eq: 2");
    Check::residuals({0, 0, 0, 0, 0, 0});
    F17 = 1.0;  // transient: no stop
    checkConvergence(1);
    EXPECT_EQ(statusText(), "3 ResMax: 0.00e+00 for eq: 0");
    EXPECT_EQ(ResMaxOld, 2.0);
}

TEST(Convergence, TheResidualLinesFollowQuietAndTheLastInnerIteration) {
    Check check;
    F33_2 = 3;
    Check::residuals({0.5, 0.25, 0.125, 0.0625, 1, 2});
    checkConvergence(1);  // not the last inner iteration of a steady run
    Quiet = 1;
    checkConvergence(3);  // quiet
    EXPECT_EQ(check.dir.read("zidido"), "");
    Quiet = 0;
    checkConvergence(3);
    EXPECT_EQ(check.dir.lines("zidido"),
              (std::vector<std::string>{"Iter: 3, Resid: 5.00e-01 2.50e-01 1.25e-01 6.25e-02 1.00e+00 2.00e+00"}));

    // A transient run reports every inner iteration whose residual is below
    // F 54.
    Check transient;
    F17 = 1.0;
    F33_2 = 3;
    F54 = 0.01;
    Check::residuals({0.005, 0, 0, 0, 0, 0});
    checkConvergence(1);
    Check::residuals({0.02, 0, 0, 0, 0, 0});
    checkConvergence(2);
    EXPECT_EQ(transient.dir.lines("zidido").size(), 1u);
}

TEST(Convergence, DebugLettersAddTheirLinesAndTheHistoryFileItsLine) {
    Check check;
    F1 = 'D';
    F293 = 1;
    Cont = 5e-4;  // below the continuity limit of 1e-6 x 1010
    DefMax = 0.25;
    DefMaxCell = 2;
    Cxvel[2] = 1.5;
    Check::residuals({0.5, 0.25, 0.125, 0.0625, 1, 2});
    checkConvergence(1);
    const std::vector<std::string> lines = check.dir.lines("zidido");
    ASSERT_EQ(lines.size(), 3u) << check.dir.read("zidido");
    EXPECT_EQ(lines[1], "Cont: 5.00000000e-04, DefMax: 2.50000000e-01, U,V,W(2): 1.50000000e+00 0.00000000e+00 0.00000000e+00");
    EXPECT_EQ(lines[2], "NoCells = " + std::to_string(NoCells) + ", NoSurfaces = " + std::to_string(NoSurfaces) +
                            ", NoPoints = " + std::to_string(NoPoints) + ", InnerIter = 1");
    EXPECT_EQ(check.dir.lines("reshist"),
              (std::vector<std::string>{"3 0.500000 0.250000 0.125000 0.062500 1.000000 2.000000"}));

    // The timing table of the letter P: a line for every stamp after slot 0,
    // up to the end of the epsilon step of the separate-step driver (33).
    Check timing;
    F1 = 'P';
    for (int k = 0; k < OmpTimeSlots; ++k) OmpTimes[k] = 100.0 + k;
    Check::residuals({0.5, 0, 0, 0, 0, 0});
    checkConvergence(1);
    const std::vector<std::string> table = timing.dir.lines("zidido");
    ASSERT_EQ(table.size(), 34u);
    EXPECT_EQ(table[1], "OpenMP 1 = 1,         1.000000");
    EXPECT_EQ(table[32], "OpenMP 32 = 32,         1.000000");
    EXPECT_EQ(table[33], "OpenMP 33 = 33,         1.000000");
}

// F 219 = 2 and F 301 = 1e8: the first two rising residuals above 5e8 flush
// (the second generating the grid again); after that a residual above 1e8
// diverges.
TEST(Convergence, FlushesComeBeforeDivergenceUpToF219) {
    Check check;
    F219 = 2;
    F301 = 1e8;
    K3[1] = 0.8;
    setRelaxationFactors();
    Flushings = 0;
    TotalFlushings = 0;

    Check::residuals({6e8, 0, 0, 0, 0, 0});
    EXPECT_EQ(checkConvergence(1), 0);
    EXPECT_EQ(Flushings, 1);
    EXPECT_DOUBLE_EQ(MomentumRelaxation, 0.4);
    EXPECT_DOUBLE_EQ(RhieChowFactor, 2.5);
    EXPECT_TRUE(check.logged(
        "Solution flushed at Iter=3, InnerIter=1, Residual=600000000.000000, relax=0.200000, TotalFlushings = 1"))
        << check.dir.read("zidido");

    Check::residuals({5.5e8, 0, 0, 0, 0, 0});  // falling: no flush, but not yet divergence either
    EXPECT_EQ(checkConvergence(2), 0);
    EXPECT_EQ(Flushings, 1);

    Check::residuals({7e8, 0, 0, 0, 0, 0});  // rising again: the second flush
    EXPECT_EQ(checkConvergence(3), 0);
    EXPECT_EQ(Flushings, 2);
    EXPECT_EQ(TotalFlushings, 2);
    EXPECT_EQ(F159_5, 2);  // the second flush generates the grid with the fifth F 159 value 2, which stays
    EXPECT_EQ(ErrorBreak.load(), 0) << check.dir.read("zidido");

    Check::residuals({2e8, 0, 0, 0, 0, 0});
    EXPECT_EQ(checkConvergence(4), 1);
    EXPECT_EQ(statusText(), "Solution diverged  ");
    EXPECT_EQ(ErrorBreak.load(), 1);
}

TEST(Convergence, WithoutFlushesAnyResidualAboveF301DivergesAtOnce) {
    Check check;
    F219 = 0;
    F301 = 1e8;
    Check::residuals({6e8, 0, 0, 0, 0, 0});
    EXPECT_EQ(checkConvergence(1), 1);
    EXPECT_EQ(Flushings, 0);
    EXPECT_FALSE(check.logged("Solution flushed"));
    EXPECT_EQ(statusText(), "Solution diverged  ");
}

// What each flush of a driver call changes besides the fields.
TEST(Flush, EachCountChangesItsOwnOption) {
    struct Case {
        int count;
        void (*options)();
        bool halved;
        int f159_2, f159_5, f113, f168;
    } cases[] = {
        {1, [] {}, true, 0, 0, 0, 0},
        {4, [] {}, false, 0, 0, 7, 0},
        {4, [] { F113 = 3; }, false, 0, 0, 0, 0},
        {5, [] { F168 = 3; }, false, 0, 0, 0, 1},
        {5, [] {}, true, 0, 0, 0, 0},
        {6, [] {}, true, 0, 0, 0, 0},
        {9, [] {}, true, 0, 0, 0, 0},
    };
    // Four levels: a grid of two or three takes a lower pressure relaxation
    // of its own whatever K 3 gives.
    BoxGridShape deep;
    deep.cellsPerColumn = 4;
    deep.water = 4.0;
    for (const Case& c : cases) {
        Check check(deep);
        F159_2 = F159_5 = F113 = F168 = 0;
        c.options();
        K3[1] = K3[4] = 0.8;
        K3[5] = K3[6] = 0.4;
        setRelaxationFactors();
        flushSolution(c.count);
        const double factor = c.halved ? 0.5 : 1.0;
        EXPECT_DOUBLE_EQ(MomentumRelaxation, 0.8 * factor) << c.count;
        EXPECT_DOUBLE_EQ(RelaxPressure, 0.8 * factor) << c.count;
        EXPECT_DOUBLE_EQ(RelaxKinen, 0.4 * factor) << c.count;
        EXPECT_DOUBLE_EQ(RelaxEpsilon, 0.4 * factor) << c.count;
        EXPECT_DOUBLE_EQ(RhieChowFactor, 1.25 / factor) << c.count;
        EXPECT_EQ(F113, c.f113) << c.count;
        EXPECT_EQ(F168, c.f168) << c.count;
        EXPECT_EQ(F159_2, c.f159_2) << c.count;
        EXPECT_EQ(F159_5, c.f159_5) << c.count;
    }
}

// The fields restart from bounded values: the velocities clamped to 1 m/s
// (W to 0.1), the pressure 0.
TEST(Flush, TheFieldsRestartBounded) {
    {
        Check check;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 5.0;
            Cyvel[c] = -3.0;
            Czvel[c] = 0.5;
            Pres[c] = 1e6;
            Ckinen[c] = 0.2;
        }
        flushSolution(1);
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_EQ(Cxvel[c], 1.0);
            EXPECT_EQ(Cyvel[c], -1.0);
            EXPECT_EQ(Czvel[c], 0.1);
            EXPECT_EQ(Pres[c], 0.0);
            EXPECT_EQ(Ckinen[c], 0.2);
        }
    }
    // A transient run restarts from its old values.
    {
        Check check;
        makePreviousStepArrays();
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 5.0;
            Cxvel_old[c] = 0.25;
            Ckinen_old[c] = 0.03;
        }
        flushSolution(1);
        EXPECT_EQ(Cxvel[NoCells], 0.25);
        EXPECT_EQ(Ckinen[NoCells], 0.03);
    }
    // With multigrid levels above 1 everything starts from rest.
    {
        Check check;
        F168 = 2;
        Cxvel[1] = 0.5;
        flushSolution(1);
        EXPECT_EQ(Cxvel[1], 0.0);
        EXPECT_EQ(Ckinen[1], 1e-4);
        EXPECT_EQ(Cepsilon[1], 1e-4);
    }
}

namespace {
int seenF159_2 = -1, seenF159_5 = -1;
GridLayering realDepthLaw = nullptr;
int recordingDepthLaw() {
    seenF159_2 = F159_2;
    seenF159_5 = F159_5;
    return realDepthLaw();
}
}  // namespace

// Flushes 2 and 3 generate the grid again with changed F 159 values; a
// changed second value lasts for that generation only (both values return
// to those read from "control"), a changed fifth value alone stays.
TEST(Flush, TheSecondAndThirdGenerateTheGridWithChangedF159Values) {
    struct Case {
        int count;
        int f159_2, f159_5;         // before the flush (also the values read from "control")
        int seen2, seen5;           // at the generation
        int after2, after5;
    } cases[] = {
        {2, 0, 0, 0, 2, 0, 2},
        {2, 0, 2, 9, 2, 0, 2},
        {2, 4, 2, 9, 2, 4, 2},
        {3, 0, 0, 9, 0, 0, 0},
        {3, 4, 0, 4, 0, 4, 0},
    };
    realDepthLaw = gridAlgorithms().depthLaw;
    gridAlgorithms().depthLaw = recordingDepthLaw;
    for (const Case& c : cases) {
        Check check;
        F159_2 = F159copy2 = c.f159_2;
        F159_5 = F159copy5 = c.f159_5;
        seenF159_2 = seenF159_5 = -1;
        flushSolution(c.count);
        EXPECT_FALSE(gridGenerationFailed()) << c.count << " " << check.dir.read("zidido");
        EXPECT_EQ(seenF159_2, c.seen2) << c.count << " " << c.f159_2 << " " << c.f159_5;
        EXPECT_EQ(seenF159_5, c.seen5) << c.count << " " << c.f159_2 << " " << c.f159_5;
        EXPECT_EQ(F159_2, c.after2) << c.count << " " << c.f159_2 << " " << c.f159_5;
        EXPECT_EQ(F159_5, c.after5) << c.count << " " << c.f159_2 << " " << c.f159_5;
    }
}

TEST(ConvergenceDeathTest, ALogThatCannotBeOpenedEndsTheRunWithMinus3) {
    Check check;
    std::filesystem::remove(check.dir.path() / "zidido");
    std::filesystem::create_directory(check.dir.path() / "zidido");
    Check::residuals({0.5, 0, 0, 0, 0, 0});
    EXPECT_EXIT(checkConvergence(1), testing::ExitedWithCode(shellExitCode(-3)), "");
}

// The run's check after each inner iteration opens the log only when it was
// last opened a quarter of a second ago or more: a log that stops being
// writable while the run writes nothing to it still ends the run then.
TEST(ConvergenceDeathTest, ALogMadeUnwritableDuringAQuietRunEndsItWithMinus3) {
    Check check;
    Quiet = 1;
    F33_2 = 3;  // not the last inner iteration: no residual line
    Check::residuals({0.5, 0, 0, 0, 0, 0});
    ASSERT_EQ(checkConvergence(1), 0);
    std::filesystem::remove(check.dir.path() / "zidido");
    std::filesystem::create_directory(check.dir.path() / "zidido");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EXIT(checkConvergence(1), testing::ExitedWithCode(shellExitCode(-3)), "cannot open file 'zidido'");
}
