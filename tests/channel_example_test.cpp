// The channel example as a user runs it: a small variant of examples/channel
// (a straight channel with a sloping rough bed, k-epsilon and the default free
// surface) run by the batch program, and the physics checked from the files
// it wrote: the log "zidido", the result file "result.end" (cell velocities
// in cell order) and the ParaView 3-D file "ParaView3U.vtk" (the grid points
// and the cells' corners in the same cell order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"
#include "tests/support/result_cells.h"
#include "tests/support/sloped_channel.h"

namespace {

using Cell = ResultCell;

// The cells of the 3-D file with their velocity from the result file.
std::vector<Cell> readCells(const CaseDir& dir) {
    int found = 0;
    std::vector<Cell> cells = readResultCells(dir, &found);
    EXPECT_EQ(found, static_cast<int>(cells.size())) << "every cell of the 3-D file has a velocity";
    return cells;
}

// The cells of the vertical column whose centre is nearest (x, y), from the
// bed up.
std::vector<Cell> columnNear(const std::vector<Cell>& cells, double x, double y) {
    double best = 1e300;
    for (const Cell& c : cells) best = std::min(best, std::hypot(c.centre.x - x, c.centre.y - y));
    std::vector<Cell> column;
    for (const Cell& c : cells)
        if (std::hypot(c.centre.x - x, c.centre.y - y) < best + 1e-3) column.push_back(c);
    std::sort(column.begin(), column.end(), [](const Cell& a, const Cell& b) { return a.centre.z < b.centre.z; });
    return column;
}

// The six residuals of the result file's header.
std::vector<double> writtenResiduals(const CaseDir& dir) {
    std::istringstream result(dir.read("result.end"));
    std::string line;
    while (std::getline(result, line)) {
        double r[6];
        if (std::sscanf(line.c_str(), "Residuals: %lf %lf %lf %lf %lf %lf", &r[0], &r[1], &r[2], &r[3], &r[4],
                        &r[5]) == 6)
            return std::vector<double>(r, r + 6);
    }
    return {};
}

// The continuity defect of the whole grid and the largest of a cell (kg/s),
// of the last iteration the log reports.
struct Continuity {
    double total = NAN, largest = NAN;
};
Continuity lastContinuity(const CaseDir& dir) {
    Continuity last;
    for (const std::string& line : dir.lines("zidido")) {
        double total = 0, largest = 0;
        if (std::sscanf(line.c_str(), "Cont: %lf, DefMax: %lf", &total, &largest) == 2) last = {total, largest};
    }
    return last;
}

}  // namespace

// A 120 m long, 10 m wide channel with a bed slope of 0.001, ks 0.05 m and
// 12 m3/s; the outlet holds about the uniform depth. From the written files:
// the run converged, the water is conserved, and in the middle reach the depth
// is that of uniform flow and the velocity follows the logarithmic law for
// the computed depth and water-surface slope.
TEST(ChannelExample, SmallVariantReachesUniformFlowInTheWrittenFiles) {
    CaseDir dir;
    SlopedChannel channel;
    const double q = channel.discharge / channel.width;
    const double uniformDepth = logLawDepth(q, channel.slope, channel.ks);
    channel.outletLevel = channel.outletBed + 0.98 * uniformDepth;
    // F 1 D reports the continuity defect of every iteration; F 329 asks for
    // the ParaView files, as in the example.
    channel.extra = "F 24 0\nF 1 D\nK 1 3000 3000\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\n"
                    "F 329 1 0 0 0 0 1 1\n";
    channel.letters = "YWM";
    writeSlopedChannel(dir, channel);

    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    const std::vector<double> residuals = writtenResiduals(dir);
    ASSERT_EQ(residuals.size(), 6u) << dir.read("result.end").substr(0, 400);
    for (double r : residuals) EXPECT_LT(r, 0.001);

    const double inflow = 1000.0 * channel.discharge;  // kg/s
    const Continuity continuity = lastContinuity(dir);
    ASSERT_FALSE(std::isnan(continuity.total)) << "the log reports the continuity defect";
    EXPECT_LT(std::fabs(continuity.total), 1e-6 * inflow);
    EXPECT_LT(std::fabs(continuity.largest), 1e-6 * inflow) << "the largest defect of a cell";

    const std::vector<Cell> cells = readCells(dir);
    ASSERT_FALSE(cells.empty());
    // Column centres in the middle of the channel, in its middle reach.
    const double dx = channel.length / channel.columnsI, dy = channel.width / channel.columnsJ;
    const double y = (channel.columnsJ / 2 + 0.5) * dy;
    const double xa = (std::floor(0.35 * channel.columnsI) + 0.5) * dx, xb = (std::floor(0.7 * channel.columnsI) + 0.5) * dx;
    const std::vector<Cell> upstream = columnNear(cells, xa, y), profile = columnNear(cells, xb, y);
    ASSERT_EQ(static_cast<int>(profile.size()), channel.levels);
    ASSERT_EQ(static_cast<int>(upstream.size()), channel.levels);

    const double bed = profile.front().bottom, surface = profile.back().top;
    const double h = surface - bed;
    const double slope =
        (upstream.back().top - surface) / (profile.front().centre.x - upstream.front().centre.x);
    const double ustar = std::sqrt(Gravity * h * slope);

    double mean = 0.0;
    std::printf("depth %.4f m, uniform-flow depth %.4f m, surface slope %.6f, |continuity defect| / inflow %.2g\n",
                h, uniformDepth, slope, std::fabs(continuity.total) / inflow);
    std::printf("  z/h    u/u*  log law\n");
    for (const Cell& c : profile) {
        const double z = c.centre.z - bed;
        const double computed = c.u / ustar, law = std::log(30.0 * z / channel.ks) / 0.4;
        std::printf("%6.3f %7.3f %7.3f\n", z / h, computed, law);
        mean += c.u * (c.top - c.bottom) / h;
        if (z / h < 0.1 || z / h > 0.9) continue;
        EXPECT_NEAR(computed / law, 1.0, 0.05) << "z/h = " << z / h;
    }
    const double logMean = ustar / 0.4 * std::log(11.0 * h / channel.ks);
    std::printf("depth-mean velocity %.4f m/s, log law %.4f m/s\n", mean, logMean);
    // k-epsilon's profile runs above the pure log law in the upper half
    // (the law has no wake): its depth mean lies about 4 % above the law's.
    // The outlet that passes on what reaches it leaves the reach a surface
    // slope 0.7 % below the bed slope, as the outlet held above the uniform
    // depth should, where the by-area outlet drew it 0.7 % above; u* from
    // that slope puts the ratio at 1.0404, against 1.0396 before.
    EXPECT_NEAR(mean / logMean, 1.0, 0.045);
    EXPECT_NEAR(h / uniformDepth, 1.0, 0.05);
    EXPECT_NEAR(slope / channel.slope, 1.0, 0.05);
    EXPECT_NEAR(mean * h, q, 0.01 * q) << "the centre column carries the discharge per unit width";

    // Every cross-section of cells carries the discharge.
    std::map<long, double> sections;
    for (const Cell& c : cells) sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * dy;
    ASSERT_EQ(static_cast<int>(sections.size()), channel.columnsI);
    for (const auto& [x, discharge] : sections)
        EXPECT_NEAR(discharge, channel.discharge, 0.01 * channel.discharge) << "x = " << x / 1000.0;
}
