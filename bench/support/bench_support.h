#pragma once
// What the benchmark programs share: a scratch working directory for the
// engine's log, and the streaming triad that gives the machine's memory
// bandwidth for the "time to move the data" ratios.
#include <filesystem>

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

// One pass of a = b + 3 c over three arrays of 2^25 doubles (768 MB, far
// beyond the caches) on `threads` threads, split statically; the seconds it
// took. The arrays are made and touched by eight threads at the first call.
double triadPassSeconds(int threads);
// The bytes one pass moves, counted as STREAM counts them.
constexpr double TriadBytes = 24.0 * (1L << 25);
