// Restart files as a user meets them: a case writes them, a later run (a
// fresh batch process) starts from them and writes them again. What was
// written must come back: the second file equals the first, and a converged
// flow is converged again at the first outer iteration of the restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/sloped_channel.h"

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A run of the small converging channel (20 x 2 columns of 6 cells, no
// surface steps) in directory `name` of the case directory, with the run
// letters and further control lines given, after the files of `from` are
// copied in under their new names.
struct Copy {
    fs::path from;
    std::string to;
};
struct CaseRun {
    fs::path dir;
    ProgramRun program;
    std::string file(const std::string& name) const { return readText(dir / name); }
    std::string log() const { return file("zidido"); }
};

CaseRun runChannel(const CaseDir& root, const std::string& name, const std::string& letters, const std::string& extra,
               const std::vector<Copy>& copies = {}, const std::string& title = "") {
    const fs::path dir = root.path() / name;
    fs::create_directory(dir);
    SlopedChannel channel = shortChannelWithoutSurfaceSteps();
    channel.extra += extra;
    channel.letters = letters;
    writeSlopedChannel(root, channel);  // into the case directory, then moved
    fs::rename(root.path() / "koosurf", dir / "koosurf");
    std::string control = readText(root.path() / "control");
    fs::remove(root.path() / "control");
    if (!title.empty()) control.replace(0, control.find('\n'), "T " + title);
    writeText(dir / "control", control);
    for (const Copy& c : copies) fs::copy_file(c.from, dir / c.to, fs::copy_options::overwrite_existing);
    return {dir, runProgram(FLOXA3_BATCH_PATH, dir)};
}

// The records of a text result file: from its "U" line on (the header lines
// above hold the iteration and the residuals of the run that wrote it).
std::string resultRecords(const std::string& text) {
    const std::size_t u = text.find("\nU ");
    return u == std::string::npos ? "" : text.substr(u + 1);
}

// The outer iteration at which a run wrote its result file (on convergence,
// or at the end of its iterations).
int resultIteration(const std::string& result) {
    const std::size_t at = result.find("Results, iter = ");
    return at == std::string::npos ? -1 : std::stoi(result.substr(at + 16));
}

bool converged(const CaseRun& run) { return run.log().find("Solution converged") != std::string::npos; }

// ---- the result file ------------------------------------------------------------

TEST(RestartRoundTrip, TheTextResultReadsBackToTheSameRecordsAndStaysConverged) {
    CaseDir root;
    const CaseRun first = runChannel(root, "a", "YWM", "");
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    ASSERT_TRUE(converged(first)) << first.log();
    ASSERT_GT(resultIteration(first.file("result.end")), 1) << "the first run converges from its start values";
    const fs::path written = first.dir / "result.end";

    const CaseRun again = runChannel(root, "b", "YRM", "", {{written, "result"}});
    ASSERT_EQ(again.program.exitCode, 0) << again.program.output << again.log();
    EXPECT_EQ(resultRecords(again.file("result.end")), resultRecords(first.file("result.end")));
    EXPECT_FALSE(resultRecords(first.file("result.end")).empty());

    const CaseRun restart = runChannel(root, "c", "YRWM", "", {{written, "result"}});
    ASSERT_EQ(restart.program.exitCode, 0) << restart.program.output;
    EXPECT_TRUE(converged(restart)) << restart.log();
    EXPECT_EQ(resultIteration(restart.file("result.end")), 1) << restart.log();
}

TEST(RestartRoundTrip, TheBinaryResultReadsBackByteForByteAndStaysConverged) {
    CaseDir root;
    const CaseRun first = runChannel(root, "a", "YWM", "F 48 15\n");
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    const fs::path written = first.dir / "resultb";
    ASSERT_TRUE(fs::exists(written));

    const CaseRun again = runChannel(root, "b", "YRM", "F 48 15\n", {{written, "resultb"}});
    ASSERT_EQ(again.program.exitCode, 0) << again.program.output;
    EXPECT_TRUE(again.file("resultb") == first.file("resultb"));

    // The converged run writes its text result besides: its iteration.
    const CaseRun restart = runChannel(root, "c", "YRW", "F 48 15\n", {{written, "resultb"}});
    EXPECT_TRUE(converged(restart)) << restart.log();
    const std::string log = restart.log();
    EXPECT_NE(log.find("Iter: 1, "), std::string::npos) << log;
    EXPECT_EQ(log.find("Iter: 2, "), std::string::npos) << log;
}

// The title is never on the first line of the result file, and the reader
// never takes a line of text for a record: a title that reads like records
// ("C 2", "U 5", "F 1") changes nothing, in a file of this build and in one
// of an earlier build that carried the title on its first line.
TEST(RestartRoundTrip, ATitleThatReadsLikeRecordsLeavesEveryCellToBeRead) {
    CaseDir root;
    const std::string title = "C 2 U 5 F 1 of the river";
    const CaseRun first = runChannel(root, "a", "YWM", "", {}, title);
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    const std::string written = first.file("result.end");
    const std::string firstLine = written.substr(0, written.find('\n'));
    EXPECT_EQ(firstLine.find("river"), std::string::npos) << firstLine;
    EXPECT_EQ(firstLine[0], ' ');

    const std::string cells = "Have read 240 cell values from result file";
    const CaseRun again = runChannel(root, "b", "YRM", "", {{first.dir / "result.end", "result"}}, title);
    ASSERT_EQ(again.program.exitCode, 0) << again.program.output << again.log();
    EXPECT_NE(again.log().find(cells), std::string::npos) << again.log();

    // The first line an earlier build wrote: the title, then the time.
    writeText(root.path() / "old", " " + title + "  " + firstLine.substr(1) + written.substr(written.find('\n')));
    const CaseRun old = runChannel(root, "c", "YRM", "", {{root.path() / "old", "result"}}, title);
    ASSERT_EQ(old.program.exitCode, 0) << old.program.output << old.log();
    EXPECT_NE(old.log().find(cells), std::string::npos) << old.log();
    EXPECT_EQ(resultRecords(old.file("result.end")), resultRecords(written));
}

}  // namespace

