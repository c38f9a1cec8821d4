/*
 * Builds the cells of the blocks' columns from level counts at the grid points. The counts come
 * from a depth law or, for box blocks, from the block itself. All cells of a block are numbered
 * before the first is made, so a cell can name neighbours that are still to be created. Each
 * corner's heights follow from its own level count alone, so columns sharing a corner agree on it,
 * and a column with more cells than a corner has layers gets cells of no height there. Neighbour
 * links follow the same rule, and a result other than CellMade ends the build.
 */
#include "engine/grid/corner_fraction_columns.h"

#include <algorithm>
#include <cmath>

#include "engine/grid/cell_creation.h"
#include "engine/grid/column_layering.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/layer_counts.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr double NoFraction = 1e-10;
constexpr double FullFraction = 0.99999;

bool gridArraysExist() { return zval && xval && yval && ant && antlin && cellijk && Csurfe && Fcell1 && PointX; }

double depthAt(int i, int j) { return zval[i][j][znumber] - zval[i][j][1]; }

// The divisor in cornerFractions carries an extra 1e-10, so 4 layers of 4 give slightly less than
// 1; snapping puts such a corner exactly on the bed or the water level.
double cutFraction(double f) {
    if (f > FullFraction) return 1;
    if (f < NoFraction) return 0;
    return f;
}

