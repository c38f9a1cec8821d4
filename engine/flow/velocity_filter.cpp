// The "Filter velocities P 17" command: the velocity field is cleared except
// in the bottom and top cells of the columns on the strided sub-grids of the
// P 17 records. The previous-iteration arrays keep the unfiltered field; a
// steady case, which has none, keeps it in a copy of the command's own.
#include <algorithm>
#include <vector>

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

// The unfiltered velocities: the previous-iteration arrays, or the
// command's own copy.
struct Unfiltered {
    double* x;
    double* y;
    double* z;
};

void restore(const Unfiltered& u, int c) {
    Cxvel[c] = u.x[c];
    Cyvel[c] = u.y[c];
    Czvel[c] = u.z[c];
}

void keepRecord(const Unfiltered& u, const P17Record& r) {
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
            restore(u, c);
            restore(u, topOfColumn(c));
        }
}

}  // namespace

int filterVelocities() {
    if (Cxvel == nullptr || Cyvel == nullptr || Czvel == nullptr || NoCells < 1) {
        setStatusText(" Velocities not filtered: there is no flow field ");
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(NoCells) + 1;
    std::vector<double> ownX, ownY, ownZ;
    Unfiltered u{Cxvel_old, Cyvel_old, Czvel_old};
    if (!u.x || !u.y || !u.z) {
        ownX.assign(size, 0.0);
        ownY.assign(size, 0.0);
        ownZ.assign(size, 0.0);
        u = {ownX.data(), ownY.data(), ownZ.data()};
    }
    for (int c = 1; c <= NoCells; ++c) {
        u.x[c] = Cxvel[c];
        u.y[c] = Cyvel[c];
        u.z[c] = Czvel[c];
        Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    }
    if (zval != nullptr)
        for (int n = 1; n <= NoP17Records; ++n) keepRecord(u, P17Records[n]);
    setStatusText(" Have filtered the velocities (P 17) ");
    return 0;
}
