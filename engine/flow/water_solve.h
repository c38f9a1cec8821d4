#pragma once
#include "engine/flow/kernels/solve_timing.h"
// The main water-flow driver `WaterSolve` (declared in flow.h): a SIMPLE
// iteration on the collocated grid, arranged as outer iterations (steady
// iterations, or time steps when F 17 is above 1e-8) of F 33 value 2 inner
// iterations each.
//
// Set-up: metrics, bed columns where the options need them, initFlowField,
// the solver range, the start fluxes once per case, the reference column,
// the start pressures. Each outer iteration: the working relaxation factors
// from K 3, the residual-line choice (Quiet), the old values and the
// simulated time of a transient run, "timeo", the inner iterations, the
// result files at the P 10 and P 15 intervals, the run averages, the F 143
// surface-pressure statistics and the free-surface schedule of F 36. Each
// inner iteration: the grid-change requests, the slide ratios, the equation
// steps below, the iteration residual, and checkConvergence, whose stop ends
// the driver at once. A normal end restores the relaxation factors and F 113.
//
// How a run ends: every way out leaves WaterFlowRunning 0 and Cf, Cf_old as
// the driver found them; a bad stop (divergence, continuity, debug stop, a
// grid the metrics or a restart could not build) leaves ErrorBreak 1 and its
// status text, and the driver returns without waiting. ErrorBreak is cleared
// on entry, so a good run after a failed one is not reported as failed.
//
// The engine-state mutex is let go once per outer iteration (safePoint) and
// while the driver holds at pause points 3 and 4 of the pressure step, where
// it sleeps between polls of PauseFlag. After pause point 3 a PauseFlag of 100
// becomes 3 (hold there at the next pass) and one of 101 becomes 1 (hold at
// the next grid generation).

// The equation steps of one inner iteration, in one table so that a test can
// stand in for any of them. The table starts with the driver's own steps.
struct WaterSolveSteps {
    // U, V and W through solveOneEquation, each followed by the blending with
    // its old values, the nested-block blending and, on a slide sub-grid, the
    // bed cells set to 0.
    void (*momentum)(int innerIteration);
    // The pressure correction (equation 4): face fluxes, coefficients,
    // continuity defect, finishing with its residual, solve, pause point 3,
    // the flux and velocity correction, pause point 4, the F 36, F 426 and
    // soil-block pressures, and the continuity record (Cont, DefMax,
    // DefMaxCell). True when the F 36 = 6 surface hook ran: the driver then
    // returns at once. `residual` is the iteration residual of the driver.
    bool (*pressure)(int innerIteration, double residual);
    // k, epsilon and the scalars.
    void (*turbulence)(int innerIteration);
};
WaterSolveSteps& waterSolveSteps();

// stampWaterSolveTime: engine/flow/kernels/solve_timing.h.

// Whether the driver computes the slide flow of a soil block alone: slide
// mode with a range inside a soil block. Such a solve takes no k, epsilon
// or free-surface step; a slide-mode run whose range holds the water (letter
// W with the soil block beside the grid) keeps them for the water.
bool slideFlowOfSoilOnly();

// The driver's own steps, as the table starts.
void solveMomentumStep(int innerIteration);
bool solvePressureStep(int innerIteration, double residual);
// Whether the pressure step of inner iteration `innerIteration` solves on the
// two-dimensional block: multigrid blocks (F 168) and no slide sub-grid, and
// either the rule of K 5 value 4 holds or the discharge exceeds F 541.
bool pressureBlockSolveRuns(int innerIteration);

// The iteration residual: the largest of the six residuals, each below 1e-90
// set to 0; a residual that is not a number is passed over.
double iterationResidual();

// --- Pieces of the outer loop, shared by the drivers built on it -----------------

