// The surface tracking algorithm (F 36 1 and 11 to 19) on hand-set columns:
// the level change of every variant, the corner weights, the corner and speed
// limiters, and the slide paths on hand-made slide tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/flow/pressure_correction.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_tracking.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/surface_basin.h"

namespace {

// A box grid with its metrics and bed columns; the grid is not regenerated
// after a call (the levels move as inside the sediment loop), so the tests
// read the moved levels against the grid they set up.
struct Columns {
    CaseDir dir;
    BoxGrid grid;
    explicit Columns(const BoxGridShape& shape) : grid(shape) {
        EXPECT_EQ(metric(), 0);
        BedMake();
        FlagTSC = 1;
        F166 = 0;
        F179 = 0;
        F58_6 = 1.0;
        F403 = 0;
        for (int c = 1; c <= NoCells; ++c) Pres[c] = 9810.0 * (grid.shape().water - Cz[c]);
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    }
    std::vector<double> levels() const {
        std::vector<double> z;
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) z.push_back(zval[i][j][znumber]);
        return z;
    }
    static double z(int i, int j) { return zval[i][j][znumber]; }
};

BoxGridShape oneColumn() { return {.blocks = {{1, 1}}, .cellsPerColumn = 2, .water = 2.0}; }
BoxGridShape threeByThree() { return {.blocks = {{3, 3}}, .cellsPerColumn = 2, .water = 2.0}; }

// Sets the top cell's pressure to give the level change dh by F 36 = 1.
void pressureFor(int t, double dh) { Pres[t] = 9810.0 * (Ckdist[t] + dh / F175); }

}  // namespace

// One column of two cells with hand-set pressure, velocity, face measures and
// face fluxes: the level change of every variant, spread equally over the
// four corners (F 179 0, no edge factor, no corner limiter).
TEST(SurfaceTracking, LevelChangeOfEveryVariantByHand) {
    struct Case {
        int f36;
        double pressureHead;  // of the top cell, m
        double dh;
    };
    // Top cell: u 0.8, v -0.3, w 0.01, half height 0.5; top face area 1.2,
    // area vector (0.1, -0.05, 1.1), unit normal (0.08, -0.04); fluxes of the
    // top cell e 3, w 5, n 1, s 2, b 20 and of the bottom cell e 4, w 6, n 0.5,
    // s 1.5 kg/s; F 17 = 2, F 175 = 0.1, F 254 = 0.3. Worked out by hand:
    // K = 0.106 / 1.1 * 2, C = 23e-3 / 1.1 * 2, the column inflow 6 / 1200 * 2,
    // and for 19 a = 0.854400 / 2 * 3.33333 - 1.
    const Case cases[] = {
        {1, 0.5, 0.0},  // a pressure head of the half height: at rest
        {1, 0.8, 0.03},
        {11, 0.5, 0.0038333333333},
        {12, 0.5, 0.01},
        {13, 0.5, 0.0172},
        {14, 0.5, 0.1927272727273},
        {15, 0.5, 0.1172727272727},
        {16, 0.5, 0.0418181818182},
        {17, 0.5, 0.1474545454545},
        {18, 0.5, 0.0254545454545},
        {19, 0.5, 0.0554835505689},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("F 36 = " + std::to_string(k.f36));
        Columns cols(oneColumn());
        const int c = cols.grid.cell(2, 2, 1), t = cols.grid.cell(2, 2, 2);
        F36 = k.f36;
        F17 = 2.0;
        F175 = 0.1;
        F254 = 0.3;
        Cxvel[t] = 0.8, Cyvel[t] = -0.3, Czvel[t] = 0.01;
        Pres[t] = 9810.0 * k.pressureHead;
        const int top = Csurft[t];
        Farea[top] = 1.2, FvecX[top] = 0.1, FvecY[top] = -0.05, FvecZ[top] = 1.1, FnormX[top] = 0.08,
        FnormY[top] = -0.04;
        Fflux[Csurfe[t]] = 3, Fflux[Csurfw[t]] = 5, Fflux[Csurfn[t]] = 1, Fflux[Csurfs[t]] = 2, Fflux[Csurfb[t]] = 20;
        Fflux[Csurfe[c]] = 4, Fflux[Csurfw[c]] = 6, Fflux[Csurfn[c]] = 0.5, Fflux[Csurfs[c]] = 1.5;
        const std::vector<double> before = cols.levels();
        surface_tfs(0, 1);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j)
                EXPECT_NEAR(Columns::z(i, j) - before[i * (G1_2 + 2) + j], 0.25 * k.dh, 1e-12) << i << " " << j;
    }
}

