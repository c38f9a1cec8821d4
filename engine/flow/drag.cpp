// Drag on the momentum equations: the zones of the G 22 data sets (plants or
// structures filling a band of levels over chosen columns) and the faces of
// block 1 where the water is too shallow to pass between two columns.
#include <algorithm>
#include <cmath>

#include "engine/flow/source_terms.h"
#include "engine/state/blocks.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface_grid.h"

using surface_grid::bottomCell;
using surface_grid::pointInArrays;

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// A width of column (i, j): the square root of its horizontal area. The
// column's own area serves also where no bed columns are numbered (a water
// run without sediment), where the bed-column area would be 0 and the zone
// would do nothing.
double columnWidth(int i, int j) {
    if (!ColumnArea || !pointInArrays(i, j)) return 0.0;
    return std::sqrt(std::max(ColumnArea[i][j], 0.0));
}

double horizontalSpeed(int c) { return std::hypot(Cxvel[c], Cyvel[c]); }

void dragOnZone(const G22Record& zone) {
    for (int i = zone.i1; i <= zone.i2; ++i) {
        for (int j = zone.j1; j <= zone.j2; ++j) {
            const int bottom = bottomCell(i, j);
            if (!isCell(bottom)) continue;
            const double w = columnWidth(i, j);
            int c = bottom;
            for (int n = 0; isCell(c) && n < NoCells; ++n, c = Ccellt[c]) {
                double overlap = std::max(std::min(Cz[c] + Ckdist[c], zone.b) - std::max(Cz[c] - Ckdist[c], zone.a), 0.0);
                // Below 0.7 the coefficient is a quadratic drag, above it a
                // linear resistance independent of the speed.
                if (zone.c < 0.7) overlap *= horizontalSpeed(c);
                Cap[c] += overlap * zone.c * w * 1000.0;
            }
        }
    }
}

double depthAt(int i, int j) {
    if (!pointInArrays(i, j)) return 0.0;
    return zval[i][j][znumber] - zval[i][j][1];
}

// The face f between bottom cells c1 and c2, with the grid points p1 and p2
// at its two corners: when the water at the face is less than half the mean
// height of the two bottom cells, both columns are slowed by the flow through
// the face direction.
void dragOnShallowFace(int c1, int c2, int f, int i1, int j1, int i2, int j2) {
    if (!isCell(c2) || !isFace(f) || FaceKind[f] != 1) return;
    const double heights = Ckdist[c1] + Ckdist[c2];
    if (heights <= 0.0) return;
    const double r = 0.5 * std::max(depthAt(i1, j1) + depthAt(i2, j2), 0.0) / heights;
    if (r >= 0.5) return;
    const double factor = (1.0 - r * r) * 1000.0;
    auto drag = [&](int c) { Cap[c] += std::fabs(Cxvel[c] * FnormX[f] + Cyvel[c] * FnormY[f]) * factor; };
    int a = c1, b = c2;
    for (int n = 0; isCell(a) && isCell(b) && n < NoCells; ++n) {
        drag(a);
        drag(b);
        a = Ccellt[a];
        b = Ccellt[b];
    }
}

}  // namespace

void addDragZones() {
    if (!zval || !Cap) return;
    const int zones = std::min(NoG22Records, G22Capacity);
    for (int z = 1; z <= zones; ++z) dragOnZone(G22Records[z]);
}

void addFaceDrag() {
    if (!zval || !Cap || NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast - 1; ++i) {
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int c1 = bottomCell(i, j);
            if (isCell(c1)) dragOnShallowFace(c1, Ccelle[c1], Csurfe[c1], i, j - 1, i, j);
        }
    }
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        for (int j = block.jfirst; j <= block.jlast - 1; ++j) {
            const int c1 = bottomCell(i, j);
            if (isCell(c1)) dragOnShallowFace(c1, Ccelln[c1], Csurfn[c1], i - 1, j, i, j);
        }
    }
}
