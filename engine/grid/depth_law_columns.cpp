#include "engine/grid/depth_law_columns.h"

#include "engine/setup/checked_int.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "engine/grid/cell_creation.h"
#include "engine/grid/column_flagging.h"
#include "engine/grid/column_layering.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/grid/pond_removal.h"

namespace {

// Fractions of the depth kept away from 0 and 1 by the layering.
constexpr double LayerGuard = 1e-10;
constexpr double FullFraction = 0.99999;
// A column whose bed normal is within about 20 degrees of the vertical gets
// no plane correction.
constexpr double FlatColumnNormal = 0.93969;
// Bed slope between neighbouring grid points above which the higher point is
// a steep point (F 159 value 5 = 3).
constexpr double SteepSlope = 0.37;
// Two points closer than this (metres, each coordinate) are one place.
constexpr double SamePlace = 1e-6;
// Step counts beyond any column height behave alike; the bound keeps the
// conversion to int defined.
constexpr double MostSteps = 1e6;

// Corner m (1 SW, 2 SE, 3 NE, 4 NW) of column (i, j) lies at grid point
// (i + CornerDi[m], j + CornerDj[m]).
constexpr int CornerDi[5] = {0, -1, 0, 0, -1};
constexpr int CornerDj[5] = {0, -1, -1, 0, 0};

double bedAt(int i, int j) { return zval[i][j][1]; }
double waterAt(int i, int j) { return zval[i][j][znumber]; }

// A block's columns and points must lie in the structured tables, with room
// for the point line before its first column.
bool blockFitsTables(const GridBlock& b) {
    return b.ifirst >= 1 && b.jfirst >= 1 && b.ifirst <= b.ilast && b.jfirst <= b.jlast && b.ilast <= G1 + 1 &&
           b.jlast <= G1_2 + 1;
}

// The previous grid's bottom cells, unless the caller has moved them already.
void keepPreviousBottomCells() {
    bool present = false;
    for (int i = 0; i <= G1 && !present; ++i)
        for (int j = 0; j <= G1_2 && !present; ++j) present = zval[i][j][0] != 0;
    if (!present) return;
    for (int i = 0; i <= G1; ++i)
        for (int j = 0; j <= G1_2; ++j) {
            oldbottomcell[i][j] = storedCellIndex(zval[i][j][0]);
            zval[i][j][0] = 0;
        }
}

// Nested and refined blocks may take a common water or bed level (F 238).
void applyNestedLevels(const GridBlock& b) {
    if (b.level <= 0 || (F238 != 1 && F238 != 2)) return;
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) zval[i][j][F238 == 1 ? znumber : 1] = F238_2;
}

void clearStepFlags(const GridBlock& b) {
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) StepFlag[i][j] = 0;
}

// The G 13 regions take their columns out. Only this block's columns are
// touched: the columns of blocks built before keep the counts of their cells.
void clearOutblockedColumns(const GridBlock& b) {
    for (int r = 1; r <= std::min(NoOutblockRegions, OutblockCapacity); ++r) {
        const OutblockRegion& region = OutblockRegions[r];
        for (int i = std::max(region.i1, b.ifirst); i <= std::min(region.i2, b.ilast); ++i)
            for (int j = std::max(region.j1, b.jfirst); j <= std::min(region.j2, b.jlast); ++j) ant[i][j] = 0;
    }
}

// Cell numbers: rows from jfirst up (from jlast down with F 165), i ascending
// in each row; a column of n cells takes the top n slots, numbered from its
// bottom cell up.
void numberCells(const GridBlock& b) {
    auto numberRow = [&](int j) {
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int n = std::clamp(ant[i][j], 0, znumber);
            ant[i][j] = n;
            zval[i][j][0] = n > 0 ? NoCells + 1 : 0;
            for (int k = znumber - n + 1; k <= znumber; ++k) cellijk[i][j][k] = ++NoCells;
        }
    };
    if (F165 != 0)
        for (int j = b.jlast; j >= b.jfirst; --j) numberRow(j);
    else
        for (int j = b.jfirst; j <= b.jlast; ++j) numberRow(j);
}

