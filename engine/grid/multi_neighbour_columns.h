#pragma once
// The multi-neighbour columns of F 137 (entry point buildMultiNeighbourColumns
// in grid.h).
//
// The columns stand on the bed and use the slots 2..c+1 of cellijk (slot 1
// stays empty); the number of levels at a grid point grows with its depth by
// the depth law of layer_counts.h (capped at znumber), and a column gets one
// cell fewer than its corner with the most levels (at most znumber - 1). At a
// corner where columns of lo and hi cells meet, the lowest lo - 1 layers are
// equal slices of 1/lo of the depth, and the top slice is one cell in a column
// of lo cells and hi - lo + 1 equal sub-layers in a column of hi cells.
//
// Where a shorter column (c cells) meets a taller one (c' cells) in the same
// block, the top cell T of the shorter column faces the c' - c + 1 cells in
// the slots c+1..c'+1 of the taller one. Each of those has its own face
// towards T and names T as its neighbour and as the face's other cell; T lists
// them, in slot order, in CmultiCellS/E/N/W with the count in CmultiCountS/E/
// N/W, and its own face on that side is marked in FaceMultiLinked (its other
// cell is the middle entry of the list). T's plain neighbour on that side is
// the first listed cell.
//
// Box blocks (bedFromGeodata not 1) get no cells. Returns 0, or the refusal of
// createCell when a capacity of F 65 runs out (the lists are then not built);
// CellRequestInvalid when the grid arrays do not exist.

// The fraction of the depth (0 at the bed, 1 at the water surface) of the
// bottom (`top` false) or top boundary of the cell in slot k of a column of c
// cells, at a corner of `levels` levels where columns of lo to hi cells meet.
double multiNeighbourCornerFraction(int levels, int lo, int hi, int c, int k, bool top);
