// The restart reader: a flow field and bed written with run letter M and read
// back with run letter R into a fresh engine state, the binary form, and the
// files that do not fit the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/unstructure.h"
#include "engine/output/output.h"
#include "engine/setup/case_files.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/result_case.h"

namespace {

namespace fs = std::filesystem;
using Grid = std::unique_ptr<BoxGrid>;

// The log is read from disk on each call, so what the child process of an EXPECT_EXIT wrote is
// found as well. The text may be any part of the log and may span several lines.
bool logHas(const CaseDir& dir, const std::string& text) { return dir.read("zidido").find(text) != std::string::npos; }

// The letter goes into RunChoice, cut to RunChoiceSize if need be, and runLetters() acts on it. In
// these tests "M" writes the files and "R" reads them back. No code is handed back, so tests that
// check one call readres() themselves.
void runLetter(const char* letter) {
    std::snprintf(RunChoice, RunChoiceSize, "%s", letter);
    runLetters();
}

// Nine significant digits, as the result file prints them.
void expectPrinted(double actual, double expected, const std::string& what) {
    // The allowance grows with the value: for 12345.678 it is about 6.3e-5. The 1e-300 keeps it
    // above zero when the expected value is zero, so there the value read must be practically zero
    // itself.
    EXPECT_NEAR(actual, expected, 5.1e-9 * std::fabs(expected) + 1e-300) << what;
}

// The bed levels of the written state differ from those of the grid a fresh
// run builds, so that reading them back shows. They are raised before the
// grid is generated, so that the grid the files are written from is the one
// the generator makes from these levels, as the restart reader makes it.
void raiseBedLevels() {
    // Level 1 is the bed. The part 0.001 * i makes the rise differ from one grid line to the next,
    // so levels stored under a wrong i show up: a point with i = 2 goes from 10 to 10.252. The two
    // blocks have no point in common, so no point is raised twice.
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = Blocks[b].ifirst - 1; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst - 1; j <= Blocks[b].jlast; ++j) zval[i][j][1] += 0.25 + 0.001 * i;
}

struct Restart {
    Grid grid;              // the fresh state's grid
    WrittenResult written;  // what the files were written from
};

// Writes the analytic state with letter M on the grid generated from the
// raised bed, keeps what was written, copies the files to the names the reader
// reads, and starts a fresh engine state on the grid generated from the
// unraised bed. (The generator has saved the fine-grid counts the result file
// shows.)
Restart writeAndStartAfresh(const std::function<void()>& settings = [] {}) {
    // settings runs twice, on the grid that is written and on the fresh one, because writer and
    // reader must agree on the text or binary form. It has to come before the letter M, as the
    // writer goes by it.
    Restart restart;
    restart.grid = makeGeneratedResultGrid(false, raiseBedLevels);
    settings();
    fillAnalyticState();
    runLetter("M");
    // Captured here because the next steps destroy this grid and fill the global arrays anew. The
    // tests compare against it long after that.
    restart.written = captureWrittenResult();
    if (F48 != 15) fs::copy_file("result.end", "result");  // "resultb" is read under its own name
    fs::copy_file("bedres.t", "bedres");
    restart.grid.reset();
    restart.grid = makeGeneratedResultGrid(true);
    settings();
    return restart;
}

// Counts the grid generations while it lives.
class GenerationCounter {
public:
    // Puts a counting function in place of the grid algorithm and passes each call on to the real
    // one, so the grid is still generated. The lambda captures nothing, hence the static count and
    // function. Only one counter may exist at a time: a second would save the first one's lambda
    // as engine_, which would then call itself without end.
    GenerationCounter() {
        count_ = 0;
        engine_ = gridAlgorithms().depthLaw;
        gridAlgorithms().depthLaw = [] {
            ++count_;
            return engine_();
        };
    }
    // Runs also when a failed ASSERT leaves the test early, so the counting function does not stay
    // in place for later tests.
    ~GenerationCounter() { gridAlgorithms().depthLaw = engine_; }
    GenerationCounter(const GenerationCounter&) = delete;
    GenerationCounter& operator=(const GenerationCounter&) = delete;
    int generations() const { return count_; }

private:
    static inline int count_ = 0;
    static inline GridLayering engine_ = nullptr;
};

