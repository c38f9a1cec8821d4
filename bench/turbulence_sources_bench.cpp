// Speed of the production and dissipation terms of the k equation on a
// straight channel of about 10^5 cells (one thread), with the grid geometry
// of the velocity gradients formed from the faces in every call (as every
// caller but the main driver's k assembly takes it) and kept between calls
// while the grid stays (as that assembly takes it). The first kept call forms
// the geometry; the timed calls after it find it kept.
//
// With them, the relaxed eddy viscosity of the k assembly (F 235 24: the
// blend with the kept value, the vertical copy and the value kept as
// written), and the same with the F 14 increase on, which takes the
// adjustments' passes after the blend.
//
// The summary gives nanoseconds per cell of one call, the best iteration of
// each benchmark (over its repetitions, with --benchmark_repetitions), so that
// other load on the machine shows as little as possible.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "bench/support/bench_support.h"
#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/turbulence_sources.h"
#include "engine/solver/friction_sources.h"
#include "engine/grid/metric.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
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

struct ChannelShape {
    int columnsI, columnsJ, levels;
    int cells() const { return columnsI * columnsJ * levels; }
};
const ChannelShape Channel{250, 20, 20};

bool built = false;

// The channel 1 m long and 0.5 m wide per column, 0.25 m deep per cell, its
// bed and sides walls, with a velocity that varies in every direction.
void useChannel() {
    if (built) return;
    BoxGridShape box;
    box.blocks = {{Channel.columnsI, Channel.columnsJ}};
    box.cellsPerColumn = Channel.levels;
    box.dx = 1.0;
    box.dy = 0.5;
    box.water = 0.25 * Channel.levels;
    BoxGrid grid(box);
    F70 = 0;
    MetricDone = 0;
    if (metric() != 0) {
        std::fprintf(stderr, "the channel's metrics cannot be computed\n");
        std::exit(1);
    }
    TurbulenceModel = 0;
    for (int c = 1; c <= NoCells; ++c) {
        Ckinen[c] = 0.004;
        Cepsilon[c] = 0.001;
        CnutH[c] = 2.5;
        Cxvel[c] = 0.8 + 0.1 * std::sin(Cx[c]) * Cz[c] + 0.03 * Cy[c];
        Cyvel[c] = 0.05 * std::cos(0.7 * Cy[c]) - 0.02 * Cz[c];
        Czvel[c] = 0.001 * Cx[c] * Cz[c];
    }
    built = true;
}

std::map<bool, double> bestSeconds;  // by kept geometry

void kSources(benchmark::State& state, bool kept) {
    useChannel();
    Equation = EquationK;
    useVelocityStrain(kept ? VelocityStrainUse::Keep : VelocityStrainUse::Form);
    turbulenceSources(1, NoCells);  // forms the kept geometry once
    double best = 1e300;
    for (auto _ : state) {
        useVelocityStrain(kept ? VelocityStrainUse::Keep : VelocityStrainUse::Form);
        const auto start = Clock::now();
        turbulenceSources(1, NoCells);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    useVelocityStrain(VelocityStrainUse::Form);
    state.counters["ns/cell"] = best * 1e9 / NoCells;
    const auto found = bestSeconds.find(kept);
    bestSeconds[kept] = found == bestSeconds.end() ? best : std::min(found->second, best);
}

std::map<bool, double> viscositySeconds;  // by F 14 on

void relaxedViscosity(benchmark::State& state, bool increased) {
    useChannel();
    Equation = EquationK;
    const int model = TurbulenceModel;
    const double kept235 = F235, kept14 = F14, keptMolecular = F72, keptLimit = F88;
    TurbulenceModel = 0;
    F235 = 24;
    F14 = increased ? 0.002 : 0.0;
    F72 = 0.001;
    F88 = 1000.0;
    resetEddyViscosityWarnings();
    computeEddyViscosity(1, NoCells);  // sizes the kept values
    double best = 1e300;
    for (auto _ : state) {
        const auto start = Clock::now();
        computeEddyViscosity(1, NoCells);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    TurbulenceModel = model;
    F235 = kept235;
    F14 = kept14;
    F72 = keptMolecular;
    F88 = keptLimit;
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = 2.5;
    state.counters["ns/cell"] = best * 1e9 / NoCells;
    const auto found = viscositySeconds.find(increased);
    viscositySeconds[increased] = found == viscositySeconds.end() ? best : std::min(found->second, best);
}

// The deferred correction of k with van Leer's limiter (K 6 code 14) on the
// channel's faces on one thread, with fluxes along the channel and across it
// and a k that varies in every direction.
double correctionSeconds = 0.0;

void vanLeerCorrection(benchmark::State& state) {
    useChannel();
    Equation = EquationK;
    const int keptCode = K6[EquationK];
    K6[EquationK] = 14;
    for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = 0.3 * std::sin(0.37 * s) + 0.1;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.004 + 0.001 * std::sin(Cx[c]) * std::cos(Cz[c] + Cy[c]);
    double best = 1e300;
    for (auto _ : state) {
        const auto start = Clock::now();
        addDeferredCorrection(FirstSurface, LastSurface);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    K6[EquationK] = keptCode;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.004;
    state.counters["ns/cell"] = best * 1e9 / NoCells;
    correctionSeconds = correctionSeconds > 0.0 ? std::min(correctionSeconds, best) : best;
}

void registerBenchmarks() {
    for (bool kept : {false, true})
        benchmark::RegisterBenchmark(kept ? "KSources/kept-geometry" : "KSources/formed-geometry", kSources, kept)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    for (bool increased : {false, true})
        benchmark::RegisterBenchmark(increased ? "RelaxedViscosity/with-F14" : "RelaxedViscosity/no-adjustment",
                                     relaxedViscosity, increased)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    benchmark::RegisterBenchmark("VanLeerCorrection/k", vanLeerCorrection)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}

void printSummary() {
    std::printf("\nk production and dissipation, %d cells, one thread: ns per cell of one call (best)\n",
                Channel.cells());
    for (const auto& [kept, seconds] : bestSeconds)
        std::printf("  %-16s %8.1f\n", kept ? "kept geometry" : "formed geometry", seconds * 1e9 / Channel.cells());
    std::printf("relaxed eddy viscosity of k (F 235 24), ns per cell of one call (best)\n");
    for (const auto& [increased, seconds] : viscositySeconds)
        std::printf("  %-16s %8.1f\n", increased ? "with F 14" : "no adjustment", seconds * 1e9 / Channel.cells());
    std::printf("deferred correction of k with van Leer's limiter, ns per cell of one call (best): %.1f\n",
                correctionSeconds * 1e9 / Channel.cells());
}

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarkProgram(argc, argv, "floxa3-bench-", registerBenchmarks, printSummary);
}
