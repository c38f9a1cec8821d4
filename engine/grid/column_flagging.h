#pragma once
// Cleaning the level counts of grid points (antlin) and the cell counts of
// columns (ant) near the shore before the cells of a block are made. The plain
// layering law gives ragged results there: lone points with one level between
// deep points, wet columns joined to the rest at one corner only, columns
// whose corners are all but dry. The rules below, switched on one by one by
// the control file, clean those counts and in places lower or raise bed
// levels (zval[i][j][1]) or clamp water levels. No cell is made here.
//
// Column (i, j) has the corner points SW (i-1, j-1), SE (i, j-1), NE (i, j),
// NW (i-1, j) and the side neighbours E (i+1, j), W (i-1, j), N (i, j+1),
// S (i, j-1). A column is wet when ant > 0; dropping it sets ant to 0. The
// depth of a point is its water level minus its bed level. A block's points
// are ifirst-1..ilast by jfirst-1..jlast, its interior points
// ifirst..ilast-1 by jfirst..jlast-1.
//
// Points and columns beyond the structured tables (the rules look up to two
// lines past a block) count as dry points without levels: antlin 0, depth 0,
// no cells, no cells in the previous grid; they are never written.
//
// The second generator's depth-law level counts (LayerLevels, kept only when
// F 488 is above 0) follow antlin where the rules say so.

// Adjusts antlin, LayerLevels and bed levels of the points of one block by
// the rules that F 528, F 383, F 508, F 159 (second and fourth values), F 183,
// F 64 = 114 and F 488 select. With the defaults only lone points (more than
// one level, every side neighbour at most one) are reset to one level.
void flagColumnsByDepthWindow(int ifirst, int ilast, int jfirst, int jlast);

// For the interior columns of every block with auxKind not 1: a wet column
// whose corner lies against three dry columns passes the level count of the
// opposite corner, when that is at most 2, on to that corner (antlin and
// LayerLevels each take the smaller value).
void copyColumnCornerTypes();

// Drops columns of one block and adjusts bed and water levels by the rules of
// F 64 (111 to 113), F 380, F 159 (all values) and F 391, F 430, F 529, F 495.
// With the defaults a wet column with at most one connection to the rest of
// the wet area is dropped (30 passes), then columns without any connection.
void dropBadColumns(int ifirst, int ilast, int jfirst, int jlast);
