// The water-edge placement: corner points of the outermost wet columns moved
// toward the contour of the edge depth, checked against hand values on small
// blocks with dry columns.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/grid/grid.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// A 4 x 4 block of columns i, j = 2..5 on unit spacing: grid point (i, j)
// lies at x = i - 1, y = j - 1, water level 10, every depth 1 unless set.
// Columns listed as dry keep their cells but count as absent and dry, as a
// generator leaves a column it did not build.
struct EdgeBlock {
    explicit EdgeBlock(int cellsPerColumn = 2, std::vector<std::pair<int, int>> depthsAndDry = {},
                       std::function<void()> setDepths = {}, int f488 = 0)
        : grid({.ni = 8, .nj = 8, .znumber = 5, .f488 = f488}) {
        const GridBlock block = KernelGrid::block(2, 5, 2, 5);
        KernelGrid::placeBlock(block, 0, 0, 1, 1);
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) KernelGrid::setDepth(i, j, 1.0);
        if (setDepths) setDepths();
        KernelGrid::buildBlock(block, cellsPerColumn);
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 5; ++j) antlin[i][j] = cellsPerColumn + 1;
        for (auto [i, j] : depthsAndDry) dry(i, j);
        F102 = 1;
        F94 = 0.25;
        F89 = 0.5;
        F64flag = 0;
    }
    static void dry(int i, int j) {
        ant[i][j] = 0;
        zval[i][j][0] = 0;
    }
    // The bottom point of corner c of column (i, j) and the points above it.
    static std::vector<int> cornerLine(int i, int j, int c) {
        std::vector<int> points;
        int cell = KernelGrid::cellAt(i, j, 1);
        const int* bottom[5] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4};
        const int* top[5] = {nullptr, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
        points.push_back(bottom[c][cell]);
        for (; cell > 0; cell = Ccellt[cell]) points.push_back(top[c][cell]);
        return points;
    }
    static int bottom(int i, int j, int c) { return cornerLine(i, j, c).front(); }
    CaseDir dir;
    KernelGrid grid;
};

void expectLineAt(int i, int j, int c, double x, double y) {
    for (int p : EdgeBlock::cornerLine(i, j, c)) {
        EXPECT_NEAR(PointX[p], x, 1e-12) << "point " << p;
        EXPECT_NEAR(PointY[p], y, 1e-12) << "point " << p;
    }
}

// ---------------------------------------------------------------------------
// The edge move: column (3, 3) has S and SW dry and W wet, so its corner 1 at
// grid point (2, 2) = (1, 1) slides up the west edge toward (2, 3) = (1, 2).

struct EdgeMoveCase {
    const char* name;
    double h1, f89;
    double expectedY;
};

TEST(WaterEdge, TheEdgeMoveFollowsTheLinearDepthContour) {
    const EdgeMoveCase cases[] = {
        {"a quarter of the way", 0.0, 0.5, 1.25},
        {"limited by F 89", 0.0, 0.2, 1.2},
        {"depth equal to a stays", 0.25, 0.5, 1.0},
    };
    for (const EdgeMoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeBlock block(3, {{2, 2}, {3, 2}}, [&] { KernelGrid::setDepth(2, 2, c.h1); });
        F89 = c.f89;
        F533 = 1;
        EXPECT_DOUBLE_EQ(prepareWaterEdge(), 0.25);
        // The whole vertical line of the corner moves, z unchanged.
        const double zBed = PointZ[EdgeBlock::bottom(3, 3, 1)];
        expectLineAt(3, 3, 1, 1.0, c.expectedY);
        EXPECT_DOUBLE_EQ(PointZ[EdgeBlock::bottom(3, 3, 1)], zBed);
        EXPECT_EQ(EdgeBlock::cornerLine(3, 3, 1).size(), 4u);
        // The deep corners of the column stay on their grid points.
        expectLineAt(3, 3, 3, 2.0, 2.0);
        expectLineAt(3, 3, 4, 1.0, 2.0);
    }
}

