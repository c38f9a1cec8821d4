#pragma once
// What the benchmark programs share: a scratch working directory for the
// engine's log, and the streaming triad that gives the machine's memory
// bandwidth for the "time to move the data" ratios.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <map>

// Makes and enters a fresh directory under the system's temporary directory
// (the engine writes "zidido" into the working directory); on destruction
// goes back and removes it.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const char* prefix);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

private:
    std::filesystem::path previous_, dir_;
};

// The body of a benchmark program: enters a scratch directory (prefix as
// for ScratchDirectory), hands the command line to Google Benchmark (1 when it
// holds an argument nobody knows), registers the benchmarks, runs them and
// prints the summary. Returns the program's exit code.
int runBenchmarkProgram(int argc, char** argv, const char* scratchPrefix, const std::function<void()>& registerAll,
                        const std::function<void()>& printSummary);

// One pass of a = b + 3 c over three arrays of 2^25 doubles (768 MB, far
// beyond the caches) on `threads` threads, split statically; the seconds it
// took. The arrays are made and touched by eight threads at the first call.
double triadPassSeconds(int threads);
// The bytes one pass moves, counted as STREAM counts them.
constexpr double TriadBytes = 24.0 * (1L << 25);

// The best triad bandwidth (bytes per second) measured so far, by thread count.
extern std::map<int, double> triadBytesPerSecond;
// Registers "StreamTriad/threads" for 1, 2, 4 and 8 threads with manual
// timing in milliseconds; the caller sets how long it runs.
benchmark::internal::Benchmark* registerStreamTriad();
// The line of the summary that gives the measured bandwidths.
void printTriadBandwidth();