// F 159 value 5 = 3: the higher point of every steep pair of neighbouring
// grid points is marked in StepFlag.
void flagSteepPoints(const GridBlock& b) {
    auto pair = [](int i0, int j0, int i1, int j1) {
        const double dx = xval[i1][j1] - xval[i0][j0], dy = yval[i1][j1] - yval[i0][j0];
        const double g = (bedAt(i1, j1) - bedAt(i0, j0)) / std::sqrt(dx * dx + dy * dy + 1e-20);
        if (g > SteepSlope) StepFlag[i1][j1] = 1;
        if (g < -SteepSlope) StepFlag[i0][j0] = 1;
    };
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            pair(i - 1, j, i, j);
            pair(i, j - 1, i, j);
        }
}

// One corner of the column being built.
struct Corner {
    double x, y;
    double bed, water;  // as the distribution variant sees them
    double depth;       // water minus bed at the grid point
    int levels;         // antlin
    int steps;          // plane-correction count (F 159 value 5 = 4)
};

// The levels of corner P, with the variant of F 159 value 5 applied.
Corner cornerOf(int i, int j, int m) {
    const int pi = i + CornerDi[m], pj = j + CornerDj[m];
    Corner c{xval[pi][pj], yval[pi][pj], bedAt(pi, pj), waterAt(pi, pj), waterAt(pi, pj) - bedAt(pi, pj),
             antlin[pi][pj], 0};
    switch (F159_5) {
        case 2: c.bed = std::min(c.bed, c.water - F387); break;
        case 8: c.water = std::max(c.water, c.bed + F387); break;
        case 3:
            if (StepFlag[pi][pj] >= 1) c.bed = std::min(c.bed, c.water - F94_2);
            break;
        default: break;
    }
    return c;
}

// F 159 value 5 = 4: how many layers each corner's bed stands above the plane
// through the column's lowest bed corner whose normal is the cross product of
// the diagonals. StepFlag of the column becomes the largest count.
void planeStepCounts(int i, int j, Corner corners[5]) {
    double px[5], py[5], pz[5];
    for (int m = 1; m <= 4; ++m) {
        px[m] = corners[m].x;
        py[m] = corners[m].y;
        pz[m] = bedAt(i + CornerDi[m], j + CornerDj[m]);
        corners[m].steps = 0;
    }
    const double ax = px[3] - px[1], ay = py[3] - py[1], az = pz[3] - pz[1];
    const double bx = px[2] - px[4], by = py[2] - py[4], bz = pz[2] - pz[4];
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-20;
    nx /= length;
    ny /= length;
    nz /= length;
    StepFlag[i][j] = 0;
    if (nz >= FlatColumnNormal || std::fabs(nz) < 1e-12) return;

    // The lowest bed corner, corner 4 before 3 before 1 before 2 on a tie.
    int anchor = pz[3] < pz[4] ? 3 : 4;
    for (int m : {1, 2})
        if (pz[m] < pz[anchor]) anchor = m;

    int largest = 0;
    for (int m = 1; m <= 4; ++m) {
        const Corner& c = corners[m];
        const double plane = pz[anchor] - (nx * (px[m] - px[anchor]) + ny * (py[m] - py[anchor])) / nz;
        const double above = std::max(pz[m] - plane, 0.0);
        const double layer = c.levels > 1 ? c.depth / (c.levels - 1) : 0.0;
        int steps = 0;
        if (layer > 0 && !intFromDouble(std::min(above / layer, MostSteps), steps)) steps = 0;
        corners[m].steps = steps;
        largest = std::max(largest, corners[m].steps);
    }
    StepFlag[i][j] = largest;
}

// Level of a corner at depth fraction f (1 the bed, 0 the surface); where the
// water lies below the bed every level is the water level.
double levelAt(const Corner& c, double f) {
    if (c.water < c.bed) return c.water;
    return c.bed * f + (1 - f) * c.water;
}

