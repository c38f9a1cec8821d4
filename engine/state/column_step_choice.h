#pragma once
// Which runs move the surface by the column step (engine/surface/column_step.cpp):
// each column by the water it gains in a time step.
#include "engine/state/control_f.h"

// The default algorithm 2 with a time step, where the column step can run
// (the main driver, no weight of the water in the pressure, no Froude
// weighting of the corners, no surface solver stage, no sediment mode):
// read from the pressure alone, a level rise between two time steps is water
// no face brought (on the example channel with an inflow rising from 40 to
// 60 m3/s the reach gained 411 m3 in 40 s while its faces passed in as much
// as out, and every section carried the inflow at once). Moved by the water
// each column gains, it routes a hydrograph and keeps its water.
inline bool defaultAlgorithmStepsColumns() {
    return F36 == 2 && F17 > 1e-8 && FlagTSC == 0 && F323 == 0 && F328 != 1 && F170 <= 0 && !(F181 >= 1 && F181 <= 3) &&
           F58_4 != 2;
}

// The column step moves the surface: F 36 50, and 2 as above.
inline bool columnStepAlgorithm() { return F36 == 50 || defaultAlgorithmStepsColumns(); }
