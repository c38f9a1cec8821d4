// The "Filter velocities P 17" command: the velocity field is cleared except
// in the bottom and top cells of the columns on the strided sub-grids of the
// P 17 records. The previous-iteration arrays receive the unfiltered field,
// and a copy of it is kept (FilterCopy) for as long as the filtered field
// stands, so that the command chosen again restores the flow and the restart
// files are written from the computed flow.
#include <algorithm>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/velocity_filter_state.h"

namespace {

bool isCell(int c) { return c > 0 && c <= NoCells; }

// The top cell of the column standing on c; the bound keeps a broken link
// from walking for ever.
int topOfColumn(int c) {
    for (int steps = 0; steps < NoCells && isCell(Ccellt[c]); ++steps) c = Ccellt[c];
    return c;
}

// Marks the cells a record keeps: the bottom and top cell of every column on
// its strided lines. Only grid columns that exist: a record reaching beyond
// the grid is cut to it.
void markRecord(const P17Record& r, std::vector<char>& kept) {
    const int i1 = std::max(r.a1, 1), i2 = std::min(r.a2, G1 + 1);
    const int j1 = std::max(r.b1, 1), j2 = std::min(r.b2, G1_2 + 1);
    if (r.c1 <= 0 || r.c2 <= 0) return;
    for (int i = i1; i <= i2; i += r.c1)
        for (int j = j1; j <= j2; j += r.c2) {
            const int c = static_cast<int>(zval[i][j][0]);
            if (!isCell(c)) continue;
            // The cell of a one-cell column (a depth-averaged flow) is its
            // bottom and its top cell: it keeps its velocity too.
            kept[static_cast<std::size_t>(c)] = 1;
            kept[static_cast<std::size_t>(topOfColumn(c))] = 1;
        }
}

void putBack() {
    for (int c = 1; c <= NoCells; ++c) {
        const std::size_t n = static_cast<std::size_t>(c);
        Cxvel[c] = FilterCopy.x[n];
        Cyvel[c] = FilterCopy.y[n];
        Czvel[c] = FilterCopy.z[n];
    }
    resetVelocityFilterState();
}

}  // namespace

bool restoreFilteredVelocities() {
    if (!velocityFilterInForce()) return false;
    putBack();
    return true;
}

int filterVelocities() {
    if (Cxvel == nullptr || Cyvel == nullptr || Czvel == nullptr || NoCells < 1) {
        setStatusText(" Velocities not filtered: there is no flow field ");
        return -1;
    }
    // The second choice of the command gives the computed flow back.
    if (restoreFilteredVelocities()) {
        setStatusText(" Have restored the unfiltered velocities ");
        return 0;
    }
    // A computation halted at a pause point would go on from the filtered
    // field and lose the flow.
    if (computationRunning()) {
        setStatusText(" Velocities not filtered: a computation is running ");
        return -1;
    }
    if (NoP17Records < 1) {
        setStatusText(" Velocities not filtered: the control file has no P 17 data set ");
        return -1;
    }
    const std::size_t size = static_cast<std::size_t>(NoCells) + 1;
    std::vector<char> kept(size, 0);
    if (zval != nullptr)
        for (int n = 1; n <= NoP17Records; ++n) markRecord(P17Records[n], kept);
    if (std::find(kept.begin() + 1, kept.end(), 1) == kept.end()) {
        setStatusText(" Velocities not filtered: the P 17 data sets select no column with cells ");
        return -1;
    }

    UnfilteredVelocities& copy = FilterCopy;
    copy.x.assign(Cxvel, Cxvel + size);
    copy.y.assign(Cyvel, Cyvel + size);
    copy.z.assign(Czvel, Czvel + size);
    for (int c = 1; c <= NoCells; ++c) {
        // The previous-iteration arrays hold the unfiltered field too.
        if (Cxvel_old && Cyvel_old && Czvel_old) {
            Cxvel_old[c] = Cxvel[c];
            Cyvel_old[c] = Cyvel[c];
            Czvel_old[c] = Czvel[c];
        }
        if (!kept[static_cast<std::size_t>(c)]) Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    }
    copy.kept = std::move(kept);
    copy.cells = NoCells;
    copy.active = true;
    setStatusText(" Have filtered the velocities (P 17); choose the command again to restore them ");
    return 0;
}
