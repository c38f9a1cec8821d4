// A sediment run split in two by a restart ends where the whole run ends: the
// first half writes "alldata" at its end (letter J), the second starts from
// it (letter B) for the remaining steps. The whole run is the reference: the
// time reached, the end bed and the end flow of the halves must be its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace fs = std::filesystem;

namespace {

struct FlumeRun {
    ProgramRun program;
    std::string result;  // "result.end"
    std::string bed;     // the end bed, the last "koosurf.NNNN"
};

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Raises the bed of the case's "koosurf" by `rise` times y (a cross slope).
void tiltBed(const CaseDir& dir, double rise) {
    dir.write("koosurf", movedKoosurf(dir.read("koosurf"), [rise](int, int, double&, double& y, double& bed,
                                                                   double&) { bed += rise * y; }));
}

// A flume of the examples (the deposition flume unless named) for `steps`
// sediment steps with the extra control lines and run letters given, after
// `alldata` (when not empty) is copied in as "alldata"; with `rise` its bed
// on a cross slope.
FlumeRun runFlume(const CaseDir& dir, int steps, const std::string& letters, const std::vector<std::string>& extra,
                  const fs::path& alldata = {}, const char* example = "flume/deposition", double rise = 0.0) {
    std::string control = copyExample(dir, example);
    if (rise != 0.0) tiltBed(dir, rise);
    control = setControlLine(control, "K 1 ", "K 1 " + std::to_string(steps) + " 5000");
    for (const std::string& line : extra) control = setControlLine(control, line.substr(0, line.find(' ', 2) + 1), line);
    control = setControlLine(control, "F 206 ", "F 206 1");
    // The bed at the end as "koosurf.NNNN" (F 329 value 15).
    control = setControlLine(control, "F 329 ", "F 329 1 0 0 0 0 1 1 0 0 0 0 0 0 0 6");
    control = setControlLine(control, "F 2 ", "F 2 " + letters);
    dir.write("control", control);
    if (!alldata.empty()) fs::copy_file(alldata, dir.path() / "alldata", fs::copy_options::overwrite_existing);
    FlumeRun run{runProgram(FLOXA3_BATCH_PATH, dir.path()), "", ""};
    run.result = readFile(dir.path() / "result.end");
    std::string last;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("koosurf.", 0) == 0 && name.size() == 12 && name > last) last = name;
    }
    if (!last.empty()) run.bed = readFile(dir.path() / last);
    return run;
}

// The simulated time on the first line of a result file.
double resultTime(const std::string& result) { return result.empty() ? -1.0 : std::stod(result); }

// The numbers of the lines starting with `tag` ("C " for the cells of a
// result file, "" for every line of a koosurf file), per line.
std::vector<std::vector<double>> records(const std::string& text, const std::string& tag) {
    std::istringstream in(text);
    std::vector<std::vector<double>> out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(tag, 0) != 0) continue;
        std::istringstream fields(line.substr(tag.size()));
        std::vector<double> values;
        for (double v; fields >> v;) values.push_back(v);
        out.push_back(values);
    }
    return out;
}

// The largest difference of the cell values of two result files ("C i u v w
// k epsilon p"), relative to the largest magnitude of the quantity in
// `expected`: u, v and w share one scale, and the pressure, fixed only up to
// a constant, is compared after taking out the mean difference (1e300 when
// the records do not match in shape).
double largestRelativeDifference(const std::vector<std::vector<double>>& expected,
                                 const std::vector<std::vector<double>>& actual) {
    if (expected.size() != actual.size() || expected.empty()) return 1e300;
    for (std::size_t r = 0; r < expected.size(); ++r)
        if (expected[r].size() < 7 || actual[r].size() != expected[r].size()) return 1e300;
    double shift = 0.0;
    for (std::size_t r = 0; r < expected.size(); ++r) shift += actual[r][6] - expected[r][6];
    shift /= static_cast<double>(expected.size());
    const std::vector<std::vector<std::size_t>> quantities = {{1, 2, 3}, {4}, {5}, {6}};
    double worst = 0.0;
    for (const auto& columns : quantities) {
        double scale = 0.0, difference = 0.0;
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t v : columns) {
                const double offset = v == 6 ? shift : 0.0;
                scale = std::max(scale, std::fabs(expected[r][v]));
                difference = std::max(difference, std::fabs(expected[r][v] + offset - actual[r][v]));
            }
        worst = std::max(worst, difference / (scale + 1e-300));
    }
    return worst;
}

// The largest difference of the bed levels (m) of two koosurf files.
double largestBedDifference(const std::string& expected, const std::string& actual) {
    const auto a = records(expected, ""), b = records(actual, "");
    if (a.size() != b.size() || a.empty()) return 1e300;
    double worst = 0.0;
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size()) return 1e300;
        for (std::size_t v = 0; v < a[r].size(); ++v) worst = std::max(worst, std::fabs(a[r][v] - b[r][v]));
    }
    return worst;
}

struct Split {
    const char* name;
    std::vector<std::string> lines;
    const char* secondHalfSays = nullptr;  // a text of the second half's log
};

