#include "bench/support/bench_support.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

double triadPassSeconds(int threads) {
    const long n = 1L << 25;
    static std::unique_ptr<double[]> a, b, c;
    if (!a) {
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