// No grid: the refusal in "zidido", the status text and ErrorBreak 1.
void refuseWithoutGrid();
// The start of a run: DefMaxCell, Cont and Flushings cleared; F 1 Q ends the
// process (-5); F 308 is said to be of no use here.
void startDriverChecks();
// The slide state of the range cleared at the start of the simulated time.
void clearSlideStateAtStart();
// "timeo" emptied for a run with time series requests (not in a sediment
// step).
void emptyTimeo();
// The simulated time back to 0 (transient, not in a sediment step), the
// multigrid levels of F 168, and timing slot 0.
void startRunClock();
// The outer iterations of a call: 300 for the multilevel driver, 1 in a
// sediment step, else the run's count.
int outerIterationCount();
// The residual lines of this outer iteration are written (Quiet 0) for the
// debug letters D and E, the first nine and the last iteration, every tenth up
// to 99, every F 53 th, and, when `everyHundredthWithJ`, every hundredth with
// the letter J.
void chooseQuiet(bool everyHundredthWithJ);
// Books the time step just computed in the run's water balance (a run with a
// time step outside a sediment step and a slide solve), before the surface
// moves the grid.
void bookTimeStepWater();
// Weighs the water balance once a time step is done and its levels moved.
void weighTimeStepWater();
// The old values of a time step (two steps back for U, V, W with F 208 when
// `olderVelocities`) and the new simulated time.
void advanceTimeStep(bool olderVelocities = true);
// The residual-line choice (outside sediment steps), the old values and time
// of a transient run, and the "timeo" records that are due.
void startOuterIteration(bool everyHundredthWithJ, bool olderVelocities = true);
// The monitoring line of P 11 after the residual lines (1 amount of scalar 1,
// 2 mean surface concentration, 3 mean top velocity, 4 grid sizes, and with
// `columnProfile` 5 the bed, surface and shear of every column).
void reportMonitoring(bool columnProfile);
// The requests of the windows at the start of an inner iteration: a
// regenerated grid (metrics, start field, range, boundaries, fluxes) and new
// structured arrays. False when the metrics refused the grid.
bool handleGridRequests();
// The slide ratios of F 289 for F 236 above 1, from the second inner
// iteration on (and in the first of Iter 1); `onlyOnSlideSubgrid` keeps them
// to slide sub-grid solves.
void slideRatios(int innerIteration, bool onlyOnSlideSubgrid);
// In the last inner iteration: the wedge type of the cell of the largest
// defect counted, and its dump with the debug letter D.
void countWedgeErrors(int innerIteration);
// The surface computation of G 6 inside the inner loop; false when it ended
// the job (ErrorBreak).
bool inLoopSurface(double residual);
// A transient inner loop ends once the residual is below F 54 (not with
// F 308).
bool innerLoopEndsEarly(double residual);
// True when inner iteration i is the one whose residuals the report of its
// outer iteration shows: the F 33-th, or, where a time step of the column
// step goes on past its inner iterations to close its continuity, the last
// one it runs.
bool lastInnerIterationOfStep(int i);
// The result files at the intervals of P 10 and after P 15.
void writeResultsAtIntervals();
// The "Average max residual" line of the debug letter D.
void reportRunAverages(double sumResidual, int outerIterations, int innerIterations);
// The F 143 statistics of the water-surface pressure, per grid column.
void sampleSurfacePressure();
// Whether the residual lets the scheduled free-surface algorithms
// (scheduledSurfaceAlgorithm, control_f.h) run now (F 224, or F 308).
bool scheduledSurfaceRuns(double residual);
// The level-set surface of F 36 = 1 and 11..19 and the corner levels of 50.
// How a step stands to the end of a run with a time step (see below).
enum class StepEnd {
    Within,   // not the last step, or no time step
    EndsRun,  // the last step, and nothing takes its flow on
    HandsOn,  // the last step, and a later W, a repeat or "alldata" takes it on
};
void levelSurfaceSteps(StepEnd end = StepEnd::Within);
// How outer iteration k of outerCount stands to the end of a run with a time
// step outside the sediment loop (its end result is written after it).
StepEnd timeStepEnd(int k, int outerCount);
