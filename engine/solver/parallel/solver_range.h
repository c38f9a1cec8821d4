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

// The range of the slide step's flow on the soil block (the last block of the
// table marked as soil): without sediment the G 25 selection that the slide
// step makes (setSolverRange), in the sediment computation the soil block's
// cells directly (from the top of its first layer of columns when F 339 is
// set) and its faces. Without a soil block, setSolverRange. The parts of a
// slide solve that form the range again (a grid regenerated inside the
// water-flow driver, the pressure predictor of F 171) take this one.
void setSlideSubgridRange();

// The bed column of the slide block (block 2) that carries the label of slide
// table entry `entry` (SlideLabel) and whose column top (Cz + Ckdist of its top
// cell in block 2) lies nearest to `level`; the lowest-numbered one on equal
// distance. 0 when no column of block 2 carries that label.
int findBedCellNearestLevel(int entry, double level);
