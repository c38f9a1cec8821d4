// The example channel with other level counts than its ten, run with the
// example's control (the README's settings but its epsilon line). Two levels swung
// between outer iterations (0.5 to 2 m/s across a straight channel) and
// three stopped at a residual of 250; 30 and 40 levels diverged at the third
// outer iteration, their first pressure correction having put some 80 kPa/m
// along the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

struct LevelCount {
    int levels;
    int outerIterations;  // K 1
    bool converges;       // within those iterations
};

// The example's control with `levels` cell levels, one thread.
void writeLevels(const CaseDir& dir, const LevelCount& row) {
    std::string control = copyExample(dir, "channel");
    char line[80];
    std::snprintf(line, sizeof line, "G 1 43 11 %d 1", row.levels + 2);
    control = setControlLine(control, "G 1 ", line);
    std::snprintf(line, sizeof line, "K 1 %d %d", row.outerIterations, row.outerIterations);
    control = setControlLine(control, "K 1 ", line);
    control = setControlLine(control, "F 2 ", "F 206 1");
    dir.write("control", control + "F 2 YWM\n");
}

}  // namespace

// Few levels converge to the ten levels' flow: every cross-section carries
// the 40 m3/s within 1 % by the cells' velocities times their sections, no
// cross flow in the straight channel, the depth in the middle within 2 % of
// the ten levels' 0.996 m. Many levels run their first 30 outer iterations
// without diverging and keep the velocities of a river (40 levels reach a
// residual of 7 in 5,000 outer iterations, too slow for a test).
TEST(LevelCounts, TheExampleChannelComputesWithFewAndManyLevels) {
    const std::vector<LevelCount> table = {{2, 1000, true}, {3, 1000, true}, {30, 30, false}, {40, 30, false}};
    for (const LevelCount& row : table) {
        SCOPED_TRACE(std::to_string(row.levels) + " levels");
        CaseDir dir;
        writeLevels(dir, row);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        if (run.exitCode != 0) continue;
        const std::string log = dir.read("zidido");
        EXPECT_EQ(log.find("diverged"), std::string::npos);
        // Two and three levels say what their coarse profile costs the slope.
        EXPECT_EQ(log.find("which take the velocity profile at " + std::to_string(row.levels) + " points") !=
                      std::string::npos,
                  row.levels <= 3);
        std::map<long, double> sections;  // x of the cells' centres (mm) -> m3/s
        std::map<long, double> depth;     // the middle columns, by y (mm)
        double fastest = 0.0, cross = 0.0;
        for (const ResultCell& c : readResultCells(dir)) {
            sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * 5.0;
            fastest = std::max(fastest, std::hypot(c.u, c.v));
            cross = std::max(cross, std::fabs(c.v));
            if (std::fabs(c.centre.x - 97.5) < 0.1) depth[std::lround(c.centre.y * 1000.0)] += c.top - c.bottom;
        }
        // A river's few metres a second (the first outer iterations of 40
        // levels reach 2.4 m/s on the way; they reached 46 m/s and diverged).
        EXPECT_LT(fastest, 3.0);
        if (!row.converges) continue;
        EXPECT_LT(fastest, 1.5);
        EXPECT_NE(log.find("Solution converged"), std::string::npos);
        EXPECT_EQ(sections.size(), 40u);
        for (const auto& [x, q] : sections) EXPECT_NEAR(q, 40.0, 0.4) << "section at x " << x / 1000.0;
        EXPECT_LT(cross, 0.05);
        EXPECT_EQ(depth.size(), 8u);
        for (const auto& [y, h] : depth) EXPECT_NEAR(h, 0.996, 0.02) << "column at y " << y / 1000.0;
    }
}

