// The depth-integrated cells appended to the grid: the two-dimensional block
// (one real cell per water column, with faces and points, counted in NoCells)
// and the multigrid levels (coarse cells with neighbour links only, numbered
// after NoCells without changing it).
#include <algorithm>
#include <cmath>

#include "engine/grid/block_joining.h"
#include "engine/grid/cell_creation.h"
#include "engine/grid/grid.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/zidido_log.h"
#include "engine/grid/multigrid_levels.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/state/grid_generation.h"

int MultigridTop = 0;

namespace {

// The bottom cell of column (i, j), 0 for a dry column.
int bottomCellOf(int i, int j) { return static_cast<int>(zval[i][j][0]); }

int topCellOf(int c) {
    // A column holds at most the cells of the grid; the bound keeps a broken
    // link from walking for ever.
    for (int steps = 0; Ccellt[c] > 0 && steps < MaxCeller; ++steps) c = Ccellt[c];
    return c;
}

// The slots of cellijk that exist: 0 .. max(znumber, F 168) + 1.
int cellijkTopSlot() { return std::max(znumber, F168) + 1; }

// --- The two-dimensional block -------------------------------------------------

// The columns of block b that get a cell.
template <class Visit>
void overColumns(const GridBlock& block, Visit visit) {
    for (int j = block.jfirst; j <= block.jlast; ++j)
        for (int i = block.ifirst; i <= block.ilast; ++i) visit(i, j);
}

// Describes the two-dimensional cell n of column (i, j) of `block` for
// createCell: corners, neighbours (slot 1 of the side columns) and the west
// and south faces of the cells already made.
void describeColumnCell(const GridBlock& block, int i, int j, int n) {
    PendCell[SideS] = cellijk[i][j - 1][1];
    PendCell[SideE] = cellijk[i + 1][j][1];
    PendCell[SideN] = cellijk[i][j + 1][1];
    PendCell[SideW] = cellijk[i - 1][j][1];
    PendCell[SideB] = PendCell[SideT] = 0;
    for (int s = 1; s <= 6; ++s) PendSurf[s] = 0;
    const int west = PendCell[SideW], south = PendCell[SideS];
    if (i > block.ifirst && west > 0 && west < n) PendSurf[SideW] = Csurfe[west];
    if (j > block.jfirst && south > 0 && south < n) PendSurf[SideS] = Csurfn[south];
}

// Corners from the bottom cell c and top cell t of a 3-D column: the plan
// position of c's bottom corners throughout, the levels of t's top corners
// above them.
void cornersFromColumn(int c) {
    const int t = topCellOf(c);
    const int bottom[4] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c]};
    const int top[4] = {Cpoint5[t], Cpoint6[t], Cpoint7[t], Cpoint8[t]};
    for (int k = 0; k < 4; ++k) {
        PendX[k + 1] = PendX[k + 5] = PointX[bottom[k]];
        PendY[k + 1] = PendY[k + 5] = PointY[bottom[k]];
        PendZ[k + 1] = PointZ[bottom[k]];
        PendZ[k + 5] = PointZ[top[k]];
    }
}

// Corners from the structured grid: corner 1 at point (i-1, j-1), 2 at
// (i, j-1), 3 at (i, j), 4 at (i-1, j); the bed level below, the water level
// above.
void cornersFromStructuredGrid(int i, int j) {
    const int pi[4] = {i - 1, i, i, i - 1};
    const int pj[4] = {j - 1, j - 1, j, j};
    for (int k = 0; k < 4; ++k) {
        PendX[k + 1] = PendX[k + 5] = xval[pi[k]][pj[k]];
        PendY[k + 1] = PendY[k + 5] = yval[pi[k]][pj[k]];
        PendZ[k + 1] = zval[pi[k]][pj[k]][1];
        PendZ[k + 5] = zval[pi[k]][pj[k]][znumber];
    }
}

// The two forms: every block's wet columns, or every column of block 1.
struct TwoDimensionalForm {
    bool everyColumnOfBlock1;
};

bool columnGetsCell(TwoDimensionalForm form, int i, int j) {
    return form.everyColumnOfBlock1 || bottomCellOf(i, j) > 0;
}

int lastBlockOf(TwoDimensionalForm form) { return form.everyColumnOfBlock1 ? std::min(NoBlocks, 1) : NoBlocks; }

int countNewCells(TwoDimensionalForm form) {
    int count = 0;
    for (int b = 1; b <= lastBlockOf(form); ++b)
        overColumns(Blocks[b], [&](int i, int j) { count += columnGetsCell(form, i, j) ? 1 : 0; });
    return count;
}

