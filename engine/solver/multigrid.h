#pragma once
// Depth-integrated cells: the two-dimensional block (one real cell per water
// column, engine/grid/grid.h) and the multigrid levels (coarse cells with
// neighbour links and equation coefficients only), the solver of the coarse
// cells and the depth-integrated solution of an equation on them.
//
// The coarse cells and their level records: engine/grid/multigrid_levels.h.
#include "engine/grid/multigrid_levels.h"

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
