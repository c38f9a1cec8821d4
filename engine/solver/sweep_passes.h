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
#include <algorithm>
#include <atomic>
#include <vector>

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

// The order of the half passes of a chunked sweep between neighbouring
// chunks only, in place of a barrier of the whole team after each one.
//
// A chunk's half pass reads the cells of other chunks through the neighbour
// arrays of its own cells and writes the array that the neighbouring chunks'
// other half pass reads. With `reach` the largest distance in cell numbers
// between a cell of the range and a neighbour it reads inside the range,
// chunk k may start half pass h once every chunk holding a cell within reach
// of its own cells (its window) has finished half pass h - 1: what it reads
// from them is then written, and nothing it overwrites is still to be read
// by them (a chunk that reads one of k's cells lies in k's window, as the
// reach is the same for every chunk). Every value read is the one the
// barrier form reads, so the sums are the same bits; a slow chunk holds up
// its neighbours only, not the whole team.
class ChunkPacing {
public:
    ChunkPacing(int first, int last, int chunks, int length)
        : first_(first), last_(last), chunks_(chunks), length_(length), reach_(static_cast<size_t>(chunks) + 1, 0),
          done_(static_cast<size_t>(chunks) + 1) {}

    // The chunks of a range shorter than the chunk count all lie in the last
    // one; there is nothing to pace then.
    bool usable() const { return length_ > 0 && chunks_ > 1; }

    // Chunk k's own reach, set by the thread that runs it before the team
    // waits at a barrier.
    void setReach(int chunk, int reach) { reach_[static_cast<size_t>(chunk)] = reach; }

    // The chunks first..last within reach of chunk k (itself included),
    // after that barrier.
    IndexRange window(int chunk) const {
        int reach = 0;
        for (int r : reach_) reach = std::max(reach, r);
        const IndexRange own = chunkRange(first_, last_, chunks_, chunk, length_);
        const long long low = std::max<long long>(static_cast<long long>(own.first) - reach, first_);
        const long long high = std::min<long long>(static_cast<long long>(own.last) + reach, last_);
        return {chunkOf(low), chunkOf(high)};
    }

    // Waits until every chunk of `window` but k has finished `halfPasses`
    // half passes.
    void waitFor(IndexRange window, int chunk, int halfPasses) const {
        for (int j = window.first; j <= window.last; ++j)
            if (j != chunk) waitAtLeast(done_[static_cast<size_t>(j)].count, halfPasses);
    }

    void finished(int chunk, int halfPasses) {
        std::atomic<int>& count = done_[static_cast<size_t>(chunk)].count;
        count.store(halfPasses, std::memory_order_release);
        count.notify_all();
    }

private:
    // One counter per cache line, so that a chunk's progress does not evict
    // its neighbours'.
    struct alignas(64) Counter {
        std::atomic<int> count{0};
    };

    int chunkOf(long long cell) const {
        return static_cast<int>(std::min<long long>((cell - first_) / length_ + 1, chunks_));
    }

    // A neighbour is usually a few microseconds behind: spin that long, then
    // sleep until it reports, so that a waiting thread leaves its core to
    // the one it waits for on a busy machine.
    static void waitAtLeast(const std::atomic<int>& count, int value) {
        for (int spin = 0; spin < 200; ++spin) {
            if (count.load(std::memory_order_acquire) >= value) return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        for (int seen = count.load(std::memory_order_acquire); seen < value;
             seen = count.load(std::memory_order_acquire))
            count.wait(seen, std::memory_order_acquire);
    }

    int first_, last_, chunks_, length_;
    std::vector<int> reach_;
    std::vector<Counter> done_;
};

// The work of one thread of a team of `chunks` threads: its chunks of
// first..last (chunk length `length`), pass by pass, with a barrier after
// each half pass so that the next one sees every chunk's values. x is the
// solved array, y the second buffer. Outside a parallel region the calling
// thread does every chunk. `closingBarrier` false leaves out the barrier after
// the last pass, for a caller whose parallel region ends there (its implicit
// barrier does the same): one wait less per solve, which on a shared machine
// is what a one-sweep solve mostly costs.
//
// With `pacing` (and `reachOf(from, to)`, the reach of the cells from..to:
// see ChunkPacing) the half passes wait for the neighbouring chunks only:
// one barrier per solve, after the reaches, instead of two per pass.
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

template <class Update, class ReachOf>
void pacedChunkedPasses(int first, int last, int passes, int chunks, int length, double* x, double* y, Update update,
                        ChunkPacing& pacing, ReachOf reachOf, bool closingBarrier = true) {
    const IndexRange mine = myChunks(chunks);
    for (int k = mine.first; k <= mine.last; ++k) {
        const IndexRange r = chunkRange(first, last, chunks, k, length);
        pacing.setReach(k, reachOf(r.first, r.last));
    }
#pragma omp barrier
    int half = 0;
    for (int p = 0; p < passes; ++p) {
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = chunkRange(first, last, chunks, k, length);
            pacing.waitFor(pacing.window(k), k, half);
            forwardChunk(r.first, r.last, x, y, update);
            pacing.finished(k, half + 1);
        }
        ++half;
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = chunkRange(first, last, chunks, k, length);
            pacing.waitFor(pacing.window(k), k, half);
            backwardChunk(r.first, r.last, first, last, x, y, update);
            pacing.finished(k, half + 1);
        }
        ++half;
    }
    if (closingBarrier) {
#pragma omp barrier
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
