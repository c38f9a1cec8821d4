#pragma once
// State of a sediment run: the mass balance per grain size and its running
// totals, the loop's ranges and constants. Per-size tables hold the total over
// the sizes in element 0 and sizes 1..n in 1..n; masses are in kg.

constexpr int SedimentSizeSlots = 51;  // element 0 and at most 50 sizes

extern double SizeInflow[SedimentSizeSlots];
extern double SizeOutflow[SedimentSizeSlots];
extern double SizeBedChange[SedimentSizeSlots];
extern double SizeBedLayerChange[SedimentSizeSlots];
extern double SizeSuspended[SedimentSizeSlots];
extern double SizeSuspendedStart[SedimentSizeSlots];
extern double SizeBedLayerStart[SedimentSizeSlots];
extern double SizeDefectRatio[SedimentSizeSlots];
extern double Bvollefttot[SedimentSizeSlots];

// Running totals of the run (kg, except BedChangeVolume in m3 and the
// defects in m3 of bed).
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

// Mean bed rise (m, never below 0) over the outflow and the inflow i-lines
// relative to the non-erodible level; F 439 adds them to the prescribed
// water levels.
extern double OutletBedRise;
extern double InletBedRise;

// Puts every value above back to its start value.
void resetSedimentRunState();
