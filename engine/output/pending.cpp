// Result writers this build does not have yet.
#include "engine/output/output.h"
#include "engine/state/output_arrays.h"
#include "engine/setup/zidido_log.h"

void reportDivergence() { logNotAvailableOnce("The detailed divergence report"); }
