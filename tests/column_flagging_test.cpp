// Column flagging on small hand-made maps: the level rules for points, the
// corner copies of the second generator, and the column drops and bed and
// water level changes before the cells of a block are made.
//
// Maps are plans, north up (tests/support/grid_kernels_fixture.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/grid/column_flagging.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

using Map = std::vector<std::string>;

// Every point of the grid 3 m deep.
void deepEverywhere() {
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) KernelGrid::setDepth(i, j, 3.0);
}

// Only the rules the test names act.
void switchOffTheDefaultDrops() {
    F159 = 0;
    F159_4 = 0;
}

TEST(ColumnFlagging, WithTheDefaultsOnlyLonePointsLoseTheirLevels) {
    const Map before = {"11111",
                        "13111",
                        "11121",
                        "11121",
                        "11114"};
    const Map cleaned = {"11111",
                         "11111",  // several levels, every side neighbour at most one
                         "11121",  // two neighbouring points keep theirs
                         "11121",
                         "11111"}; // a corner point of the block; its outer neighbours count as none
    for (int f183 : {0, 2}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        F183 = f183;
        KernelGrid::drawPointLevels(1, 1, before);
        flagColumnsByDepthWindow(2, 5, 2, 5);
        EXPECT_EQ(KernelGrid::pointLevels(1, 1, 5, 5), f183 == 2 ? before : cleaned) << "F 183 " << f183;
        EXPECT_EQ(KernelGrid::depth(2, 4), 3.0);
    }
}

TEST(ColumnFlagging, InteriorLevelsFollowTheShallowestColumnAroundThem) {
    struct Case {
        Map before, after;
    };
    // Column (2, 2) has a one-level corner. An interior point with n levels
    // whose shallowest column around it has m at a corner takes at most
    // (n + m) / 2, or 2 when n + m < 6: (2, 2) with n = 6 gets 3, with n = 4
    // gets 2; in the second map the points beside it see columns of 4.
    for (const Case& c : {Case{{"6666", "6666", "6666", "1666"}, {"6666", "6666", "6366", "1666"}},
                          Case{{"6666", "6666", "6466", "1666"}, {"6666", "6556", "6256", "1666"}}}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        F383 = 2;
        KernelGrid::drawPointLevels(1, 1, c.before);
        flagColumnsByDepthWindow(2, 4, 2, 4);
        EXPECT_EQ(KernelGrid::pointLevels(1, 1, 4, 4), c.after);
    }
}

TEST(ColumnFlagging, APairOfOneLevelPointsBetweenDeepPointsIsPromoted) {
    for (int f159_2 : {0, 2}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        F94 = 0.05;
        F159_2 = f159_2;
        KernelGrid::drawPointLevels(1, 1, {"33333", "33113", "33333", "33333"});
        KernelGrid::setDepth(3, 3, 0.001);
        KernelGrid::setDepth(4, 3, 0.0);
        flagColumnsByDepthWindow(2, 5, 2, 4);
        if (f159_2 == 2) {
            EXPECT_EQ(KernelGrid::pointLevels(1, 1, 5, 4), (Map{"33333", "33223", "33333", "33333"}));
            EXPECT_NEAR(KernelGrid::depth(3, 3), 0.05 + 1e-6, 1e-12);
            EXPECT_NEAR(KernelGrid::depth(4, 3), 0.05 + 1e-6, 1e-12);
        } else {
            EXPECT_EQ(KernelGrid::pointLevels(1, 1, 5, 4), (Map{"33333", "33113", "33333", "33333"}));
            EXPECT_NEAR(KernelGrid::depth(3, 3), 0.001, 1e-12);
        }
    }
}

TEST(ColumnFlagging, ALoneWetOneLevelPointBetweenDeepPointsGetsTwoLevels) {
    struct Case {
        double depth;
        int levels;
        double depthAfter;
    };
    for (const Case& c : {Case{0.01, 2, 0.05}, Case{-0.01, 1, -0.01}}) {
        CaseDir dir;
        KernelGridSize size;
        size.f488 = 1;
        KernelGrid grid(size);
        deepEverywhere();
        F94 = 0.05;
        F528 = 1;
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) LayerLevels[i][j] = 5;
        KernelGrid::drawPointLevels(1, 1, {"3333", "3313", "3333", "3333"});
        KernelGrid::setDepth(3, 3, c.depth);
        flagColumnsByDepthWindow(2, 4, 2, 4);
        EXPECT_EQ(antlin[3][3], c.levels) << c.depth;
        EXPECT_EQ(LayerLevels[3][3], c.levels == 2 ? 2 : 1) << "follows the level count";
        EXPECT_NEAR(KernelGrid::depth(3, 3), c.depthAfter, 1e-12);
        EXPECT_EQ(LayerLevels[2][2], 3);  // no more than the level count
    }
}