// A column at an inflow: the discharge group's faces carry no flux of their
// own (the flow solution holds the group's water as a source of the boundary
// cell), so the column counts the group's share at them, as the flow divides
// it. 10 kg/s enter the west faces of both cells as a group and 5 kg/s leave
// through the east face of each: shared by area the top cell's net inflow,
// and with it the level change of F 36 16, is 0; with the group's faces left
// out it was the outflow alone, 5 kg/s over 1 m2 in 2 s, a fall of 1 cm; with
// the logarithmic inflow profile (F 202) the top cell gets the larger share
// by the log law's weights ln(30 z / ks) at the cell centres, z above the bed.
TEST(SurfaceTracking, DischargeGroupFacesCarryTheirShareOfTheGroupsFlow) {
    const struct {
        const char* name;
        bool group;
        int f202;
    } cases[] = {{"without the group", false, 0}, {"by area", true, 0}, {"logarithmic profile", true, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Columns cols(oneColumn());
        resetDischargeGroups();
        const int c = cols.grid.cell(2, 2, 1), t = cols.grid.cell(2, 2, 2);
        F36 = 16;
        F17 = 2.0;
        F202 = k.f202;
        F202_2 = 0.05;
        Cxvel[t] = Cyvel[t] = Czvel[t] = 0.0;
        FvecZ[Csurft[t]] = 1.0;
        Fflux[Csurfe[c]] = 5.0, Fflux[Csurfe[t]] = 5.0;
        DischargeGroup& inflow = DischargeGroups[1];
        ASSERT_NE(inflow.surf, nullptr);
        if (k.group) {
            inflow.type = 1;
            inflow.discharge = 10.0;
            GroupDischarge[1] = 10.0;
            inflow.surfno = 2;
            inflow.surf[0] = Csurfw[c];
            inflow.surf[1] = Csurfw[t];
            inflow.area = Farea[Csurfw[c]] + Farea[Csurfw[t]];
            ASSERT_NEAR(Farea[Csurfw[c]], Farea[Csurfw[t]], 1e-12);  // equal shares
        }
        // The flow's continuity defect records how the group's water divides.
        if (k.group) addDischargeGroupSources(0.0);
        double topShare = 5.0;  // by area
        if (k.f202 == 1) {
            const double bed = Cz[c] - Ckdist[c];
            const double wc = std::log(30.0 * (Cz[c] - bed) / 0.05), wt = std::log(30.0 * (Cz[t] - bed) / 0.05);
            topShare = 10.0 * wt / (wc + wt);
            ASSERT_GT(topShare, 5.2);  // distinct from the share by area
        }
        const double expected = k.group ? (topShare - 5.0) * 0.001 * 2.0 : -0.01;
        const std::vector<double> before = cols.levels();
        surface_tfs(0, 1);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j)
                EXPECT_NEAR(Columns::z(i, j) - before[i * (G1_2 + 2) + j], 0.25 * expected, 1e-12) << i << " " << j;
        inflow.surfno = 0;
        inflow.discharge = 0.0;
        GroupDischarge[1] = 0.0;
        F202 = 0;
        resetDischargeGroups();
    }
}

