// The end gate every computation ends through: a result that is made of
// numbers but does not hold (the sediment balance not closed, a section that
// does not carry the inflow) ends the run with exit 2 and a line naming the
// check and the figure, while its files are still written; each letter's job
// is done or the run says why; restart inputs that cannot be are refused.
// The batch cases are copies of the examples, run by the batch program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/result_check.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/run/engine_state.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment_run.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/example_case.h"

namespace {

namespace fs = std::filesystem;

// --- the sediment balance, weighed by the gate itself -------------------------

struct BalanceCase {
    const char* label;
    double defect;      // Def,PST of the worst row (percent)
    int size;           // its row
    double gridDefect;  // GridDef,PST
    const char* logged;  // the "End check" line, empty when the gate passes
    const char* status;
    int f255 = 0;  // the bed-change algorithm (F 255)
};

TEST(EndGate, WeighsTheSedimentBalanceOfTheLastTable) {
    const BalanceCase cases[] = {
        {"closed", 0.4, 0, -0.9, "", ""},
        {"booked balance open", 2068.0, 1, 0.0,
         "End check after letter S: the sediment balance does not close: Def,PST of size 1 is 2068 % of the "
         "sediment that passed, the limit is 1 %",
         "Failed result: sediment balance Def,PST 2068 % (size 1) (letter S)"},
        {"grid's bed against the balance", -0.0006, 0, 112.0,
         "End check after letter S: the bed of the grid does not agree with the sediment balance: GridDef,PST is "
         "112 % of the sediment that passed, the limit is 1 %",
         "Failed result: sediment balance GridDef,PST 112 % (letter S)"},
        {"not a number", std::nan(""), 0, 0.0, "Def,PST of all sizes is nan", "Failed result: sediment balance"},
        // F 255 2 holds the grid's bed by design: only the booked balance counts.
        {"grid's bed held by F 255 2", 0.2, 0, -105.4, "", "", 2},
    };
    for (const BalanceCase& c : cases) {
        SCOPED_TRACE(c.label);
        CaseDir dir;
        ContinuityTables = 1;
        LastTableDefect = c.defect;
        LastTableDefectSize = c.size;
        LastTableGridDefect = c.gridDefect;
        F255 = c.f255;
        const bool holds = std::string(c.logged).empty();
        EXPECT_EQ(passEndGate('S', "letter S"), holds ? EndGate::Sound : EndGate::Failed);
        const std::string log = dir.exists("zidido") ? dir.read("zidido") : "";
        if (holds) {
            EXPECT_EQ(log.find("End check"), std::string::npos) << log;
            EXPECT_FALSE(resultCheckFailed());
            EXPECT_EQ(ErrorBreak, 0);
        } else {
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_EQ(statusText().rfind(c.status, 0), 0u) << statusText();
            EXPECT_TRUE(resultCheckFailed());
            EXPECT_EQ(ErrorBreak, 1);
        }
        // A table is weighed once: the next computation that writes none is
        // not judged by it.
        resetResultCheck();
        ErrorBreak = 0;
        EXPECT_EQ(passEndGate('W', "letter W"), EndGate::Sound);
        resetEngineState();
    }
}

// --- batch runs -----------------------------------------------------------------

struct BatchCase {
    const char* label;
    const char* example;
    std::function<std::string(std::string)> edit;
    std::function<void(const CaseDir&)> prepare;
    int exitCode;
    std::vector<std::string> logged;  // lines (parts) "zidido" must hold
    std::function<std::string(const CaseDir&)> problem;  // what else must hold; empty when it does
};

void nothing(const CaseDir&) {}
std::string fine(const CaseDir&) { return ""; }

std::string letters(std::string control, const std::string& run) {
    return setControlLine(std::move(control), "F 2 ", "F 2 " + run);
}

// Shorter channel runs: the faults show without a converged flow.
std::string channel(std::string control, const std::string& run) {
    return setControlLine(letters(std::move(control), run), "K 1 ", "K 1 30 30");
}

constexpr const char* GoodResult = "a result.end the user keeps\n";

void runCases(const std::vector<BatchCase>& cases) {
    for (const BatchCase& c : cases) {
        CaseDir dir;
        dir.write("control", c.edit(copyExample(dir, c.example)));
        c.prepare(dir);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const std::string log = dir.exists("zidido") ? dir.read("zidido") : "";
        EXPECT_EQ(run.exitCode, c.exitCode) << c.label << "\n" << run.output << log;
        if (c.exitCode != 0) {
            EXPECT_EQ(run.output.find(" Initial run finished"), std::string::npos) << c.label << "\n" << run.output;
        }
        for (const std::string& line : c.logged)
            EXPECT_NE(log.find(line), std::string::npos) << c.label << ": no line \"" << line << "\"\n" << log;
        EXPECT_EQ(c.problem(dir), "") << c.label;
    }
}

TEST(EndGate, ASedimentRunWhoseEndFlowLosesWaterEndsWithTwoAndKeepsItsFiles) {
    runCases({
        {"erosion flume, one step of 10 s", "flume/erosion",
         [](std::string c) { return setControlLine(c + "F 206 1\n", "F 33 ", "F 33 10.0 1"); }, nothing, 2,
         {"End check after letter S: at the end of the sediment run cross-section 11 carries 0.11"},
         [](const CaseDir& d) {
             // The files the run writes still come, to find the fault with.
             for (const char* file : {"ParaView3U.vtk", "result.end"})
                 if (!d.exists(file)) return std::string("no ") + file;
             return std::string();
         }},
        {"erosion flume as given", "flume/erosion", [](std::string c) { return c + "F 206 1\n"; }, nothing, 0,
         {"Discharge check after letter S: cross-section"}, fine},
    });
}

// A flow converged in its first step and then stepped in time keeps carrying
// the inflow through every section, however short the steps and however few
// their inner iterations. The first step starts the water from rest, so its
// pressure holds the push of that start, which the next step's first
// momentum solve still feels; the difference is alike over each whole
// section, a long wave that the point sweeps of the pressure correction take
// thousands of iterations to remove (the flume's sections were 40 % off after
// five steps of 1 s with 5 inner iterations each; a 300 m channel of 20
// levels, step 1 converged, 5 % after one step of 100 s with 400). The
// pressure's block correction (K 5 value 4 = 1) solves the section sums
// directly: the reference is the inflow itself.
TEST(EndGate, AFlowSteppedInTimeFromAConvergedStartKeepsTheInflowInEverySection) {
    struct Stepped {
        const char* label;
        const char* step;  // the F 33 line
    };
    for (const Stepped& c : {Stepped{"steps of 1 s", "F 33 1.0 5"}, Stepped{"steps of 0.1 s", "F 33 0.1 5"}}) {
        CaseDir dir;
        std::string control = copyExample(dir, "flume/erosion") + "F 206 1\nK 5 0 0 0 1 0 0\n";
        control = setControlLine(control, "F 33 ", c.step);
        control = setControlLine(control, "F 489 ", "F 489 1500");
        control = setControlLine(control, "K 1 ", "K 1 6 5000");
        dir.write("control", control);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        const std::string log = dir.exists("zidido") ? dir.read("zidido") : "";
        EXPECT_EQ(run.exitCode, 0) << c.label << "\n" << run.output << log;
        const std::size_t at = log.find("Discharge check after letter S: cross-section");
        ASSERT_NE(at, std::string::npos) << c.label << "\n" << log;
        int section = 0;
        double carried = NAN, inflow = NAN;
        ASSERT_EQ(std::sscanf(log.c_str() + at,
                              "Discharge check after letter S: cross-section %d carries %lf m3/s of the inflow of %lf",
                              &section, &carried, &inflow),
                  3)
            << c.label;
        EXPECT_NEAR(inflow, 0.15, 1e-9) << c.label;  // the flume's F 237
        EXPECT_LE(std::fabs(carried - inflow), 0.01 * inflow) << c.label << ": cross-section " << section;
        // All six steps were run.
        int steps = 0;
        for (std::size_t p = log.find(". Continuity: Bedchange"); p != std::string::npos;
             p = log.find(". Continuity: Bedchange", p + 1))
            ++steps;
        EXPECT_EQ(steps, 6) << c.label;
    }
}

// After a restart the table counts the grid's bed change from the bed the
// restart read: the first run's 15 steps are not booked again.
TEST(EndGate, ARestartCountsTheGridsBedFromItsOwnStart) {
    CaseDir dir;
    const std::string control = setControlLine(copyExample(dir, "flume/erosion") + "F 206 1\n", "F 33 ", "F 33 10.0 15");
    dir.write("control", letters(control, "YSJ"));
    ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0);
    ASSERT_TRUE(dir.exists("alldata.0"));
    dir.write("control", letters(control, "BS"));
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output << dir.read("zidido");
    // The last table's row 0: booked bed change against the grid's.
    double bed = NAN, grid = NAN, gridPercent = NAN, volume = NAN;
    std::istringstream in(dir.read("zidido"));
    bool next = false;
    for (std::string line; std::getline(in, line);) {
        std::sscanf(line.c_str(), "Time: %*f. Continuity: Bedchange %*f kg, Inflow %*f kg, Outflow %*f kg, Volume bed "
                                  "change %lf m3",
                    &volume);
        if (line.rfind("Size   Inflow (kg)", 0) == 0) {
            next = true;
            continue;
        }
        int size = -1;
        if (next && std::sscanf(line.c_str(), " %d %*g %*g %*g %*g %lg %*g %*g %*g %*g %lg %*g %lg", &size, &bed, &grid,
                                &gridPercent) == 4 && size == 0) {
        }
        next = false;
    }
    ASSERT_TRUE(std::isfinite(bed) && bed < 0.0) << "the restart eroded no bed";
    EXPECT_NEAR(grid, bed, 1e-4 * std::fabs(bed));
    EXPECT_LT(std::fabs(gridPercent), 0.1);  // 113 % when counted from the first run's start
    // The headline's volume: the booked mass over the solid density (F 26 0.6, F 11 2.65).
    EXPECT_NEAR(volume, bed / (0.6 * 2650.0), 1e-4 * std::fabs(volume));
}

