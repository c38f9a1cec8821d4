// Parent relations between the blocks of different nesting levels: the parent
// cell of every cell of a nested or refined block, the parent column of its
// bed columns, the nearest finer grid point of the coarser grid points, and
// the water surface of a nested block taken from its parents.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "engine/grid/grid.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// Weight of the vertical size in the search radius of the cell search. The
// serial and the parallel search use the same weight, so that the parents do
// not depend on the thread count.
constexpr double VerticalWeight = 10.0;

int blockCount() { return std::clamp(NoBlocks, 0, MaxBlocks); }

bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

int bottomCellOf(int i, int j) {
    if (!onGrid(i, j)) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return c >= 1 && c <= NoCells ? c : 0;
}

int bedColumnOf(int i, int j) {
    if (!pointbed || !onGrid(i, j)) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

// The next cell up a column; 0 at the top or for a link outside the grid.
int cellAbove(int c) {
    const int t = Ccellt[c];
    return t >= 1 && t <= NoCells ? t : 0;
}

// The parent of cell c among the cells of the candidate blocks: the nearest
// cell within the search radius, the first of equal distances.
int nearestParentCell(int c, const int* candidates, int nCandidates) {
    const double di = 2.0 * Cidist[c], dj = 2.0 * Cjdist[c], dk = 2.0 * Ckdist[c];
    double radius = di * di + dj * dj + VerticalWeight * dk * dk;
    int parent = 0;
    for (int n = 0; n < nCandidates; ++n) {
        const GridBlock& block = Blocks[candidates[n]];
        const int last = std::min(block.cellend, NoCells);
        for (int d = std::max(block.cellstart, 1); d <= last; ++d) {
            const double dx = Cx[d] - Cx[c], dy = Cy[d] - Cy[c], dz = Cz[d] - Cz[c];
            const double dist = dx * dx + dy * dy + dz * dz;
            if (dist < radius) {
                radius = dist;
                parent = d;
            }
        }
    }
    return parent;
}

// The blocks one level below `level` that the cell search looks in: blocks
// 1..NoBlocks - 1 (the last block is never a candidate).
int cellSearchCandidates(int level, int* out) {
    int n = 0;
    for (int b = 1; b <= blockCount() - 1; ++b)
        if (Blocks[b].level == level - 1) out[n++] = b;
    return n;
}

// The parallel form of the cell search over one block: the members of the
// team take contiguous runs of the block's cells; each writes only its own.
void findParentCellsOmp1(int block, const int* candidates, int nCandidates) {
    const int first = std::max(Blocks[block].cellstart, 1), last = std::min(Blocks[block].cellend, NoCells);
    const int members = std::max(F206, 1);
#pragma omp parallel num_threads(members)
    {
        const IndexRange mine = teamChunk(first, last, omp_get_num_threads(), omp_get_thread_num());
        for (int c = mine.first; c <= mine.last; ++c) Cparent[c] = nearestParentCell(c, candidates, nCandidates);
    }
}

void findParentCellsByCells() {
    const bool parallel = F206 != 0 && F269_2 != 1;
    int candidates[BlockTableSize];
    for (int b = 1; b <= blockCount(); ++b) {
        const GridBlock& block = Blocks[b];
        if (block.level <= 0) continue;
        const int n = cellSearchCandidates(block.level, candidates);
        if (parallel) {
            findParentCellsOmp1(b, candidates, n);
            continue;
        }
        const int last = std::min(block.cellend, NoCells);
        for (int c = std::max(block.cellstart, 1); c <= last; ++c) Cparent[c] = nearestParentCell(c, candidates, n);
    }
}

double horizontalDistance(int from, int to) {
    if (to < 1 || to > NoCells) return 1e30;
    return std::hypot(Cx[to] - Cx[from], Cy[to] - Cy[from]);
}

int linkedCell(const int* links, int c) {
    if (c < 1 || c > NoCells) return 0;
    const int n = links[c];
    return n >= 1 && n <= NoCells ? n : 0;
}

// The bottom cell of the column that holds cell c (walks down, at most
// NoCells steps).
int columnBottom(int c) {
    for (int steps = 0; steps < NoCells; ++steps) {
        const int below = linkedCell(Ccellb, c);
        if (below == 0) break;
        c = below;
    }
    return c;
}

// The candidate column of bed column b's parent: the parent column itself or
// its north, east or north-east neighbour, whichever lies nearest (in plan) to
// b's bottom cell o. Returns a cell of the chosen column, 0 when there is none.
int chosenParentColumnCell(int q, int o) {
    const int north = linkedCell(Ccelln, q), east = linkedCell(Ccelle, q);
    int northEast = linkedCell(Ccelle, north);
    if (northEast == 0) northEast = linkedCell(Ccelln, east);
    const double dq = horizontalDistance(o, q), dN = horizontalDistance(o, north);
    const double dE = horizontalDistance(o, east), dNE = horizontalDistance(o, northEast);
    const double m = std::min(dq, dN);
    if (dNE < std::min(dE, m)) return northEast;
    if (dE < m) return east;
    if (dq > dN) return north;
    return q;
}

void findParentCellsByColumns() {
    int first = 0, last = -1;
    bool any = false;
    for (int b = 1; b <= blockCount(); ++b) {
        const GridBlock& block = Blocks[b];
        if (block.level <= 0 || block.lastbedcell < block.firstbedcell) continue;
        first = any ? std::min(first, block.firstbedcell) : block.firstbedcell;
        last = any ? std::max(last, block.lastbedcell) : block.lastbedcell;
        any = true;
    }
    first = std::max(first, 1);
    last = std::min(last, NoBedCells);
    for (int b = first; b <= last; ++b) {
        const int p = Bparent[b];
        if (p < 1 || p > NoBedCells) continue;
        const int o = bottomCellOf(Bkooi[b], Bkooj[b]);
        const int q = bottomCellOf(Bkooi[p], Bkooj[p]);
        if (o == 0 || q == 0) continue;
        const int chosen = chosenParentColumnCell(q, o);
        if (chosen == 0) continue;
        const int bottom = columnBottom(chosen);
        int c = o;
        for (int steps = 0; c != 0 && steps < NoCells; ++steps, c = cellAbove(c)) {
            int best = 0;
            double bestDistance = 0.0;
            int d = bottom;
            for (int up = 0; d != 0 && up < NoCells; ++up, d = cellAbove(d)) {
                const double distance = std::fabs(Cz[d] - Cz[c]);
                if (best == 0 || distance < bestDistance) {
                    best = d;
                    bestDistance = distance;
                }
            }
            Cparent[c] = best;
        }
    }
}

// The search radius of a block: the half sizes of the bottom cell of its
// middle column, at least the square root of that column's area.
double blockRadius(const GridBlock& block) {
    const int i = (block.ifirst + block.ilast) / 2, j = (block.jfirst + block.jlast) / 2;
    if (!onGrid(i, j)) return 0.0;
    const int c = bottomCellOf(i, j);
    const double halfSizes = c != 0 ? Cidist[c] + Cjdist[c] : 0.0;
    const double area = ColumnArea ? ColumnArea[i][j] : 0.0;
    return std::max(halfSizes, std::sqrt(std::max(area, 0.0)));
}

bool middleColumnHasCells(const GridBlock& block) {
    return bottomCellOf((block.ifirst + block.ilast) / 2, (block.jfirst + block.jlast) / 2) != 0;
}

bool blockOnGrid(const GridBlock& block) {
    return block.ifirst <= block.ilast && block.jfirst <= block.jlast && onGrid(block.ifirst - 1, block.jfirst - 1) &&
           onGrid(block.ilast, block.jlast);
}

double planDistance(int i, int j, double x, double y) { return std::hypot(xval[i][j] - x, yval[i][j] - y); }

struct ColumnIndex {
    int i = 0;
    int j = 0;
};

// The parent column of column (i, j) of a nested block: among the columns
// with cells of each block one level lower, the one whose grid point lies
// nearest to (i, j)'s grid point and within that block's radius; with several
// such blocks the last one that has one decides. (0, 0) when none.
ColumnIndex nearestCoarseColumn(const GridBlock& block, int i, int j) {
    const double x = xval[i][j], y = yval[i][j];
    ColumnIndex parent;
    for (int cb = 1; cb <= blockCount(); ++cb) {
        const GridBlock& coarse = Blocks[cb];
        if (coarse.level != block.level - 1 || !blockOnGrid(coarse)) continue;
        double nearest = blockRadius(coarse);
        ColumnIndex found;
        for (int ci = coarse.ifirst; ci <= coarse.ilast; ++ci)
            for (int cj = coarse.jfirst; cj <= coarse.jlast; ++cj) {
                if (bottomCellOf(ci, cj) == 0) continue;
                const double d = planDistance(ci, cj, x, y);
                if (d < nearest) {
                    nearest = d;
                    found = {ci, cj};
                }
            }
        if (found.i != 0) parent = found;
    }
    return parent;
}

}  // namespace

