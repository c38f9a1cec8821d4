// The contour tracer on box grids with known fields: a plane gives straight
// lines where the level lies, a cone closed loops at the level's radius;
// lines end at the edge of the wet area, run on across a block interface and
// stop at a NaN. The tracer needs no window: the lines are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_g.h"
#include "engine/state/blocks.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_tracer.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

using Line = std::vector<ContourPixel>;

struct RecordingSink : ContourLineSink {
    std::vector<Line> lines;
    void line(const ContourPixel* points, int count) override { lines.emplace_back(points, points + count); }
};

// 10 pixels per metre, y up: X = 10 x, Y = 1000 − 10 y.
const ContourTransform Tenfold{0.0, 0.0, 10.0, 0, 0, 1000};

// plotval at every point of every block from the point's position.
void fillValues(const std::function<double(double x, double y)>& f) {
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = Blocks[b].ifirst - 1; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst - 1; j <= Blocks[b].jlast; ++j) plotval[i][j] = f(xval[i][j], yval[i][j]);
}

std::vector<Line> trace(double level, int block = 1) {
    RecordingSink sink;
    clearContourVisited();
    traceContourLines(sink, level, Blocks[block], Tenfold);
    return sink.lines;
}

int minY(const Line& line) {
    return std::min_element(line.begin(), line.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
}
int maxY(const Line& line) {
    return std::max_element(line.begin(), line.end(), [](auto& a, auto& b) { return a.y < b.y; })->y;
}

BoxGridShape blockOf(int columnsI, int columnsJ) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{columnsI, columnsJ}};
    return shape;
}

// A plane rising in x: every level is one straight line across the block,
// from its south edge to its north edge, at x = level.
TEST(ContourTracer, APlaneGivesStraightLinesWhereTheLevelsLie) {
    CaseDir dir;
    BoxGrid grid(blockOf(20, 10));
    fillValues([](double x, double) { return x; });
    for (const double level : {0.5, 3.5, 6.5, 9.5, 12.5, 15.5, 18.5}) {
        const std::vector<Line> lines = trace(level);
        ASSERT_EQ(lines.size(), 1u) << "level " << level;
        const Line& line = lines[0];
        for (const ContourPixel& p : line) EXPECT_EQ(p.x, static_cast<int>(10 * level)) << "level " << level;
        EXPECT_EQ(maxY(line), 1000) << "from the south edge, y = 0";
        EXPECT_EQ(minY(line), 900) << "to the north edge, y = 10";
        for (std::size_t k = 1; k < line.size(); ++k) EXPECT_LT(line[k].y, line[k - 1].y) << "straight on north";
    }
    // A level outside the values, and one on the grid-point values only
    // (a value on the level never starts a line), give nothing.
    EXPECT_TRUE(trace(25.0).empty());
    EXPECT_TRUE(trace(-1.0).empty());
}

// A cone: each level is one closed loop around the tip at the level's radius;
// its last point repeats its first.
TEST(ContourTracer, AConeGivesClosedLoops) {
    CaseDir dir;
    BoxGrid grid(blockOf(20, 10));
    fillValues([](double x, double y) { return std::hypot(x - 10.0, y - 5.0); });
    for (const double level : {1.5, 2.5, 3.5, 4.5}) {
        const std::vector<Line> lines = trace(level);
        ASSERT_EQ(lines.size(), 1u) << "level " << level;
        const Line& loop = lines[0];
        ASSERT_GT(loop.size(), 8u);
        EXPECT_EQ(loop.front().x, loop.back().x) << "level " << level;
        EXPECT_EQ(loop.front().y, loop.back().y) << "level " << level;
        for (const ContourPixel& p : loop)
            EXPECT_NEAR(std::hypot(p.x - 100.0, p.y - 950.0), 10 * level, 2.5) << "level " << level;
    }
}

// Columns 8 and 9 (x from 6 to 8) hold no cells: each horizontal line stops
// on the west side of the dry strip and starts again on its east side. The
// same with and without the bed-column indexes.
class WetEdge : public testing::TestWithParam<bool> {};

TEST_P(WetEdge, LinesEndOnTheSidesOfDryColumns) {
    CaseDir dir;
    BoxGrid grid(blockOf(20, 10));
    regenerateBoxColumns(grid, {[](int i, int) { return i == 8 || i == 9 ? 0 : 3; }, {}, {}});
    if (GetParam()) BedMake();
    else Bkooi = nullptr;  // the bed-column indexes are not made yet
    fillValues([](double, double y) { return y; });
    for (const double level : {2.5, 5.5, 7.5}) {
        std::vector<Line> lines = trace(level);
        ASSERT_EQ(lines.size(), 2u) << "level " << level;
        for (Line& line : lines) {
            std::sort(line.begin(), line.end(), [](auto& a, auto& b) { return a.x < b.x; });
            for (const ContourPixel& p : line) EXPECT_EQ(p.y, static_cast<int>(1000 - 10 * level));
        }
        std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a.front().x < b.front().x; });
        EXPECT_EQ(lines[0].front().x, 0);
        EXPECT_EQ(lines[0].back().x, 60) << "west side of the dry strip";
        EXPECT_EQ(lines[1].front().x, 80) << "east side of the dry strip";
        EXPECT_EQ(lines[1].back().x, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(BedIndexes, WetEdge, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "With" : "Without"; });

