#pragma once
// What the bed-stacked (F 64 = 3, 4, 33) and step-point (F 64 = 7, 37)
// layerings share: the level counts of a block's points by the depth law, and
// the corner laws, which are exposed for checking by hand.
#include "engine/grid/fixed_level_columns.h"

struct GridBlock;

// For the points ifirst-1..ilast by jfirst-1..jlast (j outer): clears
// cellijk[i][j][1..znumber] and sets antlin from the depth d (water level
// zval[znumber] minus bed zval[1]): 1 when d < F94, 2 when d < F94_2, else
// 2 + trunc((d / CurrentMaxDepth)^F87 (znumber - 2)), where d / CurrentMaxDepth
// counts as 0 when no point is wet (CurrentMaxDepth 0). A point that would
// need more than znumber levels (deeper than CurrentMaxDepth, possible in a
// block the largest depth leaves out) gets znumber and is noted in `capped`.
// On a regeneration a point keeps its count of the grid before while a depth
// within LevelCountBand of d still gives it (as layersPerColumn does).
void depthLawLevels(const GridBlock& b, NotedPoints& capped);

// One "zidido" line for the points capped during a generation, naming the
// first; nothing when none was.
void reportCappedLevels(const NotedPoints& capped);

// The level of a boundary with `below` layers beneath it at a corner of
// `levels` levels, counted from the bed; keepLayerBelowWater raises the
// fraction to at least one layer (F 64 = 4, when the corner has more than 2
// levels). Never above the water level; a dry corner gives its water level.
double bedStackedBoundary(int levels, int below, double bed, double water, bool keepLayerBelowWater);

// The level of the boundary with `above` cells above it at grid point (i, j)
// under the step-point layering, the bottom or the top boundary of a cell
// (columnBottom: the bottom of its column's lowest cell). At a step point
// (StepFlag 1) of at least 2 levels the layers go on below the bed; at any
// other point a bottom boundary beyond its layers marks it StepFlag -1, and
// the boundaries there stay at its lowest inner level from then on. A dry
// corner gives its water level.
double stepPointBoundary(int i, int j, int above, bool bottom, bool columnBottom);
