// The layered columns with step points: F 64 = 7 and 37 (37 builds the same
// cells and differs in the generator's post-processing).
//
// The columns hang from the water surface as under 2: each grid point gets
// its own number of levels from its depth, each column one cell less than the
// most levels among its corners, in the top slots of cellijk. A grid line
// along which the bed rises by more than twice the line's length makes its
// higher end a step point (StepFlag 1). There the layers of a deeper column
// go on below the bed at the point's own layer thickness instead of
// collapsing onto it, and the cells on a side with a step point are joined
// slot by slot. Elsewhere the boundaries a column has beyond a corner's
// layers stay at that corner's lowest inner level, and the point is marked
// (StepFlag -1), which caps the boundaries of every later cell there.
//
// Box blocks (bedFromGeodata not 1) get nLevels equal layers below topLevel.
#include <algorithm>
#include <cmath>

#include "engine/grid/cell_creation.h"
#include "engine/grid/cell_repair.h"
#include "engine/grid/column_flagging.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/layer_counts.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr double NoFraction = 1e-10;
constexpr double FullFraction = 0.99999;
// A bed rising by more than this times the line length makes a step.
constexpr double StepSlope = 2.0;

bool gridArraysExist() {
    return zval && xval && yval && ant && antlin && cellijk && StepFlag && Csurfe && Fcell1 && PointX;
}

void countCells(const GridBlock& b) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = unmaskedColumnCells(i, j);
}

void testLine(int i1, int j1, int i2, int j2) {
    const double dx = xval[i2][j2] - xval[i1][j1], dy = yval[i2][j2] - yval[i1][j1];
    const double slope = (zval[i2][j2][1] - zval[i1][j1][1]) / std::sqrt(dx * dx + dy * dy + 1e-20);
    if (slope > StepSlope)
        StepFlag[i2][j2] = 1;
    else if (slope < -StepSlope)
        StepFlag[i1][j1] = 1;
}

void markStepPoints(const GridBlock& b) {
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) testLine(i - 1, j, i, j);
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) testLine(i, j - 1, i, j);
}

// The two end points of side `side` of column (i, j) as corner numbers.
constexpr int SideEnds[5][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {1, 4}};

bool sideHasStepPoint(int i, int j, int side) {
    for (int end : SideEnds[side])
        if (StepFlag[i + ColumnCornerDi[end]][j + ColumnCornerDj[end]] == 1) return true;
    return false;
}

double fractionOrWhole(double f) {
    if (f < NoFraction) return 0;
    if (f > FullFraction) return 1;
    return f;
}

}  // namespace

double stepPointBoundary(int i, int j, int above, bool bottom, bool columnBottom) {
    const double bed = zval[i][j][1], water = zval[i][j][znumber];
    int& flag = StepFlag[i][j];
    const double layers = antlin[i][j] - 1 + 1e-10;
    const double cap = 1 - 1 / layers;
    // A step point of one level has no layer thickness to go on with below
    // its bed; it is layered as an ordinary point.
    const bool step = flag == 1 && antlin[i][j] >= 2;
    double F = above / layers, f = 0;
    if (bottom) {
        if (!step && flag != 1 && F > 1) {
            flag = -1;
            if (!columnBottom) F = std::min(F, cap);
            F = std::min(F, 1.0);
        }
        if (!step && F > FullFraction)
            f = 1;
        else
            f = F < NoFraction ? 0 : (step ? F : std::min(F, 1.0));
    } else if (step) {
        f = F < NoFraction ? 0 : F;
    } else {
        if (flag == -1) F = std::min(F, cap);
        f = fractionOrWhole(std::min(F, 1.0));
    }
    if (water < bed) return water;  // a dry corner
    return bed * f + (1 - f) * water;
}

int buildStepPointColumns() {
    if (!gridArraysExist()) {
        zlogTry("Error in grid generation: the grid arrays do not exist\n");
        return CellRequestInvalid;
    }
    NotedPoints capped;
    ColumnCellMaking how;
    how.matchLowestCells = true;
    how.atLevel = true;
    how.joinSlotBySlot = sideHasStepPoint;
    // Where a column takes over faces and points of a neighbour layered by
    // the step rule, its corners may disagree with its own levels: no cell
    // may end folded (a top corner below its bottom one) or bounded by a
    // face of foreign points.
    how.finish = [](const GridBlock& b) {
        raiseFoldedTopCorners(b.cellstart, NoCells);
        return separateFacesOnForeignCorners(b.cellstart, NoCells, b.firstsurface);
    };
    how.levels = [](int i, int j, int k, int m, int) {
        for (int c = 1; c <= 4; ++c) {
            const int pi = i + ColumnCornerDi[c], pj = j + ColumnCornerDj[c];
            PendZ[c] = stepPointBoundary(pi, pj, znumber - k + 1, true, m == 1);
            PendZ[c + 4] = stepPointBoundary(pi, pj, znumber - k, false, false);
        }
    };
    const int result = buildColumnBlocks(
        [&](GridBlock& b, int number) {
            if (b.bedFromGeodata == 1) {
                depthLawLevels(b, capped);
                flagColumnsByDepthWindow(b.ifirst, b.ilast, b.jfirst, b.jlast);
                countCells(b);
            } else {
                // A box block gets its nLevels equal layers below topLevel.
                if (!boxBlockBuildable(b, number)) return false;
                setBoxBlockLevels(b);
                for (int j = b.jfirst - 1; j <= b.jlast; ++j)
                    for (int i = b.ifirst - 1; i <= b.ilast; ++i) zval[i][j][1] = b.topLevel - b.thickness;
                for (int j = b.jfirst; j <= b.jlast; ++j)
                    for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = b.nLevels;
            }
            markStepPoints(b);
            return true;
        },
        how);
    reportCappedLevels(capped);
    return result;
}
