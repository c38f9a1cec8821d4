// Water-flow drivers this build does not have yet.
#include "engine/flow/flow.h"
#include "engine/setup/zidido_log.h"

int WaterSolve() { logNotAvailable("Water flow computation"); return 0; }
int watersolve_new() { logNotAvailable("Water flow computation (F 328)"); return 0; }
int watersolve_fast() { logNotAvailable("Water flow computation (F 170)"); return 0; }
int watersolve_multilevel() { logNotAvailable("Multilevel water flow computation (F 152)"); return 0; }
int watersolve_hystat() { logNotAvailable("Hydrostatic water flow computation (F 68 1)"); return 0; }
int watersolve_2d() { logNotAvailable("Depth-averaged water flow computation (F 68 3)"); return 0; }
int startComponents() { logNotAvailable("Initial equation coefficients"); return 0; }
int initFlowField() { logNotAvailable("Initial flow field"); return 0; }
int shallowWater2D() { logNotAvailable("Explicit two-dimensional shallow-water computation"); return 0; }
int filterVelocities() { logNotAvailable("Velocity filter (P 17)"); return 0; }
// Called once per equation: they leave the viscosities and fluxes as they are.
void computeEddyViscosity(int, int) {}
void computeSurfaceFluxes(int, int) {}
