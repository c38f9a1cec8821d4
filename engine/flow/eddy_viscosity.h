#pragma once
// The horizontal and vertical eddy viscosities CnutH and CnutV (dynamic,
// kg/(m s)) from the turbulence model of F 24.

// Sets CnutH and CnutV of the cells first..last (inclusive). Column
// operations (the wind model 7, the near-wall damping of models 8 and 9, the
// shallow-column values of models 10 to 13) write whole columns.
//
// Ownership of the cells, so that chunks of a parallel region never write the
// same cell: the range is extended upwards to the top of the column that holds
// `last`; inside a parallel region, cells at the start of the range that sit
// above a bottom cell of an earlier chunk are left to that chunk (it owns the
// whole column; so too in a region whose team has a single thread). Called
// serially, such cells are computed here and their column quantities are
// taken from the column's bottom cell.
//
// A k or epsilon that is negative or not a number is taken as 0 for the
// viscosity (so the cell gets the molecular value), and "zidido" says so once.
void computeEddyViscosity(int firstCell, int lastCell);

// CnutH and CnutV of the cells first..last as the k equation takes them,
// formed again from the current k and epsilon: the turbulence step calls it
// after the epsilon equation, which leaves its own diffusivity (the viscosity
// over 1.3) in them, so that what reads the viscosity afterwards (the written
// files, the windows) reads the eddy viscosity. The next equation's viscosity
// comes out as it would have: its relaxed value of F 235 24 blends with what
// it would have blended with before this call.
void formEddyViscosityAfterEpsilon(int firstCell, int lastCell);

// Whether computeEddyViscosity takes its one pass over the cells, each cell's
// value from its own k and epsilon (and kept value) alone: any cut of a range
// into parts, called inside a parallel region, then gives the values of one
// call over the range.
bool eddyViscosityCellByCell();

// The wind speed of the wind models 5 and 7: F 52, or the first wind value of
// the "timei" rows interpolated at the current time when the series is
// loaded (TimeiCount above 0); after the last row the last row's value.
double eddyWindSpeed();
// The wind drag term W of speed w by the drag law F 73.
double windDragTerm(double w, int law);

// Back to the start condition: the warning about floored k or epsilon may be
// written again, and the relaxed k-epsilon value (F 235 = 24) starts again
// from the viscosity the cells hold.
void resetEddyViscosityWarnings();

// A fresh start: the limit on the jump of the viscosity from one outer
// iteration to the next (a steady run from rest) keeps nothing of an earlier
// computation in the same process.
void forgetEddyViscosityJumps();
