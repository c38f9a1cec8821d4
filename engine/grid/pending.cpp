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

int Unstructure2() { return unavailableLayering("The second grid generator (F 488)"); }
int buildMultiNeighbourColumns() { return unavailableLayering("The multi-neighbour grid (F 137)"); }
