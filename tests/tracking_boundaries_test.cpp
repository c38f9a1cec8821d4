// The boundary levels and level limiters of the surface tracking algorithm,
// by hand on straight lines of grid points: the extrapolation rules of F 353
// at every side, the levels of the time series (F 439), the limiters F 178
// and F 361, and the outflow minimum depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timei_arrays.h"
#include "engine/surface/surface_tracking.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

enum Side { South = 1, East = 2, North = 3, West = 4 };

struct Line {
    CaseDir dir;
    BoxGrid grid;
    explicit Line(const BoxGridShape& shape) : grid(shape) {
        EXPECT_EQ(metric(), 0);
        BedMake();
        requireDischargeGroupLists();
        for (DischargeGroup& g : DischargeGroups) g.surfno = 0;
    }
    // Every point of the arrays gets a level of its own, growing unevenly.
    static void unevenLevels() {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j)
                zval[i][j][znumber] = 10.0 + 0.1 * i + 0.02 * i * i + 0.07 * j + 0.013 * j * j;
    }
    // Group g of the given type gets the faces of `side` of the cells of
    // column (i, j).
    void group(int g, int type, int i, int j, Side side) const {
        DischargeGroup& group = DischargeGroups[g];
        group.type = type;
        group.surfno = 0;
        for (int level = 1; level <= grid.shape().cellsPerColumn; ++level) {
            const int c = grid.cell(i, j, level);
            const int f = side == South ? Csurfs[c] : side == East ? Csurfe[c] : side == North ? Csurfn[c] : Csurfw[c];
            group.surf[group.surfno++] = f;
        }
    }
};

// A straight line of 12 columns along the side's walk, the face at its end.
struct SideLayout {
    BoxGridShape shape;
    int i, j;                 // the end column
    int corner[2][2];         // the two boundary corners
    int di, dj;               // the walk inwards
};
SideLayout layout(Side side) {
    const BoxGridShape alongI{.blocks = {{12, 1}}, .cellsPerColumn = 2, .water = 2.0, .spareLines = 3};
    const BoxGridShape alongJ{.blocks = {{1, 12}}, .cellsPerColumn = 2, .water = 2.0, .spareLines = 3};
    switch (side) {
        case South: return {alongJ, 2, 2, {{2, 1}, {1, 1}}, 0, 1};
        case North: return {alongJ, 2, 13, {{2, 13}, {1, 13}}, 0, -1};
        case East: return {alongI, 13, 2, {{13, 1}, {13, 2}}, -1, 0};
        default: return {alongI, 2, 2, {{1, 2}, {1, 1}}, 1, 0};
    }
}

// The rules on the levels z[0] (the corner) .. z[12] of one walk.
using Walk = std::vector<double>;
void copyRule(Walk& z, double d) { z[0] = z[1] - d; }
void extrapolationRule(Walk& z, double d) {
    z[0] = 0.5 * (z[1] - d) + 0.3 * (z[2] - 2 * d) + 0.15 * (z[3] - 3 * d) + 0.05 * (z[4] - 4 * d);
}
void relaxEast(Walk& z, double d) {
    for (int m = 1; m <= 9; ++m) z[m] = (z[m - 1] + d) * (10 - m) * 0.1 + z[m] * (1 - (10 - m) * 0.1);
}
void relaxWest(Walk& z, double d) {
    for (int m = 1; m <= 9; ++m) z[m] = (z[m + 1] - d) * (10 - m) * 0.1 + z[m] * (1 - (10 - m) * 0.1);
}
void smoothFirst(Walk& z) { z[1] = 0.5 * z[1] + 0.25 * (z[0] + z[2]); }
void smoothing(Walk& z, bool capped) {
    for (int m = 1; m <= 9; ++m) {
        z[m] = 0.5 * 0.5 * z[m + 1] + 0.5 * z[m] + 0.5 * 0.5 * z[m - 1];
        if (capped) z[m] = std::min(z[m], z[0]);
    }
}

// The rule table of F 353 by side, for an outflow or an inflow group, no
// series levels given.
void expectedRules(int f353, Side side, bool outflow, Walk& z, double d) {
    switch (f353) {
        case 1: outflow ? copyRule(z, d) : extrapolationRule(z, d); break;
        case 2:
        case 3:
            if (side == East) outflow ? relaxEast(z, d) : extrapolationRule(z, d);
            else if (side == West && !outflow) extrapolationRule(z, d), smoothFirst(z);
            else outflow ? copyRule(z, d) : extrapolationRule(z, d);
            break;
        case 4:
            if (side == West) relaxWest(z, d);
            if (outflow) side == East ? relaxEast(z, d) : copyRule(z, d);
            break;
        default:
            if (side == West) copyRule(z, d), smoothing(z, f353 == 6);
            if (outflow) side == East ? relaxEast(z, d) : copyRule(z, d);
            break;
    }
}

}  // namespace

