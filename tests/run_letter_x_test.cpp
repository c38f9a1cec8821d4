// Letter X of F 2 ends the run sequence: the letters after it never run. The
// channel's W writes "result.end" itself when its flow converges; M writes
// the same files again and the next numbered ParaView file, "pav2_00001.vtk",
// which is what shows whether M ran.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace fs = std::filesystem;

namespace {

TEST(RunLetterX, TheLettersAfterXNeverRun) {
    for (const char* letters : {"YWM", "YWXM"}) {
        SCOPED_TRACE(letters);
        CaseDir dir;
        std::string control = copyExample(dir, "channel");
        control = setControlLine(control, "F 206 ", "F 206 1");
        dir.write("control", setControlLine(control, "F 2 ", std::string("F 2 ") + letters));
        const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(fs::exists(dir.path() / "result.end"));  // written by W on convergence
        const bool mRan = fs::exists(dir.path() / "pav2_00001.vtk");
        EXPECT_EQ(mRan, std::string(letters) == "YWM");
    }
}

}  // namespace
