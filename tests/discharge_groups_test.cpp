// The discharge groups: the defaults of the ten records, the automatic groups
// of F 314 on the edges of block 1, and the group report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/grid/discharge_groups.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

void scribbleOverTheGroups() {
    requireDischargeGroupLists();
    for (DischargeGroup& g : DischargeGroups) {
        g.type = 0;
        g.zeroGradient = 1;
        g.reserved1 = 4;
        g.lowLevel = 3;
        g.topLevel = 9;
        g.surfno = 17;
        g.xyno = 12;
        g.discharge = 3.5;
        g.reserved2 = 0.25;
        g.area = 8.0;
        g.columns[0] = 5;
    }
}

void expectDefaults(const char* when) {
    for (int r = 0; r < DischargeGroupCount; ++r) {
        const DischargeGroup& g = DischargeGroups[r];
        EXPECT_EQ(g.type, 1) << when << r;
        EXPECT_EQ(g.zeroGradient, 0) << when << r;
        EXPECT_EQ(g.lowLevel, 1) << when << r;
        EXPECT_EQ(g.topLevel, 151) << when << r;
        EXPECT_EQ(g.surfno, 0) << when << r;
        EXPECT_EQ(g.xyno, 0) << when << r;
        EXPECT_EQ(g.discharge, 0.0) << when << r;
        ASSERT_NE(g.columns, nullptr) << when << r;
        EXPECT_EQ(g.columns[0], 0) << when << r;
    }
}

TEST(DischargeGroups, ControlReaderSetsTheDefaultsOfAllTenRecords) {
    CaseDir dir;
    scribbleOverTheGroups();
    double* const x = DischargeGroups[3].x;
    readControl(dir, "T groups\nF 20 1\n");
    expectDefaults("after kread, record ");
    // The fields the reader does not set keep their values, and the lists are
    // the same blocks: they are made once and never moved.
    EXPECT_EQ(DischargeGroups[3].reserved1, 4);
    EXPECT_EQ(DischargeGroups[3].area, 8.0);
    EXPECT_EQ(DischargeGroups[3].x, x);

    scribbleOverTheGroups();
    resetEngineState();
    expectDefaults("after an engine reset, record ");
    EXPECT_EQ(DischargeGroups[3].reserved1, 0);
    EXPECT_EQ(DischargeGroups[3].reserved2, 0.0);
    EXPECT_EQ(DischargeGroups[3].area, 0.0);
    EXPECT_EQ(DischargeGroups[3].x, x);
}

TEST(DischargeGroups, ListsHoldTheirFullCapacity) {
    CaseDir dir;
    resetEngineState();
    for (DischargeGroup& g : DischargeGroups) {
        g.x[MaxGroupPoints - 1] = 1.0;
        g.y[MaxGroupPoints - 1] = 1.0;
        g.surf[MaxGroupFaces - 1] = 1;
        g.level[MaxGroupFaces - 1] = 1;
        g.columns[MaxGroupColumnEntries - 1] = 1;
    }
    EXPECT_EQ(DischargeGroups[9].surf[MaxGroupFaces - 1], 1);
}

// ---------------------------------------------------------------------------
// F 314 on one block of 4 x 3 columns: block 1 has columns i = 2..5 and
// j = 2..4, points from line 1; dx = 2, dy = 1, x0 = 10, y0 = 20. The west
// edge is point line 1 (x = 10), the east edge point line 5 (x = 18); the
// segment midpoints lie at y = 20.5, 21.5, 22.5.

