#pragma once

// --- Solver range -----------------------------------------------------------

// Sets the cell range FirstCell..LastCell and the face range
// FirstSurface..LastSurface (metric_arrays.h) that assembly and solver sweeps
// cover: unchanged while F 152 (multilevel runs) is non-zero; else the whole
// grid, the grid without a soil block appended at the end of the block table,
// or the envelope of the blocks that G 25 selects. A G 25 list that selects no
// block of the grid is an input error: the process ends with 1 after a line in
// "zidido".
void setSolverRange();

// The bed column of the slide block (block 2) that carries the label of slide
// table entry `entry` (SlideLabel) and whose column top (Cz + Ckdist of its top
// cell in block 2) lies nearest to `level`; the lowest-numbered one on equal
// distance. 0 when no column of block 2 carries that label.
int findBedCellNearestLevel(int entry, double level);
