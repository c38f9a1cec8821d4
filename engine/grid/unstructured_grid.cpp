/*
 * Ties together the numbers and tables of the unstructured grid, clears them before a generation
 * and tests them after it. The column functions start from the bottom cell number kept in
 * zval[i][j][0] and follow the links between cells, so that slot must be set before a column can
 * be walked. The side functions turn a side number into its table, and the face check builds on
 * them to compare what faces and cells say about each other. Both checks change nothing and return
 * the first contradiction as text, or an empty string when they find none.
 */
#include "engine/grid/unstructured_grid.h"

#include <cstdio>
#include <vector>

#include "engine/grid/cell_sides.h"
#include "engine/state/blocks.h"
#include "engine/state/control_g.h"
#include "engine/state/structured_grid.h"

namespace {

bool onStructuredGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// A null table is skipped, so the reset can run over arrays that were not allocated.
template <class T>
void clearEntries(T* table, long long count) {
    if (!table) return;
    for (long long n = 0; n < count; ++n) table[n] = 0;
}

// Both limits are inclusive, unlike the count of clearEntries: the table needs lastI + 1 rows of
// lastJ + 1 entries.
template <class T>
void clearPlane(T** table, int lastI, int lastJ) {
    if (!table) return;
    for (int i = 0; i <= lastI; ++i)
        for (int j = 0; j <= lastJ; ++j) table[i][j] = 0;
}

// Takes whole numbers only; a text longer than 199 characters is cut, and arguments that fmt does
// not use are ignored.
std::string format(const char* fmt, int a, int b = 0, int c = 0, int d = 0) {
    char text[200];
    std::snprintf(text, sizeof text, fmt, a, b, c, d);
    return text;
}

}  // namespace

// Indexed by side number in the order s, e, n, w, b, t from 1, so side 2 (e) gives w. Any other
// number gives 0, which stands for no side.
int oppositeSide(int side) {
    static const int opposite[7] = {0, SideN, SideW, SideS, SideE, SideT, SideB};
    return side >= SideS && side <= SideT ? opposite[side] : 0;
}

// A face between two cells is the e, n or t side of its Fcell1 and the w, s or b side of its
// Fcell2. Side 0 gives false too, so callers must test for it separately.
bool cellIsFirstOfFace(int side) { return side == SideE || side == SideN || side == SideT; }

// The local array is not static, unlike the one in oppositeSide: it picks up the current global
// pointers at each call, so a reallocation does not leave stale ones behind.
int* cellFaceTable(int side) {
    int* const table[7] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    return side >= SideS && side <= SideT ? table[side] : nullptr;
}

int* cellNeighbourTable(int side) {
    int* const table[7] = {nullptr, Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt};
    return side >= SideS && side <= SideT ? table[side] : nullptr;
}

