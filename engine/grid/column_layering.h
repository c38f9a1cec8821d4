#pragma once
// How many grid levels each grid point and how many cells each column of a
// block gets, and the grid tables around a grid generation: the depth limits
// of the layering law, the reset before the second generator builds, the list
// of cells on the edges of nested blocks, and the pair codes of wedge cells.
//
// Depth at grid point (i, j): zval[i][j][znumber] - zval[i][j][1]. Column
// (i, j) has the corner points (i-1, j-1), (i, j-1), (i, j), (i-1, j).
#include <algorithm>
#include <cmath>

#include "engine/state/structured_grid.h"

// Per-cell marker of the coarse-level and boundary-listing machinery (0 for
// ordinary cells, 2 for the cells of nested blocks). It is not among the
// arrays the engine allocates; ensureCmark makes it (MaxCeller zeroed
// entries) on first use and again when MaxCeller changes. Null until then.
extern int* Cmark;
bool ensureCmark();

// The depth limits F 94 from the grid size, for a user who gave a negative
// first value: with A the largest ColumnArea over the columns of the blocks
// whose noColumns is 0, F94_2 = 0.1 sqrt(A) and F94 = 0.05 F94_2. With the
// debug letter D in F 1, "zidido" gets "Computed F 94 parameters to %lf %lf".
void computeF94();

// The layering law over the points of a block (ifirst-1..ilast,
// jfirst-1..jlast): clears cellijk[i][j][1..znumber] and sets antlin from the
// depth d: 1 when d < F94, else 2 when d < F94_2, else
// 2 + whole part of min((d scale)^F87 (znumber-2), znumber-2).
// On a regeneration a point keeps its count of the grid before (the table
// PreviousLevels, which this records) while its bed stays where it was and a
// depth within LevelCountBand of d (a share of d; on many levels half a level
// of the law, 0.5 / (count - 2) of d, where that is less) still gives that
// count, so a depth that settles on a threshold does not switch the count at
// every regeneration.
constexpr double LevelCountBand = 0.05;

// The same for the other layerings: the count a regeneration gives grid point
// (i, j) of depth d whose law gives `levels` (levelsOf(depth) the law, capped
// at the G 1 levels): the count of the grid before while levelsOf gives it
// within LevelCountBand of d, else `levels`; recorded in PreviousLevels.
template <class Law>
int keptLevelCount(int i, int j, double d, int levels, Law&& levelsOf) {
    if (!PreviousLevels || !PreviousBedLevel || !zval) return levels;
    const int before = PreviousBedLevel[i][j] == zval[i][j][1] ? PreviousLevels[i][j] : 0;
    if (before > 0 && before != levels && std::isfinite(d)) {
        // Half a level of the law at most: on many levels (more than 10 cell
        // levels) 5 % kept counts a level or more off the present depth, and
        // neighbouring points along a smooth reach kept the counts of
        // earlier states side by side.
        const double share = std::min(LevelCountBand, 0.5 / std::max(levels - 2, 1));
        const double band = share * std::fabs(d);
        if (levelsOf(d - band) <= before && before <= levelsOf(d + band)) levels = before;
    }
    PreviousLevels[i][j] = levels;
    PreviousBedLevel[i][j] = zval[i][j][1];
    return levels;
}
void layersPerColumn(int ifirst, int ilast, int jfirst, int jlast, double scale);

// The depth that scales the layering law (MaxDepth) after a generation whose
// deepest grid point is `largest`, the scale of the grid before being `held`
// (0 at the first): the deeper of the two while `largest` stays within
// DepthScaleBand below `held`, else `largest`. Held for good, an early surge
// (the first outer iterations of a steady run raise a column far above its
// final level) or a flood gone by kept every column thinner than the G 1
// levels for the rest of the run: on the example channel made ten times as
// steep, whose water fell from 1 m to 0.5 m, the columns ended with 3 or 4 of
// their 10 cells. The band keeps the scale, and with it every count, while
// the depth only wavers from one regeneration to the next.
constexpr double DepthScaleBand = 0.1;
double layeringDepthScale(double held, double largest);

// Cells of each column of a block: the largest antlin of its corners minus 1;
// with F 64 = 13 a column that had no cells in the previous grid stays dry
// while F162 is above its mean corner depth; 0 where OutblockMask is 1.
void columnCellCount(int ifirst, int ilast, int jfirst, int jlast);

// Clears the grid tables before the second grid generator builds: keeps the
// previous bottom cells in oldbottomcell, sets the counts to 0, clears the
// per-point and per-column tables, cellijk, SurfacePairs, the cell and face
// links and markers and zval[i][j][0], and sets the generator's top levels
// (LayerTop) by F 488 and F 509. Sets SaveOldColumns and InterpolationPending.
void resetGridArrays2();

// Results of listBoundaryCells: the list (F 65 value 4) is full; the cell
// marks cannot be made.
constexpr int ListedCellsFull = -46;
constexpr int CellMarksMissing = -1;

// Lists the cells on the outer edges of the blocks of level above 0, with
// their face on that edge and their block, and marks every cell of those
// blocks with Cmark 2. East, south and north edges are listed unless F 280 is
// 3, west edges always, top faces when F 241 is 1. Returns 0, or
// ListedCellsFull when the list (entries 1..F65_4-1) is full: the entries made
// so far stay and "zidido" says which capacity to raise. CellMarksMissing when
// Cmark cannot be made.
int listBoundaryCells();

// Recodes the wedge codes (Ctrekant 1 to 4) of neighbouring wedge cells into
// their pair and triple codes (5 to 24). Nothing changes unless
// 1 <= F235 <= 30.
void pairCellTypes();