// Bottom (PendZ[m]) and top (PendZ[m + 4]) levels of cell n of a column,
// m = the cell's index from the top.
void setCornerLevels(const Corner corners[5], int n, int fromTop) {
    for (int m = 1; m <= 4; ++m) {
        const Corner& c = corners[m];
        const double L = c.levels - 1 + LayerGuard;
        double fb = fromTop / L;
        if (n > 1) fb = std::min(fb, 1 - 1 / L);
        if (fb > FullFraction) fb = 1;
        if (fb < LayerGuard) fb = 0;
        double ft = std::min((fromTop - 1) / L, 1 - 1 / L);
        if (ft < LayerGuard) ft = 0;
        if (ft > FullFraction) ft = 1;
        PendZ[m] = levelAt(c, fb);
        PendZ[m + 4] = levelAt(c, ft);
        if (F159_5 == 4 && n <= c.steps) {
            // The lowest cells are stretched by one step each, so the column's
            // bottom follows the plane.
            const double step = c.levels > 1 ? std::max(c.water - c.bed, 0.0) / c.levels : 0.0;
            PendZ[m] -= (c.steps - n + 1) * step;
            PendZ[m + 4] -= (c.steps - n) * step;
        }
    }
}

struct Side {
    int code;
    int di, dj;
};
constexpr Side SideColumns[4] = {{SideS, 0, -1}, {SideE, 1, 0}, {SideN, 0, 1}, {SideW, -1, 0}};

// The side neighbours of cell n (slot k) of column (i, j), which has c cells.
void setNeighbours(const GridBlock& b, int i, int j, int n, int k, int c, const Corner corners[5]) {
    for (const Side& s : SideColumns) {
        int neighbour = 0;
        const int ni = i + s.di, nj = j + s.dj;
        const int other = atBlockEdge(b, s.code, i, j) ? 0 : ant[ni][nj];
        if (other > 0) {
            const int d = c - other;
            const int bottom = cellijk[ni][nj][znumber - other + 1];
            if (d == 0)
                neighbour = cellijk[ni][nj][k];
            else if (n == 1)
                neighbour = bottom;
            else if (d > 0 && n <= d + 1)
                neighbour = 0;  // a wall beside the shallower column
            else
                neighbour = cellijk[ni][nj][k];

            if (F159_5 == 4) {
                // The stepped bottoms meet at the cells above their steps. A
                // neighbour whose steps reach its top has no such cell: the
                // lower cells get a wall there.
                const int own = StepFlag[i][j], theirs = StepFlag[ni][nj];
                if (n <= own + 1) {
                    const bool exists = theirs < other;
                    const int target = exists ? bottom + theirs : 0;
                    neighbour = (n == own + 1 || n <= theirs) ? target : 0;
                }
            }
        }
        PendCell[s.code] = neighbour;
    }

    // F 159 value 2: no side neighbour across two dry corners.
    if (F159_2 == 9 || F159_2 == 10 || F159_2 == 13) {
        const double h = F159_2 == 9 ? F94 : (F159_2 == 10 ? 0.0 : F94_2);
        auto dry = [&](int m) { return corners[m].depth < h; };
        if (dry(3) && dry(4)) PendCell[SideN] = 0;
        if (dry(3) && dry(2)) PendCell[SideE] = 0;
        if (dry(1) && dry(4)) PendCell[SideW] = 0;
        if (dry(1) && dry(2)) PendCell[SideS] = 0;
    }

    PendCell[SideB] = n > 1 ? cellijk[i][j][k - 1] : 0;
    PendCell[SideT] = k < znumber ? cellijk[i][j][k + 1] : 0;
}