namespace {

// The surface slope along the middle of the reach (x from 40 to 160 m), by
// least squares through the tops of the columns' top cells.
double surfaceSlope(const std::vector<ResultCell>& cells) {
    std::map<std::pair<long, long>, std::pair<double, double>> tops;  // column -> (x, top)
    for (const ResultCell& c : cells) {
        if (c.centre.x < 40.0 || c.centre.x > 160.0) continue;
        auto key = std::make_pair(std::lround(c.centre.x * 1000.0), std::lround(c.centre.y * 1000.0));
        auto [it, fresh] = tops.emplace(key, std::make_pair(c.centre.x, c.top));
        if (!fresh) it->second.second = std::max(it->second.second, c.top);
    }
    double sx = 0.0, sz = 0.0, n = 0.0;
    for (const auto& [key, p] : tops) sx += p.first, sz += p.second, n += 1.0;
    const double mx = sx / n, mz = sz / n;
    double sxz = 0.0, sxx = 0.0;
    for (const auto& [key, p] : tops) {
        sxz += (p.first - mx) * (p.second - mz);
        sxx += (p.first - mx) * (p.first - mx);
    }
    return -sxz / sxx;
}

// The example channel on its ten levels with `lines` added, run to
// convergence (3,000 outer iterations at most): its cells, or none if the
// run failed.
std::vector<ResultCell> convergedTenLevels(const std::string& lines) {
    CaseDir dir;
    writeLevels(dir, {10, 3000, true});
    dir.write("control", dir.read("control") + lines);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    if (run.exitCode != 0) return {};
    EXPECT_NE(dir.read("zidido").find("Solution converged"), std::string::npos);
    return readResultCells(dir);
}

}  // namespace

