#pragma once
// A grid of one block of `ni` x `nj` columns with `cellsPerColumn` cells each,
// built cell by cell (KernelGrid::buildBlock) from column (2, 2), with room
// for the coarse cells of the multigrid levels: the coarse-cell records are
// owned here (the kernel grid's allocation runs before F 168 is set) and F 168
// is 2. The block takes part in the multigrid levels (sedimentActive 1). The
// levels themselves are left to the test. Run inside a CaseDir.
#include <vector>

#include "tests/support/grid_kernels_fixture.h"

class MultigridGrid {
public:
    MultigridGrid(int ni, int nj, int cellsPerColumn, int znumber = 8);
    ~MultigridGrid();
    MultigridGrid(const MultigridGrid&) = delete;
    MultigridGrid& operator=(const MultigridGrid&) = delete;

    static KernelGridSize sizeFor(int ni, int nj, int cellsPerColumn, int znumber);
    // The bottom cell of column (i, j) of the block.
    static int bottomCell(int i, int j);

    int ni, nj, cellsPerColumn;

private:
    KernelGrid grid_;
    std::vector<int> coarse_;
    std::vector<int*> rows_;
};