// The corner weights of the middle column of a 3 x 3 block (no block edge
// there): they sum to 1, and with no base weight a flow along a diagonal moves
// only its upstream corner in subcritical flow and its downstream corner in
// supercritical flow. The other columns are at rest.
TEST(SurfaceTracking, CornerWeightsFollowTheFlow) {
    struct Case {
        double u, v;
        int base;       // F 179 value 2
        int movedI, movedJ;  // the only corner that moves; 0: all may move
    };
    const Case cases[] = {
        {0.3, 0.1, 1, 0, 0},  {0.2, -0.4, 2, 0, 0}, {0.5, 0.5, 0, 2, 2},  // towards north-east, Fr 0.16
        {4.0, 4.0, 0, 3, 3},                                             // Fr 1.28
        {-0.5, 0.5, 0, 3, 2},                                            // towards north-west
        {-4.0, 4.0, 0, 2, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.u) + ", " + std::to_string(k.v) + " base " + std::to_string(k.base));
        Columns cols(threeByThree());
        F36 = 1;
        F179 = 1;
        F179_2 = k.base;
        F58_6 = 2.0;  // the edge factor must not reach the middle column
        for (int level = 1; level <= 2; ++level) {
            const int c = cols.grid.cell(3, 3, level);
            Cxvel[c] = k.u;
            Cyvel[c] = k.v;
        }
        pressureFor(cols.grid.cell(3, 3, 2), 0.1);
        const std::vector<double> before = cols.levels();
        surface_tfs(0, 1);
        double sum = 0.0;
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) {
                const double moved = Columns::z(i, j) - before[i * (G1_2 + 2) + j];
                sum += moved;
                if (k.movedI != 0 && (i != k.movedI || j != k.movedJ)) {
                    EXPECT_NEAR(moved, 0.0, 1e-12) << i << " " << j;
                }
            }
        EXPECT_NEAR(sum, 0.1, 1e-12);
        // Only the middle column moved: the outer points stay.
        EXPECT_NEAR(Columns::z(1, 1), before[1 * (G1_2 + 2) + 1], 1e-12);
        EXPECT_NEAR(Columns::z(4, 4), before[4 * (G1_2 + 2) + 4], 1e-12);
        const double fr = std::hypot(k.u, k.v) / std::sqrt(19.62 * 1.0);
        EXPECT_NEAR(BFroude[pointbed[3][3]], fr, 1e-12);
    }
}

// F 403 = 1: no corner moves by more than a tenth of its depth, and a dry
// corner (depth 0) does not move at all.
TEST(SurfaceTracking, CornerLimiterHoldsTenthOfDepthAndKeepsDryCorners) {
    for (double dh : {5.0, -5.0}) {
        Columns cols(oneColumn());
        F36 = 1;
        F403 = 1;
        zval[1][1][znumber] = zval[1][1][1];  // a dry corner
        zval[2][1][znumber] = 1.0;            // 1 m deep
        pressureFor(cols.grid.cell(2, 2, 2), dh);
        const std::vector<double> before = cols.levels();
        surface_tfs(0, 1);
        const double sign = dh > 0 ? 1.0 : -1.0;
        EXPECT_EQ(Columns::z(1, 1), before[1 * (G1_2 + 2) + 1]);
        EXPECT_NEAR(Columns::z(2, 1) - before[2 * (G1_2 + 2) + 1], sign * 0.1, 1e-12);
        EXPECT_NEAR(Columns::z(2, 2) - before[2 * (G1_2 + 2) + 2], sign * 0.2, 1e-12);
        EXPECT_NEAR(Columns::z(1, 2) - before[1 * (G1_2 + 2) + 2], sign * 0.2, 1e-12);
    }
}

// F 359: below the speed the surface can only fall; above it a rise is held
// to (V - F359) * F359_2 * F17 per call.
TEST(SurfaceTracking, SpeedLimiterLetsSlowWaterOnlyFall) {
    struct Case {
        double speed, dh, expected;
    };
    const Case cases[] = {
        {0.5, 0.04, 0.0}, {0.5, -0.04, -0.04}, {1.0, 0.04, 0.0}, {2.0, 0.04, 0.02}, {2.0, 0.01, 0.01}, {2.0, -0.04, -0.04},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.speed) + " " + std::to_string(k.dh));
        Columns cols(oneColumn());
        F36 = 1;
        F359 = 1.0;
        F359_2 = 0.01;
        F17 = 2.0;
        const int t = cols.grid.cell(2, 2, 2);
        Cxvel[t] = 0.6 * k.speed;
        Cyvel[t] = 0.8 * k.speed;
        pressureFor(t, k.dh);
        const double before = Columns::z(2, 2);
        surface_tfs(0, 1);
        EXPECT_NEAR(Columns::z(2, 2) - before, 0.25 * k.expected, 1e-12);
    }
}

