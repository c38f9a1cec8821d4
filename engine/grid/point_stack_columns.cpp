// The point-stack grids: F 64 = 14 and 15 (buildPointStackColumns in grid.h).
//
// Every grid point of a block gets one vertical stack of points, evenly
// spaced from its bed to the water surface, as many as its level count
// (1 + the depth law over znumber - 1 levels). The stack fills the top slots
// of pointijk and its bed point repeats in the slots below, so that point
// numbers rise upwards within a stack. Each column gets one cell less than
// the most levels among its corners, fewer on steep ground (the corner depths
// differing by more than the column's shorter edge at its NE corner), in the
// top slots of cellijk. Cells are assembled directly from the stacks of their
// four corners: the cell in slot k lies between the stack levels k - 1 and k,
// so neighbouring cells share their corner points exactly, and where a corner
// has fewer levels than the column has cells the surplus levels fall onto its
// bed point. A side face whose vertical edge has collapsed is not made
// (F 64 = 15 makes those with one collapsed edge as triangles), and the cells
// on either side of a face not made are not neighbours.
//
// F 64 = 15 records in StepFlag how many cells a column lost to the
// steepness rule, keeps the interior cells of the other columns off the bed
// point (onto the first point above it), and afterwards joins the bottom
// cells of neighbouring columns of different heights, neither of them
// thinned. Its corners need not agree between neighbours: a cell whose side
// face does not have the cell's own corners there is no neighbour of the cell
// across that face, and gets a wall of its own where its side has not
// collapsed.
//
// The capacities of F 65 are tested before each new point, face and cell.
#include <algorithm>
#include <cmath>

#include "engine/grid/cell_creation.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/layer_counts.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/grid/cell_repair.h"
#include "engine/grid/cell_sides.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/grid_generation.h"

namespace {

bool gridArraysExist() {
    return zval && xval && yval && ant && antlin && cellijk && pointijk && StepFlag && Csurfe && Fcell1 && Fpoint1 &&
           PointX && Cpoint1;
}

double depthAt(int i, int j) { return zval[i][j][znumber] - zval[i][j][1]; }

// The two vertical edges of each side face as (bottom, top) corner pairs.
constexpr int SideEdges[5][2][2] = {{{0, 0}, {0, 0}},
                                    {{1, 5}, {2, 6}},   // s
                                    {{2, 6}, {3, 7}},   // e
                                    {{3, 7}, {4, 8}},   // n
                                    {{1, 5}, {4, 8}}};  // w

// A side face of cell c with a collapsed vertical edge is not made, except
// that F 64 = 15 makes the triangle of a side with one collapsed edge. Its
// rule for the interior cells leaves, above the bed cell of a column, cells
// collapsed at a shallower corner; without their triangles such a cell has
// no side face but an outer wall, is reached only through its tilted top and
// bottom, and the flow diverges within a few iterations.
bool sideCollapsed(int c, int side) {
    int collapsed = 0;
    for (const auto& edge : SideEdges[side])
        if (cellCornerTable(edge[0])[c] == cellCornerTable(edge[1])[c]) ++collapsed;
    return collapsed == 2 || (collapsed == 1 && F64 != 15);
}

bool pointRoom() { return NoPoints + 1 < MaxPoints - 1; }
bool faceRoom() { return NoSurfaces + 1 < MaxFlater - 1; }
bool cellRoom() { return NoCells + 1 < MaxCeller - 1; }

// A new face on `side` of cell c with c's corners, `other` across it.
int newFace(int c, int side, int other) {
    markGridChanged();
    const int f = ++NoSurfaces;
    Fcell1[f] = cellIsFirstOfFace(side) ? c : other;
    Fcell2[f] = cellIsFirstOfFace(side) ? other : c;
    for (int slot = 0; slot < 4; ++slot) pointsOfFaces(slot)[f] = cellCornerTable(FaceCornerLayout[side][slot])[c];
    facesOnSide(side)[c] = f;
    if (other > 0) facesOnSide(oppositeSide(side))[other] = f;
    return f;
}

// The level count of a point: 1 below the first F 94 depth, 2 below the
// second, else 1 + trunc((d / Dmax)^F87 (znumber - 1)), at most znumber.
int stackLevels(double d, NotedPoints& capped, int i, int j) {
    if (d < F94) return 1;
    if (d < F94_2) return 2;
    const double ratio = CurrentMaxDepth > 0 ? std::max(d, 0.0) / CurrentMaxDepth : 0.0;
    const double levels = 1 + std::trunc(std::pow(ratio, F87) * (znumber - 1));
    if (std::isnan(levels)) return 1;
    if (levels <= znumber) return static_cast<int>(levels);
    capped.add(i, j, CurrentMaxDepth);
    return znumber;
}

// Step 1: the point stacks of the block; false when the points run out.
bool makeStacks(const GridBlock& b, NotedPoints& capped) {
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) {
            for (int k = 1; k <= znumber; ++k) cellijk[i][j][k] = pointijk[i][j][k] = 0;
            const int a = stackLevels(depthAt(i, j), capped, i, j);
            antlin[i][j] = a;
            // A dry point (bed above the water) stands at the water level, as
            // in the other layerings.
            const double water = zval[i][j][znumber], bed = std::min(zval[i][j][1], water);
            for (int t = 0; t < a; ++t) {
                if (!pointRoom()) return false;
                const int p = ++NoPoints;
                pointijk[i][j][znumber - a + 1 + t] = p;
                PointX[p] = xval[i][j];
                PointY[p] = yval[i][j];
                PointZ[p] = a == 1 ? bed : bed + static_cast<double>(t) / (a - 1) * (water - bed);
            }
            for (int k = 1; k <= znumber - a; ++k) pointijk[i][j][k] = pointijk[i][j][znumber - a + 1];
        }
    return true;
}

