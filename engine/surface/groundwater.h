#pragma once
// Groundwater levels of the soil block (F 262): a depth-integrated diffusion
// equation per groundwater column, solved at the column's bed cell, held at
// the river's water level where the river column above it is wet and capped
// at the ground where it is dry. Groundwater() (surface.h) runs it; each
// groundwater column's level is copied to the river column it mirrors.
//
// The groundwater block is the last block whose soilBlock is 1; groundwater
// column (i, j) mirrors river column (i, j - s), s = jlast of that block minus
// jlast of the block before it.

// Sets the equations of every groundwater column from GroundwaterLevel; ends
// the process with -8 when no block has soilBlock 1.
void assembleGroundwaterCoefficients();

// The surface solver stage that Groundwater runs every 100th sweep under
// F 262 = 1. Tests may replace it.
struct GroundwaterHooks {
    void (*surfaceStage)();
};
GroundwaterHooks& groundwaterHooks();

// Back to the process start: "wlinit" not yet read, the first-call set-up to
// do again, no block or sweep count kept.
void resetGroundwaterState();

// The fixed level of a column beside a wet river column: its central
// coefficient and the factor of its source.
constexpr double FixedLevelWeight = 1e30;
