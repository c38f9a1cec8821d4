#pragma once
// Joining blocks: where two blocks touch, each first has boundary faces of its
// own along the common edge. These operations turn such edges into interior
// connections.
//
// connectBlockColumns finds, for a free side of a top cell, the free side of
// another top cell whose two bottom corners coincide with it in plan, and
// links the two columns cell by cell from the top down: neighbour entries on
// both sides, both faces naming both cells, and the two faces recorded as a
// pair in SurfacePairs. joinBlocksByArcLength joins a non-matching edge of
// blocks 1 and 2 (F 348) by arc length and level, and
// balanceBlockInterfaceFlux scales the face fluxes of that edge so that both
// sides carry the same total.
//
// Sides here are 1 s, 2 e, 3 n, 4 w (cell_creation.h).

// Results of connectBlockColumns.
constexpr int SideJoined = 1;
constexpr int NoMatchingSide = 0;
// The pair table is full: the side was linked, its pair could not be kept.
constexpr int SurfacePairTableFull = -47;

// Compares the segment A-B with the segment 1-2 in plan, with the tolerance
// F 191 (strict: a difference equal to it does not match). 1 when A lies on 1
// and B on 2, 2 when they lie the other way round, 0 otherwise.
int pointsCoincide(double xA, double xB, double x1, double x2, double yA, double yB, double y1, double y2);

// Joins the free side `side` (1..4) of `cell`, a cell without a cell above,
// whose two bottom corners are pointA and pointB (s: Cpoint1, Cpoint2; e:
// Cpoint2, Cpoint3; n: Cpoint3, Cpoint4; w: Cpoint4, Cpoint1), with the first
// matching free side of another top cell in FirstCell..LastCell. The two
// columns are linked level by level downwards; where one ends first and F 64
// allows columns of different heights (8 to 13, 30 to 40, above 99), the
// shorter column's bottom cell is joined with the longer column's bottom cell
// instead of the cell level with it.
//
// A level where either side has no face (a side the point-stack grids leave
// out because a vertical edge collapsed) is neither linked nor recorded.
//
// Every linked level records its two faces as the next pair of SurfacePairs:
// (face of the w or s side cell, face of the e or n side cell). The table holds
// pairs 1..F65_5-1. A join that finds it full keeps the links of its top level,
// walks no further and returns SurfacePairTableFull; NoSurfacePairs then stays
// at the last pair kept, and "zidido" gets "Error, increase 5th integer on F 65
// data set, now at: %d" once, for the first join refused since the table last
// had room.
//
// SideJoined, NoMatchingSide (nothing changed; also for a point, cell or side
// that cannot exist) or SurfacePairTableFull.
int connectBlockColumns(int pointA, int pointB, int cell, int side);

// The join pass of the grid generator: NoSurfacePairs = 0, the ranges
// FirstCell/FirstSurface = 1, LastCell = NoCells, LastSurface = NoSurfaces;
// with block connections (NoConnections above 0) every cell without a cell
// above is offered to connectBlockColumns on each of its sides s, e, n, w that
// is still free; NoSurfacePairsWritten = NoSurfacePairs; then, with F 348 above
// 0, joinBlocksByArcLength. Returns 0, or SurfacePairTableFull when a pair did
// not fit (the generation must then fail: the metrics would miss that join).
int runBlockJoinPass();

// Joins the non-matching edge between blocks 1 and 2 as F 348 says. With
// F 348 = 1 the last column line of block 1 is joined on its east side to the
// first column line of block 2 on its west side; with another value the first
// column line of block 2 on its east side to the last column line of block 1
// on its west side. Columns are paired by the arc length of their edge middles
// along the join lines (each A column takes the nearest B column), cells by
// level (each cell but the top one takes the nearest cell but the top one of
// the paired column). No pair is recorded in SurfacePairs. Nothing happens
// with fewer than two blocks.
void joinBlocksByArcLength();

// Scales the east-face fluxes of the A column line and the west-face fluxes of
// the B column line (the lines of joinBlocksByArcLength) so that both sides
// carry the mean of their two totals. Nothing changes when either total is
// below 1e-20 in size (a fresh field has no flux to balance).
void balanceBlockInterfaceFlux();
