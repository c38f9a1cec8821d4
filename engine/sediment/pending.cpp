// Sediment services this build does not have yet.
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"

void slideMovement() { logNotAvailable("Sand-slide movement"); }
int ComputeSlideLocation() { logNotAvailable("Sand-slide location"); return 0; }
void soilStresses() { logNotAvailable("Soil stress computation"); }

void readBedangle() { logNotAvailable("Reading the bedangle file"); }
void slopeFailureRatio() { logNotAvailableOnce("The slide-stability ratio (F 289 0)"); }
void slopeFailureRatioImplicit() { logNotAvailableOnce("The implicit slide-stability ratio (F 289 1)"); }
void slopeFailureRatioTwoCell() { logNotAvailableOnce("The two-cell slide-stability ratio (F 289 2)"); }

// Solver services of the suspended-sediment iterations: each names itself
// once in "zidido" and leaves the state as it is.
void solveConcSize(int) { logNotAvailableOnce("The per-size concentration solver"); }
void solveConcSizeOwnCoefs(int) { logNotAvailableOnce("The per-size concentration solver with own coefficients"); }
void solveConcSize2D(int) { logNotAvailableOnce("The two-dimensional per-size concentration solver"); }