// The grid in memory is the one the files were written from: its counts and
// its cell centres (the levels came back to the printed precision).
void expectTheWrittenGrid(const WrittenResult& w) {
    // The counts must agree before the loop, which runs to NoCells and reads the written centres
    // up to that index. A failure here leaves only this helper, not the test that called it.
    ASSERT_EQ(NoCells, w.cells);
    EXPECT_EQ(NoSurfaces, w.faces);
    EXPECT_EQ(NoPoints, w.points);
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(Cx[c], w.centreX[c], 1e-12) << "cell " << c;
        EXPECT_NEAR(Cy[c], w.centreY[c], 1e-12) << "cell " << c;
        EXPECT_NEAR(Cz[c], w.centreZ[c], 1e-12) << "cell " << c;
    }
}

// The allowances follow the decimals printed in "bedres": fourteen for the bed and water levels,
// six for the bed values and seventeen for the largest depth. Half a unit in the sixth decimal
// gives the 5e-7.
void expectBedRestored(const WrittenResult& w) {
    ASSERT_EQ(NoBedCells, w.bedCells);
    ASSERT_EQ(w.bedCells, 18) << "every column of the two blocks is a bed column";
    for (const WrittenResult::Point& p : w.gridPoints) {
        const std::string at = "point (" + std::to_string(p.i) + ", " + std::to_string(p.j) + ")";
        // This checks the setup and not the reader. If the bed had not been raised when the files
        // were written, the next check would pass with the fresh grid's own level of 10.
        EXPECT_NEAR(p.bed, 10.25 + 0.001 * p.i, 1e-13) << at << " was written from the raised bed";
        EXPECT_NEAR(zval[p.i][p.j][1], p.bed, 1e-13) << at;
        EXPECT_NEAR(zval[p.i][p.j][znumber], p.water, 1e-13) << at;
        EXPECT_NEAR(koominLevel[3][p.i][p.j], p.nonErodible, 5e-7) << at;
        EXPECT_NEAR(koominLevel[1][p.i][p.j], p.bedChange, 5e-7) << at;
    }
    EXPECT_NEAR(MaxDepth, w.maxDepth, 1e-15);
    for (int b = 1; b <= NoBedCells; ++b) {
        const WrittenResult::BedColumn& column = w.bed[b];
        EXPECT_EQ(Bcell[b], column.bottomCell) << "bed column " << b;
        EXPECT_NEAR(Broughness[b], column.roughness, 5e-7);
        EXPECT_NEAR(Croughness[Bcell[b]], column.cellRoughness, 5e-7);
        EXPECT_NEAR(BbedformHeight[b], column.bedformHeight, 5e-7);
        for (int layer : {0, 1})
            for (int s = 0; s <= F79_2; ++s) EXPECT_NEAR(BSedDistrib[layer][s][b], column.layers[layer][s], 5e-7);
        EXPECT_EQ(BSedDistrib[2][0][b], 0.0) << "layer 2 is not in the file";
    }
}

// The text with "{cells}" and "{cells+N}" replaced by the written grid's cell
// count (plus N), for messages and edits that name it.
std::string withCounts(std::string text, const WrittenResult& w) {
    // For "{cells+5}" the character at at + 6 is '+' and the digits run from at + 7 to the closing
    // brace, so with 90 cells the mark becomes 95. The inserted text holds digits only, so each
    // pass removes one mark and the loop ends.
    for (std::size_t at; (at = text.find("{cells")) != std::string::npos;) {
        const std::size_t end = text.find('}', at);
        const int plus = text[at + 6] == '+' ? std::stoi(text.substr(at + 7, end - at - 7)) : 0;
        text.replace(at, end - at + 1, std::to_string(w.cells + plus));
    }
    return text;
}