TEST(WaterEdge, TheLiftOfTwiceTheEdgeDepthRunsFirstExceptOnTheBlocksFirstAndLastLines) {
    EdgeBlock block(2, {{2, 2}, {3, 2}}, [] {
        KernelGrid::setDepth(2, 2, 0.0);
        KernelGrid::setDepth(3, 1, 0.0);
        KernelGrid::setDepth(5, 3, 0.0);
    });
    F102 = 2;
    F94 = 0.5;  // a = 0.25
    F533 = 1;
    EXPECT_DOUBLE_EQ(prepareWaterEdge(), 0.25);
    EXPECT_DOUBLE_EQ(KernelGrid::depth(2, 2), 0.5);
    EXPECT_DOUBLE_EQ(KernelGrid::depth(3, 1), 0.0);  // line j = jfirst - 1
    EXPECT_DOUBLE_EQ(KernelGrid::depth(5, 3), 0.0);  // line i = ilast
    EXPECT_DOUBLE_EQ(KernelGrid::depth(4, 4), 1.0);
    // The lifted corner is deeper than a: it stays on its grid point.
    expectLineAt(3, 3, 1, 1.0, 1.0);
}

TEST(WaterEdge, WithF235Of15TheMovedCornerIsLoweredToTheBottomCellsTopAtItsTarget) {
    // Column (3, 3) of three cells: corner 1 dry (all its points at 10),
    // corner 4 at depth 1, so the bottom cell's top point there is at 9 + 1/3.
    EdgeBlock block(3, {{2, 2}, {3, 2}}, [] { KernelGrid::setDepth(2, 2, 0.0); });
    F235 = 15;
    prepareWaterEdge();
    const std::vector<int> line = EdgeBlock::cornerLine(3, 3, 1);
    ASSERT_EQ(line.size(), 4u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(PointZ[line[k]], 9.0 + 1.0 / 3.0, 1e-12) << k;
    EXPECT_DOUBLE_EQ(PointZ[line[3]], 10.0);
    expectLineAt(3, 3, 1, 1.0, 1.25);
}

TEST(WaterEdge, ADrySideMovesItsShoreLineUpToTheContour) {
    // Row j = 2 dry, its grid line j = 2 at depth 0.3, a = 0.5: the points of
    // that line between wet columns on both sides slide north by
    // (0.5 - 0.3) / (1 - 0.3) of the edge; the block's outer corners stay.
    EdgeBlock block(2, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}, [] {
        for (int i = 1; i <= 5; ++i) KernelGrid::setDepth(i, 2, 0.3);
    });
    F94 = 0.5;
    prepareWaterEdge();
    for (int i = 3; i <= 5; ++i) {
        SCOPED_TRACE(i);
        expectLineAt(i, 3, 1, i - 2.0, 1.0 + 0.2 / 0.7);
    }
    expectLineAt(2, 3, 1, 0.0, 1.0);
    expectLineAt(5, 3, 2, 4.0, 1.0);
}

TEST(WaterEdge, TheMergesOfPreparationJoinShallowCornersOntoTheirNeighbours) {
    // Column (3, 3) with S and SW dry, W, N and NW wet, corners 1 and 4
    // shallow below F 94: corner 1 takes the x, y of corner 4.
    EdgeBlock block(2, {{2, 2}, {3, 2}}, [] {
        KernelGrid::setDepth(2, 2, 0.1);
        KernelGrid::setDepth(2, 3, 0.2);
    });
    F94 = 0.3;
    F159_5 = 6;
    prepareWaterEdge();
    // a = 0.3 > h1 = 0.1 but h4 = 0.2 < a: no edge move; then the merge.
    expectLineAt(3, 3, 1, 1.0, 2.0);
    EXPECT_DOUBLE_EQ(PointZ[EdgeBlock::bottom(3, 3, 1)], 9.9);
}

// ---------------------------------------------------------------------------
// The default rule on column (3, 3) of a one-cell block with S, W and SW dry:
// corner 1 at (1, 1) is chosen, open when h2 and h4 are below f = a = 0.5.

struct DefaultRuleCase {
    const char* name;
    double h1;
    std::function<void()> set;
    double x, y, z;  // corner 1's bottom point afterwards
    int trekant;
};

