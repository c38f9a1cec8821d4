// Placement of the grid points along the water's edge (F 102). The generators
// build whole columns, so the shoreline of a fresh grid is a staircase of grid
// lines; these passes move the corner points of the outermost wet columns so
// that the wet area follows the contour of the edge depth. They only move
// existing points and mark wedge cells: no cell, face or point is added or
// removed.
//
// Columns are visited block by block, j outer and i inner; neighbouring
// columns share points, so a later column sees the points as moved by earlier
// ones. Grid points and columns outside the structured arrays count as dry
// and absent.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/grid/grid.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// Grid point of corner c of column (i, j): SW, SE, NE, NW.
constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
// Entry 0 is a filler because corners count from 1. Corner 2 of column (3, 4) is grid point (3 +
// 0, 4 - 1) = (3, 3).
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};

// These three helpers walk the ring 1, 2, 3, 4 and wrap round: next of 4 is 1, previous of 1 is 4,
// and opposite pairs 1 with 3 and 2 with 4. They expect c in 1..4.
int nextCorner(int c) { return c % 4 + 1; }
int previousCorner(int c) { return (c + 2) % 4 + 1; }
int oppositeCorner(int c) { return (c + 1) % 4 + 1; }

// Grid points run from 0 to G1 + 1 and from 0 to G1_2 + 1, both ends included. The accessors below
// test this first, so callers may ask for points beyond the block edge.
bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// Top grid level minus bed level. It is negative where the bed lies above the water level, and
// several rules below depend on that sign.
double depthAt(int i, int j) { return onGrid(i, j) ? zval[i][j][znumber] - zval[i][j][1] : 0.0; }
double waterLevelAt(int i, int j) { return onGrid(i, j) ? zval[i][j][znumber] : 0.0; }
int levelsAt(int i, int j) { return onGrid(i, j) && antlin ? antlin[i][j] : 0; }
int cellsOf(int i, int j) { return onGrid(i, j) && ant ? ant[i][j] : 0; }
int bottomOf(int i, int j) { return onGrid(i, j) ? static_cast<int>(zval[i][j][0]) : 0; }
// With F488 above 0 and the table present, the bottom cell comes from bottomcell instead of
// zval[i][j][0].
int bottomCellTableOf(int i, int j) {
    if (F488 > 0 && bottomcell) return onGrid(i, j) ? bottomcell[i][j] : 0;
    return bottomOf(i, j);
}

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isPoint(int p) { return p >= 1 && p <= NoPoints; }

// Returns a reference into the corner table, so the caller can read or write it. Any k outside
// 1..7 ends in Cpoint8, so k must be kept in 1..8.
int& cornerPoint(int cell, int k) {
    switch (k) {
        case 1: return Cpoint1[cell];
        case 2: return Cpoint2[cell];
        case 3: return Cpoint3[cell];
        case 4: return Cpoint4[cell];
        case 5: return Cpoint5[cell];
        case 6: return Cpoint6[cell];
        case 7: return Cpoint7[cell];
        default: return Cpoint8[cell];
    }
}
// Corner c is 1..4 here and at topPoint, which adds 4 to reach corners 5..8. A missing cell gives
// 0, which isPoint rejects, so the setters below then do nothing.
int bottomPoint(int cell, int c) { return isCell(cell) ? cornerPoint(cell, c) : 0; }
int topPoint(int cell, int c) { return isCell(cell) ? cornerPoint(cell, c + 4) : 0; }

double zOf(int p) { return isPoint(p) ? PointZ[p] : 0.0; }
void setZ(int p, double z) {
    if (isPoint(p)) PointZ[p] = z;
}
// Only ever lowers the point, so repeating a call, or calling it with a higher z, leaves the point
// alone. raiseTo is the mirror image.
void lowerTo(int p, double z) {
    if (isPoint(p)) PointZ[p] = std::min(PointZ[p], z);
}
void raiseTo(int p, double z) {
    if (isPoint(p)) PointZ[p] = std::max(PointZ[p], z);
}
void setXY(int p, double x, double y) {
    if (!isPoint(p)) return;
    PointX[p] = x;
    PointY[p] = y;
}

// The cells of column (i, j) from the bottom cell upward along Ccellt.
std::vector<int> columnCells(int i, int j) {
    std::vector<int> cells;
    int c = bottomOf(i, j);
    // The size limit ends the walk after NoCells cells even if the Ccellt links form a loop.
    while (isCell(c) && static_cast<int>(cells.size()) < NoCells) {
        cells.push_back(c);
        c = Ccellt[c];
    }
    return cells;
}

// The ant[i][j] cells numbered consecutively from the bottom cell.
std::vector<int> consecutiveCells(int i, int j) {
    std::vector<int> cells;
    const int b = bottomOf(i, j);
    // Follows the numbering and ant[i][j], not the Ccellt links, so it depends on the cells of a
    // column being numbered without gaps.
    for (int k = 0; k < cellsOf(i, j) && isCell(b + k); ++k) cells.push_back(b + k);
    return cells;
}

// A snapshot of the structured grid at the four corners, indexed 1..4. The passes move PointX,
// PointY and PointZ but not these values, so tests on k.h and positions from k.x, k.y still refer
// to the unmoved grid point.
struct Corners {
    double h[5] = {};  // depths at the corners 1..4
    double x[5] = {};  // grid-point coordinates
    double y[5] = {};
    double level[5] = {};  // water level at the corner's grid point
    int gi[5] = {}, gj[5] = {};
};

