// Water-level services this build does not have yet.
#include "engine/setup/zidido_log.h"
#include "engine/surface/surface.h"

int Groundwater() { logNotAvailable("Groundwater computation"); return 0; }
int computeBackwaterLevels() { logNotAvailable("Backwater computation"); return 0; }
