// Sediment services this build does not have yet.
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"

void soilStresses() { logNotAvailable("Soil stress computation"); }

