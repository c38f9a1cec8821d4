// Sediment services this build does not have yet.
#include <mutex>

#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"

int concRijn() { logNotAvailable("Bed concentration"); return 0; }
void slideMovement() { logNotAvailable("Sand-slide movement"); }
int ComputeSlideLocation() { logNotAvailable("Sand-slide location"); return 0; }
void soilStresses() { logNotAvailable("Soil stress computation"); }

// Called once per bed column by the restart reader: the note goes to "zidido"
// once per run, not once per column.
int removeEmptyLayers(int) {
    static std::once_flag noted;
    std::call_once(noted, [] { logNotAvailable("Removing empty bed layers"); });
    return 0;
}
void readBedangle() { logNotAvailable("Reading the bedangle file"); }
void slopeFailureRatio() { logNotAvailableOnce("The slide-stability ratio (F 289 0)"); }
void slopeFailureRatioImplicit() { logNotAvailableOnce("The implicit slide-stability ratio (F 289 1)"); }
void slopeFailureRatioTwoCell() { logNotAvailableOnce("The two-cell slide-stability ratio (F 289 2)"); }
void lateralBedTransport() { logNotAvailableOnce("Lateral bed transport (F 144)"); }
void sandSlide() { logNotAvailableOnce("Sand slides (F 56, F 198)"); }
void computeF371Levels() { logNotAvailableOnce("The F 371 water levels"); }
void raiseLevelsToF371() { logNotAvailableOnce("Raising the water levels to the F 371 levels"); }
int buildBedLayerBlock(int) {
    logNotAvailableOnce("The bed-layer block (F 152)");
    return 0;
}
