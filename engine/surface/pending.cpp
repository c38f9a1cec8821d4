// Water-level services this build does not have yet.

#include "engine/setup/zidido_log.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"


// Algorithms of the surface computation that this build does not have: the
// job ends with the message rather than go on with a surface that no longer
// follows the flow.
void surface3() { refuseSurfaceStep("The surface variant with a wet-upstream test (F 323 2)"); }
