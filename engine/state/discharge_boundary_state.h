#pragma once
// Run values of the discharge-group boundary conditions.

// Cyclic inflow (F 174): 1 once the outflow section was averaged into the
// inflow profile, and the number of averaging passes made (F 174 below 0
// allows -F 174 of them).
extern int CyclicAveraged;
extern int CyclicPasses;

// The grid level the multilevel driver is working on (1 = the fine grid,
// the only level of every other driver). Above 1 the inflow is uniform and
// goes to the coarse cells that hold the groups' face cells.
extern int CurrentLevel;

// The start of a run: no averaging yet, the fine grid.
void resetDischargeBoundaryState();