TEST(EndGate, EachLettersJobIsDoneOrTheRunSaysWhy) {
    auto geodataAs = [](int kind) {
        return [kind](const CaseDir& d) {
            if (kind == 1) d.write("geodata", "");
            if (kind == 2) fs::create_directory(d.path() / "geodata");
        };
    };
    runCases({
        {"M with no grid in memory", "channel", [](std::string c) { return letters(c, "M"); },
         [](const CaseDir& d) { d.write("result.end", GoodResult); }, 2,
         {"letter M of F 2 writes the results of the grid in memory, and there is none"},
         [](const CaseDir& d) {
             return d.read("result.end") == GoodResult ? "" : std::string("result.end was overwritten");
         }},
        {"V without geodata", "channel", [](std::string c) { return channel(c, "YVWM"); }, geodataAs(0), 2,
         {"letter V of F 2 interpolates the bed from the points of \"geodata\""}, fine},
        {"V with an empty geodata", "channel", [](std::string c) { return channel(c, "YVWM"); }, geodataAs(1), 2,
         {"letter V of F 2 interpolates the bed from the points of \"geodata\""}, fine},
        {"V with a directory named geodata", "channel", [](std::string c) { return channel(c, "YVWM"); },
         geodataAs(2), 2, {"letter V of F 2 interpolates the bed from the points of \"geodata\""}, fine},
        {"K without geodata", "channel", [](std::string c) { return channel(c, "YK"); }, geodataAs(0), 2,
         {"letter K of F 2 writes \"bedrough.new\""},
         [](const CaseDir& d) { return d.exists("bedrough.new") ? "bedrough.new written" : ""; }},
        // K after a computation: refused before the flow is computed, not
        // after it (the points' file is known to be missing at the start).
        {"K after the flow, without geodata", "channel", [](std::string c) { return channel(c, "YWKM"); },
         geodataAs(0), 1, {"letter K of F 2 writes \"bedrough.new\" from the bed points of \"geodata\""},
         [](const CaseDir& d) {
             return d.read("zidido").find("Iter:") == std::string::npos ? "" : "the flow was computed first";
         }},
        {"Q where it sets the downstream line only", "channel",
         [](std::string c) { return setControlLine(channel(c, "YQH"), "W 1 ", "W 1 40 40 11.0"); },
         nothing, 0, {"Note: letter Q of F 2 sets the water levels of the cross-sections only with F 36 30"}, fine},
        {"L refused before it computes", "channel", [](std::string c) { return channel(c, "YLM"); }, nothing, 2,
         {"The F 311 data set has to be used in the control file when computing the"},
         [](const CaseDir& d) {
             for (const char* file : {"result.end", "ParaView3U.vtk"})
                 if (d.exists(file)) return std::string(file) + " written from the uncomputed flow";
             return std::string();
         }},
    });
}

