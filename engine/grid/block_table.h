#pragma once
// Working with the block table (engine/state/blocks.h): appending a block, the
// loops every reader follows, and the rules every writer keeps.
#include <string>

#include "engine/state/blocks.h"
#include "engine/state/grid.h"

// Appends `block` as block NoBlocks + 1, raises NoBlocks and returns the new
// block's number. The table holds 99 blocks: a 100th is refused, the table is
// left as it was, and the process ends with -44 after "Error in allocation of
// blocks: increase 2nd integer on G 1 data set" in "zidido".
int appendBlock(const GridBlock& block);

// Which blocks a column loop visits: every ordinary three-dimensional block
// (auxKind 0) for grid work; for bed-column work also only blocks whose
// noColumns is 0.
enum class ColumnWork { Grid, Bed };
bool blockTakesPart(const GridBlock& block, ColumnWork work);

// True when the block owns bed columns (auxKind 0 and noColumns 0); every
// other block gets lastbedcell = firstbedcell - 1.
inline bool blockHasBedColumns(const GridBlock& block) { return blockTakesPart(block, ColumnWork::Bed); }

// Number of columns of a block: (ilast - ifirst + 1)(jlast - jfirst + 1).
int blockColumnCount(const GridBlock& block);

// The column loop of the engine: blocks 1..NoBlocks that take part, i from
// ifirst to ilast (outer) and j from jfirst to jlast (inner). This order
// numbers the bed columns. visit(b, i, j) is called for each column.
template <class Visit>
void forEachBlockColumn(ColumnWork work, Visit&& visit) {
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (!blockTakesPart(block, work)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) visit(b, i, j);
    }
}

// The ordinary block (auxKind 0) whose columns hold column (i, j); 0 when no
// block does.
int blockOfColumn(int i, int j);

// Record 0 describes the whole grid: cells 1..NoCells. Set when the flow is
// initialised.
void setWholeGridCellRange();

// Checks the rules every writer of the table keeps, against the structured
// array sizes of G 1 and the grid counts: NoBlocks within 0..99; for each block
// ifirst <= ilast, jfirst <= jlast and its point lines inside the structured
// arrays; ordinary blocks share no point line; the cell, face and point ranges
// of the blocks that have them are contiguous and follow one another in block
// order from 1, within NoCells, NoSurfaces and NoPoints; once the bed columns
// are numbered, each block with bed columns owns one per column, numbered on
// from the block before, and every other block owns none. Returns the first
// rule broken, in words, or an empty string when the table keeps them all.
std::string checkBlockTable();
