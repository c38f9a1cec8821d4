// Pond removal for the grid generators: only wet columns that a wet path
// joins to the inflow and outflow columns of the discharge groups keep their
// cells, so that isolated depressions below the water level do not become
// ponds of still water in the grid.
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/grid/pond_removal.h"

namespace {

using Pairs = std::initializer_list<std::pair<int, int>>;

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Grid point (i, j) lies inside the structured arrays.
bool pointInArrays(int i, int j) { return zval && i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

struct ColumnRange {
    int i0, i1, j0, j1;
};

// Block 1's columns, when its points lie inside the level arrays.
bool blockOneColumns(ColumnRange& r) {
    if (NoBlocks < 1 || !zval || !pointbed || !ant) return false;
    const GridBlock& b = Blocks[1];
    r = ColumnRange{b.ifirst, b.ilast, b.jfirst, b.jlast};
    return r.i0 >= 1 && r.j0 >= 1 && r.i0 <= r.i1 && r.j0 <= r.j1 && pointInArrays(r.i1 + 1, r.j1 + 1);
}

bool inRange(const ColumnRange& r, int i, int j) { return i >= r.i0 && i <= r.i1 && j >= r.j0 && j <= r.j1; }

bool bedColumnOk(int b) { return b >= 1 && b <= NoBedCells; }

double meanCornerDepth(int i, int j) {
    double d = 0.0;
    for (const auto& [a, c] : Pairs{{i, j}, {i - 1, j}, {i, j - 1}, {i - 1, j - 1}})
        d += zval[a][c][znumber] - zval[a][c][1];
    return 0.25 * d;
}

}  // namespace

void markWetFaces() {
    if (!IFaceWet || !JFaceWet || !antlin) return;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) IFaceWet[i][j] = JFaceWet[i][j] = 0;
    ColumnRange r{};
    if (!blockOneColumns(r)) return;
    // Every side between two columns of the block is flagged, the last row
    // and line included: the strict fill must be able to cross all of them.
    // The side towards i + 1 runs from point (i, j-1) to point (i, j).
    for (int i = r.i0; i <= r.i1 - 1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) IFaceWet[i][j] = antlin[i][j - 1] > 1 || antlin[i][j] > 1;
    // The side towards j + 1 runs from point (i-1, j) to point (i, j).
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1 - 1; ++j) JFaceWet[i][j] = antlin[i - 1][j] > 1 || antlin[i][j] > 1;
}

void removePonds() {
    setStatusText("Function removePonds");
    ColumnRange r{};
    const DischargeGroup& first = DischargeGroups[1];
    if (!first.columns || first.columns[0] <= 0 || !BwetFlag || !ColumnDepth || !blockOneColumns(r)) {
        setStatusText("End removePonds");
        return;
    }
    for (int b = 0; b <= NoBedCells; ++b) BwetFlag[b] = 0;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j)
            if (bedColumnOk(pointbed[i][j])) ColumnDepth[pointbed[i][j]] = meanCornerDepth(i, j);

    // Seeds: the listed columns of the groups with faces that are deep enough.
    auto forListed = [](auto&& visit) {
        for (int g = 1; g < DischargeGroupCount; ++g) {
            const DischargeGroup& group = DischargeGroups[g];
            if (group.surfno <= 0 || !group.columns) continue;
            const int n = std::min(group.columns[0], MaxGroupColumnEntries - 1);
            for (int k = 1; k <= n; ++k)
                if (bedColumnOk(group.columns[k])) visit(group.columns[k]);
        }
    };
    double dmax = -10000000.0;
    forListed([&](int b) { dmax = std::max(dmax, ColumnDepth[b]); });
    const double seedDepth = dmax * F491;
    forListed([&](int b) {
        if (seedDepth < 0.01 || ColumnDepth[b] > seedDepth) BwetFlag[b] = 1;
    });

    const bool strict = F394 > 1000;
    const int sweeps = strict ? F394 - 1000 : F394;
    auto flagged = [&](int i, int j) { return BwetFlag[pointbed[i][j]] == 1 && bedColumnOk(pointbed[i][j]); };
    auto spread = [&](int i, int j, int di, int dj) {
        const int ni = i + di, nj = j + dj;
        if (!inRange(r, ni, nj) || !bedColumnOk(pointbed[ni][nj]) || ant[ni][nj] <= 0) return;
        if (strict) {
            const int face = di == 1 ? IFaceWet[i][j] : di == -1 ? IFaceWet[i - 1][j] : dj == 1 ? JFaceWet[i][j] : JFaceWet[i][j - 1];
            if (face != 1) return;
        }
        BwetFlag[pointbed[ni][nj]] = 1;
    };
    auto visit = [&](int i, int j) {
        if (!flagged(i, j)) return;
        spread(i, j, 1, 0);
        spread(i, j, -1, 0);
        spread(i, j, 0, 1);
        spread(i, j, 0, -1);
    };
    for (int s = 0; s < sweeps; ++s) {
        for (int j = r.j0; j <= r.j1; ++j)
            for (int i = r.i0; i <= r.i1; ++i) visit(i, j);
        for (int j = r.j1; j >= r.j0; --j)
            for (int i = r.i1; i >= r.i0; --i) visit(i, j);
    }

    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const int b = pointbed[i][j];
            if (bedColumnOk(b) && BwetFlag[b] == 1) continue;
            ant[i][j] = 0;
            if (F542 != 1 || !Pres || !bedColumnOk(b) || !Bcell) continue;
            int c = Bcell[b];
            for (int steps = 0; isCell(c) && steps < NoCells; ++steps) {
                Pres[c] = 0.0;
                c = Ccellt ? Ccellt[c] : 0;
            }
        }
    setStatusText("End removePonds");
}