// The Courant limiter F 530: 1 clamps to the half height; 2 to 5 scale by
// the Courant factor (0.2, 0.1, 0.3, 0.25) and then clamp.
TEST(SurfaceTracking, CourantLimiter) {
    struct Case {
        int f530;
        double dh, expected;
    };
    // Top cell: half height 0.5, half length 0.5, speed 1 m/s, F 17 = 1:
    // the factor is min(0.5 / 1 * factor, 1).
    const Case cases[] = {{1, 0.8, 0.5}, {1, -0.8, -0.5}, {2, 0.4, 0.04}, {3, 0.4, 0.02},
                          {4, 0.4, 0.06}, {5, 0.4, 0.05}, {2, -8.0, -0.5}, {0, 0.8, 0.8}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.f530) + " " + std::to_string(k.dh));
        Columns cols(oneColumn());
        F36 = 1;
        F530 = k.f530;
        F17 = 1.0;
        const int t = cols.grid.cell(2, 2, 2);
        Cxvel[t] = 1.0;
        pressureFor(t, k.dh);
        const double before = Columns::z(2, 2);
        surface_tfs(0, 1);
        EXPECT_NEAR(Columns::z(2, 2) - before, 0.25 * k.expected, 1e-12);
    }
}

// Block edges: the weights of the corners on a side without neighbours grow
// by F 58 value 6, without renormalising; a single column has no neighbour on
// any side, so every corner moves by twice its quarter.
TEST(SurfaceTracking, BlockEdgesScaleTheirCorners) {
    Columns cols(oneColumn());
    F36 = 1;
    F58_6 = 2.0;
    pressureFor(cols.grid.cell(2, 2, 2), 0.04);
    const double before = Columns::z(2, 2);
    surface_tfs(0, 1);
    // Two missing sides meet at every corner: 0.25 * 2 * 2 = 1.
    EXPECT_NEAR(Columns::z(2, 2) - before, 0.04, 1e-12);
}

// F 36 1 takes each top cell's head beyond its half height from that of the
// reference column, so a head the whole pressure field shares moves nothing,
// and draws the surface towards the datum: with the reference point 0.2 m
// above it every column moves by -0.2 F 175, an inner point by the sum of its
// four quarters. The head of one column 0.1 m above the others lifts each of
// its corners by a quarter of 0.1 F 175.
TEST(SurfaceTracking, PressureHeadIsTakenFromTheReferenceColumnAndTheDatum) {
    struct Case {
        const char* name;
        double datumBelow;  // the reference point's level above the datum, m
        double raisedHead;  // extra head of column (2, 2), m
        double moveInner;   // expected move of the inner point (3, 3)
        double moveCorner;  // expected move of the point (1, 1), a corner of column (2, 2) only
    };
    const Case cases[] = {
        {"shared head", 0.0, 0.0, 0.0, 0.0},
        {"reference above the datum", 0.2, 0.0, -0.02, -0.005},
        {"one column's head raised", 0.0, 0.1, 0.0, 0.0025},
    };
    const int savedI = iPres, savedJ = jPres;
    const double savedDatum = GlobZRef;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Columns cols(threeByThree());
        F36 = 1;
        F175 = 0.1;
        iPres = 3;
        jPres = 3;
        GlobZRef = Columns::z(3, 3) - k.datumBelow;
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) {
                const int t = cols.grid.cell(i, j, 2);
                Pres[t] = 9810.0 * (Ckdist[t] + 0.3 + (i == 2 && j == 2 ? k.raisedHead : 0.0));
            }
        const double inner = Columns::z(3, 3), corner = Columns::z(1, 1);
        surface_tfs(0, 1);
        EXPECT_NEAR(Columns::z(3, 3) - inner, k.moveInner, 1e-12);
        EXPECT_NEAR(Columns::z(1, 1) - corner, k.moveCorner, 1e-12);
    }
    iPres = savedI;
    jPres = savedJ;
    GlobZRef = savedDatum;
}

// A single-cell column is skipped with F 325 >= 2; F 325 > 0 copies the
// surface to level znumber + 1 first.
TEST(SurfaceTracking, SingleCellColumnsSkippedWithF325) {
    Columns cols({.blocks = {{1, 1}}, .cellsPerColumn = 1, .water = 2.0});
    F36 = 1;
    F325 = 2;
    zval[2][2][znumber + 1] = -7.0;
    pressureFor(cols.grid.cell(2, 2, 1), 0.04);
    const double before = Columns::z(2, 2);
    surface_tfs(0, 1);
    EXPECT_EQ(Columns::z(2, 2), before);
    EXPECT_EQ(zval[2][2][znumber + 1], before);
    F325 = 1;
    surface_tfs(0, 1);
    EXPECT_NEAR(Columns::z(2, 2) - before, 0.01, 1e-12);
}

