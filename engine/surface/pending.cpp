// Water-level services this build does not have yet.

#include "engine/setup/zidido_log.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

// Each of these three level services passes only its own label to logNotAvailableOnce and returns,
// leaving the levels, the grid and the flow untouched.
void surface_tfs(int, int) { logNotAvailableOnce("The surface tracking algorithm (F 36 1, 11 to 19)"); }
void computeColumnLevelChanges() { logNotAvailableOnce("The column level change (F 36 50)"); }
void averageCornerLevels() { logNotAvailableOnce("The corner level averaging (F 36 50)"); }
