/*
 * Rebuilds a saved state in order of dependence, from file to cells, metric and derived data; the
 * ready flags come last, so an early return leaves them untouched.
 */
#include "engine/setup/run/alldata_restart.h"

#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/case_files.h"
#include "engine/setup/reference_files.h"
#include "engine/state/contact.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"

int readAlldata() {
    if (const int result = readAlldataFile(); result != 0) return result;
    // Letter B stops only on a nonzero result; a grid that fails here returns 0 and is caught
    // afterwards by metricFailed or gridGenerationFailed in runLetters.
    if (F112 == 2 && Unstructure() < 0) return 0;
    if (metric() != 0) return 0;
    computeColumnAreas();
    findReferenceIndexes();
    readBedrough();
    if (F274 > 0) readBedangle();
    BedMake();
    // Blocks are numbered from 1, so without one there is no surface range to read.
    if (NoBlocks >= 1) computeSurfaceFluxes(Blocks[1].firstsurface, Blocks[1].lastsurface);
    requestCoupledFluxRebuild();
    FlowInitialised = 1;
    GridReady = 1;
    return 0;
}
