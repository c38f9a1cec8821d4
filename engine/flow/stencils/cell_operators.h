#pragma once
// Values, differences and gradients of any per-cell variable at one cell,
// on the stencils of the pressure operators. Pure functions of the grid and
// the given array (indexed by cell number, element 0 unused).
//
// Directions: 1 x, 2 y, 3 z. A direction other than these gives 0.

// The variable of neighbour m's column at the centre level of cell c:
// interpolated between the two cells of m's column around that level,
// extrapolated from the two end cells when the level lies beyond the
// column's centres (the walk ends at the column's top or bottom cell), and
// m's own value when m is the end cell and the level lies beyond it.
double interpolateAtLevel(const double* v, int c, int m);

// The variable of cell c's column at level z, by the same walk.
double interpolateAtZ(const double* v, double z, int c);

// Derivative of v in the direction (per metre).
double cellGradient(const double* v, int direction, int c);

// Difference of v across the cell projected on the face unit normals.
double cellDifference(const double* v, int direction, int c);

// Difference of v across the cell times the face area vectors.
double cellGradientMetric(const double* v, int direction, int c);
