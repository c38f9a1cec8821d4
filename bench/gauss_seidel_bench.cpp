// Speed of the symmetric Gauss-Seidel sweep, of the parallel solver family
// (F 164 = 27 to 32), of the block correction (K 5 1) and of the coefficient
// assembly on straight channels of
// about 10^5 and 10^6 cells, for F 206 = 0, 1, 2, 4 and 8, against the
// streaming memory bandwidth of the machine measured in the same run (a triad
// over arrays far larger than the caches).
//
// The summary printed at the end gives, per channel and F 206: nanoseconds per
// cell of one sweep (a forward and a backward pass) and of one assembly, the
// speed-up over F 206 = 0, and the sweep's time as a multiple of the time
// needed just to move its data at the triad bandwidth of as many threads.
// The data of a sweep are counted as STREAM counts them (every byte read or
// written once, no write-allocate traffic): per cell and pass the eight
// coefficient and source values (64 bytes), the six neighbour numbers
// (24 bytes) and the value read and written (16 bytes), 208 bytes a sweep.
// Times are the best iteration of each benchmark (over its repetitions, with
// --benchmark_repetitions), so that other load on the machine shows as little
// as possible.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "bench/support/bench_support.h"
#include "engine/grid/metric.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "tests/support/box_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SweepBytesPerCell = 2.0 * (8 * 8 + 6 * 4 + 2 * 8);
const int ChunkCounts[] = {0, 1, 2, 4, 8};

// --- Channels -----------------------------------------------------------------------

struct ChannelShape {
    int columnsI, columnsJ, levels;
    int cells() const { return columnsI * columnsJ * levels; }
};
// The third is a channel of 32 thin levels, where each column's chain of
// updates is long.
const ChannelShape Channels[] = {{250, 20, 20}, {1000, 50, 20}, {200, 40, 32}};

int builtCells = 0;

// A straight channel 0.5 m wide per column and 0.25 m deep per cell, water
// flowing along i at 0.5 m/s, eddy viscosity 1 kg/(m s); its coefficients
// assembled once, with a transient diagonal term, as the sweeps see them.
void useChannel(const ChannelShape& shape) {
    if (builtCells == shape.cells()) return;
    BoxGridShape box;
    box.blocks = {{shape.columnsI, shape.columnsJ}};
    box.cellsPerColumn = shape.levels;
    box.dx = 1.0;
    box.dy = 0.5;
    box.water = 0.25 * shape.levels;
    BoxGrid grid(box);
    if (metric() != 0) {
        std::fprintf(stderr, "the channel's metrics cannot be computed\n");
        std::exit(1);
    }
    for (int c = 1; c <= NoCells; ++c) {
        CnutH[c] = CnutV[c] = 1.0;
        Cxvel[c] = 0.5;
    }
    for (int s = 1; s <= NoSurfaces; ++s)
        if (Ftype1[s] == 2 || Ftype2[s] == 4) Fflux[s] = 1000.0 * 0.5 * Farea[s];
    Equation = EquationK;
    K4[EquationK] = 1;
    F206 = 0;
    computeCoefficients(FirstSurface, LastSurface);
    const double dt = 10.0;
    Cf = Ckinen;
    for (int c = 1; c <= NoCells; ++c) {
        const double a0 = 1000.0 * Cvol[c] / dt;
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c] + a0;
        Csource[c] = a0 * (1.0 + 0.001 * (c % 97));
        Cf[c] = 1.0;
    }
    builtCells = shape.cells();
}

// --- Recorded timings for the summary ---------------------------------------------------

enum class Kind { Sweep, Assembly, BlockCorrection, SecondOrderSweep };
std::map<std::tuple<int, Kind, int>, double> bestSeconds;  // (cells, kind, F 206)
std::map<std::tuple<int, int, int>, double> bestFamilySeconds;  // (cells, F 164, F 206)
const int FamilyVariants[] = {27, 28, 29, 30, 31, 32};

// The best time over the repetitions of a benchmark.
void keepBest(const std::tuple<int, Kind, int>& key, double seconds) {
    const auto found = bestSeconds.find(key);
    bestSeconds[key] = found == bestSeconds.end() ? seconds : std::min(found->second, seconds);
}

