#pragma once
// Carrying the flow solution onto a regenerated grid.
//
// When the surface or the bed moves, the grid is generated again: the bed
// columns keep their numbers, but the number, heights and numbering of the
// cells in each column change, and columns fall dry or become wet. The old
// grid is described by the previous-grid copies: per cell the solution
// (Cxvel_old ... Cepsilon_old, CinvAp_old, Cconc_old) and the vertical
// positions (Cz_old or Ckdist_old, by the F 147 interpolation method), per bed
// column Bcell_old, Bnocells_old and ColumnDepth_old.

// Does nothing unless InterpolationPending is 1. Carries U, V, W, pressure,
// k, epsilon, CinvAp and the suspended concentrations column by column from
// the old cells onto the new ones (by the F 147 method where the cell count
// changed), fills the columns that became wet from their neighbours (the F 147
// extrapolation variant), checks the result (F 490), sets the soil and slide
// columns (F 236, F 339), keeps the sediment of columns that fell dry (F 417),
// makes the previous-grid copies equal to the new solution, smooths the bed
// pressure (F 554) and waits while PauseFlag is 40.
//
// Old-grid counts are checked against the cell arrays first: a column whose
// old cells would lie outside them is filled as a newly wet column instead
// (with a warning in "zidido"). An interpolation method other than 0, 1 and 2
// interpolates by cell index (method 1), with a warning.
void InterpolateGrid();

// The three ways of filling a column that has cells now and had none before
// from up to four side neighbours of its bottom cell; the third F 147 value
// chooses one (2, 3, 4: B; 5: C; any other: A). A: the neighbouring grid
// columns' old bottom values, over F 147 passes. B: the current values of the
// bottom cell's neighbour cells, in rounds of a forward and a backward pass
// until a round fills no column. C: as B, from the bottom cells of the
// neighbouring grid columns; columns still without pressure afterwards take
// the mean bottom pressure of their i line in block 1.
void extrapolateNewCellsA();
void extrapolateNewCellsB();
void extrapolateNewCellsC();

// With the debug letter D in F 1: reports newly wet columns left without
// pressure and too high pressure gradients (above the second F 490 value) at
// their bottom cells in "zidido". The run goes on.
void checkPressureExtrapolation();
