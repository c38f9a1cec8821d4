// Tests replace entries of the engine's hook tables (the layering algorithms
// and the jobs of the run sequence) with fakes of their own. ctest runs each
// test in a process of its own, but a developer who runs several tests in one
// process would otherwise hand one test's fake to the next: a layering that
// wraps the depth law then wraps itself and overflows the stack. Each table
// is put back as the program started after every test.
#include <gtest/gtest.h>

#include "engine/grid/unstructure.h"
#include "engine/state/run_jobs.h"

namespace {

class RestoreHooks : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest&) override {
        algorithms_ = gridAlgorithms();
        jobs_ = runJobs();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        gridAlgorithms() = algorithms_;
        runJobs() = jobs_;
    }

    GridAlgorithms algorithms_{};
    RunJobs jobs_{};
};

// Registered before main runs; the listener list takes ownership.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RestoreHooks);
    return true;
}();

}  // namespace
