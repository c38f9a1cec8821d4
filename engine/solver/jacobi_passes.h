#pragma once
// The Jacobi pairs of the parallel solvers, for any point update: per sweep a
// pass from Cf into the second buffer and one back, each thread updating its
// own block of the range and reading only the array it does not write, so the
// result is the same for every thread count.
//
// An update is a callable update(c, read) that returns the new value of cell
// c, reading every neighbour value through read(nb) (point_update.h).
#include <omp.h>

#include <algorithm>

#include "engine/solver/parallel/chunks.h"
#include "engine/state/control_f.h"

// Threads of every region: F 206, or one.
inline int teamThreads() { return std::max(F206, 1); }

// The calling thread's block of first..last.
inline IndexRange myBlock(int first, int last) {
    return teamChunk(first, last, omp_get_num_threads(), omp_get_thread_num());
}

// to[c] = update from `from`, over r.
template <class Update>
void jacobiPass(IndexRange r, const double* from, double* to, Update update) {
    auto read = [from](int nb) { return from[nb]; };
    for (int c = r.first; c <= r.last; ++c) to[c] = update(c, read);
}

// One region for all sweeps: per sweep every thread runs firstHalf on its
// block, waits for the others, runs secondHalf on its block and waits again.
template <class FirstHalf, class SecondHalf>
void halvesInOneRegion(int first, int last, int sweeps, FirstHalf firstHalf, SecondHalf secondHalf) {
#pragma omp parallel num_threads(teamThreads())
    {
        const IndexRange block = myBlock(first, last);
        for (int sweep = 0; sweep < sweeps; ++sweep) {
            firstHalf(block);
#pragma omp barrier
            secondHalf(block);
#pragma omp barrier
        }
    }
}

// Per sweep a Jacobi pass from x into y and one back, in one region.
template <class Update>
void jacobiPairsOneRegion(int first, int last, int sweeps, double* x, double* y, Update update) {
    halvesInOneRegion(
        first, last, sweeps, [&](IndexRange block) { jacobiPass(block, x, y, update); },
        [&](IndexRange block) { jacobiPass(block, y, x, update); });
}

// The same with two regions per sweep, one for each pass.
template <class Update>
void jacobiPairs(int first, int last, int sweeps, double* x, double* y, Update update) {
    for (int sweep = 0; sweep < sweeps; ++sweep) {
#pragma omp parallel num_threads(teamThreads())
        jacobiPass(myBlock(first, last), x, y, update);
#pragma omp parallel num_threads(teamThreads())
        jacobiPass(myBlock(first, last), y, x, update);
    }
}