TEST(RestartRoundTrip, TextFilesRestoreEveryCellValueAndFaceFluxToThePrintedPrecision) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    // These give the numbers in the expected CnutH below: 100 is its upper limit, and 0.5 + 0.25
    // is the 0.75 that is added.
    F88 = 100;
    F72 = 0.5;
    F34 = 0.25;
    // Created after the two grids of the setup, so that only the generation done by the reader is
    // counted.
    GenerationCounter counter;
    runLetter("R");

    EXPECT_EQ(statusText(), " Initial run finished       ");
    EXPECT_EQ(FlowInitialised, 1);
    EXPECT_EQ(ResultRead, 1);
    EXPECT_EQ(routineText(), " Readres-reading results ");
    // The grid was generated again from the levels of "bedres": the fresh
    // state's grid had the unraised bed, and the cells now are the written ones.
    EXPECT_EQ(counter.generations(), 1);
    expectTheWrittenGrid(written);
    EXPECT_TRUE(logHas(dir, " In readres \n\nHave read " + std::to_string(written.cells) +
                                " cell values from result file\n"));
    // expectTheWrittenGrid has compared the counts already, but an ASSERT in a helper ends only
    // the helper. Without this line a wrong count would let the loop read past the written values.
    ASSERT_EQ(NoCells, written.cells);
    for (int c = 1; c <= NoCells; ++c) {
        const CellFlow& v = written.flow[c];
        const std::string cell = "cell " + std::to_string(c);
        expectPrinted(Cxvel[c], v.u, cell);
        expectPrinted(Cyvel[c], v.v, cell);
        expectPrinted(Czvel[c], v.w, cell);
        expectPrinted(Ckinen[c], v.k, cell);
        expectPrinted(Cepsilon[c], v.epsilon, cell);
        expectPrinted(Pres[c], v.p, cell);
        // Worked out from the values in memory and not from the written ones, so the rounding of
        // the text form plays no part and the comparison can be close to exact. The 1e-20 keeps an
        // epsilon of zero from causing a division by zero.
        const double nut = std::min(100.0, 90.0 * Ckinen[c] * Ckinen[c] / (Cepsilon[c] + 1e-20) + 0.75);
        EXPECT_DOUBLE_EQ(CnutH[c], nut) << cell;
        EXPECT_DOUBLE_EQ(CnutV[c], nut) << cell;
    }
    for (int f = 1; f <= NoSurfaces; ++f) expectPrinted(Fflux[f], written.flux[f], "face " + std::to_string(f));
    expectBedRestored(written);
}

TEST(RestartRoundTrip, TheBinaryResultRestoresEveryValueExactly) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh([] { F48 = 15; });
    // The arrays of the previous time step have to exist before the read, so that the reader can
    // fill them with the values checked below.
    makePreviousStepArrays();
    runLetter("R");
    EXPECT_EQ(FlowInitialised, 1);
    // The grid still comes from the text file "bedres", so its checks keep their allowances. The
    // flow is stored as raw doubles and has to come back exactly equal.
    expectTheWrittenGrid(written);
    for (int c = 1; c <= NoCells; ++c) {
        const CellFlow& v = written.flow[c];
        ASSERT_EQ(Cxvel[c], v.u);
        ASSERT_EQ(Cyvel[c], v.v);
        ASSERT_EQ(Czvel[c], v.w);
        ASSERT_EQ(Ckinen[c], v.k);
        ASSERT_EQ(Cepsilon[c], v.epsilon);
        ASSERT_EQ(Pres[c], v.p);
        // A transient case starts its time steps from the values read.
        ASSERT_EQ(Cxvel_old[c], v.u);
        ASSERT_EQ(Cyvel_old[c], v.v);
        ASSERT_EQ(Czvel_old[c], v.w);
        ASSERT_EQ(Ckinen_old[c], v.k);
        ASSERT_EQ(Cepsilon_old[c], v.epsilon);
        ASSERT_EQ(Pres_old[c], v.p);
    }
    for (int f = 1; f <= NoSurfaces; ++f) ASSERT_EQ(Fflux[f], written.flux[f]);
    expectBedRestored(written);
}

TEST(RestartRoundTrip, ReadsTheDecimalPointUnderACommaDecimalLocale) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no de_DE locale on this machine";
    // The files were written before the locale was changed, so only the reader runs under it. A
    // conversion that followed the locale would stop at the point and take 1.5 for 1. The code is
    // kept and the locale put back before any check of the result can leave the test.
    const int code = readres();
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(code, 0);
    ASSERT_EQ(NoCells, written.cells);
    for (int c = 1; c <= NoCells; ++c) expectPrinted(Pres[c], written.flow[c].p, "cell " + std::to_string(c));
    expectBedRestored(written);
}

TEST(RestartReader, WithoutBedresReadsTheFlowOntoTheGridInMemory) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    fs::remove("bedres");
    grid = makeGeneratedResultGrid();  // the grid in memory, with its metrics
    // The records were written on the grid with the raised bed. They can be read onto this one
    // only because both grids have the same number of cells.
    ASSERT_EQ(NoCells, written.cells) << "the unraised bed gives the columns as many cells";
    GenerationCounter counter;
    EXPECT_EQ(readres(), 0);
    EXPECT_TRUE(logHas(dir, "Have not used 'bedres' file\n"));
    EXPECT_EQ(counter.generations(), 0) << "the grid in memory is not generated again";
    EXPECT_EQ(zval[2][2][1], 10.0);
    for (int c = 1; c <= NoCells; ++c) expectPrinted(Cxvel[c], written.flow[c].u, "cell " + std::to_string(c));
    EXPECT_EQ(statusText(), " Have finished reading 'result'");
}

