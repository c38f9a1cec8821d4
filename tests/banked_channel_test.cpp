// The example channel with banks, as a user makes it from examples/channel:
// the bed of the outer lines of grid points (j 1 and 9) raised 1.5 m, above
// the water (dry), and of the lines beside them (j 2 and 8) 0.5 m, so that
// those points lie half as deep as the middle; 30 m3/s, the example's free
// surface. The bank points settle at the depth limit of the layering law
// (F 94 computed from the 5 m columns: 0.5 m), where their level count went
// from 2 to 8 and back at every regeneration and the flow never settled.
// Also the plain example with the bed-stacked columns of F 64 3, whose
// counts switched alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

constexpr double Discharge = 30.0, Dy = 5.0;

// The banked channel with the example's control and `lines` replacing theirs.
void writeBankedChannel(const CaseDir& dir, const std::vector<std::string>& lines) {
    std::string control = copyExample(dir, "channel");
    std::istringstream in(dir.read("koosurf"));
    std::ostringstream koosurf;
    int i = 0, j = 0;
    double x = 0, y = 0, bed = 0, level = 0;
    std::string row;
    while (std::getline(in, row)) {
        if (std::sscanf(row.c_str(), "%d %d %lf %lf %lf %lf", &i, &j, &x, &y, &bed, &level) != 6) continue;
        if (j == 1 || j == 9) bed += 1.5;
        if (j == 2 || j == 8) bed += 0.5;
        char out[160];
        std::snprintf(out, sizeof out, "%d %d %f %f %f %f\n", i, j, x, y, bed, level);
        koosurf << out;
    }
    dir.write("koosurf", koosurf.str());
    control = setControlLine(control, "F 237 1 ", "F 237 1 30.0");
    control = setControlLine(control, "F 237 2 ", "F 237 2 30.0");
    control = setControlLine(control, "F 2 ", "F 206 1");
    for (const std::string& line : lines) {
        const std::string key = line.substr(0, line.find(' ', 2) + 1);
        control = setControlLine(control, key, line);
    }
    dir.write("control", control + "F 2 YWM\n");
}

}  // namespace

// The default generator and the others whose counts switched alike (2, 7,
// 10, 12): the run converges, every cross-section carries the inflow (the
// cells' velocity times their cross-section: a bank cell's is its mean height
// times its width, exact for the straight slope of its corners), and no cell
// stands upside down.
TEST(BankedChannel, TheGeneratorsConvergeAndCarryTheInflow) {
    for (const char* generator : {"F 64 11", "F 64 2", "F 64 7", "F 64 10", "F 64 12"}) {
        CaseDir dir;
        writeBankedChannel(dir, {generator, "K 1 2500 2500"});
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << generator << "\n" << run.output;
        const std::string log = dir.read("zidido");
        EXPECT_NE(log.find("Solution converged"), std::string::npos) << generator << "\n" << run.output;

        std::map<long, double> sections;  // x of the cells' centres (mm) -> m3/s
        int cells = 0;
        for (const ResultCell& c : readResultCells(dir)) {
            EXPECT_GE(c.top - c.bottom, -1e-9) << generator << ": a cell at " << c.centre.x << " " << c.centre.y;
            sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * Dy;
            ++cells;
        }
        ASSERT_GT(cells, 0) << generator;
        EXPECT_EQ(sections.size(), 40u) << generator;
        // F 64 10 gives the bank cells a shape this measure takes less
        // exactly (its face fluxes carry the inflow to the digit there too;
        // the cells read 4 % high by the inlet, falling to 2 % downstream):
        // its cells are held to the 5 % the option sweep allows the cell
        // measure where a column's cell count changes.
        const double tolerance = std::string(generator) == "F 64 10" ? 0.05 : 0.01;
        for (const auto& [x, q] : sections)
            EXPECT_NEAR(q, Discharge, tolerance * Discharge) << generator << ": section at x " << x / 1000.0;
    }
}

// The stepped grid of F 64 9 takes the levels of the bank points (two levels:
// one layer) whole depths below the bed on the step beside the channel; a
// regeneration built a cell with its top below its bottom after 370
// iterations. It is refused before the first iteration, naming the data sets
// and a bank point; under a rigid lid it is not refused.
TEST(BankedChannel, TheSteppedGridIsRefusedBeforeTheRunWithAFreeSurface) {
    CaseDir dir;
    writeBankedChannel(dir, {"F 64 9", "K 1 600 600"});
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error in control file: the grid of F 64 9 takes the levels of grid point ("), std::string::npos)
        << log;
    EXPECT_NE(log.find("F 36 2"), std::string::npos);
    EXPECT_EQ(log.find("Iter: "), std::string::npos) << "refused before the first iteration";

    CaseDir lid;
    writeBankedChannel(lid, {"F 64 9", "F 36 0", "K 1 3 3"});
    const ProgramRun rigid = runProgram(FLOXA3_BATCH_PATH, lid.path());
    EXPECT_EQ(lid.read("zidido").find("Error in control file"), std::string::npos) << rigid.output;
    EXPECT_NE(lid.read("zidido").find("Iter: "), std::string::npos) << rigid.output;
}

// The plain example with the bed-stacked columns of F 64 3: its columns
// gained and lost up to 7 cells at every regeneration and the run never
// converged in 5,000 iterations. Now it converges and carries the inflow.
TEST(BankedChannel, ThePlainChannelWithBedStackedColumnsConverges) {
    CaseDir dir;
    std::string control = copyExample(dir, "channel");
    control = setControlLine(control, "F 64 ", "F 64 3");
    control = setControlLine(control, "K 1 ", "K 1 2500 2500");
    control = setControlLine(control, "F 2 ", "F 206 1");
    dir.write("control", control + "F 2 YWM\n");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(dir.read("zidido").find("Solution converged"), std::string::npos) << run.output;
    std::map<long, double> sections;
    for (const ResultCell& c : readResultCells(dir))
        sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * Dy;
    EXPECT_EQ(sections.size(), 40u);
    for (const auto& [x, q] : sections) EXPECT_NEAR(q, 40.0, 0.4) << "section at x " << x / 1000.0;
}