// Step 2: cell counts, the steepness rule and the numbering; false when the
// cells run out.
bool countAndNumber(const GridBlock& b) {
    const bool recordLoss = F64 == 15;
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            if (recordLoss) StepFlag[i][j] = 0;
            const double ex = xval[i][j] - xval[i][j - 1], ey = yval[i][j] - yval[i][j - 1];
            const double nx = xval[i][j] - xval[i - 1][j], ny = yval[i][j] - yval[i - 1][j];
            const double edge = std::sqrt(std::min(ex * ex + ey * ey, nx * nx + ny * ny));
            const int loss = steepColumnLoss(i, j, edge);
            ant[i][j] = std::clamp(unmaskedColumnCells(i, j) - loss, 0, znumber - 1);
            if (recordLoss) StepFlag[i][j] = loss;
            if (ant[i][j] <= 0) continue;
            zval[i][j][0] = NoCells + 1;
            for (int k = znumber - ant[i][j] + 1; k <= znumber; ++k) {
                if (!cellRoom()) return false;
                cellijk[i][j][k] = ++NoCells;
            }
        }
    return true;
}

// The point at corner `corner` (1..8) of the cell in slot k of column (i, j).
int stackCorner(int i, int j, int k, int corner) {
    const bool top = corner > 4;
    const int m = top ? corner - 4 : corner;
    const int pi = i + ColumnCornerDi[m], pj = j + ColumnCornerDj[m];
    const int raw = pointijk[pi][pj][top ? k : k - 1];
    if (F64 != 15 || StepFlag[i][j] > 0) return raw;
    if (!top && cellijk[i][j][k - 1] == 0) return raw;
    // The first point above the bed point; none at a point of one level
    // (its slot znumber + 1 is never written).
    const int above = pointijk[pi][pj][znumber - antlin[pi][pj] + 2];
    return std::max(raw, above);
}

// Step 3: the cells of the block with their faces; false when the faces run
// out.
bool makeCells(const GridBlock& b) {
    markGridChanged();
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i)
            for (int k = 1; k <= znumber; ++k) {
                const int c = cellijk[i][j][k];
                if (c <= 0) continue;
                for (int corner = 1; corner <= 8; ++corner) cellCornerTable(corner)[c] = stackCorner(i, j, k, corner);
                Ccellw[c] = cellijk[i - 1][j][k];
                Ccelle[c] = cellijk[i + 1][j][k];
                Ccells[c] = cellijk[i][j - 1][k];
                Ccelln[c] = cellijk[i][j + 1][k];
                Ccellb[c] = cellijk[i][j][k - 1];
                Ccellt[c] = cellijk[i][j][k + 1];
                for (int side : {SideS, SideE, SideN, SideW, SideB, SideT}) facesOnSide(side)[c] = 0;

                if (!faceRoom()) return false;
                newFace(c, SideB, Ccellb[c]);
                // The west and south faces are made by this cell for both
                // cells; across a collapsed edge the two are no neighbours.
                for (int side : {SideW, SideS}) {
                    int& other = neighboursOnSide(side)[c];
                    if (sideCollapsed(c, side)) {
                        if (other > 0) neighboursOnSide(oppositeSide(side))[other] = 0;
                        other = 0;
                        continue;
                    }
                    if (!faceRoom()) return false;
                    newFace(c, side, other);
                }
                if (k == znumber) {
                    if (!faceRoom()) return false;
                    newFace(c, SideT, 0);
                }
                for (int side : {SideE, SideN}) {
                    if (neighboursOnSide(side)[c] != 0 || sideCollapsed(c, side)) continue;
                    if (!faceRoom()) return false;
                    newFace(c, side, 0);
                }
            }
    return true;
}