// Pause point 70 holds the call before it moves anything, with its status
// text, until a window releases it.
TEST(SurfaceTracking, PausePoint70HoldsTheCall) {
    Columns cols(oneColumn());
    F36 = 1;
    pressureFor(cols.grid.cell(2, 2, 2), 0.04);
    const double before = Columns::z(2, 2);
    PauseFlag = 70;
    std::atomic<bool> heldBeforeMoving{false};
    std::atomic<bool> statusShown{false};
    std::thread window([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        statusShown = statusText() == "Pause in surface_tfs";
        heldBeforeMoving = Columns::z(2, 2) == before;
        PauseFlag = 0;
    });
    surface_tfs(0, 1);
    window.join();
    EXPECT_TRUE(statusShown);
    EXPECT_TRUE(heldBeforeMoving);
    EXPECT_NEAR(Columns::z(2, 2) - before, 0.01, 1e-12);
    EXPECT_EQ(routineText(), " Surface_tfs ");
}

// A steady run: F 36 11 to 19 have no time step to scale their changes by;
// each column takes a pseudo time step instead, and the log and the status
// line say so once.
TEST(SurfaceTracking, SteadyRunIsNamedOnce) {
    Columns cols(oneColumn());
    F36 = 16;
    F17 = 1e-20;
    surface_tfs(0, 1);
    surface_tfs(0, 1);
    const std::string log = cols.dir.read("zidido");
    const std::string text = "so each column takes a pseudo time step";
    const auto first = log.find(text);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(text, first + 1), std::string::npos) << log;
    EXPECT_NE(statusText().find("steady run"), std::string::npos);
}

// A call across a block of six columns (seven points across) with no water
// passing any face, so that the column steps move nothing and only the
// sawtooth removal acts (F 175 1: whole), in a steady run and with a time
// step. The levels across carry an alternating pattern of 3 to 4 mm on top of
// a shape. Every column's mean level (of its four corners), which is all the
// flow sees, stays as it was; the alternating pattern goes: a cubic across
// comes back exactly, and a bulge between the walls (not a cubic) keeps its
// shape, concave at every inner point, where the pattern left alternating
// second differences of about 12 mm. A fourth difference across moved the
// bulge's column means, so that the top cells never balanced (with a time
// step on a steep channel the grid lines fell 1.0 to 1.4 % below the inflow),
// and left the pattern at the two points beside each wall.
TEST(SurfaceTracking, SawtoothRemovalAcrossKeepsEveryColumnMean) {
    struct Case {
        const char* name;
        double (*shape)(int m);  // level above 2 m of point line j = m + 1, m = 0..6
        double alternating;      // amplitude of (-1)^m added on top, m
        bool cubic;              // the shape alone must come back
    };
    const Case cases[] = {
        {"level", [](int) { return 0.0; }, 0.0, true},
        {"cubic", [](int m) { return 0.002 * std::pow(m - 3.0, 3) / 27.0 + 0.001 * m; }, 0.004, true},
        {"bulge", [](int m) { return 0.006 * std::cos(M_PI * (m - 3.0) / 3.5); }, 0.003, false},
    };
    struct Run {
        const char* name;
        int algorithm;
        double step;  // F 17: 1e-20 steady
    };
    const Run runs[] = {{"steady 11", 11, 1e-20}, {"steady 15", 15, 1e-20}, {"time step 15", 15, 0.5},
                        {"time step 18", 18, 0.5}, {"time step 11", 11, 0.5}};
    for (const Run& run : runs) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(run.name) + ", " + k.name);
            Columns cols({.blocks = {{4, 6}}, .cellsPerColumn = 2, .water = 2.0});
            F36 = run.algorithm;
            F17 = run.step;
            F175 = 1.0;
            for (int i = 1; i <= 5; ++i)
                for (int j = 1; j <= 7; ++j)
                    zval[i][j][znumber] = 2.0 + k.shape(j - 1) + ((j - 1) % 2 == 0 ? k.alternating : -k.alternating);
            auto columnMean = [](int i, int j) {
                return 0.25 * (Columns::z(i, j) + Columns::z(i, j - 1) + Columns::z(i - 1, j) + Columns::z(i - 1, j - 1));
            };
            std::vector<double> means;
            for (int i = 2; i <= 5; ++i)
                for (int j = 2; j <= 7; ++j) means.push_back(columnMean(i, j));
            surface_tfs(0, 1);
            size_t n = 0;
            for (int i = 2; i <= 5; ++i)
                for (int j = 2; j <= 7; ++j, ++n) EXPECT_NEAR(columnMean(i, j), means[n], 1e-12) << i << " " << j;
            for (int i = 1; i <= 5; ++i)
                for (int j = 1; j <= 7; ++j) {
                    if (k.cubic) {
                        EXPECT_NEAR(Columns::z(i, j), 2.0 + k.shape(j - 1), 1e-12) << i << " " << j;
                    } else if (j > 1 && j < 7) {
                        EXPECT_LT(Columns::z(i, j - 1) - 2.0 * Columns::z(i, j) + Columns::z(i, j + 1), 0.0) << i << " " << j;
                    }
                }
        }
    }
}

