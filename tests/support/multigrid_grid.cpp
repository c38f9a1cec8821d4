/*
 * Builds a one-block test grid and points the engine's CoarseCells at records held by this object,
 * which must therefore outlive every use of them.
 */
#include "tests/support/multigrid_grid.h"


#include "engine/grid/block_table.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

KernelGridSize MultigridGrid::sizeFor(int ni, int nj, int cellsPerColumn, int znumber) {
    KernelGridSize size;
    size.ni = ni + 3;
    size.nj = nj + 3;
    size.znumber = znumber;
    const int columns = ni * nj;
    // The coarse levels hold fewer than half the columns again.
    size.cells = columns * cellsPerColumn + 2 * columns + 20;
    // For 4 x 2 columns of 3 cells this gives 96 + 36 + 20 = 152 faces.
    size.faces = 4 * columns * cellsPerColumn + 2 * (ni + nj) * cellsPerColumn + 20;
    size.points = (ni + 1) * (nj + 1) * (cellsPerColumn + 1) + 20;
    return size;
}

MultigridGrid::MultigridGrid(int ni_, int nj_, int cellsPerColumn_, int znumber)
    : ni(ni_), nj(nj_), cellsPerColumn(cellsPerColumn_), grid_(sizeFor(ni_, nj_, cellsPerColumn_, znumber)) {
    coarse_.assign(static_cast<std::size_t>(MaxCeller) * 5, 0);
    rows_.resize(MaxCeller);
    // Row c is the five integers from 5 * c on; resizing coarse_ later would leave these pointers
    // dangling.
    for (int c = 0; c < MaxCeller; ++c) rows_[c] = coarse_.data() + 5 * c;
    CoarseCells = rows_.data();
    F168 = 2;

    GridBlock block = KernelGrid::block(2, 1 + ni, 2, 1 + nj);
    block.sedimentActive = 1;
    KernelGrid::placeBlock(block, 0.0, 0.0, 1.0, 1.0);
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) KernelGrid::setLevels(i, j, 0.0, 1.0);
    KernelGrid::buildBlock(block, cellsPerColumn);
    FirstCell = 1;
    LastCell = NoCells;
}

// The rows die with this object, so the engine must not keep pointing at them.
MultigridGrid::~MultigridGrid() { CoarseCells = nullptr; }

int MultigridGrid::bottomCell(int i, int j) { return static_cast<int>(zval[i][j][0]); }
