#pragma once

// What a driver's start-up may do differently from the three-dimensional
// drivers': the depth-averaged drivers flush no subnormal numbers, need their
// two-dimensional block besides cells and flow arrays, and refuse with their
// own message.
struct WaterFlowDriverEntry {
    bool flushSubnormals = true;
    bool (*gridUsable)() = nullptr;  // a further condition on the grid; none when nullptr
    void (*refuse)();                // says why there is nothing to compute on
};

// The drivers' first lines (WaterSolve, watersolve_new, watersolve_fast with
// the default entry; watersolve_2d and watersolve_hystat with their own):
// ErrorBreak cleared, subnormal numbers flushed on the driver's threads where
// the entry asks for it, the equation arrays Cf and Cf_old the driver found
// kept in keptCf and keptCfOld (its way out restores them), and false after
// the entry's refusal (by default refuseWithoutGrid) when there are no cells
// or flow arrays to compute on, or the entry's further condition fails.
bool enterWaterFlowDriver(double*& keptCf, double*& keptCfOld);
bool enterWaterFlowDriver(double*& keptCf, double*& keptCfOld, const WaterFlowDriverEntry& entry);