// Every row of the F 353 table at every side, for an outflow and an inflow
// group, at rest (no slope: X weights the first four inner levels 0.5, 0.3,
// 0.15, 0.05) and in motion (the slope of the friction law, down towards the
// outflow and up from the inflow).
TEST(TrackingBoundaries, ExtrapolationRulesOfEveryRowAndSide) {
    for (int f353 = 1; f353 <= 6; ++f353)
        for (Side side : {South, East, North, West})
            for (int type : {0, 1})
                for (double speed : {0.0, 1.5}) {
                    SCOPED_TRACE("F 353 " + std::to_string(f353) + " side " + std::to_string(side) + " type " +
                                 std::to_string(type) + " speed " + std::to_string(speed));
                    const SideLayout l = layout(side);
                    Line line(l.shape);
                    F353 = f353;
                    line.group(1, type, l.i, l.j, side);
                    Line::unevenLevels();
                    // The friction slope takes the column's depth-mean
                    // velocity: the top cell runs at 1.2 times the speed
                    // and the bottom cell at 0.8 times.
                    const int top = line.grid.cell(l.i, l.j, 2), bottom = line.grid.cell(l.i, l.j, 1);
                    Cxvel[top] = 0.6 * 1.2 * speed;
                    Cyvel[top] = 0.8 * 1.2 * speed;
                    Cxvel[bottom] = 0.6 * 0.8 * speed;
                    Cyvel[bottom] = 0.8 * 0.8 * speed;
                    // H = 1 (two cells of half height 0.5), half sizes 0.5.
                    double s = speed * speed / (W1 * W1 * std::pow(2.0, 1.333) + (f353 == 1 ? 0.0 : 1e-20));
                    if (type == 1) s = -s;
                    const double delta = s * 2.0 * 0.5;
                    std::vector<Walk> walks;
                    for (const auto& b : l.corner) {
                        Walk z;
                        for (int m = 0; m <= 12; ++m) z.push_back(zval[b[0] + m * l.di][b[1] + m * l.dj][znumber]);
                        expectedRules(f353, side, type == 0, z, delta);
                        walks.push_back(z);
                    }
                    setTfsBoundaryLevels();
                    for (int k = 0; k < 2; ++k)
                        for (int m = 0; m <= 12; ++m) {
                            const int i = l.corner[k][0] + m * l.di, j = l.corner[k][1] + m * l.dj;
                            EXPECT_NEAR(zval[i][j][znumber], walks[k][m], 1e-12) << "point " << i << " " << j;
                        }
                }
}

// An outflow of three columns side by side whose top cells run at different
// speeds, as beside rough side walls: every line behind the outlet is sloped
// by the one friction slope of the group (the mean of its faces' by area,
// here equal areas). With each face's own slope the lines along the slow
// walls fell below the others. The inner corners, shared by two faces, are
// walked from both. With a time step the corners at the side walls, which
// one face alone walks, are walked twice: every line is then relaxed as
// firmly as the lines between two faces (walked once, the lines along the
// walls ended the rule's reach with a step to the free levels beyond it).
TEST(TrackingBoundaries, OutflowRulesSlopeEveryLineByTheGroupsOneFrictionSlope) {
    for (const auto& [f353, step] : {std::pair{2, 0.0}, std::pair{2, 0.5}, std::pair{5, 0.0}, std::pair{5, 0.5}}) {
        SCOPED_TRACE("F 353 " + std::to_string(f353) + (step > 0.0 ? " with a time step" : " steady"));
        Line line({.blocks = {{12, 3}}, .cellsPerColumn = 2, .water = 2.0, .spareLines = 3});
        F353 = f353;
        if (step > 0.0) F17 = step;
        DischargeGroup& group = DischargeGroups[1];
        group.type = 0;
        group.surfno = 0;
        for (int j = 2; j <= 4; ++j)
            for (int level = 1; level <= 2; ++level) group.surf[group.surfno++] = Csurfe[line.grid.cell(13, j, level)];
        // Level across, falling along the channel unevenly.
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) zval[i][j][znumber] = 11.0 - 0.001 * i - 0.0002 * i * i;
        const double speeds[3] = {1.0, 1.5, 1.0};
        double meanSlope = 0.0;
        for (int j = 2; j <= 4; ++j) {
            // The same speed in both cells: their mean is the column's.
            for (int level = 1; level <= 2; ++level) {
                Cxvel[line.grid.cell(13, j, level)] = speeds[j - 2];
                Cyvel[line.grid.cell(13, j, level)] = 0.0;
            }
            // H = 1 (two cells of half height 0.5).
            meanSlope += speeds[j - 2] * speeds[j - 2] / (W1 * W1 * std::pow(2.0, 1.333)) / 3.0;
        }
        // Each point of the walk from a corner of level z0, cells of length 1.
        Walk expected;
        for (int m = 0; m <= 12; ++m) expected.push_back(zval[13 - m][1][znumber]);
        Walk once = expected;
        relaxEast(once, meanSlope * 1.0);
        Walk twice = once;
        relaxEast(twice, meanSlope * 1.0);
        setTfsBoundaryLevels();
        for (int m = 0; m <= 12; ++m)
            for (int j = 1; j <= 4; ++j) {
                const Walk& z = (j == 1 || j == 4) && step == 0.0 ? once : twice;
                EXPECT_NEAR(zval[13 - m][j][znumber], z[m], 1e-12) << "point " << 13 - m << " " << j;
            }
        // The two lines along the walls, behind the slow top cells, end
        // level with each other.
        for (int m = 0; m <= 12; ++m) EXPECT_EQ(zval[13 - m][1][znumber], zval[13 - m][4][znumber]) << m;
    }
}

