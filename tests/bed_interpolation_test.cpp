// Bed levels from the geodata points: a plane comes back exactly, the quadrant
// rules and the search radius, the far points and their gap filling, the
// same levels and log for every chunk count, and the water volume of a
// regenerated channel over an interpolated bed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/control_g.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

struct GeoPoint {
    double x, y, z;
};

void writeGeodata(const CaseDir& dir, const std::vector<GeoPoint>& points) {
    std::string text;
    char line[128];
    for (const GeoPoint& p : points) {
        std::snprintf(line, sizeof line, "E %.17g %.17g %.17g\n", p.x, p.y, p.z);
        text += line;
    }
    dir.write("geodata", text + "Z\n");
}

double plane(double x, double y) { return 3.0 + 0.1 * x - 0.05 * y; }

// Geodata on the 1 m lattice x = x0..x1, y = y0..y1 on the plane, the first
// point given separately.
std::vector<GeoPoint> planeLattice(int x0, int x1, int y0, int y1) {
    std::vector<GeoPoint> points;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) points.push_back({double(x), double(y), plane(x, y)});
    return points;
}

// Appends a block of bed-from-geodata columns ifirst..ilast x jfirst..jlast
// with its point (ifirst - 1, jfirst - 1) at (x0, y0).
void addPlacedBlock(int ifirst, int ilast, int jfirst, int jlast, double x0, double y0, double dx, double dy) {
    const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    appendBlock(b);
    KernelGrid::placeBlock(b, x0, y0, dx, dy);
}

int countIn(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Block 1, columns 2..7 x 2..6, grid points at the centres of the squares of
// a 1 m lattice that reaches two lines beyond them.
class PlaneBed : public testing::Test {
protected:
    void SetUp() override {
        addPlacedBlock(2, 7, 2, 6, 0.5, 0.5, 1.0, 1.0);
        writeGeodata(dir, planeLattice(-2, 9, -2, 8));
    }
    CaseDir dir;
    KernelGrid grid;
};

TEST_F(PlaneBed, BothPairRulesGiveThePlane) {
    for (const int rule : {0, 1}) {
        F129 = rule;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 6; ++j) zval[i][j][1] = -99.0;
        ASSERT_EQ(interpolateBed(), 0);
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 6; ++j)
                EXPECT_NEAR(zval[i][j][1], plane(xval[i][j], yval[i][j]), 1e-9) << rule << " " << i << " " << j;
    }
}

// A survey in another coordinate system (10 km off) gave every grid point
// the level of points 14 km away, and one of part of the reach the far part
// the level of its last points, silently. The grid points of PlaneBed lie on
// x = 0.5..6.5, y = 0.5..5.5, 1 m apart.
TEST_F(PlaneBed, ASurveyBesideTheGridIsSaidAndOneOffItIsRefused) {
    struct Case {
        const char* name;
        std::vector<GeoPoint> points;
        int result;
        const char* said;  // in "zidido"; nullptr: no line about the survey's cover
    } cases[] = {
        {"OffTheGrid", planeLattice(10000, 10011, 10000, 10010), GeodataOffTheGrid,
         "Error: the points of \"geodata\" cover none of the grid: the nearest lies 1.413e+04 m from a grid point"},
        // x = 5.5 and 6.5 lie 3.5 and 4.5 m from the points of x 2 and less.
        {"OnlyTheUpperPart", planeLattice(-2, 2, -2, 8), 0,
         "Warning: 12 of the 42 grid points lie more than 3 grid spacings from every point of \"geodata\" (point "
         "(7,1) of block 1: 4.528 m, 5 spacings)"},
        {"AllOfIt", planeLattice(-2, 9, -2, 8), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeGeodata(dir, c.points);
        NoGeodata = 0;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 6; ++j) zval[i][j][1] = -99.0;
        const std::size_t before = dir.exists("zidido") ? dir.read("zidido").size() : 0;
        EXPECT_EQ(interpolateBed(), c.result);
        const std::string log = dir.exists("zidido") ? dir.read("zidido").substr(before) : "";
        if (c.said) EXPECT_NE(log.find(c.said), std::string::npos) << log;
        else EXPECT_EQ(log.find("\"geodata\""), std::string::npos) << log;
        // Refused: the bed stays as it was.
        if (c.result != 0) EXPECT_EQ(zval[4][3][1], -99.0);
        else EXPECT_NEAR(zval[2][2][1], plane(xval[2][2], yval[2][2]), 1e-9);
    }
}

