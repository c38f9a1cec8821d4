// The layered columns hung from the water surface: F 64 = 2, 5 and 6 (and
// 32, 35, 36, which build the same cells here and differ in the generator's
// post-processing).
//
// Each grid point gets its own number of levels from its water depth, and
// each column one cell less than the most levels among its four corners. The
// top cell of every column lies in slot znumber; at each corner the depth is
// cut into equal layers counted from the surface with that corner's own level
// count, so where a column has more cells than a corner has layers, the
// surplus boundaries collapse onto the corner's bed (2, 5) or one layer above
// it (6, which keeps a full lowest layer at every corner).
//
//                      2 / 32              5 / 35            6 / 36
// one level below      F 94 value 1        F 94 value 1      F 86
// two levels below     F 94 value 2        F 94 value 2      -
// otherwise            2 + q (znumber-2)   2 + q (znumber-2) at least 3
// q                    (d/MaxDepth)^F 87   (d/Dmax)^0.6      (d/Dmax)^0.6
// steep thinning       yes                 no                no
// side neighbours      same slot           same slot         lowest cells joined
// box blocks           equal layers        no cells          no cells
//
// Dmax is the largest depth of the current grid (CurrentMaxDepth); MaxDepth
// is the depth scale the generator keeps (or F 209).
#include <algorithm>
#include <cmath>

#include "engine/grid/cell_creation.h"
#include "engine/grid/column_layering.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

enum class Family { SurfaceScaled, GridScaled, ThreeLevels };  // 2/32, 5/35, 6/36

Family familyOf(int f64) {
    if (f64 == 5 || f64 == 35) return Family::GridScaled;
    if (f64 == 6 || f64 == 36) return Family::ThreeLevels;
    return Family::SurfaceScaled;
}

// Fractions of the depth nearer 0 or 1 than these are 0 or 1.
constexpr double NoFraction = 1e-10;
constexpr double FullFraction = 0.99999;
// The exponent of the depth law of 5 and 6.
constexpr double GridScaledExponent = 0.6;

bool gridArraysExist() { return zval && xval && yval && ant && antlin && cellijk && Csurfe && Fcell1 && PointX; }

// Points that would need more levels than the grid has (deeper than the depth
// that scales the law) get all znumber levels; said once per generation,
// naming the first, with the depth scale.
void reportCappedPoints(const NotedPoints& capped) {
    if (capped.count == 0) return;
    zlogTry("Warning: grid point (%d,%d) and %d more are deeper than the depth %lf m that scales the level counts; "
            "they get the %d levels of G 1\n",
            capped.i, capped.j, capped.count - 1, capped.value, znumber);
}

// The share of the grid's levels that depth d takes, q of the table above.
double depthShare(Family family, double d) {
    const double depth = std::max(d, 0.0);
    if (family == Family::SurfaceScaled) return std::pow(depth / (MaxDepth + 1e-10), F87);
    // Where every point is dry there is no depth to scale by.
    const double ratio = CurrentMaxDepth > 0 ? depth / CurrentMaxDepth : 0.0;
    return std::pow(ratio, GridScaledExponent);
}

// The law's count at depth d, beyond the G 1 levels where it reaches them.
double lawLevels(Family family, double d) {
    const double spare = znumber - 2;
    if (family == Family::ThreeLevels) {
        if (d < F86) return 1;
        const double t = std::trunc(depthShare(family, d) * spare);
        return t < 2 ? 3 : t + 2;
    }
    if (d < F94) return 1;
    if (d < F94_2) return 2;
    return 2 + std::trunc(depthShare(family, d) * spare);
}

int pointLevels(Family family, int i, int j, NotedPoints& capped) {
    const double d = zval[i][j][znumber] - zval[i][j][1];
    auto capAt = [](double levels) { return static_cast<int>(std::min(levels, static_cast<double>(znumber))); };
    const double levels = lawLevels(family, d);
    if (levels > znumber) capped.add(i, j, family == Family::SurfaceScaled ? MaxDepth : CurrentMaxDepth);
    return keptLevelCount(i, j, d, capAt(levels), [&](double depth) { return capAt(lawLevels(family, depth)); });
}

