// Sediment options on the erosion flume that can act only with a partner the
// plain flume lacks: the run says so once at its start, naming the value, and
// computes as without them; given their partner they act and say nothing.
// The tracer stones of F 424 need their file before the first step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

struct FlumeRun {
    ProgramRun run;
    std::vector<std::string> log;  // "zidido"
};

// The erosion flume with `lines` added to its "control", run for `steps`
// steps of 10 s.
FlumeRun runFlume(const CaseDir& dir, const std::string& lines, int steps = 3) {
    std::string control = copyExample(dir, "flume/erosion");
    control = setControlLine(control, "K 1 ", "K 1 " + std::to_string(steps) + " 5000");
    dir.write("control", control + lines);
    FlumeRun r{runProgram(FLOXA3_BATCH_PATH, dir.path()), {}};
    r.log = dir.lines("zidido");
    return r;
}

int linesStartingWith(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

const char* const Layered = "G 1 23 5 10 2\nS 1 0.001 0.1\nS 2 0.0003 0.04\nN 0 1 0.5\nN 0 2 0.5\n"
                            "F 37 3\nF 134 5\nF 255 5\n";

// All of them in one run: each note once, and the end state of the run
// without them.
TEST(SedimentOptionNotes, OptionsWithoutTheirPartnerSaySoAndChangeNothing) {
    const struct {
        const char* line;
        const char* note;
    } options[] = {
        {"F 326 2 0\n", "Note: F 326 2 0 has no effect: value 2 is 0"},
        {"F 335 2e+50\n", "Note: F 335 2e+50 has no effect: this run ends at 30 s"},
        {"F 378 1\n", "Note: F 378 1 has no effect"},
        {"F 432 5\n", "Note: F 432 5 has no effect"},
        {"F 433 1 0.3\n", "Note: F 433 1 0.3 has no effect"},
        {"F 445 0.5\n", "Note: F 445 0.5 has no effect"},
        {"F 447 1\n", "Note: F 447 1 has no effect"},
        {"F 457 2\n", "Note: F 457 2 has no effect"},
        {"F 460 1\n", "Note: F 460 1 has no effect"},
        {"F 462 1\n", "Note: F 462 1 has no effect"},
        {"F 500 0.1\n", "Note: F 500 0.1 has no effect"},
        {"F 512 1 0\n", "Note: F 512 1 0 has no effect"},
        {"F 537 1\n", "Note: F 537 1 has no effect"},
        {"F 553 1 0\n", "Note: F 553 1 0 has no effect"},
    };
    std::string lines;
    for (const auto& o : options) lines += o.line;
    CaseDir with, without;
    const FlumeRun r = runFlume(with, lines);
    const FlumeRun plain = runFlume(without, "");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    ASSERT_EQ(plain.run.exitCode, 0) << plain.run.output;
    for (const auto& o : options) EXPECT_EQ(linesStartingWith(r.log, o.note), 1) << o.note;
    EXPECT_EQ(with.read("result.end"), without.read("result.end"));
}

// With their partner the same options act (the end state differs from the
// partner's run alone) and no note names them.
TEST(SedimentOptionNotes, WithTheirPartnerTheyActUnsaid) {
    const struct {
        std::string partner, option;
        const char* note;
    } cases[] = {
        {Layered, "F 553 1 0.5\n", "Note: F 553"},
        {Layered, "F 447 1\n", "Note: F 447"},
        {"", "F 512 1 1\n", "Note: F 512"},
        {"F 84 6\n", "F 500 0.1\n", "Note: F 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        CaseDir with, without;
        const FlumeRun r = runFlume(with, c.partner + c.option);
        const FlumeRun plain = runFlume(without, c.partner);
        ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
        ASSERT_EQ(plain.run.exitCode, 0) << plain.run.output;
        EXPECT_EQ(linesStartingWith(r.log, c.note), 0);
        EXPECT_NE(with.read("result.end"), without.read("result.end"));
    }
}

// A stop time inside the run ends it at the first step past that time (6
// steps of 10 s for 50 s), and is no note.
TEST(SedimentOptionNotes, AStopTimeInsideTheRunEndsItThere) {
    CaseDir dir;
    const FlumeRun r = runFlume(dir, "F 335 50\n", 10);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const std::vector<double> times = reportTimes(r.log);
    ASSERT_FALSE(times.empty());
    EXPECT_DOUBLE_EQ(times.back(), 60.0);
    EXPECT_EQ(linesStartingWith(r.log, "Note: F 335"), 0);
}

// F 424 without "tracer" is refused before the first step (it stopped the
// run after its first flow computation); with the file the stones move down
// the flume (+x) and keep their place across it.
TEST(SedimentOptionNotes, TracerStonesNeedTheirFileBeforeTheFirstStep) {
    {
        CaseDir dir;
        const FlumeRun r = runFlume(dir, "F 424 1\n");
        EXPECT_EQ(r.run.exitCode, shellExitCode(-1)) << r.run.output;
        EXPECT_EQ(linesStartingWith(r.log, "Could not read file 'tracer'. This file is required for the F 424 data set"),
                  1);
        EXPECT_TRUE(reportTimes(r.log).empty()) << "refused before the first step";
    }
    CaseDir dir;
    dir.write("tracer", "P 2.2 0.3 10.0\nP 4.1 0.7 10.0\n");
    const FlumeRun r = runFlume(dir, "F 424 1\n");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.output;
    const std::vector<std::string> rows = dir.lines("traceres");
    std::vector<std::vector<double>> steps;
    for (const std::string& row : rows) {
        double t = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (std::sscanf(row.c_str(), "%lf %lf %lf %lf %lf", &t, &x0, &y0, &x1, &y1) == 5)
            steps.push_back({x0, y0, x1, y1});
    }
    ASSERT_EQ(steps.size(), 3u);
    double lastX0 = 2.2, lastX1 = 4.1;
    for (const auto& s : steps) {
        EXPECT_GT(s[0], lastX0);
        EXPECT_GT(s[2], lastX1);
        EXPECT_DOUBLE_EQ(s[1], 0.3);
        EXPECT_DOUBLE_EQ(s[3], 0.7);
        lastX0 = s[0];
        lastX1 = s[2];
    }
}

}  // namespace
