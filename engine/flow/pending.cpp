// Water-flow drivers and steps this build does not have yet.
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

int watersolve_new() { logNotAvailable("Water flow computation (F 328)"); return 0; }
int watersolve_fast() { logNotAvailable("Water flow computation (F 170)"); return 0; }
void solvePressureCorrection(int) { logNotAvailableOnce("The pressure-correction step (F 328)"); }
void solveTransportEquation(int) { logNotAvailableOnce("The k and epsilon step (F 328)"); }

