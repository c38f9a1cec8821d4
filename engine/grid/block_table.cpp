/*
 * Keeps the shared table Blocks usable: it adds records, tells column loops which blocks and
 * columns count, and checks the numbering that blocks hand on to one another. Records 1 to
 * NoBlocks are the blocks; record 0 stands for the whole grid and is skipped by the loops here.
 * The check first proves that NoBlocks and the column extents are sound, because the later steps
 * index and count with them. It stops at the first broken rule and returns it as text, so an empty
 * string means success.
 */
#include "engine/grid/block_table.h"

#include <cstdio>
#include <string>

#include "engine/setup/zidido_log.h"
#include "engine/state/control_g.h"

int appendBlock(const GridBlock& block) {
    // The new record goes to index NoBlocks + 1, so MaxBlocks is itself a usable index and the
    // last append happens at NoBlocks = MaxBlocks - 1.
    if (NoBlocks < 0 || NoBlocks >= MaxBlocks)
        fatalError(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n");
    Blocks[NoBlocks + 1] = block;
    ++NoBlocks;
    return NoBlocks;
}

bool blockTakesPart(const GridBlock& block, ColumnWork work) {
    if (block.auxKind != 0) return false;
    return work == ColumnWork::Grid || block.noColumns == 0;
}

int blockColumnCount(const GridBlock& block) {
    return (block.ilast - block.ifirst + 1) * (block.jlast - block.jfirst + 1);
}

int blockOfColumn(int i, int j) {
    // The second bound keeps the search inside the table even if NoBlocks is too large. Where
    // blocks overlap, the lowest number wins.
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind != 0) continue;
        if (i >= block.ifirst && i <= block.ilast && j >= block.jfirst && j <= block.jlast) return b;
    }
    return 0;
}

void setWholeGridCellRange() {
    // This copies the count at the time of the call, so it has to be repeated when NoCells
    // changes.
    Blocks[0].cellstart = 1;
    Blocks[0].cellend = NoCells;
}

namespace {

// A range of one kind of entity, first..last. Both 0: not filled yet. A filled
// range starts right after the previous filled one (at 1 for the first) and
// may be empty (last = first - 1).
std::string checkRanges(const char* what, int GridBlock::*first, int GridBlock::*last, int count) {
    // With ranges 1..12, 0..0, 13..12 and 13..20, next goes 1, 13, 13, 13, 21: unfilled and empty
    // ranges do not move it. An empty first range is 1..0, which differs from unfilled.
    int next = 1;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.*first == 0 && block.*last == 0) continue;
        if (block.*first != next)
            return formatText("block %d: its %s start at %d, not right after the previous block's (%d)", b, what,
                          block.*first, next);
        if (block.*last < block.*first - 1)
            return formatText("block %d: its %s end at %d, before they start at %d", b, what, block.*last, block.*first);
        if (block.*last > count)
            return formatText("block %d: its %s end at %d, beyond the %d in the grid", b, what, block.*last, count);
        next = block.*last + 1;
    }
    return {};
}

bool bedColumnsNumbered() {
    // Numbering leaves a trace even without bed columns, since an empty first block then holds
    // 1..0.
    for (int b = 1; b <= NoBlocks; ++b)
        if (Blocks[b].firstbedcell != 0 || Blocks[b].lastbedcell != 0) return true;
    return false;
}

std::string checkBedColumns() {
    if (!bedColumnsNumbered()) return {};
    int next = 1;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.firstbedcell != next)
            return formatText("block %d: its bed columns start at %d, not %d", b, block.firstbedcell, next);
        // A block owning none must still carry its place in the sequence: after 1..15 it holds
        // 16..15, and the next block starts at 16.
        const int owned = blockHasBedColumns(block) ? blockColumnCount(block) : 0;
        if (block.lastbedcell != block.firstbedcell + owned - 1)
            return formatText("block %d: its bed columns end at %d, not %d", b, block.lastbedcell,
                          block.firstbedcell + owned - 1);
        next = block.lastbedcell + 1;
    }
    if (next - 1 != NoBedCells) return formatText("the blocks own %d bed columns, not the %d in use", next - 1, NoBedCells);
    return {};
}

bool sharesPointLines(const GridBlock& a, const GridBlock& b) {
    return a.ifirst - 1 <= b.ilast && b.ifirst - 1 <= a.ilast && a.jfirst - 1 <= b.jlast && b.jfirst - 1 <= a.jlast;
}

}  // namespace

std::string checkBlockTable() {
    if (NoBlocks < 0 || NoBlocks > MaxBlocks)
        return formatText("%d blocks in use, the table holds 0 to %d", NoBlocks, MaxBlocks);
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.ifirst > block.ilast || block.jfirst > block.jlast)
            return formatText("block %d: columns i %d..%d, j %d..%d are empty", b, block.ifirst, block.ilast, block.jfirst,
                          block.jlast);
        if (block.ifirst - 1 < 0 || block.ilast > G1 + 1 || block.jfirst - 1 < 0 || block.jlast > G1_2 + 1)
            return formatText("block %d: point lines i %d..%d, j %d..%d reach outside the grid arrays (0..%d, 0..%d)", b,
                          block.ifirst - 1, block.ilast, block.jfirst - 1, block.jlast, G1 + 1, G1_2 + 1);
    }
    for (int a = 1; a <= NoBlocks; ++a) {
        if (!blockHasBedColumns(Blocks[a])) continue;
        for (int b = a + 1; b <= NoBlocks; ++b)
            if (blockHasBedColumns(Blocks[b]) && sharesPointLines(Blocks[a], Blocks[b]))
                return formatText("blocks %d and %d share point lines", a, b);
    }
    if (std::string broken = checkRanges("cells", &GridBlock::cellstart, &GridBlock::cellend, NoCells); !broken.empty())
        return broken;
    if (std::string broken = checkRanges("faces", &GridBlock::firstsurface, &GridBlock::lastsurface, NoSurfaces);
        !broken.empty())
        return broken;
    if (std::string broken = checkRanges("points", &GridBlock::firstpoint, &GridBlock::lastpoint, NoPoints);
        !broken.empty())
        return broken;
    return checkBedColumns();
}
