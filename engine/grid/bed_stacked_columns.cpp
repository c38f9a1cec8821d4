// The layered columns stacked on the bed: F 64 = 3, 4 and 33 (33 builds the
// same cells as 3 and differs in the generator's post-processing).
//
// Each grid point gets its own number of levels from its water depth, and
// each column one cell less than the most levels among its four corners.
// Unlike the surface-hung layering, the cells of a column sit in cellijk
// slots 1..n counted from the bed, and at each corner the depth is cut into
// equal layers counted from the bed up. Where a column has more cells than a
// corner has layers, the surplus boundaries collapse onto the corner's water
// level (3, 33) or one layer below it (4, which keeps a full top layer at
// every corner and links the top cells of neighbouring columns).
//
// Every block, whatever its bedFromGeodata, takes its bed from zval[i][j][1]
// and its water level from zval[i][j][znumber]; the levels in between are
// neither read nor written.
#include <algorithm>
#include <cmath>

#include "engine/grid/cell_creation.h"
#include "engine/grid/column_flagging.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/layer_counts.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr double NoFraction = 1e-10;
constexpr double FullFraction = 0.99999;

bool gridArraysExist() { return zval && xval && yval && ant && antlin && cellijk && Csurfe && Fcell1 && PointX; }

double depthAt(int i, int j) { return zval[i][j][znumber] - zval[i][j][1]; }

void countCells(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = unmaskedColumnCells(i, j);
}

// Raises the deeper end point of a side whose end points both have no more
// levels than the shorter of the two columns has cells: `second` counts as
// the deeper only when strictly deeper.
void raiseSideEnd(int c, int i1, int j1, int i2, int j2) {
    if (antlin[i1][j1] > c || antlin[i2][j2] > c) return;
    int& deeper = depthAt(i2, j2) > depthAt(i1, j1) ? antlin[i2][j2] : antlin[i1][j1];
    deeper = std::max(deeper, c);
}

// The smoothing along the east and north sides of the block's inner columns,
// then the cell counts again.
void smoothSides(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast - 1; ++j)
        for (int i = b.ifirst; i <= b.ilast - 1; ++i) {
            raiseSideEnd(std::min(ant[i][j], ant[i + 1][j]), i, j - 1, i, j);
            raiseSideEnd(std::min(ant[i][j], ant[i][j + 1]), i - 1, j, i, j);
        }
    countCells(b);
}

// Cells numbered from the bed: slots 1..n of columns with cells.
void numberFromBed(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int n = std::clamp(ant[i][j], 0, znumber);
            ant[i][j] = n;
            if (n <= 0) continue;
            zval[i][j][0] = NoCells + 1;
            for (int m = 1; m <= n; ++m) cellijk[i][j][m] = ++NoCells;
        }
}

// The neighbour on `side` of the cell at position m of column (i, j).
int sideNeighbour(const GridBlock& b, int side, int i, int j, int m, bool keepTopLayer) {
    static constexpr int Di[5] = {0, 0, 1, 0, -1}, Dj[5] = {0, -1, 0, 1, 0};
    // Columns beyond the block are linked by the block joins later.
    if (atBlockEdge(b, side, i, j)) return 0;
    const int oi = i + Di[side], oj = j + Dj[side];
    const int other = std::clamp(ant[oi][oj], 0, znumber);
    if (other <= 0) return 0;
    if (keepTopLayer && m > 1) {
        // Top cells meet top cells; a column of one cell has its only cell
        // joined to this column's bottom cell already, which shares the whole
        // side with it, so the top cell then faces a wall.
        if (m == ant[i][j]) return other > 1 ? cellijk[oi][oj][other] : 0;
        if (other <= m) return 0;
    }
    return m <= other ? cellijk[oi][oj][m] : 0;
}

int makeCells(const GridBlock& b, bool keepTopLayer) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int n = ant[i][j];
            if (n <= 0) continue;
            for (int c = 1; c <= 4; ++c) {
                const int pi = i + ColumnCornerDi[c], pj = j + ColumnCornerDj[c];
                PendX[c] = PendX[c + 4] = xval[pi][pj];
                PendY[c] = PendY[c + 4] = yval[pi][pj];
            }
            for (int m = 1; m <= n; ++m) {
                const int cell = cellijk[i][j][m];
                const bool topCell = m == n;
                for (int c = 1; c <= 4; ++c) {
                    const int pi = i + ColumnCornerDi[c], pj = j + ColumnCornerDj[c];
                    const double bed = zval[pi][pj][1], water = zval[pi][pj][znumber];
                    const int levels = antlin[pi][pj];
                    PendZ[c] = bedStackedBoundary(levels, m - 1, bed, water, keepTopLayer);
                    PendZ[c + 4] = bedStackedBoundary(levels, m, bed, water,
                                                      keepTopLayer && !topCell && m >= levels - 1);
                }
                for (int side = SideS; side <= SideW; ++side)
                    PendCell[side] = sideNeighbour(b, side, i, j, m, keepTopLayer);
                PendCell[SideB] = m > 1 ? cellijk[i][j][m - 1] : 0;
                PendCell[SideT] = m < n ? cellijk[i][j][m + 1] : 0;
                takeOverBuiltFaces(b, i, j, m, cell);
                if (const int made = createCell(cell); made != CellMade) return made;
            }
        }
    return CellMade;
}

}  // namespace

double bedStackedBoundary(int levels, int below, double bed, double water, bool keepLayerBelowWater) {
    const double layers = levels - 1 + 1e-10;
    double f = 1 - below / layers;
    if (keepLayerBelowWater && levels > 2) f = std::max(f, 1 / layers);
    if (f < NoFraction)
        f = 0;
    else if (f > FullFraction)
        f = 1;
    return std::min(water, bed * f + (1 - f) * water);
}

int buildBedStackedColumns() {
    if (!gridArraysExist()) {
        zlogTry("Error in grid generation: the grid arrays do not exist\n");
        return CellRequestInvalid;
    }
    const bool keepTopLayer = F64 == 4;
    NotedPoints capped;
    int result = 0;
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks); ++number) {
        GridBlock& b = Blocks[number];
        if (b.auxKind == 1) continue;
        if (!openColumnBlock(b, number)) continue;
        depthLawLevels(b, capped);
        flagColumnsByDepthWindow(b.ifirst, b.ilast, b.jfirst, b.jlast);
        countCells(b);
        if (F231 == 1) smoothSides(b);
        dropBadColumns(b.ifirst, b.ilast, b.jfirst, b.jlast);
        numberFromBed(b);
        if (result = makeCells(b, keepTopLayer); result != CellMade) break;
        joinCoincidentCorners(b.cellstart, b.firstsurface, b.firstpoint);
        closeColumnBlock(b);
    }
    reportCappedLevels(capped);
    return result;
}
