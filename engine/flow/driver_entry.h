#pragma once

// The first lines of the three-dimensional drivers (WaterSolve, watersolve_new,
// watersolve_fast): ErrorBreak cleared, subnormal numbers flushed on the
// driver's threads, the equation arrays Cf and Cf_old the driver found kept in
// keptCf and keptCfOld (its way out restores them), and false after
// refuseWithoutGrid when there are no cells or flow arrays to compute on.
bool enterWaterFlowDriver(double*& keptCf, double*& keptCfOld);
