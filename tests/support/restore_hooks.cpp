// Every test starts from the engine a fresh process has, whatever ran before
// it in the same process (the binaries pass run whole, in shuffled order):
//
// - the engine state is put back with resetEngineState() before each test,
//   as the window program does before it opens the next case;
// - tests replace entries of the engine's hook tables (the layering
//   algorithms, the jobs of the run sequence, the output writers, the steps
//   of the water-flow driver and of the source terms, the groundwater's
//   surface stage) with fakes of their own; a layering that wraps the depth
//   law would then wrap itself and overflow the stack, so each table is put
//   back as the program started after every test;
// - a test that plays the window program makes halts wait for the windows
//   (a setting of the program, which the engine's reset keeps): the next
//   test's halt would wait for ever; a test that catches the fatal ends
//   hands the next one a fatalExit that no longer ends the process, and one
//   that makes the allocation fail hands on an allocator that fails.
// (A death test forks: see forked_child.h.)
#include <gtest/gtest.h>

#include "engine/flow/source_terms.h"
#include "engine/flow/water_solve.h"
#include "engine/grid/unstructure.h"
#include "engine/output/output_dispatcher.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/arrays.h"
#include "engine/state/engine_lock.h"
#include "engine/surface/groundwater.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/run_jobs.h"

namespace {

class RestoreHooks : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest&) override {
        algorithms_ = gridAlgorithms();
        jobs_ = runJobs();
        writers_ = outputWriters();
        flowSteps_ = waterSolveSteps();
        sourceSteps_ = equationSourceSteps();
        groundwater_ = groundwaterHooks();
    }
    void OnTestStart(const testing::TestInfo&) override { resetEngineState(); }
    void OnTestEnd(const testing::TestInfo&) override {
        gridAlgorithms() = algorithms_;
        runJobs() = jobs_;
        outputWriters() = writers_;
        waterSolveSteps() = flowSteps_;
        equationSourceSteps() = sourceSteps_;
        groundwaterHooks() = groundwater_;
        HaltsWaitForWindows = 0;
        setFatalExitHandler(nullptr);
        setBlockAllocator(nullptr);
    }

    GridAlgorithms algorithms_{};
    RunJobs jobs_{};
    OutputWriters writers_{};
    WaterSolveSteps flowSteps_{};
    std::vector<EquationSourceStep> sourceSteps_;
    GroundwaterHooks groundwater_{};
};

// Registered before main runs; the listener list takes ownership.
const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new RestoreHooks);
    return true;
}();

}  // namespace
