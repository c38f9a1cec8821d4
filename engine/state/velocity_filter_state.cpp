/*
 * Tells whether the filtered velocities are still in memory, by comparing them with what the
 * filter left, and hands out the kept copies while it is active.
 */
#include "engine/state/velocity_filter_state.h"

#include <cstddef>

#include "engine/state/flow_field.h"
#include "engine/state/grid.h"

UnfilteredVelocities FilterCopy;

bool velocityFilterInForce() {
    UnfilteredVelocities& f = FilterCopy;
    if (!f.active) return false;
    // The size test guards the indexing below: 100 cells need 101 elements.
    bool same = f.cells == NoCells && Cxvel && Cyvel && Czvel &&
                f.x.size() == static_cast<std::size_t>(NoCells) + 1;
    for (int c = 1; same && c <= NoCells; ++c) {
        const std::size_t n = static_cast<std::size_t>(c);
        const bool keep = f.kept[n] != 0;
        // The comparison is exact: one changed cell, or a NaN, ends the filter.
        same = Cxvel[c] == (keep ? f.x[n] : 0.0) && Cyvel[c] == (keep ? f.y[n] : 0.0) &&
               Czvel[c] == (keep ? f.z[n] : 0.0);
    }
    if (!same) resetVelocityFilterState();
    return same;
}

double computedVelocity(int component, const double* current, int c) {
    // Tests the flag alone, so a stale copy is dropped only by velocityFilterInForce().
    if (FilterCopy.active && c >= 0) {
        const std::vector<double>& kept = component == 0 ? FilterCopy.x : component == 1 ? FilterCopy.y : FilterCopy.z;
        if (static_cast<std::size_t>(c) < kept.size()) return kept[static_cast<std::size_t>(c)];
    }
    return current ? current[c] : 0.0;
}

void resetVelocityFilterState() { FilterCopy = UnfilteredVelocities{}; }
