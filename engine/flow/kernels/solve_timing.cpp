#include "engine/flow/kernels/solve_timing.h"

#include "engine/platform/wall_clock.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"

namespace {

// The same clock as the driver's timing lines.
double wallClock() { return wallSeconds(); }

}  // namespace

// The timing stamps are taken outside slide sub-grid runs only.
void stampWaterSolveTime(int slot) {
    if (SlideSubgrid == 0 && slot >= 0 && slot < OmpTimeSlots) OmpTimes[slot] = wallClock();
}