// Step 4 (F 64 = 15): the bottom cell B of column (i, j) and the bottom cell
// of its neighbour column on side `side` (w or s) become neighbours where the
// columns differ in height and neither lost cells to the steepness rule. The
// bottom cell of the shorter column takes over the other's face; the face it
// leaves keeps only its other cell.
void joinBottomCells(int i, int j, int side) {
    markGridChanged();
    const int oi = side == SideW ? i - 1 : i, oj = side == SideS ? j - 1 : j;
    if (ant[oi][oj] <= 0 || ant[oi][oj] == ant[i][j] || StepFlag[oi][oj] != 0) return;
    const int B = columnBottomCell(i, j), O = columnBottomCell(oi, oj);
    if (B <= 0 || O <= 0) return;
    const int away = oppositeSide(side);
    // The shorter column's bottom cell moves onto the face of the taller
    // column's bottom cell; a side without that face is left as it is.
    const bool shorter = ant[i][j] < ant[oi][oj];
    const int mover = shorter ? B : O, stays = shorter ? O : B;
    const int moverSide = shorter ? side : away, staysSide = shorter ? away : side;
    const int face = facesOnSide(staysSide)[stays];
    if (face <= 0) return;
    if (const int old = neighboursOnSide(moverSide)[mover]; old > 0) neighboursOnSide(oppositeSide(moverSide))[old] = 0;
    if (const int left = facesOnSide(moverSide)[mover]; left > 0) {
        if (Fcell1[left] == mover) Fcell1[left] = 0;
        if (Fcell2[left] == mover) Fcell2[left] = 0;
    }
    facesOnSide(moverSide)[mover] = face;
    (cellIsFirstOfFace(moverSide) ? Fcell1 : Fcell2)[face] = mover;
    neighboursOnSide(side)[B] = O;
    neighboursOnSide(away)[O] = B;
}

bool faceHasCellCorners(int f, int c, int side) {
    for (int slot = 0; slot < 4; ++slot)
        if (pointsOfFaces(slot)[f] != cellCornerTable(FaceCornerLayout[side][slot])[c]) return false;
    return true;
}

// Every side face of a cell of the block must have the cell's corners: a cell
// named by a face whose corners are not its own leaves that face (and its
// neighbour across it) and gets a face of its own unless its side has
// collapsed. Faces left without cells are removed. False when the faces run
// out.
bool keepFacesOnOwnCorners(const GridBlock& b, int firstFace) {
    for (int c = b.cellstart; c <= NoCells; ++c)
        for (int side = SideS; side <= SideW; ++side) {
            const int f = facesOnSide(side)[c];
            if (f <= 0 || faceHasCellCorners(f, c, side)) continue;
            int& slot = cellIsFirstOfFace(side) ? Fcell1[f] : Fcell2[f];
            if (slot == c) slot = 0;
            const int across = cellIsFirstOfFace(side) ? Fcell2[f] : Fcell1[f];
            int& other = neighboursOnSide(side)[c];
            if (other > 0 && other == across) neighboursOnSide(oppositeSide(side))[other] = 0;
            other = 0;
            facesOnSide(side)[c] = 0;
            if (sideCollapsed(c, side)) continue;
            if (!faceRoom()) return false;
            newFace(c, side, 0);
        }
    for (int f = NoSurfaces; f >= firstFace; --f)
        if (Fcell1[f] == 0 && Fcell2[f] == 0) removeFace(f);
    return true;
}

}  // namespace

int buildPointStackColumns() {
    if (!gridArraysExist()) {
        zlogTry("Error in grid generation: the arrays of the point-stack grid do not exist\n");
        return CellRequestInvalid;
    }
    NotedPoints capped;
    for (int number = 1; number <= std::min(NoBlocks, MaxBlocks); ++number) {
        GridBlock& b = Blocks[number];
        if (b.auxKind == 1) continue;
        if (!openColumnBlock(b, number)) continue;
        if (!makeStacks(b, capped) || !countAndNumber(b) || !makeCells(b)) {
            reportCappedLevels(capped);
            return reportUnstructuredCapacity();
        }
        if (F64 == 15)
            for (int j = b.jfirst; j <= b.jlast; ++j)
                for (int i = b.ifirst; i <= b.ilast; ++i) {
                    if (StepFlag[i][j] != 0 || ant[i][j] <= 0) continue;
                    joinBottomCells(i, j, SideW);
                    joinBottomCells(i, j, SideS);
                }
        if (!keepFacesOnOwnCorners(b, b.firstsurface)) {
            reportCappedLevels(capped);
            return reportUnstructuredCapacity();
        }
        closeColumnBlock(b);
        b.sedimentActive = 1;
    }
    reportCappedLevels(capped);
    return 0;
}
