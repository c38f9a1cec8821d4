// The job table the sediment loop calls through is filled by the run
// sequence before the program starts: a slot left empty would only show as a
// crash when its job first runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/flow/flow.h"
#include "engine/sediment/sediment.h"
#include "engine/state/run_jobs.h"

TEST(RunJobsTable, EverySlotHoldsItsFunctionBeforeAnyTestRuns) {
    // Every member of the table is a function pointer: read them as words.
    static_assert(sizeof(RunJobs) % sizeof(std::uintptr_t) == 0);
    std::array<std::uintptr_t, sizeof(RunJobs) / sizeof(std::uintptr_t)> slots{};
    std::memcpy(slots.data(), &runJobs(), sizeof(RunJobs));
    for (std::size_t k = 0; k < slots.size(); ++k) EXPECT_NE(slots[k], 0u) << "slot " << k << " is empty";
    // The jobs the sediment loop runs are the real ones.
    EXPECT_EQ(runJobs().WaterSolve, &WaterSolve);
    EXPECT_EQ(runJobs().slideMovement, &slideMovement);
    EXPECT_EQ(runJobs().morphology_tsc, &morphology_tsc);
}