// A flow with a time step is weighed by its water balance: the change of the
// water in the reach between the inflow and outflow lines against what the
// faces of those lines passed. The inflow rises from 40 to 60 m3/s in 100 s
// (the "timei" below), the outlet stays at 11.0 m; 40 steps of 1 s from the
// channel at rest, each of `inner` iterations.
std::string steppedChannel(std::string control, const std::string& surface, int inner = 5) {
    control = setControlLine(std::move(control), "F 36 ", surface);
    control = setControlLine(std::move(control), "K 1 ", "K 1 40 40");
    return control + "F 33 1 " + std::to_string(inner) + "\nF 206 1\n";
}

void risingInflow(const CaseDir& d) { d.write("timei", "I 0 40 40 -1 11.0\nI 100 60 60 -1 11.0\n"); }

// The boundary rules and corner shares the tracking variants run with a time
// step, and the friction of the example channel's normal depth.
constexpr const char* TrackingRules = "F 353 5\nF 179 1 1\nW 1 38.35 40.0 11.0\n";

TEST(EndGate, AFlowSteppedInTimeIsWeighedByItsWaterBalance) {
    auto balanceLogged = [](const CaseDir& d) {
        return d.read("zidido").find("Water balance after letter W: 40 s in 40 steps") == std::string::npos
                   ? std::string("no water balance of the 40 steps")
                   : std::string();
    };
    // The volume change against the net inflow, from the figures of the
    // balance line, within 0.1 % of the water that came in.
    auto balanceClosesByItsFigures = [](const CaseDir& d) {
        const std::string log = d.read("zidido");
        const std::string head = "Water balance after letter W: 40 s in 40 steps; the reach held ";
        const std::size_t at = log.find(head);
        if (at == std::string::npos) return std::string("no water balance of the 40 steps");
        double held = 0, holds = 0, in = 0, out = 0;
        if (std::sscanf(log.c_str() + at + head.size(), "%lf m3 and holds %lf m3; %lf m3 in, %lf m3 out", &held,
                        &holds, &in, &out) != 4 ||
            !(in > 1000.0))
            return "unreadable balance: " + log.substr(at, 200);
        const double defect = (holds - held) - (in - out);
        return std::fabs(defect) <= 1e-3 * in ? std::string()
                                               : "the reach's water changed by " + std::to_string(holds - held) +
                                                     " m3, its faces brought " + std::to_string(in - out) + " m3";
    };
    // The inflow column line ahead of the reach: what the inflow was given
    // (the rising series at the end of each of the 40 steps of 1 s: 40 +
    // 0.2 n m3/s, 1,764 m3) against what passed into the reach and what the
    // column stored. `closes` whether it must keep that water within 0.1 %
    // of what was given; otherwise it must lose more than 1 %.
    auto inflowColumn = [](bool closes) {
        return [closes](const CaseDir& d) {
            double given = 0.0;
            for (int n = 1; n <= 40; ++n) given += 40.0 + 0.2 * n;
            const std::string log = d.read("zidido");
            const std::string head = "Water balance of the inflow column line: ";
            const std::size_t at = log.find(head);
            if (at == std::string::npos) return std::string("no water balance of the inflow column line");
            double logged = 0, passed = 0, stored = 0;
            char sense[8] = {};
            if (std::sscanf(log.c_str() + at + head.size(),
                            "%lf m3 given, %lf m3 passed into the reach, it holds %lf m3 %7s", &logged, &passed,
                            &stored, sense) != 4)
                return "unreadable: " + log.substr(at, 200);
            if (std::fabs(logged - given) > 1e-3 * given)
                return "the inflow column was given " + std::to_string(logged) + " m3, the series " +
                       std::to_string(given);
            const double lost = given - passed - (std::string(sense) == "more" ? stored : -stored);
            if (closes ? std::fabs(lost) > 1e-3 * given : !(lost > 0.01 * given))
                return "the inflow column lost " + std::to_string(lost) + " m3 of " + std::to_string(given);
            return std::string();
        };
    };
    auto both = [](std::function<std::string(const CaseDir&)> a, std::function<std::string(const CaseDir&)> b) {
        return [a, b](const CaseDir& d) { return a(d) + b(d); };
    };
    std::vector<BatchCase> cases{
        // Under a rigid lid the reach holds what it held: what enters leaves.
        {"rigid lid", "channel", [](std::string c) { return steppedChannel(c, "F 36 0"); }, risingInflow, 0, {},
         both(balanceLogged, inflowColumn(true))},
        // The default algorithm moves each column by the water it gains: the
        // continuity of each step, converged, carries the storage, in the
        // inflow column too.
        {"default algorithm", "channel", [](std::string c) { return steppedChannel(c, "F 36 2", 20); }, risingInflow,
         0, {"Note: F 36 2 with a time step moves each column by the water it gains"},
         both(balanceLogged, inflowColumn(true))},
        // Five inner iterations leave the continuity of the first steps from
        // rest open (the storage lagged what the faces passed by 3.3 %): a
        // step goes on until its continuity closes.
        {"default algorithm, five inner iterations", "channel",
         [](std::string c) { return steppedChannel(c, "F 36 2"); }, risingInflow, 0, {}, balanceLogged},
        // 15 and 17 move a column by a mean of its top cell's balance and
        // the velocity through its surface, and the boundary rules set levels
        // by their own lines: the reach held 3.98 % less than its faces
        // brought after 40 s. Each step now gives the reach what its faces
        // brought. While the flow builds up from rest their inflow column
        // passes on less than it is given (15: 4.4 % of the inflow after
        // 40 s); that column now holds the rest, so its level rises with it.
        {"tracking variant 15", "channel", [](std::string c) { return steppedChannel(c, "F 36 15") + TrackingRules; },
         risingInflow, 0, {}, both(balanceClosesByItsFigures, inflowColumn(true))},
        {"tracking variant 17", "channel", [](std::string c) { return steppedChannel(c, "F 36 17") + TrackingRules; },
         risingInflow, 0, {}, both(balanceClosesByItsFigures, inflowColumn(true))},
        // With the weight of the water in the pressure the default algorithm
        // reads the levels from the pressure: the reach gains water that no
        // face brought, and the run says so before and after.
        {"default algorithm by the pressure", "channel",
         [](std::string c) { return steppedChannel(c, "F 36 2") + "F 181 1\n"; }, risingInflow, 2,
         {"moves the levels by the pressure", "End check after letter W: the water balance does not close: the reach "
                                              "holds"},
         balanceLogged},
    };
    // The other tracking variants move a column by its top cell's balance, the velocity through its surface, or a
    // blend of the two; 11 and 13 take only the share F 175 of it in a step. None of these is the water the column's
    // sides pass: on the example channel with the inflow rising or falling between 40 and 60 m3/s over 200 s the reach
    // held 2.3 to 3.8 % (16) and 51 to 58 % (11, 13) of the water that passed less than its faces brought. Each step
    // now gives the reach what its faces brought, as for 15 and 17, and the inflow column what it kept (11 passed on
    // 3.5 of the 40 m3/s in its first step and had lost 21 % of the inflow after 40 s).
    static const char* const variants[][2] = {
        {"tracking variant 11", "F 36 11"}, {"tracking variant 13", "F 36 13"}, {"tracking variant 14", "F 36 14"},
        {"tracking variant 16", "F 36 16"}, {"tracking variant 18", "F 36 18"}, {"tracking variant 19", "F 36 19"}};
    for (const auto& v : variants) {
        const std::string surface = v[1];
        // 16 keeps its own boundary rule.
        const std::string rules =
            surface == "F 36 16" ? "F 353 6\nF 179 1 1\nW 1 38.35 40.0 11.0\n" : std::string(TrackingRules);
        cases.push_back({v[0], "channel", [surface, rules](std::string c) { return steppedChannel(c, surface) + rules; },
                         risingInflow, 0, {}, both(balanceClosesByItsFigures, inflowColumn(true))});
    }
    runCases(cases);
}

