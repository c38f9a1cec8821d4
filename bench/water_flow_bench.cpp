// Speed of the main water-flow driver (WaterSolve) on straight channels of
// about 10^5 and 10^6 cells, for F 206 = 0, 1, 2, 4 and 8, against the
// streaming memory bandwidth measured in the same run.
//
// Each channel is built afresh for every F 206 and run for a fixed number of
// outer iterations of one inner iteration each (so the driver's timing table
// OmpTimes covers the whole iteration), water entering through the west end
// and leaving through the east end. Per channel and F 206 the summary gives:
//  - nanoseconds per cell and outer iteration, in total (the mean over the
//    fixed iterations, and the median of their single times, which a burst
//    of other load on the machine moves less) and per phase of the timing
//    table (phase times summed over the iterations);
//  - the speed-up over F 206 = 0, of the mean and of the median;
//  - the iteration residual (the largest of the equations' residuals) after
//    the fixed iterations;
//  - the time the run needed to reach the residual that F 206 = 0 reached
//    after the fixed iterations, and the speed-up in that time: chunking
//    weakens the coupling of the Gauss-Seidel sweeps, so a chunked run may
//    need more iterations. Chunked runs go on for three times the fixed
//    count; the residual counts as reached at the first iteration from which
//    it stays at or below that of F 206 = 0 to the end ("-" when it is above
//    it at the end);
//  - per phase, its time over the time needed just to move its data at the
//    triad bandwidth of max(F 206, 1) threads (1.0 would be a phase that runs
//    at the memory limit).
//
// The phases and the bytes per cell each has to move are in
// bench/support/phase_table.h.
//
// Quick mode (the default, as `make bench` runs it): only the 10^5-cell
// channel, 6 outer iterations. FLOXA3_BENCH_FULL=1 (or --full) adds the
// 10^6-cell channel and runs 12 outer iterations; FLOXA3_BENCH_ITERATIONS
// sets the count.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/support/bench_support.h"
#include "bench/support/phase_table.h"
#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/output/output_dispatcher.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

const int ChunkCounts[] = {0, 1, 2, 4, 8};
bool fullRun = false;
int fixedIterations = 6;

struct ChannelShape {
    int columnsI, columnsJ, levels;
    int cells() const { return columnsI * columnsJ * levels; }
};
const ChannelShape Channels[] = {{250, 20, 20}, {1000, 50, 20}};

// --- Phases of the timing table ------------------------------------------------------

// --- One run of the driver -------------------------------------------------------------

// What the driver left at the end of each outer iteration, recorded from the
// result-file hook (P 10 = 1 calls it once per outer iteration).
struct Record {
    Clock::time_point start;
    int limit = 0;                // the fixed iterations
    double target = 0.0;          // residual to reach (0: none)
    std::vector<double> elapsed;  // seconds from the start, per outer iteration
    std::vector<double> residual;
    double phase[PhaseCount] = {};
};
Record* record = nullptr;

int recordOuterIteration() {
    Record& r = *record;
    r.elapsed.push_back(std::chrono::duration<double>(Clock::now() - r.start).count());
    r.residual.push_back(ResMax);
    if (static_cast<int>(r.elapsed.size()) <= r.limit)
        for (int k = 0; k < PhaseCount; ++k) r.phase[k] += OmpTimes[Phases[k].to] - OmpTimes[Phases[k].from];
    // After the last iteration of the run, end it: the driver leaves its
    // outer loop once the time passes F 335, which a steady run's time 0 then
    // does (and a run that converges earlier ends by itself).
    const int last = r.target > 0.0 ? 3 * r.limit : r.limit;
    if (static_cast<int>(r.elapsed.size()) >= last) F335 = -1.0;
    return OutputWritten;
}
int noResultFile() { return OutputWritten; }

struct Result {
    double seconds = 0.0;        // the fixed iterations
    double medianSeconds = 0.0;  // the median of their single times
    int iterations = 0;
    double residual = 0.0;  // after the fixed iterations
    double secondsToTarget = -1.0;
    int iterationsToTarget = 0;
    double phase[PhaseCount] = {};
};
std::map<std::pair<int, int>, Result> results;  // (cells, F 206)