namespace {

// ---- alldata ------------------------------------------------------------------------

TEST(RestartRoundTrip, AlldataReadBackIsWrittenAgainAsItWas) {
    CaseDir root;
    const CaseRun first = runChannel(root, "a", "YWJ", "");
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    const CaseRun again = runChannel(root, "b", "BJ", "", {{first.dir / "alldata.0", "alldata"}});
    ASSERT_EQ(again.program.exitCode, 0) << again.program.output << again.log();
    EXPECT_TRUE(again.file("alldata.0") == first.file("alldata.0"));
    // k and epsilon keep every digit (six decimals would leave most of an
    // epsilon of 1e-4 behind).
    const std::string text = first.file("alldata.0");
    EXPECT_NE(text.find("e-0"), std::string::npos);

    // The file holds no face fluxes: they are built again from the restored
    // field with the pressure coupling of the momentum equations, so the
    // converged flow is converged again at once.
    ASSERT_TRUE(converged(first)) << first.log();
    const CaseRun restart = runChannel(root, "c", "BWM", "", {{first.dir / "alldata.0", "alldata"}});
    ASSERT_EQ(restart.program.exitCode, 0) << restart.program.output << restart.log();
    EXPECT_TRUE(converged(restart)) << restart.log();
    EXPECT_EQ(resultIteration(restart.file("result.end")), 1) << restart.log();
}

// The cell records of a text result file as numbers: per cell u, v, w, k,
// epsilon and p.
std::vector<std::vector<double>> cellValues(const std::string& result) {
    std::istringstream in(resultRecords(result));
    std::vector<std::vector<double>> cells;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("C ", 0) != 0) continue;
        std::istringstream fields(line.substr(2));
        int number = 0;
        fields >> number;
        std::vector<double> values;
        for (double v; fields >> v;) values.push_back(v);
        cells.push_back(values);
    }
    return cells;
}

// The largest difference of each variable over all cells, relative to the
// largest magnitude of that variable in `expected`.
double largestRelativeDifference(const std::vector<std::vector<double>>& expected,
                                 const std::vector<std::vector<double>>& actual) {
    if (expected.size() != actual.size() || expected.empty()) return 1e300;
    double worst = 0.0;
    for (std::size_t v = 0; v < expected[0].size(); ++v) {
        double scale = 0.0, difference = 0.0;
        for (std::size_t c = 0; c < expected.size(); ++c) {
            if (expected[c].size() != expected[0].size() || actual[c].size() != expected[0].size()) return 1e300;
            scale = std::max(scale, std::fabs(expected[c][v]));
            difference = std::max(difference, std::fabs(expected[c][v] - actual[c][v]));
        }
        worst = std::max(worst, difference / (scale + 1e-300));
    }
    return worst;
}