// The water balance of a flow stepped in time is read from its files: the
// water its cells hold against what its faces passed. The tracking variants
// build their grid again as the surface moves, and from rest their cell count
// changes in the first steps (15 on the example channel: 3,200, 2,896 by the
// third step, 3,152 at the end), so the faces of the early results belong to
// no grid the run left, and a check had to take the outflow from the cells'
// velocities before the outlet, which carried 1.1 to 1.5 % more than the
// faces. With F 101 each numbered output writes the grid it was computed on.
TEST(EndGate, AFlowSteppedInTimeWritesTheGridOfEachOutput) {
    // Cells and faces: the second and third number of a grid file's first
    // line, of a result file's "U" line.
    auto counts = [](const std::string& text, bool result) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line) && result && line.rfind("U ", 0) != 0) {
        }
        std::istringstream words(line);
        std::string first, skipped;
        int cells = -1, faces = -1;
        words >> first;
        if (result) words >> skipped;
        words >> cells >> faces;
        return std::make_pair(cells, faces);
    };
    auto eachOutputHasItsGrid = [counts](const CaseDir& d) {
        const std::pair<int, int> end = counts(d.read("unstruc"), false);
        int outputs = 0, offTheEndGrid = 0;
        std::string problem;
        for (;; ++outputs) {
            char name[32];
            std::snprintf(name, sizeof name, "result.%04d", outputs);
            if (!d.exists(name)) break;
            const std::string copy = "unstruc." + std::to_string(outputs);
            if (!d.exists(copy)) return "no " + copy + " beside " + name;
            const std::pair<int, int> grid = counts(d.read(copy), false), result = counts(d.read(name), true);
            if (grid != result)
                problem += copy + " holds " + std::to_string(grid.first) + " cells and " +
                           std::to_string(grid.second) + " faces, " + name + " " + std::to_string(result.first) +
                           " and " + std::to_string(result.second) + "; ";
            offTheEndGrid += result != end;
        }
        if (outputs < 10) problem += "only " + std::to_string(outputs) + " results; ";
        if (d.exists("unstruc." + std::to_string(outputs))) problem += "more grid copies than results; ";
        // The case shows the need: some results are not on the end's grid.
        if (offTheEndGrid == 0) problem += "every result is on the end's grid; ";
        return problem;
    };
    runCases({{"tracking variant 15", "channel",
               [](std::string c) {
                   c = setControlLine(steppedChannel(c, "F 36 15"), "K 1 ", "K 1 10 10");
                   return letters(c, "YWMH") + TrackingRules + "P 10 1\nF 101 1 0 0 0\n";
               },
               risingInflow, 0, {}, eachOutputHasItsGrid}});
}

