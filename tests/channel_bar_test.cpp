// The example channel with a dry bar in mid-channel, as a user makes it from
// examples/channel: the bed of grid points i 15 to 25, j 4 to 6 raised 1.1 m,
// some 15 cm above the start level, with the layering hung from the surface
// (F 64 6) and k and epsilon relaxed by 0.5. The water piling up at the
// bar's tip wets one corner of the two columns behind it: their wedge cells
// are tied to each other thousands of times more strongly than to the water
// beside them, their pressure crept at about 1 Pa per outer iteration, the
// crest's columns turned wet and fell dry at the grid's regenerations and
// 5,000 outer iterations ended at a residual of 0.8.
// With the example's relaxation of k and epsilon (0.8) the two top cells of
// those columns, 3 mm each, swung in k and epsilon from one outer iteration
// to the next (epsilon 0.0141 and 0.0388 in turn) and the residual stayed at
// 140.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

constexpr double Discharge = 40.0, Dy = 5.0;
constexpr int Iterations = 5000;

struct BarCase {
    std::string relaxation;  // the K 3 line's relaxation of k and epsilon; empty: the example's
    bool hungFromSurface = true;  // F 64 6, else the example's layering
    std::string extra;            // further control lines
    bool halfColumns = false;     // the same bed on columns of 2.5 m
};

// The same "koosurf" with a point between each two neighbours along x, its
// bed and level their mean: the bed is the same surface on columns half as
// long. Points i become 2 i - 1.
std::string halvedAlongX(const std::string& koosurf) {
    std::map<std::pair<int, int>, std::vector<double>> points;  // (j, i) -> x y bed level
    std::istringstream in(koosurf);
    std::string row;
    while (std::getline(in, row)) {
        int i = 0, j = 0;
        double v[4];
        if (std::sscanf(row.c_str(), "%d %d %lf %lf %lf %lf", &i, &j, &v[0], &v[1], &v[2], &v[3]) == 6)
            points[{j, i}] = {v[0], v[1], v[2], v[3]};
    }
    std::map<std::pair<int, int>, std::vector<double>> halved;  // (i, j) -> x y bed level
    for (const auto& [key, v] : points) {
        const auto [j, i] = key;
        halved[{2 * i - 1, j}] = v;
        const auto next = points.find({j, i + 1});
        if (next == points.end()) continue;
        std::vector<double> mid(4);
        for (int k = 0; k < 4; ++k) mid[k] = 0.5 * (v[k] + next->second[k]);
        halved[{2 * i, j}] = mid;
    }
    std::string out;
    char line[160];
    for (const auto& [key, v] : halved) {
        std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", key.first, key.second, v[0], v[1], v[2], v[3]);
        out += line;
    }
    return out;
}

void writeBarChannel(const CaseDir& dir, const BarCase& bar) {
    std::string control = copyExample(dir, "channel");
    std::string koosurf = reshapedKoosurf(dir.read("koosurf"), [](int i, int j, double& bed, double&) {
        if (i >= 15 && i <= 25 && j >= 4 && j <= 6) bed += 1.1;
    });
    if (bar.halfColumns) {
        koosurf = halvedAlongX(koosurf);
        control = setControlLine(control, "G 1 ", "G 1 83 11 12 1");
        control = setControlLine(control, "F 91 ", "F 91 81 5");
    }
    dir.write("koosurf", koosurf);
    if (bar.hungFromSurface) control = setControlLine(control, "F 64 ", "F 64 6");
    if (!bar.relaxation.empty())
        control = setControlLine(control, "K 3 ", "K 3 0.9 0.9 0.9 0.5 " + bar.relaxation + " " + bar.relaxation);
    control = setControlLine(control, "K 1 ", "K 1 5000 5000");
    control = setControlLine(control, "F 2 ", "F 206 1");
    dir.write("control", control + bar.extra + "F 2 YWM\n");
}

struct IterationLine {
    int iteration = 0;
    double largest = 0.0;  // the largest of the equations' residuals
};