// A run stopped after 40 outer iterations and restarted from its "alldata"
// for 40 more ends where a run of 80 outer iterations ends: the restart goes
// on with the same equations, the line correction of the blocks (K 5) of the
// pressure correction included, with the main driver and with the driver of
// separate steps (F 328). The flow is still far from converged, so a
// restart that solved anything differently would be seen at once. Where
// such a flow does not yet carry its inflow through every section within
// 1 %, the end gate ends the run with 2 and says it did not converge; the
// files are still written.
TEST(RestartRoundTrip, AnAlldataRestartGoesOnAsTheRunThatWroteIt) {
    auto endedSoundOrSaidWhy = [](const CaseRun& run) {
        if (run.program.exitCode == 0) return std::string();
        if (run.program.exitCode == 2 &&
            run.log().find("End check after letter W: the solution did not converge") != std::string::npos)
            return std::string();
        return "exit " + std::to_string(run.program.exitCode) + "\n" + run.program.output + run.log();
    };
    for (const char* solver : {"", "K 5 0 0 0 1 0 0\n", "K 5 1 1 1 1 1 1\n", "F 328 1\n"}) {
        CaseDir root;
        const std::string forty = std::string("K 1 40 40\n") + solver, eighty = std::string("K 1 80 80\n") + solver;
        const CaseRun first = runChannel(root, "a", "YWJ", forty);
        ASSERT_EQ(endedSoundOrSaidWhy(first), "") << solver;
        ASSERT_FALSE(converged(first)) << solver << "the test needs a flow still on its way";
        const CaseRun restart = runChannel(root, "b", "BWM", forty, {{first.dir / "alldata.0", "alldata"}});
        ASSERT_EQ(endedSoundOrSaidWhy(restart), "") << solver;
        const CaseRun whole = runChannel(root, "c", "YWM", eighty);
        ASSERT_EQ(endedSoundOrSaidWhy(whole), "") << solver;
        ASSERT_EQ(resultIteration(whole.file("result.end")), 80) << solver;

        // The file has no face fluxes and no inverse central coefficients:
        // the restart forms them again from the field it reads, which leaves
        // differences in the last digits only. The driver of separate steps
        // carries that difference furthest: 8.4e-6 with outflow shares taken
        // afresh each iteration, 1.23e-5 since the zero-gradient shares move a
        // fifth of the way an iteration (the restart reads the shares back;
        // what is left is the rebuilt fluxes' last digits, which the relaxed
        // shares pass on to later iterations). The other drivers stay below
        // 1e-5 (at most 6.4e-6).
        const double limit = std::string(solver) == "F 328 1\n" ? 2e-5 : 1e-5;
        const double difference =
            largestRelativeDifference(cellValues(whole.file("result.end")), cellValues(restart.file("result.end")));
        EXPECT_LT(difference, limit) << solver;
    }
}

// A run with a time step restarted from its "alldata" goes on in time: its
// clock starts at the time the file holds, and "timei" is read from there.
// The inflow of the series below rises from the channel's discharge at 10 s
// to twice it at 20 s, so the restart's water balance must book the rise
// (a clock begun again at 0 booked the first 10 s of the series again).
TEST(RestartRoundTrip, ARestartWithATimeStepGoesOnInTime) {
    CaseDir root;
    // Twenty inner iterations close each step's continuity: with five the
    // first run's inflow column passed 1.7 % more into the reach than it was
    // given, and the end gate stops such a run.
    const std::string steps = "F 36 0\nK 1 10 10\nF 33 1 20\n";
    const CaseRun first = runChannel(root, "a", "YWJ", steps);
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output << first.log();
    const std::string series = root.path().string() + "/timei";
    const double q = shortChannelWithoutSurfaceSteps().discharge;
    char rows[160];
    std::snprintf(rows, sizeof rows, "I 0 %g %g -1 -1\nI 10 %g %g -1 -1\nI 20 %g %g -1 -1\n", q, q, q, q, 2 * q,
                  2 * q);
    writeText(series, rows);
    const CaseRun restart = runChannel(root, "b", "BWM", steps, {{first.dir / "alldata.0", "alldata"}, {series, "timei"}});
    ASSERT_EQ(restart.program.exitCode, 0) << restart.program.output << restart.log();
    // The water that entered in the restart's 10 s: the series from 10 to
    // 20 s, 1.5 q on the mean (the channel's faces carry it under the rigid
    // lid of these runs), not q of its first 10 s.
    const std::string log = restart.log();
    const std::size_t at = log.find("Water balance after letter W: 10 s in 10 steps");
    ASSERT_NE(at, std::string::npos) << log;
    double held = 0, holds = 0, in = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at,
                          "Water balance after letter W: 10 s in 10 steps; the reach held %lf m3 and holds %lf m3; "
                          "%lf m3 in",
                          &held, &holds, &in),
              3);
    EXPECT_GT(in, 1.3 * 10.0 * q) << log.substr(at, 200);
}

