// The run sequence: which jobs the run-choice letters start, in which order,
// and how the sequence ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/run_state.h"
#include "tests/support/case_dir.h"
#include "tests/support/job_recorder.h"

using Jobs = std::vector<std::string>;

namespace {

// The name becomes the suffix of the generated test name, so it may hold only letters, digits and
// underscores and must differ from the other names. The control text is the whole control file of
// the case, and the expected list must match the recorded jobs exactly, in order and number.
struct LetterCase {
    const char* name;
    const char* control;
    Jobs expected;
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct.
// Without it a failing case would print the struct's raw bytes instead of its control text.
void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.control; }

class RunLetters : public testing::TestWithParam<LetterCase> {};

TEST_P(RunLetters, StartTheirJobsInOrder) {
    CaseDir dir;
    dir.write("control", GetParam().control);
    recordJobs();
    // The control file has to be written before this call, which reads it itself: no kread() comes
    // first here, unlike in the tests that call runLetters().
    initial();
    EXPECT_EQ(recordedJobs(), GetParam().expected);
    EXPECT_EQ(statusText(), " Initial run finished       ");
    EXPECT_EQ(GridReady, 1);
    EXPECT_EQ(RunState, 0);
}

// What one W records when no other driver is chosen: the solver range is set first, then the
// driver runs.
const Jobs waterFlow = {"setSolverRange", "WaterSolve"};

// The prefix is taken by value and grown in place. With waterFlow, 3 and one grid read it gives 1
// + 3 x 2 = 7 jobs.
Jobs repeat(const Jobs& jobs, int times, Jobs before = {}) {
    for (int i = 0; i < times; ++i) before.insert(before.end(), jobs.begin(), jobs.end());
    return before;
}

// F 20 3 runs the letters three times, but U reads the grid only in the first round. In "U   T
// xWWW" the U is at position 1, T at 5, x at 9 and the first W at 10, so no W runs; T records no
// job. With F 17 10 the letters C, G, S and W each read the series before their own work, G even
// though its groundwater job does not follow, as F 262 is not 1. M and U read no series.
INSTANTIATE_TEST_SUITE_P(
    Letters, RunLetters,
    testing::Values(
        LetterCase{"ReadComputeWrite", "F 2 UWM\n", {"ReadUnstructure", "setSolverRange", "WaterSolve", "writeOutputFiles"}},
        LetterCase{"NoLetters", "no values given\n", {}},
        LetterCase{"OnlySmallLettersAndDigits", "F 2 uwm12 \n", {}},
        LetterCase{"RepeatsReadTheGridOnce", "F 20 3\nF 2 UW\n", repeat(waterFlow, 3, {"ReadUnstructure"})},
        LetterCase{"PositionTenAndLaterNeverRun", "F 2 U   T   xWWW\n", {"ReadUnstructure"}},
        LetterCase{"SkipsBlanksDigitsAndSmallLetters", "F 2 a1 K b9H\n", {"writeBedroughNew", "writeUnstruc"}},
        LetterCase{"LettersAToI", "F 262 1 0\nF 308 2\nF 2 ABCDEFGHI\n",
                   {"writeKoosurfMpi", "readAlldata", "startComponents", "slideMovement", "writeCompres",
                    "writeCon2res", "Groundwater", "writeUnstruc", "concRijn"}},
        LetterCase{"LettersJToR", "F 248 1\nF 2 BJKLMNOPQ\n",
                   {"readAlldata", "writeAlldata", "writeBedroughNew", "shallowWater2D", "writeOutputFiles", "initFlowField",
                    "soilStresses", "readConcRestart", "readStlFile", "computeBackwaterLevels"}},
        LetterCase{"LettersSToZWithoutX", "F 248 2\nF 2 STUVWYZN\n",
                   {"morphology_tsc", "ReadUnstructure", "interpolateBed", "setSolverRange", "WaterSolve",
                    "readKoosurf", "Unstructure", "writeWeirStl", "initFlowField", "ComputeSlideLocation"}},
        LetterCase{"GroundwaterOnlyWithF262One", "F 262 2 0\nF 2 GN\n", {}},
        LetterCase{"TransientReadsTimeiBeforeCGSW", "F 17 10\nF 2 UCWMGS\n",
                   {"ReadUnstructure", "readTimei", "startComponents", "readTimei", "setSolverRange", "WaterSolve",
                    "writeOutputFiles", "readTimei", "readTimei", "morphology_tsc"}},
        LetterCase{"DriverF328", "F 328 1\nF 2 W\n", {"setSolverRange", "watersolve_new"}},
        LetterCase{"DriverF170", "F 170 1\nF 2 W\n", {"setSolverRange", "watersolve_fast"}},
        LetterCase{"DriverF152", "F 152 2\nF 2 W\n", {"setSolverRange", "watersolve_multilevel"}},
        LetterCase{"DriverHydrostatic", "F 68 1\nF 2 W\n", {"setSolverRange", "watersolve_hystat"}},
        LetterCase{"DriverDepthAveraged", "F 68 3\nF 2 W\n", {"setSolverRange", "watersolve_2d"}}),
    [](const testing::TestParamInfo<LetterCase>& info) { return std::string(info.param.name); });

TEST(RunSequence, MarksTheMpiPartitionRunBeforeAnyLetter) {
    CaseDir dir;
    dir.write("control", "F 308 2\nF 2 MA\n");
    recordJobs();
    initial();
    EXPECT_EQ(MpiPartitionRun, 1);
}

TEST(RunSequence, LetterXEndsTheProcessWithZeroAndNothingAfterItRuns) {
    CaseDir dir;
    dir.write("control", "F 2 WXM\n");
    recordJobs();
    // The statement runs in a child process, so the exit does not end the test program. The empty
    // pattern accepts whatever the child prints to its error stream.
    EXPECT_EXIT(initial(), testing::ExitedWithCode(0), "");
    // The jobs ran in the child, so this comparison depends on the recorder keeping its list where
    // the parent can read it; a list held only in memory would be empty here.
    EXPECT_EQ(recordedJobs(), waterFlow);
}

struct FatalCase {
    const char* name;
    const char* control;
    int flagTsc;  // set after reading, as no control value gives a negative mode
    // The engine's own negative code. On POSIX systems an exit status keeps only eight bits, so -5
    // is seen as 251; the test therefore compares through shellExitCode().
    int exitCode;
    const char* logLine;
};
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.control; }

