#pragma once
// Sediment sizes for the suspended-sediment tests on a box grid: the number
// of sizes (F 79 value 2), their fall velocities and diameters (S data sets),
// and the per-size and bed arrays the concentration routines read, each made
// afresh with one row per size (row 0 belongs to no size) so that a test does
// not depend on the options the grid was allocated with.
#include <vector>

// Sets n = fallVelocities.size() sizes and makes Cconc, Cconc_old, CapOfSize,
// CatOfSize, CabOfSize, the four side rows, Csourcem, CattOfSize, CabbOfSize,
// the second-neighbour arrays, Bconc, Bap, BexchangeFlux,
// BedBoundaryDischarge and two bed layers of BSedDistrib. Throws
// std::runtime_error when an array cannot be made.
void makeSedimentSizes(const std::vector<double>& fallVelocities, double diameter = 0.0005);

// Points Cf at Cconc[s] and sets Equation 7 and SizeNumber s.
void selectSize(int s);
