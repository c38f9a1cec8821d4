// What F data sets leave in the parameters: derived values, copies, flags,
// indexed arrays, further values read on condition, warnings, the thread
// set-up of F 206 and the residual-history file of F 293.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "engine/setup/checked_file.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "tests/support/case_dir.h"

namespace {

// Cuts the log down to what the data sets themselves wrote, so that tests can compare it as an
// exact string. When kread exits early the end markers may be absent, and the body then runs to
// the end of the log.
std::string logBody(const CaseDir& dir) {
    // What the first pass wrote: after the reader's opening lines, before the
    // line of the structured-array allocation that follows the pass.
    const std::string log = dir.read("zidido");
    const std::string start = "In kread \n\n";
    const auto at = log.find(start);
    // Without the opening lines the whole log is returned, which makes an exact comparison fail
    // with the full text on view.
    std::string body = at == std::string::npos ? log : log.substr(at + start.size());
    // The steps after the pass begin with the turbulence-model line.
    const auto afterPass = body.find("TurbulenceModel = ");
    if (afterPass != std::string::npos) body.resize(afterPass);
    // Searched in the body as already shortened, so whichever of the two end markers comes first
    // decides where the text stops.
    const auto allocation = body.find("Have allocated");
    if (allocation != std::string::npos) body.resize(allocation);
    return body;
}

// The log without the lines F 206 writes, whose thread count depends on the machine.
std::string withoutThreadLines(const std::string& log) {
    std::string out;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        // The newline belongs to its line, so removing a line leaves no blank one behind. A last
        // line without a newline ends at the end of the log.
        end = end == std::string::npos ? log.size() : end + 1;
        // 24 is the length of the prefix, trailing blank included. The two must change together,
        // or no line would match.
        if (log.compare(at, 24, "Max. number of threads: ") != 0) out += log.substr(at, end - at);
        at = end;
    }
    return out;
}

// Returns a value, so it cannot use ASSERT. An unknown name is reported here and yields NaN, which
// equals nothing, so the caller's comparison fails too instead of following a null pointer.
double param(const char* name) {
    const ParamRef* p = findControlParam(name);
    EXPECT_NE(p, nullptr) << name;
    return p ? p->value() : std::numeric_limits<double>::quiet_NaN();
}

struct Expect {
    const char* name;
    double value;
};

// One control file and the parameters to check after reading it. Parameters not named in the case
// are not looked at.
struct ValuesCase {
    const char* control;
    std::vector<Expect> expected;
};

// Writes the text as "control" in a directory of its own and reads it. Since kread puts the
// parameters back to their defaults first, the cases do not depend on their order.
void expectValues(const ValuesCase& c) {
    CaseDir dir;
    dir.write("control", c.control);
    kread();
    for (const Expect& e : c.expected) EXPECT_DOUBLE_EQ(param(e.name), e.value) << c.control << " " << e.name;
}

TEST(FValues, DerivedValues) {
    // F 247 1e6 0.25 gives LameMu = 1e6 / (2 * 1.25) = 400000 and LameLambda = 1e6 * 0.25 / (1.25
    // * 0.5) = 400000, equal only because the ratio is 0.25. F 541 2 is stored as 2000. For F 476
    // the value 5 leaves what the 2 before it set, 0.085, while 3 brings back 0.47.
    const ValuesCase cases[] = {
        {"F 5 30\n", {{"F5", std::sin(3.1415926535897 * 30 / 180)}}},
        {"nothing\n", {{"F5", 1}}},
        {"F 64 11\n", {{"F64", 11}, {"F64flag", 0}}},
        {"F 64 14\n", {{"F64flag", 1}}},
        {"F 64 100\n", {{"F64flag", 0}}},
        {"F 64 38 F 64 39\n", {{"F64flag", 1}}},
        {"F 65 60000 90000 60000 0 1\n",
         {{"MaxCeller", 60000}, {"MaxFlater", 90000}, {"MaxPoints", 60000}, {"F65_4", 2}, {"F65_5", 2}}},
        {"F 101 5 0 3 -2\n", {{"F101[0]", 3}, {"F101[1]", 5}, {"F101[4]", -2}}},
        {"F 101 0 0 0 0\n", {{"F101[0]", 1000000}}},
        {"F 111 1\n", {{"F111", 0}}},
        {"F 247 1e6 0.25\n", {{"LameMu", 400000}, {"LameLambda", 400000}}},
        {"F 410 1e6 0.25 3\n", {{"F247", 1e6}, {"F247_2", 0.25}, {"F410_3", 3}, {"LameMu", 400000}}},
        {"F 476 2\n", {{"F476value", 0.085}}},
        {"F 476 2 F 476 5\n", {{"F476value", 0.085}}},
        {"F 476 2 F 476 3\n", {{"F476value", 0.47}}},
        {"F 541 2\n", {{"F541", 2000}}},
        {"nothing\n", {{"F541", 1e20}}},
    };
    for (const ValuesCase& c : cases) expectValues(c);
    CaseDir dir;
    // At a ratio of 0.5 the factor 1 - 2 * 0.5 in the divisor of LameLambda is zero, so the result
    // is infinite. The reader accepts this value and does not stop.
    dir.write("control", "F 247 1e6 0.5\n");
    kread();
    EXPECT_TRUE(std::isinf(LameLambda));
}