// Corners off the grid get depth, level and coordinates 0, so they read as dry.
Corners cornersOf(int i, int j) {
    Corners k;
    for (int c = 1; c <= 4; ++c) {
        const int pi = i + CornerDi[c], pj = j + CornerDj[c];
        k.gi[c] = pi;
        k.gj[c] = pj;
        k.h[c] = depthAt(pi, pj);
        k.level[c] = waterLevelAt(pi, pj);
        k.x[c] = onGrid(pi, pj) ? xval[pi][pj] : 0.0;
        k.y[c] = onGrid(pi, pj) ? yval[pi][pj] : 0.0;
    }
    return k;
}

// Neighbour columns; a value above 0 means present.
struct Neighbours {
    int S = 0, E = 0, N = 0, W = 0, SW = 0, SE = 0, NE = 0, NW = 0;
    // The three columns around corner c other than this one.
    bool cornerOpen(int c) const {
        // With the diagonals set to 0 this tests only the two side columns, which mergeDryCorners
        // makes use of.
        switch (c) {
            case 1: return S <= 0 && W <= 0 && SW <= 0;
            case 2: return S <= 0 && E <= 0 && SE <= 0;
            case 3: return N <= 0 && E <= 0 && NE <= 0;
            default: return N <= 0 && W <= 0 && NW <= 0;
        }
    }
    int diagonal(int c) const { return c == 1 ? SW : c == 2 ? SE : c == 3 ? NE : NW; }
};

// Present may return a cell number or a cell count, because only its sign is looked at. The choice
// of function decides what counts as a present column.
template <class Present>
Neighbours neighboursBy(int i, int j, Present present) {
    Neighbours n;
    n.S = present(i, j - 1);
    n.E = present(i + 1, j);
    n.N = present(i, j + 1);
    n.W = present(i - 1, j);
    n.SW = present(i - 1, j - 1);
    n.SE = present(i + 1, j - 1);
    n.NE = present(i + 1, j + 1);
    n.NW = present(i - 1, j + 1);
    return n;
}

Neighbours neighboursFromBottomCells(int i, int j) { return neighboursBy(i, j, bottomOf); }

// A missing cell or table gives 0, so the chained diagonal lookups below can pass on an absent
// neighbour without a test of their own.
int link(const int* links, int cell) { return isCell(cell) && links ? links[cell] : 0; }

// Neighbours through the cell links of the reference cell: the column's top
// cell for the surface-hung generators, else its bottom cell.
Neighbours neighboursFromLinks(const std::vector<int>& cells) {
    Neighbours n;
    if (cells.empty()) return n;
    const int r = F64flag == 1 ? cells.back() : cells.front();
    n.S = link(Ccells, r);
    n.E = link(Ccelle, r);
    n.N = link(Ccelln, r);
    n.W = link(Ccellw, r);
    // A diagonal column has no link of its own and is reached in two steps. SW is south of the
    // west neighbour or, failing that, west of the south neighbour, so it is still found when one
    // of the two side columns is dry.
    n.SW = link(Ccells, n.W);
    if (n.SW == 0) n.SW = link(Ccellw, n.S);
    n.SE = link(Ccells, n.E);
    if (n.SE == 0) n.SE = link(Ccelle, n.S);
    n.NE = link(Ccelln, n.E);
    if (n.NE == 0) n.NE = link(Ccelle, n.N);
    n.NW = link(Ccelln, n.W);
    if (n.NW == 0) n.NW = link(Ccellw, n.N);
    return n;
}

// New x, y of corner c: the bottom cell's bottom point, then the top point at
// that corner of every cell up the column.
void moveCornerLine(const std::vector<int>& cells, int c, double x, double y) {
    if (cells.empty()) return;
    // Upper cells' bottom points are not written here. They follow only where they are the same
    // point as the top point of the cell beneath.
    setXY(bottomPoint(cells.front(), c), x, y);
    for (int cell : cells) setXY(topPoint(cell, c), x, y);
}

// The edge move: corner c slides from its grid point P toward grid point Q to
// where the linearly interpolated depth equals a, at most the fraction F 89.
// The caller's case condition puts a between hP and hQ.
void edgeMove(const std::vector<int>& cells, const Corners& k, int c, double xQ, double yQ, double hQ, double a) {
    const double hP = k.h[c];
    // Equal depths would divide by zero below, so the corner stays where it is.
    if (hQ == hP) return;
    // With hP = 0.1, hQ = 0.5 and a = 0.2 the fraction is 0.1 / 0.4 = 0.25, so the corner ends a
    // quarter of the way to Q unless F89 is smaller. The start is the grid point, so repeated
    // moves of a corner replace each other and do not add up.
    const double g = std::min(F89, (a - hP) / (hQ - hP));
    moveCornerLine(cells, c, (1 - g) * k.x[c] + g * xQ, (1 - g) * k.y[c] + g * yQ);
}

// x and y (not z) of corner `onto`'s bottom point go to corner c's line.
void mergeCorner(const std::vector<int>& cells, int c, int onto) {
    // Reads the point as it stands now, including earlier moves, unlike edgeMove. The list of
    // cells must not be empty.
    const int p = bottomPoint(cells.front(), onto);
    if (!isPoint(p)) return;
    moveCornerLine(cells, c, PointX[p], PointY[p]);
}

