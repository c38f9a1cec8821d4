#pragma once
// A box grid of one block whose cell and face measures come from `metric`
// and whose bed columns are numbered by `BedMake`, as the result writers find
// a grid after its generation.
#include "tests/support/box_grid.h"

// One block of ni x nj columns of `levels` cells, dx by dy, from the bed at
// `bed` to the water level `water`.
BoxGridShape singleBlockShape(int ni, int nj, int levels, double dx, double dy, double bed = 0.0,
                              double water = 3.0);

struct MeasuredBox {
    // Builds the grid, runs metric (throws std::runtime_error when it fails)
    // and numbers the bed columns.
    explicit MeasuredBox(const BoxGridShape& shape);
    BoxGrid grid;
};
