#pragma once
// The depth-law columns: the vertical layering of the grid generator for
// F 64 = 8, 11 (the default), 13, 38 and every value above 99.
//
// The number of grid levels at a grid point grows with its water depth by a
// power law (F 87) of the depth over MaxDepth, so deep water gets more layers
// than shallow water. Every column is hung from the water surface: its cells
// take the top slots of cellijk (slot znumber is always the top cell), at each
// corner the depth is cut into equal layers counted from the surface, and the
// bottom cell always reaches the bed. Columns of different heights are joined
// level by level from the top; their bottom cells are joined to each other and
// the deeper column's cells in between have a wall on that side.
//
// For each block whose auxKind is not 1, in block order: the cell, face and
// point ranges, the levels of nested blocks (F 238), the level counts
// (layersPerColumn), the water-edge cleaning (flagColumnsByDepthWindow), the
// cell counts (columnCellCount), pond removal (F 394), dropBadColumns, the
// G 13 regions, the cell numbers (rows from jfirst up, or from jlast down with
// F 165; consecutive up each column, the bottom cell kept in zval[i][j][0]),
// the steep-point and plane-correction variants of F 159 value 5, and the
// cells themselves through createCell, each taking over the west, south and
// bottom faces of the cells made before it.
//
// What the caller (the grid generator) has done before: MaxDepth and the F 94
// depths set, the structured work tables (antlin, ant, cellijk, StepFlag) and
// the per-cell and per-face links cleared, the counts NoCells, NoSurfaces and
// NoPoints set to 0. When zval[i][j][0] still holds the bottom cells of the
// previous grid, they are moved into oldbottomcell first (and zval[i][j][0]
// cleared); a caller that has moved them already leaves zval[i][j][0] at 0.
//
// Where faces made by different neighbours meet at a corner, the cell sweep
// can leave two points at the same place for what is one corner of a cell
// (beside a wall between columns of different heights, or at the inner corner
// of a wet area whose diagonal column is dry). After each block such points
// are made one, so that every face's corner points are the corners of the
// cells it belongs to; points that no face connects stay separate.
//
// Returns 0, or the negative result of createCell when a capacity of F 65 is
// reached (minus the largest of NoCells, NoSurfaces and NoPoints, the message
// already in "zidido"); the block being built then keeps its last cell, face
// and point unrecorded, and nothing further is built. CellRequestInvalid
// (cell_creation.h) when the grid arrays do not exist.
//
// A block whose columns do not lie in the structured tables of G 1 gets a
// message in "zidido" and no cells (its ranges stay empty). With F 371 above 50
// the columns of block 1 with a lowest water level keep a cell.
int buildDepthLawColumns();

struct GridBlock;

// Shared with the other layerings that build a block in the same sweep.

// True when side `side` (1 s, 2 e, 3 n, 4 w) of column (i, j) lies on the
// edge of block b: s in its first row, e in its last column, n in its last
// row, w in its first column.
bool atBlockEdge(const GridBlock& b, int side, int i, int j);

// The west, south and bottom faces of the cell being made (cell number
// `cell`, the n-th of column (i, j) counted from its bottom) that neighbours
// built before it made: PendSurf is cleared and those faces are entered. A
// face is taken over only from a neighbour in PendCell that names this cell
// back on that side and whose face has no second cell yet, and the west and
// south faces only inside the block (i above ifirst, j above jfirst).
void takeOverBuiltFaces(const GridBlock& b, int i, int j, int n, int cell);

// After a block's cells are made: the points of the block that stand at one
// place and are one corner of a cell through the faces around it become one
// point, and the remaining points of the block are numbered on without gaps.
void joinCoincidentCorners(int firstCell, int firstFace, int firstPoint);