// The free sides of the new cells joined to the cells of other blocks.
void joinFreeSides(int first, int last) {
    markGridChanged();
    for (int c = first; c <= last; ++c) {
        if (Ccellt[c] != 0) continue;
        if (Ccells[c] == 0) connectBlockColumns(Cpoint1[c], Cpoint2[c], c, SideS);
        if (Ccelle[c] == 0) connectBlockColumns(Cpoint2[c], Cpoint3[c], c, SideE);
        if (Ccelln[c] == 0) connectBlockColumns(Cpoint3[c], Cpoint4[c], c, SideN);
        if (Ccellw[c] == 0) connectBlockColumns(Cpoint4[c], Cpoint1[c], c, SideW);
    }
}

int appendTwoDimensionalBlock(TwoDimensionalForm form) {
    markGridChanged();
    if (NoBlocks >= 1 && Blocks[NoBlocks].auxKind == 1) NoBlocks -= 1;
    if (NoBlocks + 1 > MaxBlocks) {
        zlog("Error: the block table has no room for the two-dimensional block (%d blocks in use)\n", NoBlocks);
        return GridBlocksOutside;
    }
    // Every new cell must fit below the capacity before any is numbered.
    const int wanted = countNewCells(form);
    if (NoCells + wanted >= MaxCeller - 1) {
        const int saved = NoCells;
        NoCells += wanted;
        const int code = reportUnstructuredCapacity();
        NoCells = saved;
        return code;
    }

    GridBlock& record = Blocks[NoBlocks + 1];
    record.cellstart = NoCells + 1;
    record.auxKind = 1;
    record.level = 0;
    record.firstsurface = NoSurfaces + 1;
    record.firstpoint = NoPoints;
    if (form.everyColumnOfBlock1 && NoBlocks >= 1) {
        record.ifirst = Blocks[1].ifirst;
        record.ilast = Blocks[1].ilast;
        record.jfirst = Blocks[1].jfirst;
        record.jlast = Blocks[1].jlast;
    }
    if (!form.everyColumnOfBlock1)
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) cellijk[i][j][1] = 0;

    for (int b = 1; b <= lastBlockOf(form); ++b) {
        const GridBlock& block = Blocks[b];
        overColumns(block, [&](int i, int j) {
            if (!columnGetsCell(form, i, j)) return;
            ++NoCells;
            cellijk[i][j][1] = NoCells;
            C2Dcell[NoCells] = 1;
            if (form.everyColumnOfBlock1) zval[i][j][0] = NoCells;
        });
        int refused = 0;
        overColumns(block, [&](int i, int j) {
            if (refused != 0 || !columnGetsCell(form, i, j)) return;
            const int n = cellijk[i][j][1];
            if (form.everyColumnOfBlock1)
                cornersFromStructuredGrid(i, j);
            else
                cornersFromColumn(bottomCellOf(i, j));
            describeColumnCell(block, i, j, n);
            refused = createCell(n);
            if (refused == CellMade && unstructuredCapacityReached()) refused = reportUnstructuredCapacity();
        });
        if (refused != 0) return refused;
    }

    NoBlocks += 1;
    record.cellend = NoCells;
    record.lastsurface = NoSurfaces;
    record.lastpoint = NoPoints;
    FirstCell = record.cellstart;
    LastCell = record.cellend;
    if (NoConnections > 0) joinFreeSides(record.cellstart, record.cellend);
    return 0;
}

// --- Multigrid levels ------------------------------------------------------------

bool multigridBlock(const GridBlock& block) {
    return block.auxKind == 0 && block.sedimentActive == 1 && block.soilBlock == 0;
}

void setCoarseLinks(int c, int e, int w, int s, int n) {
    markGridChanged();
    Ccelle[c] = e;
    Ccellw[c] = w;
    Ccells[c] = s;
    Ccelln[c] = n;
    Ccellt[c] = Ccellb[c] = 0;
}

[[noreturn]] void coarseCellsDoNotFit() {
    fatalError(-1,
               "Error: the multi-grid solver needs extra cells in the unstructured arrays; increase them with F 65\n"
               "Current value that needs increase: %d\n",
               MaxCeller);
}

// The next coarse cell number after d; the process ends when it would reach
// MaxCeller.
int nextCoarseCell(int d) {
    if (d + 1 >= MaxCeller) coarseCellsDoNotFit();
    const int c = d + 1;
    C2Dcell[c] = 1;
    for (int k = CoarseParent; k <= CoarseChild4; ++k) CoarseCells[c][k] = 0;
    setCoarseLinks(c, 0, 0, 0, 0);
    return c;
}

