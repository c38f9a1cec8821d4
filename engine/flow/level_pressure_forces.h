#pragma once
// Pressure forces that take a neighbour's pressure at the level of the cell's
// own centre rather than at the neighbour's centre, so that a horizontal
// difference along an inclined grid line does not pick up the hydrostatic
// part. They serve F 114 = 6 (both horizontal directions), 9 (blended in i by
// the bed slope) and 10 (blended in i by the slope of the top face).
//
// Every function only reads the grid and the pressure; parallel callers need
// no lock.

// The pressure of neighbour m's column at the centre level of cell c: linear
// between the two cells of that column around the level, extrapolated from
// the two end cells beyond the column's end centres. When m itself is the top
// cell and the level lies above its centre, the pressure falls linearly to 0
// at m's top face instead where the pressure holds the weight of the water
// (F 181 1 to 3); without the weight m's own pressure holds there.
double pressureAtLevel(int c, int m);

// The pressure force of cell c for equation 1 (U), 2 (V) or 3 (W); other
// equations get 0. pressureGradients subtracts it from Csource.
double levelPressureForce(int equation, int c);
// With `piezometric` the U and V equations take every difference of
// p + 9810 z, the neighbours' values at the cell's level included (for a
// pressure that holds the weight of the water).
double bedSlopePressureForce(int equation, int c, bool piezometric = false);
double topSlopePressureForce(int equation, int c, bool piezometric = false);
