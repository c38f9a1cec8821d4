#pragma once
// The corner-fraction column grids: F 64 = 10 and 12 (buildCornerFractionColumns
// in grid.h), and what the terraced grid of F 64 = 9 (buildSteppedColumns)
// shares with them.
//
// Each grid point gets a number of levels from its water depth, each column
// one cell less than the most levels among its four corners. The cells hang
// from the water surface (the top cell in slot znumber) and every corner
// places its own levels at equal fractions of its own depth, counted from the
// surface down; a corner with fewer levels than the column has cells squeezes
// the surplus cells to zero height just above its bed, and the bottom cell
// always reaches the bed. Columns of different heights are joined level by
// level from the top; their bottom cells are joined to each other and the
// deeper column's cells in between face a wall.
//
// F 64 = 10 counts the levels with the single threshold F 86 and moves the dry
// corners of the bottom cells at the water's edge along the cell edges towards
// the wet ones (by at most the fraction F 89 of the edge). F 64 = 12 counts
// them with the two F 94 thresholds and keeps two neighbouring single-cell
// columns apart where the water over their common edge is shallower than
// F 86.
//
// Box blocks (bedFromGeodata not 1) get nLevels equal layers below topLevel.
#include "engine/grid/fixed_level_columns.h"

struct GridBlock;

// The depth fractions (0 the surface, 1 the bed) of the bottom and the top of
// the cell in slot k at a corner of `levels` levels; `bottomCell` for the
// lowest cell of its column. Fractions within 1e-5 of 1 become 1 and those
// below 1e-10 become 0.
struct CornerFractions {
    double bottom = 0.0, top = 0.0;
};
CornerFractions cornerFractions(int levels, int k, bool bottomCell);

// The level at depth fraction f of a point with these bed and water levels;
// a dry point (water below bed) gives its water level.
double levelAtFraction(double f, double bed, double water);

// The level counts of the points of a bed block (ifirst-1..ilast by
// jfirst-1..jlast): cellijk[i][j][1..znumber] cleared, and antlin 1 where the
// depth d lies below `first`, 2 where it lies below `second`, else
// 2 + trunc((d / CurrentMaxDepth)^exponent (znumber - 2)), at most znumber
// (the points capped are noted in `capped`); d / CurrentMaxDepth counts as 0
// when no point is wet.
void cornerLevelCounts(const GridBlock& b, double first, double second, double exponent, NotedPoints& capped);

// The levels and cell counts of a buildable box block: every point gets
// nLevels + 1 levels from topLevel - thickness (zval[..][..][1]) to topLevel,
// every column nLevels cells, so that the corner fractions cut it into equal
// layers. False (after a line in "zidido") for a box block that cannot be
// built.
bool boxBlockCounts(const GridBlock& b, int number);

// The side neighbour (1 s, 2 e, 3 n, 4 w) of the cell in slot k, the n-th of
// the c cells of column (i, j) counted from the bottom: none on the block
// edge or beside a column without cells, the same slot beside a column of as
// many cells or across a step (`step`), the other column's bottom cell for the
// bottom cell, the same slot where the other column is deeper or the cell
// lies above the height difference, else none (a wall beside the shallower
// column).
int cornerFractionNeighbour(const GridBlock& b, int side, int i, int j, int k, int n, int c, bool step);