int* cellCornerTable(int corner) {
    int* const table[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return corner >= 1 && corner <= 8 ? table[corner] : nullptr;
}

// The number is stored as a level, hence the range test before the cast: converting a value beyond
// int is undefined, and a NaN fails the comparison. 0 means a column without cells.
int columnBottomCell(int i, int j) {
    if (!zval || !onStructuredGrid(i, j)) return 0;
    const double z0 = zval[i][j][0];
    return z0 >= 1.0 && z0 < 2147483647.0 ? static_cast<int>(z0) : 0;
}

// Outside the grid nothing is stored and nothing is reported. Storing 0 marks the column as having
// no cells.
void setColumnBottomCell(int i, int j, int cell) {
    if (zval && onStructuredGrid(i, j)) zval[i][j][0] = cell;
}

// Keeps the last cell visited, so it depends on the walk going upwards; an empty column gives 0.
int columnTopCell(int i, int j) {
    int top = 0;
    forEachCellOfColumn(i, j, [&](int c) { top = c; });
    return top;
}

// Counts by walking the column, independently of the count held in ant.
int cellsInColumn(int i, int j) {
    int count = 0;
    forEachCellOfColumn(i, j, [&](int) { ++count; });
    return count;
}

// Clears the tables over their full capacity, not just the used part, so no entry of a larger
// earlier grid survives. zval is left as it is, since it holds the levels the generation starts
// from.
void resetUnstructuredGrid() {
    NoPoints = 0;
    NoCells = 0;
    NoSurfaces = 0;

    for (int side = SideS; side <= SideT; ++side) {
        clearEntries(cellFaceTable(side), MaxCeller);
        clearEntries(cellNeighbourTable(side), MaxCeller);
    }
    clearEntries(C2Dcell, MaxCeller);
    clearEntries(Cdeadend, MaxCeller);
    clearEntries(Ctrekant, MaxCeller);
    // The lists of several neighbours per side are touched only when F 137 is on; each cell has a
    // row of znumber entries.
    if (F137 > 0) {
        for (int* count : {CmultiCountE, CmultiCountW, CmultiCountN, CmultiCountS}) clearEntries(count, MaxCeller);
        for (int** list : {CmultiCellE, CmultiCellW, CmultiCellN, CmultiCellS})
            if (list)
                for (int c = 0; c < MaxCeller; ++c) clearEntries(list[c], znumber);
    }

    for (int* table : {Fcell1, Fcell2, Ftype1, Ftype2, FfarCell1, FfarCell2, FaceMultiLinked})
        clearEntries(table, MaxFlater);

    for (int** table : {antlin, ant, StepFlag, PointMinCells, PointMaxCells}) clearPlane(table, G1 + 1, G1_2 + 1);
    if (cellijk)
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) clearEntries(cellijk[i][j], znumber + 2);
    // These planes end at G1 and G1_2, one line short of the planes above.
    if (F64 == 9)
        for (int** table : {CellStepI, CellStepJ, CellStepMin}) clearPlane(table, G1, G1_2);

    if (SurfacePairs)
        for (int p = 0; p < F65_5; ++p) SurfacePairs[p][0] = SurfacePairs[p][1] = 0;
}

// Must run before a depth-averaged block is appended, because the cell, face and connection counts
// are taken as they stand.
void saveFineGridCounts() {
    NoCellsWritten = NoCells;
    // The record of a depth-averaged block left from an earlier generation
    // (a regeneration after a surface or bed change) is not part of the fine
    // grid: the block is appended again after it.
    int fineBlocks = NoBlocks;
    // With three blocks of which the third has auxKind 1, NoBlocksWritten becomes 2. The range
    // test comes first because it guards the index into Blocks.
    if (fineBlocks >= 1 && fineBlocks <= MaxBlocks && Blocks[fineBlocks].auxKind == 1) --fineBlocks;
    NoBlocksWritten = fineBlocks;
    NoSurfacesWritten = NoSurfaces;
    NoConnectionsWritten = NoConnections;
}

// Demands that a column's cells are numbered consecutively upwards, linked both ways and as many
// as ant says. With bottom cell 11 and ant 3, the cells must be 11, 12 and 13, and Ccellt[13] must
// be 0.
std::string checkColumnNumbering() {
    if (!zval || !Ccellt || !Ccellb || !ant) return "the grid arrays do not exist";
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                if (!onStructuredGrid(i, j)) return format("column (%d,%d) of block %d lies outside the grid", i, j, b);
                const int bottom = columnBottomCell(i, j);
                // A column without a bottom cell is accepted as long as ant also says 0.
                if (bottom == 0) {
                    if (ant[i][j] != 0) return format("column (%d,%d) has %d cells but no bottom cell", i, j, ant[i][j]);
                    continue;
                }
                if (bottom > NoCells) return format("column (%d,%d) has the bottom cell %d beyond the cells", i, j, bottom);
                if (Ccellb[bottom] != 0)
                    return format("the bottom cell %d of column (%d,%d) has cell %d below it", bottom, i, j,
                                  Ccellb[bottom]);
                // Starts at 1 for the bottom cell. The walk must end: each step raises the number
                // by exactly one, and a number above NoCells returns before it is used as an
                // index.
                int count = 1;
                for (int c = bottom; Ccellt[c] != 0; ++count) {
                    const int up = Ccellt[c];
                    if (up != c + 1)
                        return format("column (%d,%d): cell %d has cell %d above it, not the next number", i, j, c, up);
                    if (up > NoCells || count > NoCells)
                        return format("column (%d,%d): cell %d links up to cell %d beyond the cells", i, j, c, up);
                    if (Ccellb[up] != c)
                        return format("column (%d,%d): cell %d does not link back down to cell %d", i, j, up, c);
                    c = up;
                }
                if (count != ant[i][j])
                    return format("column (%d,%d) holds %d cells, its cell count says %d", i, j, count, ant[i][j]);
            }
    }
    return "";
}

