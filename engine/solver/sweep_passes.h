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
#include <memory>
#include <vector>

#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/spin_wait.h"

// `passes` forward-and-backward pairs over first..last, in place on x.
template <class Update>
void inPlacePasses(double* x, int first, int last, int passes, Update update) {
    auto read = [x](int nb) { return x[nb]; };
    for (int p = 0; p < passes; ++p) {
        for (int c = first; c <= last; ++c) x[c] = update(c, read);
        for (int c = last; c >= first; --c) x[c] = update(c, read);
    }
}

// The cells of a pass run through a "passes" object: passes.forward(from, to,
// out, read) writes out[c] for c = from..to in ascending order and
// passes.backward in descending order, reading every neighbour value of cell c
// through read(c, nb). PointPasses does it with a point update; the plain forms
// have a kernel of their own (gauss_seidel.cpp) that computes the same sums.
template <class Update>
struct PointPasses {
    Update update;
    template <class Read>
    void forward(int from, int to, double* out, Read read) const {
        for (int c = from; c <= to; ++c) out[c] = update(c, [&read, c](int nb) { return read(c, nb); });
    }
    template <class Read>
    void backward(int from, int to, double* out, Read read) const {
        for (int c = to; c >= from; --c) out[c] = update(c, [&read, c](int nb) { return read(c, nb); });
    }
};
template <class Update>
PointPasses<Update> pointPasses(Update update) {
    return PointPasses<Update>{update};
}

// Forward pass over the chunk from..to of the range: new values go to `fresh`
// (CfJacobi); a neighbour already updated in this chunk is read from there,
// every other value from `start` (Cf), which no thread writes in this pass.
template <class Passes>
void forwardChunkWith(int from, int to, const double* start, double* fresh, const Passes& passes) {
    passes.forward(from, to, fresh, [=](int c, int nb) {
        const double* p = static_cast<unsigned>(nb - from) < static_cast<unsigned>(c - from) ? fresh : start;
        return p[nb];
    });
}
template <class Update>
void forwardChunk(int from, int to, const double* start, double* fresh, Update update) {
    forwardChunkWith(from, to, start, fresh, pointPasses(update));
}

// Backward pass over the chunk from..to of the range first..last: new values
// go back to `result` (Cf); a neighbour already updated in this chunk, or one
// outside the range (never written), is read from there, every other value
// from `forward` (CfJacobi), which no thread writes in this pass.
template <class Passes>
void backwardChunkWith(int from, int to, int first, int last, double* result, const double* forward,
                       const Passes& passes) {
    const unsigned span = static_cast<unsigned>(last - first);
    passes.backward(from, to, result, [=](int c, int nb) {
        const bool updated = static_cast<unsigned>(nb - c - 1) < static_cast<unsigned>(to - c);
        const bool outside = static_cast<unsigned>(nb - first) > span;
        const double* p = updated || outside ? result : forward;
        return p[nb];
    });
}
template <class Update>
void backwardChunk(int from, int to, int first, int last, double* result, const double* forward, Update update) {
    backwardChunkWith(from, to, first, last, result, forward, pointPasses(update));
}

// The work of one thread of a team of `chunks` threads: its chunks of
// first..last (chunk length `length`), pass by pass, with a barrier after
// each half pass so that the next one sees every chunk's values. x is the
// solved array, y the second buffer. Outside a parallel region the calling
// thread does every chunk. `closingBarrier` false leaves out the barrier after
// the last pass, for a caller whose parallel region ends there (its implicit
// barrier does the same): one wait less per solve, which on a shared machine
// is what a one-sweep solve mostly costs.
template <class Passes>
void chunkedPassesWith(int first, int last, int passes, int chunks, int length, double* x, double* y,
                       const Passes& cells, bool closingBarrier = true) {
    const IndexRange mine = myChunks(chunks);
    for (int p = 0; p < passes; ++p) {
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = chunkRange(first, last, chunks, k, length);
            forwardChunkWith(r.first, r.last, x, y, cells);
        }
#pragma omp barrier
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = chunkRange(first, last, chunks, k, length);
            backwardChunkWith(r.first, r.last, first, last, x, y, cells);
        }
        if (closingBarrier || p + 1 < passes) {
#pragma omp barrier
        }
    }
}
template <class Update>
void chunkedPasses(int first, int last, int passes, int chunks, int length, double* x, double* y, Update update,
                   bool closingBarrier = true) {
    chunkedPassesWith(first, last, passes, chunks, length, x, y, pointPasses(update), closingBarrier);
}

