// A lake that starts out of balance comes to rest: a closed basin whose water
// starts tilted, with a hump on it, ends level under every surface algorithm
// that settles a lake, steady and with a time step. Still water has no
// residual, so a steady run must not end "converged" before its surface
// algorithm has moved the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"
#include "tests/support/example_case.h"

namespace {

// 6 x 4 columns of 1 m over a level bed at 1 m, no discharge group, the
// reference column at the east end; the start level 3 m with a tilt of 2 cm
// along x and a hump of 1 cm in the middle.
constexpr int ColumnsI = 6, ColumnsJ = 4;

double startLevel(double x, double y) {
    return 3.0 + 0.02 * (0.5 - x / ColumnsI) + 0.01 * std::exp(-((x - 3.0) * (x - 3.0) + (y - 2.0) * (y - 2.0)) / 2.0);
}

// The level of the lake at rest that holds the start volume: the mean of the
// columns' levels (each the mean of its corners; equal columns over a level
// bed).
double levelFromVolume() {
    double sum = 0.0;
    for (int i = 0; i < ColumnsI; ++i)
        for (int j = 0; j < ColumnsJ; ++j)
            sum += 0.25 * (startLevel(i, j) + startLevel(i + 1, j) + startLevel(i, j + 1) + startLevel(i + 1, j + 1));
    return sum / (ColumnsI * ColumnsJ);
}

void writeDisturbedLake(const CaseDir& dir, const std::string& options) {
    std::string koosurf;
    char line[200];
    for (int i = 1; i <= ColumnsI + 1; ++i)
        for (int j = 1; j <= ColumnsJ + 1; ++j) {
            const double x = i - 1.0, y = j - 1.0;
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, 1.0, startLevel(x, y));
            koosurf += line;
        }
    dir.write("koosurf", koosurf);
    std::snprintf(line, sizeof line, "G 1 %d %d 5 1\nF 91 %d 2\n", ColumnsI + 3, ColumnsJ + 3, ColumnsI + 1);
    dir.write("control", std::string("T disturbed lake\n") + line +
                             "F 64 11\nF 65 20000 60000 30000 100 100\nF 24 6\nF 105 1\nG 6 0 0 0 0.2 0.01\n"
                             "F 329 1 0 0 0 0 1 1\n" + options + "F 2 YWM\n");
}

// The highest point of every point column of the 3-D ParaView file: the
// water level at each grid point.
std::map<std::pair<long, long>, double> pointLevels(const CaseDir& dir) {
    std::istringstream vtk(dir.read("ParaView3U.vtk"));
    std::string word;
    std::map<std::pair<long, long>, double> levels;
    while (vtk >> word) {
        if (word != "POINTS") continue;
        int n = 0;
        vtk >> n >> word;
        for (int k = 0; k < n; ++k) {
            double x = 0, y = 0, z = 0;
            vtk >> x >> y >> z;
            const auto key = std::make_pair(std::lround(1000.0 * x), std::lround(1000.0 * y));
            const auto it = levels.find(key);
            levels[key] = it == levels.end() ? z : std::max(it->second, z);
        }
        break;
    }
    return levels;
}

struct LakeRow {
    const char* name;
    const char* options;
    bool keepsVolume = false;  // the algorithm moves the columns by the water they gain
    // With a time step the algorithm brings the lake to the reference
    // column's start level, not to the level of its volume: the water it
    // loses (0.3 of 48 m3) fails the end gate's water balance, and the files
    // still hold the level lake.
    bool losesWater = false;
};

class DisturbedLake : public ::testing::TestWithParam<LakeRow> {};

