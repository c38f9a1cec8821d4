#pragma once
// Contour lines of one level through the columns of one grid block.
//
// The values stand at the grid points (`plotval`); each wet column (i, j),
// spanning grid points i − 1..i and j − 1..j, is split along its south-east to
// north-west diagonal into triangle 0 (south-west, south-east, north-west
// corners) and triangle 1 (north-east, south-east, north-west). A line is
// followed from triangle to triangle through the points where it crosses
// their edges; the positions come from the corner points of the columns'
// cells, so the lines follow the real cell geometry. A line ends where it
// leaves the wet area, continues into the neighbouring block's columns
// across a block interface, and ends where it meets a NaN value.
//
// The tracer only reads the engine state (apart from the visited flags in
// `contourVisited`) and knows nothing of windows: the lines go to a sink,
// which the drawings turn into splines.
#include "engine/state/blocks.h"

// The longest line: a line is cut after this many points.
constexpr int ContourLinePoints = 1000;

struct ContourPixel {
    int x = 0;
    int y = 0;
};

// Where a point (x, y) in metres lands: X = (x − xmin) × s + offsetX and
// Y = −(y − ymin) × s − offsetY + windowHeight, kept in floating point until
// the final point is truncated toward zero.
struct ContourTransform {
    double xmin = 0.0;
    double ymin = 0.0;
    double s = 1.0;
    int offsetX = 0;
    int offsetY = 0;
    int windowHeight = 0;
};

class ContourLineSink {
public:
    virtual ~ContourLineSink() = default;
    // One traced line of `count` points (at least 2); the points are only
    // valid during the call.
    virtual void line(const ContourPixel* points, int count) = 0;
};

// The cell of column (i, j) as `zval`[i][j][0] holds it: 0 when the column
// has no cell, when the number is no cell of the grid, or when the column
// lies outside the structured arrays (i = 1..G1 + 1, j = 1..G1_2 + 1).
int contourColumnCell(int i, int j);

// The neighbour of cell c on one side (`Ccells`, `Ccellw`, ...): 0 when c or
// the neighbour is no cell of the grid, or the side's array does not exist.
int contourNeighbour(const int* side, int c);

// Clears the visited flags of every column of the structured grid (i =
// 0..G1 + 1, j = 0..G1_2 + 1). Called before the first block of each level.
void clearContourVisited();

// Traces every line of `level` in `block` and hands each line of two or more
// points to `sink`. Marks the triangles it passes as visited, also in other
// blocks that a line runs into, so that a block traced later for the same
// level does not draw them again. At most as many lines as the block has
// cells. The caller holds the engine state.
void traceContourLines(ContourLineSink& sink, double level, const GridBlock& block, const ContourTransform& transform);
