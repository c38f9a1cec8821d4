// The window program computes case after case in one process: each case is
// opened and computed with the calls the main window makes (the engine state
// put back, the title word read from "control", the engine started and its
// run sequence computed to its end). A case computed after others gives, bit
// for bit, the "result.end" and the "zidido" it gives in a fresh process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/setup/run/engine_start.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/contact.h"
#include "gui/main/case_title.h"
#include "tests/support/case_dir.h"

namespace {

namespace fs = std::filesystem;

struct CaseOutput {
    std::string result;  // "result.end"
    std::string log;     // "zidido"
};

void copyExample(const char* example, const CaseDir& dir) {
    for (const auto& entry : fs::directory_iterator(fs::path(FLOXA3_SOURCE_DIR) / "examples" / example))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), dir.path() / entry.path().filename());
}

// As the main window opens the case of its folder and computes it.
CaseOutput computeInThisProcess(const char* example) {
    CaseDir dir;
    copyExample(example, dir);
    resetEngineState();
    readTitleWordFromControl();
    EXPECT_EQ(startEngine(), 1);
    EXPECT_TRUE(waitForRunSequence()) << example << ": " << statusText();
    return {dir.read("result.end"), dir.read("zidido")};
}

CaseOutput computeInAFreshProcess(const char* example) {
    CaseDir dir;
    copyExample(example, dir);
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << example << ": " << run.output;
    return {dir.read("result.end"), dir.read("zidido")};
}

TEST(CaseSequence, ChannelThenErosionFlumeThenChannelGiveWhatAFreshProcessGives) {
    const CaseOutput channel = computeInThisProcess("channel");
    const CaseOutput flume = computeInThisProcess("flume/erosion");
    const CaseOutput channelAgain = computeInThisProcess("channel");
    ASSERT_FALSE(channel.result.empty());
    ASSERT_FALSE(flume.result.empty());
    // Whole texts: a difference shows where it starts.
    EXPECT_TRUE(channelAgain.result == channel.result) << "result.end of the second channel differs";
    EXPECT_EQ(channelAgain.log, channel.log);

    const CaseOutput fresh = computeInAFreshProcess("flume/erosion");
    EXPECT_TRUE(flume.result == fresh.result) << "result.end of the flume differs from a fresh process's";
    EXPECT_EQ(flume.log, fresh.log);
}

}  // namespace