BoxGridShape oneBlock() {
    return {.blocks = {{4, 3}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.0, .x0 = 10.0, .y0 = 20.0};
}

struct Points {
    std::vector<double> x, y;
    bool operator==(const Points&) const = default;
};
void PrintTo(const Points& p, std::ostream* os) {
    for (std::size_t n = 0; n < p.x.size(); ++n) *os << "(" << p.x[n] << ", " << p.y[n] << ") ";
}

Points pointsOf(int g) {
    Points p;
    for (int n = 0; n < DischargeGroups[g].xyno; ++n) {
        p.x.push_back(DischargeGroups[g].x[n]);
        p.y.push_back(DischargeGroups[g].y[n]);
    }
    return p;
}

const Points West{{10, 10, 10}, {20.5, 21.5, 22.5}};
const Points East{{18, 18, 18}, {20.5, 21.5, 22.5}};
const Points None{};

struct GroupExpect {
    bool touched;
    int type, lowLevel, topLevel;
    Points points;
};

struct AutoCase {
    int a, b;
    GroupExpect group1, group2;
};

void PrintTo(const AutoCase& c, std::ostream* os) { *os << "F 314 " << c.a << " " << c.b; }

class AutoGroups : public testing::TestWithParam<AutoCase> {};

// Untouched groups keep a marker left before the call.
constexpr int Marker = 77;

TEST_P(AutoGroups, TakeTheirLevelsAndEdgePointsFromF314) {
    const AutoCase& c = GetParam();
    CaseDir dir;
    BoxGrid grid(oneBlock());
    F314 = c.a;
    F314_2 = c.b;
    F94 = 0.1;
    for (int g : {1, 2}) {
        DischargeGroups[g].lowLevel = Marker;
        DischargeGroups[g].surfno = Marker;
    }
    setAutoDischargeGroups();
    const std::string log = dir.read("zidido");
    bool anEmptyGroup = false;
    const GroupExpect* expected[] = {nullptr, &c.group1, &c.group2};
    for (int g : {1, 2}) {
        const DischargeGroup& group = DischargeGroups[g];
        const GroupExpect& e = *expected[g];
        if (!e.touched) {
            EXPECT_EQ(group.lowLevel, Marker) << "group " << g;
            EXPECT_EQ(group.surfno, Marker) << "group " << g;
            continue;
        }
        EXPECT_EQ(group.type, e.type) << "group " << g;
        EXPECT_EQ(group.lowLevel, e.lowLevel) << "group " << g;
        EXPECT_EQ(group.topLevel, e.topLevel) << "group " << g;
        // The face list starts afresh and is built from the points: one face
        // per point for each of the three cells of its column in the level
        // range (the bed cell alone for top level 2).
        const int levels =
            e.topLevel == 2 ? 1 : std::max(0, std::min(e.topLevel, 3) - std::max(e.lowLevel, 1) + 1);
        EXPECT_EQ(group.surfno, static_cast<int>(e.points.x.size()) * levels) << "group " << g;
        if (levels == 0) {
            anEmptyGroup = true;
            EXPECT_NE(log.find("Warning: discharge group " + std::to_string(g) + " has no inflow/outflow area"),
                      std::string::npos)
                << "group " << g;
        }
        EXPECT_EQ(group.reserved2, 0.0) << "group " << g;
        EXPECT_EQ(pointsOf(g), e.points) << "group " << g;
    }
    if (!anEmptyGroup) {
        EXPECT_EQ(log, "");
    }
}

const GroupExpect Untouched{false, 0, 0, 0, {}};

INSTANTIATE_TEST_SUITE_P(
    DischargeGroups, AutoGroups,
    testing::Values(AutoCase{1, 1, {true, 1, 1, 999, West}, {true, 0, 1, 999, East}},
                    AutoCase{2, 2, {true, 1, 1, 999, West}, {true, 0, 1, 999, East}},
                    AutoCase{3, 3, {true, 1, 19, 20, West}, {true, 0, 2, 2, East}},
                    AutoCase{4, 0, {true, 1, 1, 999, West}, Untouched},
                    AutoCase{5, 0, {true, 1, 17, 19, West}, Untouched},
                    AutoCase{6, 0, {true, 1, 1, 36, West}, Untouched},
                    AutoCase{7, 0, {true, 1, 1, 70, West}, Untouched},
                    AutoCase{15, 0, {true, 1, 15, 15, West}, Untouched},
                    AutoCase{11, 4, {true, 1, 11, 11, West}, Untouched},
                    AutoCase{0, 1, Untouched, {true, 0, 1, 999, East}},
                    AutoCase{8, 0, Untouched, Untouched}, AutoCase{9, 0, Untouched, Untouched},
                    AutoCase{10, 0, Untouched, Untouched}, AutoCase{-3, 0, Untouched, Untouched}));

// Wet segments: the depths at the two end points of a segment are added, and
// the sum must exceed the first value of F 94.
TEST(DischargeGroups, WetSegmentsCompareTheSumOfBothEndDepthsWithF94) {
    CaseDir dir;
    BoxGrid grid(oneBlock());  // depth 3 everywhere
    const int iWest = Blocks[1].ifirst - 1;
    // West-edge point j = 2 runs dry: the segments j = 2 (points 1, 2) and
    // j = 3 (points 2, 3) have end depths 3 + 0; the segment j = 4 has 3 + 3.
    zval[iWest][2][znumber] = zval[iWest][2][1];
    struct Case {
        int a;
        double f94;
        Points expected;
    } cases[] = {
        {2, 4.0, {{10}, {22.5}}},                     // 3 < 4 < 6: only the wet segment
        {2, 2.9, West},                               // 3 > 2.9: all three
        {2, 6.0, None},                               // 6 is not above 6
        {3, 5.0, {{10}, {22.5}}},                     // the mean (3) would drop it, the sum (6) keeps it
        {1, 100.0, West},                             // every segment, wet or dry
        {15, 100.0, West},
    };
    for (const Case& c : cases) {
        F314 = c.a;
        F314_2 = 0;
        F94 = c.f94;
        setAutoDischargeGroups();
        EXPECT_EQ(pointsOf(1), c.expected) << "F 314 " << c.a << ", F 94 " << c.f94;
        EXPECT_EQ(DischargeGroups[1].xyno, static_cast<int>(c.expected.x.size()));
    }
}

TEST(DischargeGroups, Value4KeepsItsPointsOnceTheIterationsHaveBegun) {
    CaseDir dir;
    BoxGrid grid(oneBlock());
    F94 = 0.1;
    F314 = 4;
    Iter = 0;
    setAutoDischargeGroups();
    EXPECT_EQ(pointsOf(1), West);

    // The bed rises above the water at the west edge; with iterations done,
    // value 4 keeps its points and only the face list starts afresh, while
    // value 2 rebuilds its points every time.
    for (int j = 0; j <= G1_2 + 1; ++j) zval[1][j][1] = zval[1][j][znumber];
    Iter = 3;
    DischargeGroups[1].surfno = 5;
    setAutoDischargeGroups();
    EXPECT_EQ(pointsOf(1), West);
    EXPECT_EQ(DischargeGroups[1].surfno, 9) << "listed afresh: three points, three cells each";

    F314 = 2;
    setAutoDischargeGroups();
    EXPECT_EQ(pointsOf(1), None);

    // Before the first iteration value 4 looks at the segments again.
    F314 = 4;
    Iter = 0;
    setAutoDischargeGroups();
    EXPECT_EQ(pointsOf(1), None);
}

TEST(DischargeGroups, DischargeAndBoundaryConditionFromF237AndF263) {
    CaseDir dir;
    BoxGrid grid(oneBlock());
    F314 = 1;
    F314_2 = 1;
    struct Case {
        const char* name;
        double f237;      // for group g
        int f263;
        double before;    // discharge and flag the group has before the call
        int zeroBefore;
        double discharge; // after
        int zeroGradient;   // of the inflow group 1
        int zeroGradient2;  // of the outflow group 2
        int f36 = 0;        // the surface algorithm
        double step = 1e-20;  // F 33: the time step (a steady run without one)
    } cases[] = {
        // Without F 263 the inflow takes the by-area condition, the outflow
        // the zero-gradient one, whatever the group had before.
        {"discharge from F 237 in m3/s", 2.5, -1, 0.0, 1, 2500.0, 0, 1},
        {"a discharge already set stays", 2.5, -1, 7.0, 1, 7.0, 0, 1},
        {"a tiny one counts as none", 2.5, -1, 1e-21, 0, 2500.0, 0, 1},
        {"no F 237: the discharge stays", -1.0, -1, 3.0, 0, 3.0, 0, 1},
        // A generated grid has no grid file whose reading would apply F 263,
        // so the group takes the given condition here.
        {"F 263 given as 1", -1.0, 1, 0.0, 0, 0.0, 1, 1},
        {"F 263 given as 0", -1.0, 0, 0.0, 1, 0.0, 0, 0},
        // F 36 1, whose levels follow the top cells' pressure, and the
        // tracking variants 11 to 19 in a steady run take the zero-gradient
        // outflow (by area the outflow column's pressure fell along rough
        // side walls, and the levels with it). With a time step 13 lets its
        // boundary rules take its damped share behind it, 14, 18 and 19 take
        // it too (by area their settled flow drew water in through the top
        // cells), while 12 keeps the by-area one.
        {"surface tracking F 36 1", -1.0, -1, 0.0, 1, 0.0, 0, 1, 1},
        {"surface tracking F 36 11", -1.0, -1, 0.0, 0, 0.0, 0, 1, 11},
        {"surface tracking F 36 12, steady", -1.0, -1, 0.0, 0, 0.0, 0, 1, 12},
        {"surface tracking F 36 13, steady", -1.0, -1, 0.0, 0, 0.0, 0, 1, 13},
        {"surface tracking F 36 14, steady", -1.0, -1, 0.0, 0, 0.0, 0, 1, 14},
        {"surface tracking F 36 15", -1.0, -1, 0.0, 0, 0.0, 0, 1, 15},
        {"surface tracking F 36 16", -1.0, -1, 0.0, 0, 0.0, 0, 1, 16},
        {"surface tracking F 36 17", -1.0, -1, 0.0, 0, 0.0, 0, 1, 17},
        {"surface tracking F 36 18, steady", -1.0, -1, 0.0, 0, 0.0, 0, 1, 18},
        {"surface tracking F 36 19, steady", -1.0, -1, 0.0, 0, 0.0, 0, 1, 19},
        {"surface tracking F 36 11 with a time step", -1.0, -1, 0.0, 0, 0.0, 0, 1, 11, 0.5},
        {"surface tracking F 36 12 with a time step", -1.0, -1, 0.0, 1, 0.0, 0, 0, 12, 0.5},
        {"surface tracking F 36 13 with a time step", -1.0, -1, 0.0, 0, 0.0, 0, 1, 13, 0.5},
        {"surface tracking F 36 14 with a time step", -1.0, -1, 0.0, 0, 0.0, 0, 1, 14, 0.5},
        {"surface tracking F 36 18 with a time step", -1.0, -1, 0.0, 0, 0.0, 0, 1, 18, 0.5},
        {"surface tracking F 36 19 with a time step", -1.0, -1, 0.0, 0, 0.0, 0, 1, 19, 0.5},
        {"F 263 given as 0 with steady tracking", -1.0, 0, 0.0, 1, 0.0, 0, 0, 12},
        {"level equation F 36 9", -1.0, -1, 0.0, 1, 0.0, 0, 1, 9},
        {"F 263 given as 1 with tracking", -1.0, 1, 0.0, 0, 0.0, 1, 1, 11},
    };
    for (const Case& c : cases)
        for (int g : {1, 2}) {
            F237[g] = c.f237;
            F263[g] = c.f263;
            DischargeGroups[g].discharge = c.before;
            DischargeGroups[g].zeroGradient = c.zeroBefore;
            F36 = c.f36;
            F17 = c.step;
            setAutoDischargeGroups();
            F36 = 0;
            F17 = 1e-20;
            EXPECT_EQ(DischargeGroups[g].discharge, c.discharge) << c.name << ", group " << g;
            EXPECT_EQ(DischargeGroups[g].zeroGradient, g == 1 ? c.zeroGradient : c.zeroGradient2)
                << c.name << ", group " << g;
            F237[g] = -1.0;
            F263[g] = -1;
        }
}

TEST(DischargeGroups, AGroupKeepsAtMost5000PointsAndWarnsAboutTheRest) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{1, MaxGroupPoints + 3}}, .cellsPerColumn = 1});
    F314 = 1;
    F314_2 = 2;
    F94 = 0.1;
    setAutoDischargeGroups();
    for (int g : {1, 2}) {
        const DischargeGroup& group = DischargeGroups[g];
        ASSERT_EQ(group.xyno, MaxGroupPoints) << g;
        EXPECT_DOUBLE_EQ(group.y[0], 0.5);
        EXPECT_DOUBLE_EQ(group.y[MaxGroupPoints - 1], MaxGroupPoints - 0.5);
    }
    EXPECT_EQ(dir.read("zidido"),
              "Warning: discharge group 1 would have 5003 points on the west edge of block 1; "
              "it keeps the first 5000\n"
              "Warning: discharge group 2 would have 5003 points on the east edge of block 1; "
              "it keeps the first 5000\n");
}

