// The fixed-level columns: F 64 = 0 and 30 (a stepped bed) and F 64 = 1 and
// 31 (the true bed). Every column is cut by the horizontal levels of G 3; its
// top is the highest G 3 level whatever the water level, and the bed decides
// only how far down it reaches. The two values of each pair build the same
// cells here; they differ in the generator's post-processing.
//
// Stepped bed: each point's bottom is the highest G 3 level that lies below
// its bed + 1e-8 (the levels below collapse onto it), and the corners of a
// column are made equal level by level, so every column stands on a flat G 3
// level and the bed becomes a staircase.
//
// True bed: level 1 keeps the bed, the G 3 levels that fall below the bed
// collapse onto it, and a column on steep ground gives up some of its lowest
// cells.
//
// Box blocks (bedFromGeodata not 1) get nLevels equal layers below topLevel
// in both variants.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>

#include "engine/grid/cell_creation.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/geometry.h"
#include "engine/grid/grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// A G 3 level less than this above the bed counts as lying below it.
constexpr double SteppedBedTolerance = 1e-8;
constexpr double TrueBedTolerance = 1e-6;

bool steppedBed() { return F64 == 0 || F64 == 30; }

bool gridArraysExist() {
    return zval && xval && yval && ant && antlin && cellijk && OutblockMask && Csurfe && Fcell1 && PointX;
}

// The points whose bed lies below the lowest G 3 level (stepped bed) start at
// that level; said once per generation, naming the first.
void reportBedsBelowLowestLevel(const NotedPoints& below) {
    if (below.count == 0) return;
    zlogTry("Warning: the bed of grid point (%d,%d) at %lf lies below the lowest G 3 level %lf; the grid there "
            "starts at that level (%d grid points like it)\n",
            below.i, below.j, below.value, G3[1], below.count);
}

// The G 3 walk of one point of a bed block: from the top level down to the
// first level below the bed (+ tolerance), which becomes the bottom.
void walkLevels(int i, int j, bool stepped, NotedPoints& below) {
    double* z = zval[i][j];
    const double bed = z[1];
    const double tolerance = stepped ? SteppedBedTolerance : TrueBedTolerance;
    // The true bed keeps level 1 for itself.
    const int lowest = stepped ? 1 : std::min(2, znumber);
    int levels = 0, k = znumber;
    bool reachedBed = false;
    for (;; --k) {
        z[k] = G3[k];
        ++levels;
        reachedBed = G3[k] < bed + tolerance;
        if (reachedBed || k <= lowest) break;
    }
    antlin[i][j] = levels;
    if (stepped) {
        if (!reachedBed) below.add(i, j, bed);
        for (int m = 1; m < k; ++m) z[m] = z[k];
    } else if (reachedBed) {
        // A bed above the top level is a dry point: it stands at the top
        // level, as dry points stand at the water level elsewhere.
        const double floor = std::min(bed, G3[znumber]);
        for (int m = 2; m <= k; ++m) z[m] = floor;
    }
}

// Cells per column of a bed block, and the stepped bed's equal corners or the
// true bed's thinning of steep columns, column by column.
void countCells(const GridBlock& b, bool stepped) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            int& n = ant[i][j];
            n = std::max(mostCornerLevels(i, j) - 1, 0);
            if (stepped) {
                if (OutblockMask[i][j] == 1) n = 0;
                // Later columns see what this one leaves at the shared corners.
                for (int k = znumber; k >= std::max(znumber - n, 1); --k) {
                    double lowest = zval[i][j][k];
                    for (int m = 1; m <= 4; ++m)
                        lowest = std::min(lowest, zval[i + ColumnCornerDi[m]][j + ColumnCornerDj[m]][k]);
                    for (int m = 1; m <= 4; ++m) zval[i + ColumnCornerDi[m]][j + ColumnCornerDj[m]][k] = lowest;
                }
                continue;
            }
            // Half the cross product of the diagonals; a column turned inside
            // out has no size and keeps its cells.
            const double area = 0.5 * crossProduct2D(xval[i][j] - xval[i - 1][j - 1], yval[i][j] - yval[i - 1][j - 1],
                                                     xval[i - 1][j] - xval[i][j - 1], yval[i - 1][j] - yval[i][j - 1]);
            if (area >= 0) n -= steepColumnLoss(i, j, std::sqrt(area));
        }
}

}  // namespace

