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
int buildSteppedColumns() { return unavailableLayering("The stepped column grid (F 64 = 9)"); }
int buildCornerFractionColumns() { return unavailableLayering("The corner-fraction grid (F 64 = 10, 12)"); }
int buildPointStackColumns() { return unavailableLayering("The point-stack grid (F 64 = 14, 15)"); }

double prepareWaterEdge() {
    reportGridStepUnavailable("The water-edge preparation (F 533)");
    return 0.0;
}
void placeWaterEdgePoints0() { reportGridStepUnavailable("The water-edge points (F 493 = 0)"); }
void placeWaterEdgePoints1() { reportGridStepUnavailable("The water-edge points (F 493 = 1)"); }
void placeWaterEdgePoints2(double) { reportGridStepUnavailable("The water-edge points (F 493 = 2)"); }
void placeWaterEdgePoints3() { reportGridStepUnavailable("The water-edge points (F 493 = 3)"); }
void placeWaterEdgePoints4() { reportGridStepUnavailable("The water-edge points (F 493 = 4)"); }
void placeWaterEdgePoints5() { reportGridStepUnavailable("The water-edge points (F 493 = 5)"); }
void placeWaterEdgePoints6() { reportGridStepUnavailable("The water-edge points (F 493 = 6)"); }
void snapDischargeLines() { reportGridStepUnavailable("Snapping the discharge lines to the grid (F 390)"); }
