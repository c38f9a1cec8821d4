// Speed of the fixed-weight second-order face loop of the momentum equations
// on one thread, on the straight channel of the benchmark beside OpenFOAM
// (200 x 40 columns of 12 cells, 96,000 cells): the loop of a component that
// writes every coefficient (U) and of one that leaves the second-neighbour
// coefficients as the component before formed them from the same fluxes (V
// and W). Reported per cell, the best iteration (other load on the machine
// shows least there), with the bytes the loop has to move counted as STREAM
// counts them: per face its two cell numbers, two distances, area, flux and
// 24 bytes of kept face data (64), per cell two viscosities read (16)
// and the six first-neighbour coefficients written (48), and for U the six
// second-neighbour coefficients written (48).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/grid/metric.h"
#include "engine/solver/coefficients.h"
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

bool built = false;

// 200 m x 40 m x 1 m, water along i at 1 m/s with a slow cross flow, so that
// faces carry inflow on both sides; viscosities that vary from cell to cell.
void useChannel() {
    if (built) return;
    static BoxGrid grid({.blocks = {{200, 40}}, .cellsPerColumn = 12, .dx = 1.0, .dy = 1.0, .water = 1.0});
    if (metric() != 0) {
        std::fprintf(stderr, "the channel's metrics cannot be computed\n");
        std::exit(1);
    }
    makeSecondNeighbourArrays();
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = 0.01 * (1.0 + 0.1 * (c % 7));
    for (int s = 1; s <= NoSurfaces; ++s)
        Fflux[s] = 1000.0 * Farea[s] * ((Ftype1[s] == 2 || Ftype2[s] == 4) ? 1.0 : 0.01 * ((s % 3) - 1));
    Equation = EquationU;
    F206 = 0;
    built = true;
}

void faceLoop(benchmark::State& state, bool writeSeconds) {
    useChannel();
    if (!prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, 1)) {
        state.SkipWithError("the face loop has no form for this grid");
        return;
    }
    double best = 1e300;
    for (auto _ : state) {
        const auto start = Clock::now();
        fixedWeightFacesOfChunk(1, writeSeconds);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    const double bytes = 64.0 * NoSurfaces + (16.0 + 48.0 + (writeSeconds ? 48.0 : 0.0)) * NoCells;
    state.counters["best_ns/cell"] = best * 1e9 / NoCells;
    state.counters["best_GB/s"] = bytes / best * 1e-9;
}

void everyCoefficient(benchmark::State& state) { faceLoop(state, true); }
void secondNeighboursStanding(benchmark::State& state) { faceLoop(state, false); }

BENCHMARK(everyCoefficient)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(secondNeighboursStanding)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