// --- Sweeps paced at the seams ------------------------------------------------
//
// The chunked sweep without a barrier of the whole team after each half pass.
// Each chunk sweeps its cells in place in x. With R the reach of the range
// (the largest distance in cell numbers between a cell and a neighbour in the
// range that its update reads), only the R cells at each end of a chunk (its
// low and high border) read cells of another chunk, and only they are read by
// another chunk, when every chunk is at least 2 R cells long. A chunk reads
// the borders of its neighbours from one of two published copies: the values
// after half pass h - 1 (the start values for h = 0) stand in copy h mod 2,
// and a chunk publishes a border into copy (h + 1) mod 2 as soon as its half
// pass h has finished that border. The forward pass does its low border
// first, the backward pass its high border first, so a chunk waits at the
// start of a half pass for the near border of one neighbour and before its
// far border for the other neighbour's whole half pass before, which has
// usually ended by then. Every value read is the one the barrier form reads
// (the chunk's own cells in place, the neighbours' as they stood at the start
// of the half pass), so the sums keep their bits; a chunk that is late holds
// up its neighbours by what it is late beyond a half pass, not the team at
// every half pass. The waits also keep the copies safe: a chunk overwrites a
// border in a copy only after its neighbour has published what it read from
// there.
//
// Where the team waits at barriers instead (a machine without a core for
// every thread, or chunks too short for the borders), and the cells outside
// the range are few (at most a chunk's length), each chunk sweeps in an array
// of its own instead of in the two buffers of the barrier form: its own cells
// (copied from x before the first half pass and back after the last), the
// cells of the other chunks within the reach of its ends (copied from the
// published copy after each barrier) and the cells outside the range (copied
// from x, which nothing writes during the sweeps). Every value is then read
// from one array, as in the sweep in place on one thread; the barrier form
// chose a buffer for every value read, twice the instructions of the sweep
// in place. The values read are the same, and so are the bits.
// The paced sweeps keep reading their neighbours' borders from the copies in
// place: sweeping in arrays of their own there, with the borders copied in
// too, measured no faster on eight threads (the second-order borders are two
// rows of a chunk's five, and copying them in cost what the choice of array
// per value read had cost).
//
// Room for the chunks' own arrays, kept between solves: `cells` + 1 values
// for each chunk, of which a chunk touches only its cells, the cells within
// the reach of them and the cells outside the range.
struct ChunkArrays {
    std::vector<std::unique_ptr<double[]>> arrays;
    int cells = -1;
};

class SeamPacing {
public:
    // Made on one thread before the team starts. `spare` holds the second
    // copy (sized here); y is the first. `own` gives each chunk its own
    // array for the sweeps at barriers where the cells outside the range are
    // few enough.
    SeamPacing(int first, int last, int chunks, int length, double* x, double* y, std::vector<double>& spare,
               int cells, ChunkArrays* own = nullptr)
        : first_(first), last_(last), chunks_(chunks), length_(length), cells_(cells), x_(x),
          reach_(static_cast<std::size_t>(chunks) + 1, 0), low_(static_cast<std::size_t>(chunks) + 2),
          high_(static_cast<std::size_t>(chunks) + 2) {
        if (spare.size() < static_cast<std::size_t>(cells) + 1) spare.resize(static_cast<std::size_t>(cells) + 1);
        copy_[0] = y;
        copy_[1] = spare.data();
        const long outside = static_cast<long>(first) + (static_cast<long>(cells) - last);
        if (own && chunks > 0 && outside <= length) {
            if (own->cells != cells) {
                own->arrays.clear();
                own->cells = cells;
            }
            while (own->arrays.size() < static_cast<std::size_t>(chunks) + 1)
                own->arrays.emplace_back(new double[static_cast<std::size_t>(cells) + 1]);
            own_.resize(static_cast<std::size_t>(chunks) + 1, nullptr);
            for (std::size_t k = 1; k <= static_cast<std::size_t>(chunks); ++k) own_[k] = own->arrays[k].get();
        }
    }

