// The side files the control reader reads at its end: "cyclic", "inflow" and
// "inspace", what they leave and how a bad one ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/side_files.h"
#include "engine/state/sediment.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// A case with one side file: the control, the file's name and text.
struct SideFileCase {
    // In readCase this is the text handed straight to readControl, while in expectErrors it
    // becomes the file "control" that kread finds in the case directory.
    const char* control;
    // Tests that need a side file to be absent pass the name "nothing": a file is still written,
    // but under a name other than the three side files.
    const char* file;
    std::string text;
};

// The reset comes first, so a value that must be set before the reading and survive the reset
// cannot be set ahead of this call. The side file must be on disk before readControl runs, because
// it is read at the end of that call.
void readCase(const CaseDir& dir, const SideFileCase& c) {
    resetEngineState();
    dir.write(c.file, c.text);
    readControl(dir, c.control);
}

// A bad side file: the exit code and what the run leaves at the end of "zidido".
struct SideFileError {
    SideFileCase input;
    // The engine's own code, which may be negative such as -8. It passes through shellExitCode
    // before the comparison, since gtest sees the status of an ended process and not the number
    // given to exit.
    int code;
    // Compared with the end of the log, so it must run to the last newline. When a fault logs
    // several lines, all of those that matter belong here in order.
    const char* message;
};

// Each kread runs in a child process through EXPECT_EXIT, so what it changes in memory is lost
// with the child, and only the files in the case directory are left to examine. That is why the
// message is looked up in "zidido" afterwards. The empty pattern accepts any text on standard
// error.
void expectErrors(const std::vector<SideFileError>& cases) {
    for (const SideFileError& c : cases) {
        CaseDir dir;
        dir.write(c.input.file, c.input.text);
        dir.write("control", c.input.control);
        EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(c.code)), "") << c.input.text;
        EXPECT_TRUE(logEndsWith(dir, c.message)) << c.input.text << "\nlog:\n" << dir.read("zidido");
    }
}

// Ten rising numbers, each with a blank in front, so the text can be joined directly to a data
// set's first integer: "B 2" + values(11) gives "B 2 11.000000 12.000000" and so on up to
// 20.000000, then the newline.
std::string values(double first) {
    std::string text;
    for (int n = 0; n < 10; ++n) text += " " + std::to_string(first + n);
    return text + "\n";
}

// ---- "cyclic" ---------------------------------------------------------------------

TEST(SideFiles, CyclicProfileUpToTheFirstBadLine) {
    // F 174 1 turns the reading on. The 5 in the G 1 data set is the number of levels that caps
    // the last case, where six good lines give 5 points.
    const char* const control = "G 1 10 10 5 1\nF 174 1\n";
    const struct {
        std::string text;
        int points;
        int profileRead;
    } cases[] = {
        {"1 0.1 0.2 0.3\n2 1.1 1.2 1.3\n4 9 9 9\n", 2, 1},          // levels must follow on
        {"1 0.1 0.2 0.3\n2 1.1 1.2 1.3\n3 2.1 2.2\n", 2, 1},        // four numbers per line
        {"1 0.1 0.2 0.3\n", 1, 0},                                  // one level is no profile
        {"1 0 0 0\n2 0 0 0\n3 0 0 0\n4 0 0 0\n5 0 0 0\n6 0 0 0\n", 5, 1},  // at most znumber levels
    };
    // A new directory for each case keeps the log of one case from satisfying the search of the
    // next.
    for (const auto& c : cases) {
        CaseDir dir;
        CyclicProfileRead = 0;
        readCase(dir, {control, "cyclic", c.text});
        EXPECT_TRUE(logHas(dir, "Have read " + std::to_string(c.points) + " points from cyclic file")) << c.text;
        EXPECT_EQ(CyclicProfileRead, c.profileRead) << c.text;
    }
    // The first case again, now for the stored values. The tables are indexed by the level number
    // from the line, starting at 1, and A, B and C take the three numbers after it, so A[2] is the
    // 1.1 of the second line.
    CaseDir dir;
    CyclicProfileRead = 0;
    readCase(dir, {control, "cyclic", "1 0.1 0.2 0.3\n2 1.1 1.2 1.3\n4 9 9 9\n"});
    EXPECT_EQ(CyclicProfileA[2], 1.1);
    EXPECT_EQ(CyclicProfileB[2], 1.2);
    EXPECT_EQ(CyclicProfileC[1], 0.3);
    EXPECT_EQ(CyclicProfileA[4], 0.0) << "the line that ends the reading is not kept";
}

