#pragma once
// Discretisation and solver services used by the run sequence.

// Sets the cell and face ranges that assembly and solver sweeps cover.
void setSolverRange();