void findParentCells() {
    if (!Cparent || !Cx || !Cy || !Cz || !Cidist || !Cjdist || !Ckdist) return;
    // Without parent columns the cells are searched one by one, also when the
    // bed columns exist already.
    if (NoBedCells < 1 || !Bparent || !Bkooi || !Bkooj || !zval)
        findParentCellsByCells();
    else
        findParentCellsByColumns();
}

void mapNestedBedCells() {
    if (!Bparent || !xval || !yval || !zval) return;
    for (int b = 0; b <= NoBedCells; ++b) Bparent[b] = 0;

    for (int nb = 1; nb <= blockCount(); ++nb) {
        const GridBlock& block = Blocks[nb];
        if (block.level <= 0 || !blockOnGrid(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int own = bedColumnOf(i, j);
                if (own == 0) continue;
                const ColumnIndex parent = nearestCoarseColumn(block, i, j);
                if (parent.i != 0) Bparent[own] = bedColumnOf(parent.i, parent.j);
            }
    }

    if (!NestChildPoint) return;
    for (int nb = 1; nb <= blockCount(); ++nb) {
        const GridBlock& block = Blocks[nb];
        if (!blockOnGrid(block)) continue;
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) NestChildPoint[i][j][0] = NestChildPoint[i][j][1] = 0;
    }
    for (int nb = 1; nb <= blockCount(); ++nb) {
        const GridBlock& block = Blocks[nb];
        if ((block.level != 0 && block.level != 1) || !blockOnGrid(block) || !middleColumnHasCells(block)) continue;
        const double radius = blockRadius(block);
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
                const double x = xval[i][j], y = yval[i][j];
                double nearest = radius;
                for (int fb = 1; fb <= blockCount(); ++fb) {
                    const GridBlock& fine = Blocks[fb];
                    if (fine.level != block.level + 1 || !blockOnGrid(fine)) continue;
                    for (int fi = fine.ifirst - 1; fi <= fine.ilast; ++fi)
                        for (int fj = fine.jfirst - 1; fj <= fine.jlast; ++fj) {
                            const double d = planDistance(fi, fj, x, y);
                            if (d < nearest) {
                                nearest = d;
                                NestChildPoint[i][j][0] = fi;
                                NestChildPoint[i][j][1] = fj;
                            }
                        }
                }
            }
    }
}