// The residual lines the run logs ("Iter: N, Resid: u v w p k e").
std::vector<IterationLine> iterationLines(const std::string& log) {
    std::vector<IterationLine> lines;
    std::istringstream in(log);
    std::string row;
    while (std::getline(in, row)) {
        IterationLine l;
        double r[6];
        if (std::sscanf(row.c_str(), "Iter: %d, Resid: %lf %lf %lf %lf %lf %lf", &l.iteration, &r[0], &r[1], &r[2],
                        &r[3], &r[4], &r[5]) != 7)
            continue;
        l.largest = *std::max_element(r, r + 6);
        lines.push_back(l);
    }
    return lines;
}

// The cell counts of the grid's regenerations ("End Unstructure N cells").
std::vector<int> regeneratedCellCounts(const std::string& log) {
    std::vector<int> counts;
    std::istringstream in(log);
    std::string row;
    while (std::getline(in, row)) {
        int n = 0;
        if (std::sscanf(row.c_str(), "End Unstructure %d cells", &n) == 1) counts.push_back(n);
    }
    return counts;
}

// The flow settles: the residuals fall below 0.01 before the iteration limit
// and the grid keeps its cells over the last regenerations (it swung between
// 2,992 and 3,028 cells); every cross-section carries the inflow by the
// cells' velocities (mean height times width), over the bar's middle too.
void expectTheBarSettles(const BarCase& bar) {
    CaseDir dir;
    writeBarChannel(dir, bar);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string log = dir.read("zidido");

    const std::vector<IterationLine> lines = iterationLines(log);
    ASSERT_FALSE(lines.empty()) << log;
    EXPECT_LT(lines.back().iteration, Iterations) << "the residuals did not fall in " << Iterations;
    EXPECT_LT(lines.back().largest, 0.01) << "at iteration " << lines.back().iteration;

    const std::vector<int> counts = regeneratedCellCounts(log);
    ASSERT_GE(counts.size(), 10u);
    for (std::size_t n = counts.size() - 10; n < counts.size(); ++n)
        EXPECT_EQ(counts[n], counts.back()) << "regeneration " << n << " of " << counts.size();

    std::map<long, double> sections;  // x of the cells' centres (mm) -> m3/s
    for (const ResultCell& c : readResultCells(dir)) {
        EXPECT_GE(c.top - c.bottom, -1e-9) << "a cell at " << c.centre.x << " " << c.centre.y;
        sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * Dy;
    }
    EXPECT_EQ(sections.size(), bar.halfColumns ? 80u : 40u);
    // Within some 15 m of the bar's ends (x 70 and 120) the surface bends by
    // centimetres across a column, where a cell's mean height times its
    // velocity misses its section by 1 to 10 %; the option sweep's row of
    // this case measures those sections by the cells' faces.
    for (const auto& [x, q] : sections) {
        const double at = x / 1000.0;
        if ((at > 55.0 && at < 75.0) || (at > 115.0 && at < 140.0)) continue;
        EXPECT_NEAR(q, Discharge, 0.01 * Discharge) << "section at x " << at;
    }
}

}  // namespace

TEST(ChannelBar, TheLayeringHungFromTheSurfaceSettlesOverADryMidChannelBar) { expectTheBarSettles({"0.5", true, ""}); }

// The example's relaxation of k and epsilon: the film's top cells settle too.
TEST(ChannelBar, TheBarSettlesWithTheExamplesRelaxationOfKAndEpsilon) { expectTheBarSettles({"0.8", true, ""}); }

// The nearest-wall epsilon with the example's layering and relaxation: the
// cells alone in their columns over the crest (5 cm) have wall terms some 500
// times their ties; their k and velocity fed each other and 5,000 outer
// iterations ended at a residual of 163.
TEST(ChannelBar, TheNearestWallEpsilonSettlesOverTheBarWithTheExamplesRelaxation) {
    expectTheBarSettles({"", false, "F 409 2 0.001\n"});
}

// The same on columns of 2.5 m: the films over the crest (6 cm, one cell
// each) swung between two states in every outer iteration for good, their
// velocity across the crest 0.65 and 1.04 m/s and their pressure 20 Pa below
// and above their neighbours' in turn (the residual of epsilon stayed at 73).
TEST(ChannelBar, TheNearestWallEpsilonSettlesOverTheBarOnColumnsHalfAsLong) {
    expectTheBarSettles({"", false, "F 409 2 0.001\n", true});
}
