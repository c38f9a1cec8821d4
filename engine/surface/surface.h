#pragma once

#include <vector>

// Free-surface and water-level services used by the run sequence.

int Groundwater();
int computeBackwaterLevels();

// markWetFaces, removePonds: engine/grid/pond_removal.h.
#include "engine/grid/pond_removal.h"

// The free-surface steps the water-flow drivers call.
void surface();                        // the free-surface computation of F 36 (0, 2 to 10, 21, 30)
void surface_tfs(int flag, int block); // the surface tracking algorithm (F 36 1, 11 to 19)
void computeColumnLevelChanges();      // F 36 50: the level change of every column
void averageCornerLevels();            // F 36 50: grid-point levels from the columns
// F 36 50 with a time step: the pressure correction carries the water each
// column stores as its level rises, and the level follows the pressure. The
// drivers call the three steps around the pressure correction: the stored
// water into the continuity defect (after it is formed), the storage and the
// held outlet into the equation (after its central coefficients), and the
// columns' level changes from the corrected pressure (after the correction).
bool columnStorageOn();
void columnStorageDefect(int innerIteration);
void columnStorageCoefficients();
void columnLevelsFromPressure();
void adjustSurfacePressure();          // the surface pressure down every column (F 128)

// --- The free-surface computation and its steps -------------------------------
// surface() runs the preparation, the datum (checkReferenceCell), the first
// part of the trace record, pause point 311, the relaxation factor, the
// dispatch by F 323 and F 36, and ends with pause point 303, the regeneration
// and pause point 304. A halt (dry or missing reference, a pressure reference
// that is not a number, an absurd level) holds at its pause code until a
// window releases it and then ends the job with ErrorBreak 1; so does a step
// reached without its arrays. The drivers stop on ErrorBreak.

// The datum: returns the top cell of the reference column (or of the outflow
// group's middle face; 0 only with F 36 = 3), and sets GlobZRef, GlobPresRef,
// ZRef2, GlobPresRef2, ReferenceGroup and the update count and times. Returns
// ReferenceHalted after a halt.
constexpr int ReferenceHalted = -1;
int checkReferenceCell();
// F 539: carries the change of the prescribed levels since the last surface
// computation over the water surface of block 1, weighted along its centre line.
void interpolateCentreLineLevels();

// The default algorithm: each point's level moves towards the level its
// surrounding top-cell pressures imply, relative to the datum. `c` and `c2` are
// the bottom cells of the reference and second reference columns (c2 = 0:
// no second reference).
void updateLevelsFromPressureField(int c, int c2);

// After a change of the levels: the level keeping, the regeneration of the
// grid with the solution carried over, ReinitFlow, the second part of the
// trace record. Returns false when the grid could not be regenerated (the
// generator or the metrics said why and set ErrorBreak).
bool regridAfterSurfaceChange();
// The regeneration alone, for the algorithms that keep their own level
// keeping: the grid between the bed and the present levels with the solution
// carried over (also in a steady run), the inverse momentum diagonals kept
// for cells that keep their numbers, the solver range, the face fluxes and the
// multigrid levels (F 168). The caller sets ReinitFlow. False when the grid
// could not be regenerated (the generator or the metrics said why).
bool regenerateSurfaceGrid();
void smoothSurfaceNearDry();
double countChannels();
double averagePositiveDepth();

// Carrying a two-dimensional solution in Cf (level changes, or levels with
// F 36 = 9) at the bed cells to the grid points. `changesFor9`: the F 36 9
// solution is a change of level, the level it gives being the point's level
// plus the mean change of its columns (weighted with the old level by F 466).
void surfaceUpdate(bool changesFor9 = false);
void surfaceUpdateUpwind();
void raiseEdgeLevels();

// Level keeping after a surface change.
void setGroupColumnLevels();
void setEdgeLevels(double z);
void smoothWaterLevels();
void enforceMinimumDepth();
double sumColumnDepthWeighted();

// Preparation steps of the surface computation.
double meanAbsTimesThree();
void matchNestedBlockPressure();

// F 36 = 10: a surface equation carried from the reference column against the
// flow; `cell` lies in the reference column, `level` is the level held there.
// Writes the new levels of the surface blocks' grid points.
void assembleAndSolveSurfaceBlock(int cell, double level);

// The surface solver stage (F 323 = 1, and the groundwater computation): the
// levels move by F 36, then the grid is regenerated.
void surfaceSolver();
// F 36 5 and 6: a level change per column from the imbalance of its top cell,
// carried upwind by the side fluxes; solved once and added to the points.
void sumSurfaceSources();
// The discharge groups' flow through each of their faces (kg/s), inflow
// positive, indexed by face: the flow solution carries it as a source of the
// boundary cells, not in Fflux. As the last continuity defect divided it
// among the faces; by area before the first one.
std::vector<double> dischargeGroupFaceFlow();

// F 323 = 2: every point of block 1 rises by a tenth of the mean pressure
// head of the top cells around it, after a check that both reference columns
// are wet (a dry one ends the process with -1); then the regeneration.
void surface3();
void computeF371Levels();             // F 371
void raiseLevelsToF371();             // F 371