    // The reach of the whole range, where the maker knows it (kept with the
    // grid): prepare then takes it instead of asking each chunk, and the
    // team needs no barrier before its first half pass.
    void knowReach(int reach) { knownReach_ = reach; }

    bool sweepsInOwnArrays() const { return !own_.empty(); }

    // The chunks sweep in their own arrays with a barrier of the whole team
    // before every half pass but the first instead of waiting for their
    // neighbours (for a machine without a core for every thread, where the
    // barrier form would run): as many barriers as the barrier form, and no
    // wait of one thread for another (halfPassAtBarriers). Only with arrays
    // of their own (sweepsInOwnArrays). The chunks sweep so also where they
    // are paced but their borders do not fit (prepare returns -1), when the
    // reach is at most a chunk's length (pacedPassesWith).
    void waitAtBarriers() { barriers_ = !own_.empty(); }
    bool atBarriers() const { return barriers_; }

    // The reach of the range, once prepare has run (read by every thread:
    // the known reach, or the chunks' reaches, which prepare's barrier
    // shows to all).
    int reach() const {
        if (knownReach_ >= 0) return knownReach_;
        int largest = 0;
        for (int k = 1; k <= chunks_; ++k) largest = std::max(largest, reach_[static_cast<std::size_t>(k)]);
        return largest;
    }

