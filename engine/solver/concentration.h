#pragma once
// The suspended-sediment equation of each grain size: its coefficients with
// the fall velocity, the per-column hydraulics and the bed-slope exchange,
// the per-size solvers, and the inflow and outflow terms at the discharge
// groups.
//
// The caller sets `Equation` to 7 (EquationConcentration) and `SizeNumber` to
// the size, and points `Cf` at `Cconc`[size] before it assembles or solves a
// size. Coefficients are mass fluxes (kg/s); concentrations volume fractions.
// The central coefficients (`Cap`, `CapOfSize`) and the time term are formed
// by the caller after the assembly: the routines here set neighbour
// coefficients, and the boundary routines add to the central coefficient and
// source.
//
// Settling: on a face with side code 6 (top) on either side, the flux the
// sediment of size s sees is Fflux - 1000 w_s FvecZ, w_s the fall velocity
// (second value of the size's S data set; positive downwards). The lower
// cell's top coefficient so carries the sediment that settles in from above,
// and the top face of a column's top cell gives that cell 1000 w_s Az, which
// makes its central coefficient hold what it loses through its bottom.

// --- Sizes ---------------------------------------------------------------------

// The number of sediment sizes (F 79 value 2), never above the size tables.
int sedimentSizeCount();
// The fall velocity w_s (m/s) of size s; 0 outside 1..sedimentSizeCount().
double fallVelocity(int s);

// --- Coefficients ------------------------------------------------------------

// One size (the fall velocity of size 1) into the shared Cae..Cab (and the
// second-neighbour arrays when F 63 is 1).
void computeConcCoefficients(int firstSurface, int lastSurface);
// Every size: the horizontal coefficients into the shared Cae, Caw, Can, Cas
// (the same for every size, since only vertical faces settle); the vertical
// ones into CatOfSize and CabOfSize of each size, and with F 63 = 1 the
// vertical second neighbours into CattOfSize and CabbOfSize of each size.
void computeConcCoefficientsAllSizes(int firstSurface, int lastSurface);
// Every size, all six coefficients into the per-size rows (F 78 5..9). With
// F 63 = 1 nothing is written (the control reader refuses that combination).
void computeConcCoefficientsAllSizesUpwind(int firstSurface, int lastSurface);
// Horizontal exchange only (faces without side code 6 on either side), into
// the shared Cas, Cae, Can, Caw; no settling, no Schmidt number.
void computeConcCoefficientsNoTop(int firstSurface, int lastSurface);

// --- Column hydraulics and bed-slope exchange --------------------------------

// Per bed column b of firstBedCell..lastBedCell: ColumnDepth (2 x the sum of
// Ckdist), BFroude from the depth-averaged speed, BedTwist from the four bed
// corner levels, BFroudeLevel by F 351 with F 36 = 7 or 9, BmeanPressure
// with F 233 = 6 or 7. Nothing while BFroude or BedTwist is not made.
void computeColumnHydraulics(int firstBedCell, int lastBedCell);
// ColumnDepth and BFroude of the single bed column b by the same formulas,
// each where its array is made; nothing else is written. Returns the
// depth-averaged speed.
double updateColumnDepthAndFroude(int b);
// The slope-driven exchange of suspended sediment between neighbouring bed
// cells (F 78 5..9), added to CapOfSize and the per-size side rows.
void addBedSlopeSedimentFlux(int firstSurface, int lastSurface);

// --- Solvers (five sweeps each, no convergence test) -------------------------

// Size s with the shared horizontal coefficients and the per-size vertical
// ones, CapOfSize[s] and Csourcem[s]; with F 253 = 1 the exchange with the
// bed, limited by the sediment of the size in bed layer 1, is added at the
// bed cells and stored in BexchangeFlux[s].
void solveConcSize(int s);
// Size s with all six neighbour coefficients per size (F 78 5..9).
void solveConcSizeOwnCoefs(int s);
// Size s on the bed cells only, coupled through the four side neighbours.
void solveConcSize2D(int s);

// --- Inflow and outflow terms -------------------------------------------------

// Size 1 into Cap and Csource (one size and F 37 at most 2).
void sedimentInflowSingle();
// Size s into CapOfSize[s] and Csourcem[s].
void sedimentInflowMulti(int s);
// The outflow terms of the bed-cell balance of F 37 = 1 into Bap[s] (and for
// s = 1 BedBoundaryDischarge).
void sedimentGroupBoundary(int s);