// Each case carries a state the restart must bring back: the plain run the
// grid, flow, concentrations and bed; a transient step (F 17 1) the flow the
// next step starts from (not the flow the end solves again on the final bed
// for the result files); the time step from the discharge (F 350) the first
// step's time step; the grid built again every second step (F 99 2) the
// step count; the roughness from the grain (F 90 2) each bed column's
// roughness, which the next step's flow takes; the bed concentration at the
// reference level (F 60 1) each column's bed-form height, which places it; a
// stop time the first half passes (F 335 25, the third step of 10 s) no
// further step in the second half; the flow solved every fourth step (F 454
// 4, the restart at step 6 between two solves) the face fluxes of the last
// solve, on which the steps between the solves carry the sediment.
const Split Splits[] = {
    {"plain", {}},
    {"transient step F 17 1", {"F 17 1"}},
    {"time step from the discharge F 350", {"F 350 1 0 0 0"}},
    {"grid built every second step F 99 2", {"F 99 2"}},
    {"roughness from the grain F 90 2", {"F 90 2"}},
    {"bed concentration at the reference level F 60 1", {"F 60 1 0"}},
    {"stop time in the first half F 335 25", {"F 335 25"}, "past this stop time"},
    {"flow solved every fourth step F 454 4", {"F 454 4"}},
};

TEST(SedimentRestart, TheHalvesOfARunEndWhereTheWholeRunEnds) {
    for (const Split& split : Splits) {
        SCOPED_TRACE(split.name);
        CaseDir whole, first, second;
        const FlumeRun all = runFlume(whole, 10, "YSM", split.lines);
        ASSERT_EQ(all.program.exitCode, 0) << all.program.output;
        const FlumeRun one = runFlume(first, 5, "YSJ", split.lines);
        ASSERT_EQ(one.program.exitCode, 0) << one.program.output;
        ASSERT_TRUE(fs::exists(first.path() / "alldata.0"));
        const FlumeRun two = runFlume(second, 5, "BSM", split.lines, first.path() / "alldata.0");
        ASSERT_EQ(two.program.exitCode, 0) << two.program.output << second.read("zidido");

        ASSERT_GT(resultTime(all.result), 0.0);
        EXPECT_EQ(resultTime(two.result), resultTime(all.result));
        EXPECT_LT(largestBedDifference(all.bed, two.bed), 1e-6);
        // The file holds no face fluxes: the restart forms them again from
        // the flow it reads, which leaves differences of about 1e-5.
        EXPECT_LT(largestRelativeDifference(records(all.result, "C "), records(two.result, "C ")), 1e-4);
        if (split.secondHalfSays) {
            EXPECT_NE(second.read("zidido").find(split.secondHalfSays), std::string::npos);
        }
    }
}

// The layering of the grid built again on the moved bed scales each point's
// depth by the largest depth of all the grids of the run. On the erosion
// flume with a cross slope (0.3 m deep at its low side, 0.18 m at its high
// one) the multi-layer rebuild (F 255 5) fills the low side: at the restart
// after six steps the deepest point is shallower than at the start. A restart
// that took the largest depth from the grid in the file gave points near a
// step of the law another number of levels, and ended 1.5 mm off the whole
// run's bed.
TEST(SedimentRestart, TheLargestDepthOfTheRunsGridsIsKept) {
    const std::vector<std::string> lines = {"F 255 5"};
    CaseDir whole, first, second;
    const FlumeRun all = runFlume(whole, 12, "YSM", lines, {}, "flume/erosion", 0.12);
    ASSERT_EQ(all.program.exitCode, 0) << all.program.output;
    const FlumeRun one = runFlume(first, 6, "YSJ", lines, {}, "flume/erosion", 0.12);
    ASSERT_EQ(one.program.exitCode, 0) << one.program.output;
    ASSERT_TRUE(fs::exists(first.path() / "alldata.0"));

    // The file keeps the start's largest depth, 10.3 - 10.0 m at the low
    // side, not the depth of the filled bed it holds.
    const std::string alldata = first.read("alldata.0");
    const std::size_t at = alldata.rfind("\nMaxDepth ");
    ASSERT_NE(at, std::string::npos) << "alldata keeps the largest depth";
    EXPECT_NEAR(std::stod(alldata.substr(at + 10)), 0.3, 1e-9);

    const FlumeRun two = runFlume(second, 6, "BSM", lines, first.path() / "alldata.0", "flume/erosion", 0.12);
    ASSERT_EQ(two.program.exitCode, 0) << two.program.output << second.read("zidido");
    EXPECT_EQ(resultTime(two.result), resultTime(all.result));
    // The levels are printed to 1e-6 m: one unit of the last digit apart at
    // most (the restart forms the face fluxes again, a few 1e-9 m).
    EXPECT_LE(largestBedDifference(all.bed, two.bed), 1.01e-6);
    EXPECT_LT(largestRelativeDifference(records(all.result, "C "), records(two.result, "C ")), 1e-4);
}

// A restart file without the step count (one written before the count was
// kept) is read as before, and its run counts its steps from 0.
TEST(SedimentRestart, AnAlldataWithoutTheStepCountIsReadAsBefore) {
    CaseDir first, second;
    const FlumeRun one = runFlume(first, 2, "YSJ", {});
    ASSERT_EQ(one.program.exitCode, 0) << one.program.output;
    std::string alldata = first.read("alldata.0");
    const std::size_t steps = alldata.rfind("SedimentSteps 2\n");
    ASSERT_NE(steps, std::string::npos) << "the first half counted its two steps";
    alldata.erase(steps);
    first.write("alldata.old", alldata);
    const FlumeRun two = runFlume(second, 2, "BSM", {}, first.path() / "alldata.old");
    EXPECT_EQ(two.program.exitCode, 0) << two.program.output << second.read("zidido");
    EXPECT_GT(resultTime(two.result), resultTime(one.result));
}

}  // namespace