// Builds the cells of one block; CellMade or the refusal of createCell.
int makeCells(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            const int c = ant[i][j];
            if (c <= 0) continue;
            Corner corners[5];
            for (int m = 1; m <= 4; ++m) corners[m] = cornerOf(i, j, m);
            if (F159_5 == 4) planeStepCounts(i, j, corners);
            for (int m = 1; m <= 4; ++m) {
                PendX[m] = PendX[m + 4] = corners[m].x;
                PendY[m] = PendY[m + 4] = corners[m].y;
            }
            for (int n = 1; n <= c; ++n) {
                const int k = znumber - c + n;
                const int cell = cellijk[i][j][k];
                setCornerLevels(corners, n, c - n + 1);
                setNeighbours(b, i, j, n, k, c, corners);
                takeOverBuiltFaces(b, i, j, n, cell);
                if (const int result = createCell(cell); result != CellMade) return result;
            }
        }
    return CellMade;
}

int* cornerTable(int corner) {
    int* const table[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return table[corner];
}
int* faceTable(int side) {
    int* const table[7] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    return table[side];
}
int* facePointTable(int slot) {
    int* const table[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    return table[slot];
}

// Columns whose lowest allowed water level is set keep at least one cell, so
// that a reach the surface algorithm holds wet is not dried by the grid.
void keepLowWaterColumns(const GridBlock& b) {
    if (!F371Level) return;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            const int c = pointbed[i][j];
            if (c >= 1 && c <= NoBedCells && F371Level[c] > -10.0) ant[i][j] = std::max(ant[i][j], 1);
        }
}

}  // namespace

bool atBlockEdge(const GridBlock& b, int side, int i, int j) {
    switch (side) {
        case SideS: return j == b.jfirst;
        case SideE: return i == b.ilast;
        case SideN: return j == b.jlast;
        default: return i == b.ifirst;
    }
}

// The west, south and bottom faces made by neighbours built before. A face is
// taken over only from a neighbour that names this cell back on that side and
// whose face has no second cell yet; otherwise the cell makes its own.
void takeOverBuiltFaces(const GridBlock& b, int i, int j, int n, int cell) {
    for (int side = 0; side <= SideT; ++side) PendSurf[side] = 0;
    auto shared = [cell](int neighbour, const int* backLink, const int* faceOfNeighbour) {
        if (neighbour <= 0 || backLink[neighbour] != cell) return 0;
        const int f = faceOfNeighbour[neighbour];
        return f >= 1 && f <= NoSurfaces && Fcell2[f] == 0 ? f : 0;
    };
    if (i > b.ifirst) PendSurf[SideW] = shared(PendCell[SideW], Ccelle, Csurfe);
    if (j > b.jfirst) PendSurf[SideS] = shared(PendCell[SideS], Ccelln, Csurfn);
    if (n > 1) PendSurf[SideB] = shared(PendCell[SideB], Ccellt, Csurft);
}