    // Run by every thread of the team: the reach of its chunks (`reachOf(from,
    // to)`, or the known reach of the range), their start values in the
    // first copy and, where the chunks sweep in arrays of their own, those
    // arrays' start; each chunk then publishes its start values (half pass -1
    // of both borders). Returns the reach R of the range when the borders fit
    // (every chunk at least 2 R long), else -1: the caller then sweeps with
    // the barriers and the copies are not used.
    // The second copy needs no start values: a neighbour reads only what a
    // chunk has published into it. Nor do the cells outside the range: they
    // are read from the solved array (or a chunk's own array, which takes
    // them from there), which nothing writes during the sweeps.
    // With the reach known the team goes on without a barrier: a chunk
    // writes its low border only once the chunk below has published its
    // start values, and its high border once the chunk above has, so that no
    // chunk writes a value that the chunk next to it still reads in what it
    // did before the sweeps (a residual reads the same neighbours as the
    // update, all within the borders). A chunk sweeping in its own array
    // writes the solved array only after its last half pass, later still.
    template <class ReachOf>
    int prepare(ReachOf reachOf) {
        const IndexRange mine = myChunks(chunks_);
        const bool known = knownReach_ >= 0;
        // With the reach known a neighbour reads only the chunk's borders
        // from the first copy, and at barriers nothing (see waitAtBarriers).
        const int border = known && fits(knownReach_) ? knownReach_ : -1;
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = range(k);
            reach_[static_cast<std::size_t>(k)] = r.empty() ? 0 : known ? knownReach_ : reachOf(r.first, r.last);
            if (r.empty()) continue;
            if (border < 0) {
                std::copy(x_ + r.first, x_ + r.last + 1, copy_[0] + r.first);
            } else if (!barriers_) {
                std::copy(x_ + r.first, x_ + r.first + border, copy_[0] + r.first);
                std::copy(x_ + r.last + 1 - border, x_ + r.last + 1, copy_[0] + r.last + 1 - border);
            }
            // Paced chunks whose borders fit do not use their own arrays.
            if (!own_.empty() && (barriers_ || border < 0)) startOwnArray(k, r);
        }
        for (int k = mine.first; k <= mine.last; ++k) {
            finish(low_, k, StartValues);
            finish(high_, k, StartValues);
        }
        if (border >= 0) return border;
#pragma omp barrier
        const int whole = reach();
        return fits(whole) ? whole : -1;
    }

    // Half pass h of chunk k (forward for even h) with the passes object
    // `cells` as in chunkedPassesWith, for the reach that prepare returned.
    template <class Passes>
    void halfPass(int k, int h, int reach, const Passes& cells) {
        const IndexRange r = range(k);
        const int lowEnd = r.first + reach - 1, highStart = r.last - reach + 1;
        const double* const seen = copy_[h % 2];
        double* const shown = copy_[(h + 1) % 2];
        double* const x = x_;
        const int from = r.first;
        const unsigned span = static_cast<unsigned>(r.last - r.first);
        auto own = [x](int, int nb) { return x[nb]; };
        const int first = first_;
        const unsigned whole = static_cast<unsigned>(last_ - first_);
        auto seam = [x, seen, from, span, first, whole](int, int nb) {
            const bool mine = static_cast<unsigned>(nb - from) <= span, outside = static_cast<unsigned>(nb - first) > whole;
            return (mine || outside ? x : seen)[nb];
        };
        auto publish = [x, shown](int a, int b) { std::copy(x + a, x + b + 1, shown + a); };
        // A border's count is StartValues + the half passes it has published.
        const int before = StartValues + h, after = before + 1;
        if (h % 2 == 0) {
            wait(high_, k - 1, before);
            cells.forward(r.first, lowEnd, x, seam);
            publish(r.first, lowEnd);
            finish(low_, k, after);
            cells.forward(lowEnd + 1, highStart - 1, x, own);
            wait(low_, k + 1, before);
            cells.forward(highStart, r.last, x, seam);
            publish(highStart, r.last);
            finish(high_, k, after);
        } else {
            wait(low_, k + 1, before);
            cells.backward(highStart, r.last, x, seam);
            publish(highStart, r.last);
            finish(high_, k, after);
            cells.backward(lowEnd + 1, highStart - 1, x, own);
            wait(high_, k - 1, before);
            cells.backward(r.first, lowEnd, x, seam);
            publish(r.first, lowEnd);
            finish(low_, k, after);
        }
    }

    // Half pass h of chunk k in its own array, run by every thread of the
    // team after a barrier (none before the first half pass): every value
    // of the half pass before that the chunk reads from another chunk, the
    // cells within `reach` of its ends, stands in the copy of that half pass
    // then, as each chunk publishes its cells within `reach` of its own ends
    // (all of them where it is shorter than two reaches); the start values
    // are read from x, which no thread writes before its last half pass
    // (the barrier form reads them there too). The chunk then sweeps all its
    // cells in its array, whatever their reach.
    template <class Passes>
    void halfPassAtBarriers(int k, int h, int reach, const Passes& cells) {
        const IndexRange r = range(k);
        if (r.empty()) return;
        const double* const seen = h == 0 ? x_ : copy_[h % 2];
        double* const shown = copy_[(h + 1) % 2];
        double* const p = own(k);
        const int below = std::max(first_, r.first - reach), above = std::min(last_, r.last + reach);
        std::copy(seen + below, seen + r.first, p + below);
        std::copy(seen + r.last + 1, seen + above + 1, p + r.last + 1);
        auto read = [p](int, int nb) { return p[nb]; };
        if (h % 2 == 0)
            cells.forward(r.first, r.last, p, read);
        else
            cells.backward(r.first, r.last, p, read);
        auto publish = [p, shown](int a, int b) { std::copy(p + a, p + b + 1, shown + a); };
        if (r.last - r.first + 1 <= 2 * reach) {
            publish(r.first, r.last);
        } else {
            publish(r.first, r.first + reach - 1);
            publish(r.last - reach + 1, r.last);
        }
    }

    // After the calling thread's last half pass at barriers: its chunks'
    // values go back to x from their own arrays.
    void end() {
        if (own_.empty()) return;
        const IndexRange mine = myChunks(chunks_);
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = range(k);
            if (!r.empty()) std::copy(own(k) + r.first, own(k) + r.last + 1, x_ + r.first);
        }
    }

