#pragma once
// The wall terms of the equation being assembled (Equation 1, 2, 3 U, V, W;
// 5 k; 6 epsilon) for the cells first..last (inclusive): friction of the bed,
// the side walls and a rigid lid on the velocity component parallel to the
// wall, the k production and dissipation of wall cells and the fixing of
// epsilon at its wall value. A face is a wall when its FaceKind is -1.
//
// Wall cells get Cap = Csource = 0 first, so the caller's earlier terms of
// those cells are replaced; other cells keep what the caller assembled.
// Stores F16 = max(F16, 1e-6).
//
// Parallel use: every call writes only the cells of its own range. The
// thin-column pass (F 92 = 1), which treats a whole column from its bed cell,
// is done per cell from the cell's own column inside a parallel region, so a
// column cut by a chunk boundary is written by both chunks, each in its own
// cells, and the result is that of one serial call over the whole range.
// Called serially, a thin column whose bed cell lies in the range is treated
// up to its top, also above `last`.
//
// A negative or undefined k is taken as 0 where the wall terms take its root,
// and a divisor u+ (or y+) below 0.025 is raised to it, so no term becomes
// infinite or NaN; "zidido" says so once.
void wallLaws(int first, int last);

// Lets the warnings of wallLaws be written again.
void resetWallBoundaryWarnings();