TEST(DischargeGroups, WithoutABlockTheGroupsStayAsTheyAre) {
    CaseDir dir;
    resetEngineState();
    F314 = 1;
    DischargeGroups[1].lowLevel = Marker;
    setAutoDischargeGroups();
    EXPECT_EQ(DischargeGroups[1].lowLevel, Marker);
    EXPECT_EQ(dir.read("zidido"),
              "Warning: the discharge groups of F 314 need block 1 of the grid; groups left unchanged\n");
    // Values that name no rule need no block and say nothing.
    F314 = 0;
    F314_2 = 7;
    setAutoDischargeGroups();
    EXPECT_EQ(dir.lines("zidido").size(), 1u);
}

TEST(DischargeGroups, ReportListsTheGroupsWithADischarge) {
    CaseDir dir;
    resetEngineState();
    DischargeGroups[2].discharge = 1500.0;
    DischargeGroups[2].surfno = 12;
    DischargeGroups[2].xyno = 4;
    DischargeGroups[5].discharge = 20.25;
    DischargeGroups[5].zeroGradient = 1;
    DischargeGroups[5].surfno = 3;
    DischargeGroups[5].xyno = 1;
    DischargeGroups[7].discharge = 1e-20;  // not above 1e-20
    DischargeGroups[8].discharge = -5.0;
    reportDischargeGroups();
    EXPECT_EQ(dir.read("zidido"),
              "In ReadUnstructure:\n"
              "Group 2, surfaces 12, xyno 4, discharge 1500.000000 l/s Dirichlet boundary condition\n"
              "In ReadUnstructure:\n"
              "Group 5, surfaces 3, xyno 1, discharge 20.250000 l/s zero gradient boundary condition\n");
}

}  // namespace