TEST(WaterEdge, TheDefaultRuleMovesMergesAndMarksTheChosenCorner) {
    // p = 0.9 max(0.3 / 0.5, 0.5) = 0.54 toward the opposite corner (2, 2).
    const DefaultRuleCase cases[] = {
        {"diagonal move", 0.1, [] {}, 1.46, 1.46, 9.9, 0},
        {"diagonal move, marked", 0.1, [] { F235 = 1; }, 1.46, 1.46, 9.9, 1},
        {"merge on a negative depth, equal distances: onto corner 4", -0.1, [] {}, 1.0, 2.0, 9.7, 0},
        {"merge by F 245", 0.1, [] { F245_2 = 1; }, 1.0, 2.0, 9.7, 0},
        {"F 235 of 29 neither moves nor marks a one-cell column", 0.1, [] { F235 = 29; }, 1.0, 1.0, 9.9, 0},
        {"F 245 third value 1: the corner takes the water level less f", 0.1, [] { F245_3 = 1; }, 1.46, 1.46,
         9.9, 0},
        {"F 245 third value 2: evenly spread below the water level", 0.1, [] { F245_3 = 2; }, 1.46, 1.46, 9.5,
         0},
    };
    for (const DefaultRuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeBlock block(1, {{2, 2}, {3, 2}, {2, 3}}, [&] {
            KernelGrid::setDepth(2, 2, c.h1);
            KernelGrid::setDepth(3, 2, 0.3);
            KernelGrid::setDepth(2, 3, 0.3);
        });
        F94 = 0.5;
        F492 = 1;
        c.set();
        placeWaterEdgePoints0();
        expectLineAt(3, 3, 1, c.x, c.y);
        EXPECT_NEAR(PointZ[EdgeBlock::bottom(3, 3, 1)], c.z, 1e-12);
        EXPECT_EQ(Ctrekant[KernelGrid::cellAt(3, 3, 1)], c.trekant);
        // No other column moves a point.
        expectLineAt(4, 4, 3, 3.0, 3.0);
        expectLineAt(4, 3, 2, 3.0, 1.0);
    }
}

