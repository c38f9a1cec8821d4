// Runs that went wrong never end as finished: copies of the channel and the
// erosion flume examples with options that once gave unusable results (levels
// thousands of metres above the grid, an emptied grid, balances that are not
// numbers, a bed roughness of 0 everywhere, an output file that could not be
// written) still reported " Initial run finished" with exit code 0. Each case
// must now either give a finite and sane result, or stop with a non-zero
// exit code and a line in "zidido" that names the cause (a steady flow that
// used up its outer iterations may end with 0 when its status line and
// "zidido" say it did not converge); the assertion holds both for a cause
// mended at its root and for one the result check catches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

namespace fs = std::filesystem;

// --- What a sane result of each example is -------------------------------------------

// The channel: 200 m x 40 m, 3200 cells, bed 10.0 to 10.136 m, about 1 m
// deep with 40 m3/s, so about 1 m/s. Its ParaView file: every point level
// between the bed and a little above the starting level 11 m, every speed
// finite and below 2.5 m/s, all 3200 cells there.
std::string channelProblem(const CaseDir& dir) {
    if (!dir.exists("ParaView3U.vtk")) return "no ParaView3U.vtk";
    std::istringstream in(dir.read("ParaView3U.vtk"));
    std::string line;
    int points = 0, cells = 0;
    std::vector<double> z;
    double fastest = 0.0;
    while (std::getline(in, line)) {
        if (std::sscanf(line.c_str(), "POINTS %d", &points) == 1) {
            for (int p = 0; p < points; ++p) {
                double x, y, level;
                in >> x >> y >> level;
                z.push_back(level);
            }
        }
        std::sscanf(line.c_str(), "CELLS %d", &cells);
        if (line.rfind("VECTORS Velocity", 0) == 0)
            for (int p = 0; p < points; ++p) {
                double u, v, w;
                in >> u >> v >> w;
                const double speed = std::sqrt(u * u + v * v + w * w);
                fastest = std::isfinite(speed) ? std::max(fastest, speed) : HUGE_VAL;
            }
    }
    if (cells != 3200) return "the grid has " + std::to_string(cells) + " cells instead of 3200";
    for (const double level : z)
        if (!(level >= 9.99 && level <= 11.5)) return "a point level of " + std::to_string(level) + " m";
    if (!(fastest < 2.5)) return "a speed of " + std::to_string(fastest) + " m/s";
    return "";
}

// The flume: every figure of the continuity tables a number, and the last
// table's row 0 closes (Defect2 within 1 % of the sediment that passed).
std::string flumeProblem(const CaseDir& dir) {
    const std::vector<std::string> log = dir.lines("zidido");
    bool tableNext = false, table = false;
    double in = 0.0, out = 0.0, defect2 = 0.0;
    for (const std::string& line : log) {
        if (line.rfind("Time: ", 0) == 0 || line.rfind("Average bedchange", 0) == 0 || tableNext)
            if (line.find("nan") != std::string::npos || line.find("inf") != std::string::npos)
                return "a balance figure that is not a number: " + line;
        if (line.rfind("Size   Inflow (kg)", 0) == 0) {
            tableNext = true;
            continue;
        }
        if (tableNext) {
            int size = -1;
            double susp, layers, bed, defect;
            if (std::sscanf(line.c_str(), " %d %lg %lg %lg %lg %lg %lg %lg", &size, &in, &out, &susp, &layers, &bed,
                            &defect, &defect2) == 8 &&
                size == 0)
                table = true;
            tableNext = false;
        }
    }
    if (!table) return "no continuity table";
    const double through = std::max(std::fabs(in), std::fabs(out));
    if (!(std::fabs(defect2) <= 0.01 * through + 1e-6))
        return "the balance does not close: Defect2 " + std::to_string(defect2) + " kg of " + std::to_string(through);
    return "";
}

struct Case {
    const char* label;
    const char* example;
    std::function<std::string(std::string)> edit;  // the control changes
    std::function<void(const CaseDir&)> prepare;   // further files
    std::vector<std::string> causes;               // a stopped run names one of them in "zidido"
    std::function<std::string(const CaseDir&)> problem;
};

void nothing(const CaseDir&) {}

// Shorter runs of the channel keep the table fast; every fault shows early.
std::string channelWith(std::string control, int outer, const std::vector<std::string>& lines) {
    control = setControlLine(control, "K 1 ", "K 1 " + std::to_string(outer) + " " + std::to_string(outer));
    for (const std::string& line : lines) control = setControlLine(control, line.substr(0, line.rfind(' ') + 1), line);
    return control;
}

