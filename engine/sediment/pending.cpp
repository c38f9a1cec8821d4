// Sediment services this build does not have yet.
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"

int concRijn() { logNotAvailable("Bed concentration"); return 0; }
void slideMovement() { logNotAvailable("Sand-slide movement"); }
int ComputeSlideLocation() { logNotAvailable("Sand-slide location"); return 0; }
void soilStresses() { logNotAvailable("Soil stress computation"); }

void readBedangle() { logNotAvailable("Reading the bedangle file"); }
void slopeFailureRatio() { logNotAvailableOnce("The slide-stability ratio (F 289 0)"); }
void slopeFailureRatioImplicit() { logNotAvailableOnce("The implicit slide-stability ratio (F 289 1)"); }
void slopeFailureRatioTwoCell() { logNotAvailableOnce("The two-cell slide-stability ratio (F 289 2)"); }
