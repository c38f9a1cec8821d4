// The control writers: "control.new" read back gives the parameters the
// engine held, the leading lines keep their layout, and a failed write
// leaves the earlier file; the minimal "control".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/checked_file.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/control_writer.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/run_state.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"
#include "tests/support/f_data_set_lines.h"

namespace {

// ---- What the reader leaves -------------------------------------------------------

// Every registered parameter by name, and the record tables and texts that
// the registry does not list, as bytes.
struct Snapshot {
    std::vector<std::pair<std::string, double>> params;
    std::vector<std::pair<std::string, std::string>> tables;
};

template <typename T>
std::string bytesOf(const T& table) {
    return std::string(reinterpret_cast<const char*>(&table), sizeof table);
}

// The letters as a file line gives them back: a line end the reader kept
// reads as a blank.
std::string letters(const char* text, int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += std::isprint(static_cast<unsigned char>(text[i])) ? text[i] : ' ';
    return out;
}

Snapshot takeSnapshot() {
    Snapshot s;
    std::vector<ParamRef> all;
    listFParams(all);
    listGParams(all);
    listLetterParams(all);
    listQParams(all);
    for (const ParamRef& p : all) s.params.emplace_back(p.name, p.value());
    s.tables = {
        {"G7Records", bytesOf(G7Records)},     {"G10Records", bytesOf(G10Records)},
        {"G12Records", bytesOf(G12Records)},   {"OutblockRegions", bytesOf(OutblockRegions)},
        {"G14Records", bytesOf(G14Records)},   {"G18Records", bytesOf(G18Records)},
        {"G22Records", bytesOf(G22Records)},   {"OutputVariables", bytesOf(OutputVariables)},
        {"RatingCurves", bytesOf(RatingCurves)}, {"G40_3", bytesOf(G40_3)},
        {"G41", bytesOf(G41)},                 {"G41_2", bytesOf(G41_2)},
        {"G41_3", bytesOf(G41_3)},             {"G42Pairs", bytesOf(G42Pairs)},
        {"MWall", bytesOf(MWall)},             {"W6", bytesOf(W6)},
        {"W6_2", bytesOf(W6_2)},               {"W7Records", bytesOf(W7Records)},
        {"P17Records", bytesOf(P17Records)},   {"NFractions", bytesOf(NFractions)},
        {"M_5", bytesOf(M_5)},                 {"HRecords", bytesOf(HRecords)},
        {"BlockOutTable", bytesOf(BlockOutTable)}, {"QRecords", bytesOf(QRecords)},
        {"ScalarNames", bytesOf(ScalarNames)}, {"K3", bytesOf(K3)},
        {"K4", bytesOf(K4)},                   {"K5", bytesOf(K5)},
        {"K6", bytesOf(K6)},                   {"BlockOutCount", std::to_string(BlockOutCount)},
        {"RunChoice", letters(RunChoice, 0, RunChoiceSize - 2)},
        {"RunOptions", letters(RunOptions, 1, 8)},
    };
    return s;
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Every difference, by name, as one message.
std::string differences(const Snapshot& before, const Snapshot& after) {
    std::ostringstream out;
    out.precision(17);
    for (std::size_t i = 0; i < before.params.size() && i < after.params.size(); ++i)
        if (!same(before.params[i].second, after.params[i].second))
            out << "  " << before.params[i].first << ": " << before.params[i].second << " became "
                << after.params[i].second << "\n";
    for (std::size_t i = 0; i < before.tables.size(); ++i)
        if (before.tables[i].second != after.tables[i].second) out << "  table " << before.tables[i].first << "\n";
    return out.str();
}

// Reads `control`, writes "control.new" and reads that as the case's
// control; true when the parameters came back as they were. What was written
// and what differs go to the standard error.
bool roundTrip(const std::string& control) {
    CaseDir dir;
    dir.write("control", control);
    resetEngineState();
    kread();
    const Snapshot before = takeSnapshot();
    if (writeControlNew() != 0) return false;
    const std::string written = dir.read("control.new");
    std::fprintf(stderr, "read from:\n%s\nwritten:\n%s\n", control.c_str(), written.c_str());
    dir.write("control", written);
    resetEngineState();
    kread();
    const std::string diff = differences(before, takeSnapshot());
    std::fprintf(stderr, "differences:\n%s", diff.c_str());
    return diff.empty() && !dir.exists("control.new.tmp");
}

// The round trip runs in a process of its own, so that a file the reader
// refuses shows what was written instead of ending the test run.
void expectRoundTrip(const std::string& control) {
    EXPECT_EXIT(std::_Exit(roundTrip(control) ? 0 : 1), testing::ExitedWithCode(0), "") << control;
}

// ---- Round trips ----------------------------------------------------------------------

// Every letter and every record table with values other than the defaults.
const char* const EveryLetter = R"(G 1 20 12 11 1
G 2 2 5 2 6
G 3 0 0.05 0.125 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0
G 5 2 4 2 5 2 3 0.25
G 6 5 2 3 0.5 0.02
G 7 1 2 3 4 5 6 7 8 1.5 2.5 3.5 4.5
G 7 0 1 1 1 1 1 1 1 0.1 0.2 0.3 0.4
G 9 5
G 10 2 5 2 6 2 4 0.75
G 11 3 6 3 7 2 5 0.5 1.25
G 12 3 0.4
G 13 1 2 5 3 4 2 8
G 14 2 3 4 5
G 18 0.1 0.2 0.3 0.4 0.5 0.6
G 22 2 4 3 5 0.5 1.5 0.001
G 24 3 L 1 0 Z 100 2 1 N 3 1
G 25 3 1 2 3
G 26 2 4 5
G 27 -3 7
G 28 2 5 3 6 10.5 1.5 2.5
G 29 2 4 3 5
G 31 4 2.5
G 31 20 0.75
G 40 2 0.5 1.5 2.5 3.5
G 41 1 2 0.1 0.2 0.3 0.4
G 42 3 4
G 50 0 1 2 0 1 2 0 1 2 1
G 51 0.5
K 1 100 200
K 2 1 0
K 3 0.5 0.6 0.7 0.3 0.4 0.9
K 4 2 3 4 6 2 3
K 5 1 2 3 4 5 6
K 6 7 8 9 10 11 12
W 1 30.5 125.25 12.5
W 2 3 2 8 15
W 4 1 1 5 2 6 3 7
W 6 3 4
W 6 5 6
W 7 1 3 4 0.5 1.5
P 2 2.5 3.5 4.5 5.5 6.5
P 3 3 4 5 1
P 4 x
P 5 3
P 6 1.5 2.5
P 7 q
P 8 1
P 9 2
P 10 3
P 11 4
P 12 5 2 10 20
P 13 6 3 1 2 3
P 14 0.5
P 15 2
P 16 -1 5 2 6
P 17 2 8 2 3 9 3
P 18 2 3 5
S 1 0.002 0.5
S 2 0.001 0.25
N 0 1 1.0
N 3 2 0.5
M 1 0 2.5
M 2 3 1.5
M 1 0 3.5
I 1 0.75
I 0 0.5
H 3 2 0.5 1 2 1.5 3 4
H 14 3 -1 3 2 0 1 2 1 5 2
L 3 0.5 1.5 2.5
Q 0 1 Salt
Q 1 0 0.5
Q 3 1 0 2 1.5
Q 6100 2 0 1 2 3 0 1 0.5 1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5
)";

TEST(ControlWriter, EveryDataSetComesBackAsItWas) {
    // The B data sets are looked for in the first characters of the file only.
    const std::string control = std::string("T  Round trip of every data set\nB 1 2 5 3 6\nB 0 0 0 0 0\n") +
                                "F 2 CM\nF 7 PBE\n" + controlText(everyDataSetLines()) + EveryLetter;
    expectRoundTrip(control);
}

// Small cases: data sets that share parameters, set others, derive values,
// read further values, count their lines, or must stand in a given order.
// Each gives W 1 and G 3, which "control.new" always holds.
TEST(ControlWriter, SharedDerivedAndOrderedValuesComeBack) {
    const std::string given = "G 3 0 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1\nW 1 50 1 1\n";
    const char* const cases[] = {
        // Nothing else: F 16 is always written, and its copy into F 202 undone.
        "",
        "F 16 2.5\nF 202 0 0\n",
        // Shared parameters.
        "F 17 0.5\n",
        "F 22 0.5 4.5\n",
        "F 25 0.6 3 0.7 0.9 6\nF 22 0.4 1.5\n",
        "F 375 3\nF 41 2\n",
        "F 41 2\nF 42 -1\n",
        "F 42 -1\nF 375 4\n",
        "F 375 4\nF 42 -1\n",
        "F 80 -1.5 2\nF 51 0.5\n",
        "F 270 3 4.5 5.5\nF 56 6 7.5\n",
        "F 227 5\nF 469 1.5\nF 58 0 1 1 0 0.5 3.5 4.5 2.5 3.25 1.75\n",
        "F 58 0 1 1 0 0.5 3.5 4.5 2.5 3.25 1.75\nF 227 5\nF 469 1.5\n",
        "F 245 7 8 1\nF 383 0\n",
        "F 245 7 8 2\nF 235 10\n",
        "F 410 2000000 0.25 3\n",
        // Values set by other data sets, given again after them.
        "F 86 0.4\n",
        "F 94 -0.5 0.3\n",
        "F 94 -0.5 0.3\nF 86 0.4\n",
        "F 86 0.4\nF 94 -0.5 0.3\n",
        "F 36 11\nF 157 5\nF 181 0\n",
        "F 120 2\nF 15 5\n",
        "F 95 0.3 0.4\n",
        "F 95 0.3 0.4\nF 92 0\n",
        "F 452 1 2 3\nF 353 2\n",
        "F 376 1 2\nF 285 2 5\n",
        "F 37 2\nF 63 2\n",
        "F 67 1\nF 50 0\n",
        "F 50 3\nF 67 1\nQ 0 2 Oxygen\n",
        // Derived values and values the reader converts.
        "F 101 0 0 0 0\n",
        "F 476 2\n",
        "F 5 -90\n",
        "F 5 37.3\n",
        "F 541 0.0123\n",
        "F 64 39\n",
        "F 65 60000 90000 60000 0 1\n",
        // Further values read when present or asked for.
        "F 47 0.5\n",
        "F 174 7 2\nF 174 8\n",
        "F 174 3 5 0.4\n",
        "F 218 12 5\nF 218 13\n",
        "F 200 2 0.5 1.5 2.5 3.5\n",
        "F 371 9 1 2 2.5\n",
        "F 273 2 3.5\nF 287 6 1.5 2.5\nF 416 3 2.5\n",
        // Indexed and listed values.
        "F 131 3 1.5\nF 131 3 2.5\nF 237 4 0.5\nF 263 2 7\nF 317 98 3\nF 318 5 6\n",
        "F 308 3\nF 337 98 9 2.5\nF 337 0 1 0.5\n",
        "F 329 12 5 300 7\n",
        "F 330 2\n0.5 10\n1.5 20\n",
        "F 507 1 2 3 4 5 6 7 8 9 10\n",
        "F 30 1 0 2 3 4 5\n",
        // Pairs the checks after the first pass allow.
        "F 206 0\nF 296 4\nF 104 3\nF 316 4\nF 419 5\n",
        "F 206 1\nF 373 2\n",
        "F 202 2 1.5\n",
        // Leading lines left out in their usual ranges, and letters.
        "F 4 0.5001 500 0.01\nF 1 C\nF 27 4\nF 10 Y\n",
        "F 2 UWM\nF 7 G\n",
        "F 7 P\nF 22 0.4 1.5\n",
        // Values of more digits than six decimals.
        "F 17 1e-8\nF 3 1.23456789012345e-7\nW 1 50 3.14159265358979 7.123456789\n",
        // F 400 raises F 50 beyond what F 50 itself accepts.
        "F 400 1\nG 1 10 10 5 20\n",
        // Sizes in any order, and a size without a diameter.
        "F 260 1\nG 1 10 10 5 3\nS 1 0.001 0\nS 2 0.005 0\nS 3 0.002 0\n",
        "F 260 1\nG 1 10 10 5 3\nS 1 0.004 1\nS 3 0.001 2\nI 2 0.5\nI 3 0.25\n",
        "S 1 0.002 0\nS 2 0.001 0.5\nI 0 0.5\n",
        // G 6 above the default cell capacity needs F 65 before it.
        "F 65 200000 300000 200000 10 10\nG 6 100000 2 3 0.5 0.02\n",
        "G 62 1 2 3 4 0.5 0.02\n",
        "G 6 0 1 0 0.5 0.02\n",
        "G 4 2 3 4 0.5\n",
        "G 11 3 6 3 7 2 5 0.5 2.0\n",
        // Counted and overwritten lines.
        "G 1 10 10 5 2\nN 0 1 0.5\nN 0 2 0.5\nN 0 1 0.5\n",
        "M 1 0 1.5\nM 2 1 2.5\nM 1 0 3.5\nM 3 1 4.5\nM 2 1 5.5\n",
        "L 3 1 2 3\nL 1 5\n",
        "H 14 2 0.5 1 2 1.5 3 4\nH 0 1 2.5 3 4\n",
        "P 6 0 0\n",
        "B 2 3 8 2 9\nB 0 1 1 1 1\n",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        expectRoundTrip(given + c);
    }
}

// Without W 1 and G 3 the written file gives them: the values come back,
// and the reader now records them as given.
TEST(ControlWriter, ACaseWithoutW1OrG3ReadsBackWithThemGiven) {
    CaseDir dir;
    dir.write("control", "F 20 3\n");
    kread();
    const Snapshot before = takeSnapshot();
    ASSERT_EQ(writeControlNew(), 0);
    dir.write("control", dir.read("control.new"));
    resetEngineState();
    kread();
    EXPECT_EQ(W1Given, 1);
    EXPECT_EQ(G3Given, 1);
    W1Given = G3Given = 0;
    EXPECT_EQ(differences(before, takeSnapshot()), "");
}

// The leading lines in their layout: what a case with T, G 1, G 3, W 1 and
// K 1 gives, line by line.
TEST(ControlWriter, LeadingLinesOfAPlainCase) {
    CaseDir dir;
    readControl(dir, "T  My case\nG 1 10 8 5 1\nG 3 0 25 50 75 100\nW 1 40 12.5 3\nK 1 500 600\n");
    ASSERT_EQ(writeControlNew(), 0);
    const std::string blanks30(30, ' ');
    const std::vector<std::string> expected = {
        "T     My case " + blanks30 + "title field",
        "F 2" + std::string(20, ' ') + "         run choice",
        "F 4 0.500000 50 0.010000    morphology data",
        "F 7" + std::string(8, ' ') + "   run options",
        "F 11 2.650000 -0.047000",
        "F 16 -2.000000   roughness in meters",
        "G 1 10 8 5 1    grid and array sizes",
        "G 3 0.000000 25.000000 50.000000 75.000000 100.000000  vertical grid distribution",
        "P 2 1.000000 1.000000 1.000000 0.000000 0.000000",
        "P 3 2 2 2 1 ",
        "W 1 40.000000 12.500000 3.000000",
        "W 2 0",
        "K 1 500 600",
        "K 2 0 1",
        "K 3 0.800000 0.800000 0.800000 0.200000 0.500000 0.500000 ",
        "K 4 1 1 1 5 1 1 ",
        "K 5 0 0 0 0 0 0 ",
        "K 6 0 0 0 0 0 0 ",
        // F 16 copies its value into F 202's second value, which this case
        // does not have.
        "F 202 0 0.000000",
    };
    EXPECT_EQ(dir.lines("control.new"), expected);
}

TEST(ControlWriter, LeadingLinesWithTheirRecordsAndConditions) {
    CaseDir dir;
    readControl(dir,
                "F 2 BCEFG\nF 7 GP\nF 1 D\nF 17 2.5\nF 23 0.2 0.3\nF 27 1\nF 30 1 2 3 4 5 6\nF 36 3\n"
                "F 37 1\nF 64 11\nF 255 1\nG 1 10 8 3 3\nG 3 0 0.5 1\nG 6 1 0 2 0.5 0.02\n"
                "G 7 1 2 3 4 5 6 7 8 0.5 1.5 2.5 3.5\nG 18 1 2 3 4 5 6\nG 12 2 0.1 0.2 0.3\nG 13 0 2 3 2 3 2 3\n"
                "F 260 1\nS 1 0.004 1\nS 3 0.001 2\nI 1 0.5\nN 0 1 0.5\nN 0 3 0.5\n"
                "W 1 40 12.5 3\nW 2 2 3 7\nW 4 2 -1 3 2 4 1 2\nW 6 4 5\nW 7 2 3 4 0.5 1.5\n");
    ASSERT_EQ(writeControlNew(), 0);
    const std::vector<std::string> lines = dir.lines("control.new");
    auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    const char* const present[] = {
        "F 1 D",
        // The 5 letters after the number's blank, then blanks to 20 characters.
        "F 2 BCEFG               " "        run choice",
        "F 7 GP        run options",
        "F 17 2.500000 time step in seconds",
        "F 23 0.200000 0.300000 accellerated deposition",
        "F 25 0.350000 2.000000 0.500000 0.800000 5",
        "F 27 1",
        "F 30 1 2 3 4 5 6",
        "F 33 2.500000 1",
        "F 36 3 free surface option",
        "F 37 1 transient sediment computation",
        "G 6 1 0 2 0.500000 0.020000 free surface parameters",
        "G 7 1 2 3 4 5 6 7 8 0.500000 1.500000 2.500000 3.500000",
        "G 18 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000",
        "G 12 2 0.100000 0.200000 0.300000",
        "G 13 0 2 3 2 3 2 3",
        "S 1 0.004000 1.000000",
        "S 3 0.001000 2.000000",
        "I 1 0.500000",
        "I 3 0.000000",
        "W 2 2 3 7",
        "W 4 2 -1 3 2 4 1 2",
        "W 6 4 5",
        "W 7 2 3 4 0.500000 1.500000",
    };
    for (const char* line : present) EXPECT_TRUE(has(line)) << line;
    // Only the sizes with a diameter have S and I lines.
    EXPECT_FALSE(has("S 2 0.000000 0.000000"));
    EXPECT_FALSE(has("I 2 0.000000"));
}

// A value that six decimals would lose is written in full: a time step of
// 1e-8 would otherwise read back as 0 and fail its own check.
TEST(ControlWriter, ValuesBeyondSixDecimalsAreWrittenInFull) {
    CaseDir dir;
    readControl(dir, "F 17 1e-8\nW 1 50 3.14159265358979 1\n");
    ASSERT_EQ(writeControlNew(), 0);
    const std::vector<std::string> lines = dir.lines("control.new");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "F 17 1e-08 time step in seconds"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "W 1 50.000000 3.14159265358979 1.000000"), lines.end());
}