template <class ColumnWork>
void forEachWetColumn(ColumnWork work) {
    // Auxiliary blocks of kind 1 are passed over. The test on the cell count and the bottom cell
    // guarantees that columnCells returns at least one cell, which the callbacks need before they
    // take cells.front().
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind == 1) continue;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int i = block.ifirst; i <= block.ilast; ++i)
                if (cellsOf(i, j) > 0 && isCell(bottomOf(i, j))) work(block, i, j);
    }
}

double horizontalDistance(int p, int q) {
    // A missing point gives distance 0, so callers must check the points themselves before using
    // the result.
    if (!isPoint(p) || !isPoint(q)) return 0.0;
    return std::hypot(PointX[p] - PointX[q], PointY[p] - PointY[q]);
}

// Rules 3, 4 and 6: the corner moves to 0.2 of itself and 0.4 of each
// adjacent corner, from the current bottom points.
void pullTowardNeighbours(int bottomCell, int c, double& x, double& y) {
    // The new position is computed but not stored, so the caller decides which points take it.
    // With the corner at x = 0 and its neighbours at 10 and 0, x becomes 0.4 * 10 = 4. If an
    // adjacent point is missing, the corner's own position comes back.
    const int pc = bottomPoint(bottomCell, c), pk = bottomPoint(bottomCell, nextCorner(c)),
              pl = bottomPoint(bottomCell, previousCorner(c));
    x = PointX[pc];
    y = PointY[pc];
    if (!isPoint(pc) || !isPoint(pk) || !isPoint(pl)) return;
    x = 0.2 * PointX[pc] + 0.4 * PointX[pk] + 0.4 * PointX[pl];
    y = 0.2 * PointY[pc] + 0.4 * PointY[pk] + 0.4 * PointY[pl];
}

// The first corner whose three surrounding columns are absent, in the order
// 1, 2, 3, 4; 0 when none.
int firstOpenCorner(const Neighbours& n) {
    for (int c = 1; c <= 4; ++c)
        if (n.cornerOpen(c)) return c;
    return 0;
}

}  // namespace

// The depth whose contour the passes follow. Modes 1 and 4 use the full F94, mode 3 its own value,
// and mode 2 and other values half of F94.
double waterEdgeDepth() {
    switch (F102) {
        case 0: return 0.0;
        case 1:
        case 4: return F94;
        case 3: return F94_2;
        default: return 0.5 * F94;
    }
}

// First step of the placement: it lifts water levels in mode 2, slides corners along edges to the
// contour, and for F159_5 = 6 merges shallow corners. It returns the edge depth it used.
double prepareWaterEdge() {
    const double a = waterEdgeDepth();
    if (F102 == 2) {
        for (int b = 1; b <= NoBlocks; ++b) {
            const GridBlock& block = Blocks[b];
            if (block.auxKind == 1) continue;
            // The raised level stays in zval, so cornersOf sees it here and in the later passes.
            // With a bed at 2.0, F94 = 0.2 and a level of 2.1, the level becomes 2.2.
            for (int j = block.jfirst; j <= block.jlast; ++j)
                for (int i = block.ifirst - 1; i <= block.ilast - 1; ++i)
                    if (onGrid(i, j)) zval[i][j][znumber] = std::max(zval[i][j][znumber], zval[i][j][1] + F94);
        }
    }
    // Corner c slides toward adjacent corner q when the column beside the
    // edge cq is present, the two others around c absent, and a lies between
    // the two depths.
    struct EdgeCase {
        // Pointers to members let one loop test all eight cases. A corner has two cases, one along
        // each of its edges; each requires present the side column the other requires absent, so
        // at most one of them applies.
        int c, q;
        int Neighbours::*absentSide;
        int Neighbours::*presentSide;
        int Neighbours::*absentDiagonal;
    };
    static constexpr EdgeCase cases[8] = {
        {1, 4, &Neighbours::S, &Neighbours::W, &Neighbours::SW}, {2, 3, &Neighbours::S, &Neighbours::E, &Neighbours::SE},
        {4, 1, &Neighbours::N, &Neighbours::W, &Neighbours::NW}, {3, 2, &Neighbours::N, &Neighbours::E, &Neighbours::NE},
        {1, 2, &Neighbours::W, &Neighbours::S, &Neighbours::SW}, {4, 3, &Neighbours::W, &Neighbours::N, &Neighbours::NW},
        {2, 1, &Neighbours::E, &Neighbours::S, &Neighbours::SE}, {3, 4, &Neighbours::E, &Neighbours::N, &Neighbours::NE},
    };
    forEachWetColumn([&](const GridBlock&, int i, int j) {
        const Corners k = cornersOf(i, j);
        const Neighbours n = neighboursFromBottomCells(i, j);
        const std::vector<int> cells = columnCells(i, j);
        const int b = cells.front();
        for (const EdgeCase& e : cases) {
            // The strict comparisons give hP < a < hQ, so the interpolation fraction lies between
            // 0 and 1 and its divisor is not zero.
            if (!(a > k.h[e.c] && k.h[e.q] > a && n.*e.absentSide <= 0 && n.*e.presentSide > 0 &&
                  n.*e.absentDiagonal <= 0))
                continue;
            edgeMove(cells, k, e.c, k.x[e.q], k.y[e.q], k.h[e.q], a);
            // Keeps the bottoms at the moved corner from standing above the bottom cell's top at
            // the corner it slid toward.
            if (F235 == 15) {
                const double limit = zOf(topPoint(b, e.q));
                for (int cell : cells) lowerTo(bottomPoint(cell, e.c), limit);
            }
        }
        if (F159_5 != 6) return;
        const double t = F94;
        const double* h = k.h;
        // Both corners of the west side are shallow while the west column exists. If the columns
        // past one end of the side are absent and those past the other end present, the corner at
        // the dry end joins the one at the wet end. The three blocks below do the same for east,
        // south and north.
        if (h[1] < t && h[4] < t && n.W > 0) {
            if (n.S <= 0 && n.SW <= 0 && n.NW > 0 && n.N > 0) mergeCorner(cells, 1, 4);
            else if (n.N <= 0 && n.NW <= 0 && n.SW > 0 && n.S > 0) mergeCorner(cells, 4, 1);
        }
        if (h[2] < t && h[3] < t && n.E > 0) {
            if (n.S <= 0 && n.SE <= 0 && n.NE > 0 && n.N > 0) mergeCorner(cells, 2, 3);
            else if (n.N <= 0 && n.NE <= 0 && n.SE > 0 && n.S > 0) mergeCorner(cells, 3, 2);
        }
        if (h[1] < t && h[2] < t && n.S > 0) {
            if (n.W <= 0 && n.SW <= 0 && n.E > 0) {
                // Testing SE inside loses no case, because the else branch needs E absent and
                // could not apply here.
                if (n.SE > 0) mergeCorner(cells, 1, 2);
            } else if (n.E <= 0 && n.SE <= 0 && n.SW > 0 && n.W > 0) {
                mergeCorner(cells, 2, 1);
            }
        }
        if (h[3] < t && h[4] < t && n.N > 0) {
            if (n.W <= 0 && n.NW <= 0 && n.E > 0) {
                if (n.NE > 0) mergeCorner(cells, 4, 3);
            } else if (n.E <= 0 && n.NE <= 0 && n.NW > 0 && n.W > 0) {
                mergeCorner(cells, 3, 4);
            }
        }
    });
    return a;
}