// The outer iteration of the first "Solution converged" in a log (the
// iteration of the last residual line before it), or -1.
int firstConvergedIteration(const std::string& log) {
    const std::size_t converged = log.find("Solution converged");
    if (converged == std::string::npos) return -1;
    const std::size_t line = log.rfind("Iter: ", converged);
    return line == std::string::npos ? -1 : std::stoi(log.substr(line + 6));
}

// A converged flow read back from "alldata" is converged again at the first
// outer iteration of every water-flow driver: the main one, the separate
// steps (F 328), the coupled equations (F 170) and the multilevel cycles
// (F 152, whose cycles end at the second, the first that can compare the fine
// flow with a cycle before).
TEST(RestartRoundTrip, AConvergedFlowReadFromAlldataIsConvergedAtOnceByEveryDriver) {
    for (const char* driver : {"", "F 328 1\n", "F 170 1\n", "F 36 0\nF 152 1\n"}) {
        CaseDir root;
        const CaseRun first = runChannel(root, "a", "YWJ", driver);
        ASSERT_EQ(first.program.exitCode, 0) << driver << first.program.output;
        ASSERT_TRUE(converged(first)) << driver << first.log();
        ASSERT_GT(firstConvergedIteration(first.log()), 1) << driver << "the first run converges from its start values";
        const CaseRun restart = runChannel(root, "b", "BWM", driver, {{first.dir / "alldata.0", "alldata"}});
        ASSERT_EQ(restart.program.exitCode, 0) << driver << restart.program.output << restart.log();
        EXPECT_EQ(firstConvergedIteration(restart.log()), 1) << driver << restart.log();
        if (std::string(driver).find("F 152") != std::string::npos) {
            EXPECT_NE(restart.log().find("Multilevel water flow converged in cycle 2"), std::string::npos)
                << restart.log();
        }
    }
}

// ---- the grid file ------------------------------------------------------------------

// The grid file of each F 311 form reads back (letter U) to a grid whose file
// is the same again; the depth-averaged block of F 311 1 is appended after the
// fine grid, and its group faces are not in the file.
TEST(RestartRoundTrip, EveryGridFileFormReadsBackToTheSameGridAndGroups) {
    for (const char* form : {"", "F 311 1\n", "F 297 2\n", "F 297 4\n", "F 36 0\nF 68 3\n", "F 36 0\nF 68 1\n"}) {
        CaseDir root;
        const CaseRun first = runChannel(root, "a", "YH", form);
        ASSERT_EQ(first.program.exitCode, 0) << form << first.program.output;
        const CaseRun again = runChannel(root, "b", "UH", form, {{first.dir / "unstruc", "unstruc"}});
        ASSERT_EQ(again.program.exitCode, 0) << form << again.program.output << again.log();
        EXPECT_TRUE(again.file("unstruc") == first.file("unstruc")) << form;
    }
}

// The counts at the head of a grid file: cells, faces and blocks.
std::vector<int> gridFileCounts(const std::string& unstruc) {
    std::istringstream in(unstruc);
    int version = 0, cells = 0, faces = 0, blocks = 0;
    in >> version >> cells >> faces >> blocks;
    return {cells, faces, blocks};
}

