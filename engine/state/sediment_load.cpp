/*
 * Hands out the sediment load table only while it fits the current grid.
 */
#include "engine/state/sediment_load.h"

#include <atomic>
#include <cstddef>

#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_generation.h"

SedimentLoadTable SedimentLoad;

const double* sedimentLoadPressure() {
    // The generation check catches a regenerated grid whose cell count happens to be unchanged.
    if (!(F18 > 0.001) || SedimentLoad.load.size() != static_cast<std::size_t>(NoCells) + 1 ||
        SedimentLoad.generation != GridGeneration.load(std::memory_order_relaxed))
        return nullptr;
    return SedimentLoad.load.data();
}
