#pragma once
// Small helpers shared by the sediment loop, its start and its step routines.
#include <cmath>

#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/grid.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace sediment_loop {

// Number of grain sizes.
inline int sizes() { return F79_2; }

// The step's number in the sediment run: the steps before a restart count,
// so that a run split by a restart acts at the steps the whole run would.
inline int runStep() { return Iter.load() + SedimentStepsBefore; }

// "Every n steps": n above 0 and the run's current step a multiple of it.
inline bool everySteps(double n) { return n > 0 && std::fabs(std::fmod(static_cast<double>(runStep()), n)) < 0.001; }

// Mean over the four corner points (i, j), (i-1, j), (i-1, j-1), (i, j-1) of
// grid column (i, j).
inline double cornerMean(double** plane, int i, int j) {
    return 0.25 * (plane[i][j] + plane[i - 1][j] + plane[i - 1][j - 1] + plane[i][j - 1]);
}
// Mean of grid level k (1 the bed, znumber the water level) at the corners.
inline double cornerLevelMean(int i, int j, int k) {
    return 0.25 * (zval[i][j][k] + zval[i - 1][j][k] + zval[i - 1][j - 1][k] + zval[i][j - 1][k]);
}
inline double bedLevelMean(int i, int j) { return cornerLevelMean(i, j, 1); }
inline double waterLevelMean(int i, int j) { return cornerLevelMean(i, j, znumber); }

// A grid column has cells when its stored bottom cell number is above 0.
inline bool columnHasCells(int i, int j) { return zval[i][j][0] > 0.5; }

// Blocks whose columns carry a bed (ordinary 3-D blocks with columns).
inline bool bedBlock(const GridBlock& block) { return block.auxKind == 0 && block.noColumns == 0; }

// body(i, j) for every grid column of the bed blocks.
template <class Body>
void forBedColumns(Body&& body) {
    for (int blk = 1; blk <= NoBlocks; ++blk) {
        const GridBlock& block = Blocks[blk];
        if (!bedBlock(block)) continue;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) body(i, j);
    }
}

// body(i, j) for every grid point of the bed blocks: the corners of their
// columns, those on the lower edges included.
template <class Body>
void forBedPoints(Body&& body) {
    for (int blk = 1; blk <= NoBlocks; ++blk) {
        const GridBlock& block = Blocks[blk];
        if (!bedBlock(block)) continue;
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) body(i, j);
    }
}

// Marks the blocks `active(b)` selects as the sediment step's and sets the
// solver range from the first selected block's starts to the last one's ends
// (left as it is when none is selected); the other blocks are marked idle.
template <class Active>
void selectSedimentBlocks(Active&& active) {
    bool first = true;
    for (int b = 1; b <= NoBlocks; ++b) {
        GridBlock& block = Blocks[b];
        block.sedimentActive = active(b) ? 1 : 0;
        if (block.sedimentActive == 0) continue;
        if (first) {
            FirstCell = block.cellstart;
            FirstSurface = block.firstsurface;
            FirstBedCell = block.firstbedcell;
            first = false;
        }
        LastCell = block.cellend;
        LastSurface = block.lastsurface;
        LastBedCell = block.lastbedcell;
    }
}

}  // namespace sediment_loop