// With the epsilon of the side-wall cells at the distance of the nearest
// wall (F 409 2), the example channel's surface slope no longer hangs on the
// level count: without it 0.000572 on 2 levels, 0.000672 on 10 and 0.000728
// on 20, as the wall columns, mixed over their whole depth, carried less
// water the thinner their bed cells were. With it 2, 10 and 20 levels
// converge to slopes within 3 % of a one-dimensional step computation of
// the reach (the depth-mean log law with ks = 0.05 m strip by strip, bed
// friction only, 1.0 m at the outlet: 0.000571 in the middle) and every
// section carries the 40 m3/s within 1 % by the cells.
TEST(LevelCounts, TheNearestWallKeepsTheSlopeOffTheLevelCount) {
    std::vector<double> slopes;
    for (int levels : {2, 10, 20}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        CaseDir dir;
        writeLevels(dir, {levels, 3000, true});
        dir.write("control", dir.read("control") + "F 409 2 0.001\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(dir.read("zidido").find("Solution converged"), std::string::npos);
        const std::vector<ResultCell> cells = readResultCells(dir);
        std::map<long, double> sections;
        for (const ResultCell& c : cells) sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * 5.0;
        for (const auto& [x, q] : sections) EXPECT_NEAR(q, 40.0, 0.4) << "section at x " << x / 1000.0;
        slopes.push_back(surfaceSlope(cells));
    }
    for (double slope : slopes) EXPECT_NEAR(slope, 0.000571, 0.03 * 0.000571);
}

// Smooth side walls over a rough bed (F 15 19) lower the slope by no more
// than the side walls' share of the friction: under F 409 2 the rough walls
// take 2.7 % of it on the example channel, so even frictionless walls could
// lower the slope by 2.7 %. The cells of the wall columns above their bed
// cells took their k from the side wall's law at half a column's width, the
// smooth law's k a quarter to a half of the bed layer's: the wall columns
// lost their mixing, carried more water than the middle of the channel beside
// a wall with friction, and the slope fell 6.5 % below the rough walls'.
TEST(LevelCounts, TheNearestWallKeepsTheBedsMixingBesideSmoothSideWalls) {
    struct Row {
        const char* lines;
        double slope = 0.0;
        double wallShare = 0.0;  // discharge per width of the wall columns over the middle columns'
    };
    Row rows[] = {{"F 409 2 0.001\n"}, {"F 409 2 0.001\nF 15 19\n"}};
    for (Row& row : rows) {
        SCOPED_TRACE(row.lines);
        const std::vector<ResultCell> cells = convergedTenLevels(row.lines);
        ASSERT_FALSE(cells.empty());
        row.slope = surfaceSlope(cells);
        std::map<long, double> columns;  // y of the columns (mm) at x 97.5 m -> m2/s
        for (const ResultCell& c : cells)
            if (std::fabs(c.centre.x - 97.5) < 0.1) columns[std::lround(c.centre.y * 1000.0)] += c.u * (c.top - c.bottom);
        ASSERT_EQ(columns.size(), 8u);
        double middle = 0.0;
        for (auto it = std::next(columns.begin()); it != std::prev(columns.end()); ++it) middle += it->second / 6.0;
        row.wallShare = 0.5 * (columns.begin()->second + columns.rbegin()->second) / middle;
    }
    EXPECT_LT(rows[1].slope, rows[0].slope);
    EXPECT_GT(rows[1].slope, 0.97 * rows[0].slope) << rows[1].slope << " against " << rows[0].slope;
    // A wall with friction keeps its column below the middle's discharge.
    EXPECT_LT(rows[0].wallShare, 1.0);
    EXPECT_LT(rows[1].wallShare, 1.0);
    std::printf("F 409 2 0.001: slope %.6f, wall columns %.3f of the middle; with F 15 19: %.6f, %.3f\n",
                rows[0].slope, rows[0].wallShare, rows[1].slope, rows[1].wallShare);
}

// The nearest-wall epsilon holds under every wall loop: the indexed loops
// (F 305 1 and 2) give the main loop's slope with F 409 2 0.001, and the
// coupled driver (F 170 1), whose own slope lies a few per cent from the main
// driver's, moves by the same fraction as the main driver when F 409 2 is
// set. Those loops took the half width alone and kept the slope without it
// (0.000672 under F 305, 0.000645 under F 170).
TEST(LevelCounts, EveryWallLoopTakesTheNearestWall) {
    struct Row {
        const char* lines;
        double slope = 0.0;
    };
    Row rows[] = {{""}, {"F 409 2 0.001\n"}, {"F 305 1\nF 409 2 0.001\n"}, {"F 305 2\nF 409 2 0.001\n"},
                  {"F 170 1\nF 206 0\n"}, {"F 170 1\nF 206 0\nF 409 2 0.001\n"}};
    for (Row& row : rows) {
        SCOPED_TRACE(row.lines);
        const std::vector<ResultCell> cells = convergedTenLevels(row.lines);
        ASSERT_FALSE(cells.empty());
        row.slope = surfaceSlope(cells);
    }
    const double main = rows[1].slope;
    EXPECT_LT(main / rows[0].slope, 0.9);  // the setting does move the slope
    EXPECT_NEAR(rows[2].slope, main, 0.005 * main);
    EXPECT_NEAR(rows[3].slope, main, 0.005 * main);
    EXPECT_NEAR(rows[5].slope / rows[4].slope, main / rows[0].slope, 0.02 * main / rows[0].slope);
}

namespace {

// The river shapes of the channel example: a mid-channel bar (grid points
// i 15 to 25, j 4 to 6 raised 1.1 m), a side bar sloping up to a dry wall
// (lines j 1, 2, 3 at i 10 to 30 raised 1.3, 0.87 and 0.43 m), and a
// trapezoid of 11 points across, 4 m apart, whose two outer lines each side
// rise 1.5 and 0.9 m and the third 0.4 m, carrying 30 m3/s from a start
// level of 11.0 m.
struct Shape {
    const char* name;
    void (*raise)(int i, int j, double& bed);  // null: the trapezoid
};

const Shape Shapes[] = {
    {"mid-channel bar",
     [](int i, int j, double& bed) {
         if (i >= 15 && i <= 25 && j >= 4 && j <= 6) bed += 1.1;
     }},
    {"sloping side bar",
     [](int i, int j, double& bed) {
         if (i >= 10 && i <= 30 && j <= 3) bed += j == 1 ? 1.3 : j == 2 ? 0.87 : 0.43;
     }},
    {"trapezoid", nullptr},
};

// The trapezoid's points on the example's bed along the line j = 1.
std::string trapezoidKoosurf(const std::string& example) {
    std::istringstream in(example);
    std::string out, row;
    while (std::getline(in, row)) {
        int i = 0, j = 0;
        double x = 0.0, y = 0.0, bed = 0.0, level = 0.0;
        if (std::sscanf(row.c_str(), "%d %d %lf %lf %lf %lf", &i, &j, &x, &y, &bed, &level) != 6 || j != 1) continue;
        for (int k = 1; k <= 11; ++k) {
            const int side = std::min(k, 12 - k);
            const double raised = side == 1 ? 1.5 : side == 2 ? 0.9 : side == 3 ? 0.4 : 0.0;
            char line[120];
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, k, x, 4.0 * (k - 1), bed + raised, 11.0);
            out += line;
        }
    }
    return out;
}

void writeShape(const CaseDir& dir, const Shape& shape, const LevelCount& row, const char* lines) {
    writeLevels(dir, row);
    std::string control = dir.read("control");
    if (shape.raise) {
        dir.write("koosurf", reshapedKoosurf(dir.read("koosurf"), [&](int i, int j, double& bed, double&) {
                      shape.raise(i, j, bed);
                  }));
    } else {
        dir.write("koosurf", trapezoidKoosurf(dir.read("koosurf")));
        char line[80];
        std::snprintf(line, sizeof line, "G 1 43 13 %d 1", row.levels + 2);
        control = setControlLine(control, "G 1 ", line);
        control = setControlLine(control, "F 91 ", "F 91 41 6");
        control = setControlLine(control, "F 237 1 ", "F 237 1 30.0");
        control = setControlLine(control, "F 237 2 ", "F 237 2 30.0");
    }
    dir.write("control", control + lines);
}

// The mean height of the columns whose centres lie in the middle of the
// reach (x from 40 to 160 m), bar columns included.
double meanColumnHeight(const std::vector<ResultCell>& cells) {
    std::map<std::pair<long, long>, double> columns;
    for (const ResultCell& c : cells)
        if (c.centre.x > 40.0 && c.centre.x < 160.0)
            columns[std::make_pair(std::lround(c.centre.x * 1000.0), std::lround(c.centre.y * 1000.0))] +=
                c.top - c.bottom;
    double sum = 0.0;
    for (const auto& [key, h] : columns) sum += h;
    return columns.empty() ? 0.0 : sum / columns.size();
}

}  // namespace

