/*
 * Cuts a cell range into partitions that keep vertical neighbours together, for column passes run
 * by several threads. The requested count is first capped to the table size, then tentative bounds
 * are placed, raised to column tops and written into the caller's table. A last check of the
 * partition ends collapses the cut to one partition if a column is still divided.
 */
#include "engine/solver/partitions.h"

#include <algorithm>
#include <atomic>

#include "engine/setup/zidido_log.h"
#include "engine/state/control_g.h"
#include "engine/state/grid_arrays.h"

namespace {

OncePerLog reportedTooMany;
OncePerLog reportedSplitColumn;

bool inside(int c, IndexRange r) { return c >= r.first && c <= r.last; }

// True when a vertical neighbour of a partition's end cells lies in the range
// first..last but outside that partition.
bool splitsColumn(const Partitions& parts, int first, int last) {
    const IndexRange whole{first, last};
    for (int k = 1; k <= parts.count; ++k) {
        const IndexRange r = parts.range(k);
        if (r.empty()) continue;
        // Neighbours outside first..last don't count as a split, since no partition of this range
        // holds them.
        const int below = Ccellb[r.first], above = Ccellt[r.last];
        if (inside(below, whole) && !inside(below, r)) return true;
        if (inside(above, whole) && !inside(above, r)) return true;
    }
    return false;
}

}  // namespace

int cappedPartitionCount(int requested) {
    if (requested > PartitionCapacity) {
        if (reportedTooMany.first())
            zlog("%d partitions asked for by F 206 do not fit the column-aligned solvers, which hold %d; %d are used\n",
                 requested, PartitionCapacity, PartitionCapacity);
        return PartitionCapacity;
    }
    return std::max(requested, 1);
}

Partitions buildPartitions(int first, int last, int p, PartitionCut cut, int& tableFirst, int* tableBounds) {
    p = std::clamp(p, 1, PartitionCapacity);
    tableFirst = first - 1;
    const double n = static_cast<double>(last - first + 1);
    // With cells 1 to 11 and p = 4, the truncated share 2 gives tentative bounds 2, 4, 6, while
    // the fraction 2.75 gives 2, 5, 8; the last bound becomes 11 either way.
    const int share = static_cast<int>(n / p);
    const double fraction = n / p;
    int previous = tableFirst;
    for (int k = 1; k <= p; ++k) {
        int bound = cut == PartitionCut::EvenShare ? first + k * share - 1 : first + static_cast<int>(k * fraction) - 1;
        for (int step = 0; step < znumber && bound >= 1 && bound < last && Ccellt[bound] > 0; ++step) ++bound;
        if (k == p) bound = last;
        // A bound behind its predecessor would give a cell to two partitions.
        bound = std::clamp(bound, previous, std::max(last, previous));
        tableBounds[k] = previous = bound;
    }
    Partitions parts;
    parts.count = p;
    // The result points into the caller's table, so that table must outlive it, and the rewrite
    // below shows through it.
    parts.first = &tableFirst;
    parts.bounds = tableBounds;
    if (p > 1 && splitsColumn(parts, first, last)) {
        if (reportedSplitColumn.first())
            zlog("A column of cells %d to %d is not numbered consecutively from the bed up, or is longer than the "
                 "grid levels: the column-aligned solver runs on one partition\n",
                 first, last);
        // The count stays p: partitions 1 to p-1 become empty and partition p covers first..last.
        for (int k = 1; k < p; ++k) tableBounds[k] = tableFirst;
        tableBounds[p] = last;
    }
    return parts;
}