// The column step holds each column's mean level at the level its top cell's
// pressure gives. Beside a 0.3 m rise of the bed at x 100 m that level
// changes sharply from column to column, and the grid points between take the
// changes up alternately: after 200 s the point on the step stood 9.7 cm
// above the mean of its neighbours along the channel. The run says so, and
// the plain channel does not.
TEST(EndGate, ASurfaceTheColumnStepLeavesJaggedSaysSo) {
    const std::string note = "The surface did not settle smooth: the grid point at x ";
    auto columnSteps = [](std::string c) {
        c = setControlLine(std::move(c), "F 36 ", "F 36 50");
        c = setControlLine(std::move(c), "K 1 ", "K 1 400 400");
        return c + "F 33 0.5 5\nF 206 1\n";
    };
    auto heldOutlet = [](const CaseDir& d) { d.write("timei", "H 0 -1 11.0\n"); };
    auto bedStep = [heldOutlet](const CaseDir& d) {
        heldOutlet(d);
        d.write("koosurf", reshapedKoosurf(d.read("koosurf"), [](int i, int, double& bed, double&) {
                    if (i >= 21) bed += 0.3;  // x 100 m and beyond
                }));
    };
    auto noNote = [note](const CaseDir& d) {
        return d.read("zidido").find(note) == std::string::npos ? std::string() : "a note of a jagged surface";
    };
    runCases({
        {"column step over a bed step", "channel", columnSteps, bedStep, 0, {note + "100.0 m"}, fine},
        {"column step on the plain channel", "channel", columnSteps, heldOutlet, 0, {}, noNote},
    });
}

