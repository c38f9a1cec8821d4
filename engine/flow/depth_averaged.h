#pragma once
// The depth-averaged (two-dimensional) block and the drivers that solve on it.
//
// The 2-D block is the last block of the table (auxKind 1), one cell per water
// column of the 3-D blocks (blocks 1..NoBlocks-1 of level 0 and auxKind 0).
// Its cells follow the order in which the top cells of those columns appear
// when the 3-D blocks are walked block by block and cell by cell: the k-th
// column belongs to the block's first cell + k - 1.
#include <utility>
#include <vector>

// (top cell of the 3-D column, its 2-D cell), in the column order above. A
// column without a 2-D cell (more columns than cells) is left out.
std::vector<std::pair<int, int>> depthAveragedColumns();

// True when the pressure-gradient method of F 114 balances the pressure of a
// 2-D cell as its column's piezometric head (p + 9810 z, up to a constant),
// not as the pressure at its centre: the plain differences (0, 3 and 5) with
// no vertical difference for a cell alone in its column.
bool plainPressureDifferences();

// The U equation (1) and then the V equation (2): mode 2 on the 2-D block,
// each 3-D column's boundary terms gathered into its 2-D cell; mode 3 on the
// 3-D grid. In mode 3 the pressure, hydrostatic under the 2-D solution,
// pushes by its horizontal piezometric differences whenever F 114 asks for
// plain differences (0, 3 or 5; see momentum_2d.cpp). The caller has set the solver range, the eddy viscosity and the
// neighbour coefficients. A U central coefficient below 1e-30 ends the step
// with its report in "zidido", the status text and ErrorBreak = 1 (V is then
// not solved).
void momentum2DBlock(int mode);

// W of the 3-D cells FirstCell..LastCell from their horizontal continuity
// defects (Csource, the net inflow in kg/s), by F 69 value 4 (`mode` 0..4).
// Other modes leave W alone.
void verticalVelocityFromContinuity(int mode);
