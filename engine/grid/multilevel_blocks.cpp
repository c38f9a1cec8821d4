/*
 * Builds a hierarchy of coarser cells on top of a finished fine grid, one block record per level.
 * Level 2 puts one cell over each water column, and each higher level merges complete two-by-two
 * groups of the level below it. A level is opened as a record after NoBlocks, its cells are
 * numbered, then corners, neighbours and faces are filled in, and closing it counts the record and
 * joins free sides across block connections. The levels must be built in ascending order, because
 * each finds its children through the shared position table and the CoarseCells links left by the
 * one before.
 */
#include "engine/grid/multilevel_blocks.h"

#include <algorithm>
#include <vector>

#include "engine/grid/block_joining.h"
#include "engine/grid/column_layering.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/state/grid_generation.h"

namespace {

constexpr int FacesPerCoarseCell = 6;

// Coarse cells by level and position: the level-2 cell of column (i, j), and
// the level-L cell (L >= 3) whose lowest, westmost child column is (i, j).
// Owned by the builder and sized by F 152, so no level can run past it.
class CoarsePositions {
public:
    // Gives the table one plane per level number and clears it, so positions of an earlier build
    // cannot be found again. Planes 0 and 1 stay unused, which lets the level number serve
    // directly as an index.
    void reset(int levels) {
        top_ = levels;
        ni_ = G1 + 2;
        nj_ = G1_2 + 2;
        // The cast comes first so that the whole product is formed in size_t and not in int.
        cells_.assign(static_cast<std::size_t>(levels + 1) * ni_ * nj_, 0);
    }
    // 0 outside the table.
    int at(int level, int i, int j) const {
        // Neighbour lookups step past the grid edge, for example to i - s, and rely on getting 0
        // there, the same answer as for a position without a cell.
        if (level < 2 || level > top_ || i < 0 || i >= ni_ || j < 0 || j >= nj_) return 0;
        return cells_[index(level, i, j)];
    }
    // Unlike at, this expects a level and position inside the table; the builders pass only
    // columns of fine blocks.
    void set(int level, int i, int j, int cell) { cells_[index(level, i, j)] = cell; }

private:
    // With ni_ = 12 and nj_ = 7, level 2 at (3, 4) gives (2 * 12 + 3) * 7 + 4 = 193.
    std::size_t index(int level, int i, int j) const {
        return (static_cast<std::size_t>(level) * ni_ + i) * nj_ + j;
    }
    int top_ = 0, ni_ = 0, nj_ = 0;
    std::vector<int> cells_;
};

CoarsePositions positions;

// Level records carry their level number in noColumns, so this test keeps the column loops off
// them.
bool isFineBlock(const GridBlock& block) { return block.noColumns == 0; }

// Takes corners 1 to 8: 1 to 4 are the lower ones, and corner + 4 lies above each. The table is
// filled at each call, so it follows the array pointers as they stand now.
int* cornerOf(int corner) {
    int* const table[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return table[corner];
}

// The room checks before a coarse cell: a cell number while the level is
// numbered, six faces before its faces are made.
int noRoom(const char* status) {
    setStatusText(status);
    return MultilevelNoRoom;
}

int checkCellRoom() {
    // With MaxCeller = 100 the highest number handed out is 97.
    if (NoCells + 1 < MaxCeller - 2) return 0;
    if (!zlogTry("Error: Unstructured arrays are too small. Increase cell numbers in the F 65 data set.\n"
                 " \t\t\t\tNoPoints, NoSurfaces, NoCells = %d %d %d\n",
                 NoPoints, NoSurfaces, NoCells))
        return noRoom(CannotOpenZidido);
    return noRoom("Error: Unstructured arrays are too small. Increase cell numbers in the F 65 data set.");
}

int checkFaceRoom(int level) {
    // Six is the worst case, a cell that makes all its faces itself; one that has taken over side
    // faces from neighbours needs fewer. With MaxFlater = 100 the last face number allowed is 98.
    if (NoSurfaces + FacesPerCoarseCell < MaxFlater - 1) return 0;
    const char* const tabs = level == 2 ? " \t\t\t\t\t" : " \t\t\t\t\t\t";
    // If the log cannot be written, the status text reports that instead of the lack of room; the
    // return code is the same.
    if (!zlogTry("Error: Unstructured arrays are too small. Increase NoSurfaces with the F 65 data set.\n"
                 "%sNoPoints, NoSurfaces, NoCells = %d %d %d\n",
                 tabs, NoPoints, NoSurfaces, NoCells))
        return noRoom(CannotOpenZidido);
    return noRoom("Error: Unstructured arrays are too small. Increase NoSurfaces with the F 65 data set.");
}

// A new coarse cell: its entries cleared, so that nothing of an earlier
// build can pass for a face or neighbour.
int newCoarseCell() {
    markGridChanged();
    const int n = ++NoCells;
    Csurfs[n] = Csurfe[n] = Csurfn[n] = Csurfw[n] = Csurfb[n] = Csurft[n] = 0;
    Ccells[n] = Ccelle[n] = Ccelln[n] = Ccellw[n] = Ccellb[n] = Ccellt[n] = 0;
    // The parent stays 0 for a cell of the last level, and for one that ends up in no complete
    // group of four.
    CoarseCells[n][0] = 0;
    return n;
}

// A new face on one side of cell n with the corner points of n in `corners`.
int newFace(int n, const int (&corners)[4], int fcell1, int fcell2) {
    // The corner arrays of n must be filled before this call, since the face copies its point
    // numbers from them.
    markGridChanged();
    const int f = ++NoSurfaces;
    Fcell1[f] = fcell1;
    Fcell2[f] = fcell2;
    Fpoint1[f] = cornerOf(corners[0])[n];
    Fpoint2[f] = cornerOf(corners[1])[n];
    Fpoint3[f] = cornerOf(corners[2])[n];
    Fpoint4[f] = cornerOf(corners[3])[n];
    return f;
}

// The faces of coarse cell n in the order e, w, s, n, b, t. A side face is
// made once: the neighbour on that side takes it over at once. The corners go
// round each face as on every other face of the grid (cell_creation.h).
void makeCoarseFaces(int n) {
    markGridChanged();
    // Fcell1 is the cell on the west, south or bottom side of a face and Fcell2 the one on the
    // east, north or top, with 0 where there is none. The cell pair therefore comes out the same
    // whichever of the two neighbours makes the face.
    if (Csurfe[n] == 0) {
        const int nb = Ccelle[n];
        const int f = newFace(n, {2, 3, 7, 6}, n, nb);
        Csurfe[n] = f;
        if (nb > 0) Csurfw[nb] = f;
    }
    if (Csurfw[n] == 0) {
        const int nb = Ccellw[n];
        const int f = newFace(n, {1, 4, 8, 5}, nb, n);
        Csurfw[n] = f;
        if (nb > 0) Csurfe[nb] = f;
    }
    if (Csurfs[n] == 0) {
        const int nb = Ccells[n];
        const int f = newFace(n, {1, 5, 6, 2}, nb, n);
        Csurfs[n] = f;
        if (nb > 0) Csurfn[nb] = f;
    }
    if (Csurfn[n] == 0) {
        const int nb = Ccelln[n];
        const int f = newFace(n, {4, 8, 7, 3}, n, nb);
        Csurfn[n] = f;
        if (nb > 0) Csurfs[nb] = f;
    }
    // Bottom and top faces are never shared, because a level is one cell deep.
    Csurfb[n] = newFace(n, {1, 2, 3, 4}, 0, n);
    Csurft[n] = newFace(n, {5, 6, 7, 8}, n, 0);
}

// Fills the record after NoBlocks without counting it yet; closeLevel does that, so a level
// refused midway is not in NoBlocks.
GridBlock& openLevel(int level) {
    GridBlock& record = Blocks[NoBlocks + 1];
    const GridBlock& fine = Blocks[1];
    // The column ranges of block 1 keep the record a valid entry of the
    // table; no column loop visits a block whose noColumns is set.
    record.ifirst = fine.ifirst;
    record.ilast = fine.ilast;
    record.jfirst = fine.jfirst;
    record.jlast = fine.jlast;
    record.noColumns = level;
    record.auxKind = 0;
    record.soilBlock = 0;
    record.level = 0;
    record.firstbedcell = 1;
    record.lastbedcell = 0;
    record.cellstart = NoCells + 1;
    record.firstsurface = NoSurfaces + 1;
    // The coarse cells make no points: an empty point range after the grid's.
    record.firstpoint = NoPoints + 1;
    return record;
}

// Counts the level's block and joins its cells across the block connections.
int closeLevel(GridBlock& record) {
    ++NoBlocks;
    record.cellend = NoCells;
    record.lastsurface = NoSurfaces;
    record.lastpoint = NoPoints;
    FirstCell = record.cellstart;
    LastCell = record.cellend;
    if (NoConnections <= 0) return 0;
    int* const neighbours[5] = {nullptr, Ccells, Ccelle, Ccelln, Ccellw};
    int result = 0;
    for (int c = record.cellstart; c <= record.cellend; ++c)
        for (int side = SideS; side <= SideW; ++side) {
            if (neighbours[side][c] != 0) continue;
            int p1 = 0, p2 = 0;
            // The corner pairs run round the cell in one direction: 1-2 south, 2-3 east, 3-4
            // north, 4-1 west.
            switch (side) {
                case SideS: p1 = Cpoint1[c]; p2 = Cpoint2[c]; break;
                case SideE: p1 = Cpoint2[c]; p2 = Cpoint3[c]; break;
                case SideN: p1 = Cpoint3[c]; p2 = Cpoint4[c]; break;
                default: p1 = Cpoint4[c]; p2 = Cpoint1[c]; break;
            }
            // A full pair table is remembered but does not stop the loop, so the remaining sides
            // are still tried.
            if (connectBlockColumns(p1, p2, c, side) == SurfacePairTableFull) result = SurfacePairTableFull;
        }
    return result;
}

// Level 2: one cell per column that has a bottom cell. The numbering pass must finish before the
// face pass, because newCoarseCell clears the face entries that makeCoarseFaces writes into
// neighbours.
int buildColumnLevel(int fineBlocks, int levels) {
    markGridChanged();
    GridBlock& record = openLevel(2);
    // Numbers first, so that every cell knows its neighbours before the faces.
    for (int b = 1; b <= fineBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!isFineBlock(block)) continue;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int i = block.ifirst; i <= block.ilast; ++i) {
                const int bottom = columnBottomCell(i, j);
                if (bottom <= 0) continue;
                if (const int full = checkCellRoom(); full != 0) return full;
                const int n = newCoarseCell();
                positions.set(2, i, j, n);
                CoarseCells[n][1] = bottom;
                int top = bottom;
                // The top is the last cell visited, so this relies on the walk going from the
                // bottom upwards.
                forEachCellOfColumn(i, j, [&](int c) {
                    CoarseCells[c][0] = n;
                    top = c;
                });
                Cmark[n] = 0;
                // Slot 4 holds the top cell only when higher levels follow, which is why the
                // second pass walks the column again to find it.
                if (levels > 2) CoarseCells[n][4] = top;
            }
    }
    for (int b = 1; b <= fineBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!isFineBlock(block)) continue;
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int i = block.ifirst; i <= block.ilast; ++i) {
                const int n = positions.at(2, i, j);
                if (n == 0) continue;
                if (const int full = checkFaceRoom(2); full != 0) return full;
                const int bottom = CoarseCells[n][1];
                int top = bottom;
                forEachCellOfColumn(i, j, [&](int c) { top = c; });
                // The lower corners come from the bottom cell and the upper ones from the top
                // cell, so the coarse cell spans the full column.
                for (int corner = 1; corner <= 4; ++corner) {
                    cornerOf(corner)[n] = cornerOf(corner)[bottom];
                    cornerOf(corner + 4)[n] = cornerOf(corner + 4)[top];
                }
                Ccells[n] = positions.at(2, i, j - 1);
                Ccelln[n] = positions.at(2, i, j + 1);
                Ccelle[n] = positions.at(2, i + 1, j);
                Ccellw[n] = positions.at(2, i - 1, j);
                makeCoarseFaces(n);
            }
    }
    return closeLevel(record);
}

