#pragma once
// State of a sediment run: the mass balance per grain size and its running
// totals, the loop's ranges and constants. Per-size tables hold the total over
// the sizes in element 0 and sizes 1..n in 1..n; masses are in kg.
#include <array>
#include <atomic>
#include <vector>

#include "engine/state/discharge_boundary_state.h"

// 1 while a sediment run started by the run sequence or the window command is
// active; the windows read it.
extern std::atomic<int> SedimentRunning;

constexpr int SedimentSizeSlots = 51;  // element 0 and at most 50 sizes
// A sediment run takes at most 49 sizes; the control reader refuses more
// before any per-size table is filled.
constexpr int MaxRunSizes = 49;

extern double SizeInflow[SedimentSizeSlots];
extern double SizeOutflow[SedimentSizeSlots];
extern double SizeBedChange[SedimentSizeSlots];
extern double SizeBedLayerChange[SedimentSizeSlots];
extern double SizeSuspended[SedimentSizeSlots];
extern double SizeSuspendedStart[SedimentSizeSlots];
extern double SizeBedLayerStart[SedimentSizeSlots];
extern double SizeDefectRatio[SedimentSizeSlots];
extern double Bvollefttot[SedimentSizeSlots];
// Sediment dredged from the bed and fed onto it (F 386), summed over the run
// (kg). Both are in the inflow and outflow tables as well: the fed mass in
// SizeInflow, the dredged mass in SizeOutflow.
extern double SizeDredged[SedimentSizeSlots];
extern double SizeFed[SedimentSizeSlots];

// Running totals of the run (kg, except BedChangeVolume in m3; the
// defects are in kg).
extern double InflowMass;
extern double OutflowMass;
extern double BedChangeMass;
extern double BedChangeVolume;
extern double BedMoveDefAbs;
extern double BedMoveDef;
extern double SuspVolumeDefect;
// Erosion asked for below the non-movable bed, added by the fraction updates.
extern double ErosionBelowFixedBed;

// Nominal active-layer thickness (m): F 106 when above 0, else the largest
// grain diameter of the S data sets.
extern double maxgrain;
// Water-flow passes per step: 1, or the largest grid-group number of G 25.
extern int GridGroupCount;
// Sum of the cell volumes at the start of the run (m3).
extern double StartVolume;