namespace {

// The default rule's corner choice; 0 for none.
int chooseDefaultCorner(const Neighbours& n) {
    // The order sets the priority: a column standing alone gets corner 1. A present north column
    // rules out corners 3 and 4 together, hence the early 0.
    if (n.S <= 0 && n.W <= 0 && n.SW <= 0) return 1;
    if (n.S <= 0 && n.E <= 0 && n.SE <= 0) return 2;
    if (n.N > 0) return 0;
    if (n.E <= 0 && n.NE <= 0) return 3;
    return n.W <= 0 && n.NW <= 0 ? 4 : 0;
}

// Looks at the depths of the two adjacent corners, not at neighbour columns as
// Neighbours::cornerOpen does. The depth at c itself plays no part.
bool cornerIsOpen(const Corners& k, int c, double f) {
    return k.h[nextCorner(c)] < f && k.h[previousCorner(c)] < f;
}

// Three grid points around corner c's grid point, outside the column.
void outsidePoints(int i, int j, int c, int pi[3], int pj[3]) {
    // The points lie diagonally and straight outward from the corner. For column (5, 5), corner 1
    // is grid point (4, 4) and the three are (3, 3), (4, 3) and (3, 4).
    static constexpr int di[5][3] = {{}, {-2, -1, -2}, {1, 0, 1}, {1, 1, 0}, {-2, -1, -2}};
    static constexpr int dj[5][3] = {{}, {-2, -2, -1}, {-2, -2, -1}, {1, 0, 1}, {1, 1, 0}};
    for (int m = 0; m < 3; ++m) {
        pi[m] = i + di[c][m];
        pj[m] = j + dj[c][m];
    }
}

}  // namespace

