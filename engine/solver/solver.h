#pragma once
// Discretisation and solver services used by the run sequence and the grid.

// Sets the cell and face ranges that assembly and solver sweeps cover.
void setSolverRange();

// Lists the faces of discharge group g (1..9) from its points and level range
// into its `surf` list (the caller sets `surfno` to 0 first), marks them and
// sets the group's area. The result is not used by the grid code.
int setDischargeAreas(int group);
// Rebuilds the face lists of every group that has a discharge and points.
void setAllDischargeAreas();
