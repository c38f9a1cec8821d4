/*
 * Gives every water column of the grid a bed-column number and links its cells to that number in
 * both directions: Bcell holds the bottom cell of a column, Cbedcell the column of a cell, and
 * pointbed the column at a grid position (i, j). BedMake is the entry point. It checks the counts,
 * numbers the columns if there are none yet, and then rebuilds the links by walking up through
 * Ccellt. Numbering has to come before linking, and linking before the pond lists, because each
 * step reads what the one before it stored. A count or link that would index outside the arrays
 * ends the process instead of being clipped.
 */
#include "engine/grid/bed_columns.h"

#include <algorithm>

#include "engine/grid/block_table.h"
#include "engine/grid/discharge_groups.h"
#include "engine/grid/grid.h"
#include "engine/grid/solution_transfer.h"
#include "engine/setup/zidido_log.h"
#include "engine/grid/discharge_areas.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

namespace {

void trace(const char* text) {
    if (F521 == 1) zlog("%s", text);
}

bool bedBlock(const GridBlock& block) { return blockHasBedColumns(block); }

// The bounds match the loop that clears pointbed in numberColumns, so an accepted pair always
// reads an entry that was set.
bool insideGridLines(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// The counts and block ranges the column work indexes the arrays with: cells
// within the cell arrays, blocks within the table and their columns within the
// grid lines of G 1, bed columns within their room.
void checkGridFits() {
    // Cells are numbered from 1 and slot 0 stands for "no cell", so arrays of MaxCeller entries
    // hold one cell less: with 1000 entries, 999 cells pass and 1000 do not.
    if (NoCells < 0 || NoCells >= MaxCeller)
        fatalError(-1, "Error in BedMake: %d cells do not fit in the cell arrays, which hold %d cells\n", NoCells,
                   MaxCeller - 1);
    if (NoBlocks < 0 || NoBlocks > MaxBlocks)
        fatalError(-1, "Error in BedMake: %d blocks in the block table, which holds %d\n", NoBlocks, MaxBlocks);
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        // A block whose first index exceeds its last has no columns, so its limits are never used
        // as indices and need no check.
        if (!bedBlock(block) || block.ifirst > block.ilast || block.jfirst > block.jlast) continue;
        if (block.ifirst < 1 || block.ilast > G1 + 1 || block.jfirst < 1 || block.jlast > G1_2 + 1)
            fatalError(-1,
                       "Error in BedMake: block %d has columns i = %d..%d, j = %d..%d, outside the grid lines of the "
                       "G 1 data set\n",
                       b, block.ifirst, block.ilast, block.jfirst, block.jlast);
    }
    // This tests the count left by an earlier call. It is 0 when a renumbering is due, and
    // numberColumns then checks the new total itself.
    if (NoBedCells < 0 || NoBedCells >= bedColumnCapacity())
        fatalError(-1, "Error in BedMake: %d bed columns do not fit in the bed-column arrays, which hold %lld\n",
                   NoBedCells, bedColumnCapacity() - 1);
}

// Both ends of a range count: i = 2..5 and j = 1..3 give 4 * 3 = 12 columns. Without the early
// return, two reversed ranges could multiply to a positive number. The cast comes before the
// product so that it cannot overflow an int.
long long columnsOf(const GridBlock& block) {
    if (block.ifirst > block.ilast || block.jfirst > block.jlast) return 0;
    return static_cast<long long>(block.ilast - block.ifirst + 1) * (block.jlast - block.jfirst + 1);
}

// Numbers every column of the blocks with bed columns, dry ones too, block by
// block, i outer and j inner, and gives every block its bed-column range.
void numberColumns() {
    // The total is taken before anything is written, so a grid with too many columns stops here
    // with the arrays untouched.
    long long total = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        if (bedBlock(Blocks[b])) total += columnsOf(Blocks[b]);
    if (total >= bedColumnCapacity())
        fatalError(-1,
                   "Error in BedMake: the blocks have %lld bed columns, more than the %lld the bed-column arrays "
                   "hold; increase the first two integers on the G 1 data set\n",
                   total, bedColumnCapacity() - 1);
    NoBedCells = static_cast<int>(total);

    // Positions outside every block must read 0, which linkCells takes as "no bed column".
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) pointbed[i][j] = 0;

    int n = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        GridBlock& block = Blocks[b];
        // The range is set for blocks without bed columns too and is then empty. If the first
        // block has 12 columns it gets 1..12, a second without any gets 13..12, and the third
        // starts at 13.
        block.firstbedcell = n + 1;
        if (bedBlock(block)) {
            for (int i = block.ifirst; i <= block.ilast; ++i)
                for (int j = block.jfirst; j <= block.jlast; ++j) {
                    ++n;
                    pointbed[i][j] = n;
                    Barea[n] = ColumnArea[i][j];
                    Bkooi[n] = i;
                    Bkooj[n] = j;
                    // These zeros hold only until linkCells fills in the bottom cell, cell count
                    // and depth.
                    Bnocells[n] = 0;
                    Bcell[n] = 0;
                    ColumnDepth[n] = 0;
                }
        }
        block.lastbedcell = n;
    }
    Cbedcell[0] = 0;
    for (int b = 1; b <= NoBedCells; ++b) {
        if (BInflowSum) BInflowSum[b] = 0;
        SlideNo[b] = 0;
    }
}