TEST(SideFiles, CyclicFileOnlyWithF174AndOnce) {
    {
        CaseDir dir;
        readCase(dir, {"F 174 1\n", "nothing", ""});
        EXPECT_TRUE(logHas(dir, "Have not used cyclic file"));
    }
    {
        // Without F 174 the file is neither read nor mentioned, whereas F 174 without a file logs
        // that it was not used.
        CaseDir dir;
        readCase(dir, {"F 20 3\n", "cyclic", "1 5 5 5\n2 5 5 5\n"});
        EXPECT_EQ(dir.read("zidido").find("cyclic"), std::string::npos);
        EXPECT_EQ(CyclicProfileA[1], 0.0);
    }
    // A profile read before in the same case stays.
    CaseDir dir;
    // readCase is not used here because its reset would come after the flag is set, and the flag
    // has to be 1 when readControl runs.
    resetEngineState();
    CyclicProfileRead = 1;
    dir.write("cyclic", "1 5 5 5\n2 5 5 5\n");
    readControl(dir, "F 174 1\n");
    EXPECT_EQ(dir.read("zidido").find("cyclic"), std::string::npos);
    EXPECT_EQ(CyclicProfileA[1], 0.0);
}

// ---- "inflow" -----------------------------------------------------------------------

TEST(SideFiles, InflowPointsAndTheirLargestIndexes) {
    CaseDir dir;
    // The second line shows that blanks before a later D are accepted, and 499 and 49 are the
    // largest indexes allowed. "D 7" lacks its second index, which ends the reading quietly, so
    // the complete line after it is not stored.
    readCase(dir, {"F 20 3\n", "inflow", "D 1 2 0.1 0.2 0.3 0.4 0.5\n   D 499 49 1 2 3 4 5\nD 7\nD 8 8 9 9 9 9 9\n"});
    // The array size in the message comes from the largest indexes met, not from the number of
    // points: two points give 499 x 49.
    EXPECT_TRUE(logHas(dir, "Have read 2 points in a 499 x 49 array from inflow file"));
    EXPECT_EQ(InflowValue1[1][2], 0.1);
    EXPECT_EQ(InflowValue5[1][2], 0.5);
    EXPECT_EQ(InflowValue3[499][49], 3.0);
    EXPECT_EQ(InflowValue1[8][8], 0.0) << "the line without its indexes ends the file";
    EXPECT_EQ(InflowMaxI, 499);
    EXPECT_EQ(InflowMaxJ, 49);

    // A case without the file keeps nothing of the one before.
    CaseDir none;
    readCase(none, {"F 20 3\n", "nothing", ""});
    EXPECT_TRUE(logHas(none, "Have not used inflow file"));
    EXPECT_EQ(InflowValue1[1][2], 0.0);
    EXPECT_EQ(InflowMaxI, 0);
}

TEST(SideFiles, BadInflowLinesEndTheRun) {
    const char* const control = "F 20 3\n";
    // The first entry has a blank before the D on the first line, which is refused there. Indexes
    // 500 and 50 are each one past the limit. The last entry has both indexes but four values, and
    // that ends the run, unlike a line whose indexes are missing.
    expectErrors({
        {{control, "inflow", " D 1 2 1 2 3 4 5\n"}, -8, "Error in reading inflow file, the D data set has to be used\n"},
        {{control, "inflow", "D 1 2 1 2 3 4 5\nX 1 2 1 2 3 4 5\n"},
         -8,
         "Error in reading inflow file, the D data set has to be used\n"},
        {{control, "inflow", "D 500 2 1 2 3 4 5\n"}, -2,
         "Error in reading inflow file, too large indexes in inflow file: 500 2\n"},
        {{control, "inflow", "D 5 50 1 2 3 4 5\n"}, -2,
         "Error in reading inflow file, too large indexes in inflow file: 5 50\n"},
        // Outside the table below as well.
        {{control, "inflow", "D -1 2 1 2 3 4 5\n"}, -2,
         "Error in reading inflow file, negative indexes in inflow file: -1 2\n"},
        {{control, "inflow", "D 3 -4 1 2 3 4 5\n"}, -2,
         "Error in reading inflow file, negative indexes in inflow file: 3 -4\n"},
        {{control, "inflow", "D 1 2 1 2 3 4\n"}, 2,
         "Error in reading inflow file for line: 1 2\nNote that five floating point numbers must be given\n"},
    });
}

// ---- "inspace" ----------------------------------------------------------------------

