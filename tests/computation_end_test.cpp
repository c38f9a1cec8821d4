// A fatal condition in a computation the windows started ends that
// computation only; everywhere else (the batch program, a parallel region,
// which no exception may leave) it still ends the process with its code.
#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>
#include <string>
#include <thread>

#include "engine/flow/discharge_boundary.h"
#include "engine/grid/metric.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/equation.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/engine_lock.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/sediment_run.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// After an error nothing is left kept for the next computation: a job that
// meets none runs to its end on a thread of its own.
bool aSoundJobRunsToItsEnd() {
    bool finished = false;
    std::thread job([&] { finished = runEndingOnlyThisComputation("the test job", [] { zlog("Sound\n"); }); });
    job.join();
    return finished;
}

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
    EXPECT_TRUE(aSoundJobRunsToItsEnd());
}

// A failure of the library on the computation's thread (memory that cannot
// be had, a file system fault, an index out of range) would leave the thread
// and end the whole program: it ends only the job, says so in "zidido" and
// the status line, and a sound job afterwards runs to its end.
TEST(ComputationEnd, ALibraryFailureInAWindowComputationEndsOnlyIt) {
    CaseDir dir;
    ASSERT_TRUE(zididoStartFresh());
    struct Thrown {
        void (*body)();
        const char* status;
        const char* log;
    };
    const Thrown thrown[] = {
        {[] { throw std::bad_alloc(); }, " Error, out of memory; the test job stopped at iteration ",
         "Error: the test job stopped on an allocation that failed (out of memory); the windows stay"},
        {[] {
             throw std::filesystem::filesystem_error("cannot look", "some dir",
                                                     std::make_error_code(std::errc::permission_denied));
         },
         " Error, filesystem error: cannot look", "Error: the test job stopped on an unexpected error (filesystem error: "},
        {[] { (void)std::vector<int>(3).at(7); }, " Error, vector", "Error: the test job stopped on an unexpected error"},
    };
    for (const Thrown& t : thrown) {
        SCOPED_TRACE(t.status);
        RunState = 1;
        SedimentRunning = 1;
        ErrorBreak = 0;
        bool finished = true;
        std::thread job([&] { finished = runEndingOnlyThisComputation("the test job", t.body); });
        job.join();
        EXPECT_FALSE(finished);
        EXPECT_EQ(statusText().rfind(t.status, 0), 0u) << statusText();
        EXPECT_TRUE(has(dir.read("zidido"), t.log)) << dir.read("zidido");
        EXPECT_EQ(RunState.load(), 0);
        EXPECT_EQ(SedimentRunning.load(), 0);
        EXPECT_EQ(ErrorBreak.load(), 1);
    }
    EXPECT_TRUE(aSoundJobRunsToItsEnd());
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

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Conditions that the engine can meet inside its parallel loops, met by every
// thread of a team at once: the residual reference of an equation that was
// never set (a case without inflow), a discharge group without area, and a
// report of several lines (the bed-layer check's form).
struct InRegion {
    const char* name;
    void (*meet)();
    const char* line;
    int code;
};
const InRegion inRegion[] = {
    {"residual", [] { scaleResidual(1.0, ResidualCaller::Chunked); },
     "Error residual not set for equation 5: the inflow discharge is probably not set", EquationErrorExit},
    {"group area", [] { checkedGroupArea(1); }, "Discharge group 1 has faces but no area", 2},
    {"report",
     [] {
         if (!reportsFatalHere(-4)) return;
         zlog("A planted report of a layer stack:\n");
         zlog("Error in a planted stack\n");
         fatalExitOrKeep(-4);
     },
     "Error in a planted stack", -4},
};
// Every thread of a team of `threads` meets the row's condition; those that
// go on pass a barrier after it. How many passed.
int meetInATeam(const InRegion& row, int threads) {
    std::atomic<int> pastTheBarrier{0};
#pragma omp parallel num_threads(threads)
    {
        row.meet();
#pragma omp barrier
        ++pastTheBarrier;
    }
    return pastTheBarrier.load();
}
void plantInRegionConditions() {
    Equation = 5;
    ResidualScale[5] = 0.0;
    DischargeGroups[1].area = 0.0;
}

// In a window computation such a condition cannot end the process or leave
// the region: the region runs to its end on every thread (past a barrier
// after the condition), the first condition's lines are written once, and the
// computation ends after the region with the code the batch program ends on.
// A region whose caller does not raise the condition is ended at the latest
// when the computation's body returns.
TEST(ComputationEnd, ConditionsMetInAParallelRegionEndTheComputationAfterTheRegion) {
    CaseDir dir;
    for (const InRegion& row : inRegion) {
        for (const bool raisedByTheCaller : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (raisedByTheCaller ? ", raised after the region" : ", at the end"));
            ASSERT_TRUE(zididoStartFresh());
            plantInRegionConditions();
            RunState = 1;
            ErrorBreak = 0;
            int pastTheBarrier = 0;
            bool afterTheRaise = false;
            bool finished = true;
            std::thread job([&] {
                finished = runEndingOnlyThisComputation("the test job", [&] {
                    pastTheBarrier = meetInATeam(row, 4);
                    if (raisedByTheCaller) {
                        raiseFatalKeptInRegion();
                        afterTheRaise = true;
                    }
                });
            });
            job.join();
            EXPECT_FALSE(finished);
            EXPECT_EQ(pastTheBarrier, 4);
            EXPECT_FALSE(afterTheRaise);
            const std::string log = dir.read("zidido");
            EXPECT_EQ(count(log, row.line), 1u) << log;
            EXPECT_TRUE(has(log, "Note: the test job stopped on the error above (the batch program ends on it with code " +
                                     std::to_string(row.code) + ")"))
                << log;
            EXPECT_LT(log.find(row.line), log.find("Note: the test job stopped"));
            EXPECT_EQ(statusText().rfind(std::string(" ") + row.line, 0), 0u) << statusText();
            EXPECT_EQ(ErrorBreak.load(), 1);
            EXPECT_EQ(RunState.load(), 0);
        }
    }
    EXPECT_TRUE(aSoundJobRunsToItsEnd());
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

// The batch program keeps its lines and codes for the conditions a region
// meets: the process ends inside the region with the condition's code, and
// the condition's line on the terminal.
TEST(ComputationEndDeathTest, ConditionsMetInARegionOfTheBatchEndTheProcessWithTheirCode) {
    // A child of its own: the team of a forked child would wait for threads
    // it does not have.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CaseDir dir;
    for (const InRegion& row : inRegion) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(zididoStartFresh());
        EXPECT_EXIT(
            {
                plantInRegionConditions();
                meetInATeam(row, 2);
                std::exit(0);
            },
            testing::ExitedWithCode(shellExitCode(row.code)), row.line);
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
