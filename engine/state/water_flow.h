#pragma once
// What the water-flow drivers keep between their steps and leave behind for
// the windows, the sediment loop and the result files: the convergence
// record, the run averages, the timing stamps and the requests that the grid
// regeneration leaves for the next inner iteration.
#include <atomic>

// Convergence record. ResMax is the largest residual of the last inner
// iteration (each already divided by its reference), ResMaxOld the one
// before; Cont is the summed continuity defect of the solver range, DefMax
// the largest defect of a cell and DefMaxCell that cell.
extern double ResMax;
extern double ResMaxOld;
extern double Cont;
extern double DefMax;
extern int DefMaxCell;
// Restarts of the solution in the current driver call (TotalFlushings in
// run_state.h counts them over the run).
extern int Flushings;
// 1 while a water-flow computation runs; every stop and every end leaves 0.
extern std::atomic<int> WaterFlowRunning;
// 1 keeps the residual lines of an inner iteration out of "zidido".
extern int Quiet;

// Wall-clock stamps in seconds at fixed points of the water-flow drivers,
// printed by the timing report of the debug letter P (slots 0..33; the
// epsilon step of the drivers with separate equation steps ends at 33).
constexpr int OmpTimeSlots = 34;
extern double OmpTimes[OmpTimeSlots];

// Run averages, over the outer iterations since the case was read.
extern double SumMaxResidual;
extern int NoOuterIterations;
extern int SumInnerIterations;
extern int InnerIterUsed;  // inner iterations of the last outer iteration
// The same averages of the driver with separate equation steps (F 328 = 1).
extern double NewSumMaxResidual;
extern int NewNoOuterIterations;
extern int NewSumInnerIterations;

// Scheduled surface computations skipped because the residual was too high.
extern int SurfaceSkipCount;
// Scheduled surface computations that ran. With SurfaceSkipCount counted
// afresh for each steady water flow: a run whose surface never moved from its
// start is no free-surface result.
extern int SurfaceMoveCount;
// The sample number of the surface-pressure statistics (F 143).
extern int SurfaceStatSample;
// 1 once a momentum equation has been assembled: the next one brings the face
// fluxes up to date first.
extern int MomentumStarted;
// 1 asks the next inner iteration to allocate the structured arrays again.
extern int ReallocArrays;
// How often a wedge cell of each type (Ctrekant 0..26) held the largest
// continuity defect at the end of an outer iteration.
constexpr int TrekantTypes = 27;
extern int NoErrorsTrekant[TrekantTypes];

// The total discharge of the current time in l/s: group 1's discharge (its
// kg/s of water are l/s), set with the group discharges of each time.
extern double Discharge;
// The time step the slide time step keeps from its first call of a case;
// negative until then.
extern double SlideKeptTimeStep;

// Back to the values a fresh read of "control" starts from.
void resetWaterFlowState();