TEST(RestartReader, WithoutResultKeepsTheBedAndSaysSo) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    fs::remove("result");
    // A missing text result gives code 1, where a damaged one gives 2 or more. The bed check at
    // the end shows that "bedres" has been read by then, so the bed comes before the flow.
    EXPECT_EQ(readres(), 1) << dir.read("zidido");
    EXPECT_EQ(statusText(), "cannot open file result ");
    EXPECT_TRUE(logHas(dir, "Warning: have not been able to open the file 'result' for reading: No such file or directory"));
    EXPECT_EQ(FlowInitialised, 0);
    expectBedRestored(written);
}

TEST(RestartReader, CapitalsInTheTitleLineAreNotRecords) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    std::string text = dir.read("result");
    // The new title holds a C, a U and an F, the letters that start records. A reader that looked
    // for them from the start of the file would take "Could" for a cell record. Only the first
    // line is replaced, and its line break stays.
    text.replace(0, text.find('\n'), "Could not find 'control'. Using Fixed defaults 3600.5 seconds");
    dir.write("result", text);
    EXPECT_EQ(readres(), 0);
    EXPECT_TRUE(logHas(dir, "Have read " + std::to_string(written.cells) + " cell values from result file\n"));
}

// ---- A result file that does not fit the grid ---------------------------------

std::string line(int n, const std::string& text) {
    std::istringstream in(text);
    std::string l;
    for (int i = 0; i <= n; ++i) std::getline(in, l);
    return l;
}

// edit changes the text in place and may leave {cells} marks in it, since withCounts runs
// afterwards; logLine may hold them as well. code is what readres() must return, and logLine need
// only be a part of the log.
struct ResultFault {
    const char* name;
    std::function<void(std::string&)> edit;
    int code;
    const char* logLine;
};
// GoogleTest calls this to show a case by its name in its messages, in place of the raw bytes of
// the struct.
void PrintTo(const ResultFault& c, std::ostream* os) { *os << c.name; }
class ResultFaults : public testing::TestWithParam<ResultFault> {};

TEST_P(ResultFaults, AreReportedWithTheFileAndTheValueAndNothingIsWrittenPastAnArray) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    std::string text = dir.read("result");
    GetParam().edit(text);
    dir.write("result", withCounts(text, written));
    EXPECT_EQ(readres(), GetParam().code);
    EXPECT_TRUE(logHas(dir, withCounts(GetParam().logLine, written))) << dir.read("zidido");
    EXPECT_EQ(statusText(), " Error reading result file        ");
    EXPECT_EQ(FlowInitialised, 0);
    EXPECT_EQ(ResultRead, 0);
    // The records before the fault stay.
    expectPrinted(Cxvel[1], written.flow[1].u, "cell 1");
}

// The search text starts with a line break so that it matches "F 1" only at the start of a line,
// and + 1 steps over that break to give the record a line of its own. The record must bring its
// own line break at the end.
void insertBeforeFaces(std::string& text, const std::string& record) { text.insert(text.find("\nF 1 ") + 1, record); }

// The numbers try both sides of the range: 0 and -3 lie below 1, {cells+5} and 100000 beyond the
// last. 1e999 is too large for a double and turns into inf, hence the inf in the message. The last
// case cuts off all faces and ends the file after two of the six values of cell 7.
INSTANTIATE_TEST_SUITE_P(
    Restart, ResultFaults,
    testing::Values(
        ResultFault{"CellBeyondTheGrid",
                    [](std::string& t) { insertBeforeFaces(t, "C {cells+5} 1 2 3 4 5 6\n"); }, 3,
                    "Error reading result file 'result': cell number {cells+5} lies outside the cells 1 to {cells} of "
                    "the grid\n"},
        ResultFault{"CellZero", [](std::string& t) { insertBeforeFaces(t, "C 0 1 2 3 4 5 6\n"); }, 3,
                    "Error reading result file 'result': cell number 0 lies outside the cells 1 to {cells} of the "
                    "grid\n"},
        ResultFault{"NegativeFace", [](std::string& t) { insertBeforeFaces(t, "F -3 1.0\n"); }, 3,
                    "Error reading result file 'result': face number -3 lies outside the faces 1 to"},
        ResultFault{"FaceBeyondTheGrid", [](std::string& t) { insertBeforeFaces(t, "F 100000 1.0\n"); }, 3,
                    "Error reading result file 'result': face number 100000 lies outside the faces 1 to"},
        ResultFault{"VelocityNotANumber", [](std::string& t) { insertBeforeFaces(t, "C 2 1 nan 3 4 5 6\n"); }, 3,
                    "the value nan is not a finite number\n"
                    "Error reading result file 'result': the values of cell 2 cannot be read\n"},
        ResultFault{"FluxInfinite", [](std::string& t) { insertBeforeFaces(t, "F 2 1e999\n"); }, 3,
                    "the value inf is not a finite number\n"
                    "Error reading result file 'result': the flux of face 2 cannot be read\n"},
        ResultFault{"TruncatedCellRecord", [](std::string& t) { t.resize(t.find("\nF 1 ")); t += "\nC 7 1.0 2.0"; }, 3,
                    "Error reading result file 'result': the values of cell 7 cannot be read\n"}),
    [](const testing::TestParamInfo<ResultFault>& info) { return std::string(info.param.name); });

