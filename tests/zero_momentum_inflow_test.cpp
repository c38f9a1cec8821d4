// An inflow that brings its mass but no momentum (F 366 1), on a reduced copy
// of the channel example run through the batch program: 20 x 4 columns of
// 5 m, 20 m3/s. The water enters at rest and the inflow column accelerates
// it, by a pressure step of about rho u^2 / 2 to the second column; every
// section of cells still carries the inflow by its cell velocities, the
// first two included. Before, the step sat between the inflow column and the
// second one at its full rho u^2, the second column's centred difference
// took half of it, and the first two columns carried 88 % and 112 % of the
// inflow (35.1 and 44.9 m3/s on the example) while the face fluxes carried
// all of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/result_cells.h"

namespace {

constexpr int ColumnsI = ReducedChannelColumnsI, ColumnsJ = ReducedChannelColumnsJ;
constexpr double Dx = ReducedChannelDx, Dy = ReducedChannelDy, Discharge = ReducedChannelDischarge;  // m, m3/s

// The example's control on the reduced grid with `extra` lines, and its
// "koosurf": the example's bed slope and water level.
void writeCase(const CaseDir& dir, const std::string& extra) {
    ASSERT_TRUE(writeReducedExampleChannel(dir, 10.136, extra, "YWM")) << "examples/channel/control";
}

struct Flow {
    bool converged = false;
    std::vector<ResultCell> cells;
    std::vector<double> pressure;  // of each cell, from "result.end"
};

Flow run(const std::string& extra) {
    CaseDir dir;
    writeCase(dir, extra);
    Flow flow;
    EXPECT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0);
    flow.converged = dir.read("zidido").find("Solution converged") != std::string::npos;
    if (!dir.exists("ParaView3U.vtk")) return flow;
    flow.cells = readResultCells(dir);
    for (const std::string& line : dir.lines("result.end")) {
        if (line.rfind("C ", 0) != 0) continue;
        std::istringstream fields(line.substr(2));
        int c = 0;
        double u, v, w, k, e, p;
        if (fields >> c >> u >> v >> w >> k >> e >> p && c == static_cast<int>(flow.pressure.size()) + 1)
            flow.pressure.push_back(p);
    }
    return flow;
}

// What each section of cells (by the centres' x) carries: the cells'
// velocity times their height and width; and their mean pressure and height.
struct Section {
    double discharge = 0.0, area = 0.0, pressure = 0.0, top = 0.0;
    int cells = 0;
};
std::map<long, Section> sections(const Flow& flow) {
    std::map<long, Section> out;
    for (std::size_t k = 0; k < flow.cells.size(); ++k) {
        const ResultCell& c = flow.cells[k];
        Section& s = out[std::lround(c.centre.x * 1000.0)];
        s.discharge += c.u * (c.top - c.bottom) * Dy;
        s.area += (c.top - c.bottom) * Dy;
        if (k < flow.pressure.size()) s.pressure += flow.pressure[k];
        s.top = std::max(s.top, c.top);
        ++s.cells;
    }
    for (auto& [x, s] : out) s.pressure /= std::max(s.cells, 1);
    return out;
}

struct Surface {
    const char* name;
    const char* lines;
};
void PrintTo(const Surface& s, std::ostream* os) { *os << s.name; }

class ZeroMomentumInflow : public testing::TestWithParam<Surface> {};

// Every section, the inflow column and the next first, carries the inflow to
// 1 % by its cell velocities; the inflow column stands above the second by
// the pressure that gives the water entering at rest its velocity, about
// rho u^2 / 2 (the momentum it leaves through its downstream face, rho u^2
// per area, over the half of the column between the inflow face and its
// centre), where before it stood rho u^2 above.
TEST_P(ZeroMomentumInflow, FirstColumnsCarryTheInflowByTheirCellVelocities) {
    const Flow flow = run(std::string(GetParam().lines) + "F 366 1\n");
    ASSERT_TRUE(flow.converged);
    ASSERT_EQ(flow.pressure.size(), flow.cells.size());
    const std::map<long, Section> s = sections(flow);
    ASSERT_EQ(static_cast<int>(s.size()), ColumnsI);
    for (const auto& [x, section] : s)
        EXPECT_NEAR(section.discharge, Discharge, 0.01 * Discharge) << "x = " << x / 1000.0 << " m";
    const Section& first = s.begin()->second;
    const Section& second = std::next(s.begin())->second;
    const double u = Discharge / second.area;
    const double half = 0.5 * 1000.0 * u * u;  // Pa
    EXPECT_NEAR(first.pressure - second.pressure, half, 0.3 * half)
        << "the inflow column " << first.pressure << " Pa, the second " << second.pressure << " Pa";
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ZeroMomentumInflow,
                         testing::Values(Surface{"FreeSurface", ""}, Surface{"RigidLid", "F 36 0\n"}),
                         [](const testing::TestParamInfo<Surface>& p) { return std::string(p.param.name); });

// The flow beyond the inflow column is that of an inflow with its momentum:
// the depth of the middle of the channel within 1 % of the default's, and
// the water level of the inflow column above it by about u^2 / 2g (the
// pressure step of the water entering at rest).
TEST(ZeroMomentumInflowFlow, BeyondTheInflowColumnIsTheDefaults) {
    const Flow with = run("F 366 1\n");
    const Flow without = run("");
    ASSERT_TRUE(with.converged);
    ASSERT_TRUE(without.converged);
    const std::map<long, Section> a = sections(with), b = sections(without);
    ASSERT_EQ(a.size(), b.size());
    const long middle = std::lround(0.5 * ColumnsI * Dx * 1000.0 + 2500.0);
    ASSERT_TRUE(a.count(middle) && b.count(middle));
    EXPECT_NEAR(a.at(middle).area / b.at(middle).area, 1.0, 0.01);
    const double u = Discharge / b.begin()->second.area;
    const double head = u * u / (2.0 * 9.81);
    EXPECT_NEAR(a.begin()->second.top - b.begin()->second.top, head, 0.5 * head);
}

}  // namespace