TEST(ColumnFlagging, AWetColumnPassesSmallCornerLevelsToTheCornerAgainstThreeDryColumns) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> dry;  // offsets of the dry neighbour columns
        int fromI, fromJ, toI, toJ;            // source and destination corner points
        int fromLevels, toLevels;              // before
        int toAfter, fromAfter;
    };
    // Column (3, 3): corners SW (2, 2), SE (3, 2), NE (3, 3), NW (2, 3).
    const std::vector<Case> cases = {
        {"dry W, SW, S: NE into SW", {{-1, 0}, {-1, -1}, {0, -1}}, 3, 3, 2, 2, 2, 3, 2, 2},
        {"dry E, SE, S: NW into SE", {{1, 0}, {1, -1}, {0, -1}}, 2, 3, 3, 2, 2, 3, 2, 2},
        {"dry E, NE, N: SW into NE", {{1, 0}, {1, 1}, {0, 1}}, 2, 2, 3, 3, 1, 3, 1, 1},
        {"dry W, NW, N: SE into NW", {{-1, 0}, {-1, 1}, {0, 1}}, 3, 2, 2, 3, 2, 3, 2, 2},
        // The north-west case tests the south-east corner: a deep one passes
        // nothing on, and the shallow north-west corner is not copied into it.
        {"dry W, NW, N: deep SE", {{-1, 0}, {-1, 1}, {0, 1}}, 3, 2, 2, 3, 3, 1, 1, 3},
        {"dry W, SW only", {{-1, 0}, {-1, -1}}, 3, 3, 2, 2, 2, 3, 3, 2},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        KernelGridSize size;
        size.f488 = 1;
        KernelGrid grid(size);
        KernelGrid::drawColumnCells(2, 2, {"333", "333", "333"});
        for (const auto& [di, dj] : c.dry) ant[3 + di][3 + dj] = 0;
        KernelGrid::drawPointLevels(2, 2, {"33", "33"});
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) LayerLevels[i][j] = 13;
        antlin[c.fromI][c.fromJ] = c.fromLevels;
        antlin[c.toI][c.toJ] = c.toLevels;
        LayerLevels[c.fromI][c.fromJ] = c.fromLevels;
        GridBlock b = KernelGrid::block(2, 4, 2, 4);
        b.auxKind = 0;
        Blocks[1] = b;
        NoBlocks = 1;
        copyColumnCornerTypes();
        EXPECT_EQ(antlin[c.toI][c.toJ], c.toAfter) << c.what;
        EXPECT_EQ(antlin[c.fromI][c.fromJ], c.fromAfter) << c.what;
        const bool copied = c.toAfter != c.toLevels;
        EXPECT_EQ(LayerLevels[c.toI][c.toJ], copied ? c.fromLevels : 13) << c.what;
    }
}

TEST(ColumnFlagging, ColumnsHangingOnOneSideAreDroppedByTheDefaultPasses) {
    CaseDir dir;
    KernelGrid grid;
    deepEverywhere();
    KernelGrid::drawPointLevels(1, 1, {"3333333", "3333333", "3333333", "3333333"});
    // A wet 2 x 2 patch with a chain of four columns running east from it.
    KernelGrid::drawColumnCells(2, 2, {"......", "33....", "333333"});
    dropBadColumns(2, 7, 2, 4);
    EXPECT_EQ(KernelGrid::columnCells(2, 2, 6, 3), (Map{"......", "33....", "33...."}));
}

TEST(ColumnFlagging, ColumnsWithoutAConnectionAreDroppedEvenWithoutTheOneSidePasses) {
    CaseDir dir;
    KernelGrid grid;
    deepEverywhere();
    F159 = 0;
    // (2, 4) touches (2, 3) only along one-level points; (5, 3) has no wet
    // side neighbour.
    KernelGrid::drawPointLevels(1, 1, {"3333", "1133", "3333", "3333"});
    KernelGrid::drawColumnCells(2, 2, {"3...", "33.3", "33.."});
    dropBadColumns(2, 5, 2, 4);
    EXPECT_EQ(KernelGrid::columnCells(2, 2, 4, 3), (Map{"....", "33..", "33.."}));
}