TEST(RestartReader, AResultOfAnotherGridStopsWithTheReportAndNoExit) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    std::string text = dir.read("result");
    const std::string u = line(4, text);
    const std::string faces = " " + std::to_string(written.faces) + " ";
    std::string more = u;
    // Only the number of faces is raised, by one, and the spaces around it keep the search from
    // matching part of a longer number. The report must name the faces alone, since the other
    // counts still agree.
    more.replace(more.find(faces), faces.size(), " " + std::to_string(written.faces + 1) + " ");
    text.replace(text.find(u), u.size(), more);
    dir.write("result", text);
    EXPECT_EQ(readres(), 2);
    const std::string report = "Error reading result file, array size is not the same as in the grid: in the file "
                               "(in the grid), faces " + std::to_string(written.faces + 1) + " (" +
                               std::to_string(written.faces) + ");\nsee F 112, F 209, F 99 and the letter H of F 2";
    EXPECT_TRUE(logHas(dir, report)) << dir.read("zidido");
    EXPECT_EQ(statusText(), " Error reading result file        ");
}

// ---- A bed restart file that does not fit ---------------------------------------

// Replaces line n (from 0) of "bedres".
void editBedresLine(const CaseDir& dir, int n, const std::function<std::string(const std::string&)>& edit) {
    // The file is rewritten whole, with a line break after each line. Lines other than n go
    // through unchanged, so several edits can follow one another.
    std::istringstream in(dir.read("bedres"));
    std::string out, l;
    for (int i = 0; std::getline(in, l); ++i) out += (i == n ? edit(l) : l) + "\n";
    dir.write("bedres", out);
}

struct BedresFault {
    const char* name;
    int line;
    std::function<std::string(const std::string&)> edit;
    const char* logLine;
};
void PrintTo(const BedresFault& c, std::ostream* os) { *os << c.name; }
class BedresFaults : public testing::TestWithParam<BedresFault> {};

// Two size lines and 32 point lines come first. Bed cell b stands at FirstBedCellLine + b - 1, so
// bed cell 18 is at FirstBedCellLine + 17.
constexpr int FirstBedCellLine = 2 + 32;

TEST_P(BedresFaults, AreReportedWithTheFileAndTheValueAndTheFlowIsNotRead) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    editBedresLine(dir, GetParam().line,
                   [&](const std::string& l) { return withCounts(GetParam().edit(l), written); });
    const double levelBefore = zval[2][2][1];
    EXPECT_EQ(readres(), 3);
    EXPECT_TRUE(logHas(dir, withCounts(GetParam().logLine, written))) << dir.read("zidido");
    EXPECT_EQ(statusText(), " Error reading bedres file        ");
    EXPECT_EQ(FlowInitialised, 0);
    EXPECT_EQ(Cxvel[1], 0.0);
    // A fault in the size line or in a point line must leave the levels as they were. When a bed
    // cell line is at fault, the points have been stored already, so the check is skipped there.
    if (GetParam().line < FirstBedCellLine) {
        EXPECT_EQ(zval[2][2][1], levelBefore) << "grid points are stored only when all fit";
    }
}

// Replaces word n (from 0; words are separated by single spaces) of a line.
std::string replaceWord(const std::string& l, int n, const std::string& word) {
    // A run of spaces counts as empty words. In "1 2    0.0" word 2 is empty, so replacing it puts
    // the new word in front of 0.0, where it is read as the third value of the line. The line must
    // have at least n + 1 words: when find returns npos, the + 1 wraps a round to 0.
    std::size_t a = 0;
    for (int w = 0; w < n; ++w) a = l.find(' ', a) + 1;
    const std::size_t b = l.find(' ', a);
    return l.substr(0, a) + word + (b == std::string::npos ? "" : l.substr(b));
}
std::string replaceFirstWord(const std::string& l, const std::string& word) { return replaceWord(l, 0, word); }
std::string replaceSecondWord(const std::string& l, const std::string& word) { return replaceWord(l, 1, word); }