void nestedSurfaceFromParent() {
    if (!zval || !xval || !yval || !Cz || !Ckdist || !Ccellt) return;
    if (Bparent) Bparent[0] = 0;
    if (F238 == 5) mapNestedBedCells();
    // Before the bed columns are numbered (a grid file just read) the parent
    // columns are found from the grid points directly, by the same rule.
    const bool byBedColumns = NoBedCells >= 1 && Bparent && Bkooi && Bkooj;
    const int top = znumber;
    for (int nb = 2; nb <= blockCount(); ++nb) {
        const GridBlock& block = Blocks[nb];
        if (block.level <= 0 || !blockOnGrid(block)) continue;
        auto parentOf = [&](int i, int j) {
            ColumnIndex none;
            if (i < block.ifirst || i > block.ilast || j < block.jfirst || j > block.jlast) return none;
            if (!byBedColumns) return nearestCoarseColumn(block, i, j);
            const int b = bedColumnOf(i, j);
            const int p = b != 0 ? Bparent[b] : 0;
            if (p < 1 || p > NoBedCells) return none;
            return ColumnIndex{Bkooi[p], Bkooj[p]};
        };
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
                const int ci = std::max(i, block.ifirst), cj = std::max(j, block.jfirst);
                ColumnIndex w = parentOf(ci, cj);
                if (w.i == 0) w = parentOf(ci + 1, cj);
                if (w.i == 0) w = parentOf(ci - 1, cj);
                if (w.i == 0) w = parentOf(ci, cj + 1);
                if (w.i == 0) w = parentOf(ci, cj - 1);
                if (w.i == 0) continue;
                int t = bottomCellOf(w.i, w.j);
                if (t == 0) continue;
                for (int steps = 0; steps < NoCells; ++steps) {
                    const int above = cellAbove(t);
                    if (above == 0) break;
                    t = above;
                }
                zval[i][j][top] = Cz[t] + Ckdist[t];
            }
        auto smooth = [&](int i, int j) {
            zval[i][j][top] = 0.5 * zval[i][j][top] +
                              0.125 * (zval[i + 1][j][top] + zval[i - 1][j][top] + zval[i][j + 1][top] + zval[i][j - 1][top]);
        };
        for (int j = block.jfirst; j <= block.jlast - 1; ++j)
            for (int i = block.ifirst; i <= block.ilast - 1; ++i) smooth(i, j);
        for (int j = block.jlast - 1; j >= block.jfirst; --j)
            for (int i = block.ilast - 1; i >= block.ifirst; --i) smooth(i, j);
    }
}