// A window thread may run in the user's locale; the file still has points.
TEST(ControlWriter, NumbersInTheCLocaleWhateverTheCallersLocale) {
    CaseDir dir;
    readControl(dir, "W 1 50 2.5 1\n");
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    const int written = writeControlNew();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    const std::string callersFormat = buffer;
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(written, 0);
    EXPECT_EQ(callersFormat, "2,5") << "the caller's locale stays as it was";
    const std::vector<std::string> lines = dir.lines("control.new");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "W 1 50.000000 2.500000 1.000000"), lines.end());
}

// ---- Failures -------------------------------------------------------------------------

// A "control.new" that cannot be created is lost output (said and counted);
// a "control" that cannot be created ends the run.
TEST(ControlWriter, AFileThatCannotBeCreatedIsLostOrEndsTheRun) {
    CaseDir dir;
    readControl(dir, "F 20 3\n");
    resetLostOutput();
    std::filesystem::create_directory("control.new.tmp");
    EXPECT_EQ(writeControlNew(), EOF);
    EXPECT_EQ(lostOutputCount(), 1);
    EXPECT_EQ(firstLostOutput(), "control.new");
    resetLostOutput();
    std::filesystem::remove("control.new.tmp");
    std::filesystem::create_directory("control.tmp");
    EXPECT_EXIT(writeMinimalControl(), testing::ExitedWithCode(shellExitCode(-4)), "");
}

