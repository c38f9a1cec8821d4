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
