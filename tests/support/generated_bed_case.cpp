/*
 * Lays out points, levels and one block by hand, then has the engine generate the grid, compute
 * its metrics and number its bed columns, in that order. The results stay in engine globals, so
 * one such case can exist at a time.
 */
#include "tests/support/generated_bed_case.h"

#include <stdexcept>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/structured_grid.h"

GeneratedBedCase::GeneratedBedCase() {
    const GridBlock block = KernelGrid::block(2, 5, 2, 4);
    KernelGrid::placeBlock(block, 0.0, 0.0, 1.0, 1.0);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) KernelGrid::setLevels(i, j, 0.0, 3.0);
    appendBlock(block);
    setStimet(0);
    F1 = 'Q';  // every generation logs its end with the step number
    if (Unstructure() != GridGenerated || metric() != 0) throw std::runtime_error("no grid");
    BedMake();
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[3][i][j] = -10.0;
}

// The generation run by the constructor counts too: a new case reports 1, and one regeneration
// makes it 2.
int GeneratedBedCase::regenerations() const { return KernelGrid::logCount("End of Unstructure, Iter = "); }
