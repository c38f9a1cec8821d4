#pragma once
#include <functional>
#include <string>
// The grid editor's operations on the plan-view grid of one block.
//
// Each operation works on the block EditBlock (0 is taken as block 1 and
// EditBlock becomes 1), on its grid points i = ifirst-1..ilast and
// j = jfirst-1..jlast: x and y (xval, yval), the bed level zval[i][j][1] and
// the water level zval[i][j][znumber]. The outermost point lines are the
// block's edges, the others its interior points.
//
// Fixed points are the W 6 fixpoints (W6, W6_2, 1..NoFixpoints) and the
// end points (iA, jA) and (iB, jB) of every block connection; the operations
// that honour them never move them.
//
// When F 308 is 2 or more, point line ifirst-1 belongs to the neighbouring
// process: the operations then start one line later in i and treat line
// ifirst as the block's first line.
//
// A block that does not exist or whose points leave the structured arrays of
// G 1 is left alone, and the status line says so.
//
// The operations change the grid arrays that the computations use: the
// caller holds the engine-state mutex (engine/state/engine_lock.h) while one
// runs.

// Places the points of the four edges linearly in the index between
// consecutive fixed points of each edge: the edges j = jfirst-1 and j = jlast
// (from the first line in i to ilast), the edge i = ifirst-1 (only when F 308
// is 0 or less) and the edge i = ilast. Changes x, y, bed and water level.
void interpolateBlockEdges();

// On every interior i line, places the points linearly in j between the
// line's anchors: its first point, its fixed points in order of j, its last
// point. Changes x, y, bed and water level.
void interpolateLinesJ();

// Places every interior point linearly in i between the first and the last
// point line of the block, fixpoints included. Changes x, y and the bed
// level; the water levels stay.
void interpolateLinesI();

// Smooths the interior points that are not fixed with 21 relaxed sweeps of
// the elliptic grid equations, attracted by the W 7 records (kinds 0 to 3:
// towards point (i0, j0) in i or in j, towards line i = i0, towards line
// j = j0). Changes x and y only, within the block's coordinate range; fills
// pcontrol and qcontrol. A point whose neighbours give it no area (collapsed
// lines, a new block before its edges are placed) keeps its place.
void smoothGridElliptic();

// Places every interior point at the mean of its linear interpolation in i
// (between the first and the last point line) and its linear interpolation
// in j (between the first and the last point column). Changes x, y and the
// bed level; fixpoints are not kept, the water levels stay.
void interpolateTransfinite();

// Smooths the interior points that are not fixed with 501 sweeps in place:
// each point becomes the mean of its four diagonal neighbours (i-1, j-1),
// (i-1, j+1), (i+1, j-1) and (i+1, j+1). Changes x and y only.
void smoothGridLaplace();

// When the last two fixpoints lie on one grid line, places the points
// strictly between them linearly along that line (x, y, bed level) and
// appends them to the fixpoints in increasing index. Nothing happens with
// fewer than two fixpoints or when the two are not on one line. When the
// points do not fit the fixpoint table (FixpointCapacity) or leave the
// structured arrays, nothing is changed and the status line says why.
void fillLineBetweenFixpoints();

// Writes the grid points of block 1 (i outer, j inner) to "koordina.new"
// ("koordina.mpi%d.new" with F 308, numbered by F 308) and to "koordina.si1".
// Returns the number of the two files that could not be written (0 when both
// were).
int writeKoordinaNew();

// Why the grid editor may not put point (i, j) at (x, y) with the bed level
// `bed` and the water level `water`: a value beyond the bounds of the grid
// files (grid_point_bounds.h), or a position that folds a cell of a block
// that holds the point (its plan area turns over, or two of its sides
// cross), as the grid metrics would then find a cell of no volume. Empty
// when the point may go there. The caller holds the engine-state mutex.
std::string pointMoveRefusal(int i, int j, double x, double y, double bed, double water);

// Runs `change` (Sides, Elliptic, Transfinite: a command that moves many
// points at once) and keeps its result only when it folds no cell of any
// block: a cell whose plan area turns against its block's (the sum of the
// block's cell areas before), or whose sides come to cross. A folded cell
// makes the grid metrics stop on a cell of no volume. Otherwise every point
// (x, y, levels) and the elliptic control functions are put back as they
// were, and the refusal names the first folded cell:
// "<command> would fold cell (i,j) of block b". Cells without area before
// (a block whose points are not placed yet) are not judged. Empty when the
// result was kept. The caller holds the engine-state mutex.
std::string changeWithoutFoldingCells(const char* command, const std::function<void()>& change);
