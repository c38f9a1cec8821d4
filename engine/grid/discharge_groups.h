#pragma once
// The automatic discharge groups of data set F 314 and the group report.
#include "engine/state/discharge_groups.h"

// Makes discharge groups 1 (inflow, west edge of block 1) and 2 (outflow,
// east edge of block 1) from the two values of F 314, then lets the face-list
// builder list their faces. A value that names no rule leaves its group as it
// is. A group keeps at most 5000 points: further segments are left out with a
// warning in "zidido". Callers call it only when a value of F 314 is above 0.
void setAutoDischargeGroups();

// The lines the grid-file reader leaves for every group with a discharge
// (above 1e-20 l/s): "In ReadUnstructure:" and the group's faces, points,
// discharge and boundary condition.
void reportDischargeGroups();