// The column step reads each column's level from its pressure above one
// datum for the whole grid, so a start surface the pressure does not carry
// moves water between the columns in the first step; the inflow column line's
// books take that move as their start. On a bed ten times the example's slope
// (0.0068) from a start 0.5 m above the bed, the level the pressure gives the
// inflow column line after the first step lay below its bed, and its water,
// below 0, was taken for a line that cannot be weighed: the move stood as
// 132.6 m3 lost (33 % of the 400 m3 given in 10 s, exit 2; 1.1 % after 300 s).
TEST(EndGate, TheColumnStepsStartOnASteepBedMovesWaterItDoesNotLose) {
    constexpr double Slope = 0.0068, Given = 400.0;  // 40 m3/s for 10 steps of 1 s
    // The line of columns x 0 to 5 m, 40 m wide, starts Slope x (100 - 2.5) m
    // above the start's mean level, which the one datum gives every column.
    const double moved = 5.0 * 40.0 * Slope * 97.5;
    auto steep = [](const CaseDir& d) {
        d.write("timei", "H 0 -1 10.5\n");
        d.write("koosurf", reshapedKoosurf(d.read("koosurf"), [](int, int, double& bed, double& level) {
                    bed = 10.0 + 10.0 * (bed - 10.0);
                    level = bed + 0.5;
                }));
    };
    // What the inflow column line was given, passed on and holds beyond its
    // start as the step moved it, against the inflow the test gave it.
    auto keepsItsWater = [moved](const CaseDir& d) {
        const std::string log = d.read("zidido");
        const std::string shiftHead = "the inflow column line held ", head = "Water balance of the inflow column line: ";
        const std::size_t shiftAt = log.find(shiftHead), at = log.find(head);
        if (shiftAt == std::string::npos || at == std::string::npos) return std::string("no books of the inflow column");
        double shift = 0, given = 0, passed = 0, stored = 0;
        char sense[8] = {};
        if (std::sscanf(log.c_str() + shiftAt + shiftHead.size(), "%lf m3 less", &shift) != 1 ||
            std::sscanf(log.c_str() + at + head.size(), "%lf m3 given, %lf m3 passed into the reach, it holds %lf m3 %7s",
                        &given, &passed, &stored, sense) != 4)
            return "unreadable: " + log.substr(at, 200);
        std::string problem;
        if (std::fabs(shift - moved) > 0.01 * moved)
            problem += "the first step moved " + std::to_string(shift) + " m3, the start " + std::to_string(moved) + "; ";
        if (std::fabs(given - Given) > 1e-3 * Given) problem += "given " + std::to_string(given) + " m3; ";
        const double lost = Given - passed - (std::string(sense) == "more" ? stored : -stored);
        if (std::fabs(lost) > 1e-3 * Given) problem += "lost " + std::to_string(lost) + " m3";
        return problem;
    };
    for (const char* surface : {"F 36 50", "F 36 2"})
        runCases({{surface, "channel",
                   [surface](std::string c) {
                       return setControlLine(steppedChannel(c, surface), "K 1 ", "K 1 10 10");
                   },
                   steep, 0, {"its balance is weighed from there"}, keepsItsWater}});
}

