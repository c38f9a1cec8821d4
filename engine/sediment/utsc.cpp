// The sediment time loop.
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"

void morphology_tsc() { logNotAvailable("Sediment computation"); }
