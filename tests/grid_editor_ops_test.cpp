// The grid editor's operations: linear placement along edges and lines,
// elliptic smoothing, fixpoints along a line and the "koordina.new" writer.
// Expected positions are worked out by hand from the anchor values each test
// sets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/grid/grid_editor_ops.h"
#include "engine/setup/case_files.h"
#include "engine/setup/unstruc_sections.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct Values {
    double x, y, bed, water;
};

Values at(int i, int j) { return {xval[i][j], yval[i][j], zval[i][j][1], zval[i][j][znumber]}; }

void put(int i, int j, const Values& v) {
    xval[i][j] = v.x;
    yval[i][j] = v.y;
    zval[i][j][1] = v.bed;
    zval[i][j][znumber] = v.water;
}

// (1 - w) a + w b, value by value.
Values lerp(const Values& a, const Values& b, double w) {
    auto m = [w](double p, double q) { return p + w * (q - p); };
    return {m(a.x, b.x), m(a.y, b.y), m(a.bed, b.bed), m(a.water, b.water)};
}

// Values that no linear rule produces, so that a point an operation leaves
// alone is told from one it places.
Values scrambled(int i, int j) {
    return {100.0 + 7.0 * i + 0.3 * j * j, 50.0 - 0.2 * i * i + 3.0 * j, -1.0 - 0.05 * i * j, 4.0 + 0.01 * i * i * j};
}

void scrambleAll() {
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) put(i, j, scrambled(i, j));
}

void expectValues(int i, int j, const Values& v, double tolerance = 1e-12) {
    const Values got = at(i, j);
    EXPECT_NEAR(got.x, v.x, tolerance) << "x at (" << i << "," << j << ")";
    EXPECT_NEAR(got.y, v.y, tolerance) << "y at (" << i << "," << j << ")";
    EXPECT_NEAR(got.bed, v.bed, tolerance) << "bed at (" << i << "," << j << ")";
    EXPECT_NEAR(got.water, v.water, tolerance) << "water at (" << i << "," << j << ")";
}

void addFixpoint(int i, int j) {
    ++NoFixpoints;
    W6[NoFixpoints] = i;
    W6_2[NoFixpoints] = j;
}

// ---------------------------------------------------------------------------
// Linear placement.

// Block 1 of 4 x 3 columns: points i 1..5, j 1..4.
TEST(BlockEdges, EdgesWithoutFixedPointsAreEvenlySpacedBetweenTheirCorners) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}}});
    scrambleAll();
    const Values sw{0, 0, -2, 5}, se{8, 0.5, 2, 6}, ne{9, 6, 1, 4}, nw{-1, 6.5, 0, 5.5};
    put(1, 1, sw);
    put(5, 1, se);
    put(5, 4, ne);
    put(1, 4, nw);
    interpolateBlockEdges();
    for (int i = 1; i <= 5; ++i) {
        expectValues(i, 1, lerp(sw, se, (i - 1) / 4.0));
        expectValues(i, 4, lerp(nw, ne, (i - 1) / 4.0));
    }
    for (int j = 1; j <= 4; ++j) {
        expectValues(1, j, lerp(sw, nw, (j - 1) / 3.0));
        expectValues(5, j, lerp(se, ne, (j - 1) / 3.0));
    }
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j) expectValues(i, j, scrambled(i, j), 0.0);
}

// A fixpoint or either end of a block connection splits an edge.
struct FixedKind {
    const char* name;
    std::function<void(int i, int j)> fix;
};

class EdgeFixedPoints : public testing::TestWithParam<FixedKind> {};

TEST_P(EdgeFixedPoints, SplitTheEdgeIntoTwoEvenlySpacedHalves) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}}});
    scrambleAll();
    const Values first{0, 0, -2, 5}, middle{6, 1, 0, 4}, last{8, 0, 2, 6};
    put(1, 1, first);
    put(3, 1, middle);
    put(5, 1, last);
    GetParam().fix(3, 1);
    interpolateBlockEdges();
    expectValues(2, 1, lerp(first, middle, 0.5));
    expectValues(3, 1, middle, 0.0);
    expectValues(4, 1, lerp(middle, last, 0.5));
}