// Makes one point of the points of a block that stand at one place and are
// one corner of a cell through the faces around it, and numbers the
// remaining points of the block on without gaps.
void joinCoincidentCorners(int firstCell, int firstFace, int firstPoint) {
    const int count = NoPoints - firstPoint + 1;
    if (count <= 1 || NoCells < firstCell) return;
    std::vector<int> root(static_cast<std::size_t>(count));
    std::iota(root.begin(), root.end(), firstPoint);
    auto at = [&](int p) -> int& { return root[static_cast<std::size_t>(p - firstPoint)]; };
    auto find = [&](int p) {
        while (at(p) != p) p = at(p) = at(at(p));
        return p;
    };
    auto samePlace = [](int p, int q) {
        return std::fabs(PointX[p] - PointX[q]) <= SamePlace && std::fabs(PointY[p] - PointY[q]) <= SamePlace &&
               std::fabs(PointZ[p] - PointZ[q]) <= SamePlace;
    };
    bool joined = false;
    for (int c = firstCell; c <= NoCells; ++c)
        for (int side = SideS; side <= SideT; ++side) {
            const int f = faceTable(side)[c];
            if (f < firstFace || f > NoSurfaces) continue;
            for (int slot = 0; slot < 4; ++slot) {
                const int p = facePointTable(slot)[f], q = cornerTable(FaceCornerLayout[side][slot])[c];
                if (p == q || p < firstPoint || q < firstPoint || p > NoPoints || q > NoPoints) continue;
                if (!samePlace(p, q)) continue;
                const int rp = find(p), rq = find(q);
                if (rp == rq) continue;
                // The class keeps its lowest point number.
                at(std::max(rp, rq)) = std::min(rp, rq);
                joined = true;
            }
        }
    if (!joined) return;

    // New numbers: the kept points in their order. A kept point moves only
    // down, onto a number already read.
    std::vector<int> renumbered(static_cast<std::size_t>(count));
    int next = firstPoint;
    for (int p = firstPoint; p <= NoPoints; ++p) {
        const std::size_t slot = static_cast<std::size_t>(p - firstPoint);
        const int r = find(p);
        if (r == p) {
            renumbered[slot] = next;
            PointX[next] = PointX[p];
            PointY[next] = PointY[p];
            PointZ[next] = PointZ[p];
            ++next;
        } else {
            renumbered[slot] = renumbered[static_cast<std::size_t>(r - firstPoint)];
        }
    }
    auto rename = [&](int& p) {
        if (p >= firstPoint && p <= NoPoints) p = renumbered[static_cast<std::size_t>(p - firstPoint)];
    };
    for (int c = firstCell; c <= NoCells; ++c)
        for (int corner = 1; corner <= 8; ++corner) rename(cornerTable(corner)[c]);
    for (int f = firstFace; f <= NoSurfaces; ++f)
        for (int slot = 0; slot < 4; ++slot) rename(facePointTable(slot)[f]);
    NoPoints = next - 1;
}

int buildDepthLawColumns() {
    if (!zval || !xval || !yval || !ant || !antlin || !cellijk || !StepFlag || !oldbottomcell || !Csurfe || !Fcell1 ||
        !PointX) {
        zlogTry("Error in grid generation: the grid arrays do not exist\n");
        return CellRequestInvalid;
    }
    keepPreviousBottomCells();
    for (int blockNumber = 1; blockNumber <= std::min(NoBlocks, MaxBlocks); ++blockNumber) {
        GridBlock& b = Blocks[blockNumber];
        if (b.auxKind == 1) continue;
        b.cellstart = NoCells + 1;
        b.firstsurface = NoSurfaces + 1;
        b.firstpoint = NoPoints + 1;
        if (!blockFitsTables(b)) {
            zlogTry("Error in grid generation: block %d (columns i = %d..%d, j = %d..%d) does not fit the grid of "
                    "the G 1 data set; it gets no cells\n",
                    blockNumber, b.ifirst, b.ilast, b.jfirst, b.jlast);
            b.cellend = NoCells;
            b.lastsurface = NoSurfaces;
            b.lastpoint = NoPoints;
            continue;
        }
        if (F387 < 0) F387 = F94;
        applyNestedLevels(b);
        clearStepFlags(b);
        const double scale = (b.level <= 0 ? F192 : 1.0) / (MaxDepth + 1e-10);
        layersPerColumn(b.ifirst, b.ilast, b.jfirst, b.jlast, scale);
        if (F394 > 1000) markWetFaces();
        flagColumnsByDepthWindow(b.ifirst, b.ilast, b.jfirst, b.jlast);
        columnCellCount(b.ifirst, b.ilast, b.jfirst, b.jlast);
        if (F394 > 0) removePonds();
        dropBadColumns(b.ifirst, b.ilast, b.jfirst, b.jlast);
        clearOutblockedColumns(b);
        if (F371 > 50 && NoBedCells > 0 && blockNumber == 1) keepLowWaterColumns(b);
        numberCells(b);
        if (F159_5 == 3) flagSteepPoints(b);
        if (const int result = makeCells(b); result != CellMade) return result;
        joinCoincidentCorners(b.cellstart, b.firstsurface, b.firstpoint);
        b.cellend = NoCells;
        b.lastsurface = NoSurfaces;
        b.lastpoint = NoPoints;
        b.sedimentActive = 1;
    }
    return 0;
}
