#pragma once
#include <vector>
// Discretisation and solver services used by the run sequence, the grid and
// the flow drivers. The equation record and the one-equation step are in
// engine/solver/equation.h; the boundary and surface conditions and the source
// terms of an equation in the two headers below.
#include "engine/solver/boundary_conditions.h"

#include "engine/solver/parallel/solver_range.h"
#include "engine/grid/discharge_areas.h"
#include "engine/grid/multigrid_levels.h"

// --- Coefficients and solvers ------------------------------------------------------

// The convection-diffusion coefficients, their presetting and check, and the
// stratification damping (coefficients.h); the solver choice and the
// Gauss-Seidel sweeps (gauss_seidel.h).
#include "engine/solver/coefficients.h"
#include "engine/solver/gauss_seidel.h"

// --- Further steps of the equations ------------------------------------------

// The coefficients of the cells with several neighbours on one side (F 137).
void computeMultiNeighbourCoefficients();

// --- Sources of the momentum equations (source_terms.h) ----------------------------

// The momentum step's boundary and source terms of the current velocity
// equation over the cell range, after its wall terms and pressure gradients:
// the list of equationSourceSteps (source_terms.h). Other equations get
// nothing.
void addEquationSources();
// The main flow driver's sources: Cap = Csource = 0 over the cell range, then
// for a velocity equation the wall terms, the pressure gradients, the
// roughness-height sink (F 189) and the same list without its time stamp and
// the half-way relaxations of special cells (which that driver's finishing
// applies). With `chunks` above 0 the cell-by-cell terms (wall terms,
// pressure gradients) run in that many chunks and the terms that reach other
// cells after them, giving the same values.
void clearAndAddEquationSources(int chunks);
// Its parts for a caller's parallel region. momentumSourcesHaveChunks: the
// cell terms of the current equation may run in chunks (a velocity
// component outside a slide-drag run); momentumCellTermsOfRange(from, to):
// Cap and Csource of the cells from..to cleared and their wall terms and
// pressure gradients added (after keepWallCellList, on one thread, before
// the region); momentumRangeTerms: the terms that reach other cells, on one
// thread once every chunk is done.
bool momentumSourcesHaveChunks();
void momentumCellTermsOfRange(int from, int to);
void momentumRangeTerms();

// --- Depth-integrated solution (multigrid.h) -----------------------------------

// The two-dimensional block step of K 5 = 10 to 12 (multigrid.h): the
// current equation summed over each water column onto the multigrid levels,
// solved there from the coarsest level down, and carried back into every cell
// of the column (the new value of the pressure correction; a correction added
// for U, V, W, k and epsilon, from their per-cell residuals); then the column
// sweeps of F 344. Refused, with a message the first time, beside a
// two-dimensional block or without multigrid levels.
void solveEquationOn2DBlock();
// buildMultigridLevels: engine/grid/multigrid_levels.h.

// --- Block correction (block_correction.cpp) ------------------------------------------

// Adds to Cf one uniform correction per grid line of the blocks flagged for
// it (auxKind 0, sedimentActive 1): first per line of constant j, then per
// line of constant i, each the direct (tridiagonal) solution of the line sums
// of the current equation, so that the equations summed over every line are
// satisfied. A line's cells are all cells of its columns, walked up from
// zval[i][j][0] through Ccellt; fixed cells (Cap of 1e15 or more) stay out of
// the sums but receive the correction. F 98 = 0 solves each block's lines on
// their own; F 98 = 1 chains the j-lines of all flagged blocks into one
// system and gathers the i-lines over all ordinary blocks. Changes nothing
// for a second-order equation (K 6 = 1 with the second-neighbour arrays), for
// F 137 above 0 or for any other F 98.
void applyBlockCorrection();
// The same for a caller that has looked at every cell's central coefficient
// since it last changed: *knownHeld says whether any is held (null: look).
void applyBlockCorrection(const bool* knownHeld);
// The same on a team of the caller's, for the current equation when no cell
// is held: blockCorrectionFitsTeam() says whether the options allow it (F 98
// = 0, a first-order equation, no F 137 lists); prepareBlockCorrectionOnTeam()
// runs on one thread of the team (it may run while the others still finish
// the equation: it reads the grid only), then, after a barrier that follows
// the finished equation, every thread of the team calls
// blockCorrectionOnTeam(F 206), and endBlockCorrectionOnTeam() once after
// the team. The same bits as applyBlockCorrection.
bool blockCorrectionFitsTeam();
void prepareBlockCorrectionOnTeam();
void blockCorrectionOnTeam(int chunks);
void endBlockCorrectionOnTeam();