// At most one corner per column is pulled in: first in x and y, then carried up the column, then
// its heights by F245_3. The F235 rules 16 and 17 and the F391 rule that follow also run for
// columns without such a corner.
void placeWaterEdgePoints0() {
    const double f = waterEdgeDepth();
    forEachWetColumn([&](const GridBlock&, int i, int j) {
        const Corners k = cornersOf(i, j);
        const std::vector<int> cells = columnCells(i, j);
        const int b = cells.front();
        // The two sources can disagree: one looks up columns by grid index, the other follows the
        // links of the cells.
        const Neighbours n = F492 != 0 ? neighboursFromBottomCells(i, j) : neighboursFromLinks(cells);
        const bool oneCell = cells.size() == 1;
        const int c = chooseDefaultCorner(n);
        const bool open = c > 0 && cornerIsOpen(k, c, f);
        if (open && (F235 <= 28 || !oneCell)) {
            const int o = oppositeCorner(c);
            const int pc = bottomPoint(b, c);
            // A corner with its bed above the water, or any chosen corner when F245_2 is set,
            // collapses onto the nearer adjacent point and takes its z too. Otherwise it is only
            // drawn inward.
            if (k.h[c] < 0 || F245_2 > 0) {
                const int pn = bottomPoint(b, nextCorner(c)), pp = bottomPoint(b, previousCorner(c));
                const double dn = horizontalDistance(pc, pn), dp = horizontalDistance(pc, pp);
                // At equal distance corner 1 goes to 4 and the others to the next corner, the same
                // ties as tieEdge in placeWaterEdgePoints1.
                const int tie = c == 1 ? 4 : nextCorner(c);
                const int target = dn < dp ? pn : dp < dn ? pp : bottomPoint(b, tie);
                if (isPoint(pc) && isPoint(target)) {
                    PointX[pc] = PointX[target];
                    PointY[pc] = PointY[target];
                    PointZ[pc] = PointZ[target];
                }
            } else if (isPoint(pc)) {
                const double m = std::min(k.h[nextCorner(c)], k.h[previousCorner(c)]);
                // p is the share of its own position the corner keeps. Both adjacent depths are
                // below f, so for positive f it lies from 0.45 up to 0.9. With f = 0.2 and depths
                // 0.15 and 0.18, p = 0.9 * 0.75 = 0.675 and the opposite corner contributes 0.325.
                // The test on f avoids a division by zero.
                const double p = 0.9 * std::max(f > 0 ? m / f : 0.0, 0.5);
                const int po = bottomPoint(b, o);
                if (isPoint(po)) {
                    PointX[pc] = p * PointX[pc] + (1 - p) * PointX[po];
                    PointY[pc] = p * PointY[pc] + (1 - p) * PointY[po];
                }
            }
            if (oneCell && F235 == 23) lowerTo(bottomPoint(b, o), zOf(topPoint(b, o)) - 3 * f);
            // Only the bottom point has moved so far; this brings the points above it to the same
            // x and y.
            if (isPoint(pc)) moveCornerLine(cells, c, PointX[pc], PointY[pc]);
            // Read before any height below is changed, since the top point itself may be
            // rewritten.
            const double s = zOf(topPoint(cells.back(), c));
            // Cells above the bottom one get zero height at this corner. The bottom cell keeps at
            // most f: with s = 10, f = 0.2 and a bed at 9.5 the bed rises to 9.8, while a bed at
            // 9.9 stays.
            if (F245_3 == 1) {
                setZ(topPoint(b, c), s);
                const int bp = bottomPoint(b, c);
                setZ(bp, std::max(zOf(bp), s - f));
                for (size_t m = 1; m < cells.size(); ++m) {
                    setZ(bottomPoint(cells[m], c), s);
                    setZ(topPoint(cells[m], c), s);
                }
            } else if (F245_3 == 2) {
                // Spreads the depth f evenly over the cells. With four cells and f = 0.2 each gets
                // 0.05, the lowest running from s - 0.2 to s - 0.15 and the highest ending at s.
                const int count = std::max(cellsOf(i, j), 1);
                for (size_t m = 0; m < cells.size(); ++m) {
                    setZ(bottomPoint(cells[m], c), s - f + m * f / count);
                    setZ(topPoint(cells[m], c), s - f + (m + 1) * f / count);
                }
            }
        }
        if (open && oneCell && F235 >= 1 && F235 <= 28) {
            // Records which corner is pulled in, 1..4, marking the single cell as a wedge.
            if (Ctrekant) Ctrekant[b] = c;
            const int o = oppositeCorner(c);
            if (F235 == 14) {
                // The bed slopes away from the pulled corner: at least f deep at the adjacent
                // corners and 2f at the opposite one. Beds already deeper are kept.
                for (int adj : {nextCorner(c), previousCorner(c)})
                    lowerTo(bottomPoint(b, adj), zOf(topPoint(b, adj)) - f);
                lowerTo(bottomPoint(b, o), zOf(topPoint(b, o)) - 2 * f);
            } else if (F235 == 15) {
                // The corner's top drops to the lowest of the four tops, and its bottom may not
                // stay above that. The lowest value must be found before the top is overwritten.
                double lowest = zOf(topPoint(b, 1));
                for (int m = 2; m <= 4; ++m) lowest = std::min(lowest, zOf(topPoint(b, m)));
                setZ(topPoint(b, c), lowest);
                lowerTo(bottomPoint(b, c), lowest);
                lowerTo(bottomPoint(b, o), zOf(topPoint(b, o)) - (Croughness ? Croughness[b] : 0.0));
            }
        }
        const double roughness = Croughness ? Croughness[b] : 0.0;
        if (F235 == 16) {
            // A quarter of the summed positive depths is a mean in which dry corners count as 0.
            // Depths 0.4, 0.2, 0 and -0.1 give 0.15. At equal depths the lower corner number wins.
            double positive = 0;
            int deepest = 0;
            for (int m = 1; m <= 4; ++m) {
                if (k.h[m] > 0) positive += k.h[m];
                if (k.h[m] > 0 && (deepest == 0 || k.h[m] > k.h[deepest])) deepest = m;
            }
            if (deepest > 0 && std::max(F16, roughness) > 0.25 * positive)
                lowerTo(bottomPoint(b, deepest), zOf(topPoint(b, deepest)) - 0.2 * roughness);
        }
        // Only columns with at least one corner bed above the water are treated. Their deeper
        // corners are lowered toward the depth of the water outside.
        if (F235 == 17 && std::min({k.h[1], k.h[2], k.h[3], k.h[4]}) < 0) {
            for (int m = 1; m <= 4; ++m) {
                if (!(k.h[m] > f)) continue;
                int pi[3], pj[3];
                outsidePoints(i, j, m, pi, pj);
                double t = 0;
                int count = 0;
                for (int q = 0; q < 3; ++q)
                    if (levelsAt(pi[q], pj[q]) >= 2) {
                        t += depthAt(pi[q], pj[q]);
                        ++count;
                    }
                // The extra 0.5 damps the mean and avoids dividing by zero when no outside point
                // counts. Three outside depths of 1.0 give 3 / 3.5 = 0.857, so a corner 0.3 deep
                // gets mm = -0.557 and its bed drops by 0.557.
                const double mm = k.h[m] - t / (count + 0.5);
                if (mm >= 0) continue;
                const int levels = std::max(cellsOf(i, j), levelsAt(k.gi[m], k.gj[m]));
                for (size_t q = 0; q < cells.size(); ++q) {
                    const int p = bottomPoint(cells[q], m);
                    // The lowering fades upward: with four levels the first cell's bottom drops by
                    // the full amount, the second's by three quarters, the third's by half.
                    if (isPoint(p)) PointZ[p] -= (1.0 - static_cast<double>(q) / std::max(levels, 1)) * (-mm);
                }
            }
        }
        // Where two sides meet at a corner without neighbours and the other three corners are
        // shallow, the bottom is set exactly F94 below the bottom cell's top. This runs last and
        // overrides the heights set above, up or down.
        if (F391 == 2) {
            const double t = F94;
            const double* h = k.h;
            if (n.E <= 0 && n.N <= 0 && h[1] < t && h[2] < t && h[4] < t) setZ(bottomPoint(b, 3), zOf(Cpoint7[b]) - t);
            if (n.S <= 0) {
                if (n.W <= 0 && h[2] < t && h[3] < t && h[4] < t) setZ(bottomPoint(b, 1), zOf(Cpoint5[b]) - t);
                if (n.E <= 0 && h[1] < t && h[3] < t && h[4] < t) setZ(bottomPoint(b, 2), zOf(Cpoint6[b]) - t);
            }
            if (n.N <= 0 && n.W <= 0 && h[1] < t && h[2] < t && h[3] < t) setZ(bottomPoint(b, 4), zOf(Cpoint8[b]) - t);
        }
    });
}