// --- Slides ---------------------------------------------------------------------

namespace {

// Fresh, zeroed arrays for this grid: a slide number an earlier test left on
// another column would join that column to the slide.
void makeSlideArrays() {
    double bytes = 0;
    ASSERT_TRUE(allocateArray(UnstructuredArray<int>(bedColumnCapacity()), SlideNo, bytes));
    ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(3, bedColumnCapacity()), Bsolidfraction, bytes));
}

}  // namespace

// The per-slide means: a slide's mean level change over its columns, 0 for a
// slide with no column (no division by 0), and none without a soil block.
TEST(SurfaceTrackingSlides, SlideMeansOverTheSoilBlock) {
    Columns cols({.blocks = {{2, 1}, {3, 1}}, .cellsPerColumn = 2, .water = 2.0});
    makeSlideArrays();
    Blocks[2].soilBlock = 1;
    F17 = 1.0;
    F179 = 0;
    // Columns (2..4, 4) of block 2: slide 7 at i = 2 and 3, slide 9 at i = 4;
    // slide 5 has no column.
    SlideLabel[0] = 5, SlideLabel[1] = 7, SlideLabel[2] = 9, SlideLabel[3] = 0;
    const double inflow[3] = {-0.2, -0.4, -0.8};  // kg/s into the top cells from below: levels fall
    for (int i = 2; i <= 4; ++i) {
        const int p = pointbed[i][4];
        SlideNo[p] = i < 4 ? 7 : 9;
        const int t = cols.grid.cell(i, 4, 2);
        Fflux[Csurfb[t]] = inflow[i - 2];
    }
    prepareTfsSurfaceBlock();
    // C = -(-Fb) * 0.001 / Az * F17 with Az = 1.
    EXPECT_NEAR(tfsSlideMeanChange(7), 0.5 * (-0.2e-3 - 0.4e-3), 1e-15);
    EXPECT_NEAR(tfsSlideMeanChange(9), -0.8e-3, 1e-15);
    EXPECT_EQ(tfsSlideMeanChange(5), 0.0);
    EXPECT_EQ(tfsSlideMeanChange(11), 0.0);
}

TEST(SurfaceTrackingSlidesDeathTest, SlideTableWithoutSoilBlockEndsWithMinus99) {
    Columns cols(oneColumn());
    SlideLabel[0] = 3;
    EXPECT_EXIT(prepareTfsSurfaceBlock(), testing::ExitedWithCode(static_cast<unsigned char>(-99)), "");
}

