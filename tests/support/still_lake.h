#pragma once
// A closed lake at rest on the grid in memory, run through the water-flow
// driver: no discharge group has faces, the eddy viscosity is constant (a
// still lake makes no turbulence, and a closed one has no inflow to scale the
// residuals of k and epsilon), the water starts still with the driver's
// hydrostatic pressure, and every outer iteration is one call of WaterSolve
// (still water meets the convergence test at once, which ends a call).
//
// A sound grid and pressure-gradient method keep the water still and the
// piezometric pressure p + 9810 z uniform. Run after `metric` and `BedMake`.
#include <string>

#include "engine/flow/flow.h"

struct StillLake {
    double fastest = 0.0;  // largest velocity component over the cells (m/s)
    double spread = 0.0;   // largest minus smallest piezometric pressure (Pa)
    int calls = 0;         // outer iterations run before the end or an error
};

// The largest speed and the piezometric spread of the cells as they are.
StillLake stillLakeState();

// Runs `iterations` outer iterations of `driver` with the pressure-gradient
// method F 114 = `pressureMethod`, stopping early when the driver sets
// ErrorBreak. `cellWeights` is F 181 (the cell weights of the W equation).
StillLake runStillLake(int pressureMethod, int iterations = 1000, int (*driver)() = WaterSolve, int cellWeights = 3);

// On a grid just generated: the metrics made afresh, the bed, then 1000 outer
// iterations of a still lake with F 114 = 1. Prints the cells, the fastest
// speed and the piezometric spread after `label`, and expects the lake to stay
// still (below 1e-5 m/s and 1 mm of water) without an error; when it does
// not, the "zidido" of the case directory the test works in is shown.
void expectGeneratedLakeStaysStill(const std::string& label);
