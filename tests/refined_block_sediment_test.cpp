// A sediment run with a refined block (F 130), as a user runs it with
// floxa3-batch: the flume examples widened to 4 m so that a block and its
// ring fit, with the block in the middle. The bed of the grid the run ends on
// must hold the mass the balance booked into it. The ring's outer coarse
// points and the block's points lying on them each moved with the columns of
// their own block only, and the next grid gave the block's copies the coarse
// level: the widened deposition flume's grid held 1.1 % less than was booked.
// The bed is measured here from the cells of the written grid ("unstruc"),
// each bottom cell's plan area times the mean rise of its bed corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

namespace fs = std::filesystem;

constexpr double StartBed = 10.0;
constexpr double SolidMass = 0.6 * 1000.0 * 2.65;  // kg of a m3 of bed (F 26, F 11)

// The flume 10 m by 4 m in points 0.5 m apart, flat bed, water 0.3 m deep.
std::string widenedKoosurf() {
    std::string text;
    char line[96];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 9; ++j) {
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, 0.5 * (i - 1), 0.5 * (j - 1), StartBed,
                          10.3);
            text += line;
        }
    return text;
}

// The volume (m3) between the bed of the grid in "unstruc" and the start
// bed: the cells with no cell below them, each by the plan area of its four
// lower corners (ordered around their centre) times their mean level.
double gridBedVolume(const CaseDir& dir) {
    std::istringstream in(dir.read("unstruc"));
    int version = 0, cells = 0, faces = 0, blocks = 0, a = 0, b = 0, c = 0, points = 0;
    in >> version >> cells >> faces >> blocks >> a >> b >> c >> points;
    if (!in || points < 1 || cells < 1) return NAN;
    std::vector<std::array<double, 3>> p(static_cast<size_t>(points) + 1);
    for (int n = 1; n <= points; ++n) in >> p[n][0] >> p[n][1] >> p[n][2];
    double volume = 0.0;
    for (int n = 1; n <= cells; ++n) {
        int v[20];
        for (int& x : v) in >> x;
        if (!in) return NAN;
        if (v[18] != 0) continue;  // a cell below: not on the bed
        std::array<std::array<double, 3>, 8> corner;
        for (int k = 0; k < 8; ++k) corner[k] = p.at(static_cast<size_t>(v[k]));
        // The lower of the two points over each plan position.
        std::sort(corner.begin(), corner.end());
        std::array<std::array<double, 3>, 4> bed;
        for (int k = 0; k < 4; ++k) bed[k] = corner[2 * k][2] <= corner[2 * k + 1][2] ? corner[2 * k] : corner[2 * k + 1];
        double cx = 0, cy = 0, z = 0;
        for (const auto& q : bed) cx += q[0] / 4, cy += q[1] / 4, z += q[2] / 4;
        std::sort(bed.begin(), bed.end(), [&](const auto& l, const auto& r) {
            return std::atan2(l[1] - cy, l[0] - cx) < std::atan2(r[1] - cy, r[0] - cx);
        });
        double area = 0.0;
        for (int k = 0; k < 4; ++k) {
            const auto& s = bed[k];
            const auto& t = bed[(k + 1) % 4];
            area += 0.5 * (s[0] * t[1] - t[0] * s[1]);
        }
        volume += std::fabs(area) * (z - StartBed);
    }
    return volume;
}

// Row 0 of the last continuity table and the suspended mass at the start.
struct Booked {
    double inflow = NAN, outflow = NAN, suspended = NAN, start = NAN, layers = NAN;
};

Booked readBooked(const std::vector<std::string>& log) {
    Booked k;
    bool next = false;
    for (const std::string& line : log) {
        std::sscanf(line.c_str(), "Suspended sediment at the start: %lg kg", &k.start);
        if (line.rfind("Size   Inflow (kg)", 0) == 0) {
            next = true;
            continue;
        }
        int size = -1;
        double in = 0, out = 0, susp = 0, layers = 0;
        if (next && std::sscanf(line.c_str(), " %d %lg %lg %lg %lg", &size, &in, &out, &susp, &layers) == 5 &&
            size == 0)
            k = {in, out, susp, k.start, layers};
        next = false;
    }
    return k;
}

struct FlumeCase {
    const char* variant;
    double sign;  // +1: the bed rises, -1: it falls
};

TEST(RefinedBlockSediment, TheGridsBedHoldsTheMassTheBalanceBooked) {
    for (const FlumeCase& f : {FlumeCase{"deposition", 1.0}, FlumeCase{"erosion", -1.0}}) {
        SCOPED_TRACE(f.variant);
        CaseDir dir;
        const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / f.variant;
        fs::copy_file(source / "control", dir.path() / "control");
        std::string control = dir.read("control");
        control = setControlLine(control, "G 1 ", "G 1 23 40 10 1");
        control = setControlLine(control, "F 65 ", "F 65 40000 120000 60000 100 1000");
        // The example's discharge per metre of width.
        control = setControlLine(control, "F 237 1 ", "F 237 1 0.6");
        control = setControlLine(control, "F 237 2 ", "F 237 2 0.6");
        control = setControlLine(control, "F 206 ", "F 206 1");
        control = setControlLine(control, "F 2 ", "F 130 8 10 4 6\nF 2 YSH");
        dir.write("control", control);
        dir.write("koosurf", widenedKoosurf());
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const Booked k = readBooked(dir.lines("zidido"));
        ASSERT_FALSE(std::isnan(k.inflow) || std::isnan(k.start)) << "no continuity table";
        const double through = std::max(k.inflow, k.outflow);
        ASSERT_GT(through, 100.0) << "hardly any sediment moved";
        const double booked = k.inflow - k.outflow - (k.suspended - k.start);
        EXPECT_GT(f.sign * booked, 0.05 * through);
        // The layers booked what the transport left.
        EXPECT_NEAR(k.layers, booked, 1e-4 * through);
        // The grid's bed holds it, to 0.01 % of what passed, as a grid
        // without a block does.
        const double grid = gridBedVolume(dir) * SolidMass;
        ASSERT_FALSE(std::isnan(grid)) << "no grid in unstruc";
        EXPECT_NEAR(grid, booked, 1e-4 * through) << "booked " << booked << " kg, the grid's bed " << grid << " kg";
    }
}

}  // namespace