// The channel 0.5 m wide per column and 0.25 m deep per cell, 0.5 m/s through
// its cross-section.
Result runChannel(const ChannelShape& shape, int chunks, double target) {
    BoxGridShape box;
    box.blocks = {{shape.columnsI, shape.columnsJ}};
    box.cellsPerColumn = shape.levels;
    box.dx = 1.0;
    box.dy = 0.5;
    box.water = 0.25 * shape.levels;
    BoxGrid grid(box);
    const double discharge = 1000.0 * 0.5 * (0.5 * shape.columnsJ) * box.water;  // kg/s
    placeEdgeGroup(1, BoxEdge::West, 1, discharge);
    placeEdgeGroup(2, BoxEdge::East, 0, discharge);
    setAllDischargeAreas();
    F206 = chunks;
    F33_2 = 1;
    iterGlobalMax = target > 0.0 ? 3 * fixedIterations : fixedIterations;
    F335 = 1e50;
    P10 = 1;
    OutputFlags[0] = 1;
    outputWriters().writeResult = recordOuterIteration;

    Record r;
    r.limit = fixedIterations;
    r.target = target;
    record = &r;
    r.start = Clock::now();
    WaterSolve();
    record = nullptr;
    outputWriters().writeResult = noResultFile;

    Result out;
    const int n = static_cast<int>(r.elapsed.size());
    out.iterations = std::min(n, fixedIterations);
    if (out.iterations > 0) {
        out.seconds = r.elapsed[out.iterations - 1];
        std::vector<double> each;
        for (int k = 0; k < out.iterations; ++k) each.push_back(r.elapsed[k] - (k > 0 ? r.elapsed[k - 1] : 0.0));
        std::sort(each.begin(), each.end());
        const int half = out.iterations / 2;
        out.medianSeconds = out.iterations % 2 ? each[half] : 0.5 * (each[half - 1] + each[half]);
        out.residual = r.residual[out.iterations - 1];
    }
    for (int k = 0; k < PhaseCount; ++k) out.phase[k] = r.phase[k];
    // The residual is reached at the first iteration from which it stays at
    // or below the target to the end of the run: early iterations, before
    // every equation has a residual of its own, may lie below it by chance.
    if (target > 0.0 && n > 0 && r.residual[n - 1] <= target) {
        int i = n - 1;
        while (i > 0 && r.residual[i - 1] <= target) --i;
        out.secondsToTarget = r.elapsed[i];
        out.iterationsToTarget = i + 1;
    }
    return out;
}

// --- Benchmarks ------------------------------------------------------------------------

void waterFlow(benchmark::State& state, ChannelShape shape, int chunks) {
    for (auto _ : state) {
        const auto serial = results.find({shape.cells(), 0});
        const double target = chunks == 0 || serial == results.end() ? 0.0 : serial->second.residual;
        const Result r = runChannel(shape, chunks, target);
        results[{shape.cells(), chunks}] = r;
        state.SetIterationTime(r.seconds);
        state.counters["ns/cell/iter"] = r.iterations > 0 ? r.seconds * 1e9 / shape.cells() / r.iterations : 0.0;
        state.counters["residual"] = r.residual;
    }
}

void registerBenchmarks() {
    registerStreamTriad()->Iterations(fullRun ? 10 : 4);
    for (const ChannelShape& shape : Channels) {
        if (!fullRun && shape.cells() > 200000) continue;
        for (int chunks : ChunkCounts)
            benchmark::RegisterBenchmark(
                ("WaterSolve/" + std::to_string(shape.cells()) + "cells/F206:" + std::to_string(chunks)).c_str(),
                waterFlow, shape, chunks)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    }
}