// Checks that each face and its cells name each other, from opposite sides. Faces marked in
// FaceMultiLinked are left out.
std::string checkFaceSides() {
    if (!Fcell1 || !Fcell2 || !Csurfe) return "the grid arrays do not exist";
    auto sideOf = [](int cell, int face) {
        for (int side = SideS; side <= SideT; ++side)
            if (cellFaceTable(side)[cell] == face) return side;
        return 0;
    };
    // A face joined across a block edge names the cell beyond the edge too,
    // which owns the coincident partner face of the pair instead.
    std::vector<int> partner(static_cast<size_t>(NoSurfaces) + 1, 0);
    // Stored both ways: the pair (40, 95) gives partner[40] = 95 and partner[95] = 40. Pairs are
    // counted from 1, and 0 means no partner.
    for (int p = 1; SurfacePairs && p <= NoSurfacePairs && p < F65_5; ++p)
        for (int k = 0; k < 2; ++k) {
            const int f = SurfacePairs[p][k], g = SurfacePairs[p][1 - k];
            if (f >= 1 && f <= NoSurfaces) partner[f] = g;
        }
    for (int f = 1; f <= NoSurfaces && f < MaxFlater; ++f) {
        if (FaceMultiLinked && FaceMultiLinked[f] == 1) continue;
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 == 0 && c2 == 0) return format("face %d has no cell", f);
        // Has to precede sideOf, which uses the cell numbers as indices.
        if (c1 < 0 || c1 > NoCells || c2 < 0 || c2 > NoCells)
            return format("face %d names the cells %d and %d, beyond the cells", f, c1, c2);
        int side1 = c1 ? sideOf(c1, f) : 0, side2 = c2 ? sideOf(c2, f) : 0;
        // Tested before the partner faces are tried, so at least one of the two cells must hold
        // the face itself.
        if (side1 == 0 && side2 == 0) return format("face %d is a face of neither of its cells %d and %d", f, c1, c2);
        // If face 40 names a cell that holds face 95 instead, the side of 95 on that cell counts
        // as the side of 40.
        if (c1 && side1 == 0 && partner[f]) side1 = sideOf(c1, partner[f]);
        if (c2 && side2 == 0 && partner[f]) side2 = sideOf(c2, partner[f]);
        // A face of a cell listed by a top cell beside a taller column names
        // the top cell, which reaches it through its list on that side.
        if (c1 && c2 && side1 == 0 && side2 != 0 && listsNeighbour(c1, oppositeSide(side2), c2))
            side1 = oppositeSide(side2);
        if (c1 && c2 && side2 == 0 && side1 != 0 && listsNeighbour(c2, oppositeSide(side1), c1))
            side2 = oppositeSide(side1);
        if (c1 && !cellIsFirstOfFace(side1))
            return format("face %d: its first cell %d has it on side %d, not on its e, n or t side", f, c1, side1);
        // Side 0 is tested by itself because cellIsFirstOfFace(0) is false and would let an
        // unmatched cell pass.
        if (c2 && (side2 == 0 || cellIsFirstOfFace(side2)))
            return format("face %d: its second cell %d has it on side %d, not on its w, s or b side", f, c2, side2);
        // Catches what the two tests above let through, such as e on the first cell with s on the
        // second.
        if (c1 && c2 && oppositeSide(side1) != side2)
            return format("face %d lies on side %d of cell %d but on side %d of its other cell", f, side1, c1, side2);
    }
    return "";
}