INSTANTIATE_TEST_SUITE_P(
    Editor, EdgeFixedPoints,
    testing::Values(FixedKind{"Fixpoint", [](int i, int j) { addFixpoint(i, j); }},
                    FixedKind{"ConnectionPointA",
                              [](int i, int j) {
                                  BlockConnections[0] = {i, 40, j, 40, 1, 2};
                                  NoConnections = 1;
                              }},
                    FixedKind{"ConnectionPointB",
                              [](int i, int j) {
                                  BlockConnections[0] = {40, 40, 40, 40, 2, 3};
                                  BlockConnections[1] = {40, i, 40, j, 2, 1};
                                  NoConnections = 2;
                              }}),
    [](const testing::TestParamInfo<FixedKind>& info) { return info.param.name; });

// A long j edge with more fixed points than the block has columns in i is
// placed to its end.
TEST(BlockEdges, ALongEdgeWithManyFixedPointsIsPlacedToItsEnd) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 9}}});  // points i 1..3, j 1..10
    scrambleAll();
    for (int j = 1; j <= 10; ++j) put(3, j, Values{10.0, 2.0 * j, 0.1 * j, 3.0});
    for (int j : {3, 5, 7}) addFixpoint(3, j);
    put(3, 5, Values{10.5, 9.0, 0.4, 3.5});  // off the straight line
    interpolateBlockEdges();
    const Values p1{10.0, 2.0, 0.1, 3.0}, p3{10.0, 6.0, 0.3, 3.0}, p5{10.5, 9.0, 0.4, 3.5}, p7{10.0, 14.0, 0.7, 3.0},
        p10{10.0, 20.0, 1.0, 3.0};
    expectValues(3, 2, lerp(p1, p3, 0.5));
    expectValues(3, 4, lerp(p3, p5, 0.5));
    expectValues(3, 6, lerp(p5, p7, 0.5));
    expectValues(3, 8, lerp(p7, p10, 1.0 / 3.0));
    expectValues(3, 9, lerp(p7, p10, 2.0 / 3.0));
}

// Line ifirst-1 belongs to the neighbouring process: the i edges start one
// line later, and the edge on that line is not placed.
TEST(BlockEdges, AProcessAfterTheFirstStartsOneLineLater) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}}});
    scrambleAll();
    F308 = 2;
    const Values a{1, 0, 0, 5}, b{7, 0, 3, 2};
    put(2, 1, a);
    put(5, 1, b);
    interpolateBlockEdges();
    expectValues(1, 1, scrambled(1, 1), 0.0);
    expectValues(1, 2, scrambled(1, 2), 0.0);
    expectValues(3, 1, lerp(a, b, 1.0 / 3.0));
    expectValues(4, 1, lerp(a, b, 2.0 / 3.0));
}

// Block 1 of 3 x 11 columns: jfirst 2, jlast 12, interior i lines 2 and 3.
TEST(LinesJ, FixpointsInAnyOrderAnchorTheirLine) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 11}}});
    scrambleAll();
    addFixpoint(2, 9);
    addFixpoint(2, 5);
    const Values j1{0, 0, -1, 4}, j5{1, 4, -3, 4.5}, j9{0.5, 9, -2, 4}, j12{2, 11, 0, 3};
    put(2, 1, j1);
    put(2, 5, j5);
    put(2, 9, j9);
    put(2, 12, j12);
    const Values open1 = scrambled(3, 1), open12 = scrambled(3, 12);
    interpolateLinesJ();
    for (auto [j, v] : {std::pair{1, j1}, {5, j5}, {9, j9}, {12, j12}}) expectValues(2, j, v, 0.0);
    for (int j = 2; j <= 4; ++j) expectValues(2, j, lerp(j1, j5, (j - 1) / 4.0));
    for (int j = 6; j <= 8; ++j) expectValues(2, j, lerp(j5, j9, (j - 5) / 4.0));
    for (int j = 10; j <= 11; ++j) expectValues(2, j, lerp(j9, j12, (j - 9) / 3.0));
    for (int j = 2; j <= 11; ++j) expectValues(3, j, lerp(open1, open12, (j - 1) / 11.0));
    for (int j = 1; j <= 12; ++j) {
        expectValues(1, j, scrambled(1, j), 0.0);
        expectValues(4, j, scrambled(4, j), 0.0);
    }
}

