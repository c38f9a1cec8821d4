// A sediment option whose effect depends on what the run meets (the even
// slope rules of F 182 and the corner rule F 279 6 act only at columns of the
// wet edge) is named in "zidido" at the end of a run where it changed
// nothing. The note must agree with the result: on the plain erosion flume
// (no dry column) the end state is the same as without the option and the
// note is written; with a dry side bar (the flume's points j 2 and 3 at
// i 9 to 12 raised above the water) the columns beside it lie at a wet edge,
// the end state differs and no note may claim otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"
#include "tests/support/example_case.h"

namespace {

struct FlumeRun {
    std::string result;  // "result.end": the end state of flow and bed
    std::string log;
};

FlumeRun runFlume(bool sideBar, const std::string& extra) {
    CaseDir dir;
    std::string control = copyExample(dir, "flume/erosion");
    control = setControlLine(control, "K 1 ", "K 1 3 5000");
    control = setControlLine(control, "F 206", "F 206 1");
    dir.write("control", control + extra);
    if (sideBar)
        dir.write("koosurf", reshapedKoosurf(dir.read("koosurf"), [](int i, int j, double& bed, double&) {
                      if (j >= 2 && i >= 9 && i <= 12) bed += 0.4;
                  }));
    const ProgramRun run = runProgram(FLOXA3_BATCH_PATH, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return {dir.read("result.end"), dir.read("zidido")};
}

bool saysWithoutEffect(const std::string& log, const std::string& option) {
    return log.find("Note: " + option + " was without effect in this run") != std::string::npos;
}

}  // namespace

TEST(OptionEffectNotes, TheWetEdgeOptionsAreNamedExactlyWhereTheyChangeNothing) {
    for (const bool sideBar : {false, true}) {
        SCOPED_TRACE(sideBar ? "flume with a dry side bar" : "plain flume");
        const FlumeRun plain = runFlume(sideBar, "");
        ASSERT_FALSE(plain.result.empty());
        EXPECT_FALSE(saysWithoutEffect(plain.log, "F 182"));
        for (const std::string option : {"F 182 4", "F 182 2", "F 279 6"}) {
            SCOPED_TRACE(option);
            const FlumeRun with = runFlume(sideBar, option + "\n");
            const bool changed = with.result != plain.result;
            // Without a dry column nothing lies at a wet edge.
            EXPECT_EQ(changed, sideBar);
            EXPECT_EQ(saysWithoutEffect(with.log, option), !changed);
        }
    }
}

TEST(OptionEffectNotes, ValuesNoRuleReadsAreNamedAtTheStart) {
    const FlumeRun plain = runFlume(false, "");
    const FlumeRun rule3 = runFlume(false, "F 279 3\nF 172 7 2 2.33333\n");
    EXPECT_EQ(rule3.result, plain.result);
    EXPECT_NE(rule3.log.find("Note: F 279 3 has no effect"), std::string::npos);
    EXPECT_NE(rule3.log.find("Note: F 172 7 has no effect"), std::string::npos);
    // A rule that acts on the plain flume (rule 5 beside the side walls) is not named.
    const FlumeRun rule5 = runFlume(false, "F 279 5\n");
    EXPECT_NE(rule5.result, plain.result);
    EXPECT_EQ(rule5.log.find("F 279 5 was without effect"), std::string::npos);
}
