/*
 * Provides the frame around a benchmark run and a measurement of memory bandwidth. The runner
 * holds a scratch directory on its stack while benchmarks are registered, run and summarised, so
 * relative paths resolve there until it returns. The triad benchmark times passes over arrays kept
 * between calls and leaves its best rate per thread count in a shared map, which the summary line
 * reads afterwards.
 */
#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

ScratchDirectory::ScratchDirectory(const char* prefix)
    : previous_(std::filesystem::current_path()),
      dir_(std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // Leave the directory before removing it; the error_code overloads keep a failure from
    // throwing out of the destructor.
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

int runBenchmarkProgram(int argc, char** argv, const char* scratchPrefix, const std::function<void()>& registerAll,
                        const std::function<void()>& printSummary) {
    // The engine writes its log "zidido" into the working directory.
    const ScratchDirectory scratch(scratchPrefix);
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the flags it knows out of argv, so whatever remains is unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}

double triadPassSeconds(int threads) {
    const long n = 1L << 25;
    static std::unique_ptr<double[]> a, b, c;
    if (!a) {
        // new double[n] leaves the memory unwritten, so the loop below is the first to touch its
        // pages.
        a.reset(new double[n]);
        b.reset(new double[n]);
        c.reset(new double[n]);
#pragma omp parallel for num_threads(8) schedule(static)
        for (long i = 0; i < n; ++i) {
            a[i] = 0.0;
            b[i] = 1.0;
            c[i] = 2.0;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    double* const x = a.get();
    const double* const y = b.get();
    const double* const z = c.get();
#pragma omp parallel for num_threads(threads) schedule(static)
    for (long i = 0; i < n; ++i) x[i] = y[i] + 3.0 * z[i];
    benchmark::DoNotOptimize(x[n / 2]);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::map<int, double> triadBytesPerSecond;

namespace {

void streamTriad(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    (void)triadPassSeconds(threads);  // the arrays made and their pages touched before the timing
    double best = 1e300;
    for (auto _ : state) {
        const double seconds = triadPassSeconds(threads);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    // A thread count not yet in the map reads as 0.0, so its first rate is stored and later runs
    // can only raise it: 805,306,368 bytes in 0.05 s give about 16.1 GB/s.
    triadBytesPerSecond[threads] = std::max(triadBytesPerSecond[threads], TriadBytes / best);
    state.counters["best_GB/s"] = TriadBytes / best / 1e9;
}

}  // namespace

benchmark::internal::Benchmark* registerStreamTriad() {
    auto* triad = benchmark::RegisterBenchmark("StreamTriad/threads", streamTriad);
    for (int t : {1, 2, 4, 8}) triad->Arg(t);
    return triad->UseManualTime()->Unit(benchmark::kMillisecond);
}

void printTriadBandwidth() {
    std::printf("\nStreaming bandwidth (triad over 3 x 256 MB, best of its iterations):");
    for (const auto& [threads, rate] : triadBytesPerSecond) std::printf("  %d thread(s) %.1f GB/s", threads, rate / 1e9);
}