// The depth-averaged block appended after the fine grid (F 311 1, and the
// block of the depth-averaged drivers of F 68) is part of "alldata" as it is
// of the grid file: read back by letter B the grid is the one that was
// written (the grid file written after B equals the first run's), and the
// file is written again as it was read.
TEST(RestartRoundTrip, AlldataHoldsTheAppendedDepthAveragedBlock) {
    for (const char* form : {"F 311 1\n", "F 36 0\nF 68 3\n"}) {
        CaseDir root;
        // F 311's block serves letter L: a water flow (W) with it is refused.
        const bool shallowBlock = std::string(form) == "F 311 1\n";
        const CaseRun first = runChannel(root, "a", shallowBlock ? "YJH" : "YWJH", form);
        ASSERT_EQ(first.program.exitCode, 0) << form << first.program.output << first.log();
        const std::vector<int> grid = gridFileCounts(first.file("unstruc"));
        EXPECT_EQ(grid[0], 240 + 40) << form << "20 x 2 columns of 6 cells and one depth-averaged cell per column";
        EXPECT_EQ(grid[2], 2) << form;
        EXPECT_EQ(gridFileCounts(first.file("alldata.0")), grid) << form;

        const CaseRun again = runChannel(root, "b", "BJH", form, {{first.dir / "alldata.0", "alldata"}});
        ASSERT_EQ(again.program.exitCode, 0) << form << again.program.output << again.log();
        EXPECT_TRUE(again.file("alldata.0") == first.file("alldata.0")) << form;
        EXPECT_TRUE(again.file("unstruc") == first.file("unstruc")) << form;
    }
}

// The same counts from the "U" record of a result file.
std::vector<int> resultCounts(const std::string& result) {
    std::istringstream in(resultRecords(result).substr(1));
    int points = 0, cells = 0, faces = 0, blocks = 0;
    in >> points >> cells >> faces >> blocks;
    return {cells, faces, blocks};
}

// With F 68 3 the depth-averaged block is appended after the fine grid. The
// grid file and the result of a run describe the same cells, with and without
// the surface regenerating the grid during the run; the result reads back on
// the grid file (U) and on the grid generated again (Y), and is written again
// as it was read.
TEST(RestartRoundTrip, AResultOfTheDepthAveragedBlockCaseFitsItsGridFileAndItsGeneratedGrid) {
    for (const char* surfaceSteps : {"", "F 105 10\n"}) {
        CaseDir root;
        const std::string options = std::string("F 36 0\nF 68 3\n") + surfaceSteps;
        const CaseRun first = runChannel(root, "a", "YWHM", options);
        ASSERT_EQ(first.program.exitCode, 0) << surfaceSteps << first.program.output << first.log();
        const std::vector<int> grid = gridFileCounts(first.file("unstruc"));
        ASSERT_EQ(grid[0], 240 + 40) << "20 x 2 columns of 6 cells and one depth-averaged cell per column";
        EXPECT_EQ(grid[2], 2);
        EXPECT_EQ(resultCounts(first.file("result.end")), grid) << surfaceSteps;

        const std::string cells = "Have read " + std::to_string(grid[0]) + " cell values from result file";
        const fs::path result = first.dir / "result.end";
        const CaseRun onGridFile =
            runChannel(root, "b", "URM", options, {{first.dir / "unstruc", "unstruc"}, {result, "result"}});
        ASSERT_EQ(onGridFile.program.exitCode, 0) << surfaceSteps << onGridFile.program.output << onGridFile.log();
        EXPECT_NE(onGridFile.log().find(cells), std::string::npos) << onGridFile.log();
        EXPECT_EQ(resultRecords(onGridFile.file("result.end")), resultRecords(first.file("result.end")));

        const CaseRun onGeneratedGrid = runChannel(root, "c", "YRM", options, {{result, "result"}});
        ASSERT_EQ(onGeneratedGrid.program.exitCode, 0) << onGeneratedGrid.program.output << onGeneratedGrid.log();
        EXPECT_NE(onGeneratedGrid.log().find(cells), std::string::npos) << onGeneratedGrid.log();
        // The levels of a moved surface are not in the result: Y builds the
        // start grid, on which the values are not the same flow.
        if (!*surfaceSteps) {
            EXPECT_EQ(resultRecords(onGeneratedGrid.file("result.end")), resultRecords(first.file("result.end")));
        }
    }
}

// ---- components -----------------------------------------------------------------------

// The component concentrations of a run (one scalar, 1.0 at the inflow) as
// numbers, cell by cell.
std::vector<double> componentValues(const std::string& compres) {
    std::istringstream in(compres);
    std::vector<double> values;
    for (double v; in >> v;) values.push_back(v);
    return values;
}

constexpr const char* OneComponent = "F 50 1\nM 1 0 1.0\nF 33 1e-20 60\n";