// The end corners (1 SW, 2 SE, 3 NE, 4 NW) of each side (1 s, 2 e, 3 n, 4 w).
constexpr int SideCorners[5][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
constexpr int SideDi[5] = {0, 0, 1, 0, -1}, SideDj[5] = {0, -1, 0, 1, 0};

// The column diagonally beyond each corner.
constexpr int DiagonalDi[5] = {0, -1, 1, 1, -1}, DiagonalDj[5] = {0, -1, -1, 1, 1};

// The water-edge moves of the bottom cell of column (i, j) under F 64 = 10,
// on PendX / PendY, which the column's other cells keep.
class WaterEdge {
public:
    // Depths come from the grid points, so they stay the same while the pending corners move.
    WaterEdge(int i, int j) : i_(i), j_(j) {
        for (int m = 1; m <= 4; ++m) depth_[m] = depthAt(i + ColumnCornerDi[m], j + ColumnCornerDj[m]);
    }

    // Works on the loaded corners and on PendCell, so both must be set for the bottom cell first.
    // The first table handles a dry corner with a neighbour on one of its two sides, the second a
    // dry corner with none on either. Since these conditions exclude each other, a corner moves at
    // most once.
    void move() {
        struct EdgeMove {
            int corner, towards, open, joined;  // open: the side without a neighbour
        };
        static constexpr EdgeMove edges[8] = {
            {1, 4, SideS, SideW}, {2, 3, SideS, SideE}, {4, 1, SideN, SideW}, {3, 2, SideN, SideE},
            {1, 2, SideW, SideS}, {4, 3, SideW, SideN}, {2, 1, SideE, SideS}, {3, 4, SideE, SideN},
        };
        for (const EdgeMove& e : edges)
            if (depth_[e.corner] < 0 && depth_[e.towards] > 0 && PendCell[e.open] == 0 && PendCell[e.joined] != 0 &&
                diagonalEmpty(e.corner))
                moveTowards(e.corner, e.towards);

        struct CornerMove {
            int corner, side1, side2, a, b;
        };
        static constexpr CornerMove corners[4] = {
            {1, SideS, SideW, 4, 2}, {2, SideS, SideE, 1, 3}, {3, SideN, SideE, 2, 4}, {4, SideN, SideW, 3, 1}};
        // With both adjacent corners wet, or with one at exactly zero depth, the corner stays
        // where it is.
        for (const CornerMove& c : corners) {
            if (PendCell[c.side1] != 0 || PendCell[c.side2] != 0 || !diagonalEmpty(c.corner) || !(depth_[c.corner] < 0))
                continue;
            const double da = depth_[c.a], db = depth_[c.b];
            if (da > 0 && db < 0)
                moveTowards(c.corner, c.a);
            else if (da < 0 && db > 0)
                moveTowards(c.corner, c.b);
            else if (da < 0 && db < 0)
                moveOnto(c.corner, distance2(c.corner, c.a) < distance2(c.corner, c.b) ? c.a : c.b);
        }
    }

private:
    int i_, j_;
    double depth_[5] = {};

    int pi(int m) const { return i_ + ColumnCornerDi[m]; }
    int pj(int m) const { return j_ + ColumnCornerDj[m]; }

    // The corner point is shared with the diagonal column, so it may move only if that column has
    // no bottom cell. For a column without cells the index becomes znumber + 1, the entry above
    // the top level.
    bool diagonalEmpty(int m) const {
        const int oi = i_ + DiagonalDi[m], oj = j_ + DiagonalDj[m];
        const int n = std::clamp(ant[oi][oj], 0, znumber);
        return cellijk[oi][oj][znumber - n + 1] == 0;
    }

    // Towards corner q by the fraction of the edge where the depth, linear
    // along it, crosses zero, at most F 89.
    void moveTowards(int p, int q) {
        // The callers ensure a negative depth at p and a positive one at q, so the divisor is
        // above zero. Depths of -0.1 and 0.3 give 0.1 / 0.4 = 0.25 of the edge.
        const double t = std::min(F89, -depth_[p] / (depth_[q] - depth_[p]));
        // Interpolates between the grid points, not the pending positions, so an earlier move of q
        // does not shift the result.
        const double x = (1 - t) * xval[pi(p)][pj(p)] + t * xval[pi(q)][pj(q)];
        const double y = (1 - t) * yval[pi(p)][pj(p)] + t * yval[pi(q)][pj(q)];
        // Entries m and m + 4 are the bottom and top of one corner; moving both keeps the edge
        // vertical.
        PendX[p] = PendX[p + 4] = x;
        PendY[p] = PendY[p + 4] = y;
    }

    void moveOnto(int p, int q) {
        PendX[p] = PendX[p + 4] = PendX[q];
        PendY[p] = PendY[p + 4] = PendY[q];
    }

    static double distance2(int p, int q) {
        const double dx = PendX[q] - PendX[p], dy = PendY[q] - PendY[p];
        return dx * dx + dy * dy;
    }
};

int makeCells(const GridBlock& b, bool waterEdgeMoves) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int c = ant[i][j];
            if (c <= 0) continue;
            loadColumnCornerPositions(i, j);
            for (int n = 1; n <= c; ++n) {
                // Columns are aligned at the top: with znumber 11 and 3 cells, n = 1 to 3 gives k
                // = 9 to 11.
                const int k = znumber - c + n;
                const int cell = cellijk[i][j][k];
                for (int m = 1; m <= 4; ++m) {
                    const int pi = i + ColumnCornerDi[m], pj = j + ColumnCornerDj[m];
                    const double bed = zval[pi][pj][1], water = zval[pi][pj][znumber];
                    const CornerFractions f = cornerFractions(antlin[pi][pj], k, n == 1);
                    PendZ[m] = levelAtFraction(f.bottom, bed, water);
                    PendZ[m + 4] = levelAtFraction(f.top, bed, water);
                }
                for (int side = SideS; side <= SideW; ++side)
                    PendCell[side] = cornerFractionNeighbour(b, side, i, j, k, n, c, false);
                PendCell[SideB] = n > 1 ? cellijk[i][j][k - 1] : 0;
                PendCell[SideT] = k < znumber ? cellijk[i][j][k + 1] : 0;
                takeOverBuiltFaces(b, i, j, n, cell);
                // Must come after the neighbours are set and before the cell is created. The cells
                // above reuse the moved corners, because positions are loaded once per column.
                if (waterEdgeMoves && n == 1) WaterEdge(i, j).move();
                if (const int made = createCell(cell); made != CellMade) return made;
            }
        }
    return CellMade;
}

}  // namespace

// Fractions run from 0 at the water to 1 at the bed. With znumber 11 and 5 levels, the bottom cell
// k = 8 spans 1 to 0.75 and the top cell 0.25 to 0. With 3 levels in that column, k = 8 spans 1 to
// 0.5, k = 9 and 10 are flat at 0.5, and k = 11 reaches 0. The top of one cell equals the bottom
// of the next, so no gap opens.
CornerFractions cornerFractions(int levels, int k, bool bottomCell) {
    const double q = levels - 1 + 1e-10;
    double fb = (znumber - k + 1) / q;
    if (!bottomCell) fb = std::min(fb, 1 - 1 / q);
    const double ft = std::min((znumber - k) / q, 1 - 1 / q);
    return {cutFraction(fb), cutFraction(ft)};
}

// At a dry corner both ends fall on the water level, giving an edge of no height instead of an
// inverted one.
double levelAtFraction(double f, double bed, double water) {
    if (water < bed) return water;
    return f * bed + (1 - f) * water;
}