// Unlike placeWaterEdgePoints0 this treats every open corner of a column, so up to four can move,
// each from its own grid point.
void placeWaterEdgePoints1() {
    const double a = waterEdgeDepth();
    // Adjacent corners p (first edge) and q (second edge) of each corner, and
    // the direction taken at equal edge lengths.
    static constexpr int firstEdge[5] = {0, 4, 1, 2, 3};
    static constexpr int secondEdge[5] = {0, 2, 3, 4, 1};
    static constexpr int tieEdge[5] = {0, 4, 3, 4, 1};
    forEachWetColumn([&](const GridBlock& block, int i, int j) {
        const Corners k = cornersOf(i, j);
        const Neighbours n = neighboursFromBottomCells(i, j);
        const std::vector<int> cells = columnCells(i, j);
        // The first column of a block is exempt only from the F456 corner cut below, not from the
        // edge moves.
        const bool firstColumn = i == block.ifirst && j == block.jfirst;
        for (int c = 1; c <= 4; ++c) {
            if (!n.cornerOpen(c) || !(k.h[c] < a)) continue;
            const int p = firstEdge[c], q = secondEdge[c];
            // A depth exactly equal to a is neither deep nor shallow. A corner with one deep
            // neighbour and one exactly at a therefore does not move.
            const bool pDeep = k.h[p] > a, qDeep = k.h[q] > a, pShallow = k.h[p] < a, qShallow = k.h[q] < a;
            int toward = 0;
            if (pDeep && qShallow) toward = p;
            else if (qDeep && pShallow) toward = q;
            else if (pDeep && qDeep) {
                // With deep water on both edges the corner follows the shorter one, measured
                // between grid points and not between moved points.
                const double dp = std::hypot(k.x[p] - k.x[c], k.y[p] - k.y[c]);
                const double dq = std::hypot(k.x[q] - k.x[c], k.y[q] - k.y[c]);
                toward = dp < dq ? p : dq < dp ? q : tieEdge[c];
            }
            if (toward > 0) {
                edgeMove(cells, k, c, k.x[toward], k.y[toward], k.h[toward], a);
            } else if (pShallow && qShallow && F456 > 0 && !firstColumn) {
                // With no deep neighbour there is no contour crossing, so the corner is cut off.
                // For corner (0, 0) with neighbours (10, 0) and (0, 10), F456 = 1 moves it to the
                // midpoint (5, 5), and larger values to (2.5, 2.5).
                double x = 0.5 * (k.x[p] + k.x[q]), y = 0.5 * (k.y[p] + k.y[q]);
                if (F456 != 1) {
                    x = 0.5 * x + 0.5 * k.x[c];
                    y = 0.5 * y + 0.5 * k.y[c];
                }
                moveCornerLine(cells, c, x, y);
            }
        }
        if (F159_5 != 7) return;
        // Side column and adjacent corner for the two sides of each corner.
        static constexpr int sideCorner[5][2] = {{}, {4, 2}, {3, 1}, {2, 4}, {1, 3}};
        const int b = cells.front();
        for (int c = 1; c <= 4; ++c) {
            // A deep corner beside an absent side is brought up to the bed of the shallow adjacent
            // corner, so the bed at the edge does not drop below it. Depths come from the
            // snapshot, the bed height from the current point.
            if (n.diagonal(c) > 0 || !(k.h[c] > a)) continue;
            const int sides[5][2] = {{}, {n.S, n.W}, {n.S, n.E}, {n.N, n.E}, {n.N, n.W}};
            for (int s = 0; s < 2; ++s) {
                const int adj = sideCorner[c][s];
                if (sides[c][s] > 0 || !(k.h[adj] < a)) continue;
                const double floor = zOf(bottomPoint(b, adj));
                for (int cell : cells) raiseTo(bottomPoint(cell, c), floor);
            }
        }
    });
}