// The level bound (int) ln(E) + 3 for the largest extent E of the multigrid
// blocks (2, no coarser level, when there is none), capped so that every
// level's record fits the block table and its slot the cellijk table.
int levelBound() {
    int extent = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (multigridBlock(block))
            extent = std::max({extent, block.ilast - block.ifirst + 2, block.jlast - block.jfirst + 2});
    }
    int top = extent > 0 ? static_cast<int>(std::log(static_cast<double>(extent))) + 3 : 2;
    const int room = std::min(MaxBlocks - NoBlocks + 1, cellijkTopSlot() - 1);
    if (top > room) {
        zlog("Warning: the multigrid levels are limited to %d by the room in the block table and in the column "
             "tables (%d levels asked for)\n",
             std::max(room - 1, 0), top - 1);
        top = room;
    }
    return top;
}

// Level 1: one coarse cell per water column of the multigrid blocks, with the
// 3-D cells of its column as children (bottom and top) and as the cells whose
// parent it is. With the slide states of F 236 the column starts at its first
// sliding cell, and a column without one gets no coarse cell.
int buildLevel1(int d) {
    markGridChanged();
    const bool slideColumns = F236 != 100 && F236 > 5 && CslideState;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!multigridBlock(block)) continue;
        overColumns(block, [&](int i, int j) {
            int a = bottomCellOf(i, j);
            if (a <= 0) return;
            if (d + 1 >= MaxCeller) coarseCellsDoNotFit();
            if (slideColumns) {
                const int bottom = a;
                while (a > 0 && CslideState[a] <= 1) a = Ccellt[a];
                for (int c = bottom; c > 0 && c != a; c = Ccellt[c]) CoarseCells[c][CoarseParent] = 0;
                if (a <= 0) return;
            }
            d = nextCoarseCell(d);
            cellijk[i][j][1] = d;
            CoarseCells[d][CoarseChild1] = a;
            int top = a;
            for (int c = a; c > 0; c = Ccellt[c]) {
                CoarseCells[c][CoarseParent] = d;
                top = c;
            }
            CoarseCells[d][CoarseChild2] = top;
        });
    }
    return d;
}

void linkLevel1() {
    markGridChanged();
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!multigridBlock(block)) continue;
        overColumns(block, [&](int i, int j) {
            const int c = cellijk[i][j][1];
            if (c > 0)
                setCoarseLinks(c, cellijk[i + 1][j][1], cellijk[i - 1][j][1], cellijk[i][j - 1][1],
                               cellijk[i][j + 1][1]);
        });
    }
}

// Level-1 joins across blocks: a free side of a coarse cell whose column's
// bottom cell has a neighbour there links to the coarse cell of that
// neighbour's column.
void joinLevel1Blocks() {
    markGridChanged();
    if (NoBlocks <= 1 || !Bkooi || !Bkooj || !Cbedcell) return;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0 || block.sedimentActive != 1) continue;
        overColumns(block, [&](int i, int j) {
            const int c = cellijk[i][j][1];
            const int bottom = bottomCellOf(i, j);
            if (c <= 0 || bottom <= 0) return;
            int* const sides[4] = {Ccelle, Ccellw, Ccells, Ccelln};
            for (int* side : sides) {
                const int nb = side[bottom];
                if (side[c] != 0 || nb <= 0) continue;
                const int column = Cbedcell[nb];
                if (column <= 0 || column > NoBedCells) continue;
                const int ni = Bkooi[column], nj = Bkooj[column];
                if (ni < 0 || ni > G1 + 1 || nj < 0 || nj > G1_2 + 1) continue;
                side[c] = cellijk[ni][nj][1];
            }
        });
    }
}

// Level L: the cells of level L-1 merged two by two, anchored at columns
// (ifirst + u m, jfirst + u n), u = 2^(L-1), in slot L.
int buildCoarserLevel(int L, int d) {
    markGridChanged();
    const int u = 1 << (L - 1), w = u / 2;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!multigridBlock(block)) continue;
        for (int J = block.jfirst + w; J - w <= block.jlast; J += u)
            for (int I = block.ifirst; I <= block.ilast; I += u) {
                const bool northIn = J <= block.jlast, eastIn = I + w <= block.ilast;
                const int c1 = cellijk[I][J - w][L - 1];
                const int c2 = northIn ? cellijk[I][J][L - 1] : 0;
                const int c3 = northIn && eastIn ? cellijk[I + w][J][L - 1] : 0;
                const int c4 = eastIn ? cellijk[I + w][J - w][L - 1] : 0;
                if (c1 + c2 + c3 + c4 <= 0) continue;
                d = nextCoarseCell(d);
                cellijk[I][J - w][L] = d;
                const int children[4] = {c1, c2, c3, c4};
                for (int k = 0; k < 4; ++k) {
                    CoarseCells[d][CoarseChild1 + k] = children[k];
                    if (children[k] > 0) CoarseCells[children[k]][CoarseParent] = d;
                }
                if (I - u > 0) {
                    const int west = cellijk[I - u][J - w][L];
                    if (west > 0 && ((c1 > 0 && CoarseCells[west][CoarseChild4] > 0) ||
                                     (c2 > 0 && CoarseCells[west][CoarseChild3] > 0))) {
                        Ccellw[d] = west;
                        Ccelle[west] = d;
                    }
                }
                if (J - w - u > 0) {
                    const int south = cellijk[I][J - u - w][L];
                    if (south > 0 && ((c1 > 0 && CoarseCells[south][CoarseChild2] > 0) ||
                                      (c4 > 0 && CoarseCells[south][CoarseChild3] > 0))) {
                        Ccells[d] = south;
                        Ccelln[south] = d;
                    }
                }
            }
    }
    return d;
}