INSTANTIATE_TEST_SUITE_P(
    Restart, BedresFaults,
    testing::Values(
        BedresFault{"GridIndexBeyondTheArrays", 9, [](const std::string& l) { return replaceFirstWord(l, "99"); },
                    "Error reading bedres file 'bedres': grid point (99, 4) lies outside the grid (i from 0 to 7, j "
                    "from 0 to 9)\n"},
        BedresFault{"NegativeGridIndex", 3, [](const std::string& l) { return replaceSecondWord(l, "-1"); },
                    "Error reading bedres file 'bedres': grid point (1, -1) lies outside the grid"},
        BedresFault{"UnreadablePointLine", 5, [](const std::string&) { return std::string("1 4 x"); },
                    "Error reading bedres file 'bedres': grid point line 4 of 32 cannot be read\n"},
        BedresFault{"BottomCellBeyondTheGrid", FirstBedCellLine + 2,
                    [](const std::string& l) { return replaceSecondWord(l, "{cells+1}"); },
                    "Error reading bedres file 'bedres': bed cell 3 has the bottom cell {cells+1}, and the grid has "
                    "the cells 1 to {cells}\n"},
        BedresFault{"NegativeBottomCell", FirstBedCellLine,
                    [](const std::string& l) { return replaceSecondWord(l, "-4"); },
                    "Error reading bedres file 'bedres': bed cell 1 has the bottom cell -4"},
        BedresFault{"BedCellOutOfPlace", FirstBedCellLine + 2,
                    [](const std::string& l) { return replaceFirstWord(l, "40"); },
                    "Error reading bedres file 'bedres': bed cell 40 stands where the grid has bed cell 3\n"},
        BedresFault{"MissingLayerValues", FirstBedCellLine + 17,
                    [](const std::string& l) { return l.substr(0, l.rfind(' ', l.size() - 2)); },
                    "Error reading bedres file 'bedres': the bed layers of bed cell 18 cannot be read\n"},
        BedresFault{"DamagedSizeLine", 1, [](const std::string&) { return std::string("K 6 8"); },
                    "Error reading bedres file 'bedres': its second line does not hold"},
        // Numbers no file can hold: the bottom cell of a grid point becomes a
        // cell index, the levels and layers go into the grid and the bed.
        BedresFault{"BottomCellNotANumber", 3, [](const std::string& l) { return replaceWord(l, 2, "nan"); },
                    "Error in bedres, line 4: the value nan is not a finite number\n"
                    "Error reading bedres file 'bedres': grid point line 2 of 32 cannot be read\n"},
        BedresFault{"BottomCellFarBelowZero", 3, [](const std::string& l) { return replaceWord(l, 2, "-1e20"); },
                    "on line 4 has the bottom cell -1e+20; the file's grid has the cells 1 to"},
        BedresFault{"BottomCellBeyondTheFilesCells", 3,
                    [](const std::string& l) { return replaceWord(l, 2, "2147483647"); },
                    "on line 4 has the bottom cell 2.14748e+09; the file's grid has the cells 1 to"},
        BedresFault{"LevelInfinite", 5, [](const std::string& l) { return replaceWord(l, 3, "1e999"); },
                    "Error in bedres, line 6: the value inf is not a finite number\n"},
        BedresFault{"MaxDepthNotANumber", 1, [](const std::string& l) { return replaceWord(l, 6, "nan"); },
                    "Error in bedres, line 2: the value nan is not a finite number\n"
                    "Error reading bedres file 'bedres': its second line does not hold"},
        BedresFault{"RoughnessNotANumber", FirstBedCellLine + 1,
                    [](const std::string& l) { return replaceWord(l, 2, "-inf"); },
                    "Error in bedres, line 36: the value -inf is not a finite number\n"
                    "Error reading bedres file 'bedres': the line of bed cell 2 of"},
        BedresFault{"LayerValueNotANumber", FirstBedCellLine + 2,
                    [](const std::string& l) { return replaceWord(l, 6, "nan"); },
                    "Error in bedres, line 37: the value nan is not a finite number\n"
                    "Error reading bedres file 'bedres': the bed layers of bed cell 3 cannot be read\n"}),
    [](const testing::TestParamInfo<BedresFault>& info) { return std::string(info.param.name); });