TEST(RunEnds, NoCaseThatWentWrongEndsAsFinished) {
    const Case cases[] = {
        {"channel F 36 6", "channel",
         [](std::string c) { return channelWith(c, 300, {"F 36 6"}); }, nothing,
         {"Result check after", "Solution diverged", "a steady run has none"}, channelProblem},
        {"channel F 36 9 with its solver stage and multigrid", "channel",
         [](std::string c) {
             return channelWith(c, 600, {"F 36 9", "F 323 1", "F 168 2", "F 343 3", "F 486 1"});
         },
         nothing, {"Result check after", "No cells were generated", "Solution diverged", "Leave F 486 out"},
         channelProblem},
        {"channel F 68 1", "channel", [](std::string c) { return channelWith(c, 100, {"F 68 1"}); }, nothing,
         {"Result check after", "Solution diverged", "cannot follow the free surface"}, channelProblem},
        {"channel F 68 3", "channel", [](std::string c) { return channelWith(c, 100, {"F 68 3"}); }, nothing,
         {"Result check after", "Solution diverged", "cannot follow the free surface"}, channelProblem},
        {"flume F 78 5 with one grain size", "flume/erosion",
         [](std::string c) { return setControlLine(c, "F 78 ", "F 78 5 0.6"); }, nothing, {"F 78 5"}, flumeProblem},
        {"flume F 78 7 with one grain size", "flume/erosion",
         [](std::string c) { return setControlLine(c, "F 78 ", "F 78 7 0.6"); }, nothing, {"F 78 7"}, flumeProblem},
        {"flume with a soil block (F 236 100)", "flume/erosion",
         [](std::string c) {
             return setControlLine(setControlLine(c, "G 1 ", "G 1 23 12 10 1"), "F 236 ", "F 236 100 0 1000 0.8");
         },
         nothing, {"Result check after"}, flumeProblem},
        {"channel with a directory named ParaView3U.vtk", "channel",
         [](std::string c) { return channelWith(c, 20, {}); },
         [](const CaseDir& d) { fs::create_directory(d.path() / "ParaView3U.vtk"); },
         {"Error writing the file 'ParaView3U.vtk': Is a directory"},
         [](const CaseDir&) { return std::string("ParaView3U.vtk cannot have been written"); }},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.edit(copyExample(dir, c.example)));
        c.prepare(dir);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const std::string log = dir.exists("zidido") ? dir.read("zidido") : "";
        const bool finished = run.output.find(" Initial run finished") != std::string::npos;
        if (run.exitCode == 0 && finished) {
            EXPECT_EQ(c.problem(dir), "") << c.label << ": ended as finished\n" << run.output;
            continue;
        }
        EXPECT_FALSE(finished) << c.label << "\n" << run.output;
        // A steady flow that used up K 1 may end with 0 when it says so.
        if (run.exitCode == 0) {
            EXPECT_NE(run.output.find("the water flow did not converge (largest residual"), std::string::npos)
                << c.label << "\n" << run.output;
            EXPECT_NE(log.find("The water flow did not converge: "), std::string::npos) << c.label;
            continue;
        }
        const bool named = std::any_of(c.causes.begin(), c.causes.end(),
                                       [&](const std::string& cause) { return log.find(cause) != std::string::npos; });
        EXPECT_TRUE(named) << c.label << ": no line names the cause\n" << log;
    }
}

// Letter K measures the bed roughness from the spread of the geodata points
// about each bed face, which needs the cell geometry: a grid only generated
// (letter Y) gave 0 everywhere. Four points per column, 0.05 m above and
// below the sloping bed, give 0.05 m with the default factor F 295 1.
TEST(RunEnds, BedRoughnessFromGeodataAfterTheGridAlone) {
    for (const char* letters : {"YK", "YWK"}) {
        CaseDir dir;
        const std::string control = copyExample(dir, "channel");
        dir.write("control", setControlLine(setControlLine(control, "F 2 ", std::string("F 2 ") + letters), "K 1 ", "K 1 30 30"));
        std::string geodata;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < 4; ++k) {
                    const double x = 2.5 + 5 * i + (k == 1 || k == 2 ? 1.0 : -1.0);
                    const double y = 2.5 + 5 * j + (k >= 2 ? 1.0 : -1.0);
                    const double bed = 10.136 - 0.00068 * x;  // the example's bed
                    char line[96];
                    std::snprintf(line, sizeof line, "E %.4f %.4f %.6f\n", x, y, bed + (k % 2 ? -0.05 : 0.05));
                    geodata += line;
                }
        dir.write("geodata", geodata);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_EQ(run.exitCode, 0) << letters << "\n" << run.output;
        const std::vector<std::string> lines = dir.lines("bedrough.new");
        ASSERT_EQ(lines.size(), 320u) << letters;
        for (const std::string& line : lines) {
            int i = 0, j = 0;
            double roughness = 0.0;
            ASSERT_EQ(std::sscanf(line.c_str(), "B %d %d %lf", &i, &j, &roughness), 3) << line;
            EXPECT_NEAR(roughness, 0.05, 1e-5) << letters << ": " << line;
        }
    }
}

}  // namespace
