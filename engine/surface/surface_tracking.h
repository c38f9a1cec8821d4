#pragma once
#include <string>
#include <vector>
// The surface tracking algorithm (F 36 1 and 11 to 19) and the depth-averaged
// column step (F 36 50): the parts below surface_tfs, computeColumnLevelChanges
// and averageCornerLevels (declared in surface.h) that tests and the slide
// computation reach on their own.

// F 236 = 3: the mean level change of every slide of the slide table over the
// columns of the last soil block. Ends the process with -99 when the table
// has an entry and no block is a soil block.
void prepareTfsSurfaceBlock();
// The mean of the slide whose label is `slideNo` from the last
// prepareTfsSurfaceBlock; 0 for a slide not in the table or without columns.
double tfsSlideMeanChange(int slideNo);
// Forgets what the last case's surface tracking kept between its calls (the
// discharge groups' face flows, the slide means, the marked columns).
void resetSurfaceTrackingState();

// --- Boundary levels and limiters, run by surface_tfs for block b ---------------
// Upstream and downstream levels the time series gives (F 439); -1 where none
// is given (no series).
struct TfsSeriesLevels {
    double upstream = -1.0;
    double downstream = -1.0;
};
TfsSeriesLevels tfsSeriesLevels();
// The level at which F 36 1 and 50 hold the outlet: the downstream level of
// the time series when one is given, else the datum of the reference point
// (GlobZRef; its level at the first call when no surface step has set one).
double outletDatum();
// Both boundary corners of every bottom-cell face of the first outflow group
// at `level`.
void holdOutflowLevel(double level);
// The F 439 levels, then the F 353 extrapolation, at the discharge groups.
void setTfsBoundaryLevels();
// The F 439 levels alone: the outflow and inflow corners the time series
// holds (nothing without a series).
void holdSeriesLevels();
// Why the settings of a surface tracking run (F 36 11 to 19) cannot settle a
// channel, as the message that refuses the run; empty when they can. Reads
// the discharge groups and the level series, so it is asked for just before
// the water flow.
std::string trackingSettingsRefusal();
// F 1 'J': the discharge across two grid lines of block 1 into "zidido".
void traceCrossContinuity();
// The limiters F 178 (1 to 7) and F 361 1 on the points of block `block`.
void computeTfsLevelChanges(int block);
// Marks the boundary corners of every face of the discharge groups (the
// points the boundary rules set, or relax the points behind them towards) in
// `marks`, one entry per point (i, j) of i0..i1 x j0..j1 at
// (i - i0) * (j1 - j0 + 1) + (j - j0): bit 2 for a face on an east or west
// side (whose rules walk along i), bit 4 for one on a south or north side.
void markGroupBoundaryCorners(int i0, int i1, int j0, int j1, std::vector<char>& marks);
// True in a steady run of the surface tracking variants F 36 11 to 19 without
// slides whose water leaves by the zero-gradient condition: the run in which
// the outflow columns keep their level through the column steps and, once
// the flow has started up, the column steps carry the inflow reach and all
// but the two lines behind the outlet. From then on `markGroupBoundaryCorners`
// marks only the outflow groups' corners.
bool steadyTrackingRules();
// True once the flow of such a run has started up: its continuity residual
// has fallen below 0.3 (see steadyTrackingRules in tracking_boundaries.cpp).
bool steadyFlowStartedUp();
// The outflow corners of the first outflow group at least F 403 value 2 above
// the bed.
void setOutflowMinimumDepth();

// --- The column step -------------------------------------------------------------
// Weight of one side of a column: a the mass flux in kg/s entering through it,
// Fr the column's Froude number.
double froudeUpwindWeight(double a, double Fr);
// The level change in m of bed column b from a mass flux q (kg/s) over one
// time step.
double cellSlopeSource(int b, double q);
// The weight in [0, 1] with which the column of bottom cell c moves point (i, j).
double cornerDistanceWeight(int c, int i, int j);
// The weight in [0, 1] with which the column of bottom cell c moves point
// (i, j) under the column storage: 1 for a point straight downstream of the
// column's centre, 0 for one straight upstream, 0.5 across the flow and in
// still water.
double upstreamCornerWeight(int c, int i, int j);
