// Water-level services this build does not have yet.
#include <atomic>

#include "engine/setup/zidido_log.h"
#include "engine/surface/surface.h"

int Groundwater() { logNotAvailable("Groundwater computation"); return 0; }
int computeBackwaterLevels() { logNotAvailable("Backwater computation"); return 0; }

// Every grid generation asks for these; the log says so once.
namespace {
std::atomic<bool> pondRemovalSaid{false};
}
void markWetFaces() {}
void removePonds() {
    if (!pondRemovalSaid.exchange(true)) logNotAvailable("Pond removal (F 394)");
}

void surface() { logNotAvailableOnce("The free-surface computation (F 36)"); }
void surface_tfs(int, int) { logNotAvailableOnce("The surface tracking algorithm (F 36 1, 11 to 19)"); }
void computeColumnLevelChanges() { logNotAvailableOnce("The column level change (F 36 50)"); }
void averageCornerLevels() { logNotAvailableOnce("The corner level averaging (F 36 50)"); }
void adjustSurfacePressure() { logNotAvailableOnce("The surface pressure adjustment (F 128, F 549)"); }
