/*
 * Resets the engine and gives it empty arrays of the requested size. The reset comes first so that
 * it cannot wipe the settings, and the options run before the allocation that depends on them.
 */
#include "tests/support/soil_case.h"

#include <stdexcept>

#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"

void startSoilEngine(const SoilSize& size) {
    resetEngineState();
    G1 = size.ni;
    G1_2 = size.nj;
    znumber = size.znumber;
    MaxCeller = size.cells;
    MaxFlater = size.faces;
    MaxPoints = size.points;
    F65_4 = 20;
    F65_5 = 100;
    // Set ahead of the options so that a test can still override it.
    F236 = 2;
    size.options();
    NoCells = NoSurfaces = NoPoints = NoListedCells = 0;
    NoSurfacePairs = NoSurfacePairsWritten = 0;
    FirstCell = LastCell = FirstSurface = LastSurface = 0;
    setStimet(0);
    // Failure is any non-zero value from the first call but only a negative one from the second.
    if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0)
        throw std::runtime_error("the arrays of the soil case cannot be made");
    zididoStartFresh();
}