TEST(ColumnFlagging, TheConnectionPassesNeedABlockWiderThanOneColumn) {
    CaseDir dir;
    KernelGrid grid;
    deepEverywhere();
    KernelGrid::drawPointLevels(1, 1, {"3333333", "3333333"});
    KernelGrid::drawColumnCells(2, 2, {"3.3333"});
    dropBadColumns(2, 7, 2, 2);  // one column line in j: neither pass runs
    EXPECT_EQ(KernelGrid::columnCells(2, 2, 6, 1), (Map{"3.3333"}));
}

TEST(ColumnFlagging, ShallowEastCornersBesideAWetEastNeighbourDropAColumn) {
    for (bool eastWet : {true, false}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        F159 = 0;
        F159_4 = 5;
        KernelGrid::drawPointLevels(1, 1, {"3333", "3313", "3113", "3333"});
        KernelGrid::drawColumnCells(2, 2, {"333", eastWet ? "333" : "33.", "333"});
        dropBadColumns(2, 4, 2, 4);
        EXPECT_EQ(ant[3][3], eastWet ? 0 : 3) << (eastWet ? "east wet" : "east dry");
    }
}

TEST(ColumnFlagging, GridTypeAndDepthRulesDropShallowColumns) {
    struct Case {
        int f64, f380, iter;
        double cornerDepth;  // each of the four corners
        bool dropped;
    };
    // Column (3, 3): the bed roughness of its bed cell is 0.05 m, the coarsest
    // grain 1 mm, so the roughness scale is 0.05 m.
    for (const Case& c : {Case{111, 0, 1, -0.025, true}, Case{111, 0, 1, 0.025, false},
                          Case{113, 0, 1, -0.025, true}, Case{11, 0, 1, -0.025, false},
                          Case{112, 0, 1, 0.075, true},     // F 162 0.1 above the mean depth
                          Case{112, 0, 1, 0.125, false},
                          Case{11, 2, 1, 0.001, false},     // not in the first outer iteration
                          Case{11, 2, 2, 0.001, true},      // 0.004 below 0.4 x 0.05
                          Case{11, 2, 2, 0.01, false},
                          Case{11, 4, 1, 0.05, true},       // F 94 0.1 above the mean depth
                          Case{11, 8, 1, 0.2, false}}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        switchOffTheDefaultDrops();
        F64 = c.f64;
        F380 = c.f380;
        F162 = 0.1;
        F94 = 0.1;
        Iter = c.iter;
        F79_2 = 1;
        S_3[1] = 0.001;
        pointbed[3][3] = 7;
        Broughness[7] = 0.05;
        KernelGrid::drawColumnCells(2, 2, {"333", "333", "333"});
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) KernelGrid::setDepth(i, j, c.cornerDepth);
        dropBadColumns(3, 3, 3, 3);
        EXPECT_EQ(ant[3][3] == 0, c.dropped) << "F 64 " << c.f64 << ", F 380 " << c.f380 << ", iteration "
                                               << c.iter << ", depth " << c.cornerDepth;
    }
}

TEST(ColumnFlagging, WaterLevelsOfANewWetColumnStayNearItsDeepestCorner) {
    struct Case {
        const char* what;
        int previousBottom;
        double waterNE, bedNE, waterNW, bedNW, waterSE, bedSE, waterSW, bedSW;
        double afterNE, afterNW, afterSE, afterSW;
    };
    // Plan diagonal 50 m: the water levels stay within 1 m of the level at
    // the deepest corner.
    for (const Case& c : {Case{"new", 0, 10, 8, 12, 11, 8, 5, 6.5, 6, 9, 9, 8, 7},
                          Case{"had cells", 4, 10, 8, 12, 11, 8, 5, 6.5, 6, 10, 12, 8, 6.5},
                          Case{"all corners dry", 0, 10, 11, 12, 13, 8, 9, 6.5, 7, 10, 12, 8, 6.5}}) {
        CaseDir dir;
        KernelGrid grid;
        switchOffTheDefaultDrops();
        F380 = 5;
        KernelGrid::placeBlock(KernelGrid::block(3, 3, 3, 3), 0, 0, 30, 40);
        KernelGrid::setLevels(3, 3, c.bedNE, c.waterNE);
        KernelGrid::setLevels(2, 3, c.bedNW, c.waterNW);
        KernelGrid::setLevels(3, 2, c.bedSE, c.waterSE);
        KernelGrid::setLevels(2, 2, c.bedSW, c.waterSW);
        ant[3][3] = 2;
        oldbottomcell[3][3] = c.previousBottom;
        dropBadColumns(3, 3, 3, 3);
        EXPECT_DOUBLE_EQ(zval[3][3][znumber], c.afterNE) << c.what;
        EXPECT_DOUBLE_EQ(zval[2][3][znumber], c.afterNW) << c.what;
        EXPECT_DOUBLE_EQ(zval[3][2][znumber], c.afterSE) << c.what;
        EXPECT_DOUBLE_EQ(zval[2][2][znumber], c.afterSW) << c.what;
        EXPECT_EQ(ant[3][3], 2);
    }
}

