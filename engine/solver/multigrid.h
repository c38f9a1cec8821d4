#pragma once
// Depth-integrated cells: the two-dimensional block (one real cell per water
// column, engine/grid/grid.h) and the multigrid levels (coarse cells with
// neighbour links and equation coefficients only), the solver of the coarse
// cells and the depth-integrated solution of an equation on them.
//
// Coarse cells are numbered after NoCells without changing it: level 1 (one
// cell per water column) first, then each coarser level as one contiguous
// range. Their records in the block table follow NoBlocks: Blocks[NoBlocks + L]
// for level L (auxKind 2, noColumns L + 1), NoBlocks unchanged. CoarseCells
// holds per cell [parent, child1 .. child4]: for a level-1 cell child1 and
// child2 are the bottom and top cells of its column, for a coarser cell the
// south-west, north-west, north-east and south-east cells of the level below;
// a 3-D cell's parent is its column's level-1 cell.

// The level bound: levels 1 .. MultigridTop - 1 exist.
extern int MultigridTop;

// Slots of CoarseCells records.
enum CoarseSlot { CoarseParent = 0, CoarseChild1 = 1, CoarseChild2 = 2, CoarseChild3 = 3, CoarseChild4 = 4 };

// The record of level 1 of the multigrid levels: the first record after
// NoBlocks when the levels are built (auxKind 2); 0 when there are none.
int multigridLevel1Record();

// Relaxes the current equation on the coarse cells first..last (four
// horizontal neighbours; the second-order form adds the second neighbours)
// with `sweeps` sweeps: F 164 = 27 Jacobi pairs in one region; F 164 = 29, 30
// or 33 on more than 301 cells (first-order form) Jacobi pairs in two regions
// per sweep; otherwise serial symmetric Gauss-Seidel in place, or, with the
// multi-neighbour lists of F 137, one forward and one backward pass whatever
// the sweep count.
void solveCoarseCells(int first, int last, int sweeps);

// Solves the cells of block record `record` in F 206 chunks of
// (cellend - cellstart + 1) / F 206 cells (the last chunk to cellend), each
// chunk by the serial sweeps with `sweeps` passes; a neighbour in another
// chunk is read as it stood at the start of the half pass. F 206 of 0 or 1
// gives the serial sweeps over the whole record.
void solveCoarseCellsInChunks(int record, int sweeps);

// One column-wise tridiagonal sweep of the current equation over the solver
// range (1..NoCells for a second-order equation), the whole range being one
// line in cell-number order with the horizontal neighbours frozen.
void sweepBlockTdma();
// One tridiagonal sweep up every water column of five cells or more of the
// blocks with noColumns 0; shorter columns are left as they are.
void sweepAllBlocksTdma();