class RunSequenceFatal : public testing::TestWithParam<FatalCase> {};

TEST_P(RunSequenceFatal, EndsTheProcessWithItsCode) {
    CaseDir dir;
    dir.write("control", GetParam().control);
    recordJobs();
    kread();
    // This must follow kread(), which sets the mode from the control file. Zero means that the
    // mode just read is kept.
    if (GetParam().flagTsc != 0) FlagTSC = GetParam().flagTsc;
    EXPECT_EXIT(runLetters(), testing::ExitedWithCode(shellExitCode(GetParam().exitCode)), "");
    const auto log = dir.lines("zidido");
    EXPECT_NE(std::find(log.begin(), log.end(), GetParam().logLine), log.end()) << dir.read("zidido");
}

INSTANTIATE_TEST_SUITE_P(
    Letters, RunSequenceFatal,
    testing::Values(
        FatalCase{"WaterFlowWithSedimentMode", "F 37 1\nF 2 W\n", 0, -5,
                  "Error in control file. The F 37 data set should not be used"},
        FatalCase{"WaterFlowWithNegativeSedimentMode", "F 2 W\n", -1, -7,
                  "Error in control file: Remove the F 37 data set when computing the water flow only"}),
    [](const testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

TEST(RunSequence, SedimentInflowGivenTwiceEndsAfterTheLettersRan) {
    CaseDir dir;
    dir.write("control", "F 37 1\nF 2 IJ\n");
    recordJobs();
    kread();
    // The control has no F 17, so no letter reads a series; the two values that make the conflict
    // are set by hand after kread(). Both letters still finish, and the process ends with -6 only
    // then.
    TimeSeriesOn = 1;
    NoMDataSets = 1;
    EXPECT_EXIT(runLetters(), testing::ExitedWithCode(shellExitCode(-6)), "");
    EXPECT_EQ(recordedJobs(), (Jobs{"concRijn", "writeAlldata"}));
    const auto log = dir.lines("zidido");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Error: Sediment inflow can not be specified in both the timei file and"),
              log.end());
}

// Read with the series, the conflict ends the process before the letter that
// read it computes anything, and the message names both inputs; a series read
// otherwise (the window's command) still meets the check after the letters.
TEST(RunSequence, SedimentInflowGivenTwiceIsRefusedWhenTheSeriesIsRead) {
    CaseDir dir;
    dir.write("control", "F 17 10\nF 37 2\nM 1 1 0.0\nF 2 US\n");
    recordJobs();
    kread();
    TimeSeriesOn = 1;  // as the reader leaves it for rows of discharges
    EXPECT_EXIT(runLetters(), testing::ExitedWithCode(shellExitCode(-6)), "");
    // The list stops at the series read for S: morphology_tsc, the job S starts next, is missing.
    EXPECT_EQ(recordedJobs(), (Jobs{"ReadUnstructure", "readTimei"}));
    const std::string log = dir.read("zidido");
    EXPECT_NE(log.find("Error for M 1 1 in control with the \"timei\" series: the sediment inflow (F 37) is given "
                       "twice"),
              std::string::npos)
        << log;
}

TEST(RunSequence, FailedTimeSeriesEndsTheSequenceAndKeepsItsStatus) {
    CaseDir dir;
    dir.write("control", "F 17 1\nF 2 JWJ\n");
    recordJobs();
    // The first J runs, then W reads the series and gets the failure, so neither the solver range,
    // the driver nor the second J follows. Here initial() returns instead of ending the process,
    // and the usual "finished" text does not replace the status.
    setReadTimeiResult(3);
    initial();
    EXPECT_EQ(recordedJobs(), (Jobs{"writeAlldata", "readTimei"}));
    EXPECT_EQ(statusText(), " Have read data file    ");
}

TEST(RunSequence, FailedGridReadEndsTheSequenceWithItsStatus) {
    const std::pair<int, const char*> cases[] = {
        {-58, " Error in x or y values in koomin file       "},
        {-54, " Error on 2nd integer, G 1 data set "},
        {-55, " Error on 1st integer, G 1 data set "},
        {-1, " Error reading unstruc file  "},
    };
    for (const auto& [code, text] : cases) {
        CaseDir dir;
        dir.write("control", "F 2 UWM\n");
        recordJobs();
        setReadUnstructureResult(code);
        initial();
        EXPECT_EQ(statusText(), text);
        // The grid counts as ready even after a failed read; only the failed allocation in the
        // next test leaves this at 0.
        EXPECT_EQ(GridReady, 1);
        EXPECT_EQ(recordedJobs(), Jobs{"ReadUnstructure"});
    }
}

TEST(RunSequence, FailedAllocationRunsNoLetterAndLeavesTheGridNotReady) {
    CaseDir dir;
    dir.write("control", "F 2 UWM\n");
    recordJobs();
    // A negative result stands for a failed allocation. It comes before the letters, so not even U
    // is recorded.
    setAllocationResult(-1.0);
    initial();
    EXPECT_TRUE(recordedJobs().empty());
    EXPECT_EQ(GridReady, 0);
    EXPECT_EQ(statusText(), " Error in array allocation       ");
    const auto log = dir.lines("zidido");
    EXPECT_NE(std::find(log.begin(), log.end(), "Error in allocation of arrays. The array size is probably"),
              log.end());
}

// Polls for at most 2000 x 5 ms, about 10 s, then returns without an error, so a computation that
// hangs shows up in the checks that follow. If the computation were not yet marked as running when
// this is called, it would return at once.
void waitForComputationEnd() {
    for (int i = 0; i < 2000 && computationRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

struct MenuCase {
    const char* control;
    const char* driver;  // empty: none
};

// The command differs from letter W: F 328 1 gives WaterSolve here but watersolve_new there, and
// no setSolverRange is recorded. With F 68 2 the thread starts and ends without running a driver.
TEST(WaterFlowCommand, ChoosesItsDriverWithoutF328) {
    const MenuCase cases[] = {
        {"F 328 1\n", "WaterSolve"},       {"F 170 1\n", "watersolve_fast"}, {"F 152 1\n", "watersolve_multilevel"},
        {"F 68 1\n", "watersolve_hystat"}, {"F 68 3\n", "watersolve_2d"},    {"F 68 2\n", ""},
    };
    for (const MenuCase& c : cases) {
        CaseDir dir;
        dir.write("control", c.control);
        recordJobs();
        kread();
        ASSERT_TRUE(startWaterFlowThread());
        waitForComputationEnd();
        EXPECT_EQ(recordedJobs(), std::string(c.driver).empty() ? Jobs{} : Jobs{c.driver}) << c.control;
        EXPECT_EQ(RunState, 0);
    }
}

TEST(WaterFlowCommand, IsRefusedWhileAnotherComputationRuns) {
    CaseDir dir;
    dir.write("control", "no values given\n");
    recordJobs();
    kread();
    // The test itself holds the claim, in place of a running computation, and has to release it so
    // that later tests can start theirs.
    ASSERT_TRUE(claimComputation());
    EXPECT_FALSE(startWaterFlowThread());
    EXPECT_EQ(statusText(), ComputationBusyText);
    releaseComputation();
    // Gives a thread started by mistake time to record its job; without the wait the empty list
    // could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(recordedJobs().empty());
}

// Sediment mode asks for the sediment command: the water flow is refused with
// the batch's words, and the windows (this process) and the data stay.
TEST(WaterFlowCommand, WithSedimentModeIsRefusedAndTheProcessStays) {
    CaseDir dir;
    dir.write("control", "F 37 2\n");
    recordJobs();
    kread();
    // The start itself succeeds; the refusal shows only in the log and the status text, so the
    // test has to wait for the end before it looks at them.
    ASSERT_TRUE(startWaterFlowThread());
    waitForComputationEnd();
    EXPECT_TRUE(recordedJobs().empty());
    EXPECT_NE(dir.read("zidido").find("Remove the F 37 data set when computing the water flow only"),
              std::string::npos);
    EXPECT_NE(statusText().find("the water flow was not started"), std::string::npos) << statusText();
}

TEST(WaterFlowCommand, ReadsTheTimeSeriesOfATransientCaseAndStopsOnItsError) {
    CaseDir dir;
    dir.write("control", "F 17 5\n");
    recordJobs();
    setReadTimeiResult(2);
    kread();
    ASSERT_TRUE(startWaterFlowThread());
    waitForComputationEnd();
    // The failed read is the only job: no driver runs after it.
    EXPECT_EQ(recordedJobs(), Jobs{"readTimei"});
}

}  // namespace
