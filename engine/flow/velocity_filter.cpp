// The "Filter velocities P 17" command: the velocity field is cleared except
// in the bottom and top cells of the columns on the strided sub-grids of the
// P 17 records. The previous-iteration arrays keep the unfiltered field.
#include <algorithm>

#include "engine/flow/flow.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

bool isCell(int c) { return c > 0 && c <= NoCells; }

// The top cell of the column standing on c; the bound keeps a broken link
// from walking for ever.
int topOfColumn(int c) {
    for (int steps = 0; steps < NoCells && isCell(Ccellt[c]); ++steps) c = Ccellt[c];
    return c;
}

void restore(int c) {
    Cxvel[c] = Cxvel_old[c];
    Cyvel[c] = Cyvel_old[c];
    Czvel[c] = Czvel_old[c];
}

void keepRecord(const P17Record& r) {
    // Only grid columns that exist: a record reaching beyond the grid is cut
    // to it.
    const int i1 = std::max(r.a1, 1), i2 = std::min(r.a2, G1 + 1);
    const int j1 = std::max(r.b1, 1), j2 = std::min(r.b2, G1_2 + 1);
    if (r.c1 <= 0 || r.c2 <= 0) return;
    for (int i = i1; i <= i2; i += r.c1)
        for (int j = j1; j <= j2; j += r.c2) {
            const int c = static_cast<int>(zval[i][j][0]);
            if (!isCell(c)) continue;
            // The cell of a one-cell column (a depth-averaged flow) is its
            // bottom and its top cell: it keeps its velocity too.
            restore(c);
            restore(topOfColumn(c));
        }
}

}  // namespace

int filterVelocities() {
    if (Cxvel_old == nullptr || Cxvel == nullptr) {
        setStatusText(" Velocities not filtered: a steady case keeps no previous velocities ");
        return 0;
    }
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel_old[c] = Cxvel[c];
        Cyvel_old[c] = Cyvel[c];
        Czvel_old[c] = Czvel[c];
        Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    }
    if (zval != nullptr)
        for (int n = 1; n <= NoP17Records; ++n) keepRecord(P17Records[n]);
    setStatusText(" Have filtered the velocities (P 17) ");
    return 0;
}
