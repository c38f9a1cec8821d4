// The control-file scanner: syntax, passes, limits, title and the start of
// the log.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "tests/support/case_dir.h"

namespace {

void readControl(const CaseDir& dir, const std::string& text) {
    dir.write("control", text);
    kread();
}

bool logHas(const CaseDir& dir, const std::string& line) {
    for (const auto& l : dir.lines("zidido"))
        if (l == line) return true;
    return false;
}

TEST(ControlScanner, ValuesSpreadOverLinesReadAsOnOneLine) {
    for (const char* text : {"F 236 1 2.5 3.5 4.5 F 20 4\n", "F\n236\n 1\n2.5\n\n   3.5\n4.5\nF 20\n4\n"}) {
        CaseDir dir;
        readControl(dir, text);
        EXPECT_EQ(F236, 1) << text;
        EXPECT_DOUBLE_EQ(F236_2, 2.5);
        EXPECT_DOUBLE_EQ(F236_3, 3.5);
        EXPECT_DOUBLE_EQ(F236_4, 4.5);
        EXPECT_EQ(RunRepeats, 4);
    }
}

TEST(ControlScanner, ACapitalInACommentStartsADataSet) {
    CaseDir dir;
    readControl(dir, "F 17 5.0 time step; see F 20 3 below\n");
    EXPECT_DOUBLE_EQ(F17, 5.0);
    EXPECT_EQ(RunRepeats, 3);
}

TEST(ControlScanner, ALetterWithoutANumberIsTextAndWarned) {
    CaseDir dir;
    readControl(dir, "F 20 2 Water depth Flow\n");
    EXPECT_EQ(RunRepeats, 2);
    EXPECT_TRUE(logHas(dir, "Warning: the letter W in control is not followed by a data set number; read as text"));
    EXPECT_TRUE(logHas(dir, "Warning: the letter F in control is not followed by a data set number; read as text"));
}

TEST(ControlScanner, ByteFFEndsThePass) {
    CaseDir dir;
    readControl(dir, std::string("F 20 2\n\xff\nF 17 3\n"));
    EXPECT_EQ(RunRepeats, 2);
    EXPECT_DOUBLE_EQ(F17, 1e-20);
}

TEST(ControlScanner, ExaminesAtMost30000CharactersInTheFirstPass) {
    // The scanner examines characters 1..30000; values read by a data set do
    // not count.
    const std::string early = "F 20 7 ";  // the scanner examines the F and the last blank
    {
        CaseDir dir;
        readControl(dir, early + std::string(FirstPassLimit - 3, ' ') + "F 17 2\n");
        EXPECT_DOUBLE_EQ(F17, 2.0) << "the F at character 30000 is read";
        EXPECT_EQ(RunRepeats, 7);
    }
    {
        CaseDir dir;
        // The F at character 30001 is not read, and the case does not run on
        // without it.
        EXPECT_EXIT(readControl(dir, early + std::string(FirstPassLimit - 2, ' ') + "F 17 2\n"),
                    testing::ExitedWithCode(1), "");
        EXPECT_NE(dir.read("zidido").find("the data sets after that point were not read: F 17\n"), std::string::npos)
            << dir.read("zidido");
    }
}

TEST(ControlScanner, RunChoiceKeepsTheLineAfterTheNumber) {
    CaseDir dir;
    readControl(dir, "F 2 UWM\nF 20 2\n");
    EXPECT_EQ(std::string(RunChoice, RunChoiceSize - 1), std::string(" UWM\n") + std::string(15, ' '));
    EXPECT_EQ(RunChoice[RunChoiceSize - 1], '\0');
    EXPECT_EQ(RunRepeats, 2);
}

TEST(ControlScanner, RunChoiceTakesAtMost20CharactersAndScansTheRest) {
    CaseDir dir;
    readControl(dir, "F 2 UWM          abcdefF 20 5\n");
    EXPECT_EQ(std::string(RunChoice), " UWM          abcdef");
    EXPECT_EQ(RunRepeats, 5);
}

TEST(ControlScanner, RunOptions) {
    struct Case {
        const char* text;
        int f182, f7pg;
    } cases[] = {
        {"F 7 NB\nF 2 WB\n", 1, 0},
        {"F 7 PG\n", 0, 2},
        {"F 7 P\n", 0, 1},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        readControl(dir, c.text);
        EXPECT_EQ(F182, c.f182) << c.text;
        EXPECT_EQ(F7PG, c.f7pg) << c.text;
    }
}

TEST(ControlScanner, RunOptionWithSOrFWithinEightCharactersEndsTheRun) {
    CaseDir dir;
    dir.write("control", "F 7 N Sediment\n");
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(-1)), "");
    EXPECT_TRUE(logHas(dir, "Use 10 spaces after the letters on the F 7 data set"));
}

TEST(ControlScanner, NumbersWithoutADataSetChangeNothing) {
    CaseDir dir;
    readControl(dir, "F 0 5\nF 600 5\nF 20 3\n");
    EXPECT_EQ(RunRepeats, 3);
    EXPECT_DOUBLE_EQ(F17, 1e-20);
}

