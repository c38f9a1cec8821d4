#pragma once
// A generated grid (the depth-law columns) over a box of 4 x 3 unit columns
// (i 2..5, j 2..4), bed 0, water 3, with its bed columns numbered and 10 m
// erodible everywhere, in its own case directory: for the tests of the bed
// changes that regenerate the grid on the new bed.
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

struct GeneratedBedCase {
    // Throws std::runtime_error when the grid cannot be generated.
    GeneratedBedCase();
    // How many grid generations "zidido" reports so far.
    int regenerations() const;

    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 12, .nj = 10, .znumber = 5}};
};
