#pragma once
// Columns of unequal width on a box grid of one block, for the tests of the
// sideways bed exchanges whose volumes depend on the column areas.
#include <vector>

#include "tests/support/box_grid.h"

// Moves the point lines of `grid` (one block) so that its n-th column in i
// from ifirst is widthsI[n] wide and its n-th column in j widthsJ[n] (an
// empty list keeps that direction as it is), then computes the metrics, the
// column areas and the areas of the bed columns (Barea) anew. Throws
// std::runtime_error for a grid of several blocks, a list of the wrong length
// or a metric that refuses the grid.
void stretchBoxColumns(const BoxGrid& grid, const std::vector<double>& widthsI, const std::vector<double>& widthsJ);
