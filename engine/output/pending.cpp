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
// Until the reader lands the file counts as not there, so that it is asked
// for once per case.
void readInterpol() {
    logNotAvailable("Reading the interpol file");
    InterpolCount = -2;
}

int writeDuneStatistics() { return notAvailable("Writing the dune statistics"); }
int writeInterres(int) { return notAvailable("Writing the interpolation point files"); }
