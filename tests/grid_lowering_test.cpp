// The local lowering of the bed in the water-flow iteration: which cell is
// lowered, which corner points go to the surface minus the clearance, and
// that the cell metrics follow.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/setup/arrays.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

using GridPoint = std::pair<int, int>;

// Block 1 of 4 x 3 columns (i 2..5, j 2..4), three cells of 1 m a column
// over a flat bed at 0 under a surface at 3 m, sloping when asked so that
// every grid point has a surface level of its own. Metrics and bed columns
// are in place and the residual array of k exists, all zero.
struct LoweringCase {
    BoxGrid grid;

    explicit LoweringCase(bool slopingSurface = true)
        : grid({.blocks = {{4, 3}},
                .waterSlopeX = slopingSurface ? 0.1 : 0.0,
                .waterSlopeY = slopingSurface ? 0.01 : 0.0}) {
        if (metric() != 0) throw std::runtime_error("the box grid has no metrics");
        BedMake();
        double bytes = 0;
        if (!Ck_res && !allocateArray(UnstructuredArray<double>(MaxCeller), Ck_res, bytes))
            throw std::runtime_error("no residual array");
    }

    // The grid point of every bed point (the bottom corners of the bed cells).
    static std::map<int, GridPoint> bedPoints() {
        std::map<int, GridPoint> points;
        for (int c = 1; c <= NoCells; ++c) {
            if (Ccellb[c] != 0) continue;
            const int i = Bkooi[Cbedcell[c]], j = Bkooj[Cbedcell[c]];
            points[Cpoint1[c]] = {i - 1, j - 1};
            points[Cpoint2[c]] = {i, j - 1};
            points[Cpoint3[c]] = {i, j};
            points[Cpoint4[c]] = {i - 1, j};
        }
        return points;
    }
    static double surface(GridPoint p) { return zval[p.first][p.second][znumber]; }
};

TEST(GridLowering, TheWorstBedCellGetsItsCornersBelowTheSurfaceAndItsVolumeFollows) {
    CaseDir dir;
    LoweringCase lowering(false);
    F395 = 1;
    F395_3 = 4.0;  // deeper than the 3 m of water: every corner goes down
    F1 = 'D';
    const int m = lowering.grid.bottomCell(3, 3);
    Ck_res[lowering.grid.bottomCell(4, 3)] = 0.5;
    Ck_res[m] = 2.0;
    Ck_res[lowering.grid.bottomCell(5, 2)] = 2.0;       // equal, later: the first stays
    Ck_res[lowering.grid.topCell(2, 2)] = 9.0;          // not a bed cell
    const std::vector<double> pointsBefore(PointZ, PointZ + NoPoints + 1);
    const double volumeBefore = Cvol[m];

    ModifyGrid();

    // The corners of column (3, 3) are the grid points (2, 2), (3, 2), (3, 3), (2, 3).
    const std::set<GridPoint> lowered = {{2, 2}, {3, 2}, {3, 3}, {2, 3}};
    double loweringSum = 0;
    for (auto [p, where] : LoweringCase::bedPoints()) {
        if (lowered.count(where)) {
            EXPECT_EQ(PointZ[p], -1.0);
            loweringSum += pointsBefore[p] - PointZ[p];
        } else {
            EXPECT_EQ(PointZ[p], pointsBefore[p]) << where.first << "," << where.second;
        }
    }
    // Every corner 1 m lower (from the bed at 0 to 3 - 4): the volume grows by
    // the horizontal area, 1 m2, times 1 m.
    EXPECT_DOUBLE_EQ(loweringSum, 4.0);
    EXPECT_NEAR(Cvol[m], volumeBefore + 1.0 * 1.0, 1e-12);
    EXPECT_EQ(MetricDone, 1);
    EXPECT_NE(dir.read("zidido").find("ModifyGrid algorithm: " + std::to_string(m) +
                                      " cells, maxresidualcell = 2.000000\n"),
              std::string::npos);
}

TEST(GridLowering, WithoutAPositiveResidualNothingChangesAndNoMetricRuns) {
    CaseDir dir;
    LoweringCase lowering;
    F395 = 2;
    F395_3 = 4.0;
    Ck_res[lowering.grid.bottomCell(3, 3)] = -1.0;
    Ck_res[lowering.grid.topCell(3, 3)] = 5.0;  // an upper cell does not count
    const std::vector<double> pointsBefore(PointZ, PointZ + NoPoints + 1);
    MetricDone = 0;
    ModifyGrid();
    EXPECT_EQ(std::vector<double>(PointZ, PointZ + NoPoints + 1), pointsBefore);
    EXPECT_EQ(MetricDone, 0);
}

// Column (2, 3) on the west edge: no west neighbour. Its own corners and the
// outer corners of its east, south and north neighbours go down; a corner
// already deeper keeps its level.
TEST(GridLowering, NeighboursThatExistLowerTheirOuterCorners) {
    CaseDir dir;
    LoweringCase lowering;
    F395 = 2;
    F395_3 = 3.5;
    const int m = lowering.grid.bottomCell(2, 3);
    Ck_res[m] = 1.0;
    const std::map<int, GridPoint> bed = LoweringCase::bedPoints();
    int deep = 0;
    for (auto [p, where] : bed)
        if (where == GridPoint{3, 3}) deep = p;
    PointZ[deep] = -10.0;
    const std::vector<double> pointsBefore(PointZ, PointZ + NoPoints + 1);

    ModifyGrid();

    const std::set<GridPoint> lowered = {{1, 2}, {2, 2}, {2, 3}, {1, 3},  // own
                                         {3, 2}, {3, 3},                  // east neighbour
                                         {1, 1}, {2, 1},                  // south neighbour
                                         {2, 4}, {1, 4}};                 // north neighbour
    for (auto [p, where] : bed) {
        if (p == deep)
            EXPECT_EQ(PointZ[p], -10.0);
        else if (lowered.count(where))
            EXPECT_DOUBLE_EQ(PointZ[p], LoweringCase::surface(where) - 3.5) << where.first << "," << where.second;
        else
            EXPECT_EQ(PointZ[p], pointsBefore[p]) << where.first << "," << where.second;
    }
    for (int p = 1; p <= NoPoints; ++p) {
        if (!bed.count(p)) {
            EXPECT_EQ(PointZ[p], pointsBefore[p]) << "upper point " << p;
        }
    }
}

// A column on grid line 1 whose west neighbour lies across a block join: the
// neighbour's outer corners would be on line -1, outside the structured
// arrays, and are left as they are.
TEST(GridLowering, OuterCornersBeyondTheGridLinesAreLeftAlone) {
    CaseDir dir;
    LoweringCase lowering;
    F395 = 2;
    F395_3 = 4.0;
    const int m = lowering.grid.bottomCell(2, 3), west = lowering.grid.bottomCell(5, 3);
    Ck_res[m] = 1.0;
    Bkooi[Cbedcell[m]] = 1;
    Ccellw[m] = west;
    const double corner1 = PointZ[Cpoint1[west]], corner4 = PointZ[Cpoint4[west]];
    ModifyGrid();
    EXPECT_EQ(PointZ[Cpoint1[west]], corner1);
    EXPECT_EQ(PointZ[Cpoint4[west]], corner4);
    EXPECT_DOUBLE_EQ(PointZ[Cpoint2[m]], zval[1][2][znumber] - 4.0);
}

}  // namespace