// The non-erodible level follows the new bed at the F 535 depth below it.
TEST_F(PlaneBed, NonErodibleLevelsFollowTheBed) {
    F535 = 2;
    ASSERT_EQ(interpolateBed(), 0);
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_NEAR(koominLevel[3][i][j], plane(xval[i][j], yval[i][j]) - 2.0, 1e-9);
}

// A grid point on a geodata point takes that point's level, the first point
// of the file included (it once stood for "no point").
TEST(BedInterpolation, AGridPointOnAGeodataPointTakesItsLevel) {
    CaseDir dir;
    KernelGrid grid;
    addPlacedBlock(2, 4, 2, 4, 0.0, 0.0, 1.0, 1.0);
    // Point 0 sits on grid point (2, 2) at (1, 1) with a level off the plane.
    std::vector<GeoPoint> points{{1.0, 1.0, 17.25}};
    for (const GeoPoint& p : planeLattice(-2, 6, -2, 6))
        if (!(p.x == 1.0 && p.y == 1.0)) points.push_back(p);
    writeGeodata(dir, points);
    ASSERT_EQ(interpolateBed(), 0);
    EXPECT_NEAR(zval[2][2][1], 17.25, 1e-12);
    EXPECT_NEAR(zval[3][2][1], plane(2.0, 1.0), 1e-12);
}

// With a single point, in quadrant NE of every grid point: only point 0 can
// give the level.
TEST(BedInterpolation, APointOnlyInOneQuadrantGivesItsLevelWithWarnings) {
    CaseDir dir;
    KernelGrid grid;
    addPlacedBlock(2, 2, 2, 2, 0.0, 0.0, 1.0, 1.0);
    writeGeodata(dir, {{5.0, 5.0, 4.5}});
    ASSERT_EQ(interpolateBed(), 0);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(zval[i][j][1], 4.5);
    const std::string log = dir.read("zidido.bed");
    EXPECT_EQ(countIn(log, "Warning, using approximate value for i,j="), 4);
    EXPECT_EQ(countIn(log, "Warning, scewed value for i,j="), 4);
    EXPECT_NE(log.find("Warning, using approximate value for i,j=1 1\n"), std::string::npos);
}

// One grid point at (10, 10); the debug letter logs which point each
// quadrant took (NE, NW, SW, SE; -1 for none).
struct QuadrantCase {
    const char* name;
    double radius;
    std::vector<GeoPoint> points;
    const char* chosen;  // the point numbers of NE, NW, SW, SE
    double level;        // the level by hand; NAN: kept
};
void PrintTo(const QuadrantCase& c, std::ostream* os) { *os << c.name; }

class Quadrants : public testing::TestWithParam<QuadrantCase> {};