void countLevels(const GridBlock& b, Family family, NotedPoints& capped) {
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) antlin[i][j] = pointLevels(family, i, j, capped);
}

double squaredDistance(int i0, int j0, int i1, int j1) {
    const double dx = xval[i1][j1] - xval[i0][j0], dy = yval[i1][j1] - yval[i0][j0];
    return dx * dx + dy * dy;
}

// Cells per column; under 2 the steep columns give up some of their lowest
// cells, the column's size taken from the shorter side at its NE corner.
void countCells(const GridBlock& b, Family family) {
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) {
            ant[i][j] = unmaskedColumnCells(i, j);
            if (family != Family::SurfaceScaled) continue;
            const double size = std::sqrt(std::min(squaredDistance(i, j, i, j - 1), squaredDistance(i, j, i - 1, j)));
            ant[i][j] -= steepColumnLoss(i, j, size);
        }
}

// The level at grid point (i, j) of the boundary with `above` cells above it.
// The lowest boundary of a column is exempt from the cap of 6.
double boundaryLevel(Family family, int i, int j, int above, bool columnBottom) {
    const double bed = zval[i][j][1], water = zval[i][j][znumber];
    if (water < bed) return water;  // a dry corner
    const double layers = antlin[i][j] - 1 + (family == Family::SurfaceScaled ? 1e-20 : 1e-10);
    double f = above / layers;
    if (family == Family::ThreeLevels && !columnBottom) f = std::min(f, 1 - 1 / (antlin[i][j] - 1 + 1e-10));
    if (f < NoFraction)
        f = 0;
    else if (f > FullFraction)
        f = 1;
    return bed * f + (1 - f) * water;
}

// A box block under 2: nLevels equal layers below topLevel, which the layer
// law makes of the level counts and the bottom and top levels of its points.
void layBoxBlock(const GridBlock& b) {
    setBoxBlockLevels(b);
    for (int j = b.jfirst - 1; j <= b.jlast; ++j)
        for (int i = b.ifirst - 1; i <= b.ilast; ++i) zval[i][j][1] = b.topLevel - b.thickness;
    for (int j = b.jfirst; j <= b.jlast; ++j)
        for (int i = b.ifirst; i <= b.ilast; ++i) ant[i][j] = b.nLevels;
}

}  // namespace

int buildSurfaceHungColumns() {
    if (!gridArraysExist()) {
        zlogTry("Error in grid generation: the grid arrays do not exist\n");
        return CellRequestInvalid;
    }
    const Family family = familyOf(F64);
    NotedPoints capped;
    ColumnCellMaking how;
    how.matchLowestCells = family == Family::ThreeLevels;
    how.atLevel = family == Family::SurfaceScaled;
    // The three-level layering's blocks take part in the block steps, as the
    // blocks of the depth-law generators do: without them the block
    // correction of K 5 passed over the grid, and a 2 km reach of 6 ended
    // with sections 48 % off its inflow. The other surface-hung layerings
    // keep out: with the correction the banked channel of 2 diverged after
    // 15 outer iterations.
    how.blockSteps = family == Family::ThreeLevels;
    how.levels = [family](int i, int j, int k, int m, int) {
        for (int c = 1; c <= 4; ++c) {
            const int pi = i + ColumnCornerDi[c], pj = j + ColumnCornerDj[c];
            PendZ[c] = boundaryLevel(family, pi, pj, znumber - k + 1, m == 1);
            PendZ[c + 4] = boundaryLevel(family, pi, pj, znumber - k, false);
        }
    };
    const int result = buildColumnBlocks(
        [&](GridBlock& b, int number) {
            if (b.bedFromGeodata == 1) {
                countLevels(b, family, capped);
                countCells(b, family);
                return true;
            }
            // Box blocks are layered under 2/32 only.
            if (family != Family::SurfaceScaled || !boxBlockBuildable(b, number)) return false;
            layBoxBlock(b);
            return true;
        },
        how);
    reportCappedPoints(capped);
    return result;
}
