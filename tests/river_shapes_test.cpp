// River shapes made from the example channel as a user makes them, run with
// the example's control (the README's settings but its epsilon line): a trapezoid
// whose bank lines rise out of the water, a side bar sloping up to a dry
// wall and a bar in mid-channel that the water just overtops. Their bank
// columns hold cells of one to five centimetres beside deep columns; the
// first pressure corrections drove those cells at 8 to 35 m/s and the first
// two runs diverged after four outer iterations. The bar's film of one-cell
// columns had nothing holding its vertical velocity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"
#include "tests/support/result_cells.h"

namespace {

// The example's bed slope: 0.136 m over 200 m, the outlet bed at 10.0.
constexpr double BedSlope = 0.00068;

struct Shape {
    const char* name;
    int pointsJ;            // grid points across
    double dy;              // m between them
    double discharge;       // m3/s
    std::function<double(int i, int j)> raise;  // bed raised at point (i, j), m
    // The sections measured, by x (m): a cell whose bottom rises along the
    // flow carries more or less than its velocity times its mean section, so
    // the sections within 13 m of a bar's ends are left to the face fluxes
    // (as the option sweep leaves them).
    std::function<bool(double x)> measured;
};

// A reach of 21 x `pointsJ` points, 5 m along (100 m), the water level 11.0
// everywhere at the start, the bed falling at the example's slope to 10.0 at
// the outlet and raised by the shape; the example's control otherwise, the
// datum on the middle point of the outlet.
void writeShape(const CaseDir& dir, const Shape& shape) {
    std::string control = copyExample(dir, "channel");
    std::string koosurf;
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= shape.pointsJ; ++j) {
            const double x = 5.0 * (i - 1), y = shape.dy * (j - 1);
            const double bed = 10.0 + BedSlope * (100.0 - x) + shape.raise(i, j);
            char row[160];
            std::snprintf(row, sizeof row, "%d %d %f %f %f %f\n", i, j, x, y, bed, 11.0);
            koosurf += row;
        }
    dir.write("koosurf", koosurf);
    char line[80];
    std::snprintf(line, sizeof line, "G 1 23 %d 12 1", shape.pointsJ + 2);
    control = setControlLine(control, "G 1 ", line);
    std::snprintf(line, sizeof line, "F 91 21 %d", (shape.pointsJ + 1) / 2);
    control = setControlLine(control, "F 91 ", line);
    std::snprintf(line, sizeof line, "F 237 1 %.1f", shape.discharge);
    control = setControlLine(control, "F 237 1 ", line);
    std::snprintf(line, sizeof line, "F 237 2 %.1f", shape.discharge);
    control = setControlLine(control, "F 237 2 ", line);
    control = setControlLine(control, "K 1 ", "K 1 3000 3000");
    control = setControlLine(control, "F 2 ", "F 206 1");
    dir.write("control", control + "F 2 YWM\n");
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> table = {
        // 11 points 4 m apart; the two outer lines each side +1.5 and +0.9 m
        // (the latter a few centimetres above the water), the third +0.4 m.
        {"trapezoid", 11, 4.0, 30.0,
         [](int, int j) {
             const int fromWall = std::min(j, 12 - j);
             return fromWall == 1 ? 1.5 : fromWall == 2 ? 0.9 : fromWall == 3 ? 0.4 : 0.0;
         },
         [](double) { return true; }},
        // The example's 9 points 5 m apart; along i 9 to 17 the first three
        // lines of one side rise +1.3, +0.87 and +0.43 m.
        {"side bar", 9, 5.0, 40.0,
         [](int i, int j) {
             if (i < 9 || i > 17) return 0.0;
             return j == 1 ? 1.3 : j == 2 ? 0.87 : j == 3 ? 0.43 : 0.0;
         },
         [](double x) { return std::fabs(x - 40.0) > 13.0 && std::fabs(x - 80.0) > 13.0; }},
        // A bar in mid-channel: the three middle lines of the example's 9
        // points rise +1.1 m along i 8 to 14, some 15 cm above the water at
        // the start. The water held up behind it overtops it by a film of a
        // few centimetres, one cell to a column.
        {"dry bar", 9, 5.0, 40.0,
         [](int i, int j) { return i >= 8 && i <= 14 && j >= 4 && j <= 6 ? 1.1 : 0.0; },
         [](double x) { return std::fabs(x - 35.0) > 13.0 && std::fabs(x - 65.0) > 13.0; }},
    };
    return table;
}

}  // namespace

// Each shape converges, and every cross-section carries the inflow within
// 1 % by the cells' velocities times their sections (a bank cell's section is
// its mean height times its width, exact for the straight slope of its
// corners). No cell runs faster than a river's few metres a second, nor
// rises or sinks faster than a small fraction of that.
// (Before the mends: the trapezoid and the side bar diverged after 4 outer
// iterations, the bar's film rose at up to 3.3 m/s and k did not converge in
// 3,000; now the trapezoid converges in about 500, the side bar and the bar
// in about 1,000.)
TEST(RiverShapes, BankedReachesConvergeWithTheExampleSettings) {
    for (const Shape& shape : shapes()) {
        CaseDir dir;
        writeShape(dir, shape);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        ASSERT_EQ(run.exitCode, 0) << shape.name << "\n" << run.output;
        EXPECT_NE(dir.read("zidido").find("Solution converged"), std::string::npos) << shape.name << "\n"
                                                                                   << run.output;
        std::map<long, double> sections;  // x of the cells' centres (mm) -> m3/s
        double fastest = 0.0, fastestVertical = 0.0;
        for (const ResultCell& c : readResultCells(dir)) {
            sections[std::lround(c.centre.x * 1000.0)] += c.u * (c.top - c.bottom) * shape.dy;
            fastest = std::max(fastest, std::hypot(c.u, c.v));
            fastestVertical = std::max(fastestVertical, std::fabs(c.w));
        }
        EXPECT_EQ(sections.size(), 20u) << shape.name;
        int measuredSections = 0;
        for (const auto& [x, q] : sections) {
            if (!shape.measured(x / 1000.0)) continue;
            ++measuredSections;
            EXPECT_NEAR(q, shape.discharge, 0.01 * shape.discharge) << shape.name << ": section at x " << x / 1000.0;
        }
        EXPECT_GE(measuredSections, 8) << shape.name;
        EXPECT_LT(fastest, 3.0) << shape.name;
        EXPECT_LT(fastestVertical, 0.3) << shape.name;
    }
}