// A run with a time step that writes "alldata" ends with the column step's
// move of the grid points, whether or not F 105 (10) falls due in its last
// step: the restart takes its datum from the grid, and levels not yet moved
// there would be lost to it (52 m3 on the example's rising inflow after
// 200 s when the last step skipped its move; 236 m3 after 45 steps, where the
// last move fell due at step 40).
TEST(EndGate, ARestartBeginsWithTheWaterItsFirstRunEndedWith) {
    auto reach = [](const std::string& log, double& held, double& holds) {
        const std::size_t at = log.find("Water balance after letter W: ");
        return at != std::string::npos &&
               std::sscanf(log.c_str() + at, "Water balance after letter W: %*g s in %*d steps; the reach held %lf m3 "
                                             "and holds %lf m3",
                           &held, &holds) == 2;
    };
    for (const char* steps : {"K 1 40 40", "K 1 45 45"}) {
        SCOPED_TRACE(steps);
        CaseDir dir;
        const std::string control =
            setControlLine(steppedChannel(copyExample(dir, "channel"), "F 36 2"), "K 1 ", steps);
        risingInflow(dir);
        dir.write("control", letters(control, "YWJ"));
        ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0) << dir.read("zidido");
        double start = 0, end = 0, restart = 0, restartEnd = 0;
        ASSERT_TRUE(reach(dir.read("zidido"), start, end)) << dir.read("zidido");
        dir.write("control", letters(control, "BW"));
        ASSERT_EQ(runProgram(FLOXA3_BATCH_PATH, dir.path()).exitCode, 0) << dir.read("zidido");
        ASSERT_TRUE(reach(dir.read("zidido"), restart, restartEnd)) << dir.read("zidido");
        EXPECT_GT(end, start + 100.0);   // the rising inflow filled the reach
        EXPECT_NEAR(restart, end, 1.0);  // the figures' last digit
    }
}

// A flow stepped in time that still swings while the discharge into its
// reach stays constant says so at its end, and the gate still weighs only its
// water balance. The example channel from rest, its inflow rising from 40 to
// 60 m3/s in 100 s: with the default algorithm the surge that fills it still
// runs after 400 s (lines 98.7 % of the inflow). Under a rigid lid every
// line carries the inflow at once; after 40 s the inflow still rises, a
// hydrograph that is not weighed so.
TEST(EndGate, AFlowThatDoesNotSettleUnderAConstantInflowSaysSo) {
    const std::string note = "The flow did not settle: over the last";
    auto noNote = [note](const CaseDir& d) {
        return d.read("zidido").find(note) == std::string::npos ? std::string() : "a note that the flow did not settle";
    };
    runCases({
        {"default algorithm, 400 s", "channel",
         [](std::string c) { return setControlLine(steppedChannel(c, "F 36 2"), "K 1 ", "K 1 400 400"); },
         risingInflow, 0, {note, "Water balance after letter W"}, fine},
        {"rigid lid, constant inflow", "channel", [](std::string c) { return steppedChannel(c, "F 36 0"); }, nothing, 0,
         {"Water balance after letter W"}, noNote},
        {"default algorithm, inflow still rising", "channel", [](std::string c) { return steppedChannel(c, "F 36 2"); },
         risingInflow, 0, {"Water balance after letter W"}, noNote},
    });
}

// The small channel (6 columns of 5 levels, 12 m, F 16 0.05) with `extra`
// lines, its grid and water flow computed; returns its log.
std::string runSmallChannel(const CaseDir& dir, const std::string& extra) {
    ChannelCase small;
    small.columnsI = 6;
    small.levels = 5;
    small.length = 12.0;
    small.extra = "F 16 0.05\n" + extra;
    writeChannelCase(dir, small);
    runGridAndWaterFlow();
    return dir.read("zidido");
}