// Suspended sediment volume of each size (m3), kept before the bed change so
// that the concentrations can be rescaled onto the moved grid.
extern double SuspMass[SedimentSizeSlots];
// 0 until the bed history layers (F 404) were cleared once in the run.
extern int LevelHistoryFlag;
// Sediment lost where the bed moved out through a boundary (kg).
extern double BedOutflowDefect;
// The largest continuity defect (percent) of the last continuity report.
extern double MaxContinuityDefect;
// The figures of the last continuity table that the end gate weighs: the
// Def,PST (percent) farthest from zero over its rows and the row (size, 0 the
// total), and the GridDef,PST of row 0; ContinuityTables counts the tables
// written since the run sequence started.
extern double LastTableDefect;
extern int LastTableDefectSize;
extern double LastTableGridDefect;
extern int ContinuityTables;
// The bed the current sediment run started from: its grid-point bed levels
// (G1 + 2) x (G1_2 + 2), i outer, and the volume its movement plane held then
// (m3). A restart's own start bed, so that the table's GridBed and the
// "Volume bed change" count what this run changed. Empty before a run.
extern std::vector<double> SedimentStartBed;
extern double SedimentStartMovementVolume;
// Mean bed rise over the initial bed near the outlet and the inlet of block 1.
extern double OutletBedRise;
extern double InletBedRise;
// Next unused alldata save time of the time series; kept from run to run.
extern int NextAlldataTime;
// The steps of the sediment run computed before this one started: the steps
// the restart file "alldata" read with letter B had counted (0 for a fresh
// run). The options that act every n steps count on from it, so that a run
// split by a restart acts at the steps the whole run would have.
extern int SedimentStepsBefore;
// The flow a next step of the sediment run would start from, kept when the
// end of the run solves the flow again on the bed its last step left: the
// result files show that end flow, and the restart file "alldata" written
// after the run holds this one (u, v, w, p, k, epsilon of cells 0..NoCells),
// so that a run restarted from it goes on as the whole run would have. It is
// used only while the cells hold the end flow (`end` equal to them); any
// later change of the flow takes it out of use. `outflowShares` holds the
// zero-gradient outflow shares the last step's flow took out: the end solve
// relaxes them further, and the next step of the whole run (or the steps
// between two solves of F 454, which carry the sediment out with them) goes
// on from the last step's.
struct ContinuingFlow {
    std::vector<double> start[6];
    std::vector<double> end[6];
    std::array<OutflowShareMemory, 10> outflowShares;
    void clear() {
        for (auto& v : start) v.clear();
        for (auto& v : end) v.clear();
        outflowShares.fill(OutflowShareMemory{});
    }
};
extern ContinuingFlow SedimentContinuingFlow;
// The face fluxes of the last flow solve of a sediment run that solves the
// flow every F 454 steps, with the number of cells of the grid they were
// solved on: the steps between the solves carry the sediment on them, so the
// restart file keeps them and a run restarted between two solves goes on
// with them as the whole run would (faces 0..NoSurfaces; empty when none).
struct CarriedFluxes {
    std::vector<double> fluxes;
    int cells = 0;
    void clear() {
        fluxes.clear();
        cells = 0;
    }
};
extern CarriedFluxes SedimentSolvedFluxes;
// The steps of the sediment run computed so far, those before a restart
// included; the restart file keeps it.
extern int SedimentStepsDone;
// The restart file read holds the flow a next step starts from, and the run
// that wrote it ended by solving the flow again on its final bed (1), or it
// holds the flow of the end (0).
extern int AlldataHoldsNextStepFlow;
// Free-surface updates that failed during the run.
extern int SurfaceUpdateFailures;
// Average and largest (signed) bed-level change of the last step (m).
extern double AverageBedChange;
extern double LargestBedChange;
// Layer statistics of the last step with layers (F 37 = 3): the largest
// deviation of a layer's fraction sum from 1 with its bed cell and layer, the
// mean total layer thickness per bed cell, the mean solid fraction minus F 26
// and the mean sediment depth above the non-erodible level.
extern double MaxFractionDefect;
extern int MaxFractionDefectCell;
extern int MaxFractionDefectLayer;
extern double MeanLayerThickness;
extern double MeanSolidFractionDelta;
extern double MeanSedimentDepth;
// Wall-clock seconds: the start of the run and the time spent in the water
// flow, the sediment phase and the slides.
extern double SedimentRunStartTime;
extern double WaterSolveTime;
extern double SedimentPhaseTime;
extern double SlideTime;
// Wall-clock stamps of one step for the timing lines (entries 0..18).
constexpr int MorphTimeSlots = 19;
extern double MorphTimes[MorphTimeSlots];

// Kept by the routines that compute them and printed by the end summary:
// the scour depth of the vegetation model, the time-averaging sums of the
// monitoring writer (depth and four shears over a sample count), the sums of
// the comparison of measured and computed bed changes at the interpolation
// points (squared deviation and measured change), and the wall-clock seconds
// spent in the surface computation and the vertical slide computation.
extern double ScourDepth;
extern double TimeAveragedDepthSum;
extern double TimeAveragedShearSum[4];
extern int TimeAveragedSamples;
extern double BedChangeDeviationSum;
extern double MeasuredBedChangeSum;
extern double SurfaceTime;
extern double SlideSolverTime;

// The variable the equation solver points at when the sediment run started;
// the loop points the solver back at it after every sediment phase.
extern double* CfAtStart;


// Puts every value above back to its start value.
void resetSedimentRunState();
