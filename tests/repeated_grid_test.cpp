// A second letter Y builds the grid anew: the run computes on one grid, as
// after a single Y. Kept beside the first, the second copy of the grid doubled
// the cells and the sediment run booked almost four times the bed change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"

namespace {

namespace fs = std::filesystem;

struct FlumeRun {
    ProgramRun program;
    std::vector<std::string> generations;  // the "End Unstructure N cells" lines
    std::string bedChange;                 // the end summary's "Total change in bed levels" line
};

FlumeRun runErosionFlume(const CaseDir& dir, const std::string& letters) {
    const fs::path source = fs::path(FLOXA3_SOURCE_DIR) / "examples" / "flume" / "erosion";
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.path().filename() != "README.md")
            fs::copy_file(entry.path(), dir.path() / entry.path().filename());
    std::string control = dir.read("control");
    control.replace(control.find("F 2 YS"), 6, "F 2 " + letters);
    dir.write("control", control + "F 206 1\n");
    FlumeRun r{runProgram(FLOXA3_BATCH_PATH, dir.path()), {}, {}};
    for (const std::string& line : dir.lines("zidido")) {
        if (line.rfind("End Unstructure ", 0) == 0) r.generations.push_back(line);
        if (line.rfind("Total change in bed levels", 0) == 0) r.bedChange = line;
    }
    return r;
}

TEST(RepeatedGrid, ASecondYComputesOnOneGrid) {
    CaseDir once;
    const FlumeRun single = runErosionFlume(once, "YS");
    ASSERT_EQ(single.program.exitCode, 0) << single.program.output;
    ASSERT_EQ(single.generations.size(), 1u);
    ASSERT_FALSE(single.bedChange.empty());
    CaseDir twice;
    const FlumeRun repeated = runErosionFlume(twice, "YYS");
    ASSERT_EQ(repeated.program.exitCode, 0) << repeated.program.output;
    ASSERT_EQ(repeated.generations.size(), 2u);
    EXPECT_EQ(repeated.generations[0], single.generations[0]);
    EXPECT_EQ(repeated.generations[1], single.generations[0]) << "the second Y made a grid of its own size";
    EXPECT_EQ(repeated.bedChange, single.bedChange);
}

}  // namespace
