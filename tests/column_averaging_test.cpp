// The averaging of the momentum coefficient over thin columns (F 327 1) on
// the example channel, whose every column is thin by its rule (a bottom cell
// of 8.7 cm under a 5 m x 5 m face). The corrections of the pressure and
// of the velocities took the column's mean instead of each cell's own
// coefficient and the flow diverged after 56 outer iterations, under the
// free surface and under a fixed lid alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

std::vector<ResultCell> runChannel(const CaseDir& dir, const std::string& extra, const char* surface,
                                   std::string* log, int* exitCode) {
    std::string control = copyExample(dir, "channel");
    control = setControlLine(control, "F 36 ", surface);
    control = setControlLine(control, "F 2 ", "F 206 1");
    dir.write("control", control + extra + "F 2 YWM\n");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    *exitCode = run.exitCode;
    *log = dir.read("zidido");
    return run.exitCode == 0 ? readResultCells(dir) : std::vector<ResultCell>{};
}

}  // namespace

// The averaged channel converges to a river's flow: every cross-section
// carries the 40 m3/s within 1 % by the cells' velocities times their
// sections, no cross flow, the velocities a river's; and the averaging acts
// (the flow differs from the one computed without it).
TEST(ColumnAveraging, TheExampleChannelConvergesWithTheAveragedCoefficient) {
    for (const char* surface : {"F 36 2", "F 36 0"}) {
        SCOPED_TRACE(surface);
        CaseDir averaged, plain;
        std::string log, plainLog;
        int code = -1, plainCode = -1;
        const std::vector<ResultCell> cells = runChannel(averaged, "F 327 1\n", surface, &log, &code);
        const std::vector<ResultCell> without = runChannel(plain, "", surface, &plainLog, &plainCode);
        ASSERT_EQ(code, 0) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        ASSERT_EQ(plainCode, 0);
        EXPECT_EQ(log.find("F 327 1 has no effect"), std::string::npos);
        ASSERT_EQ(cells.size(), without.size());
        ASSERT_FALSE(cells.empty());
        std::map<long, double> sections;  // x of the cells' centres (mm) -> m3/s
        double fastest = 0.0, cross = 0.0, change = 0.0;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            const ResultCell& c = cells[k];
            // The example's columns are 5 m wide.
            sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * 5.0;
            fastest = std::max(fastest, std::hypot(c.u, c.v));
            cross = std::max(cross, std::fabs(c.v));
            change = std::max(change, std::fabs(c.u - without[k].u));
        }
        EXPECT_LT(fastest, 1.5);
        EXPECT_LT(cross, 0.05);
        EXPECT_GT(change, 1e-6) << "the averaging changed nothing";
        EXPECT_FALSE(sections.empty());
        for (const auto& [x, q] : sections) EXPECT_NEAR(q, 40.0, 0.4) << "section at x " << x / 1000.0;
    }
}