TEST(SideFiles, InspaceConstantInflowPerSize) {
    CaseDir dir;
    // The first index is the size and the second the point, both from 1. Size 2 gets 11 to 20, so
    // its tenth point is 20.
    readCase(dir, {"G 1 10 10 5 2\n", "inspace", "A 3\nB 1" + values(1) + "B 2" + values(11)});
    EXPECT_EQ(InspaceA, 3);
    EXPECT_EQ(InspaceB[1][1], 1.0);
    EXPECT_EQ(InspaceB[1][10], 10.0);
    EXPECT_EQ(InspaceB[2][10], 20.0);
    EXPECT_TRUE(logEndsWith(dir, "Inspace file read: \n"));

    // Another first character is passed over.
    CaseDir other;
    // After the x is skipped the B is still taken as a data set. With no A data set, InspaceA
    // stays 0.
    readCase(other, {"G 1 10 10 5 2\n", "inspace", "xB 2" + values(5)});
    EXPECT_EQ(InspaceA, 0);
    EXPECT_EQ(InspaceB[2][1], 5.0);

    // A missing "inspace" leaves no line in the log, unlike a missing "cyclic" or "inflow".
    CaseDir none;
    readCase(none, {"G 1 10 10 5 2\n", "nothing", ""});
    EXPECT_EQ(none.read("zidido").find("Inspace"), std::string::npos);
}

TEST(SideFiles, InspaceTimeSeries) {
    CaseDir dir;
    // A T data set opens a time step, counted from 0, and the C data sets after it belong to that
    // step. The repeated 3600 is accepted, since only a falling time is refused, and it opens a
    // third step whose values stay zero.
    readCase(dir, {"G 1 10 10 5 2\nF 294 2\n", "inspace",
                   "A 2\nT 0\nC 1" + values(1) + "C 2" + values(11) + "T 3600\nC 1" + values(21) +
                       "T 3600\n"});
    EXPECT_EQ(InspaceTimeCount, 3);
    EXPECT_EQ(InspaceTimes[0], 0.0);
    EXPECT_EQ(InspaceTimes[1], 3600.0);
    EXPECT_EQ(InspaceC[0][1][1], 1.0);
    EXPECT_EQ(InspaceC[0][2][10], 20.0);
    EXPECT_EQ(InspaceC[1][1][10], 30.0);
    EXPECT_EQ(InspaceC[2][1][1], 0.0);

    // A byte 0xFF ends the file.
    CaseDir ended;
    // The literal is split after \xff because C is a hexadecimal digit and would otherwise be
    // taken into the escape. Had the reading gone on, "C 9 1" would name a size beyond the two of
    // the case.
    readCase(ended, {"G 1 10 10 5 2\nF 294 2\n", "inspace", "A 2\nT 5\n\xff" "C 9 1\n"});
    EXPECT_EQ(InspaceTimeCount, 1);
    EXPECT_TRUE(logEndsWith(ended, "Inspace file read: \n"));
}

TEST(SideFiles, BadInspaceDataSetsEndTheRun) {
    // The B data set needs a control without F 294, and T and C need one with it, so each entry
    // picks the control that lets its own fault be reached.
    const char* const sizes = "G 1 10 10 5 2\n";
    const char* const series = "G 1 10 10 5 2\nF 294 1\n";
    // In the short B and C lines the first 1 is the size, so "C 1 1 2 3" holds three values and
    // the message names point 4 as the missing one.
    expectErrors({
        {{sizes, "inspace", "A x\n"}, -8,
         "Error in reading the inspace file, the A data set has to be used with an integer\n"},
        {{sizes, "inspace", "A 0\n"}, -8,
         "Error in reading the inspace file, the A data set has to be used with an integer\n"},
        {{series, "inspace", "A 3\nB 1" + values(1)}, -12,
         "Error in inspace file or F 294 data set: The B data set in the inspace\n"
         "file can not be used with the F 294 data set in the control file\n"},
        {{sizes, "inspace", "A 1\nB 3" + values(1)}, -8,
         "Error in reading the inspace file, not correct first integer on the B data set\n"},
        {{sizes, "inspace", "A 1\nB 0" + values(1)}, -8,
         "Error in reading the inspace file, not correct first integer on the B data set\n"},
        {{sizes, "inspace", "A 1\nB 1 1 2 3\n"}, -8,
         "Error in reading the inspace file, not enough data on the B data set\n"},
        {{sizes, "inspace", "A 1\nT 5\n"}, -9,
         "Error in reading inspace file, the T data set has to be used together with the F 294 data set\n"},
        {{sizes, "inspace", "A 1\nC 1" + values(1)}, -9,
         "Error in reading inspace file, the C data set has to be used together with the F 294 data set\n"},
        {{series, "inspace", "A 1\nT 5\nT 3\n"}, -11,
         "Error in reading inspace file, time steps has to increase for time step 1\n"},
        // F 294 + 2 times fit; one more has no room.
        {{series, "inspace", "A 1\nT 1\nT 2\nT 3\nT 4\n"}, -10, "Error in reading inspace file, increase F 294 integer\n"},
        {{series, "inspace", "A 1\nT x\n"}, -8,
         "Error in reading inspace file, no time on the T data set for time step 0\n"},
        // Values per size need a time to belong to.
        {{series, "inspace", "A 1\nC 1" + values(1)}, -9,
         "Error in reading inspace file, a T data set has to be given before the C data set\n"},
        {{series, "inspace", "A 1\nT 0\nC 3" + values(1)}, -8,
         "Error in reading the inspace file, not correct first integer on the C data set\nfor time step 0.000000\n\n"},
        // The table holds sizes up to 19, whatever the number of sizes.
        {{"G 1 10 10 5 25\nF 294 1\n", "inspace", "A 1\nT 0\nC 20" + values(1)}, -8,
         "Error in reading the inspace file, not correct first integer on the C data set\nfor time step 0.000000\n\n"},
        {{series, "inspace", "A 1\nT 2.5\nC 1 1 2 3\n"}, -8,
         "Error in reading the inspace file, not enough data on the C data set\n"
         "for time step 2.500000, size no: 1, point no: 4\n\n"},
    });
}