// F 353 = 1 with a downstream level given leaves the east side alone.
TEST(TrackingBoundaries, EastSideKeepsAGivenDownstreamLevel) {
    const SideLayout l = layout(East);
    Line line(l.shape);
    F353 = 1;
    line.group(1, 0, l.i, l.j, East);
    Line::unevenLevels();
    double bytes = 0;
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(3), TimeiTimes, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(3), TimeiLevel1, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(3), TimeiLevel2, bytes));
    TimeiCount = 1;
    TimeiTimes[0] = 0.0, TimeiLevel1[0] = -1.0, TimeiLevel2[0] = 11.5;
    setTfsBoundaryLevels();
    // The bottom-cell face sets both corners to 11.5, and the top-cell face
    // does not copy over them.
    EXPECT_EQ(zval[13][1][znumber], 11.5);
    EXPECT_EQ(zval[13][2][znumber], 11.5);
}

// The walks stop at the block's last point line: on a block of six point
// lines the relaxations (up to nine points inwards and one more read) and the
// smoothing over nine points leave the points beyond the block as they were.
TEST(TrackingBoundaries, WalksStayInsideTheBlock) {
    for (int f353 : {2, 4, 5, 6})
        for (Side side : {East, West}) {
            SCOPED_TRACE("F 353 " + std::to_string(f353) + " side " + std::to_string(side));
            Line line({.blocks = {{5, 1}}, .cellsPerColumn = 2, .water = 2.0, .spareLines = 12});
            F353 = f353;
            F452_3 = 9;
            line.group(1, 0, side == East ? 6 : 2, 2, side);
            line.group(2, 1, side == East ? 6 : 2, 2, side);
            Line::unevenLevels();
            std::vector<double> outside;
            for (int i = 7; i <= G1 + 1; ++i)
                for (int j = 0; j <= G1_2 + 1; ++j) outside.push_back(zval[i][j][znumber]);
            for (int j = 0; j <= G1_2 + 1; ++j) outside.push_back(zval[0][j][znumber]);
            setTfsBoundaryLevels();
            std::size_t n = 0;
            for (int i = 7; i <= G1 + 1; ++i)
                for (int j = 0; j <= G1_2 + 1; ++j) ASSERT_EQ(zval[i][j][znumber], outside[n++]) << i << " " << j;
            for (int j = 0; j <= G1_2 + 1; ++j) ASSERT_EQ(zval[0][j][znumber], outside[n++]) << 0 << " " << j;
            for (int i = 1; i <= 6; ++i)
                for (int j = 1; j <= 2; ++j) EXPECT_TRUE(std::isfinite(zval[i][j][znumber]));
        }
}

// --- The levels of the time series ---------------------------------------------------