// With F 236 > 0 the corner changes of block 1 go to layer 6 of koominLevel
// only at its own points: block 1 has no previous block, so nothing is written
// at the shifted points (which would lie outside the arrays).
TEST(SurfaceTrackingSlides, Block1HasNoPreviousBlockToWriteTo) {
    Columns cols({.blocks = {{1, 1}, {1, 1}}, .cellsPerColumn = 2, .water = 2.0});
    // The slide layers exist only in a run with slides: made here.
    double bytes = 0;
    koominLevel = nullptr;
    ASSERT_TRUE(allocateArray(LayeredArray<double>(8, G1 + 2, G1_2 + 2), koominLevel, bytes));
    koominLevelLayers = 8;
    F36 = 17;
    F236 = 1;
    F347 = 1;
    F17 = 1.0;
    F254 = 1.0;
    const int t1 = cols.grid.cell(2, 2, 2);
    Fflux[Csurfb[t1]] = 0.4;  // C = 0.4e-3
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[6][i][j] = 0.0;
    const std::vector<double> before = cols.levels();
    surface_tfs(0, 1);
    EXPECT_NEAR(koominLevel[6][2][2], 0.25 * 0.4e-3, 1e-15);
    EXPECT_NEAR(Columns::z(2, 2) - before[2 * (G1_2 + 2) + 2], 0.25 * 0.4e-3, 1e-15);
    // Block 2's points lie on j = 3 and 4: untouched.
    EXPECT_EQ(Columns::z(2, 4), before[2 * (G1_2 + 2) + 4]);

    // Block 2 adds its changes at the same points of block 1 too, shifted by
    // the difference of the blocks' last lines (F 347 1: also the levels).
    const int t2 = cols.grid.cell(2, 4, 2);
    Fflux[Csurfb[t1]] = 0.0;
    Fflux[Csurfb[t2]] = 0.8;
    const std::vector<double> second = cols.levels();
    const int shift = Blocks[2].jlast - Blocks[1].jlast;
    surface_tfs(0, 2);
    EXPECT_NEAR(Columns::z(2, 4) - second[2 * (G1_2 + 2) + 4], 0.2e-3, 1e-15);
    EXPECT_NEAR(Columns::z(2, 4 - shift) - second[2 * (G1_2 + 2) + 4 - shift], 0.2e-3, 1e-15);
    EXPECT_NEAR(koominLevel[6][2][4 - shift], 0.25 * 0.4e-3 + 0.2e-3, 1e-15);
}

// --- Still water on a generated grid ----------------------------------------------

// A closed basin at rest over an uneven bed, its pressure hydrostatic and no
// face fluxes, in a transient run: 20 calls of every variant (and of the
// column step with its averaging) regenerate the grid and keep the surface
// flat to 1e-6 m.
TEST(SurfaceTrackingStillWater, ClosedBasinStaysFlat) {
    for (int f36 : {1, 11, 12, 13, 14, 15, 16, 17, 18, 19, 50}) {
        SCOPED_TRACE("F 36 = " + std::to_string(f36));
        SurfaceBasin basin(6, 4, [](double x, double y) { return 0.3 * std::sin(x) + 0.1 * y; }, SurfaceBasin::flat(3.0),
                           [] { F17 = 5.0; });
        F36 = f36;
        F179 = 1;
        F179_2 = 1;
        double bytes = 0;
        if (!Blevel) {
            ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), Blevel, bytes));
        }
        const int cells = NoCells;
        for (int call = 0; call < 20; ++call) {
            for (int c = 1; c <= NoCells; ++c) {
                Pres[c] = 9810.0 * (3.0 - Cz[c]);
                Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            }
            for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
            ReinitFlow = 0;
            if (f36 == 50) {
                computeColumnLevelChanges();
                averageCornerLevels();
            } else {
                surface_tfs(0, 1);
            }
            ASSERT_EQ(ReinitFlow, 1);
            ASSERT_EQ(NoCells, cells);
        }
        const GridBlock& block = Blocks[1];
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j)
                EXPECT_NEAR(SurfaceBasin::level(i, j), 3.0, 1e-6) << i << " " << j;
        for (int f = 1; f <= NoSurfaces; ++f) ASSERT_NEAR(Fflux[f], 0.0, 1e-9) << "face " << f;
    }
}

// --- The discharge trace and the slide block ---------------------------------------