void placeWaterEdgePoints2() {
    const double a = waterEdgeDepth();
    // Each row adds up to 1 with 0.35 on the corner being moved, so the result is a weighted mean
    // of the column's own grid points.
    static constexpr double weights[5][5] = {
        {}, {0, 0.35, 0.25, 0.15, 0.25}, {0, 0.25, 0.35, 0.15, 0.25}, {0, 0.15, 0.25, 0.35, 0.25}, {0, 0.25, 0.15, 0.25, 0.35}};
    forEachWetColumn([&](const GridBlock& block, int i, int j) {
        // The outermost columns of the block on all four sides are left as they are.
        if (!(i > block.ifirst && i < block.ilast && j > block.jfirst && j < block.jlast)) return;
        const std::vector<int> cells = columnCells(i, j);
        const Neighbours n = neighboursFromLinks(cells);
        int c = 0;
        // A corner qualifies when both sides meeting at it are absent; the diagonal is not asked.
        // With several candidates the lowest number wins, and a column open only to the south and
        // north gets none.
        if (n.S <= 0 && n.W <= 0) c = 1;
        else if (n.S <= 0 && n.W > 0 && n.E <= 0) c = 2;
        else if (n.S > 0 && n.N <= 0 && n.E <= 0) c = 3;
        else if (n.S > 0 && n.N <= 0 && n.E > 0 && n.W <= 0) c = 4;
        if (c == 0) return;
        const Corners k = cornersOf(i, j);
        double x = 0, y = 0;
        for (int m = 1; m <= 4; ++m) {
            x += weights[c][m] * k.x[m];
            y += weights[c][m] * k.y[m];
        }
        moveCornerLine(cells, c, x, y);
        // The heights follow the F245_3 = 1 rule of placeWaterEdgePoints0, with the bottom cell
        // kept at most a thick. Other values of F245_3 leave z alone.
        if (F245_3 != 1) return;
        const int b = cells.front();
        const double s = zOf(topPoint(cells.back(), c));
        setZ(topPoint(b, c), s);
        const int bp = bottomPoint(b, c);
        setZ(bp, std::max(zOf(bp), s - a));
        for (size_t m = 1; m < cells.size(); ++m) {
            setZ(bottomPoint(cells[m], c), s);
            setZ(topPoint(cells[m], c), s);
        }
    });
}

namespace {

// Rules 3 and 4: the corner of a dry grid point (one grid level) merges toward
// its neighbours, its z kept between the opposite corner's bed and water.
void mergeDryCorners(bool withDiagonals) {
    forEachWetColumn([&](const GridBlock& block, int i, int j) {
        if (!(i > block.ifirst && i < block.ilast && j > block.jfirst && j < block.jlast)) return;
        Neighbours n = neighboursBy(i, j, bottomCellTableOf);
        // Zeroed diagonals always pass cornerOpen, so rule 4 also takes corners whose diagonal
        // column is wet.
        if (!withDiagonals) n.SW = n.SE = n.NE = n.NW = 0;
        const Corners k = cornersOf(i, j);
        int c = 0;
        // Only the first open corner with exactly one grid level is merged; the rest of the
        // column's corners stay.
        for (int m = 1; m <= 4 && c == 0; ++m)
            if (n.cornerOpen(m) && levelsAt(k.gi[m], k.gj[m]) == 1) c = m;
        if (c == 0) return;
        const int b = bottomOf(i, j);
        const int o = oppositeCorner(c);
        const int pc = bottomPoint(b, c);
        if (!isPoint(pc)) return;
        double x, y;
        pullTowardNeighbours(b, c, x, y);
        const double low = zOf(bottomPoint(b, o)), high = k.level[o];
        PointX[pc] = x;
        PointY[pc] = y;
        // Limits of 2.0 and 3.0 turn a z of 1.5 into 2.0 and one of 3.4 into 3.0. If the bed were
        // above the water level, the water level would win.
        PointZ[pc] = std::min(std::max(PointZ[pc], low), high);
        // With F488 set only the bottom point moves; the points above it keep their place.
        if (F488 != 0) return;
        for (int cell : consecutiveCells(i, j)) {
            const int tp = topPoint(cell, c);
            if (!isPoint(tp)) continue;
            PointX[tp] = x;
            PointY[tp] = y;
            PointZ[tp] = std::min(std::max(PointZ[tp], low), high);
        }
    });
}

}  // namespace

void placeWaterEdgePoints3() { mergeDryCorners(true); }
void placeWaterEdgePoints4() { mergeDryCorners(false); }