bool openColumnBlock(GridBlock& b, int number) {
    b.cellstart = NoCells + 1;
    b.firstsurface = NoSurfaces + 1;
    b.firstpoint = NoPoints + 1;
    if (b.ifirst >= 1 && b.jfirst >= 1 && b.ifirst <= b.ilast && b.jfirst <= b.jlast && b.ilast <= G1 + 1 &&
        b.jlast <= G1_2 + 1)
        return true;
    zlogTry("Error in grid generation: block %d (columns i = %d..%d, j = %d..%d) does not fit the grid of the G 1 "
            "data set; it gets no cells\n",
            number, b.ifirst, b.ilast, b.jfirst, b.jlast);
    closeColumnBlock(b);
    return false;
}

void closeColumnBlock(GridBlock& b) {
    b.cellend = NoCells;
    b.lastsurface = NoSurfaces;
    b.lastpoint = NoPoints;
}

bool boxBlockBuildable(const GridBlock& b, int number) {
    if (b.nLevels >= 1 && b.nLevels <= znumber - 1 && b.thickness > 0) return true;
    zlogTry("Error in grid generation: box block %d asks for %d layers in %lf m; a box block needs 1 to %d layers "
            "(the levels of G 1 less one) and a positive thickness, so it gets no cells\n",
            number, b.nLevels, b.thickness, znumber - 1);
    return false;
}

void setBoxBlockLevels(const GridBlock& b) {
    const double layer = b.thickness / b.nLevels;
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            antlin[i][j] = b.nLevels + 1;
            for (int k = znumber - b.nLevels; k <= znumber; ++k) zval[i][j][k] = b.topLevel - (znumber - k) * layer;
        }
}

int mostCornerLevels(int i, int j) {
    return std::max({antlin[i - 1][j - 1], antlin[i][j - 1], antlin[i][j], antlin[i - 1][j]});
}

int unmaskedColumnCells(int i, int j) {
    if (OutblockMask && OutblockMask[i][j] == 1) return 0;
    return std::max(mostCornerLevels(i, j) - 1, 0);
}

int steepColumnLoss(int i, int j, double size) {
    const int pi[4] = {i, i - 1, i, i - 1}, pj[4] = {j, j, j - 1, j - 1};  // NE, NW, SE, SW
    int levels[4];
    double depths[4];
    for (int c = 0; c < 4; ++c) {
        levels[c] = antlin[pi[c]][pj[c]];
        depths[c] = zval[pi[c]][pj[c]][znumber] - zval[pi[c]][pj[c]][1];
    }
    const int most = *std::max_element(levels, levels + 4), least = *std::min_element(levels, levels + 4);
    const double deepest = *std::max_element(depths, depths + 4), shallowest = *std::min_element(depths, depths + 4);
    int deep = 0;
    for (int c = 1; c < 4; ++c)
        if (depths[c] > depths[deep]) deep = c;
    const double excess = deepest - shallowest - size;
    if (!(excess > 0) || !(deepest > 0) || levels[deep] <= 0) return 0;
    const double loss = std::min(std::trunc(levels[deep] * excess / (deepest + 1e-20)), double(most - least));
    int steps = 0;
    return intFromDouble(std::max(loss, 0.0), steps) ? steps : 0;
}

void numberColumnCells(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            for (int k = 1; k <= znumber; ++k) cellijk[i][j][k] = 0;
            const int n = std::clamp(ant[i][j], 0, znumber);
            ant[i][j] = n;
            zval[i][j][0] = n > 0 ? NoCells + 1 : 0;
            for (int k = znumber - n + 1; k <= znumber; ++k) cellijk[i][j][k] = ++NoCells;
        }
}