// "nan", "inf" and 1e999 convert as numbers; they are refused where they are
// read, with the file, the line and the value.
TEST(SideFiles, ValuesThatAreNotNumbersAreRefusedWithTheLineAndTheValue) {
    const char* const sizes = "G 1 10 10 5 2\n";
    const char* const series = "G 1 10 10 5 2\nF 294 1\n";
    // Two messages are expected each time: the refusal of the value, then the data set's usual
    // error for a value it could not get, with the same exit code as a missing one. 1e999 is too
    // large for a double and becomes infinity, so it is logged as inf.
    expectErrors({
        {{"F 20 3\n", "inflow", "D 1 2 1 2 3 4 5\nD 1 3 1 inf 3 4 5\n"}, 2,
         "Error in inflow, line 2: the value inf is not a finite number\nError in reading inflow file for line: 1 3\n"
         "Note that five floating point numbers must be given\n"},
        {{sizes, "inspace", "A 1\nB 1 1 2 nan 4 5 6 7 8 9 10\n"}, -8,
         "Error in inspace, line 2: the value nan is not a finite number\n"
         "Error in reading the inspace file, not enough data on the B data set\n"},
        {{series, "inspace", "A 1\nT 1e999\n"}, -8,
         "Error in inspace, line 2: the value inf is not a finite number\n"
         "Error in reading inspace file, no time on the T data set for time step 0\n"},
        {{series, "inspace", "A 1\nT 0\nC 1 1 2 3 -inf 5 6 7 8 9 10\n"}, -8,
         "Error in inspace, line 3: the value -inf is not a finite number\n"
         "Error in reading the inspace file, not enough data on the C data set\n"
         "for time step 0.000000, size no: 1, point no: 4\n\n"},
    });
    // A profile ends at its first line that cannot be read, and says why.
    CaseDir dir;
    CyclicProfileRead = 0;
    readCase(dir, {"G 1 10 10 5 1\nF 174 1\n", "cyclic", "1 0.1 0.2 0.3\n2 nan 1.2 1.3\n3 2.1 2.2 2.3\n"});
    EXPECT_TRUE(logHas(dir, "Error in cyclic, line 2: the value nan is not a finite number")) << dir.read("zidido");
    EXPECT_TRUE(logHas(dir, "Have read 1 points from cyclic file"));
    EXPECT_EQ(CyclicProfileRead, 0);
}

// The time table is made with the structured arrays when F 294 asks for it,
// and is not part of their logged total.
TEST(SideFiles, InspaceTableComesWithF294OutsideTheLoggedTotal) {
    // Returns the first log line that begins with "Have allocated", or an empty string. The two
    // cases are compared by this whole line, total included.
    auto allocationLine = [](const CaseDir& dir) {
        for (const std::string& line : dir.lines("zidido"))
            if (line.rfind("Have allocated", 0) == 0) return line;
        return std::string();
    };
    CaseDir without;
    readCase(without, {"G 1 10 10 5 2\n", "nothing", ""});
    EXPECT_EQ(InspaceTimes, nullptr);
    EXPECT_EQ(InspaceC, nullptr);
    const std::string total = allocationLine(without);

    CaseDir with;
    readCase(with, {"G 1 10 10 5 2\nF 294 3\n", "nothing", ""});
    // These two are ASSERT checks because the lines below read through the pointers, which are
    // null without F 294.
    ASSERT_NE(InspaceTimes, nullptr);
    ASSERT_NE(InspaceC, nullptr);
    EXPECT_EQ(allocationLine(with), total);
    // Five times, twenty sizes, twenty values, all zero.
    EXPECT_EQ(InspaceTimes[4], 0.0);
    EXPECT_EQ(InspaceC[4][19][19], 0.0);
    // The first elements of two neighbouring time steps lie 20 x 20 = 400 values apart, so the
    // steps follow each other in one block without gaps.
    EXPECT_EQ(&InspaceC[1][0][0] - &InspaceC[0][0][0], 400);
}

}  // namespace