TEST(ControlScanner, TitleKeepsAtMost68Characters) {
    struct Case {
        std::string line;
        std::string kept;
    } cases[] = {
        {"T" + std::string(100, 'x') + "\n", std::string(68, 'x') + " "},
        {"T Flume test\n", " Flume test "},
        {"T Short\n", " Short "},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        readControl(dir, c.line + "F 20 2\n");
        EXPECT_EQ(std::string(Title + 1), c.kept);
        EXPECT_EQ(Title[0], '\0');
        EXPECT_EQ(RunRepeats, 2);
        EXPECT_TRUE(logHas(dir, c.kept)) << "the title line of the log";
    }
}

TEST(ControlScanner, StartsAFreshLogWithBannerAndReadLine) {
    CaseDir dir;
    dir.write("zidido", "old run\n");
    readControl(dir, "T Channel\n");
    const auto log = dir.lines("zidido");
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[0].rfind("FLOXA", 0), 0u);
    EXPECT_NE(log[0].find("output file."), std::string::npos);
    EXPECT_EQ(log[1], "In kread ");
    EXPECT_EQ(log[2], "");
    EXPECT_EQ(log[3].rfind("TurbulenceModel = ", 0), 0u) << "the steps after the first pass";
    EXPECT_EQ(log[4].rfind("Number of threads: ", 0), 0u);
    EXPECT_EQ(log[5].rfind("Have allocated", 0), 0u) << "the structured arrays come before the title";
    EXPECT_EQ(log[6], " Channel ");
    EXPECT_EQ(statusText(), " Have read data file    ");
    EXPECT_EQ(routineText(), " In kread         ");
}

TEST(ControlScanner, MissingControlEndsWithMinus4) {
    CaseDir dir;
    EXPECT_EXIT(
        {
            kread();
        },
        testing::ExitedWithCode(shellExitCode(-4)), "");
    EXPECT_EQ(dir.lines("zidido"), std::vector<std::string>{"Error, cannot open file 'control'"});
}

TEST(ControlScanner, UnwritableLogEndsWithMinus3) {
    CaseDir dir;
    dir.write("control", "F 20 2\n");
    std::filesystem::create_directory(dir.path() / "zidido");
    EXPECT_EXIT(
        {
            kread();
        },
        testing::ExitedWithCode(shellExitCode(-3)), "");
}

// The check that the log can be written, which the water-flow driver makes
// at every inner iteration: it makes a missing log (as a line written to it
// would, also where a link leads to a file not yet there) and leaves the text
// of an existing one as it was.
TEST(CaseLog, TheWritabilityCheckMakesAMissingLogAndKeepsAnExistingOne) {
    struct Case {
        const char* name;
        void (*prepare)(const CaseDir&);
        const char* file;  // the file the log is in
        std::string text;  // its text after the check
    };
    const std::vector<Case> cases = {
        {"no log", [](const CaseDir&) {}, "zidido", ""},
        {"a log with text", [](const CaseDir& d) { d.write("zidido", "Iter: 1\n"); }, "zidido", "Iter: 1\n"},
        {"a link to a log not yet made",
         [](const CaseDir& d) { std::filesystem::create_symlink(d.path() / "kept.log", d.path() / "zidido"); },
         "kept.log", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        std::filesystem::remove(dir.path() / "zidido");
        c.prepare(dir);
        requireWritableLog();
        ASSERT_TRUE(std::filesystem::is_regular_file(dir.path() / c.file));
        EXPECT_EQ(dir.read(c.file), c.text);
    }
}

// A note said once in each run's log: whichever of several threads reaches
// it, exactly one says it, and the next run (its log started afresh) says it
// again, as the one before it in the same window did.
TEST(CaseLog, ANoteOncePerLogIsSaidOnceInEachRun) {
    CaseDir dir;
    OncePerLog note;
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(zididoStartFresh());
        std::atomic<int> said{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int k = 0; k < 1000; ++k)
                    if (note.first()) said.fetch_add(1);
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(said.load(), 1) << "run " << run;
    }
}

// Where the log cannot be opened for writing the check ends the process
// with -3, as a line written to the log would.
TEST(CaseLog, TheWritabilityCheckEndsWithMinus3WhereTheLogCannotOpen) {
    struct Case {
        const char* name;
        void (*prepare)(const CaseDir&);
    };
    const std::vector<Case> cases = {
        {"a directory named zidido",
         [](const CaseDir& d) { std::filesystem::create_directory(d.path() / "zidido"); }},
        {"a link into a directory that is not there",
         [](const CaseDir& d) { std::filesystem::create_symlink(d.path() / "gone" / "log", d.path() / "zidido"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        std::filesystem::remove(dir.path() / "zidido");
        c.prepare(dir);
        EXPECT_EXIT(requireWritableLog(), testing::ExitedWithCode(shellExitCode(-3)), "cannot open file 'zidido'");
    }
}

TEST(ControlScanner, NumbersReadInTheCLocaleWhateverTheUserLocale) {
    CaseDir dir;
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    dir.write("control", "F 17 0.25\nF 2 T\n");
    ASSERT_EQ(startEngine(), 1);
    EXPECT_TRUE(waitForRunSequence());
    std::setlocale(LC_ALL, "C");
    EXPECT_DOUBLE_EQ(F17, 0.25);
}

}  // namespace