TEST(FValues, CopiesAndRecordingFlags) {
    // Order matters in many of these cases. F 67 1 sets F50 to 1, but a 3 given earlier stays; F
    // 95 and F 452 likewise leave an F92 or F353 that was given before them. F 63 is copied only
    // when F 37 came first. Where two data sets write one variable, as F 58 and F 227 do with
    // F58_4, the later line wins: 5 in one order, 1 in the other.
    const ValuesCase cases[] = {
        {"F 16 0.05\n", {{"F16", 0.05}, {"F202_2", 0.05}}},
        {"F 33 2.5 3\n", {{"F17", 2.5}, {"F33_2", 3}}},
        {"F 36 1\n", {{"F181", 1}, {"F157", 0}, {"F357", -1}, {"F179", 0}, {"F154", 1}, {"F154_2", 0.1}}},
        {"F 36 11\n", {{"F181", 1}, {"F157", 30}}},
        {"F 36 20\n", {{"F181", 0}}},
        {"F 41 5\n", {{"F41", 5}, {"F41which", 41}}},
        {"F 41 5 F 42 -3\n", {{"F41", 5}, {"F42", -3}, {"F41which", 42}}},
        {"F 42 -3 F 375 7\n", {{"F41", 7}, {"F41which", 375}}},
        {"F 51 1.5\n", {{"F51", 1.5}, {"F51set", 1}}},
        {"F 80 -1 2\n", {{"F51", -1}, {"F80_2", 2}, {"F51set", 1}}},
        {"F 63 1\n", {{"F63copy", 0}}},  // no sediment mode yet
        {"F 37 2 F 63 1\n", {{"F63copy", 1}}},
        {"F 67 1\n", {{"F50", 1}}},
        {"F 50 3 F 67 1\n", {{"F50", 3}}},
        {"F 75 20\n", {{"F75set", 1}}},
        {"F 86 0.4\n", {{"F94_2", 0.4}, {"F94", 0.1}}},
        {"F 94 -0.5 0.3\n", {{"F86", 0.3}, {"F94", -0.5}}},
        {"F 93 10\n", {{"F93set", 1}}},
        {"F 95 1 1\n", {{"F92", 2}}},
        {"F 92 4 F 95 1 1\n", {{"F92", 4}}},
        {"F 113 7\n", {{"F113copy", 7}}},
        {"F 120 0\n", {{"F15", 1000}}},
        {"F 159 2 3 0 1 4\n", {{"F159copy2", 3}, {"F159copy5", 4}}},
        {"F 168 6\n", {{"F168copy", 6}}},
        {"F 245 7 0 1\n", {{"F235", 7}, {"F383", 1}}},
        {"F 245 7 0 2\n", {{"F383", 0}}},
        {"F 350 2 1 0 0\n", {{"F350set", 1}}},
        {"F 356 0\n", {{"F356copy", 0}}},
        {"F 363 1 2\n", {{"F363set", 1}}},
        {"F 364 1 2\n", {{"F364set", 1}}},
        {"F 368 1 0 0 0 0 1\n", {{"F368set", 1}}},
        {"F 374 0\n", {{"F374copy", 0}}},
        {"F 376 1 2\n", {{"F285", 3}}},
        {"F 381 1 2\n", {{"F381set", 1}}},
        {"F 452 1 1 1\n", {{"F353", 5}}},
        {"F 353 9 F 452 1 1 1\n", {{"F353", 9}}},
        {"F 22 0.5 3 F 25 0.4 4 0.5 0.6 7\n", {{"F22", 0.4}, {"F22_2", 4}, {"F25_5", 7}}},
        {"F 58 1 0 0 1 0 2 2 0 1 0 F 227 5\n", {{"F58_4", 5}}},
        {"F 227 5 F 58 1 0 0 1 0 2 2 0 1 0\n", {{"F58_4", 1}}},
        {"F 469 1.5\n", {{"F58_6", 1.5}}},
        {"F 270 2 0.5 3\n", {{"F56", 2}, {"F270_2", 0.5}, {"F56_2", 3}}},
        {"F 156 4\n", {{"PauseFlag", 4}}},
        {"F 7 NB\nF 7 E\n", {{"F182", 1}, {"F550", 1}, {"F7PG", 0}}},
    };
    for (const ValuesCase& c : cases) expectValues(c);
}