private:
    // The half passes a border has published, and when the last one was.
    using Counter = spin_wait::PublishedCount;

    double* own(int k) const { return own_[static_cast<std::size_t>(k)]; }

    // Chunk k's own array before the sweeps: its cells and the cells outside
    // the range from x, and the two cells beyond each end of the chunk that
    // a pass reads to start its registers (used only where they are the
    // cell's neighbours, and then a neighbour's border, copied in before it
    // is read) cleared, so that no value is read unset.
    void startOwnArray(int k, const IndexRange& r) {
        double* const p = own(k);
        std::copy(x_ + r.first, x_ + r.last + 1, p + r.first);
        for (int c = std::max(first_, r.first - 2); c < r.first; ++c) p[c] = 0.0;
        for (int c = r.last + 1; c <= std::min(last_, r.last + 2); ++c) p[c] = 0.0;
        std::copy(x_, x_ + first_, p);
        std::copy(x_ + last_ + 1, x_ + cells_ + 1, p + last_ + 1);
    }

    // The count of a border whose start values stand in the first copy.
    static constexpr int StartValues = 1;

    IndexRange range(int k) const { return chunkRange(first_, last_, chunks_, k, length_); }

    // Whether borders of `reach` cells fit: every chunk at least 2 reach long.
    bool fits(int reach) const {
        int shortest = length_;
        for (int k = 1; k <= chunks_; ++k) {
            const IndexRange r = range(k);
            shortest = std::min(shortest, r.empty() ? 0 : r.last - r.first + 1);
        }
        return length_ > 0 && 2 * reach <= shortest;
    }

    void finish(std::vector<Counter>& side, int k, int halfPasses) {
        side[static_cast<std::size_t>(k)].publish(halfPasses);
    }

    // Waits until chunk k (none outside 1..chunks) has published `halfPasses`
    // half passes of that border: spinning while the machine has a core for
    // every thread, asleep soon when it has not (spin_wait.h), so that on a
    // busy machine a waiting thread leaves its core to the one it waits for.
    void wait(const std::vector<Counter>& side, int k, int halfPasses) const {
        if (k < 1 || k > chunks_) return;
        side[static_cast<std::size_t>(k)].waitFor(halfPasses);
    }

    int first_, last_, chunks_, length_, cells_;
    int knownReach_ = -1;
    bool barriers_ = false;
    double* x_;
    double* copy_[2] = {nullptr, nullptr};
    std::vector<double*> own_;  // each chunk's own array (1..chunks), or none
    std::vector<int> reach_;
    std::vector<Counter> low_, high_;
};

// The work of one thread of the team in the paced sweep: `passes` forward
// and backward pairs over its chunks, or chunkedPasses when the borders do
// not fit. `reachOf(from, to)` gives the reach of the cells from..to.
template <class Passes, class ReachOf>
void pacedPassesWith(int first, int last, int passes, int chunks, int length, double* x, double* y,
                     const Passes& cells, SeamPacing& pacing, ReachOf reachOf, bool closingBarrier = true) {
    const int reach = pacing.prepare(reachOf);
    // Chunks with arrays of their own sweep them between barriers also where
    // the borders do not fit, as long as what they take from the others in
    // a half pass is no more than two chunks; otherwise (a numbering that
    // puts neighbours far apart) the barrier form reads each such value
    // where it stands.
    const bool ownAtBarriers = pacing.sweepsInOwnArrays() && pacing.reach() <= length;
    const bool barriers = (pacing.atBarriers() || reach < 0) && ownAtBarriers;
    if (reach < 0 && !barriers) {
        chunkedPassesWith(first, last, passes, chunks, length, x, y, cells, closingBarrier);
        return;
    }
    const IndexRange mine = myChunks(chunks);
    for (int h = 0; h < 2 * passes; ++h) {
        if (barriers && h > 0) {
#pragma omp barrier
        }
        for (int k = mine.first; k <= mine.last; ++k) {
            if (barriers)
                pacing.halfPassAtBarriers(k, h, pacing.reach(), cells);
            else
                pacing.halfPass(k, h, reach, cells);
        }
    }
    if (barriers) pacing.end();
    if (closingBarrier) {
#pragma omp barrier
    }
}
template <class Update, class ReachOf>
void pacedPasses(int first, int last, int passes, int chunks, int length, double* x, double* y, Update update,
                 SeamPacing& pacing, ReachOf reachOf, bool closingBarrier = true) {
    pacedPassesWith(first, last, passes, chunks, length, x, y, pointPasses(update), pacing, reachOf, closingBarrier);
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