TEST_P(DisturbedLake, ComesToRestLevel) {
    const LakeRow& row = GetParam();
    CaseDir dir;
    writeDisturbedLake(dir, row.options);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, row.losesWater ? 2 : 0) << run.output << dir.read("zidido");
    if (row.losesWater) {
        EXPECT_NE(dir.read("zidido").find("End check after letter W: the water balance does not close: the reach "
                                          "holds"),
                  std::string::npos)
            << dir.read("zidido");
        // The lake's level from the start volume lies above the reference
        // column's start level, where these end.
        EXPECT_GT(levelFromVolume() - startLevel(ColumnsI, 1.0), 0.005);
    }
    const bool steady = std::string(row.options).find("F 33") == std::string::npos;
    if (steady) {
        EXPECT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    }
    const auto levels = pointLevels(dir);
    ASSERT_EQ(levels.size(), static_cast<size_t>((ColumnsI + 1) * (ColumnsJ + 1)));
    double low = 1e30, high = -1e30;
    for (const auto& [xy, z] : levels) {
        ASSERT_TRUE(std::isfinite(z));
        low = std::min(low, z);
        high = std::max(high, z);
    }
    std::printf("%s: levels %.5f to %.5f m (the start spans 2.5 cm; its volume gives %.5f m)\n", row.name, low, high,
                levelFromVolume());
    EXPECT_LT(high - low, 0.001);
    if (row.keepsVolume) {
        EXPECT_NEAR(low, levelFromVolume(), 0.001);
        EXPECT_NEAR(high, levelFromVolume(), 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SurfaceAlgorithms, DisturbedLake,
    ::testing::Values(LakeRow{"steady_F36_2", "F 36 2\nK 1 3000 3000\n"},
                      LakeRow{"steady_F36_7", "F 36 7\nK 1 3000 3000\n"},
                      LakeRow{"steady_F36_8", "F 36 8\nK 1 3000 3000\n"},
                      LakeRow{"steady_F36_9", "F 36 9\nK 1 3000 3000\n"},
                      LakeRow{"steps_F36_2", "F 36 2\nF 33 1 5\nK 1 300 300\n", true},
                      // 7, 8 and 9 read the levels from the pressure, which
                      // carries no storage, but in a lake their levels are
                      // held to the water it holds: they brought it to the
                      // reference column's start level and lost 0.3 of 48 m3.
                      LakeRow{"steps_F36_7", "F 36 7\nF 33 1 5\nK 1 300 300\n", true},
                      LakeRow{"steps_F36_8", "F 36 8\nF 33 1 5\nK 1 300 300\n", true},
                      LakeRow{"steps_F36_9", "F 36 9\nF 33 1 5\nK 1 300 300\n", true},
                      LakeRow{"steps_F36_50", "F 36 50\nF 33 1 5\nK 1 300 300\n", true}),
    [](const ::testing::TestParamInfo<LakeRow>& info) { return std::string(info.param.name); });

// The four-neighbour equations weigh the neighbours by the flow: a lake keeps
// the shape it starts with, and the run says so before it starts.
TEST(DisturbedLakeNotes, FourNeighbourEquationsSayALakeKeepsItsShape) {
    for (const char* f36 : {"4", "21"}) {
        SCOPED_TRACE(f36);
        CaseDir dir;
        writeDisturbedLake(dir, std::string("F 36 ") + f36 + "\nK 1 20 20\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
        EXPECT_NE(dir.read("zidido").find("a lake keeps the shape it starts with"), std::string::npos)
            << dir.read("zidido");
    }
}

// 7, 8, and 9 without F 323 1 may leave a closed basin tilted (the example
// channel closed at both ends keeps 2.4 to 2.5 cm of a 5 cm step, 7 and 8
// with their stage of F 323 1 all of it): a run with
// a time step says so before it starts, and neither 9 with F 323 1 nor one
// through which water flows does.
TEST(DisturbedLakeNotes, NeighbourLevelsWithoutTheCompactStageSayABasinMayStayTilted) {
    struct Row {
        const char* lines;
        const char* note;  // nullptr: no tilt note
    };
    const char* nine = "Note: F 36 9 without F 323 1 may leave a closed basin tilted";
    for (const Row& row : {Row{"F 36 9\n", nine}, Row{"F 36 9\nF 323 1\n", nullptr},
                           Row{"F 36 7\n", "Note: F 36 7 may leave a closed basin tilted"},
                           Row{"F 36 8\n", "Note: F 36 8 may leave a closed basin tilted"},
                           Row{"F 36 7\nF 323 1\n", "keeps all 5 cm with F 323 1"}}) {
        SCOPED_TRACE(row.lines);
        CaseDir dir;
        writeDisturbedLake(dir, std::string(row.lines) + "F 33 1 5\nK 1 2 2\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
        const std::string log = dir.read("zidido");
        EXPECT_EQ(log.find("may leave a closed basin tilted") != std::string::npos, row.note != nullptr) << log;
        if (row.note) {
            EXPECT_NE(log.find(row.note), std::string::npos) << log;
        }
    }
    for (const char* f36 : {"F 36 9", "F 36 7"}) {
        SCOPED_TRACE(f36);
        CaseDir channel;
        std::string control = copyExample(channel, "channel");
        control = setControlLine(control, "F 36 ", std::string(f36) + "\nF 33 1 5");
        control = setControlLine(control, "K 1 ", "K 1 2 2");
        channel.write("control", control);
        channel.write("timei", "H 0 -1 11.0\n");
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, channel.path());
        EXPECT_EQ(run.exitCode, 0) << run.output << channel.read("zidido");
        EXPECT_EQ(channel.read("zidido").find("may leave a closed basin tilted"), std::string::npos);
    }
}

}  // namespace