namespace {

struct Series {
    explicit Series(const std::vector<double>& times, const std::vector<double>& upstream,
                    const std::vector<double>& downstream) {
        double bytes = 0;
        const long long n = static_cast<long long>(times.size()) + 1;
        EXPECT_TRUE(allocateArray(UnstructuredArray<double>(n), TimeiTimes, bytes));
        EXPECT_TRUE(allocateArray(UnstructuredArray<double>(n), TimeiLevel1, bytes));
        EXPECT_TRUE(allocateArray(UnstructuredArray<double>(n), TimeiLevel2, bytes));
        TimeiCount = static_cast<int>(times.size());
        for (std::size_t k = 0; k < times.size(); ++k) {
            TimeiTimes[k] = times[k];
            TimeiLevel1[k] = upstream[k];
            TimeiLevel2[k] = downstream[k];
        }
    }
};

}  // namespace

// F 439 0 to 5 with two rows (0 s: 12 / 11 m, 100 s: 14 / 13 m), the outlet
// bed 0.2 m and the inlet bed 0.1 m higher, at 25 s and at the rows' times.
TEST(TrackingBoundaries, SeriesLevelsByF439) {
    CaseDir dir;
    resetEngineState();
    Series series({0.0, 100.0}, {12.0, 14.0}, {11.0, 13.0});
    OutletBedRise = 0.2;
    InletBedRise = 0.1;
    struct Case {
        int f439;
        double time, upstream, downstream;
    };
    const Case cases[] = {
        {0, 25.0, 12.5, 11.5},  {0, 0.0, 12.0, 11.0},   {0, 100.0, 14.0, 13.0}, {0, 250.0, 14.0, 13.0},
        {1, 25.0, 12.5, 11.2},  {5, 25.0, 12.5, 11.2},  {2, 25.0, 12.1, 11.2},  {3, 25.0, 12.15, 11.15},
        {4, 25.0, 12.3, 11.3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("F 439 " + std::to_string(k.f439) + " at " + std::to_string(k.time));
        F439 = k.f439;
        setStimet(k.time);
        const TfsSeriesLevels levels = tfsSeriesLevels();
        EXPECT_NEAR(levels.upstream, k.upstream, 1e-12);
        EXPECT_NEAR(levels.downstream, k.downstream, 1e-12);
    }
    // Without a series neither level is given.
    TimeiCount = 0;
    EXPECT_LT(tfsSeriesLevels().upstream, 0.0);
    EXPECT_LT(tfsSeriesLevels().downstream, 0.0);
}

// A series of one row holds its levels at every time.
TEST(TrackingBoundaries, OneRowSeriesHoldsItsLevels) {
    CaseDir dir;
    resetEngineState();
    Series series({50.0}, {12.0}, {11.0});
    for (double t : {0.0, 50.0, 1e6}) {
        setStimet(t);
        const TfsSeriesLevels levels = tfsSeriesLevels();
        EXPECT_EQ(levels.upstream, 12.0) << t;
        EXPECT_EQ(levels.downstream, 11.0) << t;
    }
}

// The outflow corners get the downstream level, the inflow corners the
// upstream level; a downstream level of 0 or below is not imposed, and the
// outflow minimum depth still keeps the outflow corners F 403 value 2 above
// the bed.
TEST(TrackingBoundaries, SeriesLevelsAtTheGroupsAndTheOutflowMinimumDepth) {
    const SideLayout l = layout(East);
    Line line(l.shape);
    F353 = 0;
    line.group(1, 1, 2, 2, West);
    line.group(2, 0, 13, 2, East);
    Line::unevenLevels();
    Series series({0.0}, {12.5}, {11.5});
    setTfsBoundaryLevels();
    EXPECT_EQ(zval[1][1][znumber], 12.5);
    EXPECT_EQ(zval[1][2][znumber], 12.5);
    EXPECT_EQ(zval[13][1][znumber], 11.5);
    EXPECT_EQ(zval[13][2][znumber], 11.5);

    TimeiLevel2[0] = 0.0;
    zval[13][1][znumber] = 0.01;  // below the minimum depth
    zval[13][2][znumber] = 3.0;
    setTfsBoundaryLevels();
    EXPECT_EQ(zval[13][1][znumber], 0.01);
    EXPECT_EQ(zval[13][2][znumber], 3.0);
    setOutflowMinimumDepth();
    EXPECT_NEAR(zval[13][1][znumber], zval[13][1][1] + F403_2, 1e-12);
    EXPECT_EQ(zval[13][2][znumber], 3.0);
}

// --- Limiters --------------------------------------------------------------------------

// Two columns in a row: the middle points (2, 1) and (2, 2) are the only inner
// points along i, between neighbours at 10.0 and 10.1 m, 2 m apart. A spike
// and a dip, by hand for F 178 3 to 7 and F 361 1 (F361_2 0.05).
TEST(TrackingBoundaries, NeighbourLimitersByHand) {
    struct Case {
        int f178, f361;
        double middle, expected;
    };
    const Case cases[] = {
        {3, 0, 12.0, 10.25}, {3, 0, 9.0, 9.0},  {4, 0, 12.0, 10.12}, {4, 0, 9.0, 9.94},  {5, 0, 12.0, 10.12},
        {6, 0, 12.0, 10.3},  {6, 0, 9.0, 9.8},  {7, 0, 12.0, 10.5},  {7, 0, 9.0, 9.6},   {0, 1, 12.0, 10.1},
        {0, 1, 9.0, 9.0},    {4, 0, 10.05, 10.05},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("F 178 " + std::to_string(k.f178) + " F 361 " + std::to_string(k.f361) + " at " +
                     std::to_string(k.middle));
        Line line({.blocks = {{2, 1}}, .cellsPerColumn = 2, .water = 2.0});
        F178 = k.f178;
        F361 = k.f361;
        F361_2 = 0.05;
        for (int j = 1; j <= 2; ++j) {
            zval[1][j][znumber] = 10.0;
            zval[2][j][znumber] = k.middle;
            zval[3][j][znumber] = 10.1;
        }
        computeTfsLevelChanges(1);
        for (int j = 1; j <= 2; ++j) {
            EXPECT_NEAR(zval[2][j][znumber], k.expected, 1e-12);
            EXPECT_EQ(zval[1][j][znumber], 10.0);
            EXPECT_EQ(zval[3][j][znumber], 10.1);
        }
    }
}

// On an uneven surface over a 6 x 3 block with a flow, F 178 2 and 3 and
// F 361 1 only ever lower a level.
TEST(TrackingBoundaries, LoweringLimitersNeverRaise) {
    for (int rule : {2, 3, 361}) {
        SCOPED_TRACE(rule);
        Line line({.blocks = {{6, 3}}, .cellsPerColumn = 2, .water = 2.0});
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.3 + 0.05 * (c % 7);
            Cyvel[c] = 0.02 * (c % 3);
            Croughness[c] = 0.05;
        }
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 4; ++j)
                zval[i][j][znumber] = 2.0 - 0.01 * i + 0.3 * std::sin(1.7 * i + 0.9 * j) + 0.02 * ((i * j) % 3);
        F178 = rule == 361 ? 0 : rule;
        F361 = rule == 361 ? 1 : 0;
        F361_2 = 0.0;
        std::vector<double> before;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 4; ++j) before.push_back(zval[i][j][znumber]);
        computeTfsLevelChanges(1);
        std::size_t n = 0;
        int lowered = 0;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 4; ++j, ++n) {
                EXPECT_LE(zval[i][j][znumber], before[n]) << i << " " << j;
                if (zval[i][j][znumber] < before[n]) ++lowered;
            }
        EXPECT_GT(lowered, 0);
    }
}