void cornerLevelCounts(const GridBlock& b, double first, double second, double exponent, NotedPoints& capped) {
    const double spare = znumber - 2;
    // The law, with the count beyond the G 1 levels; where every point is dry
    // there is no depth to scale by; a depth that is not a number gets the
    // fewest levels of the law.
    auto law = [&](double d) {
        if (d < first) return 1.0;
        if (d < second) return 2.0;
        // With znumber 11, exponent 1 and half the maximum depth, the law gives 2 + trunc(4.5) = 6
        // levels.
        const double ratio = CurrentMaxDepth > 0 ? std::max(d, 0.0) / CurrentMaxDepth : 0.0;
        const double levels = 2 + std::trunc(std::pow(ratio, exponent) * spare);
        return std::isnan(levels) ? 2.0 : levels;
    };
    // The cap is applied before the conversion, since a double beyond the int range cannot be
    // converted.
    auto capAt = [](double levels) { return static_cast<int>(std::min(levels, static_cast<double>(znumber))); };
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            for (int k = 1; k <= znumber; ++k) cellijk[i][j][k] = 0;
            const double d = depthAt(i, j);
            const double levels = law(d);
            // Tests the uncapped count: a point deeper than CurrentMaxDepth can exceed znumber,
            // and is noted even if the previous count is then kept.
            if (levels > znumber) capped.add(i, j, CurrentMaxDepth);
            antlin[i][j] = keptLevelCount(i, j, d, capAt(levels), [&](double depth) { return capAt(law(depth)); });
        }
}

bool boxBlockCounts(const GridBlock& b, int number) {
    if (!boxBlockBuildable(b, number)) return false;
    setBoxBlockLevels(b);
    // makeCells reads the bed from zval, so a box block needs its underside written there.
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) zval[i][j][1] = b.topLevel - b.thickness;
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = b.nLevels;
    return true;
}

// Returns 0 for no neighbour. With znumber 11, 5 cells here and 3 beside, the bottom cells (k = 7
// and 9) are joined, k = 8 and 9 here get none because their side has no height, and k = 10 and 11
// join their equals. With step set, cells are matched by equal k throughout.
int cornerFractionNeighbour(const GridBlock& b, int side, int i, int j, int k, int n, int c, bool step) {
    if (atBlockEdge(b, side, i, j)) return 0;
    const int oi = i + SideDi[side], oj = j + SideDj[side];
    const int other = std::clamp(ant[oi][oj], 0, znumber);
    if (other <= 0) return 0;
    if (F64 == 12 && c == 1 && other == 1) {
        // Two single cells over water too shallow to carry a flow between them.
        double over = 0;
        // The sum of both corner depths is compared, not their mean; dry corners add nothing.
        for (int m : SideCorners[side]) over += std::max(0.0, depthAt(i + ColumnCornerDi[m], j + ColumnCornerDj[m]));
        if (F86 > over) return 0;
    }
    const int d = c - other;
    if (d == 0) return cellijk[oi][oj][k];
    if (n == 1 && !step) return cellijk[oi][oj][znumber - other + 1];
    if (d < 0 || n > d + 1 || step) return cellijk[oi][oj][k];
    return 0;
}

int buildCornerFractionColumns() {
    if (!gridArraysExist()) {
        zlogTry("Error in grid generation: the grid arrays do not exist\n");
        return CellRequestInvalid;
    }
    const bool singleThreshold = F64 == 10;
    NotedPoints capped;
    int result = 0;
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks) && result == 0; ++number) {
        GridBlock& b = Blocks[number];
        if (b.auxKind == 1) continue;
        if (!openColumnBlock(b, number)) continue;
        bool counted = true;
        if (b.bedFromGeodata == 1) {
            // Equal thresholds leave out the law's separate two-level range: from F86 on, the
            // power term sets the count.
            if (singleThreshold)
                cornerLevelCounts(b, F86, F86, F87, capped);
            else
                cornerLevelCounts(b, F94, F94_2, F87, capped);
            for (int j = b.jfirst; j <= b.jlast; ++j)
                for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = unmaskedColumnCells(i, j);
        } else {
            counted = boxBlockCounts(b, number);
        }
        if (!counted) {
            closeColumnBlock(b);
            continue;
        }
        // Must precede makeCells, which takes the numbers of the cell and its neighbours from
        // cellijk.
        numberColumnCells(b);
        result = makeCells(b, singleThreshold);
        if (result != CellMade) break;
        joinCoincidentCorners(b.cellstart, b.firstsurface, b.firstpoint);
        closeColumnBlock(b);
    }
    reportCappedLevels(capped);
    return result;
}