// Point (i, j) placed between lines 1 and 5 at the same j, water level kept.
Values acrossI(int i, int j) {
    Values v = lerp(scrambled(1, j), scrambled(5, j), (i - 1) / 4.0);
    v.water = scrambled(i, j).water;
    return v;
}

TEST(LinesI, InteriorPointsFollowTheEndLinesAndKeepTheirWaterLevels) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}}});
    scrambleAll();
    addFixpoint(3, 2);  // ignored by this rule
    interpolateLinesI();
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j) expectValues(i, j, acrossI(i, j));
    for (int i = 1; i <= 5; ++i)
        for (int j : {1, 4}) expectValues(i, j, scrambled(i, j), 0.0);
}

TEST(EditedBlock, ZeroMeansBlockOneAndAMissingBlockIsLeftAlone) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}, {4, 3}}});  // block 2: points j 4..7
    scrambleAll();
    EditBlock = 0;
    interpolateLinesI();
    EXPECT_EQ(EditBlock, 1);
    expectValues(3, 2, acrossI(3, 2));
    expectValues(3, 6, scrambled(3, 6), 0.0);

    EditBlock = 2;
    interpolateLinesI();
    expectValues(3, 6, acrossI(3, 6));

    scrambleAll();
    EditBlock = 3;
    interpolateBlockEdges();
    smoothGridElliptic();
    EXPECT_EQ(statusText(), " No block 3 in the grid to edit       ");
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) expectValues(i, j, scrambled(i, j), 0.0);
}

// Block 1 of 4 x 3 columns (points i 1..5, j 1..4). On the edges x = i^2,
// y = j^2 and bed = i + 10 j; the interior points are scrambled. The linear
// rule in i gives at (i, j) 1 + 24 w (w = (i-1)/4) for x and j^2 for y; the
// one in j gives i^2 for x and 1 + 15 g (g = (j-1)/3) for y. So (3, 2) gets
// x = (13 + 9)/2 = 11 and y = (4 + 6)/2 = 5, (4, 3) x = (19 + 16)/2 = 17.5 and
// y = (9 + 11)/2 = 10. The bed, linear, is kept exactly: 3 + 20 = 23 at (3, 2).
TEST(Transfinite, InteriorPointsTakeTheMeanOfTheTwoLinearRules) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}}});
    scrambleAll();
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j)
            if (i == 1 || i == 5 || j == 1 || j == 4) put(i, j, {double(i * i), double(j * j), i + 10.0 * j, 7.0});
    addFixpoint(3, 2);  // ignored by this rule
    EditBlock = 0;
    interpolateTransfinite();
    EXPECT_EQ(EditBlock, 1);
    expectValues(3, 2, {11.0, 5.0, 23.0, scrambled(3, 2).water});
    expectValues(4, 3, {17.5, 10.0, 34.0, scrambled(4, 3).water});
    expectValues(2, 2, {(7.0 + 4.0) / 2, (4.0 + 6.0) / 2, 22.0, scrambled(2, 2).water});
    // The edges and everything outside the block stay.
    for (int i = 1; i <= 5; ++i) {
        expectValues(i, 1, {double(i * i), 1.0, i + 10.0, 7.0}, 0.0);
        expectValues(i, 4, {double(i * i), 16.0, i + 40.0, 7.0}, 0.0);
    }
    expectValues(6, 2, scrambled(6, 2), 0.0);
}

// A block of 2 x 2 columns has the one interior point (2, 2), which becomes
// the mean of the four block corners (1,1), (1,3), (3,1), (3,3).
TEST(LaplaceSmoothing, TheOnlyInteriorPointTakesTheMeanOfItsDiagonalNeighbours) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}}});
    scrambleAll();
    const Values before = scrambled(2, 2);
    smoothGridLaplace();
    const double x = (scrambled(1, 1).x + scrambled(1, 3).x + scrambled(3, 1).x + scrambled(3, 3).x) / 4;
    const double y = (scrambled(1, 1).y + scrambled(1, 3).y + scrambled(3, 1).y + scrambled(3, 3).y) / 4;
    expectValues(2, 2, {x, y, before.bed, before.water});
    // The edge points, among them the side neighbours (1,2) and (2,1), stay.
    expectValues(1, 2, scrambled(1, 2), 0.0);
    expectValues(2, 1, scrambled(2, 1), 0.0);
}