// Whether a block step given by a K 5 code is due in this inner iteration:
// `base` every time, `base` + 1 in the first inner iteration, `base` + 2 in
// the first inner iteration of the first outer iteration (base 1 for the
// block correction, 10 for the solve on the 2-D block).
bool blockStepDue(int code, int base, int innerIter);

// Moves each pocket column of the pressure correction (its cells tied to
// each other some 1e4 times more strongly than to anything outside it, a
// thin fringe beside deeper water) by the one correction that makes its
// summed equation hold, so that its level follows its continuity defect
// instead of creeping. Changes nothing on grids without such columns, nor
// for other equations.
void correctPocketColumns();

// --- Parallel solver family (parallel_solvers.cpp) ------------------------------------

// Solves the current equation over first..last with `sweeps` sweeps of the
// parallel form that F 164 selects, on teams of F 206 threads (one when F 206
// is 0):
//   27  Jacobi pairs in one region with barriers;
//   28  block Gauss-Seidel in one region: forward over each thread's block,
//       backward over its mirrored block (the serial sweep below for a
//       second-order equation);
//   29  Jacobi pairs, two regions per sweep;
//   30  column Gauss-Seidel passes over the thread blocks (upward) and the
//       mirrored blocks (downward);
//   31, 33  column passes over column-aligned partitions (partitions.h), one
//       per thread (F 206, at most 32), or one when the ninth value of G 50
//       is 1;
//   32  the same over 16 partitions.
// Every other value runs the serial sweep on CinvCap = 1 / Cap: in place for a
// first-order equation, two Jacobi passes per sweep for a second-order one
// or with the multi-neighbour lists (F 137). 27, 29 and 31 to 33 give the same bits for any F 206;
// 28 and 30 the same bits run after run for a given F 206.
void solveParallel(int first, int last, int sweeps);

// --- Further steps of the flow drivers ----------------------------------------

// The listed boundary cells of nested blocks for the current equation
// (`Equation`): NestedBlockFlag per block, then (unless F 126 is set) the
// donors' upwind inflow into the listed cells for U, V, W, k, epsilon, the
// sediment concentration of size SizeNumber and the scalars, or for the
// pressure correction each nested block's edge fluxes balanced and added as
// mass sources. ListedFlux and ListedWeight persist between calls. Serial.
void updateListedBoundaryCells();
// F 360: the longitudinal fluxes of the cross-sections of block 1 scaled to
// the discharge.
void correctCrossSectionFluxes(int firstSection, int lastSection);
// F 426: the per-column pressure limiter.
void limitColumnPressure();
// F 289 value 4: U, V, W zero in the blocked cells of a slide sub-grid.
void zeroBlockedVelocities();
// After a solve: Cf of every cell of the blocks below MaxBlockLevel pulled
// towards the volume-weighted mean of its finer cells (Cparent), with the
// second F 261 value as weight; Cap and Csource serve as accumulators and are
// overwritten. A cell without finer cells keeps its value. Serial.
void blendNestedBlocks();

// --- Equation dumps (equation_dumps.cpp) -------------------------------------------
// Each appends its lines to "zidido" as one block; when the log cannot be
// opened the process ends with -3.

// The equation of the debug cell `cellno` (F 218): Iter, the cell, Equation
// and the inner iteration, then the cell's Cf, Cap, Csource, velocities,
// viscosity, k, epsilon and volume, its neighbours and their coefficients,
// its faces with their cells, areas and fluxes, and CinvAp of the cell and its
// neighbours. A cellno outside 1..NoCells gets one line instead.
void writeBugtrap(int innerIteration);
// Every cell of the solver range whose pressure correction (Cf) exceeds
// 100000 in size or whose Cap is below 0.001, each with the lines of the
// debug-cell dump but its face numbers; F 183 = 1 becomes 99 at the first
// such cell, which makes the water-flow driver stop.
void writePressureCorrectionDebug();
// The geometry, faces, pressures, velocities, continuity defects and CinvAp
// of a wedge cell and its four side neighbours.
void writeBugtrapTrekant(int cell, int innerIteration);

// --- The momentum step of the F 328 driver (momentum_step.h) -----------------------

// Assembles and solves U, V and W once for the given inner iteration
// (counted from 1): the group's coefficients once (again for V or W when
// its convection scheme differs from the one before it), then per equation
// Cap = Csource = 0, the wall terms, the pressure gradients (by block with
// F 236), addEquationSources, the finishing with its residual, the coupling
// of nested blocks (F 261 11..19), the debug dump, the block steps of K 5,
// the solve and the blends with the previous time step (F 235 = 10, F 291)
// and of nested blocks (F 261 1..9). The fourth value of F 69 stops after V.
void solveMomentumEquations(int innerIteration);