// F 430 drops an inner wet column whose four side neighbours had no cells in
// the earlier grid; the first grid has no earlier one, and keeps them all.
TEST(ColumnFlagging, F430DropsColumnsOnlyAgainstAnEarlierGrid) {
    for (const bool earlier : {false, true}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        switchOffTheDefaultDrops();
        F430 = 1;
        KernelGrid::drawPointLevels(1, 1, {"333333", "333333", "333333", "333333"});
        KernelGrid::drawColumnCells(2, 2, {"33333", "33333", "33333"});
        // The earlier grid had cells in column (3, 4) only.
        if (earlier) oldbottomcell[3][4] = 7;
        dropBadColumns(2, 6, 2, 4);
        EXPECT_EQ(KernelGrid::columnCells(2, 2, 5, 3),
                  earlier ? (Map{"33333", "33..3", "33333"}) : (Map{"33333", "33333", "33333"}))
            << (earlier ? "after an earlier grid" : "first grid");
        F430 = 0;
    }
}

TEST(ColumnFlagging, ShallowEdgesBetweenWetColumnsAreDeepened) {
    struct Case {
        double depthP, depthQ;
        double afterP, afterQ;
    };
    // Columns (2, 2) and (2, 3) share the edge from (1, 2) to (2, 2).
    for (const Case& c : {Case{0.03, 0.04, 0.08, 0.08}, Case{0.03, 0.2, 0.03, 0.2}, Case{0.1, 0.01, 0.1, 0.08}}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        switchOffTheDefaultDrops();
        F94 = 0.1;
        F159_2 = 1;
        KernelGrid::drawColumnCells(2, 2, {"3", "3"});
        KernelGrid::setDepth(2, 2, c.depthP);
        KernelGrid::setDepth(1, 2, c.depthQ);
        dropBadColumns(2, 2, 2, 3);
        EXPECT_NEAR(KernelGrid::depth(2, 2), c.afterP, 1e-12) << c.depthP << " + " << c.depthQ;
        EXPECT_NEAR(KernelGrid::depth(1, 2), c.afterQ, 1e-12) << c.depthP << " + " << c.depthQ;
        EXPECT_EQ(KernelGrid::depth(2, 1), 3.0);
    }
}

}  // namespace

namespace {

// F 508 4 raises a point beside one-level points to two levels where the
// point across it has more than two; a point without water above its bed (a
// dry bank) keeps its level: split into two levels it made cells of zero
// volume (the trapezoidal channel ended with exit -1).
TEST(ColumnFlagging, F508RaisesOnlyWetPointsBesideOneLevelPoints) {
    const Map before = {"11333", "11333", "11333", "11333", "11333"};
    struct Case {
        double depth;  // of the points of the second column
        Map after;
    };
    for (const Case& c : {Case{3.0, {"12333", "12333", "12333", "12333", "12333"}},
                          Case{-0.5, before}}) {
        CaseDir dir;
        KernelGrid grid;
        deepEverywhere();
        switchOffTheDefaultDrops();
        F183 = 2;
        F508 = 4;
        for (int j = 1; j <= 5; ++j) KernelGrid::setDepth(2, j, c.depth);
        KernelGrid::drawPointLevels(1, 1, before);
        flagColumnsByDepthWindow(2, 5, 2, 5);
        EXPECT_EQ(KernelGrid::pointLevels(1, 1, 5, 5), c.after) << "depth " << c.depth;
    }
}

}  // namespace
