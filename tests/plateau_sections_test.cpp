// The channel example over a plateau of the bed (the grid points i 19 to 23
// raised 0.3 m: a ramp up over the column at x 85 to 90 m, a flat top, a ramp
// down over x 110 to 115 m). The cell velocities the files show, and that
// the sediment takes its bed shear from, are the ones the face fluxes carry:
// every section of flat-bed columns carries the inflow by them, before the
// plateau, on its top and behind its falling edge. The momentum equations'
// own velocities, which "result.end" keeps, are 11.4 % (rigid lid) and 12.0 %
// (free surface) off behind the falling edge; the rising step alone is in
// flow_driver_options_test.cpp.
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

constexpr double Discharge = 40.0, ColumnWidth = 5.0;  // m3/s, m (across the channel)

struct PlateauCase {
    const char* name;
    const char* surface;  // the F 36 line; empty keeps the example's free surface
};
void PrintTo(const PlateauCase& c, std::ostream* os) { *os << c.name; }

class PlateauSections : public testing::TestWithParam<PlateauCase> {};

TEST_P(PlateauSections, CellVelocitiesCarryTheInflowThroughEveryFlatSection) {
    CaseDir dir;
    std::string control = copyExample(dir, "channel");
    control = setControlLine(control, "K 3 ", "K 3 0.8 0.8 0.8 0.2 0.5 0.5");
    control = setControlLine(control, "K 4 ", "K 4 1 1 1 5 1 1");
    if (*GetParam().surface) control = setControlLine(control, "F 36 ", GetParam().surface);
    // F 48 13: the cell list, written from the velocities the files show.
    dir.write("control", control + "F 206 1\nF 48 13\n");
    dir.write("koosurf", reshapedKoosurf(dir.read("koosurf"), [](int i, int, double& bed, double&) {
                  if (i >= 19 && i <= 23) bed += 0.3;
              }));

    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_NE(dir.read("zidido").find("Solution converged"), std::string::npos);

    std::vector<ResultCell> cells = readResultCells(dir);
    const std::vector<std::string> list = dir.lines("NagelPkt.dat");
    ASSERT_EQ(list.size(), cells.size());
    std::map<long, double> sections;  // x of the column centres (mm) -> m3/s
    for (std::size_t c = 0; c < cells.size(); ++c) {
        double x, y, z, u;
        ASSERT_EQ(std::sscanf(list[c].c_str(), "%lf %lf %lf %lf", &x, &y, &z, &u), 4) << list[c];
        sections[std::lround(cells[c].centre.x * 1000.0)] += u * (cells[c].top - cells[c].bottom) * ColumnWidth;
    }
    ASSERT_EQ(sections.size(), 40u);
    // The two ramp columns: their cells lean, so a vertical section does not
    // cut them as their heights say.
    sections.erase(87500);
    sections.erase(112500);
    for (const auto& [x, q] : sections) EXPECT_NEAR(q, Discharge, 0.01 * Discharge) << "x = " << x / 1000.0 << " m";
}

INSTANTIATE_TEST_SUITE_P(BedFeatures, PlateauSections,
                         testing::Values(PlateauCase{"rigid_lid", "F 36 0"}, PlateauCase{"free_surface", ""}),
                         [](const testing::TestParamInfo<PlateauCase>& info) { return std::string(info.param.name); });

}  // namespace
