// The cell operators on box grids: the gradient of a linear field, the
// projected and metric differences, the level interpolation between and
// beyond a column's centres, and the cases without neighbours.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/flow/stencils/cell_operators.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/control_f.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

std::vector<double> field(const std::function<double(int)>& f) {
    std::vector<double> v(MaxCeller, 0.0);
    for (int c = 1; c <= NoCells; ++c) v[c] = f(c);
    return v;
}

bool interior(int c) {
    return Ccelle[c] && Ccellw[c] && Ccelln[c] && Ccells[c] && Ccellt[c] && Ccellb[c];
}

}  // namespace

// On sheared columns over a sloping bed, a field a x + b y + c z gives the
// gradient (a, b, c) in every cell with all six neighbours; the metric form is
// the gradient times the volume there.
TEST(CellOperators, GradientOfALinearFieldOnShearedColumns) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{5, 4}}, .cellsPerColumn = 4, .dx = 2.0, .dy = 1.5, .water = 4.0, .bedSlopeX = 0.05,
                  .waterSlopeX = 0.05, .shearX = 0.3});
    metric();
    BedMake();
    const double a = 0.7, b = -1.3, cz = 2.1;
    const std::vector<double> v = field([&](int c) { return a * Cx[c] + b * Cy[c] + cz * Cz[c]; });
    int checked = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (!interior(c)) continue;
        ++checked;
        EXPECT_NEAR(cellGradient(v.data(), 1, c), a, 1e-10) << "cell " << c;
        EXPECT_NEAR(cellGradient(v.data(), 2, c), b, 1e-10) << "cell " << c;
        EXPECT_NEAR(cellGradient(v.data(), 3, c), cz, 1e-10) << "cell " << c;
        EXPECT_NEAR(cellGradientMetric(v.data(), 1, c), a * Cvol[c], 1e-9) << "cell " << c;
        EXPECT_NEAR(cellGradientMetric(v.data(), 2, c), b * Cvol[c], 1e-9) << "cell " << c;
    }
    EXPECT_GT(checked, 0);
}

// Upright columns of 2 m x 1.5 m x 1 m: the unit normals of the side faces are
// the axes, so the projected difference is the change of v over one cell
// width, and the vertical one over one cell height.
TEST(CellOperators, ProjectedDifferencesOnUprightColumns) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 4}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.5, .water = 3.0});
    metric();
    BedMake();
    const std::vector<double> v = field([](int c) { return 0.7 * Cx[c] - 1.3 * Cy[c] + 2.1 * Cz[c]; });
    for (int c = 1; c <= NoCells; ++c) {
        if (!interior(c)) continue;
        EXPECT_NEAR(cellDifference(v.data(), 1, c), 0.7 * 2.0, 1e-12) << "cell " << c;
        EXPECT_NEAR(cellDifference(v.data(), 2, c), -1.3 * 1.5, 1e-12) << "cell " << c;
        EXPECT_NEAR(cellDifference(v.data(), 3, c), 2.1 * 1.0, 1e-12) << "cell " << c;
        EXPECT_NEAR(cellGradientMetric(v.data(), 3, c), 2.1 * 1.0 * 2.0 * 1.5, 1e-12) << "cell " << c;
    }
}

// Neighbouring columns of different heights (a sloping bed under a level
// surface): a field linear in z is reproduced at the cell's own level, by
// interpolation or by extrapolation from the two end cells; a neighbour that
// is the end cell of its column and lies on the far side of the level gives
// its own value.
TEST(CellOperators, LevelInterpolationBetweenAndBeyondCentres) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 1}}, .cellsPerColumn = 4, .dx = 1.0, .water = 4.0, .bedSlopeX = 0.8});
    metric();
    BedMake();
    const std::vector<double> v = field([](int c) { return 3.0 * Cz[c] - 1.0; });
    const int left = grid.cell(2, 2, 1), right = grid.cell(3, 2, 1);
    auto columnRange = [&](int bottom, double& low, double& high) {
        low = Cz[bottom];
        high = Cz[bottom + 3];
    };
    int ownValues = 0, extrapolated = 0;
    for (int from : {left, right}) {
        const int to = from == left ? right : left;
        double low = 0.0, high = 0.0;
        columnRange(to, low, high);
        for (int a = 0; a < 4; ++a) {
            for (int b = 0; b < 4; ++b) {
                const int c = from + a, m = to + b;
                const bool below = Cz[c] < Cz[m], above = Cz[c] > Cz[m];
                const bool endFacingAway = (below && Ccellb[m] == 0) || (above && Ccellt[m] == 0);
                const double expected = endFacingAway ? v[m] : 3.0 * Cz[c] - 1.0;
                ownValues += endFacingAway;
                extrapolated += !endFacingAway && (Cz[c] < low || Cz[c] > high);
                EXPECT_NEAR(interpolateAtLevel(v.data(), c, m), expected, 1e-12) << "cell " << c << " seen in " << m;
            }
        }
    }
    EXPECT_GT(ownValues, 0);
    EXPECT_GT(extrapolated, 0);
    EXPECT_NEAR(interpolateAtZ(v.data(), 1.234, right + 3), 3.0 * 1.234 - 1.0, 1e-12);
    EXPECT_EQ(interpolateAtZ(v.data(), 1.234, right), v[right]);
}

TEST(CellOperators, CellsWithoutNeighboursAndOtherDirections) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 1, .water = 1.0});
    metric();
    BedMake();
    const std::vector<double> v = field([](int c) { return 5.0 + c; });
    const int c = grid.cell(2, 2, 1);
    for (int direction : {1, 2, 3, 4, 0, -1}) {
        EXPECT_EQ(cellGradient(v.data(), direction, c), 0.0) << direction;
        EXPECT_EQ(cellDifference(v.data(), direction, c), 0.0) << direction;
        EXPECT_EQ(cellGradientMetric(v.data(), direction, c), 0.0) << direction;
    }
    EXPECT_EQ(interpolateAtLevel(v.data(), c, c), v[c]);
    EXPECT_EQ(cellGradient(v.data(), 1, 0), 0.0);
    EXPECT_EQ(cellGradient(nullptr, 1, c), 0.0);
}