// On 20 levels the columns on a bar's ramp and flanks and on a trapezoid's
// banks hold cells of 2 to 2.4 cm beside the 4.8 cm cells of the deeper
// water. In the first outer iterations from rest the thin cells and the
// cells beside them answer the pressure correction as their columns do: the
// thin cells alone took the column's answer (ten times their own at the
// start), and the mid-channel bar diverged at its second outer iteration
// with 14 m/s on the bar's ramp, the side bar at its fifth, with and
// without the nearest-wall epsilon; the trapezoid with the nearest-wall
// epsilon at its third, as it did with no cell taking the column's answer.
// The first outer iterations of 20 levels are rough (as on the plain
// channel); the test asks that they run on.
TEST(LevelCounts, TheRiverShapesStartOnTwentyLevelsAsTheirNeighbours) {
    for (const Shape& shape : Shapes) {
        for (const char* lines : {"", "F 409 2 0.001\n"}) {
            SCOPED_TRACE(std::string(shape.name) + " " + lines);
            CaseDir dir;
            writeShape(dir, shape, {20, 30, false}, lines);
            // Thirty outer iterations leave the flow unsettled, which the
            // end gate names (exit 2 with the files written); a divergence
            // stops the run before.
            const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
            EXPECT_EQ(run.output.find("diverged"), std::string::npos) << run.output;
            EXPECT_NE(dir.read("zidido").find("Iter: 30,"), std::string::npos) << run.output;
        }
    }
}

// With the settings the README recommends for a reach (the example's control
// and the nearest-wall epsilon) the river shapes converge on 20 levels to
// their flow on 10: the surface slope along the middle of the reach and the
// mean column height there within 3 % (measured: within 1.8 % and 0.2 %).
TEST(LevelCounts, TheRiverShapesConvergeOnTwentyLevelsToTheirFlowOnTen) {
    for (const Shape& shape : Shapes) {
        SCOPED_TRACE(shape.name);
        double slope[2] = {0.0, 0.0}, height[2] = {0.0, 0.0};
        for (int n = 0; n < 2; ++n) {
            const int levels = n == 0 ? 10 : 20;
            SCOPED_TRACE(std::to_string(levels) + " levels");
            CaseDir dir;
            writeShape(dir, shape, {levels, 3000, true}, "F 409 2 0.001\n");
            const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
            ASSERT_EQ(run.exitCode, 0) << run.output;
            EXPECT_NE(dir.read("zidido").find("Solution converged"), std::string::npos);
            const std::vector<ResultCell> cells = readResultCells(dir);
            slope[n] = surfaceSlope(cells);
            height[n] = meanColumnHeight(cells);
        }
        EXPECT_NEAR(slope[1], slope[0], 0.03 * slope[0]);
        EXPECT_NEAR(height[1], height[0], 0.03 * height[0]);
    }
}