// Level 3 and up: merges cells of the level below two by two, in a numbering pass and a face pass
// like level 2. Here j runs fastest, so cell numbers advance northwards first.
int buildAgglomeratedLevel(int level, int fineBlocks) {
    markGridChanged();
    // s is the spacing of this level's cells in columns and h that of their children: level 3 has
    // s = 2 and h = 1, level 4 has s = 4 and h = 2.
    const int m = level - 3, s = 2 << m, h = 1 << m;
    GridBlock& record = openLevel(level);
    for (int b = 1; b <= fineBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!isFineBlock(block)) continue;
        // A child beyond the block is none, whatever the table holds there.
        auto child = [&](int i, int j) {
            if (i > block.ilast || j > block.jlast) return 0;
            return positions.at(level - 1, i, j);
        };
        for (int i = block.ifirst; i <= block.ilast; i += s)
            for (int j = block.jfirst; j <= block.jlast; j += s) {
                const int A = child(i, j), B = child(i, j + h), C = child(i + h, j + h), D = child(i + h, j);
                // Only complete groups merge. In a block with columns 2 to 6, level 3 starts at i
                // = 2, 4 and 6, but the group at 6 would need column 7 and gets no cell.
                if (A == 0 || B == 0 || C == 0 || D == 0) continue;
                if (const int full = checkCellRoom(); full != 0) return full;
                const int n = newCoarseCell();
                positions.set(level, i, j, n);
                for (int c : {A, B, C, D}) CoarseCells[c][0] = n;
                CoarseCells[n][1] = A;
                CoarseCells[n][2] = B;
                CoarseCells[n][3] = C;
                CoarseCells[n][4] = D;
            }
    }
    for (int b = 1; b <= fineBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!isFineBlock(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; i += s)
            for (int j = block.jfirst; j <= block.jlast; j += s) {
                const int n = positions.at(level, i, j);
                if (n == 0) continue;
                if (const int full = checkFaceRoom(level); full != 0) return full;
                const int A = CoarseCells[n][1], B = CoarseCells[n][2], C = CoarseCells[n][3], D = CoarseCells[n][4];
                // Each corner comes from the child lying in it: 1 from A (south-west), 2 from D
                // (south-east), 3 from C (north-east), 4 from B (north-west).
                const int from[5] = {0, A, D, C, B};
                for (int corner = 1; corner <= 4; ++corner) {
                    cornerOf(corner)[n] = cornerOf(corner)[from[corner]];
                    cornerOf(corner + 4)[n] = cornerOf(corner + 4)[from[corner]];
                }
                // Neighbours lie one full spacing away. A zero leaves the side free for closeLevel
                // to join.
                Ccells[n] = positions.at(level, i, j - s);
                Ccelln[n] = positions.at(level, i, j + s);
                Ccellw[n] = positions.at(level, i - s, j);
                Ccelle[n] = positions.at(level, i + s, j);
                makeCoarseFaces(n);
            }
    }
    return closeLevel(record);
}

}  // namespace

