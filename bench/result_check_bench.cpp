// The cost of the result check on the 96,000-cell benchmark channel (200 x 40
// columns of 12 cells), against an outer iteration of the water flow on the
// same channel.
//
// The check runs at the end of every computation letter and after every
// regeneration of the grid, never inside the iterations; a steady run
// regenerates its grid at most once per outer iteration (every F 105
// iterations), so the check's time over one outer iteration's time is an
// upper bound of its share of a run. The summary prints that share; it must
// stay far below 1 %.
//
// The section-discharge check (the discharge through every cross-section of
// block 1 against the inflow) runs once after letter W and at the end of a
// sediment run; its time over the three outer iterations of the water-flow
// row is an upper bound of its share of any run with more iterations, and
// must stay below 1 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/support/bench_support.h"
#include "engine/flow/flow.h"
#include "engine/flow/section_discharge.h"
#include "engine/flow/water_solve.h"
#include "engine/solver/solver.h"
#include "engine/setup/result_check.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "tests/support/box_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int OuterIterations = 3;
double outerIterationSeconds = 0.0;
double checkSeconds = 0.0;
double regenerationCheckSeconds = 0.0;
double sectionCheckSeconds = 0.0;
bool sectionsMeasured = false;

// The benchmark channel: 200 m x 20 m, 12 cells of 0.25 m, 0.5 m/s through
// the west end and out at the east end.
std::unique_ptr<BoxGrid> channel() {
    BoxGridShape box;
    box.blocks = {{200, 40}};
    box.cellsPerColumn = 12;
    box.dx = 1.0;
    box.dy = 0.5;
    box.water = 3.0;
    auto grid = std::make_unique<BoxGrid>(box);
    const double discharge = 1000.0 * 0.5 * 20.0 * box.water;  // kg/s
    placeEdgeGroup(1, BoxEdge::West, 1, discharge);
    placeEdgeGroup(2, BoxEdge::East, 0, discharge);
    setAllDischargeAreas();
    return grid;
}

void waterFlow(benchmark::State& state) {
    for (auto _ : state) {
        auto grid = channel();
        F33_2 = 1;
        iterGlobalMax = OuterIterations;
        F335 = 1e50;
        const auto start = Clock::now();
        WaterSolve();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        outerIterationSeconds = seconds / OuterIterations;
        state.counters["ms/outer iteration"] = 1e3 * outerIterationSeconds;
        state.counters["cells"] = NoCells;
    }
}

// The check over the flow the driver left (a sound field: it passes).
void check(benchmark::State& state, bool regeneration) {
    auto grid = channel();
    F33_2 = 1;
    iterGlobalMax = 1;
    F335 = 1e50;
    WaterSolve();
    rememberGridForCheck();
    long long calls = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const bool sound = regeneration ? checkRegeneration("the surface regeneration") : checkResults("letter W");
        benchmark::DoNotOptimize(sound);
        if (!sound) state.SkipWithError("the check failed a sound channel");
        ++calls;
    }
    const double each = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(calls);
    (regeneration ? regenerationCheckSeconds : checkSeconds) = each;
    state.counters["cells"] = NoCells;
}

// The section-discharge check over the flow the driver left.
void sectionCheck(benchmark::State& state) {
    auto grid = channel();
    F33_2 = 1;
    iterGlobalMax = 1;
    F335 = 1e50;
    WaterSolve();
    long long calls = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        const SectionDischarge sections = measureSectionDischarges(false);
        benchmark::DoNotOptimize(sections);
        if (!sections.measured) state.SkipWithError("the channel's sections were not measured");
        sectionsMeasured = sections.measured;
        ++calls;
    }
    sectionCheckSeconds = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(calls);
    state.counters["cells"] = NoCells;
}

void registerBenchmarks() {
    benchmark::RegisterBenchmark("WaterSolve/96000cells/3outer", waterFlow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("ResultCheck/96000cells/letterEnd", check, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ResultCheck/96000cells/regeneration", check, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("SectionCheck/96000cells/letterEnd", sectionCheck)->Unit(benchmark::kMicrosecond);
}

void printSummary() {
    if (outerIterationSeconds <= 0.0) return;
    std::printf("\nResult check on 96,000 cells: %.3f ms at a letter's end, %.3f ms after a regeneration; one outer "
                "iteration %.1f ms.\nShare of a run regenerating its grid every outer iteration: %.3f %%\n",
                1e3 * checkSeconds, 1e3 * regenerationCheckSeconds, 1e3 * outerIterationSeconds,
                100.0 * regenerationCheckSeconds / outerIterationSeconds);
    if (sectionsMeasured)
        std::printf("Section-discharge check on 96,000 cells: %.3f ms once per letter W or sediment run; share of "
                    "the %d-outer-iteration water flow: %.3f %%\n",
                    1e3 * sectionCheckSeconds, OuterIterations,
                    100.0 * sectionCheckSeconds / (OuterIterations * outerIterationSeconds));
}

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarkProgram(argc, argv, "floxa3-bench-check-", registerBenchmarks, printSummary);
}
