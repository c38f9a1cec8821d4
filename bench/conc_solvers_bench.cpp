// Speed of the per-size concentration solver (five symmetric sweeps a call) on
// a straight channel of 10^5 cells with two sizes: the sweeps in thread
// chunks (F 164 = 0) and over column-aligned partitions (F 164 = 31), for
// F 206 = 0, 1, 2, 4 and 8. The summary gives nanoseconds per cell and sweep
// and the speed-up over F 206 = 0 of the same form; times are the best
// iteration, so that other load on the machine shows as little as possible.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include <unistd.h>

#include "bench/support/bench_support.h"
#include "engine/grid/metric.h"
#include "engine/solver/concentration.h"
#include "engine/state/arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Sizes = 2;
constexpr int SweepsPerCall = 5;
const int ChunkCounts[] = {0, 1, 2, 4, 8};
const int Forms[] = {0, 31};  // F 164

bool built = false;

template <class T>
void make(const UnstructuredArray2D<double>& shape, T*& target) {
    double bytes = 0;
    target = nullptr;
    if (!allocateArray(shape, target, bytes)) {
        std::fprintf(stderr, "the per-size rows cannot be made\n");
        std::exit(1);
    }
}

// 250 x 20 columns of 20 cells, a flow along i, the settling of two sizes
// assembled once with a transient term, as the solver sees them.
void useChannel() {
    if (built) return;
    BoxGridShape box;
    box.blocks = {{250, 20}};
    box.cellsPerColumn = 20;
    box.dy = 0.5;
    box.water = 5.0;
    BoxGrid grid(box);
    if (metric() != 0) {
        std::fprintf(stderr, "the channel's metrics cannot be computed\n");
        std::exit(1);
    }
    F79_2 = Sizes;
    S_4[1] = 0.01;
    S_4[2] = 0.002;
    const UnstructuredArray2D<double> rows(Sizes + 1, MaxCeller);
    for (double*** a : {&Cconc, &CapOfSize, &CatOfSize, &CabOfSize, &Csourcem}) make(rows, *a);
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = 1.0;
    for (int s = 1; s <= NoSurfaces; ++s)
        if (Ftype1[s] == 2 || Ftype2[s] == 4) Fflux[s] = 1000.0 * 0.5 * Farea[s];
    Equation = EquationConcentration;
    computeConcCoefficientsAllSizes(FirstSurface, LastSurface);
    for (int s = 1; s <= Sizes; ++s)
        for (int c = 1; c <= NoCells; ++c) {
            const double a0 = 1000.0 * Cvol[c] / 10.0;
            CapOfSize[s][c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + CatOfSize[s][c] + CabOfSize[s][c] + a0;
            Csourcem[s][c] = a0 * 0.001;
            Cconc[s][c] = 0.001;
        }
    SizeNumber = 1;
    Cf = Cconc[1];
    built = true;
}

std::map<std::pair<int, int>, double> bestSeconds;  // (F 164, F 206)

void solve(benchmark::State& state, int form, int chunks) {
    useChannel();
    F164 = form;
    F206 = chunks;
    double best = 1e300;
    for (auto _ : state) {
        const auto start = Clock::now();
        solveConcSize(1);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    const auto key = std::make_pair(form, chunks);
    bestSeconds[key] = bestSeconds.count(key) ? std::min(bestSeconds[key], best) : best;
    state.counters["best_ns/cell/sweep"] = best * 1e9 / NoCells / SweepsPerCall;
}

void printSummary() {
    std::printf("\n%6s %5s | %16s %8s\n", "F164", "F206", "ns/cell/sweep", "speed-up");
    for (int form : Forms) {
        const auto serial = bestSeconds.find({form, 0});
        for (int chunks : ChunkCounts) {
            const auto found = bestSeconds.find({form, chunks});
            if (found == bestSeconds.end()) continue;
            std::printf("%6d %5d | %16.2f %8.2f\n", form, chunks, found->second * 1e9 / NoCells / SweepsPerCall,
                        serial == bestSeconds.end() ? 0.0 : serial->second / found->second);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto registerAll = [] {
        for (int form : Forms)
            for (int chunks : ChunkCounts) {
                const std::string name =
                    "ConcSolveSize/F164:" + std::to_string(form) + "/F206:" + std::to_string(chunks);
                benchmark::RegisterBenchmark(name.c_str(), solve, form, chunks)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5);
            }
    };
    return runBenchmarkProgram(argc, argv, "floxa3-bench-conc-", registerAll, printSummary);
}