// F 1 'J' on a block one column wide, every 100 outer iterations: the
// discharges through the west faces of the columns at i = F452_3 + 1 and at
// half the block's length go to "zidido".
TEST(SurfaceTracking, CrossContinuityTrace) {
    Columns cols({.blocks = {{8, 1}}, .cellsPerColumn = 2, .water = 2.0});
    F36 = 1;
    F1 = 'J';
    F452_3 = 2;
    // Columns (3, 2) and (4, 2) (ilast 9: half is 4).
    const double u[2][2] = {{0.5, 0.7}, {0.9, 1.1}};
    for (int k = 0; k < 2; ++k)
        for (int level = 1; level <= 2; ++level) {
            const int c = cols.grid.cell(3 + k, 2, level);
            Cxvel[c] = u[k][level - 1];
            FvecX[Csurfw[c]] = 1.5;
        }
    Iter = 150;
    surface_tfs(0, 1);
    EXPECT_EQ(cols.dir.read("zidido").find("Cross-continuity"), std::string::npos);
    Iter = 200;
    surface_tfs(0, 1);
    EXPECT_NE(cols.dir.read("zidido").find("Cross-continuity = 1.800000 3.000000 m3/s\n"), std::string::npos)
        << cols.dir.read("zidido");
}

namespace {

void makeGroundwaterArrays() {
    double bytes = 0;
    if (!GroundwaterLevel) {
        ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), GroundwaterLevel, bytes));
    }
    if (!SlideBedLevel) {
        ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), SlideBedLevel, bytes));
    }
}

}  // namespace

// The groundwater level of a slide column follows the moved surface by the
// share of the column it fills (F 333 1) or by 0.7 (F 333 3); below the slide
// bed it stays.
TEST(SurfaceTrackingSlides, GroundwaterFollowsTheSurface) {
    struct Case {
        int f333;
        double groundwater, expected;
    };
    // dh = 0.4e-3, the corners move 0.1e-3 each; the slide bed at 0.5 m and
    // the mean surface 2.0001 m after the move.
    const double r = (1.0 - 0.5) / (2.0001 - 0.5);
    const Case cases[] = {{1, 1.0, 1.0 + 0.4e-3 * r * 0.25}, {3, 1.0, 1.0 + 0.4e-3 * 0.7 * 0.25}, {1, 0.4, 0.4}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.f333) + " " + std::to_string(k.groundwater));
        Columns cols(oneColumn());
        makeGroundwaterArrays();
        F36 = 17;
        F236 = 1;
        F262 = 1;
        F333 = k.f333;
        F17 = 1.0;
        F254 = 1.0;
        const int p = pointbed[2][2];
        GroundwaterLevel[p] = k.groundwater;
        SlideBedLevel[p] = 0.5;
        Fflux[Csurfb[cols.grid.cell(2, 2, 2)]] = 0.4;
        surface_tfs(0, 1);
        EXPECT_NEAR(GroundwaterLevel[p], k.expected, 1e-12);
    }
}

// A slide block (F 236 > 1, a soil block) hands its surface to the previous
// block as that block's bed, and keeps its groundwater level between the two
// surfaces.
TEST(SurfaceTrackingSlides, SlideBlockHandsItsSurfaceOver) {
    struct Case {
        double groundwater, slideBed, previousLevel, expected;
    };
    // The slide block's surface at 3 m, the previous block's bed at 0.
    const Case cases[] = {
        {1.0, 0.5, 2.0, 2.5},  // rises by half the height of the slide surface over the bed
        {0.4, 0.5, 2.0, 0.4},  // below the slide bed: stays
        {1.0, 0.5, 3.5, 3.5},  // the previous block's surface above the slide's: taken
    };
    for (const Case& k : cases) {
        Columns cols({.blocks = {{1, 1}, {1, 1}}, .cellsPerColumn = 2, .water = 2.0});
        makeGroundwaterArrays();
        Blocks[2].soilBlock = 1;
        F36 = 17;
        F236 = 2;
        F262 = 1;
        const int p = pointbed[2][4];
        GroundwaterLevel[p] = k.groundwater;
        SlideBedLevel[p] = k.slideBed;
        for (int i = 1; i <= 2; ++i)
            for (int j = 3; j <= 4; ++j) zval[i][j][znumber] = 3.0;
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) zval[i][j][znumber] = k.previousLevel;
        surface_tfs(0, 2);
        EXPECT_NEAR(GroundwaterLevel[p], k.expected, 1e-12);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) EXPECT_EQ(zval[i][j][1], 3.0) << i << " " << j;
    }
}
