// Speed of the bed roughness from the geodata points (run letter K,
// "bedrough.new") on a channel of 400 x 80 columns: every point is put into
// its column once through a bin of column boxes, so the time per point must
// stay flat when the points per column grow (a search of every cell for every
// point would grow with the number of columns). The smoothing solve is held
// to one sweep so that the point work dominates. The summary gives
// nanoseconds per point; times are the best iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/output/output.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/metric_arrays.h"
#include "tests/support/measured_box.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ColumnsI = 400, ColumnsJ = 80;
constexpr double Dx = 5.0, Dy = 5.0;

MeasuredBox& channel() {
    static MeasuredBox box{singleBlockShape(ColumnsI, ColumnsJ, 2, Dx, Dy, 10.0, 11.0)};
    return box;
}

struct Scatter {
    std::vector<double> x, y, z;
    explicit Scatter(int perColumn) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> along(0.0, ColumnsI * Dx), across(0.0, ColumnsJ * Dy), height(-0.1, 0.1);
        const int n = perColumn * ColumnsI * ColumnsJ;
        x.resize(n);
        y.resize(n);
        z.resize(n);
        for (int p = 0; p < n; ++p) {
            x[p] = along(random);
            y[p] = across(random);
            z[p] = 10.0 + height(random);
        }
    }
};

std::map<int, double> bestNsPerPoint;

void roughnessFromPoints(benchmark::State& state) {
    channel();
    const int perColumn = static_cast<int>(state.range(0));
    Scatter points(perColumn);
    GeodataX = points.x.data();
    GeodataY = points.y.data();
    GeodataZ = points.z.data();
    GeodataCapacity = NoGeodata = static_cast<int>(points.x.size());
    F295 = 1.0;
    F239_2 = 1;
    F345 = 0.0;
    F168 = 0;
    double best = 1e300;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (writeBedroughNew() != 1) state.SkipWithError("bedrough.new was not written");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    const double ns = best * 1e9 / NoGeodata;
    bestNsPerPoint[perColumn] = bestNsPerPoint.count(perColumn) ? std::min(bestNsPerPoint[perColumn], ns) : ns;
    state.counters["best_ns/point"] = ns;
    GeodataX = GeodataY = GeodataZ = nullptr;
    GeodataCapacity = NoGeodata = 0;
}

void printSummary() {
    std::printf("\n%-18s | %10s %12s\n", "points per column", "points", "ns/point");
    for (const auto& [perColumn, ns] : bestNsPerPoint)
        std::printf("%-18d | %10d %12.1f\n", perColumn, perColumn * ColumnsI * ColumnsJ, ns);
}

}  // namespace

int main(int argc, char** argv) {
    auto registerAll = [] {
        benchmark::RegisterBenchmark("BedroughNew/points_per_column", roughnessFromPoints)
            ->Arg(1)
            ->Arg(4)
            ->Arg(16)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    };
    return runBenchmarkProgram(argc, argv, "floxa3-bench-bedrough-", registerAll, printSummary);
}
