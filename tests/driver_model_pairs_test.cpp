// The RNG model (F 24 1) with the coupled driver (F 170 1) and the driver of
// separate steps (F 328 1), and the layering of a channel whose water falls
// below its start depth. Each pair once converged (or ran on) to another
// flow than the main driver's: the coupled driver scaled the k production by
// 0.719 with the standard epsilon terms (the surface at 64 % of the bed slope
// on the example channel), the driver of separate steps relaxed k and epsilon
// by K 3 without the cautious limits (19 %, not converged). The layering held
// the depth scale of its deepest grid ever: the steep channel, whose surface
// rose in the first iterations before it fell, kept half its levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

struct Figures {
    double depth = 0.0, slope = 0.0;
    std::map<std::pair<long, long>, int> cellsPerColumn;  // column centre (mm) -> cells
};

// The mean depth of the columns of the middle 40 % of the reach and the fall
// of their water level (a least-squares line over the middle 60 %).
Figures figuresOf(const CaseDir& dir, double length) {
    std::map<std::pair<long, long>, std::pair<double, double>> columns;  // bottom, top
    Figures f;
    for (const ResultCell& c : readResultCells(dir)) {
        const std::pair<long, long> key{std::lround(c.centre.x * 1000.0), std::lround(c.centre.y * 1000.0)};
        auto [it, fresh] = columns.try_emplace(key, c.bottom, c.top);
        it->second.first = std::min(it->second.first, c.bottom);
        it->second.second = std::max(it->second.second, c.top);
        ++f.cellsPerColumn[key];
    }
    double sx = 0, sz = 0, sxx = 0, sxz = 0, depth = 0;
    int n = 0, m = 0;
    for (const auto& [key, level] : columns) {
        const double x = key.first / 1000.0, share = x / length;
        if (share >= 0.3 && share <= 0.7) depth += level.second - level.first, ++m;
        if (share < 0.2 || share > 0.8) continue;
        sx += x, sz += level.second, sxx += x * x, sxz += x * level.second, ++n;
    }
    f.depth = m > 0 ? depth / m : 0.0;
    f.slope = n > 1 ? -(n * sxz - sx * sz) / (n * sxx - sx * sx) : 0.0;
    return f;
}

Figures runReduced(const std::string& extra, const std::string& what) {
    CaseDir dir;
    EXPECT_TRUE(writeReducedExampleChannel(dir, 10.068, "F 206 0\n" + extra, "YWM"));
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.output;
    EXPECT_NE(dir.read("zidido").find("Solution converged"), std::string::npos) << what << "\n" << run.output;
    return figuresOf(dir, ReducedChannelColumnsI * ReducedChannelDx);
}

}  // namespace

// Each driver with the RNG model converges to the main driver's flow with
// that model: the surface slope within 5 % and the depth within 1 %.
TEST(DriverModelPairs, TheRngModelGivesTheMainDriversFlowWithEveryDriver) {
    const Figures main = runReduced("F 24 1\n", "F 24 1");
    ASSERT_GT(main.slope, 0.0);
    for (const char* driver : {"F 170 1", "F 328 1"}) {
        const std::string what = std::string("F 24 1 with ") + driver;
        const Figures pair = runReduced(std::string("F 24 1\n") + driver + "\n", what);
        EXPECT_NEAR(pair.slope / main.slope, 1.0, 0.05) << what << ": slope " << pair.slope << " against " << main.slope;
        EXPECT_NEAR(pair.depth / main.depth, 1.0, 0.01) << what << ": depth " << pair.depth << " against " << main.depth;
    }
}

// The example channel made 0.0027 steep, 0.7 m deep at the start and held
// at 0.7 m at the outlet, with the strain-rate model and the coupled driver:
// the water rises in the first iterations and settles at some 0.65 m. The
// columns kept 5 of their 10 cells (1,600 of 3,200) with the scale of the
// surge; now the deepest end with the 10 cells of G 1 (znumber 12) and every
// column with at least 8.
TEST(DriverModelPairs, AnEarlySurgeLeavesTheColumnsTheirLevels) {
    CaseDir dir;
    std::string control = copyExample(dir, "channel");
    control = setControlLine(control, "F 24 ", "F 24 17");
    control = setControlLine(control, "F 2 ", "F 206 0\nF 170 1\nF 2 YWM");
    dir.write("control", control);
    constexpr double Length = 200.0;
    dir.write("koosurf", reshapedKoosurf(dir.read("koosurf"), [&](int i, int, double& bed, double& level) {
                  bed = 10.0 + 0.0027 * (Length - (i - 1) * 5.0);
                  level = bed + 0.7;
              }));
    dir.write("timei", "H 0 -1 10.7\n");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(dir.read("zidido").find("Solution converged"), std::string::npos) << run.output;
    const Figures f = figuresOf(dir, Length);
    ASSERT_EQ(f.cellsPerColumn.size(), 320u);
    int most = 0, fewest = 1 << 30;
    for (const auto& [column, cells] : f.cellsPerColumn) most = std::max(most, cells), fewest = std::min(fewest, cells);
    EXPECT_EQ(most, 10);
    EXPECT_GE(fewest, 8);
}
