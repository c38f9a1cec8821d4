#pragma once
// The scalar transport equations (F 50 scalars, rows of Ccomp) of the main
// water-flow driver and their sources.

// One inner iteration of every scalar, after the k and epsilon equations.
// The solver range becomes the whole grid and stays so for the rest of the
// driver call. The scalars share one coefficient set, built under equation
// 8 from the current face fluxes and eddy viscosity; each is then solved as
// equation 8 + s with its sources, its time term in a transient run, and two
// solver passes, with no relaxation and no residual. Nothing happens with
// F 50 = 0 or without the scalar rows.
void solveDriverScalars(int innerIteration);

// The sources of scalar s = Equation - 8 over all cells, added to Csource
// (and, for inflows, to Cap): a release in the first time step of a
// transient run; the inflow of every inflow group at its own concentration
// for its own scalar, or at the value of an M data set, which takes the
// place of the group's own value; and the processes of the Q data sets that
// act on single cells or move the scalar up or down a column.
void scalarSources();
