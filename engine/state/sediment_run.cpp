#include "engine/state/sediment_run.h"

#include <algorithm>

double SizeInflow[SedimentSizeSlots];
double SizeOutflow[SedimentSizeSlots];
double SizeBedChange[SedimentSizeSlots];
double SizeBedLayerChange[SedimentSizeSlots];
double SizeSuspended[SedimentSizeSlots];
double SizeSuspendedStart[SedimentSizeSlots];
double SizeBedLayerStart[SedimentSizeSlots];
double SizeDefectRatio[SedimentSizeSlots];
double Bvollefttot[SedimentSizeSlots];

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
double OutletBedRise = 0.0;
double InletBedRise = 0.0;

void resetSedimentRunState() {
    for (double* table : {SizeInflow, SizeOutflow, SizeBedChange, SizeBedLayerChange, SizeSuspended,
                          SizeSuspendedStart, SizeBedLayerStart, SizeDefectRatio, Bvollefttot})
        std::fill(table, table + SedimentSizeSlots, 0.0);
    InflowMass = OutflowMass = BedChangeMass = BedChangeVolume = 0.0;
    BedMoveDefAbs = BedMoveDef = SuspVolumeDefect = ErosionBelowFixedBed = 0.0;
    maxgrain = 0.0;
    GridGroupCount = 1;
    StartVolume = 0.0;
    OutletBedRise = InletBedRise = 0.0;
}