void linkSide(int c, int side, int to) {
    markGridChanged();
    switch (side) {
        case SideS: Ccells[c] = to; break;
        case SideE: Ccelle[c] = to; break;
        case SideN: Ccelln[c] = to; break;
        case SideW: Ccellw[c] = to; break;
        default: break;
    }
}

// The block joins of the fine grid carried up the levels: the coarse cells
// above the two cells of a joined face are linked on the sides the face names.
void joinLevelsThroughFacePairs() {
    markGridChanged();
    if (!SurfacePairs || !Fcell1 || !Fcell2 || !Ftype1 || !Ftype2) return;
    for (int p = 1; p <= NoSurfacePairs && p < F65_5; ++p) {
        const int f = SurfacePairs[p][0];
        if (f < 1 || f > NoSurfaces) continue;
        int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0 || c1 >= MaxCeller || c2 >= MaxCeller) continue;
        if (Ccellb[c1] != 0 && Ccellb[c2] != 0) continue;
        for (int m = 1; m <= MultigridTop; ++m) {
            c1 = CoarseCells[c1][CoarseParent];
            c2 = CoarseCells[c2][CoarseParent];
            if (c1 <= 0 || c2 <= 0 || c1 == c2) break;
            linkSide(c1, Ftype1[f], c2);
            linkSide(c2, Ftype2[f], c1);
        }
    }
}

}  // namespace

int add2DBlock() { return appendTwoDimensionalBlock({false}); }

int add2DBlockAlt() { return appendTwoDimensionalBlock({true}); }

int multigridLevel1Record() {
    const int r = NoBlocks + 1;
    if (NoBlocks >= 1 && Blocks[NoBlocks].auxKind == 1) return 0;
    if (r > MaxBlocks || Blocks[r].auxKind != 2 || MultigridTop < 2) return 0;
    return r;
}

void buildMultigridLevels() {
    markGridChanged();
    if (!CoarseCells || !C2Dcell || !cellijk || !zval || !Ccelle) {
        zlog("Error: the multigrid levels (F 168) need the coarse-cell arrays, which this run did not make\n");
        return;
    }
    MultigridTop = levelBound();
    if (MultigridTop < 2) {
        MultigridTop = 0;
        return;  // no room for a level record; levelBound said so
    }
    GridBlock& first = Blocks[NoBlocks + 1];
    first.cellstart = NoCells + 1;
    first.auxKind = 2;
    first.level = 0;
    first.noColumns = 2;
    first.firstpoint = first.lastpoint = NoPoints;
    first.firstsurface = NoSurfaces + 1;
    first.lastsurface = NoSurfaces;
    first.sedimentActive = 0;

    const int slots = std::min(std::max(znumber, MultigridTop) + 1, cellijkTopSlot());
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j)
            for (int k = 0; k <= slots; ++k) cellijk[i][j][k] = 0;

    int d = buildLevel1(NoCells);
    linkLevel1();
    joinLevel1Blocks();
    first.cellend = d;

    for (int L = 2; L <= MultigridTop - 1; ++L) {
        GridBlock& record = Blocks[NoBlocks + L];
        record.cellstart = d + 1;
        record.level = 0;
        d = buildCoarserLevel(L, d);
        record.cellend = d;
        record.auxKind = 2;
        record.noColumns = L + 1;
    }
    // A coarsest level of one cell solves nothing: it is dropped.
    if (MultigridTop - 1 >= 2) {
        GridBlock& coarsest = Blocks[NoBlocks + MultigridTop - 1];
        if (coarsest.cellstart == coarsest.cellend) {
            coarsest.auxKind = 0;
            coarsest.noColumns = 0;
            MultigridTop -= 1;
            const GridBlock& below = Blocks[NoBlocks + MultigridTop - 1];
            for (int c = below.cellstart; c <= below.cellend; ++c) CoarseCells[c][CoarseParent] = 0;
        }
    }
    if (NoSurfacePairs > 0) joinLevelsThroughFacePairs();

    for (int b = 1; b <= NoBlocks; ++b)
        if (Blocks[b].jlast >= G1_2)
            fatalError(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
}