// Letter C on a flow read by letter R has the inflows of its groups: the
// scalar entering at 1.0 fills the channel.
TEST(RestartRoundTrip, ComponentsOnARestartedFlowHaveTheirInflow) {
    CaseDir root;
    const CaseRun flow = runChannel(root, "a", "YWM", "");
    ASSERT_EQ(flow.program.exitCode, 0) << flow.program.output;
    const CaseRun components = runChannel(root, "b", "YRCE", OneComponent, {{flow.dir / "result.end", "result"}});
    ASSERT_EQ(components.program.exitCode, 0) << components.program.output << components.log();
    const std::vector<double> values = componentValues(components.file("compres"));
    ASSERT_EQ(values.size(), 240u);
    for (std::size_t c = 0; c < values.size(); ++c) EXPECT_NEAR(values[c], 1.0, 0.02) << "cell " << c + 1;

    // Read back after a grid generation (letter O after Y) and after a grid
    // file (after U), the components are written again as they were read.
    const CaseRun afterY = runChannel(root, "c", "YOE", OneComponent, {{components.dir / "compres", "compres"}});
    ASSERT_EQ(afterY.program.exitCode, 0) << afterY.program.output << afterY.log();
    EXPECT_TRUE(afterY.file("compres") == components.file("compres"));
    const CaseRun grid = runChannel(root, "d", "YH", OneComponent);
    const CaseRun afterU = runChannel(root, "e", "UOE", OneComponent,
                                      {{components.dir / "compres", "compres"}, {grid.dir / "unstruc", "unstruc"}});
    ASSERT_EQ(afterU.program.exitCode, 0) << afterU.program.output << afterU.log();
    EXPECT_TRUE(afterU.file("compres") == components.file("compres"));
}

}  // namespace

namespace {

// ---- sediment concentrations and bed fractions ---------------------------------------

// The deposition flume of the examples with a short sediment run (F 489 40)
// that writes "con2res.new" and "fracres.new" (F 2 letter F, F 329 value 16),
// in directory `name` with the run letters given.
CaseRun runFlume(const CaseDir& root, const std::string& name, const std::string& letters,
                 const std::vector<Copy>& copies = {}) {
    const fs::path example = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / "deposition";
    const fs::path dir = root.path() / name;
    fs::create_directory(dir);
    fs::copy_file(example / "koosurf", dir / "koosurf");
    std::istringstream in(readText(example / "control"));
    std::string control;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("F 489 ", 0) == 0) line = "F 489 40";
        if (line.rfind("F 329 ", 0) == 0) line = "F 329 1 0 0 0 0 1 1 0 0 0 0 0 0 0 0 1";
        if (line.rfind("F 2 ", 0) == 0) line = "F 2 " + letters;
        control += line + "\n";
    }
    writeText(dir / "control", control);
    for (const Copy& c : copies) fs::copy_file(c.from, dir / c.to, fs::copy_options::overwrite_existing);
    return {dir, runProgram(FLOXA3_BATCH_PATH, dir)};
}

// Letter O keeps what it reads whether the grid was just generated (Y) or
// read from a grid file (U): written again, the files are the same.
TEST(RestartRoundTrip, SedimentConcentrationsAndBedFractionsReadBackAfterYAndAfterU) {
    CaseDir root;
    const CaseRun first = runFlume(root, "a", "YSFM");
    ASSERT_EQ(first.program.exitCode, 0) << first.program.output;
    const std::string con2res = first.file("con2res.new"), fracres = first.file("fracres.new");
    ASSERT_NE(con2res.find("e-03"), std::string::npos) << "the run leaves sediment in suspension";

    const std::vector<Copy> restart = {{first.dir / "con2res.new", "con2res"}, {first.dir / "fracres.new", "fracres"}};
    const CaseRun afterY = runFlume(root, "b", "YOFM", restart);
    ASSERT_EQ(afterY.program.exitCode, 0) << afterY.program.output << afterY.log();
    EXPECT_TRUE(afterY.file("con2res.new") == con2res);
    EXPECT_TRUE(afterY.file("fracres.new") == fracres);

    const CaseRun grid = runFlume(root, "c", "YH");
    std::vector<Copy> withGrid = restart;
    withGrid.push_back({grid.dir / "unstruc", "unstruc"});
    const CaseRun afterU = runFlume(root, "d", "UOFM", withGrid);
    ASSERT_EQ(afterU.program.exitCode, 0) << afterU.program.output << afterU.log();
    EXPECT_TRUE(afterU.file("con2res.new") == con2res);
    EXPECT_TRUE(afterU.file("fracres.new") == fracres);
}

}  // namespace
