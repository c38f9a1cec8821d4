// A fatal condition in a computation the windows started ends that
// computation only; everywhere else (the batch program, a parallel region,
// which no exception may leave) it still ends the process with its code.
#include <gtest/gtest.h>

#include <omp.h>

#include <string>
#include <thread>

#include "engine/grid/metric.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/equation.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// On a thread of its own, as the windows start a computation: a fatalError
// and an equation stop each end only the job, with their lines, the note and
// the status line; the stop's lock is let go (a second stop does not hang),
// and a sound job afterwards runs to its end.
TEST(ComputationEnd, AFatalErrorInAWindowComputationEndsOnlyIt) {
    CaseDir dir;
    ASSERT_TRUE(zididoStartFresh());
    struct Planted {
        void (*body)();
        const char* line;
        int code;
    };
    const Planted planted[] = {
        {[] {
             zlog("Reading the case\n");
             fatalError(4, "Error: a planted failure\n\n");
         },
         "Error: a planted failure", 4},
        {[] { stopEquation("Error, residual not set for equation no. %d\n", 2); },
         "Error, residual not set for equation no. 2", EquationErrorExit},
        {[] { stopEquation("Error, residual not set for equation no. %d\n", 3); },
         "Error, residual not set for equation no. 3", EquationErrorExit},
    };
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.line);
        RunState = 1;
        ErrorBreak = 0;
        bool finished = true;
        std::thread job([&] { finished = runEndingOnlyThisComputation("the test job", p.body); });
        job.join();
        EXPECT_FALSE(finished);
        EXPECT_EQ(statusText().rfind(std::string(" ") + p.line + "; the test job stopped", 0), 0u) << statusText();
        EXPECT_TRUE(has(dir.read("zidido"), "Note: the test job stopped on the error above (the batch program ends on "
                                             "it with code " +
                                                 std::to_string(p.code) + ")"));
        EXPECT_EQ(RunState.load(), 0);
        EXPECT_EQ(ErrorBreak.load(), 1);
    }
    bool finished = false;
    std::thread job([&] { finished = runEndingOnlyThisComputation("the test job", [] { zlog("Sound\n"); }); });
    job.join();
    EXPECT_TRUE(finished);
}

// A flat cell (what a folded grid point gave before the grid editor checked
// its moves) stops the metric of a window computation with its report and
// the note; the cell and its arrays stay in memory.
TEST(ComputationEnd, TheMetricsZeroVolumeStopEndsOnlyTheComputation) {
    CaseDir dir;
    HexCorners corners{{0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0}};
    buildSingleHexahedron(corners);
    Cbedcell[1] = 1;
    Bkooi[1] = 2;
    Bkooj[1] = 2;
    Bcell[1] = 1;
    ASSERT_TRUE(zididoStartFresh());
    bool finished = true;
    std::thread job([&] { finished = runEndingOnlyThisComputation("the water flow", [] { metric(); }); });
    job.join();
    EXPECT_FALSE(finished);
    EXPECT_EQ(statusText(), " In metric, Error for cell 1, zero volume: 0.000000; the water flow stopped at iteration 0 ");
    const std::string log = dir.read("zidido");
    const std::size_t report = log.find("In metric, Error for cell 1, zero volume");
    const std::size_t note =
        log.find("Note: the water flow stopped on the error above (the batch program ends on it with code -1)");
    ASSERT_NE(report, std::string::npos) << log;
    ASSERT_NE(note, std::string::npos) << log;
    EXPECT_LT(report, note);
    EXPECT_EQ(NoCells, 1);
    ASSERT_NE(Cvol, nullptr);
    EXPECT_EQ(Cvol[1], 0.0);
}

// Without the scope (the batch program) the process ends with the code, and
// inside a parallel region too, even on the thread that holds the scope: an
// exception there could not leave the region.
TEST(ComputationEndDeathTest, TheBatchAndAParallelRegionStillEndTheProcess) {
    CaseDir dir;
    ASSERT_TRUE(zididoStartFresh());
    EXPECT_EXIT(fatalError(4, "Error: a planted failure\n"), testing::ExitedWithCode(4), "a planted failure");
    EXPECT_EXIT(
        {
            runEndingOnlyThisComputation("the test job", [] {
#pragma omp parallel num_threads(2)
                {
#pragma omp master
                    fatalError(5, "Error: a planted failure in a team\n");
                }
            });
        },
        testing::ExitedWithCode(5), "a planted failure in a team");
    EXPECT_EXIT(
        {
            runEndingOnlyThisComputation("the test job", [] {
#pragma omp parallel num_threads(1)
                stopEquation("Error, residual not set for equation no. %d\n", 1);
            });
        },
        testing::ExitedWithCode(shellExitCode(EquationErrorExit)), "");
}

}  // namespace
