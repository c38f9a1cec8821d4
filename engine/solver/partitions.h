#pragma once
// Column-aligned partitions of a cell range, and the column Gauss-Seidel
// passes that run over them on a thread team.
//
// A range first..last is cut into P partitions whose bounds are moved up to
// the top cell of their column, so that both vertical neighbours of a cell lie
// in its own partition. Partition k (1-based) covers (bound k-1) + 1 .. bound
// k, bound 0 being first - 1; a partition whose upper bound is not above its
// lower bound is empty. Every caller keeps a table of its own (a first entry
// and PartitionCapacity + 1 bounds, entry 0 unused).
//
// The column passes write the second buffer y upward and the solved array x
// downward. A vertical neighbour inside the pass's own range is read from the
// array the pass writes (already updated); every other value from the array
// the pass does not write. No thread therefore reads what another thread is
// writing, whatever the ranges, and on whole columns the result does not
// depend on the number of partitions or threads.
#include <omp.h>

#include "engine/solver/parallel/chunks.h"

// The most partitions a table holds.
constexpr int PartitionCapacity = 32;

// How the tentative bounds are placed before the alignment: bound k =
// first + k trunc(n / P) - 1 (an even share), or first + trunc(k n / P) - 1
// (n / P kept as a fraction), with n = last - first + 1.
enum class PartitionCut { EvenShare, Fractional };

struct Partitions {
    int count = 0;
    const int* first = nullptr;   // bound 0
    const int* bounds = nullptr;  // bounds 1..count
    IndexRange range(int k) const { return {k == 1 ? *first + 1 : bounds[k - 1] + 1, bounds[k]}; }
};

// The partitions asked for, at least 1 and at most PartitionCapacity; a larger
// request is reported once per run in "zidido" and capped.
int cappedPartitionCount(int requested);

// Builds `p` partitions of first..last (p within 1..PartitionCapacity) into
// the table tableFirst / tableBounds: tentative bounds by `cut`, each moved
// up at most znumber times while the cell at the bound has a cell above it,
// the last bound set to `last`, and no bound falling behind its predecessor.
// When a partition still starts on a cell whose cell below lies in another
// partition of the range, or ends on a cell whose cell above does (columns
// longer than znumber above a bound, or not numbered consecutively from the
// bed up), the range becomes one partition, which "zidido" says once per run:
// split columns would make the result depend on the partition count.
Partitions buildPartitions(int first, int last, int p, PartitionCut cut, int& tableFirst, int* tableBounds);

// Runs body(range) for every non-empty partition on a team of `threads`
// threads (at least 1), each thread taking a consecutive run of partitions in
// ascending order.
template <class Body>
void overPartitions(const Partitions& parts, int threads, Body body) {
#pragma omp parallel num_threads(threads < 1 ? 1 : threads)
    {
        const IndexRange mine = teamChunk(1, parts.count, omp_get_num_threads(), omp_get_thread_num());
        for (int k = mine.first; k <= mine.last; ++k) {
            const IndexRange r = parts.range(k);
            if (!r.empty()) body(r);
        }
    }
}

// Upward pass over r: y[c] from the update, the cells below (and for the
// second-order form the second cells below) taken from y when they lie in r,
// every other value from x. `below` is Ccellb.
template <bool Second, class Update>
void upwardColumnPass(IndexRange r, const int* below, double* x, double* y, Update update) {
    for (int c = r.first; c <= r.last; ++c) {
        const int b1 = below[c];
        const int b2 = Second ? below[b1] : -1;
        const bool own1 = b1 >= r.first && b1 <= r.last;
        const bool own2 = Second && b2 >= r.first && b2 <= r.last;
        auto read = [=](int nb) { return (nb == b1 && own1) || (nb == b2 && own2) ? y[nb] : x[nb]; };
        y[c] = update(c, read);
    }
}

// Downward pass over r: x[c] from the update, the cells above (and second
// above) taken from x when they lie in r, every other value from y. `above`
// is Ccellt.
template <bool Second, class Update>
void downwardColumnPass(IndexRange r, const int* above, double* x, double* y, Update update) {
    for (int c = r.last; c >= r.first; --c) {
        const int t1 = above[c];
        const int t2 = Second ? above[t1] : -1;
        const bool own1 = t1 >= r.first && t1 <= r.last;
        const bool own2 = Second && t2 >= r.first && t2 <= r.last;
        auto read = [=](int nb) { return (nb == t1 && own1) || (nb == t2 && own2) ? x[nb] : y[nb]; };
        x[c] = update(c, read);
    }
}
