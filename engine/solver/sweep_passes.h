#pragma once
// The passes of the symmetric Gauss-Seidel sweeps, for any point update.
//
// An update is a callable update(c, read) that returns the new value of cell
// c, reading every neighbour value through read(nb). The passes decide which
// array a neighbour value comes from, so one update serves the serial sweep
// in place and the chunked sweep of a thread team alike.
//
// Chunked sweeps: the range is cut into chunks by the rule of chunks.h. Inside
// a chunk the sweep is Gauss-Seidel; a neighbour in another chunk is read as
// it stood at the start of the pass (the forward pass writes its new values to
// the second buffer and the backward pass writes them back to the solved
// array), so no thread reads a value that another thread is writing. One chunk
// gives the bits of the serial sweep.
#include "engine/solver/parallel/chunks.h"

// `passes` forward-and-backward pairs over first..last, in place on x.
template <class Update>
void inPlacePasses(double* x, int first, int last, int passes, Update update) {
    auto read = [x](int nb) { return x[nb]; };
    for (int p = 0; p < passes; ++p) {
        for (int c = first; c <= last; ++c) x[c] = update(c, read);
        for (int c = last; c >= first; --c) x[c] = update(c, read);
    }
}

// Forward pass over the chunk from..to of the range: new values go to `fresh`
// (CfJacobi); a neighbour already updated in this chunk is read from there,
// every other value from `start` (Cf), which no thread writes in this pass.
template <class Update>
void forwardChunk(int from, int to, const double* start, double* fresh, Update update) {
    for (int c = from; c <= to; ++c) {
        const unsigned done = static_cast<unsigned>(c - from);
        auto read = [=](int nb) {
            const double* p = static_cast<unsigned>(nb - from) < done ? fresh : start;
            return p[nb];
        };
        fresh[c] = update(c, read);
    }
}

// Backward pass over the chunk from..to of the range first..last: new values
// go back to `result` (Cf); a neighbour already updated in this chunk, or one
// outside the range (never written), is read from there, every other value
// from `forward` (CfJacobi), which no thread writes in this pass.
template <class Update>
void backwardChunk(int from, int to, int first, int last, double* result, const double* forward, Update update) {
    const unsigned span = static_cast<unsigned>(last - first);
    for (int c = to; c >= from; --c) {
        const unsigned pending = static_cast<unsigned>(to - c);
        auto read = [=](int nb) {
            const bool updated = static_cast<unsigned>(nb - c - 1) < pending;
            const bool outside = static_cast<unsigned>(nb - first) > span;
            const double* p = updated || outside ? result : forward;
            return p[nb];
        };
        result[c] = update(c, read);
    }
}

// The work of one thread of a team of `chunks` threads: its chunks of
// first..last (chunk length `length`), pass by pass, with a barrier after
// each half pass so that the next one sees every chunk's values. x is the
// solved array, y the second buffer. Outside a parallel region the calling
// thread does every chunk. `closingBarrier` false leaves out the barrier after
// the last pass, for a caller whose parallel region ends there (its implicit
// barrier does the same): one wait less per solve, which on a shared machine
// is what a one-sweep solve mostly costs.
template <class Update>
void chunkedPasses(int first, int last, int passes, int chunks, int length, double* x, double* y, Update update,
                   bool closingBarrier = true) {
    const IndexRange mine = myChunks(chunks);
    for (int p = 0; p < passes; ++p) {
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = chunkRange(first, last, chunks, k, length);
            forwardChunk(r.first, r.last, x, y, update);
        }
#pragma omp barrier
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = chunkRange(first, last, chunks, k, length);
            backwardChunk(r.first, r.last, first, last, x, y, update);
        }
        if (closingBarrier || p + 1 < passes) {
#pragma omp barrier
        }
    }
}

// Symmetric Gauss-Seidel of x over first..last: in place on the calling thread
// when `chunks` is 1 or less (or there is no separate second buffer y), else
// in `chunks` chunks on a team of that many threads. Call it from outside a
// parallel region.
template <class Update>
void symmetricSweeps(double* x, double* y, int first, int last, int passes, int chunks, Update update) {
    if (last < first || passes <= 0) return;
    if (chunks <= 1 || !y || y == x) {
        inPlacePasses(x, first, last, passes, update);
        return;
    }
    const int length = chunkLength(first, last, chunks);
#pragma omp parallel num_threads(chunks)
    chunkedPasses(first, last, passes, chunks, length, x, y, update, false);
}