TEST(RestartReader, ABedresWithOneLayerPerBedCellKeepsLayerZero) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    // The letter H in place of K tells the reader that each bed cell line holds a single layer, so
    // the lines below have to be shortened to match.
    editBedresLine(dir, 1, [](const std::string& l) { return replaceFirstWord(l, "H"); });
    for (int n = FirstBedCellLine; n < FirstBedCellLine + written.bedCells; ++n)
        editBedresLine(dir, n, [](const std::string& l) {
            // The line ends with a space, so the search starts at size() - 2, the last digit, and
            // finds the space before the last value. This cut removes that space as well, so the
            // second search can start from the end, and the closing space is put back afterwards.
            std::string cut = l.substr(0, l.rfind(' ', l.size() - 2));  // drop layer 0's fraction
            return cut.substr(0, cut.rfind(' ')) + " ";                // and its thickness
        });
    // The 7.0 is a mark. If it is still there after the read, the reader has left layer 0 alone
    // and has not cleared it or filled it from layer 1.
    for (int b = 1; b <= written.bedCells; ++b) BSedDistrib[0][0][b] = 7.0;
    EXPECT_EQ(readres(), 0);
    ASSERT_EQ(NoBedCells, written.bedCells);
    for (int b = 1; b <= NoBedCells; ++b) {
        EXPECT_NEAR(BSedDistrib[1][0][b], written.bed[b].layers[1][0], 5e-7);
        EXPECT_EQ(BSedDistrib[0][0][b], 7.0);
    }
}

struct SizeCase {
    const char* name;
    std::function<std::string(const std::string&)> edit;
    std::vector<std::string> logLines;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
class BedresSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(BedresSizes, ThatDifferFromTheControlFileEndTheProcess) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    editBedresLine(dir, 1, GetParam().edit);
    // EXPECT_EXIT runs readres() in a child process, so the exit does not end the test program.
    // The empty pattern accepts any error output. The child writes to the log on disk, which is
    // why it can be checked here afterwards.
    EXPECT_EXIT(readres(), testing::ExitedWithCode(shellExitCode(2)), "");
    std::string expected = "Error in reading bedres file: array size is not correct: in the file (in control)";
    for (const std::string& l : GetParam().logLines) expected += l;
    EXPECT_TRUE(logHas(dir, expected + "\n")) << dir.read("zidido") << "only the differing sizes are named";
}