namespace {

// The neighbour on `side` of the m-th of the n cells of column (i, j), in
// slot k.
int sideNeighbour(const GridBlock& b, int side, int i, int j, int k, int m, int n, const ColumnCellMaking& how) {
    static constexpr int Di[5] = {0, 0, 1, 0, -1}, Dj[5] = {0, -1, 0, 1, 0};
    if (atBlockEdge(b, side, i, j)) return 0;
    const int oi = i + Di[side], oj = j + Dj[side];
    const int other = ant[oi][oj];
    if (other <= 0) return 0;
    if (!how.matchLowestCells || other == n) return cellijk[oi][oj][k];
    if (how.joinSlotBySlot && how.joinSlotBySlot(i, j, side)) return cellijk[oi][oj][k];
    if (m == 1) return cellijk[oi][oj][znumber] - other + 1;
    if (n > other && m <= n - other + 1) return 0;  // a wall beside the shorter column
    return cellijk[oi][oj][k];
}

}  // namespace

int buildColumnBlocks(const std::function<bool(GridBlock& b, int number)>& count, const ColumnCellMaking& how) {
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks); ++number) {
        GridBlock& b = Blocks[number];
        if (b.auxKind == 1) continue;
        if (!openColumnBlock(b, number)) continue;
        if (!count(b, number)) {
            closeColumnBlock(b);
            continue;
        }
        numberColumnCells(b);
        if (const int made = makeColumnCells(b, how); made != CellMade) return made;
        joinCoincidentCorners(b.cellstart, b.firstsurface, b.firstpoint);
        if (how.finish && !how.finish(b)) return reportUnstructuredCapacity();
        closeColumnBlock(b);
        if (how.blockSteps) b.sedimentActive = 1;
    }
    return 0;
}

void loadColumnCornerPositions(int i, int j) {
    for (int m = 1; m <= 4; ++m) {
        const int pi = i + ColumnCornerDi[m], pj = j + ColumnCornerDj[m];
        PendX[m] = PendX[m + 4] = xval[pi][pj];
        PendY[m] = PendY[m + 4] = yval[pi][pj];
    }
}

int makeColumnCells(const GridBlock& b, const ColumnCellMaking& how) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int n = ant[i][j];
            if (n <= 0) continue;
            loadColumnCornerPositions(i, j);
            for (int m = 1; m <= n; ++m) {
                const int k = znumber - n + m;
                const int cell = cellijk[i][j][k];
                how.levels(i, j, k, m, n);
                for (int side = SideS; side <= SideW; ++side)
                    PendCell[side] = sideNeighbour(b, side, i, j, k, m, n, how);
                PendCell[SideB] = m > 1 ? cellijk[i][j][k - 1] : 0;
                PendCell[SideT] = k < znumber ? cellijk[i][j][k + 1] : 0;
                takeOverBuiltFaces(b, i, j, m, cell);
                const int made = how.atLevel ? createCellAt(cell, i, j, k) : createCell(cell);
                if (made != CellMade) return made;
            }
        }
    return CellMade;
}

int buildFixedLevelColumns() {
    if (!gridArraysExist()) {
        zlogTry("Error in grid generation: the grid arrays do not exist\n");
        return CellRequestInvalid;
    }
    const bool stepped = steppedBed();
    NotedPoints below;
    ColumnCellMaking how;
    how.atLevel = stepped;
    how.levels = [](int i, int j, int k, int, int) {
        for (int m = 1; m <= 4; ++m) {
            const double* z = zval[i + ColumnCornerDi[m]][j + ColumnCornerDj[m]];
            PendZ[m] = z[k - 1];
            PendZ[m + 4] = z[k];
        }
    };
    const int result = buildColumnBlocks(
        [&](GridBlock& b, int number) {
            if (b.bedFromGeodata == 1) {
                for (int j = b.jfirst - 1; j <= b.jlast; ++j)
                    for (int i = b.ifirst - 1; i <= b.ilast; ++i) walkLevels(i, j, stepped, below);
                countCells(b, stepped);
                return true;
            }
            if (!boxBlockBuildable(b, number)) return false;
            setBoxBlockLevels(b);
            for (int j = b.jfirst; j <= b.jlast; ++j)
                for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = b.nLevels;
            return true;
        },
        how);
    reportBedsBelowLowestLevel(below);
    return result;
}
