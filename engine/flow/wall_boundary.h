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
// The wall law is chosen by F 15: 0 rough walls (F 16 for the sides and the
// lid, Croughness for the bed), 11 k fixed from the rough law, 5 smooth
// walls, 8 transitional roughness from Croughness, 9 the same with the bed
// law corrected for flow through the bed, 19 smooth sides with a rough bed
// and lid; other values leave wall cells cleared. F 305 = 1 and 2 use the
// indexed loops of the per-cell wall functions instead; the second spreads
// the implicit bed friction over the cells of the bed-form layer
// (BbedformHeight), each cell taking its share from its own column, so that
// a call writes only the cells of its range.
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

// Which cells have a wall side (a face above 0 of FaceKind -1 on any of the
// six sides), one entry per cell number, where the caller keeps them for the
// present grid; nullptr (the default) lets wallLaws find them itself. Set it
// outside parallel regions and back to nullptr after the assembly.
void useWallCells(const unsigned char* walled);

// Finds the cells with a wall side for the momentum wall terms, when the
// grid has changed since they were found last; outside parallel regions only
// (inside one it does nothing, and wallLaws passes over every cell of its
// range where the cells are not current).
void keepWallCellList();

// Lets the warnings of wallLaws be written again.
void resetWallBoundaryWarnings();

// The wall terms of the five-variable set of the coupled driver (rows 0..4 of
// FiveInvCap and Csourcem: U, V, W, k, epsilon) over FirstCell..LastCell, the
// rough-wall law for every row at once. Wall cells are cleared in all five
// rows first; then each wall face, in the order e, w, s, n, t, b, adds with
// its own distance y and u+ (y+ below 11.63 with F 397 = 3, else
// max(F 139, 2.5 ln(30 y / ks)), ks = F 16 for the sides and the lid and
// Croughness for the bed): the friction to U, V and W (a side wall acts on
// U and V only), the k terms, and the fixing of epsilon at its wall value
// (1e30 per face, so a cell with several walls takes their mean). Stores
// F16 = max(F16, 1e-4).
void wallLawsFast();