// The bottom cell of column (i, j) as zval holds it; the process ends when it
// is not a cell of the grid (or 0 for a dry column).
int bottomCellOf(int i, int j) {
    const double z0 = zval[i][j][0];
    // The test is written as a negation so that a NaN fails it as well, and it comes before the
    // cast because converting an out-of-range double to int is undefined. With 500 cells, 500.9
    // passes and becomes 500, while 501 is refused.
    if (!(z0 >= 0.0 && z0 < static_cast<double>(NoCells) + 1.0))
        fatalError(-1, "Error in BedMake: column (%d,%d) has the bottom cell %g, outside the %d cells of the grid\n", i,
                   j, z0, NoCells);
    return static_cast<int>(z0);
}

// Links the cells of every bed column to it, walking up from the bottom cell.
void linkCells() {
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!bedBlock(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int column = pointbed[i][j];
                // A column the numbering does not know (a block added without
                // renumbering) has no bed column to link to.
                if (column < 1 || column > NoBedCells) continue;
                // For a dry column c is 0: the loop below is skipped, the column keeps zero cells
                // and zero depth, and the write to Cbedcell[0] is undone at the end of the
                // function.
                int c = bottomCellOf(i, j);
                Cbedcell[c] = column;
                Bcell[column] = c;
                Bnocells[column] = 0;
                ColumnDepth[column] = 0;
                while (c > 0) {
                    // No column can hold more cells than the grid has, so another cell after
                    // NoCells steps means that the links form a loop, which would otherwise never
                    // end.
                    if (Bnocells[column] >= NoCells)
                        fatalError(-1, "Error in BedMake: the cells of column (%d,%d) link back into the column\n", i,
                                   j);
                    Cbedcell[c] = column;
                    ++Bnocells[column];
                    ColumnDepth[column] += Ckdist[c];
                    c = Ccellt[c];
                    if (c < 0 || c > NoCells)
                        fatalError(-1,
                                   "Error in BedMake: a cell of column (%d,%d) links up to cell %d, outside the %d "
                                   "cells of the grid\n",
                                   i, j, c, NoCells);
                }
                // Ckdist enters as half a cell height, so the sum is doubled: values of 0.1, 0.2
                // and 0.2 add up to 0.5 and give a depth of 1.0.
                ColumnDepth[column] *= 2.0;
            }
    }
    Cbedcell[0] = 0;
}

// The two-dimensional column block holds one cell per wet column, numbered from
// its cellstart while the blocks before it are walked in order with j outer
// and i inner; each of those cells gets the bed column it stands for.
void linkTwoDimensionalCells() {
    int twoD = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        if (Blocks[b].auxKind == 1) twoD = b;
    if (twoD == 0) return;
    // The range is clipped to 1..NoCells, which keeps slot 0 and the entries past the last cell
    // from being written.
    int c = std::max(Blocks[twoD].cellstart, 1);
    const int last = std::min(Blocks[twoD].cellend, NoCells);
    int wet = 0;
    for (int b = 1; b < twoD; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0) continue;
        // The loop order is the reverse of that in numberColumns and must stay so: the n-th wet
        // column met here belongs to the n-th cell of the block, and another order would link
        // cells to the wrong columns.
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int i = block.ifirst; i <= block.ilast; ++i) {
                if (!insideGridLines(i, j) || !(zval[i][j][0] >= 1.0)) continue;
                // Wet columns are counted even when no cell is left for them, so that the warning
                // below can compare. With cells 501..512 and 13 wet columns, the thirteenth is not
                // stored and the message reports 12 cells for 13.
                ++wet;
                if (c <= last) Cbedcell[c++] = pointbed[i][j];
            }
    }
    const int cells = last - std::max(Blocks[twoD].cellstart, 1) + 1;
    if (cells != wet)
        zlog("Warning in BedMake: the two-dimensional block has %d cells for %d wet columns\n", std::max(cells, 0),
             wet);
}

// For every discharge group with faces, the bed columns of the bed cells its
// faces belong to, in face order (the pond lists).
void listPondColumns() {
    requireDischargeGroupLists();
    // A count in the first group's list means the lists were filled before, and they are then left
    // as they are.
    if (DischargeGroups[1].columns[0] != 0 || !Fcell1 || !Fcell2) return;
    // Slot 0 holds the number of entries, which leaves one less for the columns.
    constexpr int room = MaxGroupColumnEntries - 1;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0) continue;
        int faces = group.surfno;
        if (faces > MaxGroupFaces) {
            zlog("Warning in BedMake: discharge group %d counts %d faces, more than the %d its list holds\n", g, faces,
                 MaxGroupFaces);
            faces = MaxGroupFaces;
        }
        int count = 0, left = 0;
        for (int k = 0; k < faces; ++k) {
            const int f = group.surf[k];
            if (f < 1 || f > NoSurfaces) continue;
            // A face may have a cell on one side only, so the second side is used when the first
            // is 0. A cell with another cell below it is not a bed cell and is skipped.
            const int cell = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
            if (cell < 1 || cell > NoCells || Ccellb[cell] != 0) continue;
            // Columns are not checked for repeats: a bed cell with two faces in the group is
            // entered twice. Entries beyond the room are only counted, for the warning.
            if (count < room)
                group.columns[++count] = Cbedcell[cell];
            else
                ++left;
        }
        group.columns[0] = count;
        if (left > 0)
            zlog("Warning in BedMake: discharge group %d stands on %d bed cells; its column list keeps the first %d\n",
                 g, count + left, room);
    }
}

}  // namespace

