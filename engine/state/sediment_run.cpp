/*
 * Holds the figures a sediment run builds up, together with the one function that puts them back
 * to their start values. The per-size tables, totals, layer statistics and timers are plain
 * globals shared with the rest of the program. Definitions and reset name the same variables, so a
 * new one needs an entry in both, or its value carries over into the next run.
 */
#include "engine/state/sediment_run.h"

#include <algorithm>

std::atomic<int> SedimentRunning{0};
#include "engine/state/suspended_sediment.h"

// The tables need no initialiser: objects of static storage start at zero, the same value the
// reset writes back.
double SizeInflow[SedimentSizeSlots];
double SizeOutflow[SedimentSizeSlots];
double SizeBedChange[SedimentSizeSlots];
double SizeBedLayerChange[SedimentSizeSlots];
double SizeSuspended[SedimentSizeSlots];
double SizeSuspendedStart[SedimentSizeSlots];
double SizeBedLayerStart[SedimentSizeSlots];
double SizeDefectRatio[SedimentSizeSlots];
double Bvollefttot[SedimentSizeSlots];
double SizeDredged[SedimentSizeSlots];
double SizeFed[SedimentSizeSlots];

double InflowMass = 0.0;
double OutflowMass = 0.0;
double BedChangeMass = 0.0;
double BedChangeVolume = 0.0;
double BedMoveDefAbs = 0.0;
double BedMoveDef = 0.0;
double SuspVolumeDefect = 0.0;
double ErosionBelowFixedBed = 0.0;
double maxgrain = 0.0;
int GridGroupCount = 1;
double StartVolume = 0.0;
double SuspMass[SedimentSizeSlots];
double BedOutflowDefect = 0.0;
double MaxContinuityDefect = 0.0;
double OutletBedRise = 0.0;
double InletBedRise = 0.0;
int NextAlldataTime = 0;
int SedimentStepsBefore = 0;
int SedimentStepsDone = 0;
int AlldataHoldsNextStepFlow = 0;
ContinuingFlow SedimentContinuingFlow;
CarriedFluxes SedimentSolvedFluxes;
int SurfaceUpdateFailures = 0;
double AverageBedChange = 0.0;
double LargestBedChange = 0.0;
double MaxFractionDefect = 0.0;
int MaxFractionDefectCell = 0;
int MaxFractionDefectLayer = 0;
double MeanLayerThickness = 0.0;
double MeanSolidFractionDelta = 0.0;
double MeanSedimentDepth = 0.0;
double SedimentRunStartTime = 0.0;
double WaterSolveTime = 0.0;
double SedimentPhaseTime = 0.0;
double SlideTime = 0.0;
double MorphTimes[MorphTimeSlots];
double ScourDepth = 0.0;
double TimeAveragedDepthSum = 0.0;
double TimeAveragedShearSum[4];
int TimeAveragedSamples = 0;
double BedChangeDeviationSum = 0.0;
double MeasuredBedChangeSum = 0.0;
double SurfaceTime = 0.0;
double SlideSolverTime = 0.0;
double* CfAtStart = nullptr;

int LevelHistoryFlag;
double LastTableDefect = 0.0;
int LastTableDefectSize = 0;
double LastTableGridDefect = 0.0;
int ContinuityTables = 0;
std::vector<double> SedimentStartBed;
double SedimentStartMovementVolume = 0.0;

void resetSedimentRunState() {
    LevelHistoryFlag = 0;
    // The list turns each array into a bare pointer and loses its length, so every table named
    // here must have exactly SedimentSizeSlots elements; the fill covers 0..50, the total in
    // element 0 included.
    for (double* table : {SizeInflow, SizeOutflow, SizeBedChange, SizeBedLayerChange, SizeSuspended,
                          SizeSuspendedStart, SizeBedLayerStart, SizeDefectRatio, Bvollefttot, SuspMass, SizeDredged,
                          SizeFed})
        std::fill(table, table + SedimentSizeSlots, 0.0);
    InflowMass = OutflowMass = BedChangeMass = BedChangeVolume = 0.0;
    BedMoveDefAbs = BedMoveDef = SuspVolumeDefect = ErosionBelowFixedBed = 0.0;
    maxgrain = 0.0;
    // Back to 1, not 0, because a step makes at least one water-flow pass.
    GridGroupCount = 1;
    StartVolume = 0.0;
    BedOutflowDefect = MaxContinuityDefect = OutletBedRise = InletBedRise = 0.0;
    LastTableDefect = LastTableGridDefect = 0.0;
    LastTableDefectSize = ContinuityTables = 0;
    SedimentStartBed.clear();
    SedimentStartMovementVolume = 0.0;
    NextAlldataTime = 0;
    SedimentStepsBefore = SedimentStepsDone = 0;
    AlldataHoldsNextStepFlow = 0;
    // Empties the six start and six end fields and resets the outflow shares, so no flow kept from
    // an earlier run can be taken up by the next.
    SedimentContinuingFlow.clear();
    SedimentSolvedFluxes.clear();
    SedimentRunning = 0;
    SurfaceUpdateFailures = 0;
    AverageBedChange = LargestBedChange = 0.0;
    MaxFractionDefect = MeanLayerThickness = MeanSolidFractionDelta = MeanSedimentDepth = 0.0;
    MaxFractionDefectCell = MaxFractionDefectLayer = 0;
    SedimentRunStartTime = WaterSolveTime = SedimentPhaseTime = SlideTime = 0.0;
    std::fill(MorphTimes, MorphTimes + MorphTimeSlots, 0.0);
    ScourDepth = TimeAveragedDepthSum = BedChangeDeviationSum = MeasuredBedChangeSum = 0.0;
    // The 4 repeats the declared length of the array and must change with it.
    std::fill(TimeAveragedShearSum, TimeAveragedShearSum + 4, 0.0);
    TimeAveragedSamples = 0;
    SurfaceTime = SlideSolverTime = 0.0;
    // Only the pointer is dropped; the field it pointed at is not freed here.
    CfAtStart = nullptr;
    resetSuspendedSedimentState();
}