template <class Work>
void timeIterations(benchmark::State& state, Work work, double& best) {
    best = 1e300;
    for (auto _ : state) {
        const auto start = Clock::now();
        work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
}

// --- Benchmarks ------------------------------------------------------------------------

void sweep(benchmark::State& state, const ChannelShape& shape, int chunks) {
    useChannel(shape);
    F164 = 0;
    F206 = chunks;
    double best = 0;
    timeIterations(state, [] { solveEquation(); }, best);
    keepBest({shape.cells(), Kind::Sweep, chunks}, best);
    state.counters["best_ns/cell"] = best * 1e9 / shape.cells();
}

// One sweep of the channel's equation in its second-order form (K 6 1): the
// coefficients of the second neighbours a tenth of the first ones', added to
// the central coefficient. The first-order form is restored afterwards.
void secondOrderSweep(benchmark::State& state, const ChannelShape& shape, int chunks) {
    useChannel(shape);
    // The box grid makes no second-neighbour arrays: the benchmark's own,
    // taken away again at the end.
    double** arrays[6] = {&Caee, &Caww, &Cann, &Cass, &Catt, &Cabb};
    std::vector<std::vector<double>> storage(6, std::vector<double>(static_cast<size_t>(NoCells) + 1, 0.0));
    double* kept[6];
    for (int k = 0; k < 6; ++k) {
        kept[k] = *arrays[k];
        *arrays[k] = storage[static_cast<size_t>(k)].data();
    }
    double* firsts[6] = {Cae, Caw, Can, Cas, Cat, Cab};
    double* seconds[6] = {Caee, Caww, Cann, Cass, Catt, Cabb};
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 0; k < 6; ++k) {
            seconds[k][c] = 0.1 * firsts[k][c];
            Cap[c] += seconds[k][c];
        }
    F164 = 0;
    F206 = chunks;
    K6[EquationK] = 1;
    double best = 0;
    timeIterations(state, [] { solveEquation(); }, best);
    K6[EquationK] = 0;
    for (int c = 1; c <= NoCells; ++c)
        for (int k = 0; k < 6; ++k) {
            Cap[c] -= seconds[k][c];
            seconds[k][c] = 0.0;
        }
    for (int k = 0; k < 6; ++k) *arrays[k] = kept[k];
    keepBest({shape.cells(), Kind::SecondOrderSweep, chunks}, best);
    state.counters["best_ns/cell"] = best * 1e9 / shape.cells();
}

// One sweep of the parallel family: the F 164 variant on max(F 206, 1) threads.
void familySweep(benchmark::State& state, const ChannelShape& shape, int variant, int chunks) {
    useChannel(shape);
    F164 = variant;
    F206 = chunks;
    double best = 0;
    timeIterations(state, [] { solveEquation(); }, best);
    F164 = 0;
    const auto key = std::make_tuple(shape.cells(), variant, chunks);
    const auto found = bestFamilySeconds.find(key);
    bestFamilySeconds[key] = found == bestFamilySeconds.end() ? best : std::min(found->second, best);
    state.counters["best_ns/cell"] = best * 1e9 / shape.cells();
}

void assembly(benchmark::State& state, const ChannelShape& shape, int chunks) {
    useChannel(shape);
    F206 = chunks;
    double best = 0;
    timeIterations(state, [] { computeCoefficients(FirstSurface, LastSurface); }, best);
    keepBest({shape.cells(), Kind::Assembly, chunks}, best);
    state.counters["best_ns/cell"] = best * 1e9 / shape.cells();
}

// One block correction of the channel (its j-lines, then its i-lines).
void blockCorrection(benchmark::State& state, const ChannelShape& shape, int chunks) {
    useChannel(shape);
    F98 = 0;
    F206 = chunks;
    double best = 0;
    timeIterations(state, [] { applyBlockCorrection(); }, best);
    keepBest({shape.cells(), Kind::BlockCorrection, chunks}, best);
    state.counters["best_ns/cell"] = best * 1e9 / shape.cells();
}

