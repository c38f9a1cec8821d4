#pragma once
#include "engine/grid/unstructured_grid.h"  // saveFineGridCounts
// A state to write result files from and to read them back into: a box grid
// of two blocks with its bed columns numbered and its metrics computed, a
// made-up analytic flow field (the flow solver is not needed) and bed values
// that differ from cell to cell and from bed column to bed column.
//
// The values are functions of the cell centre, the face area and the bed
// column number, so a test can compute what a fresh engine state must hold
// after reading, without keeping the writer's state.
#include <memory>

#include "tests/support/box_grid.h"

// Two blocks of 4 x 3 and 3 x 2 columns, three cells per column: 54 cells,
// 18 bed columns. Builds the grid (resetting the engine state), and unless
// `fresh` numbers the bed columns and computes the metrics; a fresh grid is
// what a run holds before the restart reader regenerates it. Throws when the
// grid cannot be made.
std::unique_ptr<BoxGrid> makeResultGrid(bool fresh = false);

// The values of cell c (u, v, w, k, epsilon, p) from its centre.
struct CellFlow {
    double u, v, w, k, epsilon, p;
};
CellFlow analyticFlow(int c);
double analyticFlux(int face);

// Bed values of bed column b: roughness, bottom-cell roughness, bed-form
// height and entry s of layer `layer` (s = 0 the thickness, else a fraction);
// all exact to six decimals, as the bed restart file prints them.
double analyticBedRoughness(int b);
double analyticCellRoughness(int b);
double analyticBedformHeight(int b);
double analyticLayer(int layer, int s, int b);
// Plan values of grid point (i, j): the non-erodible level and the
// accumulated bed change, exact to six decimals.
double analyticNonErodible(int i, int j);
double analyticBedChange(int i, int j);

// Fills the flow field, the fluxes, the bed columns (every layer 0..F 134)
// and the plan values of every grid point with the values above, and sets
// the time, iteration and residuals that the result file's header shows.
void fillAnalyticState();

