/*
 * Defines the values the water-flow drivers carry between steps and puts them back to their start.
 * Static storage begins at zero, so SlideKeptTimeStep alone needs a nonzero start value, repeated
 * in the reset.
 */
#include "engine/state/water_flow.h"

#include <algorithm>

double ResMax;
double ResMaxOld;
double Cont;
double DefMax;
int DefMaxCell;
int Flushings;
// Atomic, so one thread can store it while another reads it without a data race.
std::atomic<int> WaterFlowRunning{0};
int Quiet;
double OmpTimes[OmpTimeSlots];
double SumMaxResidual;
int NoOuterIterations;
int SumInnerIterations;
int InnerIterUsed;
double NewSumMaxResidual;
int NewNoOuterIterations;
int NewSumInnerIterations;
int SurfaceSkipCount;
int SurfaceMoveCount;
int SurfaceStatSample;
int MomentumStarted;
int ReallocArrays;
int NoErrorsTrekant[TrekantTypes];
double Discharge;
double SlideKeptTimeStep = -1.0;

void resetWaterFlowState() {
    ResMax = ResMaxOld = 0.0;
    Cont = DefMax = 0.0;
    DefMaxCell = 0;
    Flushings = 0;
    WaterFlowRunning = 0;
    Quiet = 0;
    std::fill(OmpTimes, OmpTimes + OmpTimeSlots, 0.0);
    SumMaxResidual = 0.0;
    NoOuterIterations = SumInnerIterations = InnerIterUsed = 0;
    NewSumMaxResidual = 0.0;
    NewNoOuterIterations = NewSumInnerIterations = 0;
    SurfaceSkipCount = 0;
    SurfaceMoveCount = 0;
    SurfaceStatSample = 0;
    MomentumStarted = 0;
    ReallocArrays = 0;
    std::fill(NoErrorsTrekant, NoErrorsTrekant + TrekantTypes, 0);
    Discharge = 0.0;
    // Zero would pass for a time step already kept, as a negative value marks none.
    SlideKeptTimeStep = -1.0;
}