// Edges on a plane (x = 2i + j, y = i - 3j): the plane solves the diagonal
// mean rule, so the sweeps bring every free interior point onto it; a
// fixpoint and a connection point keep their scrambled places, and bed and
// water levels stay.
TEST(LaplaceSmoothing, EdgesOnAPlanePutTheFreeInteriorOnItAndKeepFixedPoints) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{6, 5}}});  // points i 1..7, j 1..6
    scrambleAll();
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 6; ++j)
            if (i == 1 || i == 7 || j == 1 || j == 6) {
                xval[i][j] = 2.0 * i + j;
                yval[i][j] = i - 3.0 * j;
            }
    addFixpoint(4, 3);
    smoothGridLaplace();
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 5; ++j) {
            const Values s = scrambled(i, j);
            if (i == 4 && j == 3) {
                expectValues(i, j, s, 0.0);
                continue;
            }
            // The fixpoint bends the smoothed points away from the plane;
            // their levels stay whatever the places.
            EXPECT_EQ(zval[i][j][1], s.bed);
            EXPECT_EQ(zval[i][j][znumber], s.water);
        }
    // Without the fixpoint every interior point lies on the plane.
    scrambleAll();
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 6; ++j)
            if (i == 1 || i == 7 || j == 1 || j == 6) {
                xval[i][j] = 2.0 * i + j;
                yval[i][j] = i - 3.0 * j;
            }
    NoFixpoints = 0;
    smoothGridLaplace();
    for (int i = 2; i <= 6; ++i)
        for (int j = 2; j <= 5; ++j) {
            EXPECT_NEAR(xval[i][j], 2.0 * i + j, 1e-9) << i << "," << j;
            EXPECT_NEAR(yval[i][j], i - 3.0 * j, 1e-9) << i << "," << j;
        }
}

// ---------------------------------------------------------------------------
// Elliptic smoothing. Block 1 of 6 x 5 columns: points i 1..7, j 1..6,
// uniform spacing 2 m in x and 1 m in y from (10, 20).

BoxGridShape uniformShape() { return {.blocks = {{6, 5}}, .dx = 2.0, .dy = 1.0, .x0 = 10.0, .y0 = 20.0}; }
double uniformX(int i) { return 10.0 + 2.0 * (i - 1); }
double uniformY(int j) { return 20.0 + (j - 1); }

class UniformGrid : public testing::TestWithParam<int> {};

// The uniform grid solves the equations; a W 7 record of a kind that does
// not exist adds nothing to them.
TEST_P(UniformGrid, IsAFixedPointOfTheSmoothing) {
    CaseDir dir;
    BoxGrid grid(uniformShape());
    NoW7Records = GetParam();
    if (NoW7Records > 0) W7Records[1] = {4, 3, 4, 50.0, 0.1};
    smoothGridElliptic();
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 6; ++j) {
            EXPECT_NEAR(xval[i][j], uniformX(i), 1e-9) << i << "," << j;
            EXPECT_NEAR(yval[i][j], uniformY(j), 1e-9) << i << "," << j;
            EXPECT_EQ(pcontrol[i][j], 0.0);
            EXPECT_EQ(qcontrol[i][j], 0.0);
        }
}

INSTANTIATE_TEST_SUITE_P(Editor, UniformGrid, testing::Values(0, 1));

TEST(EllipticSmoothing, ADisplacedPointMovesBackUnlessItIsFixed) {
    CaseDir dir;
    for (const char* fixedBy : {"nothing", "fixpoint", "connection"}) {
        BoxGrid grid(uniformShape());
        if (std::string(fixedBy) == "fixpoint") addFixpoint(4, 3);
        if (std::string(fixedBy) == "connection") {
            BlockConnections[0] = {4, 40, 3, 40, 1, 2};
            NoConnections = 1;
        }
        const double x0 = uniformX(4) + 0.8, y0 = uniformY(3) - 0.3;
        xval[4][3] = x0;
        yval[4][3] = y0;
        const double before = std::hypot(x0 - uniformX(4), y0 - uniformY(3));
        smoothGridElliptic();
        const double after = std::hypot(xval[4][3] - uniformX(4), yval[4][3] - uniformY(3));
        if (std::string(fixedBy) == "nothing") {
            EXPECT_LT(after, 0.5 * before);
        } else {
            EXPECT_EQ(xval[4][3], x0) << fixedBy;
            EXPECT_EQ(yval[4][3], y0) << fixedBy;
            EXPECT_NE(xval[5][3], uniformX(5)) << "its neighbours are pulled along (" << fixedBy << ")";
        }
        for (int i = 1; i <= 7; ++i)
            for (int j : {1, 6}) EXPECT_EQ(xval[i][j], uniformX(i)) << "edge points stay";
    }
}

