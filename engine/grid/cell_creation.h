#pragma once
#include "engine/state/grid.h"  // SideCode
// Making the hexahedral cells of the unstructured grid one at a time.
//
// A builder numbers the cell itself, describes it through the pending globals
// below and calls createCell (or createCellAt). The cell takes over the faces
// that already built neighbours made (PendSurf above 0), with their corner
// points, and appends the faces and points still missing. So neighbouring
// cells share one face and one point per corner without any search. A block is
// built as a sweep in which every cell takes over the west, south and bottom
// faces of the cells built before it and leaves its east, north and top faces
// for the cells built after it.
//
// Sides are numbered 1 s, 2 e, 3 n, 4 w, 5 b, 6 t. Corner 1 of a cell in
// column (i, j) lies at grid point (i-1, j-1) (south-west), 2 at (i, j-1), 3 at
// (i, j), 4 at (i-1, j); corners 5 to 8 are the top corners above 1 to 4.
//
// A cell is Fcell1 of the faces it makes on its e, n and t sides and Fcell2 of
// those on its s, w and b sides (the other entry stays 0, a boundary, until a
// neighbour takes the face over). Ftype1 and Ftype2 are left to the metrics.

// Corner numbers (1..8) of the slots Fpoint1..Fpoint4 of a face on each side,
// indexed [side][slot 0..3]; row 0 is unused. The layout is the same for every
// face of the grid, whichever operation made it.
extern const int FaceCornerLayout[7][4];

// The pending description of the next cell; element 0 of each array is unused.
// PendX/Y/Z[1..8]: coordinates of corners 1 to 8, used only for corners that
//   get a new point.
// PendCell[1..6]: neighbour cell on sides s, e, n, w, b, t (0 = none).
// PendSurf[1..6]: face to take over on each side; above 0 an existing face made
//   by a neighbour, 0 (or below) asks for a new face.
extern double PendX[9];
extern double PendY[9];
extern double PendZ[9];
extern int PendCell[7];
extern int PendSurf[7];

// Results of the two operations. A refused cell leaves the grid as it was.
constexpr int CellMade = 0;
// A cell number below 1, a face to take over that does not exist, or a column
// or level outside the grid tables.
constexpr int CellRequestInvalid = -1;

// Makes cell n (n is chosen and counted by the caller; NoCells is not changed)
// from the pending globals: fills its corner, face and neighbour entries,
// takes over the pending faces and appends at most six faces and eight points.
//
// Before anything is written, the cell is refused when it would take a count
// to its capacity minus 1 or beyond (n against MaxCeller, NoSurfaces + 6
// against MaxFlater, NoPoints + 8 against MaxPoints), so no array is ever
// written past its end: "zidido" gets the four lines of the capacity message
// and the result is minus the largest of NoCells, NoSurfaces and NoPoints (at
// least 1). A request that names a face or cell that cannot exist returns
// CellRequestInvalid with a line in "zidido". CellMade otherwise.
int createCell(int n);

// The same for the cell at level k of column (i, j), with two extra reuses:
// the top corners of a cell whose west or south neighbour column starts one
// level higher come from that column's cell at level k+1, and with F 64 = 2
// the corners of a cell whose south or west column has a point at the same
// height there, and a cell without a cell below makes its bottom face first
// (and collapses its zero-height vertical edges). Reads cellijk, znumber, F64.
// New points follow the order of the face slots, not of the corner numbers.
int createCellAt(int n, int i, int j, int k);

// Writes the capacity message of the unstructured arrays to "zidido" (the
// status text says when the log cannot be opened) and returns minus the
// largest of NoCells, NoSurfaces and NoPoints, at least 1. Grid builders that
// find a capacity exhausted end with this code.
int reportUnstructuredCapacity();