void BedMake() {
    pausePoint(5, "PauseFlag = 5, before interpolation");
    if (!Bcell || !Cbedcell || !pointbed || !zval || !Ccellt || !Ckdist) {
        zlog("BedMake: the grid arrays do not exist yet\n");
        return;
    }
    checkGridFits();
    // This has to precede the numbering, which clears BInflowSum when that array exists.
    makeBedColumnArrays();

    // Existing numbers are kept from call to call and only the links are rebuilt; a count of 0 is
    // what asks for a new numbering.
    const bool renumbered = NoBedCells == 0;
    if (renumbered) numberColumns();

    // The copy must be made before linkCells, which overwrites all three arrays.
    if (SaveOldColumns == 1)
        for (int b = 1; b <= NoBedCells; ++b) {
            Bcell_old[b] = Bcell[b];
            Bnocells_old[b] = Bnocells[b];
            ColumnDepth_old[b] = ColumnDepth[b];
        }
    SaveOldColumns = 0;

    // The whole array is cleared, not just the cells in use, so that a cell no column reaches
    // reads 0 and not a column from an earlier grid.
    for (int c = 0; c < MaxCeller; ++c) Cbedcell[c] = 0;
    linkCells();

    if (Bparent && NoListedCells > 1 && renumbered) mapNestedBedCells();
    if ((Hydrostatic == 1 || Hydrostatic > 2) && NoBlocks >= 1 && Blocks[1].auxKind == 0) linkTwoDimensionalCells();
    if (Blevel)
        for (int b = 1; b <= NoBedCells; ++b) Blevel[b] = 0;

    // Clearing the flag at the end makes the transfer run once per request. The discharge areas
    // are set after it, within the same branch.
    if (Bnocells && Cxvel_old && InterpolationPending == 1) {
        trace("In BedMake, before InterpolateGrid\n");
        InterpolateGrid();
        trace("In BedMake, after InterpolateGrid\n");
        if (F314 > 0 || F314_2 > 0)
            setAutoDischargeGroups();
        else
            setAllDischargeAreas();
        InterpolationPending = 0;
    }

    trace("In BedMake, before ponds\n");
    if (F394 > 0) listPondColumns();

    pausePoint(6, "PauseFlag = 6, after interpolation");

    // These copies come last, so that this call has not yet overwritten the old values while
    // InterpolateGrid runs. F147_2 selects which one is kept: 0 for Cz, 2 for Ckdist, and neither
    // for other values.
    if (F147_2 == 0 && Cz_old && Cz)
        for (int c = 1; c <= NoCells; ++c) Cz_old[c] = Cz[c];
    if (F147_2 == 2 && Ckdist_old)
        for (int c = 1; c <= NoCells; ++c) Ckdist_old[c] = Ckdist[c];
    trace("End BedMake\n");
}

namespace {

template <class T, std::size_t Depth>
void makeIfEmpty(const char* name, bool wanted, const ArrayShape<T, Depth>& shape, NestedPointer<T, Depth>& target) {
    // An array that already exists is left alone, so its contents survive repeated calls. A failed
    // allocation is logged and does not stop the run, which is why BedMake tests these pointers
    // before using them.
    if (!wanted || target) return;
    double bytes = 0;
    if (!allocateArray(shape, target, bytes)) zlog("Could not allocate %s: out of memory\n", name);
}

}  // namespace

// The conditions on Cz_old and Ckdist_old mirror those of the copies at the end of BedMake and
// have to change together with them. CinvAp_old is made only once Cxvel_old exists.
void makeBedColumnArrays() {
    const long long cells = MaxCeller;
    const long long columns = bedColumnCapacity();
    // One extra entry makes the indices 0..F79_2 valid.
    const long long sizes = static_cast<long long>(F79_2) + 1;
    makeIfEmpty("Cz_old", F147_2 == 0, UnstructuredArray<double>(cells), Cz_old);
    makeIfEmpty("Ckdist_old", F147_2 == 2, UnstructuredArray<double>(cells), Ckdist_old);
    makeIfEmpty("CinvAp_old", Cxvel_old != nullptr, UnstructuredArray<double>(cells), CinvAp_old);
    makeIfEmpty("BcellAbove_old", F339 > 0, UnstructuredArray<int>(columns), BcellAbove_old);
    makeIfEmpty("BInflowSum", true, UnstructuredArray<double>(columns), BInflowSum);
    makeIfEmpty("Bplastic", F417 > 0, UnstructuredArray2D<double>(sizes, columns), Bplastic);
}
