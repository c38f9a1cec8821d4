// The batch runner as a user runs it: a case directory, the program, its exit
// code and the files it leaves.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/case_dir.h"

namespace {

TEST(Batch, EmptyDirectoryRunsOnDefaults) {
    CaseDir dir;
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(dir.read("control"), "no values given\n");
    EXPECT_NE(run.output.find(" Initial run finished       "), std::string::npos) << run.output;
    const auto log = dir.lines("zidido");
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[0].rfind("FLOXA", 0), 0u);
    EXPECT_EQ(log[1], "In kread ");
    EXPECT_EQ(log[3].rfind("TurbulenceModel = ", 0), 0u) << "the steps after the first pass";
    EXPECT_EQ(log[4].rfind("Number of threads: ", 0), 0u);
    EXPECT_EQ(log[5].rfind("Have allocated", 0), 0u) << "the structured arrays come before the title";
    EXPECT_EQ(log[6], "") << "the title line of a case without a title";
}

TEST(Batch, ExitsWithTheEngineCode) {
    struct Case {
        const char* control;
        int exitCode;
    } cases[] = {
        {"F 2 TX\n", 0},
        {"F 20 0\n", 1},             // an input error
        {"F 37 1\nF 2 W\n", -5},
        {"F 2 U\n", 2},              // the grid file cannot be read: the sequence ends early
        {"F 2 WM\n", 2},             // the water flow stops on an error (no grid); M still writes
    };
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.control);
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_EQ(run.exitCode, shellExitCode(c.exitCode)) << c.control << run.output;
    }
}

TEST(Batch, ControlThatCannotBeCreatedStartsNothing) {
    CaseDir dir;
    // A link into a directory that does not exist: "control" can be neither
    // read nor created, even by root.
    std::filesystem::create_symlink(dir.path() / "missing" / "control", dir.path() / "control");
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, shellExitCode(-4));
    EXPECT_NE(run.output.find("cannot open"), std::string::npos) << run.output;
    EXPECT_FALSE(dir.exists("zidido"));
}

}  // namespace