TEST_P(Quadrants, ChooseTheNearestPointOfEachQuadrant) {
    CaseDir dir;
    KernelGrid grid;
    // Grid point (1, 1) at (10, 10), the others far off.
    addPlacedBlock(2, 2, 2, 2, 10.0, 10.0, 1000.0, 1000.0);
    F1 = 'D';
    F47_2 = GetParam().radius;
    zval[1][1][1] = -3.0;
    writeGeodata(dir, GetParam().points);
    ASSERT_EQ(interpolateBed(), 0);
    const std::string log = dir.read("zidido.bed");
    char line[96];
    std::snprintf(line, sizeof line, "Interpolation point (%6d,%6d) from %s\n", 1, 1, GetParam().chosen);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    if (std::isnan(GetParam().level)) EXPECT_EQ(zval[1][1][1], -3.0);
    else EXPECT_NEAR(zval[1][1][1], GetParam().level, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Points, Quadrants,
    testing::Values(
        // Due south counts as SE, due north as NE, due west as NW. The NW-SE
        // pair (4 at 3 m, 1 at 2 m) gives the level: 4 + (1 - 4) * 3 / 5.
        QuadrantCase{"TiesOnTheAxes", 1e10, {{10, 8, 1.0}, {10, 13, 2.0}, {7, 10, 4.0}},
                     "     1      2     -1      0", (4.0 * 2.0 + 1.0 * 3.0) / 5.0},
        // Only NE and SE: the plain mean.
        QuadrantCase{"NoPair", 1e10, {{10, 8, 1.0}, {10, 13, 2.0}}, "     1     -1     -1      0", 1.5},
        // NE at 5 m (level 2) and SW at 2.5 m (level 5): 2 + (5 - 2) * 5 / 7.5.
        QuadrantCase{"OppositePair", 1e10, {{13, 14, 2.0}, {8.5, 8, 5.0}}, "     0     -1      1     -1",
                     (5.0 * 5.0 + 2.0 * 2.5) / 7.5},
        // Of two points at the same distance the first one read wins.
        QuadrantCase{"EqualDistance", 1e10, {{12, 11, 9.0}, {11, 12, 1.0}, {7, 6, 1.0}},
                     "     0     -1      2     -1",
                     (1.0 * std::sqrt(5.0) + 9.0 * 5.0) / (std::sqrt(5.0) + 5.0)},
        // A radius of 5 ignores a point 5 m or more away; without any, the
        // level stays.
        QuadrantCase{"RadiusExcludesFive", 5.0, {{13, 14, 2.0}, {16, 10, 8.0}}, "    -1     -1     -1     -1", NAN},
        QuadrantCase{"RadiusKeepsNearer", 5.0, {{13, 14, 2.0}, {12.9, 14, 6.0}}, "     1     -1     -1     -1", 6.0}),
    [](const testing::TestParamInfo<QuadrantCase>& info) { return std::string(info.param.name); });

// F 129 = 2: grid points more than twice their cell size from every geodata
// point are filled along i between the nearest levels, in every block; a
// line that nothing reaches keeps its levels. The column areas are computed
// first when no grid has been made yet. The geodata points lie on the grid
// points they give a level to (the exact value of the debug letter).
TEST(BedInterpolation, FarPointsAreFilledAlongIInEveryBlock) {
    CaseDir dir;
    KernelGridSize size;
    size.ni = 14;
    size.nj = 14;
    KernelGrid grid(size);
    F129 = 2;
    F1 = 'D';
    // Points 1 m apart in i and 0.2 m in j: cell size sqrt(0.2), far beyond
    // 0.894 m. Block 1 at y 0..0.4, block 2 at y 20..20.4, block 3 at
    // y 40..40.4, every block with x = 0..10.
    const int blocks[3][2] = {{2, 3}, {6, 7}, {10, 11}};
    for (int n = 0; n < 3; ++n) {
        addPlacedBlock(2, 11, blocks[n][0], blocks[n][1], 0.0, 20.0 * n, 1.0, 0.2);
    }
    for (int i = 1; i <= 11; ++i)
        for (int j = 1; j <= 11; ++j) zval[i][j][1] = 7.0;
    // Blocks 1 and 2: levels a at x 0..2 and b at x 8..10; block 3: none.
    const double a[2] = {2.0, 20.0}, bLevel[2] = {8.0, 26.0};
    std::vector<GeoPoint> points;
    for (int n = 0; n < 2; ++n)
        for (int x = 0; x <= 10; ++x)
            for (int k = 0; k <= 2; ++k) {
                if (x > 2 && x < 8) continue;
                points.push_back({double(x), 20.0 * n + 0.2 * k, x <= 2 ? a[n] : bLevel[n]});
            }
    writeGeodata(dir, points);
    ASSERT_EQ(interpolateBed(), 0);
    for (int n = 0; n < 2; ++n)
        for (int j = blocks[n][0] - 1; j <= blocks[n][1]; ++j)
            for (int i = 1; i <= 11; ++i) {
                const double x = i - 1.0;
                // By hand: i = 4..8 (x 3..7) lie 1 m or more from a point,
                // filled between x = 2 and x = 8: a + (b - a)(x - 2) / 6.
                const double expected = x <= 2 ? a[n] : x >= 8 ? bLevel[n] : a[n] + (bLevel[n] - a[n]) * (x - 2) / 6;
                EXPECT_NEAR(zval[i][j][1], expected, 1e-12) << "block " << n + 1 << " i " << i << " j " << j;
            }
    for (int j = 9; j <= 11; ++j)
        for (int i = 1; i <= 11; ++i) EXPECT_EQ(zval[i][j][1], 7.0) << i << " " << j;
    EXPECT_EQ(countIn(dir.read("zidido.bed"), "Warning, no geodata point near point"), 33);
    EXPECT_GT(ColumnArea[2][2], 0.0);
}

// The lines split over any chunk count give the same levels, bit for bit,
// and the same log.
TEST(BedInterpolation, LevelsAndLogDoNotDependOnTheChunks) {
    CaseDir dir;
    KernelGridSize size;
    size.ni = 30;
    size.nj = 20;
    KernelGrid grid(size);
    addPlacedBlock(2, 29, 2, 19, 0.0, 0.0, 1.3, 0.9);
    F1 = 'D';
    std::vector<GeoPoint> points;
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int n = 0; n < 400; ++n) points.push_back({-2 + 40 * next(), -2 + 22 * next(), 5 * next()});
    writeGeodata(dir, points);
    std::vector<double> first;
    std::string firstLog;
    for (const int chunks : {0, 1, 4}) {
        F206 = chunks;
        for (int i = 1; i <= 29; ++i)
            for (int j = 1; j <= 19; ++j) zval[i][j][1] = 0.0;
        // The first run also reads the points; the log of the others holds
        // only the interpolation.
        if (!first.empty()) dir.write("zidido.bed", "");
        ASSERT_EQ(interpolateBed(), 0);
        std::vector<double> levels;
        for (int i = 1; i <= 29; ++i)
            for (int j = 1; j <= 19; ++j) levels.push_back(zval[i][j][1]);
        const std::string log = dir.read("zidido.bed");
        if (first.empty()) {
            first = levels;
            firstLog = log.substr(log.find("Interpolation point"));
            continue;
        }
        ASSERT_EQ(std::memcmp(levels.data(), first.data(), first.size() * sizeof(double)), 0) << chunks;
        EXPECT_EQ(log, firstLog) << chunks;
    }
    EXPECT_EQ(countIn(firstLog, "Interpolation point") + countIn(firstLog, "Using exact value"), 29 * 19);
}