namespace {

// A long thin reach under the example's control: 401 x 4 points 5 m apart
// (2,000 x 15 m, three columns, two beside a wall), the bed falling at the
// channel's slope, the start level 1 m above the bed, 15 m3/s, the layering
// hung from the surface, `levels` cell levels, one thread.
void writeThinReach(const CaseDir& dir, int levels, int outerIterations) {
    std::string control = copyExample(dir, "channel");
    char line[80];
    std::snprintf(line, sizeof line, "G 1 403 6 %d 1", levels + 2);
    control = setControlLine(control, "G 1 ", line);
    std::snprintf(line, sizeof line, "K 1 %d %d", outerIterations, outerIterations);
    control = setControlLine(control, "K 1 ", line);
    control = setControlLine(control, "F 65 ", "F 65 40000 120000 60000 100 100");
    control = setControlLine(control, "F 237 1 ", "F 237 1 15.0");
    control = setControlLine(control, "F 237 2 ", "F 237 2 15.0");
    control = setControlLine(control, "F 64 ", "F 64 6");
    control = setControlLine(control, "F 105 ", "F 105 50");
    control = setControlLine(control, "F 91 ", "F 91 401 2");
    control = setControlLine(control, "F 2 ", "F 206 1");
    dir.write("control", control + "F 2 YWM\n");
    std::string koosurf;
    for (int i = 1; i <= 401; ++i)
        for (int j = 1; j <= 4; ++j) {
            const double x = 5.0 * (i - 1), bed = 10.0 + 0.00068 * (2000.0 - x);
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, 5.0 * (j - 1), bed, bed + 1.0);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);
}

// The largest epsilon residual (the sixth) of the "Iter:" lines of a log.
double largestEpsilonResidual(const std::string& log) {
    double largest = 0.0;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("Iter:", 0) != 0) continue;
        const std::size_t at = l.find("Resid:");
        if (at == std::string::npos) continue;
        std::istringstream values(l.substr(at + 6));
        double r[6] = {};
        for (double& v : r) values >> v;
        if (values) largest = std::max(largest, r[5]);
    }
    return largest;
}

}  // namespace

// The first outer iterations of a steady start from rest on a 2 km thin
// reach. The first pressure correction sets the top and bed cells moving at
// twice the speed of the cells between; k rises a hundredfold in the upper
// cells while epsilon lags, and the eddy viscosity there jumped 45-fold to
// its limit in one outer iteration while the bed's epsilon cut it tenfold
// below. The pressure of the first correction then drove mid-column cells to
// 18 m/s: 20 levels diverged at the fourth outer iteration (the epsilon
// residual 1.2e10 against the limit of 1e10), 15 levels peaked at 1.7e9, 10
// at 2.8e7. With the viscosity's jump held to a factor of ten an outer
// iteration the peaks are 2e7, 1.2e8 and 3.4e8.
TEST(LevelCounts, TheStartOfAThinReachStaysFarFromDivergingOnManyLevels) {
    for (const int levels : {10, 15, 20}) {
        SCOPED_TRACE(std::to_string(levels) + " levels");
        CaseDir dir;
        writeThinReach(dir, levels, 10);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const std::string log = dir.read("zidido");
        EXPECT_EQ(run.output.find("diverged"), std::string::npos) << run.output;
        ASSERT_NE(log.find("Iter: 10,"), std::string::npos) << run.output;
        const double peak = largestEpsilonResidual(log);
        EXPECT_GT(peak, 0.0);
        EXPECT_LT(peak, 1e9) << "a tenth of the divergence limit";
    }
}
