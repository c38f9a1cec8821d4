// Result writers this build does not have yet.
#include "engine/output/output.h"
#include "engine/state/output_arrays.h"
#include "engine/setup/zidido_log.h"

namespace {
int notAvailable(const char* what) {
    logNotAvailable(what);
    return OutputNotAvailable;
}
}  // namespace

void writeOpenFoam() { logNotAvailable("Writing the OpenFOAM files"); }

int writeDuneStatistics() { return notAvailable("Writing the dune statistics"); }

void reportDivergence() { logNotAvailableOnce("The detailed divergence report"); }