// The message gives the file's value with the control's in brackets, as in 7 (6). The second case
// changes two sizes at once, and both must appear in the one report.
INSTANTIATE_TEST_SUITE_P(
    Restart, BedresSizes,
    testing::Values(SizeCase{"OneMoreLineInI", [](const std::string& l) { return replaceSecondWord(l, "7"); },
                             {", grid lines in i 7 (6)"}},
                    SizeCase{"OtherLevelsAndSizes",
                             [](const std::string& l) { return replaceWord(replaceWord(l, 3, "5"), 4, "2"); },
                             {", grid lines in k 5 (4)", ", sediment sizes 2 (1)"}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// A generation that fails on the levels of "bedres" leaves a partly built
// grid; the bed cells and the flow must not be read onto it.
TEST(RestartReader, AGridThatCannotBeGeneratedAgainStopsTheReadingWithTheGeneratorsReport) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh();
    const GridLayering engine = gridAlgorithms().depthLaw;
    // The replacement does not call the real generator, so no new grid is made. Its -5 must appear
    // unchanged in the log, while readres() itself returns 5.
    gridAlgorithms().depthLaw = [] { return -5; };
    const int code = readres();
    // Put back before the checks, so that a failed one cannot leave the failing generator to the
    // tests that follow.
    gridAlgorithms().depthLaw = engine;
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(logHas(dir, "Error in grid generation: the F 64 11 grid stopped with code -5\n"
                            "The grid cannot be generated again from the bedres file 'bedres' (code -5); the "
                            "restart is not read further\n"))
        << dir.read("zidido");
    EXPECT_EQ(statusText(), " Error in grid generation ");
    EXPECT_TRUE(gridGenerationFailed());
    EXPECT_FALSE(logHas(dir, "In readres"));
    EXPECT_EQ(FlowInitialised, 0);
    EXPECT_EQ(ResultRead, 0);
    EXPECT_EQ(Cxvel[1], 0.0);
    EXPECT_EQ(Broughness[1], 0.0) << "no bed-cell line is read";
}

// ---- resultb ----------------------------------------------------------------------

TEST(RestartReader, ATruncatedBinaryResultEndsTheProcess) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh([] { F48 = 15; });
    // Eight bytes are one double, here the last flux. A file that is too short ends the process,
    // whereas one that is too long is refused with a return code of 2.
    fs::resize_file("resultb", fs::file_size("resultb") - 8);
    EXPECT_EXIT(readres(), testing::ExitedWithCode(shellExitCode(-4)), "");
    EXPECT_TRUE(logHas(dir, "Error reading 'resultb' file\n"));
}

TEST(RestartReader, ABinaryResultHoldingANonNumberEndsTheProcessNamingTheValue) {
    const struct {
        int array;  // 0 x-velocity .. 5 pressure, 6 the fluxes
        int index;
        double value;
        const char* said;
    } cases[] = {
        {0, 3, std::nan(""), "Error in resultb, x-velocity of cell 3: the value nan is not a finite number\n"},
        {5, 1, -HUGE_VAL, "Error in resultb, pressure of cell 1: the value -inf is not a finite number\n"},
        {6, 2, HUGE_VAL, "Error in resultb, flux of face 2: the value inf is not a finite number\n"},
    };
    for (const auto& c : cases) {
        CaseDir dir;
        auto [grid, written] = writeAndStartAfresh([] { F48 = 15; });
        // Each cell array in the file has an element 0 as well, hence cells + 1 values of eight
        // bytes. With 90 cells that is 728 bytes, so the pressure of cell 1 would lie at 5 * 728 +
        // 8 = 3648. The fluxes follow as array 6.
        const long cellArray = 8L * (written.cells + 1);
        std::FILE* f = std::fopen("resultb", "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, c.array * cellArray + 8L * c.index, SEEK_SET);
        std::fwrite(&c.value, sizeof c.value, 1, f);
        std::fclose(f);
        EXPECT_EXIT(readres(), testing::ExitedWithCode(shellExitCode(-4)), "") << c.said;
        EXPECT_TRUE(logHas(dir, std::string(c.said) + "Error reading 'resultb' file\n")) << dir.read("zidido");
    }
}

TEST(RestartReader, ABinaryResultOfALargerGridIsRefusedUnread) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh([] { F48 = 15; });
    const auto size = fs::file_size("resultb");
    // Adds two doubles, which resize_file fills with zeros. The size is compared before anything
    // is stored, as the zero velocity of cell 1 shows.
    fs::resize_file("resultb", size + 16);
    EXPECT_EQ(readres(), 2);
    EXPECT_TRUE(logHas(dir, "Error reading 'resultb' file: it holds " + std::to_string(size + 16) +
                                " bytes, and the grid of " + std::to_string(written.cells) + " cells and " +
                                std::to_string(written.faces) +
                                " faces needs " + std::to_string(size) + "\n"));
    EXPECT_EQ(Cxvel[1], 0.0);
    EXPECT_EQ(FlowInitialised, 0);
}

// A missing binary result is the case's fault: the restart is refused with
// the file named (the run sequence ends with 2); -3 is the log's own code.
TEST(RestartReader, AMissingBinaryResultIsRefusedNamingIt) {
    CaseDir dir;
    auto [grid, written] = writeAndStartAfresh([] { F48 = 15; });
    fs::remove("resultb");
    // A missing text result gives 1 and keeps the bed, but a missing binary one has to give 2 or
    // more.
    EXPECT_GE(readres(), 2);
    EXPECT_TRUE(logHas(dir, "reads the binary result file 'resultb', and it cannot be opened"));
    EXPECT_EQ(FlowInitialised, 0);
}

// An empty "result" or a directory of that name holds no flow: read as a
// file of no records it would have turned the restart into a fresh run.
TEST(RestartReader, AnEmptyResultOrADirectoryIsRefused) {
    for (const bool directory : {false, true}) {
        CaseDir dir;
        auto [grid, written] = writeAndStartAfresh();
        fs::remove("result");
        if (directory)
            fs::create_directory("result");
        else
            dir.write("result", "");
        // Neither case may end like a missing "result", which gives 1: here the name exists but
        // there are no records behind it.
        EXPECT_GE(readres(), 2) << directory;
        EXPECT_TRUE(logHas(dir, "Error reading result file 'result': ")) << dir.read("zidido");
        EXPECT_EQ(FlowInitialised, 0) << directory;
        EXPECT_EQ(ResultRead, 0) << directory;
    }
}

}  // namespace
