#pragma once
// Small helpers shared by the sediment loop, its start and its step routines.
#include <cmath>

#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/structured_grid.h"

namespace sediment_loop {

// Number of grain sizes.
inline int sizes() { return F79_2; }

// "Every n steps": n above 0 and the current step a multiple of it.
inline bool everySteps(double n) { return n > 0 && std::fabs(std::fmod(static_cast<double>(Iter.load()), n)) < 0.001; }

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

}  // namespace sediment_loop
