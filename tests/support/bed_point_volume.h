#pragma once
// The volume a bed change put on the grid points, for the tests of the bed
// changes: each point's accumulated movement (plane 1 of koominLevel) over
// its plan area.

// The plan area of grid point (i, j): a quarter of every bed column around it.
double bedPointArea(int i, int j);

// The sum over all grid points of the accumulated movement times the
// point's plan area.
double movedBedVolume();
