#include "engine/sediment/option_effects.h"
#include "engine/setup/run/engine_state.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/wall_boundary.h"
#include "engine/flow/water_balance.h"
#include "engine/flow/wall_laws.h"
#include "engine/grid/soil_blocks.h"
#include "engine/grid/unstructure.h"
#include "engine/sediment/sediment.h"
#include "engine/surface/groundwater.h"
#include "engine/surface/neighbour_equations.h"
#include "engine/surface/surface_grid.h"
#include "engine/surface/surface_tracking.h"

#include "engine/setup/arrays.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/result_check.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/side_files.h"
#include "engine/state/timei_series.h"
#include "engine/state/velocity_filter_state.h"

void resetEngineState() {
    resetContactState();
    resetArrayPointers();
    setFDefaults();
    restoreStartThreadSettings();
    setGDefaults();
    setLetterDefaults();
    setQDefaults();
    resetRunCounters();
    StressShown = 0;
    resetTimeSeriesState();
    resetGridTables();
    clearGridGenerationFailure();
    resetEquationState();
    forgetWaterBalance();
    resetSlideTable();
    std::memset(RunChoice, 0, sizeof RunChoice);
    std::memset(RunOptions, 0, sizeof RunOptions);
    std::memset(Title, 0, sizeof Title);
    std::memset(WrittenFrom, 0, sizeof WrittenFrom);
    ReinitFlow = 0;
    MpiPartitionRun = 0;
    resetEddyViscosityWarnings();
    // The next computation says itself whether it starts from rest; one
    // taken from an earlier run would limit the eddy viscosity of a later
    // one in the same process.
    setStartedFromRest(false);
    resetWallLawWarnings();
    resetWallBoundaryWarnings();
    resetTurbulenceStepWarnings();
    resetSedimentRunState();
    resetOptionEffects();
    resetDredgingState();
    resetLayerRebuildState();
    resetSideFiles();
    resetLostOutput();
    resetResultCheck();
    resetRunSequenceState();
    // The groups' discharges of the last flow: the section check after a
    // driver that sets none would measure against the previous case's.
    std::fill(std::begin(GroupDischarge), std::end(GroupDischarge), 0.0);
    clearConvergenceRecord();
    setOuterIterationOfCall(0);
    resetSoilBlockState();
    resetGroundwaterState();
    // A surface computation the last case ended (a dry reference column, a
    // missing array) would make every surface solve of the next one report
    // failure before it starts.
    startSurfaceJob();
    resetSurfaceTrackingState();
    resetNeighbourEquationState();
    resetVelocityFilterState();
}