// A case read after one that failed its end check in the same process (the
// window computes case after case; the tests run one after the other) starts
// clean: its own computation runs and is weighed by its own figures. Four
// outer iterations leave the small channel's sections far off the inflow;
// the rigid lid stepped in time keeps its water.
TEST(EndGate, ACaseReadAfterOneThatFailedItsEndCheckStartsClean) {
    struct Read {
        const char* label;
        const char* extra;
        bool fails;
    };
    const Read reads[] = {
        {"unconverged steady flow", "K 1 4 4\n", true},
        {"the same case again", "K 1 4 4\n", true},
        // 400 inner iterations: with 100 the first step from rest left
        // 0.075 of the 2 m3 its inflow column was given unaccounted (2.35 %
        // of the limit's reference), which the balance weighed after every
        // step now fails.
        {"a sound case after it", "K 1 3 3\nF 36 0\nF 33 1 400\n", false},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.label);
        CaseDir dir;
        const std::string log = runSmallChannel(dir, r.extra);
        EXPECT_EQ(log.find("was not run"), std::string::npos) << log;
        EXPECT_NE(log.find("Iter:"), std::string::npos) << "the flow was not computed\n" << log;
        EXPECT_EQ(resultCheckFailed(), r.fails) << log;
        EXPECT_EQ(ErrorBreak, r.fails ? 1 : 0);
        if (r.fails)
            EXPECT_NE(log.find("End check after letter W: the solution did not converge"), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("End check"), std::string::npos) << log;
    }
    resetEngineState();
}

TEST(EndGate, RestartInputsThatCannotBeAreRefusedNamingTheFile) {
    auto result = [](int kind) {
        return [kind](const CaseDir& d) {
            if (kind == 1) d.write("result", "");
            if (kind == 2) fs::create_directory(d.path() / "result");
        };
    };
    runCases({
        {"R with F 48 15 and no resultb", "channel",
         [](std::string c) { return setControlLine(channel(c, "YRM"), "F 48 ", "F 48 15"); }, nothing, 2,
         {"reads the binary result file 'resultb', and it cannot be opened"}, fine},
        {"R with an empty result", "channel", [](std::string c) { return channel(c, "YRWM"); }, result(1), 2,
         {"Error reading result file 'result': it holds no cell values"}, fine},
        {"R with a directory named result", "channel", [](std::string c) { return channel(c, "YRWM"); }, result(2),
         2, {"Error reading result file 'result': it cannot be read"}, fine},
    });
}

}  // namespace

// A steady free-surface flow whose every scheduled surface update waited for
// its residual to fall below F 224 ends with the start levels: its sections
// carry the inflow, but the levels are no result, and the gate says so with
// the figures. A surface that moved is not judged by this check (its
// sections still are). F 224 stands in for an option that holds a residual
// up (k and epsilon without their sinks held it at 1e6 on the example). A run
// cut short before its 50th update is judged as before.
TEST(EndGate, AnUnconvergedSteadyFlowWhoseSurfaceNeverMovedFails) {
    struct Run {
        const char* label;
        const char* f224;
        bool neverMoved;
    };
    const Run runs[] = {
        {"every update waits for the residual", "F 224 1e-9\nK 1 100 100\n", true},
        {"every update runs", "F 224 1e30\nK 1 100 100\n", false},
        {"cut short after 49 updates", "F 224 1e-9\nK 1 98 98\n", false},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.label);
        CaseDir dir;
        const std::string log = runSmallChannel(dir, std::string("F 36 2\nF 91 6 2\nF 105 2\n") + r.f224);
        ASSERT_NE(log.find("Iter: 90,"), std::string::npos) << "the flow was not computed to its end\n" << log;
        ASSERT_EQ(log.find("Solution converged"), std::string::npos) << log;
        const std::size_t at = log.find("the surface never moved from its start");
        if (!r.neverMoved) {
            EXPECT_EQ(at, std::string::npos) << log;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_TRUE(resultCheckFailed());
        EXPECT_EQ(ErrorBreak, 1);
        const std::string line = log.substr(log.rfind("End check after letter W:", at));
        EXPECT_NE(line.find("not converged (100 outer iterations, K 1 100)"), std::string::npos) << line;
        EXPECT_NE(line.find("at all its 50 updates (F 105 2)"), std::string::npos) << line;
        EXPECT_NE(line.find("largest residual was F 224 (1e-09) or more"), std::string::npos) << line;
    }
    resetEngineState();
}
