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

// One inner iteration of every scalar for the depth-averaged driver, on the
// caller's solver range (which it keeps): the shared coefficient set under
// equation 8, then per scalar the neighbour sum as central coefficient (no
// relaxation), the time term, the listed cells, the sources and two solver
// passes. Leaves Equation at the last scalar and Cf at its row.
void solveScalar();

// Pieces the scalar steps share, over FirstCell..LastCell. Cap = the sum of
// the neighbour coefficients the solver of `equation` reads, Csource = 0.
void neighbourCentralCoefficients(int equation);
// The time term of scalar n in a transient run (Cf_old = its old row).
void addTimeTerm(int n);
// A cell that nothing couples (no face coefficient, no inflow, no time
// term) keeps its value Cf instead of dividing by a zero central coefficient.
void keepUncoupledCells();

// The sources of scalar s = Equation - 8 over all cells, added to Csource
// (and, for inflows, to Cap): a release in the first time step of a
// transient run; the inflow of every inflow group at its own concentration
// for its own scalar, or at the value of an M data set, which takes the
// place of the group's own value; and the processes of the Q data sets that
// act on single cells or move the scalar up or down a column.
void scalarSources();

// The light-dependent and kinetic processes of scalar s = Equation - 8 (the
// Q data sets of growth, loss, light states, buoyancy, settling and
// migration), added to Csource and, for fixed cells, to Cap.
void waterQualityGrowth();

// Moves a flux d (scalar unit x kg/s) of the scalar being assembled out of
// cell c: upwards into the cell above when positive, downwards into the cell
// below when negative. What would leave through the surface stays; what
// leaves through the bed is gone.
void transferVertically(int c, double d);

// Rates of the kinetic processes are per day of 84600 s, as the calibrated
// rates of existing cases take them.
inline constexpr double ScalarRatePerDay = 1.182033e-05;