TEST(FValues, F63AndF67WriteTheOtherLettersParameters) {
    CaseDir dir;
    // Both lines are read in one file, so the checks show their combined effect: elements 8 and 9
    // are set and element 7 stays 0.
    dir.write("control", "F 63 1\nF 67 1\n");
    kread();
    EXPECT_EQ(K6[8], 1);
    EXPECT_EQ(K6[9], 1);
    EXPECT_EQ(K6[7], 0);
    // The name is padded with blanks, and these count in the comparison. Building a std::string
    // makes it compare the characters, not addresses.
    EXPECT_EQ(std::string(ScalarNames[0]), "Temperature        ");
}

TEST(FValues, IndexedDataSetsFillOneElementPerOccurrence) {
    // Where a line starts with an index, that number picks the element: F 131 3 0.5 writes
    // F131_3[3], and a second line for index 3 replaces it. F 337 takes two indexes. Elements not
    // mentioned keep their default, as F237[1] keeps -1. F 30 and F 507 have no index and fill the
    // array in order, F30 from element 0 and F507 from element 1.
    const ValuesCase cases[] = {
        {"F 30 1 2 3 4 5 6\n", {{"F30[0]", 1}, {"F30[5]", 6}}},
        {"F 131 3 0.5\nF 131 20 1.5\nF 131 3 0.7\n", {{"F131_3[3]", 0.7}, {"F131_3[20]", 1.5}, {"F131_3[1]", 0}}},
        {"F 237 3 2.5\nF 237 9 1\n", {{"F237[3]", 2.5}, {"F237[9]", 1}, {"F237[1]", -1}}},
        {"F 263 2 0\n", {{"F263[2]", 0}, {"F263[3]", -1}}},
        {"F 317 98 4\nF 317 98 5\nF 318 1 2\n", {{"F317[98]", 5}, {"F318[1]", 2}}},
        {"F 308 1\nF 337 0 9 2.5\nF 337 98 1 1\n", {{"F337[0][9]", 2.5}, {"F337[98][1]", 1}}},
        {"F 329 12 5 300 7\n", {{"OutputFlags[0]", 12}, {"OutputFlags[1]", 5}, {"OutputFlags[2]", 0}}},
        {"F 330 2\n1.5 2.5\n3.5 4.5\n",
         {{"F330", 2}, {"F330_3[0]", 1.5}, {"F330_4[0]", 2.5}, {"F330_3[1]", 3.5}, {"F330_4[1]", 4.5}}},
        {"F 507 1 2 3 4 5 6 7 8 9 10\n", {{"F507[1]", 1}, {"F507[10]", 10}}},
    };
    for (const ValuesCase& c : cases) expectValues(c);
}