void placeWaterEdgePoints5() {
    forEachWetColumn([&](const GridBlock& block, int i, int j) {
        if (!(i > block.ifirst && i < block.ilast)) return;
        const Neighbours n = neighboursBy(i, j, cellsOf);
        const Corners k = cornersOf(i, j);
        const int b = bottomOf(i, j);
        for (int c = 1; c <= 4; ++c) {
            // Every open corner with at most two grid levels is handled, so one column can have
            // several corners moved.
            if (!n.cornerOpen(c) || levelsAt(k.gi[c], k.gj[c]) > 2) continue;
            const int o = oppositeCorner(c);
            double D = k.h[nextCorner(c)];
            D = std::max({D, k.h[previousCorner(c)], k.h[o]});
            // A corner at least a fifth as deep as the deepest other corner is left in place. With
            // D = 1 and a depth of 0.05, r = 0.15 and the corner goes 15 percent of the way to the
            // opposite one; the limit is half way.
            const double r = 0.2 * D - k.h[c];
            const int bp = bottomPoint(b, c), tp = topPoint(b, c);
            if (r > 0) {
                const double g = D > 0 ? std::clamp(r / D, 0.0, 0.5) : 0.0;
                setXY(bp, g * k.x[o] + (1 - g) * k.x[c], g * k.y[o] + (1 - g) * k.y[c]);
            }
            if (!isPoint(bp)) continue;
            // Top and bottom share one point here, so there is only one height to set.
            if (bp == tp) {
                PointZ[bp] = k.level[o];
            } else if (levelsAt(k.gi[c], k.gj[c]) == 2 && isPoint(tp)) {
                // The top is settled first because the bottom is measured from it. With the top at
                // 5.0, F94 = 0.1 and D = 1.0 the bottom is held between 4.0 and 4.9. If F94
                // exceeds D, the limit D wins.
                PointZ[tp] = std::min(PointZ[tp], k.level[o]);
                PointZ[bp] = std::max(std::min(PointZ[bp], PointZ[tp] - F94), PointZ[tp] - D);
                PointX[tp] = PointX[bp];
                PointY[tp] = PointY[bp];
            }
        }
    });
}

void placeWaterEdgePoints6() {
    const double a = waterEdgeDepth();
    forEachWetColumn([&](const GridBlock&, int i, int j) {
        // One corner per column, the lowest-numbered open one, whatever its depth.
        const int c = firstOpenCorner(neighboursFromBottomCells(i, j));
        if (c == 0) return;
        const Corners k = cornersOf(i, j);
        const std::vector<int> cells = columnCells(i, j);
        double x, y;
        pullTowardNeighbours(cells.front(), c, x, y);
        const double L = k.level[oppositeCorner(c)];
        const int count = std::max(cellsOf(i, j), 1);
        for (size_t m = 0; m < cells.size(); ++m) {
            const int bp = bottomPoint(cells[m], c), tp = topPoint(cells[m], c);
            setXY(bp, x, y);
            // Spaces the corner's points evenly over the depth a below the opposite corner's water
            // level. With L = 5, a = 0.2 and two cells the heights are 4.8, 4.9 and 5.0. Each
            // bottom equals the top of the cell below, whether or not they share a point.
            setZ(bp, L - a + m * a / count);
            setXY(tp, x, y);
            setZ(tp, L - a + (m + 1) * a / count);
        }
    });
}

// Puts corners on the first i-line of block 1 back on their grid points where a discharge point
// lies at the middle of a face. Run before the edge passes it could be undone, since those move
// the same corners again.
void snapDischargeLines() {
    if (NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    const int line = block.ifirst - 1;
    // Restores x and y only; heights stay as the earlier passes left them. Columns that are dry or
    // off the grid are skipped.
    auto setCorner = [](int i, int j, int c, int gi, int gj) {
        if (cellsOf(i, j) <= 0 || !onGrid(gi, gj)) return;
        const std::vector<int> cells = columnCells(i, j);
        if (cells.empty()) return;
        moveCornerLine(cells, c, xval[gi][gj], yval[gi][gj]);
    };
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.type != 1 || !group.x || !group.y) continue;
        // Bounds the count so that the loop cannot run past MaxGroupPoints, and a negative count
        // gives no points.
        const int points = std::clamp(group.xyno, 0, MaxGroupPoints);
        for (int m = 0; m < points; ++m)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                if (!onGrid(line, j - 1) || !onGrid(line, j)) continue;
                const double xm = 0.5 * (xval[line][j - 1] + xval[line][j]);
                const double ym = 0.5 * (yval[line][j - 1] + yval[line][j]);
                // The sum of the x and y differences must be under 0.001, so the discharge point
                // has to sit practically on the face's midpoint.
                if (!(std::fabs(group.x[m] - xm) + std::fabs(group.y[m] - ym) < 0.001)) continue;
                if (cellsOf(block.ifirst, j) > 0) {
                    setCorner(block.ifirst, j, 1, line, j - 1);
                    setCorner(block.ifirst, j, 4, line, j);
                }
                // The columns before and after touch the same two face ends, with corner 4 and
                // corner 1. They are restored as well, even when column j itself is dry, so that
                // the neighbours agree on the line.
                setCorner(block.ifirst, j - 1, 4, line, j - 1);
                setCorner(block.ifirst, j + 1, 1, line, j);
            }
    }
}
