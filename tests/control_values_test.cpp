// Numbers of "control" read as written: every spelling of one value reads the
// same, any white space separates, and a value an integer cannot take is
// refused with its line and data set rather than cut, wrapped or skipped.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/setup/control_reader.h"
#include "engine/setup/control_values.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "tests/support/case_dir.h"

namespace {

TEST(ControlValues, WholeNumbersAreJudgedExactly) {
    struct Case {
        const char* text;
        WholeNumber what;
        int value;
    } cases[] = {
        {"100", WholeNumber::Whole, 100},
        {"+100", WholeNumber::Whole, 100},
        {"100.0", WholeNumber::Whole, 100},
        {"100.", WholeNumber::Whole, 100},
        {"1e2", WholeNumber::Whole, 100},
        {"1E+2", WholeNumber::Whole, 100},
        {"1.1e1", WholeNumber::Whole, 11},
        {"10e-1", WholeNumber::Whole, 1},
        {"0.5e1", WholeNumber::Whole, 5},
        {"-0", WholeNumber::Whole, 0},
        {"0.0e9", WholeNumber::Whole, 0},
        {"000012", WholeNumber::Whole, 12},
        {"2147483647", WholeNumber::Whole, INT_MAX},
        {"-2147483648", WholeNumber::Whole, INT_MIN},
        {"2.147483647e9", WholeNumber::Whole, INT_MAX},
        {"1.5", WholeNumber::NotWhole, 0},
        {"1e-1", WholeNumber::NotWhole, 0},
        // A double would round this to 2.0.
        {"2.0000000000000001", WholeNumber::NotWhole, 0},
        {"2147483648", WholeNumber::OutOfRange, 0},
        {"-2147483649", WholeNumber::OutOfRange, 0},
        {"4294967298", WholeNumber::OutOfRange, 0},  // wrapped to 2 by a formatted read
        {"99999999999", WholeNumber::OutOfRange, 0},
        {"1e10", WholeNumber::OutOfRange, 0},
        {"1e999999999999", WholeNumber::OutOfRange, 0},
    };
    for (const Case& c : cases) {
        int value = -7;
        EXPECT_EQ(wholeNumberOf(c.text, value), c.what) << c.text;
        if (c.what == WholeNumber::Whole) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The letters of F 2 that the run sequence runs (positions 0 to 9).
std::string runLetters() {
    std::string letters;
    for (int k = 0; k < 10; ++k)
        if (RunChoice[k] >= 'A' && RunChoice[k] <= 'Z') letters += RunChoice[k];
    return letters;
}

TEST(ControlValues, SpellingsOfOneValueReadAlike) {
    struct Case {
        const char* text;
        int (*value)();
        int expected;
    } cases[] = {
        {"F 33 10.0 1e2\n", [] { return F33_2; }, 100},
        {"F 33 10.0 100.0\n", [] { return F33_2; }, 100},
        {"F 33\t10.0\t+100\r\n", [] { return F33_2; }, 100},
        {"F 64 1.1e1\n", [] { return F64; }, 11},
        {"F 105 1e1\n", [] { return F105; }, 10},
        {"F 389 1e6\n", [] { return F389; }, 1000000},
        {"K 1 5000 5e3\n", [] { return K1_2; }, 5000},
        {"K 1 5e3 5e3\n", [] { return iterGlobalMax; }, 5000},
        {"G\t1\t4.3e1 11 12 1\n", [] { return G1; }, 43},
        {"F 2e1 3\n", [] { return RunRepeats; }, 3},  // the data-set number too
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.text);
        kread();
        EXPECT_EQ(c.value(), c.expected) << c.text;
    }
}

TEST(ControlValues, AnyWhiteSpaceSeparatesTheLettersOfTheRun) {
    struct Case {
        const char* text;
        const char* letters;
    } cases[] = {
        {"F 2 YWM\n", "YWM"},       {"F 2\tYWM\n", "YWM"},     {"F\t2\tYWMH\n", "YWMH"},
        {"F 2 YW\tH\n", "YWH"},     {"F 2 YWMH\r\n", "YWMH"},  {"F 2 Y W M H\n", "YWMH"},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", std::string(c.text) + "F 20 2\n");
        kread();
        EXPECT_EQ(runLetters(), c.letters) << c.text;
        EXPECT_EQ(RunRepeats, 2) << c.text << ": the line after F 2 is read";
    }
}

// The option letters of F 7 are read like those of F 2: a tab or a CR among
// them stands as a blank, and the line after them is read.
TEST(ControlValues, AnyWhiteSpaceSeparatesTheOptionLetters) {
    struct Case {
        const char* text;
        int f182, f550, f7pg;
    } cases[] = {
        {"F 7 B\n", 1, 0, 0},       {"F 7\tB\n", 1, 0, 0},      {"F\t7\tBE\n", 1, 1, 0},
        {"F 7 E\tP\r\n", 0, 1, 1}, {"F 7\t\tG\n", 0, 0, 2},    {"F 7 B E\r\n", 1, 1, 0},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", std::string(c.text) + "F 20 2\n");
        kread();
        EXPECT_EQ(F182, c.f182) << c.text;
        EXPECT_EQ(F550, c.f550) << c.text;
        EXPECT_EQ(F7PG, c.f7pg) << c.text;
        EXPECT_EQ(RunRepeats, 2) << c.text << ": the line after F 7 is read";
    }
}

bool logHolds(const CaseDir& dir, const std::string& text) {
    for (const auto& line : dir.lines("zidido"))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(ControlValues, ValuesAnIntegerCannotTakeAreRefusedWithLineAndDataSet) {
    struct Case {
        std::string text;
        std::string named;  // in the line that names the line and the value
        std::string dataSet;
    } cases[] = {
        {"F 17 2.0\nF 33 10.0 1.5\n", "line 2: 1.5, given where F 33 takes a whole number, is not a whole", "F 33"},
        {"G 1 4294967339 11 12 1\n", "line 1: 4294967339, given where G 1 takes a whole number, lies beyond", "G 1"},
        {"G 1 99999999999 11 12 1\n", "99999999999", "G 1"},
        {"F 36 4294967298\n", "4294967298", "F 36"},
        {"F 24 4294967296\n", "4294967296", "F 24"},
        {"K 1 5000 2.5e0\n", "2.5e0, given where K 1", "K 1"},
        {"F 20 2\n\nF 105 1e-3\n", "line 3: 1e-3", "F 105"},
        // A byte above 127 or a NUL on a data set's line: the value would be
        // cut at it, and the rest skipped as text.
        {"F 20 2\nF 1\xE9" "6 0.05\n", "line 2: the byte 0xE9 on the line of F 1", "F 1"},
        {"F 16 0.05 \xC3\xA4\n", "line 1: the byte 0xC3 on the line of F 16", "F 16"},
        {"F 2 YW\xE9M\n", "line 1: the byte 0xE9 on the line of F 2", "F 2"},
        {"F 20 2\nF 16 0.0" + std::string(1, '\0') + "5\n", "line 2: the byte 0x00 on the line of F 16", "F 16"},
        // A byte order mark among or after the values is no mark of a file's start.
        {"F 20 2\nF 16 0.05 \xEF\xBB\xBF\n", "line 2: the byte 0xEF on the line of F 16", "F 16"},
        {"F 20 \xEF\xBB\xBF" "2\n", "line 1: the byte 0xEF on the line of F 20", "F 20"},
        // Only nine letters run: a closing M after them would be lost.
        {"F 2 YYYYYYYYYWM\n", "\"WM\" after the ninth would never run", "F 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CaseDir dir;
        dir.write("control", c.text);
        EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "");
        EXPECT_TRUE(logHolds(dir, c.named)) << dir.read("zidido");
        EXPECT_TRUE(logHolds(dir, "Error for " + c.dataSet + " in control")) << dir.read("zidido");
    }
}

// Files joined together carry the UTF-8 byte order mark of each before its
// first data set, with or without blanks after it; it was refused before any
// data set but the first line's.
TEST(ControlValues, AByteOrderMarkBeforeADataSetIsReadAsAtTheStartOfTheFile) {
    const std::string mark = "\xEF\xBB\xBF";
    for (const std::string& text : {mark + "F 20 2\n" + mark + "F 17 5.0\n", "T title\nF 20 2\n" + mark + "  F 17 5.0\n",
                                     "F 20 2\r\n" + mark + "\tF 17 5.0\r\n"}) {
        SCOPED_TRACE(text);
        CaseDir dir;
        dir.write("control", text);
        kread();
        EXPECT_EQ(RunRepeats, 2);
        EXPECT_DOUBLE_EQ(F17, 5.0);
    }
}

TEST(ControlValues, AStrayNulOutsideADataSetIsRefusedWithItsLine) {
    CaseDir dir;
    dir.write("control", "T a case\nF 20 2\nnote " + std::string(1, '\0') + " here\n");
    EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(logHolds(dir, "Error in control, line 3: a NUL byte")) << dir.read("zidido");
}

TEST(ControlValues, ADataSetNumberBeyondIntIsRefused) {
    CaseDir dir;
    dir.write("control", "F 20 2\nF 4294967298 1\n");
    EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(logHolds(dir, "line 2: the data-set number 4294967298 after F lies beyond")) << dir.read("zidido");
}

}  // namespace
