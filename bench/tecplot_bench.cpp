// Speed of the Tecplot writers on a straight channel scaled up from the
// channel example (400 x 80 columns of 10 cells, 320,000 cells): the 3-D file
// with a cell item (k) alone, and with the grid-point items (bed level and
// depth) beside it, whose value at a node comes from the node's own grid
// point rather than from a scan of the whole grid; and the plan file. The
// summary gives nanoseconds per node (per point for the plan file); times are
// the best iteration, so that other load on the machine shows as little as
// possible.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "tests/support/box_grid.h"

namespace {

using Clock = std::chrono::steady_clock;

bool built = false;

void useChannel() {
    if (built) return;
    BoxGridShape box;
    box.blocks = {{400, 80}};
    box.cellsPerColumn = 10;
    box.dx = 5.0;
    box.dy = 5.0;
    box.bed = 10.0;
    box.water = 11.0;
    box.bedSlopeX = -0.00068;
    BoxGrid grid(box);
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0 + 1e-6 * c;
        Cyvel[c] = 0.01;
        Ckinen[c] = 0.001;
    }
    built = true;
}

struct Form {
    const char* name;
    bool plan;
    std::vector<OutputVariable> items;
};

const std::vector<Form> Forms = {
    {"3D/k", false, {{1, 0, 0, 'k'}}},
    {"3D/k_z_y", false, {{1, 0, 0, 'k'}, {0, 0, 0, 'z'}, {0, 0, 0, 'y'}}},
    {"Plan/k_z_y", true, {{1, 0, 0, 'k'}, {0, 0, 0, 'z'}, {0, 0, 0, 'y'}}},
};

std::map<std::string, double> bestSeconds;

int pointsWritten(bool plan) {
    if (!plan) return NoPoints;
    const GridBlock& b = Blocks[1];
    return (b.ilast - b.ifirst + 3) * (b.jlast - b.jfirst + 3);
}

void writeFile(benchmark::State& state, const Form* form) {
    useChannel();
    G24 = static_cast<int>(form->items.size());
    std::copy(form->items.begin(), form->items.end(), OutputVariables);
    double best = 1e300;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int result = form->plan ? writeTecplot2D(1, 0) : writeTecplot3D(1);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (result != OutputWritten) state.SkipWithError("the file was not written");
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    bestSeconds[form->name] = bestSeconds.count(form->name) ? std::min(bestSeconds[form->name], best) : best;
    state.counters["best_ns/node"] = best * 1e9 / pointsWritten(form->plan);
}

void printSummary() {
    std::printf("\n%-12s | %10s %12s\n", "file/items", "nodes", "ns/node");
    for (const Form& form : Forms) {
        const auto found = bestSeconds.find(form.name);
        if (found == bestSeconds.end()) continue;
        std::printf("%-12s | %10d %12.1f\n", form.name, pointsWritten(form.plan),
                    found->second * 1e9 / pointsWritten(form.plan));
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto registerAll = [] {
        for (const Form& form : Forms)
            benchmark::RegisterBenchmark((std::string("Tecplot/") + form.name).c_str(), writeFile, &form)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
    };
    return runBenchmarkProgram(argc, argv, "floxa3-bench-tecplot-", registerAll, printSummary);
}