int buildMultilevelBlocks() {
    const int levels = F152;
    // Going back to the written counts drops the blocks, connections, faces and face pairs added
    // after them, so levels do not pile up on those of an earlier build.
    NoBlocks = NoBlocksWritten;
    NoConnections = NoConnectionsWritten;
    NoSurfaces = NoSurfacesWritten;
    NoSurfacePairs = NoSurfacePairsWritten;
    if (!CoarseCells || !cellijk || !zval || !Ccellt || !Fcell1 || !ensureCmark()) {
        zlog("Error: the arrays of the multilevel grid do not exist (F 152 = %d)\n", levels);
        setStatusText("Error: the arrays of the multilevel grid do not exist");
        return MultilevelTablesMissing;
    }
    // Level 2 is built whatever F 152 says, so at least one record is needed: F 152 = 4 takes
    // three (levels 2, 3 and 4), F 152 = 1 takes one.
    const int newBlocks = levels >= 2 ? levels - 1 : 1;
    if (NoBlocks + newBlocks > MaxBlocks) {
        zlog("Error: the block table holds %d blocks; the %d levels of F 152 need %d more after the %d blocks of the "
             "grid\n",
             MaxBlocks, levels, newBlocks, NoBlocks);
        setStatusText("Error: too many blocks for the levels of F 152");
        return MultilevelNoRoom;
    }
    // closeLevel raises NoBlocks, so the number of fine blocks is kept before the first level is
    // made.
    const int fineBlocks = NoBlocks;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j)
            for (int k = 0; k <= znumber + 1; ++k) cellijk[i][j][k] = 0;
    // At least level 2 must fit, even when F 152 is smaller.
    positions.reset(std::max(levels, 2));

    // A nonzero result ends the build at once; levels closed by then stay counted in NoBlocks.
    if (const int result = buildColumnLevel(fineBlocks, levels); result != 0) return result;
    for (int level = 3; level <= levels; ++level)
        if (const int result = buildAgglomeratedLevel(level, fineBlocks); result != 0) return result;
    return 0;
}
