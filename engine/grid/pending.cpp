// Grid services this build does not have yet.
#include "engine/grid/grid.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/zidido_log.h"

// Steps of the grid generation: a case whose options ask for one of them ends
// its generation with a message instead of getting a grid without the step.
namespace {
int unavailableLayering(const char* what) {
    reportGridStepUnavailable(what);
    return GridStepUnavailable;
}
}  // namespace

int buildSteppedColumns() { return unavailableLayering("The stepped column grid (F 64 = 9)"); }
int buildCornerFractionColumns() { return unavailableLayering("The corner-fraction grid (F 64 = 10, 12)"); }
int buildPointStackColumns() { return unavailableLayering("The point-stack grid (F 64 = 14, 15)"); }
