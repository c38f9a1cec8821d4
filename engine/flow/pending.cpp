// Water-flow drivers and steps this build does not have yet.
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"