void registerBenchmarks() {
    registerStreamTriad()->MinTime(0.5);
    for (const ChannelShape& shape : Channels) {
        const std::string cells = std::to_string(shape.cells()) + "cells";
        for (int chunks : ChunkCounts) {
            const std::string suffix = cells + "/F206:" + std::to_string(chunks);
            benchmark::RegisterBenchmark(("GaussSeidelSweep/" + suffix).c_str(), sweep, shape, chunks)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
        for (int chunks : ChunkCounts) {
            const std::string suffix = cells + "/F206:" + std::to_string(chunks);
            benchmark::RegisterBenchmark(("GaussSeidelSweepSecondOrder/" + suffix).c_str(), secondOrderSweep, shape,
                                         chunks)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
        for (int variant : FamilyVariants)
            for (int chunks : ChunkCounts) {
                const std::string suffix =
                    cells + "/F164:" + std::to_string(variant) + "/F206:" + std::to_string(chunks);
                benchmark::RegisterBenchmark(("ParallelFamilySweep/" + suffix).c_str(), familySweep, shape, variant,
                                             chunks)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5);
            }
        for (int chunks : ChunkCounts) {
            const std::string suffix = cells + "/F206:" + std::to_string(chunks);
            benchmark::RegisterBenchmark(("BlockCorrection/" + suffix).c_str(), blockCorrection, shape, chunks)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
        for (int chunks : ChunkCounts) {
            const std::string suffix = cells + "/F206:" + std::to_string(chunks);
            benchmark::RegisterBenchmark(("CoefficientAssembly/" + suffix).c_str(), assembly, shape, chunks)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
    }
}

void printSummary() {
    printTriadBandwidth();
    std::printf("\n\n%9s %5s | %14s %8s %10s | %17s %8s\n", "cells", "F206", "sweep ns/cell", "speed-up", "x stream",
                "assembly ns/cell", "speed-up");
    for (const ChannelShape& shape : Channels) {
        const int cells = shape.cells();
        const auto sweep0 = bestSeconds.find({cells, Kind::Sweep, 0});
        const auto assembly0 = bestSeconds.find({cells, Kind::Assembly, 0});
        for (int chunks : ChunkCounts) {
            const auto s = bestSeconds.find({cells, Kind::Sweep, chunks});
            const auto a = bestSeconds.find({cells, Kind::Assembly, chunks});
            if (s == bestSeconds.end() && a == bestSeconds.end()) continue;
            std::printf("%9d %5d |", cells, chunks);
            if (s != bestSeconds.end()) {
                const int threads = std::max(chunks, 1);
                const auto rate = triadBytesPerSecond.find(threads);
                const double bound = rate == triadBytesPerSecond.end() ? 0.0 : SweepBytesPerCell * cells / rate->second;
                std::printf(" %14.2f %8.2f %10.2f |", s->second * 1e9 / cells,
                            sweep0 == bestSeconds.end() ? 0.0 : sweep0->second / s->second,
                            bound > 0 ? s->second / bound : 0.0);
            } else {
                std::printf(" %14s %8s %10s |", "-", "-", "-");
            }
            if (a != bestSeconds.end())
                std::printf(" %17.2f %8.2f\n", a->second * 1e9 / cells,
                            assembly0 == bestSeconds.end() ? 0.0 : assembly0->second / a->second);
            else
                std::printf(" %17s %8s\n", "-", "-");
        }
    }
    // The second-order sweep moves six more coefficients per cell and pass.
    constexpr double SecondOrderSweepBytesPerCell = SweepBytesPerCell + 2.0 * 6 * 8;
    bool anySecondOrder = false;
    for (const auto& [key, seconds] : bestSeconds) anySecondOrder |= std::get<1>(key) == Kind::SecondOrderSweep;
    if (anySecondOrder) {
        std::printf("\n%9s %5s | %26s %8s %10s\n", "cells", "F206", "second-order sweep ns/cell", "speed-up",
                    "x stream");
        for (const auto& [key, seconds] : bestSeconds) {
            const auto [cells, kind, chunks] = key;
            if (kind != Kind::SecondOrderSweep) continue;
            const auto serial = bestSeconds.find({cells, Kind::SecondOrderSweep, 0});
            const auto rate = triadBytesPerSecond.find(std::max(chunks, 1));
            const double bound =
                rate == triadBytesPerSecond.end() ? 0.0 : SecondOrderSweepBytesPerCell * cells / rate->second;
            std::printf("%9d %5d | %26.2f %8.2f %10.2f\n", cells, chunks, seconds * 1e9 / cells,
                        serial == bestSeconds.end() ? 0.0 : serial->second / seconds,
                        bound > 0 ? seconds / bound : 0.0);
        }
    }
    bool anyBlockCorrection = false;
    for (const auto& [key, seconds] : bestSeconds) anyBlockCorrection |= std::get<1>(key) == Kind::BlockCorrection;
    if (anyBlockCorrection) {
        std::printf("\n%9s %5s | %22s %8s\n", "cells", "F206", "block correction ns/cell", "speed-up");
        for (const auto& [key, seconds] : bestSeconds) {
            const auto [cells, kind, chunks] = key;
            if (kind != Kind::BlockCorrection) continue;
            const auto serial = bestSeconds.find({cells, Kind::BlockCorrection, 0});
            std::printf("%9d %5d | %22.2f %8.2f\n", cells, chunks, seconds * 1e9 / cells,
                        serial == bestSeconds.end() ? 0.0 : serial->second / seconds);
        }
    }
    if (!bestFamilySeconds.empty()) {
        std::printf("\n%9s %5s %5s | %14s %8s\n", "cells", "F164", "F206", "sweep ns/cell", "speed-up");
        for (const auto& [key, seconds] : bestFamilySeconds) {
            const auto [cells, variant, chunks] = key;
            const auto serial = bestSeconds.find({cells, Kind::Sweep, 0});
            std::printf("%9d %5d %5d | %14.2f %8.2f\n", cells, variant, chunks, seconds * 1e9 / cells,
                        serial == bestSeconds.end() ? 0.0 : serial->second / seconds);
        }
        std::printf("speed-up of the family: over the serial Gauss-Seidel sweep (F 164 = 0, F 206 = 0).\n");
    }
    std::printf("\nx stream: the sweep's time over the time to move its %.0f bytes per cell at the triad bandwidth of "
                "max(F206, 1) threads.\n",
                SweepBytesPerCell);
}

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarkProgram(argc, argv, "floxa3-bench-", registerBenchmarks, printSummary);
}
