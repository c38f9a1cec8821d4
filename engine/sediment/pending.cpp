// Sediment services this build does not have yet.
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"

void slideMovement() { logNotAvailable("Sand-slide movement"); }
void soilStresses() { logNotAvailable("Soil stress computation"); }

// Routines of the sediment step still to come. Each is reached every step, so
// it names itself once per log and leaves the state as it found it: the loop
// around it still runs, keeps its mass balance and writes its files.
void slideMovement3() { logNotAvailableOnce("Slide movement (F 236 3)"); }
