// The start of a sediment run names its transport formula in "zidido". A
// letter of F 10 other than R computes the bed concentration with its own
// formula, so the line must name that one, not the van Rijn variant that F 84
// would choose with F 10 R.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/state/control_f.h"
#include "tests/support/case_dir.h"

namespace {

namespace fs = std::filesystem;

struct FormulaCase {
    char f10;
    int f84;
    const char* line;
};

}  // namespace

TEST(SedimentFormulaLine, NamesTheFormulaTheRunComputes) {
    const FormulaCase cases[] = {
        {'E', 0, "Using Engelund-Hansen's total load formula\n"},
        {'I', 0, "Using Einstein's beload formula\n"},
        {'S', 6, "Using Shen and Hung's formula\n"},
        {'A', 2, "Using Ackers and White's formula\n"},
        {'Y', 0, "Using Yang's streampower formula\n"},
        {'M', 1, "Using Mayer-Peter-Mueller's bedload formula\n"},
        // With R the van Rijn family's member is the one F 84 chooses.
        {'R', 0, "Using van Rijns suspended load formula\n\n"},
        {'R', 6, "Using Engelund-Hansens sediment transport formula\n\n"},
    };
    const char savedF10 = F10;
    const int savedF84 = F84, savedF111 = F111;
    F111 = 0;
    for (const FormulaCase& c : cases) {
        SCOPED_TRACE(std::string("F 10 ") + c.f10 + ", F 84 " + std::to_string(c.f84));
        F10 = c.f10;
        F84 = c.f84;
        const char* line = sedimentFormulaLine();
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line, c.line);
    }
    F10 = 'R';
    F84 = 4;  // a member of the family without a name of its own
    EXPECT_EQ(sedimentFormulaLine(), nullptr);
    F10 = savedF10;
    F84 = savedF84;
    F111 = savedF111;
}

TEST(SedimentFormulaLine, FlumeWithYangsFormulaSaysSoInTheLog) {
    // The erosion flume as a user runs it, with F 10 Y at the end of its
    // control file: the log names Yang's formula and no van Rijn formula.
    CaseDir dir;
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / "erosion";
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "README.md") fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    dir.write("control", dir.read("control") + "F 10 Y\n");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int named = 0;
    for (const std::string& line : dir.lines("zidido")) {
        if (line == "Using Yang's streampower formula") ++named;
        EXPECT_EQ(line.find("van Rijn"), std::string::npos) << line;
    }
    EXPECT_EQ(named, 1);
}