// Block of 10 x 4 columns; attraction to the line i = 1 (its west edge).
TEST(EllipticSmoothing, AttractionToALineDrawsTheLinesTowardIt) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{10, 4}}});
    NoW7Records = 1;
    W7Records[1] = {1, 3, 2, 5.0, 0.1};
    smoothGridElliptic();
    const int j = 3;
    const double nearLine = xval[2][j] - xval[1][j], farFromIt = xval[11][j] - xval[10][j];
    EXPECT_LT(nearLine, farFromIt);
    EXPECT_LT(nearLine, 1.0);
}

// A new block before its edges are placed: every point at the origin, so the
// coordinates span no range and no point has an area. Nothing moves and no
// value becomes NaN, with an attraction record given as well.
TEST(EllipticSmoothing, ACollapsedBlockStaysWhereItIs) {
    CaseDir dir;
    BoxGrid grid(uniformShape());
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) xval[i][j] = yval[i][j] = 0.0;
    NoW7Records = 1;
    W7Records[1] = {3, 3, 0, 1.0, 0.5};
    smoothGridElliptic();
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 6; ++j) {
            EXPECT_EQ(xval[i][j], 0.0);
            EXPECT_EQ(yval[i][j], 0.0);
            EXPECT_EQ(pcontrol[i][j], 0.0);
        }

    // Line 4 laid onto line 2 (and held there by fixpoints): the points of
    // line 3 between them span no area and keep their place; the rest of the
    // block stays finite.
    BoxGrid again(uniformShape());
    for (int i = 1; i <= 7; ++i) {
        xval[i][4] = xval[i][2];
        yval[i][4] = yval[i][2];
        addFixpoint(i, 2);
        addFixpoint(i, 4);
    }
    smoothGridElliptic();
    for (int i = 2; i <= 6; ++i) {
        EXPECT_EQ(xval[i][3], uniformX(i));
        EXPECT_EQ(yval[i][3], uniformY(3));
    }
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_TRUE(std::isfinite(xval[i][j]) && std::isfinite(yval[i][j]));
}

// ---------------------------------------------------------------------------
// Fixpoints along a line. Block 1 of 9 x 8 columns: points i 1..10, j 1..9.

struct FillCase {
    const char* name;
    std::vector<std::pair<int, int>> given;     // the fixpoints before
    std::vector<std::pair<int, int>> appended;  // what the call appends
};

class FillLine : public testing::TestWithParam<FillCase> {};

