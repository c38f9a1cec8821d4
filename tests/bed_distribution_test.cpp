// The corner distribution of the older bed-change algorithm, the edge-corner
// limit and the bank check at the edge of the wet area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/sediment/bed_change.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/checked_int.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// A box of 4 x 3 unit columns (i 2..5, j 2..4), bed 0, water `water`, with
// its bed columns numbered; every point may erode 10 m.
struct EdgeCase {
    static BoxGridShape shape(double water, double slopeX) {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{4, 3}};
        s.water = water;
        s.bedSlopeX = slopeX;
        return s;
    }
    explicit EdgeCase(double water = 3.0, double slopeX = 0.0) : grid(shape(water, slopeX)) {
        BedMake();
        setPlane(3, -10.0);
    }
    static void setPlane(int plane, double value) {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[plane][i][j] = value;
    }
    static std::vector<double> cornerBeds(int i, int j) {
        std::vector<double> z;
        for (int k = 0; k < 4; ++k) z.push_back(zval[i + CornerI[k]][j + CornerJ[k]][1]);
        return z;
    }
    static void distribute(int i, int j) {
        const GridBlock& block = Blocks[1];
        distributeBedChange(i, j, pointbed[i][j], block.ifirst, block.ilast, block.jfirst, block.jlast);
    }
    CaseDir dir;
    BoxGrid grid;
};

}  // namespace

TEST(DistributeBedChange, TheOptionOffsetShapesTheCornerMoves) {
    // Deposition on an interior column whose corner 0 stands 0.2 m above the
    // others: factors 1 + u at the high corner and u elsewhere, so the move
    // there is smaller by u / (1 + u). Option 7 does not shape.
    struct Case {
        int option;
        double u;
    };
    for (const Case& t : {Case{1, 1.5}, Case{2, 2.0}, Case{3, 5.0}, Case{4, 10.0}, Case{7, 0.0}}) {
        SCOPED_TRACE("F 205 = " + std::to_string(t.option));
        EdgeCase box;
        F205 = t.option;
        F163 = 2;
        zval[3][3][1] = 0.2;
        Bedmove[pointbed[3][3]] = 0.01;
        EdgeCase::distribute(3, 3);
        const double m0 = koominLevel[1][3][3], m1 = koominLevel[1][3][2];
        if (t.option == 7) {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(koominLevel[1][3 + CornerI[k]][3 + CornerJ[k]], 0.0025, 1e-15);
        } else {
            EXPECT_NEAR(m0 / m1, t.u / (1.0 + t.u), 1e-12);
            EXPECT_DOUBLE_EQ(koominLevel[1][2][2], m1);
            EXPECT_DOUBLE_EQ(koominLevel[1][2][3], m1);
        }
        EXPECT_NEAR(zval[3][3][1], 0.2 + m0, 1e-15);
        EXPECT_EQ(BedMoveDefAbs, 0.0);
    }
}

TEST(DistributeBedChange, ErosionOnTheNonErodibleLevelIsBookedWhole) {
    EdgeCase box;
    EdgeCase::setPlane(3, 0.0);
    const int b = pointbed[3][3];
    Bedmove[b] = -0.01;
    F1 = 'S';  // the warning is written in this mode
    EdgeCase::distribute(3, 3);
    EXPECT_EQ(EdgeCase::cornerBeds(3, 3), std::vector<double>(4, 0.0));
    const double f = 1.0 * F26 * 1000.0 * F11;
    EXPECT_NEAR(BedMoveDefAbs, 0.01 * f, 1e-9);
    EXPECT_NEAR(BedMoveDef, -0.01 * f, 1e-9);
    const auto lines = box.dir.lines("zidido");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Warning in bed change, i,j,ii,Bedmove,rest,dz,area = 3 3 ", 0), 0u) << lines[0];
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Corner ", 0) == 0; }),
              4);
}

TEST(DistributeBedChange, FastShallowFlowRaisesTheCornerWaterLevels) {
    // Water 0.3 m deep at 2 m/s: the depth of Froude number 1 is
    // 4 / 9.81 m, and the corners' water levels are lifted to it.
    EdgeCase box(0.3);
    F132 = 1.0;
    F163 = 2;
    const int b = pointbed[3][3];
    Cxvel[Bcell[b]] = 2.0;
    Bedmove[b] = 1e-6;
    EdgeCase::distribute(3, 3);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(zval[3 + CornerI[k]][3 + CornerJ[k]][znumber], 4.0 / 9.81, 1e-12);
    EXPECT_NEAR(zval[4][4][znumber], 0.3, 1e-15);  // a point of no corner
}

