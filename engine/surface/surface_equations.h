#pragma once
// The two-dimensional surface equations: one unknown per water column, held
// at the column's bed cell in the equation arrays (Cap, Caw, Cae, Cas, Can,
// the diagonals Caww south-west, Cass south-east, Cann north-west, Caee
// north-east, Csource, Cf). For F 36 4, 7 and 8 the unknown is the change of
// the column's water level, for F 36 9 the new level itself.

// --- Weights and limiters (pure functions of their arguments and the state) --

// How strongly a neighbour pulls on a column's level: a is the cosine between
// the column's flow and the direction to the neighbour, F the column's Froude
// number, c the value where no formula applies. Chosen by F 36 and F 278,
// plus F 154 5 and F 406.
double computeFroudeWeight(double a, double F, double c);
// The pressure difference of cells g and n read as a water-surface slope over
// their distance K (clamped to F 246 value 4), times K, less their present
// level difference (top of g minus top of n).
double limitedLevelDifference(int n, int g, double K);
// The same clamped slope times K, without the level difference.
double limitedPressureSlope(int n, int g, double K);
// The slope that carries the flux of face f between c1 and c2 by Manning's
// law with coefficient M, signed by `sign`, clamped, times K, less the level
// difference (top of c2 minus top of c1).
double manningFaceFlux(int c1, int c2, int f, double sign, double K, double M);

// --- Assembly ------------------------------------------------------------------

void assembleSurfaceEquation4();  // ends with setReferenceLevel
void assembleSurfaceEquation7();  // the caller fixes the reference rows
void assembleSurfaceEquation8();  // ends with setReferenceLevel
void assembleSurfaceEquation9();  // the caller fixes the reference rows
// Fixes the rows of the reference column, the second reference column, the
// outflow group G 6 value 3 and the inflow group F 250; with F 36 9 also adds
// the discharge-group sources and raises the start values to the datum.
void setReferenceLevel();
// The outflow discharge group one of whose faces lies on the reference
// column's bottom cell; 0 when none does or when G 6 value 3 names the group.
int referenceOutflowGroup();
// The level the four-neighbour equation gives the column of bed cell b of
// that group: the datum plus its top cell's pressure head over that of the
// reference column, the relation the equation itself keeps between columns.
double referenceOutflowLevel(int b);
// F 36 9 with F 322 value 2 = 1: the momentum exchange across column sides.
void addColumnFluxDifference();
// A row whose diagonal is zero, negative or not a number would divide 0 by 0
// in the solve: it becomes a "keep the level" row and "zidido" says so.
// Returns the number of rows changed.
int settleSingularSurfaceRows();

// --- Explicit updates and kernels around the solve -----------------------------

// F 36 0 and 2 in the solver stage: each point's level moves towards the level
// its top-cell pressures imply relative to the datum (no relaxation factor of
// the surface computation).
void updateLevelsFromPressure();
// F 271 3 and 4: keeps the solved column values in Blevel.
void copyColumnSurfaceValues();
// Lists suspicious rows of the surface system in "zidido"; `location` names
// the caller.
void warnStrangeSurfaceValues(int location);

// --- The surface block solvers of the equation-solver subsystem ---------------
// Solve the assembled system in Cf of the bed cells (mode 4, 43, 8 or 83), and
// the pre-solvers of F 36 9 (F 343 2 and 1).
void solveSurfaceBlock(int mode);
// The multigrid pre-solves of modes 4 and 43 on the levels of F 168: A keeps
// the start values and half the outer couplings, B starts from zero.
void runSurfaceBlockSolverA();
void runSurfaceBlockSolverB();
void sweepSurfaceTdmaI();
void coarsenSurfaceBlock();
