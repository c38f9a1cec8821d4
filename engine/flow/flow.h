#pragma once
#include "engine/flow/kernels/pressure_limiters.h"
#include "engine/flow/kernels/surface_fluxes.h"
// Water-flow drivers and services used by the run sequence.

// The main three-dimensional driver (water_solve.h has its steps). Returns 0;
// how the computation ended is in the status text, ErrorBreak and the
// convergence record (water_flow.h).
int WaterSolve();
int watersolve_new();
int watersolve_fast();
// coupledDriverUnsupported: engine/setup/control_reader.h.
int watersolve_multilevel();
int watersolve_hystat();
int watersolve_2d();
// The separate steps of the F 328 driver, shared with the depth-averaged and
// fast drivers: the pressure correction after the momentum step of the given
// inner iteration, and the k (5) or epsilon (6) equation.
void solvePressureCorrection(int innerIteration);
void solveTransportEquation(int equation);
int startComponents();        // initial coefficients of all equations and a fresh "timeo"
// Prepares a water-flow computation: the areas of the discharge groups, the
// inflow k and epsilon, the residual references (ResidualScale) and the
// working relaxation factors; on a fresh start (FlowInitialised 0) the start
// fields and the "Relaxation:" line in "zidido"; at every call the scalar
// profiles and the roughness. Returns 0.
int initFlowField();
int shallowWater2D();
// Keeps the velocities only in the bottom and top cells of the columns that
// the P 17 records select; zero elsewhere. The computed velocities are kept
// (FilterCopy) while the filtered field stands; a second call puts them back.
// Refused with a status text (result -1) without a flow field, without a
// P 17 data set, when the records select no column with cells, and while a
// computation runs.
int filterVelocities();
// Puts the computed velocities back when a filter is in force; true if it did.
bool restoreFilteredVelocities();

// The working relaxation factors from K 3, each kept inside its band (bounds
// excluded): MomentumRelaxation (value 1) and RelaxPressure (value 4) in
// 0.001..2, else 0.001; RelaxKinen (value 5) and RelaxEpsilon (value 6) in
// 0.01..2, else 0.01; RhieChowFactor = 1 / MomentumRelaxation.
void setRelaxationFactors();
// The relaxation of k (EquationK) or epsilon (EquationEpsilon): K 3's value
// within its band, limited for the cautious turbulence models (F 24 1 and 17)
// and the wedged fixed levels (F 64 1 and 31); a flush does not halve it.
double turbulenceRelaxation(int equation);
// Whether the flow of this computation starts from rest (a fresh start
// without G 18): the pressure correction of its first outer iterations takes
// thin cells' momentum coefficients without their vertical exchange.
void setStartedFromRest(bool fromRest);
// Whether the running computation is a steady one whose flow started from
// rest (the whole run, not only its first outer iterations).
bool steadyRunFromRest();
// The largest pressure relaxation the multilevel and depth-averaged drivers
// take.
inline constexpr double SafeDriverPressureRelaxation = 0.2;

// The start pressure of block 1: every column gets 9810 times the height of
// its water level above the level of the middle column of the last i-line.
void hydrostaticPressureInit();

// The end of every inner iteration of the main driver: the residual report
// ("zidido", "reshist", the status text) and the decision to stop. Returns 1
// when the computation stops (converged, diverged, continuity error, debug
// stop, or a grid that a restart could not rebuild), 0 otherwise.
int checkConvergence(int innerIteration);
// The outer iteration of the current driver call, for the divergence report
// of the multilevel driver, whose Iter counts its cycles.
void setOuterIterationOfCall(int outerIteration);
// The outer iteration of the driver call in which the flow converged (0:
// not since the record was cleared).
int convergedOuterIteration();
void clearConvergenceRecord();
// A restart of a diverging solution (F 219): the fields back to bounded
// values and, by `count`, the relaxation halved or the grid options changed.
void flushSolution(int count);

// Services of the flow computation that the one-equation step calls.
// The eddy viscosities CnutH and CnutV of a cell range (eddy_viscosity.h).
void computeEddyViscosity(int firstCell, int lastCell);
// computeSurfaceFluxes: engine/flow/kernels/surface_fluxes.h.
// The inflow and outflow terms of the discharge groups for the current
// equation (discharge_boundary.h).
void setDischargeBoundary();

// --- Further steps of the main driver ---------------------------------------

// The k and epsilon equations and the scalars of an inner iteration.
void solveTurbulence(int innerIteration);
// The F 50 scalar equations of an inner iteration (scalar_step.h).
void solveDriverScalars(int innerIteration);
// k and epsilon are floored after their solves; a value that was negative or
// not a number is reported once, until this lets it be reported again.
void resetTurbulenceStepWarnings();
// The neighbour coefficients of the pressure-correction equation (until it
// lands: 0 over the solver range, so no coefficient of another equation is
// taken for them).
void computePressureCorrectionCoefficients();
// The continuity defect of every cell into Csource (until it lands: 0 over
// the solver range, no defect known).
void computeContinuityDefect();
// The flux, velocity and pressure corrections from the solved p' in Cf.
void correctFlowFromPressure(int firstSurface, int lastSurface, int firstCell, int lastCell);
// limitCornerPressures, clampPressure: engine/flow/kernels/pressure_limiters.h.
// The F 171 variants: the pressure-equation predictor (2, 4, 5), the
// explicit velocity update (5) and the second pressure correction (3).
void pressureEquationPredictor(int innerIteration);
void explicitVelocityUpdate();
void secondPressureCorrection(int innerIteration);
// Slide sub-grid steps: the time step of F 336, the column ratio of F 289 3
// and the velocity limit on the slide.
void slideTimeStep();
void slopeFailureRatioColumns(int block);
// The pressure summed down the column from `cell` over the cells above W 1
// value 3, the partial cell counted from level z.
double columnPressureAbove(int cell, double z);
void limitSlideVelocities();
// F 413: the discharge of the line kept.
void enforceLineDischarge();
// Faces of firstSurface..lastSurface with both cells and a far cell on one
// side only take the quadratic upwind value of the velocity field (u, v, w)
// from the side with the far cell: Fflux = 1000 (u_f FvecX + v_f FvecY +
// w_f FvecZ). Other faces keep their flux.
void interpolatePseudoFluxes(int firstSurface, int lastSurface, const double* u, const double* v, const double* w);