TEST(LimitEdgeCornerBed, ModeOneLowersRaisedCornersAtOutflowSides) {
    struct Case {
        const char* name;
        int i, j;         // the column
        double q;         // its boundary discharge
        bool lowered;     // whether corner (i, j) goes back to the column bed
    };
    const Case cases[] = {
        {"east side, outflow", 5, 3, -1.0, true},
        {"east side, inflow", 5, 3, 1.0, false},
        {"corner column: two sides open", 5, 4, -1.0, false},
        {"interior column", 3, 3, -1.0, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EdgeCase box;
        F222 = 1;
        zval[t.i][t.j][1] = 0.4;  // above the bed of the column below the water
        BedBoundaryDischarge[pointbed[t.i][t.j]] = t.q;
        limitEdgeCornerBed();
        const double expected = t.lowered ? 0.0 : 0.4;
        EXPECT_NEAR(zval[t.i][t.j][1], expected, 1e-12);
        const double defect = t.lowered ? 0.4 * 1.0 * 0.25 * 1000.0 * F11 * F26 : 0.0;
        EXPECT_NEAR(BedOutflowDefect, defect, 1e-9);
        EXPECT_EQ(zval[t.i][t.j - 1][1], 0.0);  // the other corner stood level
    }
}

// The bed volume over the columns of block 1 that have cells: area times the
// mean of the corner levels.
double columnsBedVolume() {
    const GridBlock& b = Blocks[1];
    double v = 0.0;
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j)
            if (storedCellIndex(zval[i][j][0]) > 0)
                v += ColumnArea[i][j] * 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
    return v;
}

// Mode 2 holds the edge of a column at an inflow or outflow at the reference
// bed and gives the volume that moved to the column's inner corners, so the
// bed volume stays; mode 3 resets all corners of an outflow column.
TEST(LimitEdgeCornerBed, ModesTwoAndThreeRestoreTheReferenceBed) {
    for (int mode : {2, 3, 4}) {
        SCOPED_TRACE("F 222 = " + std::to_string(mode));
        EdgeCase box;
        F222 = mode;
        EdgeCase::setPlane(0, -0.1);
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) zval[i][j][1] = 0.4;
        BedBoundaryDischarge[pointbed[5][3]] = -1.0;  // east edge column, outflow
        BedBoundaryDischarge[pointbed[3][3]] = -1.0;  // interior column, outflow
        const double volume = columnsBedVolume();
        limitEdgeCornerBed();
        const bool eastReset = mode == 2 || mode == 3;
        EXPECT_EQ(zval[5][3][1], eastReset ? -0.1 : 0.4);
        EXPECT_EQ(zval[5][2][1], eastReset ? -0.1 : 0.4);
        if (mode == 2) {
            // The inner corners of the east column take what its edge gave.
            EXPECT_GT(zval[4][3][1], 0.4);
            EXPECT_EQ(zval[4][3][1], zval[4][2][1]);
            EXPECT_NEAR(columnsBedVolume(), volume, 1e-12);
        } else {
            EXPECT_EQ(zval[4][3][1], mode == 3 ? -0.1 : 0.4);
        }
        EXPECT_EQ(zval[2][2][1], mode == 3 ? -0.1 : 0.4);  // corner of the interior column
        EXPECT_EQ(zval[1][1][1], 0.4);
        EXPECT_EQ(BedOutflowDefect, 0.0);
        EXPECT_EQ(koominLevel[1][5][3], 0.0);
    }
}

TEST(SeepageSlopeCheck, SteepEdgeColumnsFlattenWithoutChangingTheVolume) {
    // A bed rising 1 m per metre in x: every edge column is too steep for the
    // friction factor 0.65 and lowers its high corners and raises its low ones.
    EdgeCase box(30.0, 1.0);
    ASSERT_EQ(metric(), 0);
    F266 = 1;
    seepageSlopeCheck();
    double sum = 0.0, moved = 0.0;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            sum += koominLevel[1][i][j];
            moved += std::fabs(koominLevel[1][i][j]);
        }
    EXPECT_NEAR(sum, 0.0, 1e-15);
    EXPECT_GT(moved, 0.0);
    // Column (2, 3), the west edge: s = 0.02 x 0.4 x 1 m, corners +-s / 4.
    // Its corner (1, 3) is also a corner of the edge column (2, 4).
    EXPECT_NEAR(zval[1][3][1] - xval[1][3], 2 * 0.002, 1e-12);

    // Without the check (F 266 = 2) nothing moves.
    EdgeCase other(30.0, 1.0);
    ASSERT_EQ(metric(), 0);
    F266 = 2;
    seepageSlopeCheck();
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) EXPECT_EQ(koominLevel[1][i][j], 0.0);
}