TEST(WaterEdge, AOneColumnIslandMovesOneCornerByTheDefaultRuleAndRuleSix) {
    // Only column (3, 3) is wet, all its corners at depth 0.3, f = 0.5.
    struct Case {
        const char* name;
        void (*rule)();
        double x;
    };
    const Case cases[] = {{"default rule", placeWaterEdgePoints0, 1.46}, {"rule 6", placeWaterEdgePoints6, 1.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> dry;
        for (int i = 2; i <= 5; ++i)
            for (int j = 2; j <= 5; ++j)
                if (i != 3 || j != 3) dry.push_back({i, j});
        EdgeBlock block(1, dry, [] {
            for (auto [i, j] : {std::pair{2, 2}, {3, 2}, {3, 3}, {2, 3}}) KernelGrid::setDepth(i, j, 0.3);
        });
        F94 = 0.5;
        F492 = 1;
        c.rule();
        expectLineAt(3, 3, 1, c.x, c.x);
        expectLineAt(3, 3, 2, 2.0, 1.0);
        expectLineAt(3, 3, 3, 2.0, 2.0);
        expectLineAt(3, 3, 4, 1.0, 2.0);
    }
}

TEST(WaterEdge, TheWedgeOptionsOfTheDefaultRuleLowerTheBedOfTheWedge) {
    // Corner depths of column (3, 3): h1 = 0.1, h2 = h4 = 0.3, h3 = 0.8;
    // water 10, f = 0.5, one cell.
    struct Case {
        const char* name;
        std::function<void()> set;
        double z1, z2, z3, z4;  // bottom points of corners 1 to 4
    };
    const auto roughness = [](double r) {
        for (int c = 1; c <= NoCells; ++c) Croughness[c] = r;
    };
    const Case cases[] = {
        {"F 235 = 14: adjacent corners f, opposite 2f below the water", [] { F235 = 14; }, 9.9, 9.5, 9.0, 9.5},
        {"F 235 = 15: the opposite corner a roughness below the water",
         [&] {
             F235 = 15;
             roughness(1.5);
         },
         9.9, 9.7, 8.5, 9.7},
        {"F 235 = 16: the deepest corner 0.2 roughness below the water",
         [&] {
             F235 = 16;
             roughness(5.0);
         },
         9.9, 9.7, 9.0, 9.7},
        {"F 235 = 16 with a small roughness leaves it", [&] {
             F235 = 16;
             roughness(0.3);
         },
         9.9, 9.7, 9.2, 9.7},
        {"F 391 = 2: a corner with shallow neighbours F 94 below the water",
         [] {
             F391 = 2;
             zval[3][3][1] = 9.6;  // h3 = 0.4 below F 94; the points keep their levels
         },
         9.5, 9.7, 9.2, 9.7},
        {"F 391 = 2 leaves a corner with a deep neighbour", [] { F391 = 2; }, 9.9, 9.7, 9.2, 9.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeBlock block(1, {{2, 2}, {3, 2}, {2, 3}}, [&] {
            KernelGrid::setDepth(2, 2, 0.1);
            KernelGrid::setDepth(3, 2, 0.3);
            KernelGrid::setDepth(2, 3, 0.3);
            KernelGrid::setDepth(3, 3, 0.8);
        });
        F94 = 0.5;
        F492 = 1;
        c.set();
        placeWaterEdgePoints0();
        EXPECT_NEAR(PointZ[EdgeBlock::bottom(3, 3, 1)], c.z1, 1e-12);
        EXPECT_NEAR(PointZ[EdgeBlock::bottom(3, 3, 2)], c.z2, 1e-12);
        EXPECT_NEAR(PointZ[EdgeBlock::bottom(3, 3, 3)], c.z3, 1e-12);
        EXPECT_NEAR(PointZ[EdgeBlock::bottom(3, 3, 4)], c.z4, 1e-12);
    }
}

TEST(WaterEdge, TheDeepCornerBesideADryOneIsLoweredTowardItsOutsideNeighbours) {
    // F 235 = 17: column (3, 3) has h1 = -0.1 and h3 = 0.6 above f = 0.5;
    // the three grid points outside corner 3 have depth 1, so
    // m = 0.6 - 3 / 3.5 and the corner's points are lowered by (1 - k / 3)(-m).
    EdgeBlock block(2, {{2, 2}, {3, 2}, {2, 3}}, [] {
        KernelGrid::setDepth(2, 2, -0.1);
        KernelGrid::setDepth(3, 3, 0.6);
    });
    F94 = 0.5;
    F492 = 1;
    F235 = 17;
    const std::vector<int> line = EdgeBlock::cornerLine(3, 3, 3);
    const double z0 = PointZ[line[0]], z1 = PointZ[line[1]], z2 = PointZ[line[2]];
    placeWaterEdgePoints0();
    const double drop = 3.0 / 3.5 - 0.6;
    EXPECT_NEAR(PointZ[line[0]], z0 - drop, 1e-12);
    EXPECT_NEAR(PointZ[line[1]], z1 - drop * 2.0 / 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(PointZ[line[2]], z2);
}

TEST(WaterEdge, GridPointsBeforeTheArraysCountAsDryAndAbsent) {
    // A block from the first grid line: the outside neighbours of corner 1 of
    // column (1, 1) lie at i, j = -1, outside the arrays.
    CaseDir dir;
    KernelGrid grid({.ni = 6, .nj = 6, .znumber = 5});
    const GridBlock block = KernelGrid::block(1, 4, 1, 4);
    KernelGrid::placeBlock(block, 0, 0, 1, 1);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) KernelGrid::setDepth(i, j, 1.0);
    KernelGrid::setDepth(1, 1, -0.1);
    KernelGrid::buildBlock(block, 2);
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) antlin[i][j] = 3;
    F102 = 1;
    F94 = 0.5;
    F492 = 1;
    F235 = 17;
    const int p = EdgeBlock::bottom(1, 1, 1);
    const double z = PointZ[p];
    placeWaterEdgePoints0();
    // No outside grid point with levels: m = h1 > 0, nothing lowered.
    EXPECT_DOUBLE_EQ(PointZ[p], z);
    for (int rule : {1, 3, 4, 5, 6}) {
        SCOPED_TRACE(rule);
        void (*const rules[])() = {nullptr, placeWaterEdgePoints1, nullptr, placeWaterEdgePoints3,
                                   placeWaterEdgePoints4, placeWaterEdgePoints5, placeWaterEdgePoints6};
        rules[rule]();
        EXPECT_TRUE(std::isfinite(PointX[p]) && std::isfinite(PointY[p]) && std::isfinite(PointZ[p]));
    }
}

// ---------------------------------------------------------------------------
// The alternative rules on column (3, 3) with S, W and SW dry.

TEST(WaterEdge, TheAlternativeRulesMoveTheCornerToTheirHandValues) {
    struct Case {
        const char* name;
        std::function<void()> set;  // after the block is built
        std::function<void()> run;
        double x, y;
    };
    const auto noCellLinksSouthWest = [] {
        const int b = KernelGrid::cellAt(3, 3, 1);
        Ccells[b] = Ccellw[b] = 0;
    };
    const Case cases[] = {
        {"rule 1: toward the deep west neighbour", [] { KernelGrid::setDepth(3, 2, 0.1); },
         placeWaterEdgePoints1, 1.0, 1.25},
        {"rule 1, F 456 = 1: all shallow to the midpoint",
         [] {
             KernelGrid::setDepth(3, 2, 0.1);
             KernelGrid::setDepth(2, 3, 0.1);
             F456 = 1;
         },
         placeWaterEdgePoints1, 1.5, 1.5},
        {"rule 1, F 456 = 2: halfway back", [] {
             KernelGrid::setDepth(3, 2, 0.1);
             KernelGrid::setDepth(2, 3, 0.1);
             F456 = 2;
         },
         placeWaterEdgePoints1, 1.25, 1.25},
        {"rule 1, all shallow without F 456 stays", [] {
             KernelGrid::setDepth(3, 2, 0.1);
             KernelGrid::setDepth(2, 3, 0.1);
         },
         placeWaterEdgePoints1, 1.0, 1.0},
        {"rule 2: corner 1 weights", noCellLinksSouthWest, placeWaterEdgePoints2, 1.4, 1.4},
        {"rule 3: 0.2 / 0.4 / 0.4 where the grid point is dry", [] { antlin[2][2] = 1; },
         placeWaterEdgePoints3, 1.4, 1.4},
        {"rule 3: not where the grid point has levels", [] {}, placeWaterEdgePoints3, 1.0, 1.0},
        {"rule 6: 0.2 / 0.4 / 0.4", [] {}, placeWaterEdgePoints6, 1.4, 1.4},
        {"rule 5: g = r / D = 0.2 along the diagonal", [] { antlin[2][2] = 2; }, placeWaterEdgePoints5, 1.2,
         1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeBlock block(2, {{2, 2}, {3, 2}, {2, 3}}, [] { KernelGrid::setDepth(2, 2, 0.0); });
        c.set();
        c.run();
        EXPECT_NEAR(PointX[EdgeBlock::bottom(3, 3, 1)], c.x, 1e-12);
        EXPECT_NEAR(PointY[EdgeBlock::bottom(3, 3, 1)], c.y, 1e-12);
    }
}

TEST(WaterEdge, RuleTwoWeightsTheSecondCornerAsItsTableSays) {
    EdgeBlock block(2, {{3, 2}, {4, 3}});
    const int b = KernelGrid::cellAt(3, 3, 1);
    Ccells[b] = Ccelle[b] = 0;  // S and E absent, W present
    placeWaterEdgePoints2();
    // 0.25 SW + 0.35 SE + 0.15 NE + 0.25 NW of (1, 1), (2, 1), (2, 2), (1, 2).
    expectLineAt(3, 3, 2, 1.5, 1.4);
}

TEST(WaterEdge, RulesThreeFourAndSixSetTheLevelsOfTheMergedCorner) {
    // Rule 3: z between the opposite bed (9) and its water level (10).
    {
        EdgeBlock block(2, {{2, 2}, {3, 2}, {2, 3}}, [] { KernelGrid::setDepth(2, 2, -0.5); });
        antlin[2][2] = 1;
        placeWaterEdgePoints3();
        EXPECT_DOUBLE_EQ(PointZ[EdgeBlock::bottom(3, 3, 1)], 10.0);
    }
    // Rule 4 leaves out the diagonal: SW wet does not stop it, but stops rule 3.
    for (bool diagonals : {true, false}) {
        EdgeBlock block(2, {{3, 2}, {2, 3}});
        antlin[2][2] = 1;
        diagonals ? placeWaterEdgePoints3() : placeWaterEdgePoints4();
        EXPECT_NEAR(PointX[EdgeBlock::bottom(3, 3, 1)], diagonals ? 1.0 : 1.4, 1e-12);
    }
    // Rule 6 spreads the corner's two cells evenly over a below the opposite
    // water level: 9.75, 9.875, 10.
    {
        EdgeBlock block(2, {{2, 2}, {3, 2}, {2, 3}});
        placeWaterEdgePoints6();
        const std::vector<int> line = EdgeBlock::cornerLine(3, 3, 1);
        ASSERT_EQ(line.size(), 3u);
        EXPECT_DOUBLE_EQ(PointZ[line[0]], 9.75);
        EXPECT_DOUBLE_EQ(PointZ[line[1]], 9.875);
        EXPECT_DOUBLE_EQ(PointZ[line[2]], 10.0);
    }
}

TEST(WaterEdge, RuleOneRaisesTheBedOfADeepCornerToItsShallowNeighbourWithF159) {
    // Column (3, 3): corner 1 deep (bed 9), its SW and S columns dry, corner 4
    // shallow (bed 9.9): every cell's bottom point at corner 1 goes up to 9.9.
    for (int f159 : {0, 7}) {
        SCOPED_TRACE(f159);
        EdgeBlock block(2, {{2, 2}, {3, 2}, {2, 3}}, [] { KernelGrid::setDepth(2, 3, 0.1); });
        F159_5 = f159;
        placeWaterEdgePoints1();
        const std::vector<int> line = EdgeBlock::cornerLine(3, 3, 1);
        const std::vector<double> expected = f159 == 7 ? std::vector<double>{9.9, 9.9, 10.0}
                                                       : std::vector<double>{9.0, 9.5, 10.0};
        for (size_t k = 0; k < line.size(); ++k) EXPECT_NEAR(PointZ[line[k]], expected[k], 1e-12) << k;
        expectLineAt(3, 3, 1, 1.0, 1.0);
    }
}

TEST(WaterEdge, RuleThreeOfTheSecondGeneratorReadsItsBottomCellTableAndMovesOnlyTheBottomPoint) {
    // With F 488 the columns are found in bottomcell: there S, W and SW of
    // column (3, 3) are empty while the level slot still names their cells.
    EdgeBlock block(2, {}, {}, 1);
    ASSERT_NE(bottomcell, nullptr);
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 5; ++j) bottomcell[i][j] = static_cast<int>(zval[i][j][0]);
    bottomcell[2][2] = bottomcell[3][2] = bottomcell[2][3] = 0;
    antlin[2][2] = 1;
    const std::vector<int> line = EdgeBlock::cornerLine(3, 3, 1);
    placeWaterEdgePoints3();
    EXPECT_NEAR(PointX[line[0]], 1.4, 1e-12);
    EXPECT_NEAR(PointY[line[0]], 1.4, 1e-12);
    for (size_t k = 1; k < line.size(); ++k) {
        EXPECT_DOUBLE_EQ(PointX[line[k]], 1.0);
        EXPECT_DOUBLE_EQ(PointY[line[k]], 1.0);
    }
}

TEST(WaterEdge, RuleOneNeverMovesAnAllShallowCornerInTheBlocksFirstColumn) {
    EdgeBlock block(2, {}, [] {
        KernelGrid::setDepth(1, 1, 0.0);
        KernelGrid::setDepth(2, 1, 0.1);
        KernelGrid::setDepth(1, 2, 0.1);
    });
    F456 = 1;
    placeWaterEdgePoints1();
    expectLineAt(2, 2, 1, 0.0, 0.0);
}

// ---------------------------------------------------------------------------
// Discharge lines: column (2, 2) of the first column line, corner 1 at (0, 0)
// moved by the default rule to (0.46, 0.46).

TEST(WaterEdge, InflowLinesGoBackToTheirGridPointsAndOutflowLinesStay) {
    for (int type : {1, 0}) {
        SCOPED_TRACE(type == 1 ? "inflow" : "outflow");
        EdgeBlock block(2, {}, [] {
            KernelGrid::setDepth(1, 1, 0.1);
            KernelGrid::setDepth(2, 1, 0.3);
            KernelGrid::setDepth(1, 2, 0.3);
        });
        F94 = 0.5;
        F492 = 1;
        requireDischargeGroupLists();
        DischargeGroups[1].type = type;
        DischargeGroups[1].xyno = 1;
        DischargeGroups[1].x[0] = 0.0;
        DischargeGroups[1].y[0] = 0.5;  // middle of the segment (1, 1)-(1, 2)
        placeWaterEdgePoints0();
        expectLineAt(2, 2, 1, 0.46, 0.46);
        snapDischargeLines();
        if (type == 1) expectLineAt(2, 2, 1, 0.0, 0.0);
        else expectLineAt(2, 2, 1, 0.46, 0.46);
        expectLineAt(2, 2, 4, 0.0, 1.0);
    }
}

}  // namespace