// Two blocks, one north of the other, joined cell to cell across their
// interface: a line traced in block 1 runs on through block 2 to its north
// edge, and block 2 traced afterwards for the same level adds nothing.
TEST(ContourTracer, LinesContinueAcrossABlockInterface) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{10, 4}, BoxBlockShape{10, 4}};
    BoxGrid grid(shape);
    const GridBlock& south = Blocks[1];
    const GridBlock& north = Blocks[2];
    for (int i = south.ifirst; i <= south.ilast; ++i)
        for (int k = 1; k <= shape.cellsPerColumn; ++k) {
            const int a = grid.cell(i, south.jlast, k), b = grid.cell(i, north.jfirst, k);
            Ccelln[a] = b;
            Ccells[b] = a;
        }
    BedMake();
    fillValues([](double x, double) { return x; });

    for (const double level : {2.5, 5.5, 8.5}) {
        RecordingSink sink;
        clearContourVisited();
        traceContourLines(sink, level, south, Tenfold);
        ASSERT_EQ(sink.lines.size(), 1u) << "level " << level;
        const Line& line = sink.lines[0];
        EXPECT_EQ(maxY(line), 1000) << "south edge of block 1";
        EXPECT_EQ(minY(line), 920) << "north edge of block 2, y = 8";
        for (const ContourPixel& p : line) EXPECT_EQ(p.x, static_cast<int>(10 * level));

        traceContourLines(sink, level, north, Tenfold);
        EXPECT_EQ(sink.lines.size(), 1u) << "block 2's part was traced with block 1's line";
    }

    // Without the join each block has its own line.
    for (int i = south.ilast; i >= south.ifirst; --i) Ccelln[grid.cell(i, south.jlast, 1)] = 0;
    RecordingSink sink;
    clearContourVisited();
    traceContourLines(sink, 4.5, south, Tenfold);
    traceContourLines(sink, 4.5, north, Tenfold);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(minY(sink.lines[0]), 960);
    EXPECT_EQ(maxY(sink.lines[1]), 960);
}

// A NaN at a grid point on the path of a line stops it: the line from the
// south edge ends below the NaN, and a second line from the north edge ends
// above it.
TEST(ContourTracer, ANaNStopsALine) {
    CaseDir dir;
    BoxGrid grid(blockOf(20, 10));
    fillValues([](double x, double) { return x; });
    // The point at x = 10, y = 5.
    const int i = Blocks[1].ifirst - 1 + 10, j = Blocks[1].jfirst - 1 + 5;
    ASSERT_EQ(xval[i][j], 10.0);
    ASSERT_EQ(yval[i][j], 5.0);
    plotval[i][j] = std::numeric_limits<double>::quiet_NaN();

    std::vector<Line> lines = trace(10.5);
    ASSERT_EQ(lines.size(), 2u);
    std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return maxY(a) > maxY(b); });
    EXPECT_EQ(maxY(lines[0]), 1000);
    EXPECT_GT(minY(lines[0]), 1000 - 10 * 6) << "ends before y = 6";
    EXPECT_EQ(minY(lines[1]), 900);
    EXPECT_LT(maxY(lines[1]), 1000 - 10 * 4) << "ends after y = 4";
    // A line elsewhere is whole.
    EXPECT_EQ(trace(3.5).size(), 1u);
}

// Broken grids do not make the tracer run away: a column whose cell number
// is beyond the cells and one with a negative number count as dry, and a
// block reaching past the arrays is traced only where the arrays are.
TEST(ContourTracer, BrokenCellNumbersCountAsDry) {
    CaseDir dir;
    BoxGrid grid(blockOf(6, 4));
    fillValues([](double x, double) { return x; });
    zval[4][3][0] = NoCells + 5;
    zval[4][4][0] = -3;
    GridBlock wide = Blocks[1];
    wide.ilast = G1 + 40;
    wide.jlast = G1_2 + 40;
    RecordingSink sink;
    clearContourVisited();
    traceContourLines(sink, 2.5, wide, Tenfold);
    EXPECT_FALSE(sink.lines.empty());
    for (const Line& line : sink.lines)
        for (const ContourPixel& p : line) EXPECT_EQ(p.x, 25);
}

}  // namespace