void printSummary() {
    printTriadBandwidth();
    std::printf("\n\n%d outer iterations of one inner iteration each; times in ns per cell and outer iteration.\n",
                fixedIterations);
    std::printf("%9s %5s | %9s %8s | %9s %8s | %10s | %11s %6s %8s\n", "cells", "F206", "mean", "speed-up", "median",
                "speed-up", "residual", "to F206=0 r", "iters", "speed-up");
    for (const ChannelShape& shape : Channels) {
        const int cells = shape.cells();
        const auto serial = results.find({cells, 0});
        const bool haveSerial = serial != results.end() && serial->second.iterations > 0;
        for (int chunks : ChunkCounts) {
            const auto found = results.find({cells, chunks});
            if (found == results.end() || found->second.iterations == 0) continue;
            const Result& r = found->second;
            const double mean = r.seconds / r.iterations;
            const double speedUp = haveSerial ? (serial->second.seconds / serial->second.iterations) / mean : 0.0;
            const double medianSpeedUp = haveSerial ? serial->second.medianSeconds / r.medianSeconds : 0.0;
            std::printf("%9d %5d | %9.1f %8.2f | %9.1f %8.2f | %10.3e |", cells, chunks, mean * 1e9 / cells, speedUp,
                        r.medianSeconds * 1e9 / cells, medianSpeedUp, r.residual);
            const double toTarget = chunks == 0 ? r.seconds : r.secondsToTarget;
            const int iters = chunks == 0 ? r.iterations : r.iterationsToTarget;
            if (toTarget >= 0.0 && serial != results.end())
                std::printf(" %10.3fs %6d %8.2f\n", toTarget, iters, serial->second.seconds / toTarget);
            else
                std::printf(" %11s %6s %8s\n", "-", "-", "-");
        }
    }
    std::printf("\nPer phase: ns per cell and outer iteration, and in brackets the phase's time over the time to move\n"
                "its bytes per cell (estimated, see the source) at the triad bandwidth of max(F206, 1) threads.\n");
    // Two tables of at most six phases each, the second ending with what
    // the phases leave out of the iteration.
    constexpr int PerTable = 6;
    for (int from = 0; from < PhaseCount; from += PerTable) {
        const int to = std::min(PhaseCount, from + PerTable);
        const bool lastTable = to == PhaseCount;
        std::printf("%9s %5s", "cells", "F206");
        for (int k = from; k < to; ++k) std::printf(" | %20s", Phases[k].name);
        if (lastTable) std::printf(" | %10s", "other");
        std::printf("\n%9s %5s", "", "bytes");
        for (int k = from; k < to; ++k) std::printf(" | %20.0f", phaseBytes(Phases[k]));
        std::printf("\n");
        for (const ChannelShape& shape : Channels) {
            const int cells = shape.cells();
            for (int chunks : ChunkCounts) {
                const auto found = results.find({cells, chunks});
                if (found == results.end() || found->second.iterations == 0) continue;
                const Result& r = found->second;
                const auto rate = triadBytesPerSecond.find(std::max(chunks, 1));
                std::printf("%9d %5d", cells, chunks);
                for (int k = from; k < to; ++k) {
                    const double seconds = r.phase[k] / r.iterations;
                    const double bound =
                        rate == triadBytesPerSecond.end() ? 0.0 : phaseBytes(Phases[k]) * cells / rate->second;
                    std::printf(" | %10.1f (%6.1fx)", seconds * 1e9 / cells, bound > 0 ? seconds / bound : 0.0);
                }
                if (lastTable) {
                    double phases = 0.0;
                    for (int k = 0; k < PhaseCount; ++k) phases += r.phase[k];
                    std::printf(" | %10.1f", (r.seconds - phases) * 1e9 / cells / r.iterations);
                }
                std::printf("\n");
            }
        }
        std::printf("\n");
    }
    std::printf("\"other\" is the rest of the iteration: the grid steps, the listed-cell and corner-pressure steps,\n"
                "the continuity record, the residual and the convergence check. Other load on the machine shows in\n"
                "every figure.\n");
}

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--full") == 0) {
            fullRun = true;
            for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
            --argc;
            break;
        }
    if (envSet("FLOXA3_BENCH_FULL")) fullRun = true;
    fixedIterations = fullRun ? 12 : 6;
    if (const char* n = std::getenv("FLOXA3_BENCH_ITERATIONS")) fixedIterations = std::max(1, std::atoi(n));

    return runBenchmarkProgram(argc, argv, "floxa3-bench-", registerBenchmarks, printSummary);
}
