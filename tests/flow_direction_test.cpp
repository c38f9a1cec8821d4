// A case turned in plan computes the same flow as the case itself: the
// channel and the erosion flume with their "koosurf" coordinates turned about
// the origin, under a fixed surface and with the free surface. The outflow of
// still water once left by the faces' x projection only: an outlet facing
// north or west let nothing out at the first iteration, and a run under a
// fixed surface (every sediment run) stopped there with "Error in continuity"
// and the whole inflow as its defect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// The case's "koosurf" with every point turned by `degrees` about the origin
// (counter-clockwise); quarter turns are exact.
void turnKoosurf(const CaseDir& dir, int degrees) {
    const double a = degrees * Pi / 180.0;
    double c = std::cos(a), s = std::sin(a);
    if (degrees % 90 == 0) c = std::round(c), s = std::round(s);
    std::istringstream in(dir.read("koosurf"));
    std::string row, out;
    int i = 0, j = 0;
    double x = 0, y = 0, bed = 0, level = 0;
    while (std::getline(in, row)) {
        if (std::sscanf(row.c_str(), "%d %d %lf %lf %lf %lf", &i, &j, &x, &y, &bed, &level) != 6) continue;
        char line[200];
        std::snprintf(line, sizeof line, "%d %d %.9f %.9f %f %f\n", i, j, c * x - s * y, s * x + c * y, bed, level);
        out += line;
    }
    dir.write("koosurf", out);
}

// The finished run's cells with their velocities turned back by `degrees`.
std::vector<ResultCell> runAndTurnBack(const CaseDir& dir, int degrees, const std::string& what) {
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.output;
    const std::string log = dir.read("zidido");
    EXPECT_EQ(log.find("Error in continuity"), std::string::npos) << what << "\n" << log;
    std::vector<ResultCell> cells = readResultCells(dir);
    const double a = -degrees * Pi / 180.0;
    for (ResultCell& cell : cells) {
        const double u = cell.u, v = cell.v;
        cell.u = std::cos(a) * u - std::sin(a) * v;
        cell.v = std::sin(a) * u + std::cos(a) * v;
    }
    return cells;
}

// Cell by cell (the grid numbers its cells by the grid lines, not by the
// coordinates) the same velocities and levels.
void expectSameFlow(const std::vector<ResultCell>& base, const std::vector<ResultCell>& turned, double velocity,
                    const std::string& what) {
    ASSERT_FALSE(base.empty()) << what;
    ASSERT_EQ(turned.size(), base.size()) << what;
    double du = 0.0, dz = 0.0;
    for (std::size_t k = 0; k < base.size(); ++k) {
        du = std::max({du, std::fabs(turned[k].u - base[k].u), std::fabs(turned[k].v - base[k].v)});
        dz = std::max({dz, std::fabs(turned[k].top - base[k].top), std::fabs(turned[k].bottom - base[k].bottom)});
    }
    EXPECT_LT(du, velocity) << what << ": largest velocity difference (m/s)";
    EXPECT_LT(dz, 1e-6) << what << ": largest level difference (m)";
}

struct Turn {
    int degrees;
    const char* surface;  // the F 36 line
};

}  // namespace

// The reduced example channel (100 m x 20 m, 20 m3/s, the example's settings)
// flowing east, north, west, south and north-east, under a fixed surface and
// with the free surface: every turned run converges to the flow of the
// unturned one. Quarter turns give it to rounding; 45 degrees, whose grid
// coordinates are rounded, within 1e-5 m/s.
TEST(FlowDirection, TheTurnedChannelComputesTheSameFlow) {
    const std::vector<Turn> turns = {{90, "F 36 0"}, {180, "F 36 0"}, {270, "F 36 0"},
                                     {45, "F 36 0"}, {90, "F 36 2"}, {180, "F 36 2"}};
    for (const char* surface : {"F 36 0", "F 36 2"}) {
        CaseDir baseDir;
        ASSERT_TRUE(writeReducedExampleChannel(baseDir, 10.068, "F 206 1\n" + std::string(surface) + "\n", "YWM"));
        const std::vector<ResultCell> base = runAndTurnBack(baseDir, 0, surface);
        EXPECT_NE(baseDir.read("zidido").find("Solution converged"), std::string::npos) << surface;
        for (const Turn& turn : turns) {
            if (std::string(turn.surface) != surface) continue;
            const std::string what = std::string(surface) + " turned by " + std::to_string(turn.degrees);
            CaseDir dir;
            ASSERT_TRUE(writeReducedExampleChannel(dir, 10.068, "F 206 1\n" + std::string(surface) + "\n", "YWM"));
            turnKoosurf(dir, turn.degrees);
            const std::vector<ResultCell> turned = runAndTurnBack(dir, turn.degrees, what);
            EXPECT_NE(dir.read("zidido").find("Solution converged"), std::string::npos) << what;
            expectSameFlow(base, turned, turn.degrees % 90 == 0 ? 1e-9 : 1e-5, what);
        }
    }
}

// The erosion flume (a sediment run, whose water flow has a fixed surface)
// flowing north and west: the same flow and the same bed after its 100 s.
TEST(FlowDirection, TheTurnedErosionFlumeErodesTheSameBed) {
    CaseDir baseDir;
    baseDir.write("control", setControlLine(copyExample(baseDir, "flume/erosion"), "F 2 ", "F 206 1\nF 2 YS"));
    const std::vector<ResultCell> base = runAndTurnBack(baseDir, 0, "flume");
    for (int degrees : {90, 180}) {
        const std::string what = "flume turned by " + std::to_string(degrees);
        CaseDir dir;
        dir.write("control", setControlLine(copyExample(dir, "flume/erosion"), "F 2 ", "F 206 1\nF 2 YS"));
        turnKoosurf(dir, degrees);
        expectSameFlow(base, runAndTurnBack(dir, degrees, what), 1e-9, what);
    }
}