// The water volume of a channel regenerated over an interpolated bed is the
// integral of the depth over its plan.
TEST(BedInterpolation, RegeneratedChannelHoldsTheIntegralOfTheDepth) {
    CaseDir dir;
    ChannelCase channel;  // 20 m x 4 m, water at 11
    writeChannelCase(dir, channel);
    // Grid points lie on x = 0, 2, .., 20 and y = 0, 2, 4: at the centres of
    // the squares of a lattice on the half metres.
    auto bed = [](double x, double y) { return 9.5 + 0.01 * x - 0.05 * y; };
    std::vector<GeoPoint> points;
    for (int y = -3; y <= 7; ++y)
        for (int x = -3; x <= 23; ++x) points.push_back({x + 0.5, y + 0.5, bed(x + 0.5, y + 0.5)});
    writeGeodata(dir, points);
    resetEngineState();
    kread();
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "YV");
    RunRepeats = 1;
    runLetters();
    ASSERT_GE(Unstructure(), 0);
    // The discharge faces are rebuilt after the metrics (BedMake); those of
    // the first grid may name faces that the shallower grid no longer has.
    for (int g = 1; g < DischargeGroupCount; ++g) DischargeGroups[g].surfno = 0;
    ASSERT_EQ(metric(), 0) << dir.read("zidido");
    double volume = 0;
    for (int c = 1; c <= NoCells; ++c) volume += Cvol[c];
    // Depth 11 - bed; the bed is linear, so its mean over the plan is its
    // value at the centre (10, 2).
    const double expected = channel.length * channel.width * (11.0 - bed(10.0, 2.0));
    EXPECT_NEAR(volume, expected, 1e-9 * expected);
}

}  // namespace

// --- Matching the bed of coarser blocks to a fine block -----------------------