TEST(FValues, OutputFlagsLogTheCountAndLeaveTheRestToTheScanner) {
    CaseDir dir;
    // The 300 ends the list, so two integers are counted. The F 20 behind it on the same line must
    // still be found, which the check of RunRepeats shows.
    dir.write("control", "F 329 12 5 300 F 20 3\n");
    kread();
    EXPECT_EQ(logBody(dir), "Have read 2 integers from the F 329 data set\n");
    EXPECT_EQ(RunRepeats, 3);
}

TEST(FValues, FurtherValuesReadOnlyWhenPresentOrAskedFor) {
    // The first value often decides whether more are read: F 416 3 takes 7.5 as F416_3, and F 174
    // needs 5 as its second value before it takes F174_5, so 4 leaves 0.1. A repeated line does
    // not inherit the extra value: F 174 7 after F 174 7 4 has F174_3 back at 0. A trailing F 20 3
    // shows that looking for a further value did not swallow the next data set.
    const ValuesCase cases[] = {
        {"F 47 0.1 2.5\n", {{"F47", 0.1}, {"F47_2", 2.5}}},
        {"F 47 0.1\nF 20 3\n", {{"F47", 0.1}, {"F47_2", 1e10}, {"RunRepeats", 3}}},
        {"F 139 2 3\n", {{"F139", 2}, {"F139_3", 3}}},
        {"F 174 7\n", {{"F174", 7}, {"F174_3", 0}}},
        {"F 174 7 4\nF 174 7\n", {{"F174_3", 0}}},
        {"F 174 7 5 0.5\n", {{"F174_3", 5}, {"F174_5", 0.5}}},
        {"F 174 7 4 0.5\n", {{"F174_5", 0.1}}},
        {"F 200 2 1.0 1.0 3 4\n", {{"F200_4", 3}, {"F200_5", 4}}},
        {"F 200 1 1.0 1.0 F 20 3\n", {{"F200_4", 0.001}, {"RunRepeats", 3}}},
        {"F 218 12\n", {{"F218", 12}, {"cellno", 0}}},
        {"F 218 12 7\nF 218 12\n", {{"cellno", 0}}},
        {"F 218 12 7\n", {{"cellno", 7}}},
        {"F 273 2 4.5\n", {{"F273_3", 4.5}}},
        {"F 273 1 F 20 3\n", {{"F273_3", 1}, {"RunRepeats", 3}}},
        {"F 287 6 1 2\n", {{"F287_3", 1}, {"F287_4", 2}}},
        {"F 371 9 0 0 1.5\n", {{"FroudeSplit", 1.5}}},
        {"F 371 12 0 0 F 20 3\n", {{"FroudeSplit", 1}, {"RunRepeats", 3}}},
        {"F 416 3 7.5\n", {{"F416", 3}, {"F416_3", 7.5}}},
    };
    for (const ValuesCase& c : cases) expectValues(c);
}

TEST(FValues, WarningsGoOnReading) {
    // Some of these messages begin with "Error", yet none of them ends the run. An empty log marks
    // a combination that must stay silent, such as F 260 1 with F 37 2 in either order.
    struct Case {
        const char* control;
        std::string log;
    } cases[] = {
        {"F 27 1\n", "Using SOU scheme for sediment calculations\n"},
        {"F 37 1\nF 114 4\n",
         "Warning: F 114 4 is based on a special algorithm for slides, and may give instabilities\n\n"},
        // Either order: the check looks at the whole file.
        {"F 114 4\nF 37 1\n",
         "Warning: F 114 4 is based on a special algorithm for slides, and may give instabilities\n\n"},
        {"F 260 1\nF 37 2\n", ""},
        {"F 261 16 0.5\nF 206 1\n",
         "Warning: The combination of F 206 and F 261 data sets in the control file will\ngive incorrect residuals\n"},
        {"F 235 0\n", "Warning: The F 235 0 data set will only work when\nnot used in combination with the F 206 data set\n\n"},
        {"F 235 10\n", ""},
        // The relaxed eddy viscosity works on threads.
        {"F 235 24\nF 206 8\n", ""},
        {"F 260 1\n", "Error in control file. The F 260 data set will only work\nwhen the F 37 data set is set to 2 or 3\n\n"},
        {"F 37 2\nF 260 1\n", ""},
        {"F 206 1\nF 261 16 0.5\n",
         "Warning: The combination of F 206 and F 261 data sets in the control file will\ngive incorrect residuals\n"},
        {"F 261 16 0.5\n", ""},
        {"F 291 1 2 3\n", "Warning: The F 291 data set parameters will mostly only work\nwith F 206 0\n\n"},
        // Built to name the data set whose value it tests.
        {"F 37 3\nF 255 5\nF 56 204 1\nF 412 0\n",
         "Error for combination of F 56 204 and F 412 in control file\nThe slide will affect more than one layer.\n"},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        // The added F 20 3 proves that reading went on to the end of the file after the warning.
        dir.write("control", std::string(c.control) + "F 20 3\n");
        kread();
        EXPECT_EQ(withoutThreadLines(logBody(dir)), c.log) << c.control;
        EXPECT_EQ(RunRepeats, 3) << c.control;
    }
}