TEST_P(FillLine, AppendsThePointsBetweenTheLastTwoFixpoints) {
    CaseDir dir;
    const FillCase& c = GetParam();
    BoxGrid grid({.blocks = {{9, 8}}});
    scrambleAll();
    for (auto [i, j] : c.given) addFixpoint(i, j);
    const int before = NoFixpoints;
    const auto [ai, aj] = c.given.size() >= 2 ? c.given[c.given.size() - 2] : std::pair{0, 0};
    const auto [bi, bj] = c.given.empty() ? std::pair{0, 0} : c.given.back();
    fillLineBetweenFixpoints();
    ASSERT_EQ(NoFixpoints, before + static_cast<int>(c.appended.size()));
    const int steps = std::abs(bi - ai) + std::abs(bj - aj);
    for (std::size_t n = 0; n < c.appended.size(); ++n) {
        const auto [i, j] = c.appended[n];
        EXPECT_EQ(W6[before + 1 + static_cast<int>(n)], i);
        EXPECT_EQ(W6_2[before + 1 + static_cast<int>(n)], j);
        const double w = static_cast<double>(std::abs(i - ai) + std::abs(j - aj)) / steps;
        const Values expected = lerp(scrambled(ai, aj), scrambled(bi, bj), w);
        EXPECT_NEAR(xval[i][j], expected.x, 1e-12);
        EXPECT_NEAR(yval[i][j], expected.y, 1e-12);
        EXPECT_NEAR(zval[i][j][1], expected.bed, 1e-12);
        EXPECT_EQ(zval[i][j][znumber], scrambled(i, j).water) << "the water level stays";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Editor, FillLine,
    testing::Values(FillCase{"AlongI", {{3, 7}, {8, 7}}, {{4, 7}, {5, 7}, {6, 7}, {7, 7}}},
                    FillCase{"AlongIBackwards", {{2, 2}, {8, 7}, {3, 7}}, {{4, 7}, {5, 7}, {6, 7}, {7, 7}}},
                    FillCase{"AlongJ", {{5, 6}, {5, 2}}, {{5, 3}, {5, 4}, {5, 5}}},
                    FillCase{"Neighbours", {{5, 6}, {5, 7}}, {}},
                    FillCase{"NotOnOneLine", {{3, 7}, {8, 6}}, {}},
                    FillCase{"OneFixpoint", {{3, 7}}, {}}),
    [](const testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST(FillLineCapacity, AFullTableTakesNoPartOfTheLine) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{9, 8}}});
    scrambleAll();
    NoFixpoints = FixpointCapacity - 2;
    addFixpoint(3, 7);
    addFixpoint(8, 7);  // four points between them, room for none
    fillLineBetweenFixpoints();
    EXPECT_EQ(NoFixpoints, FixpointCapacity);
    EXPECT_EQ(statusText(), " No room for 4 more fixpoints: at most 19999       ");
    expectValues(5, 7, scrambled(5, 7), 0.0);

    NoFixpoints = FixpointCapacity - 6;
    addFixpoint(3, 7);
    addFixpoint(8, 7);  // exactly the room left
    fillLineBetweenFixpoints();
    EXPECT_EQ(NoFixpoints, FixpointCapacity);
    EXPECT_EQ(W6[FixpointCapacity], 7);
}

// ---------------------------------------------------------------------------
// "koordina.new". Block 1 of 3 x 2 columns: points i 1..4, j 1..3.

void giveDistinctLevels() {
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) put(i, j, Values{1.25 * i + 0.5 * j, 2.5 * j - 0.125 * i, -0.75 * i, 3.0 + 0.25 * j});
}

TEST(KoordinaNew, OneLinePerPointOfBlockOneInFiveValuesByDefault) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}, {2, 2}}});
    giveDistinctLevels();
    ASSERT_EQ(writeKoordinaNew(), 0);
    const std::vector<std::string> lines = dir.lines("koordina.new");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "1 1 1.750000 2.375000 -0.750000");
    EXPECT_EQ(lines[1], "1 2 2.250000 4.875000 -0.750000");
    EXPECT_EQ(lines[11], "4 3 6.500000 7.000000 -3.000000");
    EXPECT_EQ(dir.lines("koordina.si1"), lines);

    K2_2 = 0;
    F308 = 3;
    ASSERT_EQ(writeKoordinaNew(), 0);
    const std::vector<std::string> mpi = dir.lines("koordina.mpi3.new");
    ASSERT_EQ(mpi.size(), 12u);
    EXPECT_EQ(mpi[11], "4 3 6.500000 7.000000 -3.000000 3.750000");
    EXPECT_EQ(dir.lines("koordina.si1"), lines) << "the side file keeps five values";
    EXPECT_EQ(dir.lines("koordina.new"), lines) << "the plain name is left alone";
}

// The six-value form is what the grid reader's "koordina" step reads.
TEST(KoordinaNew, TheSixValueFormReadsBackThroughTheGridReader) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}}});
    saveFineGridCounts();
    NoSurfacePairsWritten = 0;
    F297 = 3;
    ASSERT_EQ(writeUnstruc(), 0);
    giveDistinctLevels();
    K2_2 = 0;
    ASSERT_EQ(writeKoordinaNew(), 0);
    std::filesystem::copy_file("koordina.new", "koordina");

    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) put(i, j, Values{0, 0, 0, 0});
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j)
            expectValues(i, j, Values{1.25 * i + 0.5 * j, 2.5 * j - 0.125 * i, -0.75 * i, 3.0 + 0.25 * j}, 0.0);
}

}  // namespace