// Block 1 (level 0): columns i 2..5, j 2..5 on the 1 m lattice from (0, 0),
// bed 0. Block 2 (level 1): columns i 8..11, j 2..5 of 0.5 m from (1.1, 0.9),
// its plan box 1.1 < x < 3.1, 0.9 < y < 2.9; its column centres lie at x =
// 1.35 + 0.5 (m - 8) and y = 1.15 + 0.5 (n - 2). Of block 1 only the points
// x in {2, 3}, y in {1, 2} lie strictly inside: (3,2), (4,2), (3,3), (4,3).
// Their nearest fine columns: x 2 -> m 9 (1.85), x 3 -> m 11 (2.85), y 1 -> n 2
// (1.15), y 2 -> n 4 (2.15), each 0.15 off in x and y (0.2121 m).
TEST(MatchBlockBedLevels, CoarsePointsInsideAFineBlockTakeItsNearestColumn) {
    CaseDir dir;
    KernelGrid grid({.ni = 14, .nj = 8, .znumber = 4});
    GridBlock coarse = KernelGrid::block(2, 5, 2, 5);
    KernelGrid::placeBlock(coarse, 0.0, 0.0, 1.0, 1.0);
    GridBlock fine = KernelGrid::block(8, 11, 2, 5);
    fine.level = 1;
    KernelGrid::placeBlock(fine, 1.1, 0.9, 0.5, 0.5);
    auto fineBed = [](int m, int n) { return 10.0 + m + 0.1 * n; };
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) KernelGrid::setLevels(i, j, 0.0, 3.0);
    for (int m = 7; m <= 11; ++m)
        for (int n = 1; n <= 5; ++n) KernelGrid::setLevels(m, n, fineBed(m, n), 13.0);
    KernelGrid::buildBlock(coarse, 1);
    KernelGrid::buildBlock(fine, 1);
    ASSERT_EQ(NoBlocks, 2);
    ASSERT_NE(koominLevel, nullptr);
    for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 6; ++j) koominLevel[1][i][j] = -100.0 - i - 0.01 * j;
    // The metrics the matching reads: bottom cell centres and half sizes.
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 5; ++j) {
            const int c = KernelGrid::cellAt(i, j, 1);
            if (c == 0) continue;
            Cx[c] = 0.25 * (xval[i - 1][j - 1] + xval[i][j - 1] + xval[i][j] + xval[i - 1][j]);
            Cy[c] = 0.25 * (yval[i - 1][j - 1] + yval[i][j - 1] + yval[i][j] + yval[i - 1][j]);
            Cidist[c] = Cjdist[c] = i <= 5 ? 0.5 : 0.25;
        }
    // The own cell of point (4,3) (column (4,3)) is so small that 0.2121 m is
    // too far: 2 (0.05 + 0.05) = 0.2.
    const int small = KernelGrid::cellAt(4, 3, 1);
    Cidist[small] = Cjdist[small] = 0.05;

    matchBlockBedLevels();

    struct Match {
        int i, j, m, n;
    };
    for (const Match& k : {Match{3, 2, 9, 2}, Match{4, 2, 11, 2}, Match{3, 3, 9, 4}}) {
        EXPECT_DOUBLE_EQ(zval[k.i][k.j][1], fineBed(k.m, k.n)) << k.i << "," << k.j;
        EXPECT_DOUBLE_EQ(koominLevel[1][k.i][k.j], -100.0 - k.m - 0.01 * k.n) << k.i << "," << k.j;
    }
    // Everything else keeps its level: (4,3) too far, the points on or
    // outside the box, and the fine block itself.
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            if ((i == 3 && (j == 2 || j == 3)) || (i == 4 && j == 2)) continue;
            EXPECT_EQ(zval[i][j][1], 0.0) << i << "," << j;
            EXPECT_EQ(koominLevel[1][i][j], -100.0 - i - 0.01 * j) << i << "," << j;
        }
    for (int m = 7; m <= 11; ++m)
        for (int n = 1; n <= 5; ++n) EXPECT_EQ(zval[m][n][1], fineBed(m, n));

    // The same blocks at one level: nothing is matched.
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) zval[i][j][1] = 0.0;
    Blocks[2].level = 0;
    matchBlockBedLevels();
    EXPECT_EQ(zval[3][2][1], 0.0);
    // A fine block without bed columns matches nothing either.
    Blocks[2].level = 1;
    Blocks[2].noColumns = 1;
    matchBlockBedLevels();
    EXPECT_EQ(zval[3][2][1], 0.0);
}
