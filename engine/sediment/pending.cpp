// Sediment services this build does not have yet.
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"

void slideMovement() { logNotAvailable("Sand-slide movement"); }
int ComputeSlideLocation() { logNotAvailable("Sand-slide location"); return 0; }
void soilStresses() { logNotAvailable("Soil stress computation"); }

void slopeFailureRatio() { logNotAvailableOnce("The slide-stability ratio (F 289 0)"); }
void slopeFailureRatioImplicit() { logNotAvailableOnce("The implicit slide-stability ratio (F 289 1)"); }
void slopeFailureRatioTwoCell() { logNotAvailableOnce("The two-cell slide-stability ratio (F 289 2)"); }

// Routines of the sediment step still to come. Each is reached every step, so
// it names itself once per log and leaves the state as it found it: the loop
// around it still runs, keeps its mass balance and writes its files.
void slideMovement3() { logNotAvailableOnce("Slide movement (F 236 3)"); }