// A value that cannot be read keeps the previous value, and the log says so.
TEST(FValues, AMissingValueKeepsThePreviousValueWithAWarning) {
    // "F 8" has no newline and nothing after it, so the value is missing because the file ends.
    // Text in its place would be refused instead, as the next test shows.
    struct Case {
        const char* control;
        const char* name;
        double value;
        const char* warning;
    } cases[] = {
        {"F 8", "F8", 0.1, "Warning: a value of F 8 in control could not be read; the previous value is kept\n"},
        // Values that are optional by design are not warned about.
        {"F 47 0.2\n", "F47", 0.2, ""},
        {"F 218 3\n", "F218", 3, ""},
        {"F 174 3\n", "F174", 3, ""},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.control);
        kread();
        // Checks the value and the log together: F8 stays at its default of 0.1 with one warning,
        // while the optional values that are absent leave the log empty.
        EXPECT_DOUBLE_EQ(param(c.name), c.value) << c.control;
        EXPECT_EQ(logBody(dir), c.warning) << c.control;
    }
}

// Text where a number stands is no missing value: the reader refuses it,
// naming the line and the data set, instead of running on the previous value.
TEST(FValues, TextWhereANumberStandsIsRefused) {
    struct Case {
        const char* control;
        const char* refusal;
    } cases[] = {
        {"F 8 abc\n", "Error in control, line 1: 'abc' stands where F 8 expects a number\nError for F 8 in control\n"},
        {"F 8 0.5\nF 8 x\n", "Error in control, line 2: 'x' stands where F 8 expects a number\nError for F 8 in control\n"},
        {"F 4 0.7 x\n", "Error in control, line 1: 'x' stands where F 4 expects a number\nError for F 4 in control\n"},
        {"F 30 1 2 x\n", "Error in control, line 1: 'x' stands where F 30 expects a number\nError for F 30 in control\n"},
        {"F 416 y\n", "Error in control, line 1: 'y' stands where F 416 expects a number\nError for F 416 in control\n"},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.control);
        // kread ends the process, so it runs in a child. The exit code must be 1; the empty
        // pattern accepts whatever goes to stderr.
        EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "") << c.control;
        // The child's variables are lost with it, but its log is a file in the case directory and
        // can be read here.
        EXPECT_EQ(logBody(dir), c.refusal) << c.control;
    }
}

TEST(FValues, NumbersWithoutADataSetAreScannedAsText) {
    CaseDir dir;
    // 29, 321 and 43 lie in the range but have no data set; 0 and 600 lie outside it. Their values
    // are passed over, so the x after F 43 is not refused as text in place of a number, and the F
    // 20 straight after F 321 is still recognised.
    dir.write("control", "F 29 5\nF 0 5\nF 600 5\nF 321 F 20 4\nF 43 7.5 x\n");
    kread();
    EXPECT_EQ(RunRepeats, 4);
    // Skipping such numbers is silent: no warning is logged.
    EXPECT_EQ(logBody(dir), "");
}

