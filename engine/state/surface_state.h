#pragma once
// The free-surface computation's datum, relaxation and trace state, kept
// between surface computations for the whole run.

// The datum. GlobZRef (run_state.h) is the prescribed water level at the
// reference column; GlobPresRef the pressure that belongs to it. ZRef2 and
// GlobPresRef2 are the same pair for the optional second (upstream)
// reference; ZRef2 is cleared at the start of every surface computation.
extern double GlobPresRef;
extern double ZRef2;
extern double GlobPresRef2;
// The outflow discharge group that touches the reference cell; -1 until found.
extern int ReferenceGroup;
// GlobZRef and ZRef2 of the previous surface computation (F 539 only).
extern double GlobZRefPrev;
extern double ZRef2Prev;

// The relaxation factor of a water-level change and the backwater weight,
// recomputed by every surface computation before they are used.
extern double SurfaceRelaxation;
extern double BackwaterFactor;
// Upstream minus downstream level of the last backwater computation; -1e20
// until one has run.
extern double BackwaterDrop;
// Median pressures of discharge groups 1 and 2 (F 477, F 343 30).
extern double MedianPressure1;
extern double MedianPressure2;
// Three times the mean |Cpres_res| of the last surface computation with
// F 427 5: the four-neighbour equations leave out a neighbour whose pressure
// residuals together exceed it.
extern double PressureResidualLimit;

// Wall-clock seconds at the start of the last surface computation (F 1 P).
extern double SurfaceStartTime;
// Wall-clock seconds spent in the surface solver stage so far (F 1 P).
extern double SurfaceTimeTotal;
// 1 once "zidido-t" has been started in this program run; never reset, so
// later computations append to it.
extern int SurfaceTraceStarted;

// The water volume (m3) released by the last free-surface change; the
// surface computation sets it, continuityOutflow reads it.
extern double GroupDepthSum;
// Time (s) of the surface update before the last one (LastSurfaceUpdateTime
// is the last); their difference is the storage interval of F 271.
extern double PreviousSurfaceUpdateTime;

// The surface algorithm's runs in the present call of a water-flow driver.
// Still water has no residual, so a steady run with a moving surface counts
// as converged only once the algorithm has looked at the levels: before, a
// tilted lake ended "converged" at its first outer iteration, untouched.
// Each run also measures how far the levels moved since the run before it
// (the largest change of a water-surface point, in m): a surface algorithm
// that relaxes towards the pressure's levels moves them over several runs.
extern int SurfaceRunsThisCall;
extern double LastSurfaceMove;
void noteSurfaceAlgorithmRan();
// The largest move of the levels at which the surface counts as settled.
constexpr double SettledSurfaceMove = 1e-5;
// True while a run's free surface (F 36 not 0, outside the sediment loop) is
// not yet settled in this driver call: the algorithm has not run twice, or
// its last run moved a level by more than SettledSurfaceMove. Convergence
// waits for it, unless F 105 spaces the computations beyond K 1's outer
// iterations (the surface is then kept where it starts).
bool surfaceStillToRun();
// A new driver call: no runs, no levels kept.
void startSurfaceRunCount();

// Back to the values a fresh read of "control" starts from (the trace-file
// flag keeps its value): no released volume, no earlier surface update.
void resetSurfaceState();