// A write that cannot be put in place leaves the earlier file as it was and
// no temporary file.
TEST(ControlWriter, AFailedWriteLeavesTheEarlierFile) {
    CaseDir dir;
    readControl(dir, "F 20 3\n");
    std::filesystem::create_directory("control.new");
    dir.write("control.new/kept", "earlier\n");
    EXPECT_EQ(writeControlNew(), EOF);
    EXPECT_EQ(dir.read("control.new/kept"), "earlier\n");
    EXPECT_FALSE(dir.exists("control.new.tmp"));
    EXPECT_TRUE(logHas(dir, "Error writing the file 'control.new': Is a directory; it was not written"));
    resetLostOutput();
    // A second write replaces a file whole.
    std::filesystem::remove_all("control.new");
    dir.write("control.new", std::string(100000, 'x'));
    ASSERT_EQ(writeControlNew(), 0);
    EXPECT_EQ(dir.read("control.new").find('x'), std::string::npos);
}

// ---- The minimal control ----------------------------------------------------------------

TEST(ControlWriter, MinimalControlFromTheGridSizes) {
    CaseDir dir;
    readControl(dir, "T Minimal\nG 1 20 10 5 2\nW 1 30 2 4\nN 0 1 0.5\nN 0 2 0.5\nF 2 W\n");
    ASSERT_EQ(writeMinimalControl(), 0);
    EXPECT_EQ(dir.read("control"),
              "T    Minimal " + std::string(29, ' ') + "title field \n"
              "G 1 20 10 5 2     grid and array sizes\n"
              "G 3 0.000000 25.000000 50.000000 75.000000 100.000000      vertical grid distribution\n"
              "W 1 30.000000 2.000000 4.000000\n"
              "W 2 3 1 10 20\n"
              "K 1 40000 60000\n"
              "K 2 0 1\n");
    EXPECT_EQ(W2, 3);
    EXPECT_EQ((std::vector<int>{W2_2[1], W2_2[2], W2_2[3]}), (std::vector<int>{1, 10, 20}));
    EXPECT_DOUBLE_EQ(G3[2], 25.0);
    EXPECT_FALSE(dir.exists("control.tmp"));

    // The file is a control the reader takes, with the values written.
    resetEngineState();
    kread();
    EXPECT_EQ(G1, 20);
    EXPECT_EQ(F79_2, 2);
    EXPECT_EQ(iterGlobalMax, 40000);
    EXPECT_EQ(K2_2, 1);
    EXPECT_EQ(W2_2[2], 10);
    EXPECT_DOUBLE_EQ(W1_3, 4.0);
}

// Percents that six decimals cannot hold come back exactly.
TEST(ControlWriter, MinimalControlKeepsUnevenPercents) {
    CaseDir dir;
    readControl(dir, "G 1 9 9 4 1\n");
    ASSERT_EQ(writeMinimalControl(), 0);
    const double percent = G3[2];
    EXPECT_DOUBLE_EQ(percent, 100.0 / 3);
    resetEngineState();
    kread();
    EXPECT_EQ(G3[2], percent);
}

}  // namespace
