#pragma once
// The bed columns: one vertical column of cells standing on the bed for each
// grid column (i, j) of each block that has bed columns (auxKind 0 and
// noColumns 0), numbered 1..NoBedCells block by block, i outer and j inner.
// Every grid column of such a block is a bed column, a dry one too (its
// bottom cell and cell count are then 0).
//
// Per bed column b: Bkooi, Bkooj (its grid column), Bcell (bottom cell),
// Bnocells (cell count), ColumnDepth (2 x the sum of Ckdist over its cells),
// Barea (from ColumnArea). Per grid column: pointbed[i][j] = b. Per cell:
// Cbedcell[c] = the bed column of the cell's column.

// Numbers the bed columns (when NoBedCells is 0 on entry; a call with columns
// already numbered keeps the numbering), links every cell to its column,
// counts the cells and sums the depth of each column, and completes a pending
// grid change: carries the solution onto the new cells (InterpolateGrid),
// rebuilds the discharge-group faces and lists the bed columns under the
// discharge faces (F 394). Waits while PauseFlag is 5 (on entry) and while it
// is 6 (after the transfer), releasing the engine-state mutex meanwhile.
//
// Needs on entry: the cells with their Ccellt links, Ckdist, zval[i][j][0] as
// the bottom cell of each column, ColumnArea. A grid whose counts or links do
// not fit the arrays (cells beyond the cell arrays, bed columns beyond their
// room, a block outside the grid lines of G 1, a column whose links leave the
// grid or run in a loop) ends the process with -1 after a line in "zidido".
void BedMake();

// Makes, zeroed, each previous-grid and bed-column table that the numbering
// and the transfer fill, when its option holds and it does not exist yet (an
// option switched on after the allocation). An array that cannot be obtained
// stays empty, the step that needs it is left out, and "zidido" names it.
void makeBedColumnArrays();
