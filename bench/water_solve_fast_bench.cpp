// Speed of the coupled water-flow driver (F 170 = 1) on a straight channel of
// 10^5 cells: one outer iteration of one inner iteration (the coupled
// assembly of U, V, W, k and epsilon, their five-variable solve, the serial
// pressure correction and the report), and the five-variable sweep alone,
// the driver's hot path. The summary gives nanoseconds per cell.
//
// The channel is built once; every timed outer iteration starts from the
// field the previous ones left, water entering through the west end and
// leaving through the east end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/support/bench_support.h"
#include "engine/flow/flow.h"
#include "engine/grid/metric.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "tests/support/box_grid.h"

namespace {

constexpr int ColumnsI = 250, ColumnsJ = 20, Levels = 20;
BoxGrid* channel = nullptr;
double bestDriver = 0.0, bestSweep = 0.0;

void buildChannel() {
    if (channel) return;
    BoxGridShape shape;
    shape.blocks = {{ColumnsI, ColumnsJ}};
    shape.cellsPerColumn = Levels;
    shape.dx = 1.0;
    shape.dy = 0.5;
    shape.water = 0.25 * Levels;
    channel = new BoxGrid(shape);
    placeEdgeGroup(1, BoxEdge::West, 1, 1000.0 * 0.5 * 0.5 * ColumnsJ * 0.25 * Levels);
    placeEdgeGroup(2, BoxEdge::East, 0, 1000.0 * 0.5 * 0.5 * ColumnsJ * 0.25 * Levels);
    setAllDischargeAreas();
    F170 = 1;
    double bytes = 0.0;
    for (double*** rows : {&FiveVariables, &FiveInvCap, &Csourcem})
        if (!*rows && !allocateArray(UnstructuredArray2D<double>(5, MaxCeller), *rows, bytes)) {
            std::fprintf(stderr, "the five-variable rows cannot be made\n");
            std::exit(1);
        }
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5;
    iterGlobalMax = 1;
    F33_2 = 1;
    F1 = ' ';
    watersolve_fast();  // the start field and the first coefficients
}

void keepBest(double& best, double seconds) { best = best > 0.0 ? std::min(best, seconds) : seconds; }

void outerIteration(benchmark::State& state) {
    buildChannel();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        watersolve_fast();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        keepBest(bestDriver, seconds);
    }
}

void fiveVariableSweep(benchmark::State& state) {
    buildChannel();
    Equation = EquationU;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        solveFiveVariables(FirstCell, LastCell, 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        keepBest(bestSweep, seconds);
    }
}

void registerBenchmarks() {
    benchmark::RegisterBenchmark("CoupledOuterIteration", outerIteration)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("FiveVariableSweep", fiveVariableSweep)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
}

void printSummary() {
    const double cells = static_cast<double>(ColumnsI) * ColumnsJ * Levels;
    std::printf("\ncoupled driver, %.0f cells: %.2f ns per cell and outer iteration; five-variable sweep %.2f ns per "
                "cell (best of the repetitions)\n",
                cells, bestDriver * 1e9 / cells, bestSweep * 1e9 / cells);
}

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarkProgram(argc, argv, "floxa3-bench-", registerBenchmarks, printSummary);
}