TEST(FValues, F206SetsTheThreadTeam) {
    struct Case {
        const char* control;
        std::vector<int> values;  // F 206 as given, line by line
    } cases[] = {
        {"F 206 1\n", {1}},
        {"F 206 0\n", {0}},
        {"F 206 100000\n", {100000}},
        // A second line is capped by the machine, not by the first line.
        {"F 206 1\nF 206 100000\n", {1, 100000}},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.control);
        kread();
        // One log line per F 206 line, each with the team size the machine offers.
        std::vector<std::pair<int, int>> logged;
        for (const std::string& line : dir.lines("zidido")) {
            int max = 0, value = 0;
            // Only a line that yields both numbers counts, so the other lines of the log drop out.
            if (std::sscanf(line.c_str(), "Max. number of threads: %d, value F 206: %d", &max, &value) == 2)
                logged.emplace_back(max, value);
        }
        // Must stop the test on a mismatch, since front() below needs at least one entry.
        ASSERT_EQ(logged.size(), c.values.size()) << c.control;
        // The first line gives the number of threads the machine offers, and the later lines must
        // repeat it. If F 206 1 lowered the limit for the line after it, the second line would
        // report 1 on a machine with more threads.
        const int machine = logged.front().first;
        EXPECT_GE(machine, 1);
        for (std::size_t i = 0; i < logged.size(); ++i) {
            EXPECT_EQ(logged[i].first, machine) << c.control;
            EXPECT_EQ(logged[i].second, c.values[i]) << c.control;
        }
        // The last line counts, capped by the machine: with 8 threads, 1 followed by 100000 leaves
        // F206 at 8, though the log shows 100000 as it was given.
        EXPECT_EQ(F206, std::min(c.values.back(), machine)) << c.control;
        // F 206 0 keeps the value 0 but still means a team of one thread.
        EXPECT_EQ(omp_get_max_threads(), std::max(F206, 1)) << c.control;
        // With dynamic adjustment on, the runtime could use fewer threads than were set.
        EXPECT_EQ(omp_get_dynamic(), 0);
    }
}

TEST(FValues, F293StartsTheResidualHistory) {
    // The old content must be gone for 0 as well as for 3: F 293 starts the file afresh whatever
    // its value.
    for (const char* control : {"F 293 0\n", "F 293 3\n"}) {
        CaseDir dir;
        dir.write("reshist", "an earlier run\nwith two lines\n");
        dir.write("control", control);
        kread();
        EXPECT_EQ(dir.read("reshist"), "Iteration, Residuals: Ux, Uy, Uz, Continuity, k, epsilon\n") << control;
    }
    // A new directory without a reshist, so that finding the file afterwards could only mean kread
    // had made it.
    CaseDir dir;
    dir.write("control", "F 20 2\n");
    kread();
    EXPECT_FALSE(dir.exists("reshist")) << "only F 293 creates it";
}

// The run goes on, and does not end as finished: the history is lost output.
TEST(FValues, F293FileThatCannotBeWrittenIsReportedAndCounted) {
    CaseDir dir;
    // A directory with the file's name makes opening it for writing fail.
    std::filesystem::create_directory(dir.path() / "reshist");
    dir.write("control", "F 293 1\n");
    // Capturing has to start before kread, or the message would go to the real stderr and the
    // check would find nothing.
    testing::internal::CaptureStderr();
    kread();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'reshist': Is a directory"), std::string::npos);
    EXPECT_EQ(logBody(dir), "Error writing the file 'reshist': Is a directory; it was not written\n");
    // Exactly one loss is expected, so a count left over from an earlier test would fail here.
    EXPECT_EQ(lostOutputCount(), 1);
    // Sets the count back so that this deliberate loss does not carry over into the tests that
    // follow.
    resetLostOutput();
}

TEST(FValues, F337MessageNamesGroupAndBlock) {
    CaseDir dir;
    // The first number is the block and the second the group, as in F337[4][2], while the message
    // names the group first. The -1 is the discharge that gets refused.
    dir.write("control", "F 308 1\nF 337 4 2 -1\n");
    EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "");
    // Read from the log file the child process left in the directory. The message must be the only
    // thing logged after the opening lines.
    EXPECT_EQ(logBody(dir), "Error for F 337, group 2, block 4: discharge is too low\n");
}

}  // namespace
