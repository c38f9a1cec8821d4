#pragma once
// Discretisation and solver services used by the run sequence, the grid and
// the flow drivers. The equation record and the one-equation step are in
// engine/solver/equation.h; the boundary and surface conditions and the source
// terms of an equation in the two headers below.
#include "engine/solver/boundary_conditions.h"
#include "engine/solver/source_terms.h"

// --- Solver range -----------------------------------------------------------

// Sets the cell range FirstCell..LastCell and the face range
// FirstSurface..LastSurface (metric_arrays.h) that assembly and solver sweeps
// cover: unchanged while F 152 (multilevel runs) is non-zero; else the whole
// grid, the grid without a soil block appended at the end of the block table,
// or the envelope of the blocks that G 25 selects. A G 25 list that selects no
// block of the grid is an input error: the process ends with 1 after a line in
// "zidido".
void setSolverRange();

// The bed column of the slide block (block 2) that carries the label of slide
// table entry `entry` (SlideLabel) and whose column top (Cz + Ckdist of its top
// cell in block 2) lies nearest to `level`; the lowest-numbered one on equal
// distance. 0 when no column of block 2 carries that label.
int findBedCellNearestLevel(int entry, double level);

// --- Discharge-group faces ------------------------------------------------------

// Lists the faces of discharge group g (1..9) through which its water enters
// or leaves the grid, from its plan points and its level range, into its
// `surf` list (from the start; `surfno` counts them), flags them in Fflagflow,
// marks their cells in CdischargeGroup (+g for an inflow group, -g otherwise)
// and sets the group's `area` to the sum of their areas. Each point selects the
// block-edge segment whose midpoint is nearest to it (by |dx| + |dy|); a face
// is listed once however many points select it. A group without faces, or
// with more than its points and levels allow, is reported in "zidido". Returns
// the number of faces listed (0 for a group number outside 1..9).
int setDischargeAreas(int group);

// After a new grid: clears CdischargeGroup, then rebuilds the face lists of
// every group that has a discharge (above 1e-20 in size) and points; the
// other groups keep their lists. With cyclic inflow (F 174) or an "inflow"
// file it also stores each listed face's cell level counted from the bed.
// The groups' lists are built on the F 206 thread team when F 206 is above 0
// and F 269 is not 1; the flags, marks, areas and reports follow in group
// order either way.
void setAllDischargeAreas();

// --- Steps of the equations that this build does not have yet (pending.cpp) ---

// Neighbour coefficients preset to -10 over a cell range (F 223), and their
// check after the assembly.
void presetCoefficients(int firstCell, int lastCell);
void checkCoefficients();
// The neighbour coefficients of the current equation from the faces of a range:
// the power-law assembly, and the second-order upwind one (K 6 = 1).
void computeCoefficients(int firstSurface, int lastSurface);
void computeCoefficientsSOU(int firstSurface, int lastSurface);
// The boundary and source terms of the current equation over the cell range.
void addEquationSources();
// The block steps of K 5 and the linear solver of the current equation.
void solveEquationOn2DBlock();
void applyBlockCorrection();
void solveEquation();

// --- Steps of the flow drivers that this build does not have yet -------------
// Each names itself once in "zidido" (logNotAvailableOnce) and leaves the
// fields as they are.

// The values or fluxes of the listed boundary cells for the current equation.
void updateListedBoundaryCells();
// F 360: the longitudinal fluxes of the cross-sections of block 1 scaled to
// the discharge.
void correctCrossSectionFluxes(int firstSection, int lastSection);
// F 93: column means of the pressure and Cf in supercritical columns.
void averageSupercriticalColumns();
// F 69 value 4: W from the continuity of each column.
void computeVerticalVelocity();
// F 426: the per-column pressure limiter.
void limitColumnPressure();
// F 289 value 4: U, V, W zero in the blocked cells of a slide sub-grid.
void zeroBlockedVelocities();
// F 261 1..9: nested blocks blended with their parent cells.
void blendNestedBlocks();
// F 168: the coarse levels of the multigrid blocks, again after a new grid.
void buildMultigridLevels();
// Debug dumps: the equation of the debug cell (F 218), the pressure
// correction (F 183 1..99) and a wedge cell.
void writeBugtrap(int innerIteration);
void writePressureCorrectionDebug();
void writeBugtrapTrekant(int cell, int innerIteration);
