// Water-level services this build does not have yet.

#include "engine/setup/zidido_log.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

int Groundwater() { logNotAvailable("Groundwater computation"); return 0; }

void surface_tfs(int, int) { logNotAvailableOnce("The surface tracking algorithm (F 36 1, 11 to 19)"); }
void computeColumnLevelChanges() { logNotAvailableOnce("The column level change (F 36 50)"); }
void averageCornerLevels() { logNotAvailableOnce("The corner level averaging (F 36 50)"); }

// Algorithms of the surface computation that this build does not have: the
// job ends with the message rather than go on with a surface that no longer
// follows the flow.
void surface3() { refuseSurfaceStep("The surface variant with a wet-upstream test (F 323 2)"); }
void assembleAndSolveSurfaceBlock() { refuseSurfaceStep("The surface block equation (F 36 10)"); }

// The surface block solvers of the equation solvers. The implicit surface
// equations (F 36 4, 7, 8 and 9) are assembled, then the job ends here
// before any level moves.
void solveSurfaceBlock(int) { refuseSurfaceStep("The surface block solver (F 36 4, 7, 8 and 9)"); }
void sweepSurfaceTdmaI() { refuseSurfaceStep("The surface block solver (F 36 9 with F 343 2)"); }
void coarsenSurfaceBlock() { refuseSurfaceStep("The surface block solver (F 36 9 with F 343 1)"); }