// F 178 1 caps a point at the energy level of its columns plus this call's
// change, but leaves every point that touches a column with Fr >= 1.
TEST(TrackingBoundaries, EnergyCapSparesSupercriticalColumns) {
    Line line({.blocks = {{3, 1}}, .cellsPerColumn = 2, .water = 2.0});
    F178 = 1;
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = 0.05;
    // Every point rose 0.5 m in this call (the copy holds the old level):
    // the cap (the top of the top cell, 2 m, at rest) takes the rise back.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 2; ++j) {
            zval[i][j][znumber + 1] = 2.0;
            zval[i][j][znumber] = 2.5;
        }
    BFroude[pointbed[4][2]] = 1.2;
    computeTfsLevelChanges(1);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_NEAR(zval[1][j][znumber], 2.5, 1e-12);  // top 2 m + rise 0.5 m: no change
        EXPECT_NEAR(zval[3][j][znumber], 2.5, 1e-12);  // touches column (4, 2)
        EXPECT_NEAR(zval[4][j][znumber], 2.5, 1e-12);
    }
    // Lowered by a moving surface: points of subcritical columns are capped.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 2; ++j) zval[i][j][znumber + 1] = 2.3;
    computeTfsLevelChanges(1);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_NEAR(zval[1][j][znumber], 2.2, 1e-12);
        EXPECT_NEAR(zval[2][j][znumber], 2.2, 1e-12);
        EXPECT_NEAR(zval[3][j][znumber], 2.5, 1e-12);
        EXPECT_NEAR(zval[4][j][znumber], 2.5, 1e-12);
    }
}
