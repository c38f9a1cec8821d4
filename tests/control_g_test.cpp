// The G data sets of "control": defaults, values, checks and their messages,
// record tables and their capacities, and checks that depend on the order of
// the data sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/control_g.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// Joins copies of one data set with nothing in between, so the line must bring its own newline. A
// count of 0 gives an empty string. The capacity tests call it with the capacity and with one
// more.
std::string repeatLine(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// The control holds a T line and no G data set, so what is read back here is what the reader sets
// on its own. Other tests in this file lean on these numbers as the limits that hold before a G 1
// is read.
TEST(ControlG, DefaultsOfAnEmptyControl) {
    CaseDir dir;
    readControl(dir, "T empty case\n");
    // Without a G 1, checks work from 300, 300, 11 and 1. That is why the error cases below refuse
    // 301 in G 2 and name 12, one above the 11 levels, as the largest k2 in G 13.
    EXPECT_EQ(G1, 300);
    EXPECT_EQ(G1_2, 300);
    EXPECT_EQ(znumber, 11);
    EXPECT_EQ(F79_2, 1);
    EXPECT_EQ(G3[0], 0.0);
    // The default levels rise in steps of 0.1 from 0.0 at level 1 to 1.0 at level 11. Level 4 is
    // 0.1 * 3, which is not exactly 0.3 in binary, so the comparison has to allow a rounding
    // difference in the last digits.
    for (int k = 1; k <= 11; ++k) EXPECT_DOUBLE_EQ(G3[k], 0.1 * (k - 1)) << k;
    EXPECT_EQ(G3Given, 0);
    EXPECT_DOUBLE_EQ(G6_4, 0.1);
    EXPECT_DOUBLE_EQ(G6_5, 0.01);
    EXPECT_EQ(G26_2[1], 1);
    EXPECT_EQ(G26_2[98], 1);
    EXPECT_EQ(G27[1], -1);
    EXPECT_EQ(G27[2], 0);
    // The default factor of 1.0 reaches index 19 and stops before index 20, which stays 0.0.
    // Checking both sides of that edge catches a fill that runs one entry too short or too far.
    EXPECT_EQ(G31_3[0], 1.0);
    EXPECT_EQ(G31_3[19], 1.0);
    EXPECT_EQ(G31_3[20], 0.0);
    EXPECT_EQ(G51[1], 1.0);
    EXPECT_EQ(G51[MaxSedimentSizes], 1.0);
    // One sum covers eleven counters, so a failure shows the total but not which counter is off.
    EXPECT_EQ(NoG7Records + NoG10Records + NoG12Records + NoOutblockRegions + NoG14Records + NoG18Records +
                  NoG22Records + NoRatingCurves + NoG41 + NoG42Pairs + G24,
              0);
}

// Every registered parameter gets back the default it is registered with, so
// the control writer and the defaults cannot drift apart; record tables and
// their counts start empty again.
TEST(ControlG, DefaultsRestoreEveryRegisteredParameterAndEmptyTheTables) {
    std::vector<ParamRef> params;
    listGParams(params);
    // An empty or badly shortened list would let both loops below pass without testing much. The
    // assertion ends the test before that can happen.
    ASSERT_GT(params.size(), 1000u);
    for (const ParamRef& p : params) {
        // Each value is spoiled through its own pointer, cast according to its kind. A parameter
        // that setGDefaults forgets then still holds 12345 or 12345.5 and fails the comparison
        // below under its name.
        if (p.kind == ValueKind::Int) *static_cast<int*>(p.ptr) = 12345;
        if (p.kind == ValueKind::Double) *static_cast<double*>(p.ptr) = 12345.5;
    }
    // One field in each of three tables is spoiled by hand, in a record past the first for G 7. If
    // setGDefaults left a table alone, the 9, the 'Z' or the 2 would still be there afterwards.
    G7Records[3].ints[0] = 9;
    OutputVariables[0].letter = 'Z';
    RatingCurves[0].a = 2;
    setGDefaults();
    for (const ParamRef& p : params) EXPECT_EQ(p.value(), p.defaultValue) << p.name;
    EXPECT_EQ(G7Records[3].ints[0], 0);
    EXPECT_EQ(OutputVariables[0].letter, '\0');
    EXPECT_EQ(RatingCurves[0].a, 0.0);
    // The lookup has to work for plain scalars, for counters and for single array elements written
    // with their index in brackets, such as "G3[11]". One name of each sort is enough to notice a
    // group missing from the registration.
    for (const char* name : {"G1", "G1_2", "znumber", "F79_2", "G6_5", "G29_4", "G3Given", "NoG7Records", "G3[11]",
                             "G27[1]", "G51[50]"})
        EXPECT_NE(findControlParam(name), nullptr) << name;
}

TEST(ControlG, EveryDataSetReadsBack) {
    CaseDir dir;
    // G 1 has to come first, because later data sets take their length from it: with 5 levels and
    // 2 sizes, G 3 reads five numbers and G 12 reads two fractions. The values within a line
    // differ where possible, so that swapped fields show up.
    readControl(dir,
                "G 1 30 20 5 2\n"
                "G 2 3 10 4 12\n"
                "G 3 0 0.1 0.5 0.9 1\n"
                "G 4 2 3 4 0.5 0.6\n"
                "G 6 5 1 2 0.5 100\n"
                "G 7 1 2 3 4 5 6 7 8 1.5 2.5 3.5 4.5\n"
                "G 9 7\n"
                "G 10 2 5 2 5 2 3 0.25\n"
                "G 11 3 6 3 6 2 4 0.5 0.75\n"
                "G 12 4 0.1 0.2\n"
                "G 13 1 2 5 3 4 2 3\n"
                "G 14 3 5 6 2\n"
                "G 18 1 2 3 4 5 6\n"
                "G 22 2 4 3 5 0.5 1.5 0.01\n"
                "G 24 2 U 1 0 V 2 1\n"
                "G 25 3 1 0 20\n"
                "G 26 2 4 5\n"
                "G 28 2 3 4 5 10.5 1.5 2.5\n"
                "G 29 2 4 3 5\n"
                "G 31 4 2.5\n"
                "G 40 2 0 1 10 2\n"
                "G 41 1 2 0 3 5 4\n"
                "G 42 7 8\n"
                "G 50 0 1 2 0 1 2 0 1 2 1\n"
                "G 51 0.5 0.25\n");
    EXPECT_EQ(G1, 30);
    EXPECT_EQ(G1_2, 20);
    EXPECT_EQ(znumber, 5);
    EXPECT_EQ(F79_2, 2);
    EXPECT_EQ((std::vector<int>{G2, G2_2, G2_3, G2_4}), (std::vector<int>{3, 10, 4, 12}));
    // The five levels of G 3 land in entries 1 to 5, and entry 0 holds the first level once more.
    // The end pointer G3 + 6 is exclusive, so six entries are compared.
    EXPECT_EQ((std::vector<double>(G3, G3 + 6)), (std::vector<double>{0, 0, 0.1, 0.5, 0.9, 1}));
    EXPECT_EQ(G3Given, 1);
    EXPECT_EQ((std::vector<int>{G4, G4_2, G4_3}), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(G4_4[1], 0.5);
    EXPECT_EQ(G4_4[2], 0.6);
    EXPECT_EQ((std::vector<int>{G6, G6_2, G6_3}), (std::vector<int>{5, 1, 2}));
    EXPECT_EQ(G6_4, 0.5);
    EXPECT_EQ(G6_5, 100.0);
    ASSERT_EQ(NoG7Records, 1);
    EXPECT_EQ(G7Records[1].ints[0], 1);
    EXPECT_EQ(G7Records[1].ints[7], 8);
    EXPECT_EQ(G7Records[1].values[3], 4.5);
    EXPECT_EQ(G9, 7);
    // G 10 and G 11 add to the same table, so the two lines give records 1 and 2. The assertion
    // comes first because the checks below would read unset records if one line were lost.
    ASSERT_EQ(NoG10Records, 2);
    EXPECT_EQ(G10Records[1].value1, 0.25);
    EXPECT_EQ(G10Records[1].value2, 2.0) << "G 10 sets the second value";
    EXPECT_EQ(G10Records[2].i1, 3);
    EXPECT_EQ(G10Records[2].k2, 4);
    EXPECT_EQ(G10Records[2].value2, 0.75);
    ASSERT_EQ(NoG12Records, 1);
    EXPECT_EQ(G12Records[1].kind, 4);
    // Concentrations are numbered from 1 like the sizes: "4 0.1 0.2" gives kind 4, then 0.1 for
    // size 1 and 0.2 for size 2.
    EXPECT_EQ(G12Records[1].concentration[2], 0.2);
    ASSERT_EQ(NoOutblockRegions, 1);
    EXPECT_EQ(OutblockRegions[1].i2, 5);
    EXPECT_EQ(OutblockRegions[1].k2, 3);
    ASSERT_EQ(NoG14Records, 1);
    EXPECT_EQ(G14Records[1].k, 2);
    ASSERT_EQ(NoG18Records, 1);
    EXPECT_EQ(G18Records[1].u, 1.0);
    EXPECT_EQ(G18Records[1].epsilon, 6.0);
    ASSERT_EQ(NoG22Records, 1);
    EXPECT_EQ(G22Records[1].j2, 5);
    EXPECT_EQ(G22Records[1].c, 0.01);
    ASSERT_EQ(G24, 2);
    // The variables of G 24 are stored from index 0, unlike the G 7 to G 22 records above, which
    // start at 1. "V 2 1" is the second entry, with level 2 and size 1.
    EXPECT_EQ(OutputVariables[0].letter, 'U');
    EXPECT_EQ(OutputVariables[1].letter, 'V');
    EXPECT_EQ(OutputVariables[1].level, 2);
    EXPECT_EQ(OutputVariables[1].size, 1);
    EXPECT_EQ(G25, 3);
    // The leading 3 is the number of integers that follow, and these are stored from index 1. The
    // third of "1 0 20" is therefore entry 3.
    EXPECT_EQ(G25_3[3], 20);
    EXPECT_EQ(G26, 2);
    EXPECT_EQ(G26_2[2], 5);
    EXPECT_EQ(G26_2[3], 1) << "entries beyond the count keep their default";
    ASSERT_EQ(NoRatingCurves, 1);
    EXPECT_EQ(RatingCurves[0].z0, 10.5);
    EXPECT_EQ(RatingCurves[0].b, 2.5);
    EXPECT_EQ((std::vector<int>{G29, G29_2, G29_3, G29_4}), (std::vector<int>{2, 4, 3, 5}));
    EXPECT_EQ(G31_3[4], 2.5);
    EXPECT_EQ(G40, 2);
    // After the count of 2 come the pairs (0, 1) and (10, 2). Both the pair index and the place
    // within the pair start at 0, so 10 is found at [1][0].
    EXPECT_EQ(G40_3[1][0], 10.0);
    EXPECT_EQ(G40_3[1][1], 2.0);
    ASSERT_EQ(NoG41, 1);
    EXPECT_EQ(G41[0], 1);
    EXPECT_EQ(G41_2[0], 2);
    // The line is read as 1, then a count of 2, then the pairs (0, 3) and (5, 4). The indexes are
    // data set, pair and place in the pair, each from 0, which puts the closing 4 at [0][1][1].
    EXPECT_EQ(G41_3[0][1][1], 4.0);
    ASSERT_EQ(NoG42Pairs, 1);
    EXPECT_EQ(G42Pairs[0][1], 8);
    EXPECT_EQ((std::vector<int>(G50, G50 + 10)), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 1}));
    EXPECT_EQ(G51[2], 0.25);
    // Looking a value up by name must reach the same storage the reader filled: level 4 of "0 0.1
    // 0.5 0.9 1" is 0.9. The assertion guards the dereference on the next line against a name that
    // is not found.
    ASSERT_NE(findControlParam("G3[4]"), nullptr);
    EXPECT_EQ(findControlParam("G3[4]")->value(), 0.9);
}

TEST(ControlG, BoxAndLevelVariants) {
    {
        CaseDir dir;
        readControl(dir, "G 1 30 20 5 2\nG 5 2 5 3 6 1 4 0.7 0.8\nG 62 4 1 2 3 0.2 10\n");
        // G 5 gives a first and a last index for three directions. The first ones go to the
        // variables that G 4 uses and the last ones to variables of their own, so "2 5 3 6 1 4" is
        // spread alternately over the two groups.
        EXPECT_EQ((std::vector<int>{G4, G5_2, G4_2, G5_4, G4_3, G5_6}), (std::vector<int>{2, 5, 3, 6, 1, 4}));
        EXPECT_EQ(G4_4[2], 0.8);
        // G 62 fills the same variables as G 6 but has one integer more, and that fourth integer
        // goes to F250. The two numbers after it follow as in G 6, so 10 ends up in G6_5.
        EXPECT_EQ((std::vector<int>{G6, G6_2, G6_3, F250}), (std::vector<int>{4, 1, 2, 3}));
        EXPECT_EQ(G6_5, 10.0);
    }
    {
        // G 30 gives the levels without marking them given; after a G 3 its
        // first level is compared with the first level of that G 3.
        CaseDir dir;
        // Both data sets begin with 0.5, so the comparison passes and the later levels of G 30
        // replace those of G 3: level 2 goes from 0.6 to 0.8. The error cases below hold the
        // opposite, 1 against 0.5, which ends the run.
        readControl(dir, "G 1 30 20 3 1\nG 3 0.5 0.6 0.7\nG 30 0.5 0.8 0.9\n");
        EXPECT_EQ(G3[0], 0.5);
        EXPECT_EQ(G3[2], 0.8);
        EXPECT_EQ(G3Given, 1);
    }
    {
        CaseDir dir;
        readControl(dir, "G 1 30 20 3 1\nG 30 0 0.8 0.9\n");
        EXPECT_EQ(G3[2], 0.8);
        // The levels have been taken over, yet the flag stays 0, since no G 3 was read. Code that
        // tests G3Given therefore can't tell from it that a G 30 was present.
        EXPECT_EQ(G3Given, 0);
    }
}

TEST(ControlG, OutputVariableLettersMayFollowOnNewLines) {
    CaseDir dir;
    readControl(dir, "G 24 3\n U 1 0\n Z 102 0 0\nP 3 1\n");
    ASSERT_EQ(G24, 3);
    EXPECT_EQ(OutputVariables[0].letter, 'U');
    EXPECT_EQ(OutputVariables[1].letter, 'Z');
    // Z takes an extra integer ahead of its level and size, so "Z 102 0 0" is extra 102, level 0
    // and size 0. Reading Z like the other letters would shift the entry that follows it.
    EXPECT_EQ(OutputVariables[1].extra, 102);
    EXPECT_EQ(OutputVariables[2].letter, 'P') << "a P among the entries belongs to G 24";
    EXPECT_EQ(OutputVariables[2].level, 3);
}

// The slide and sediment letters are accepted once their F data sets allow
// them.
TEST(ControlG, OutputVariablesAllowedByFDataSets) {
    CaseDir dir;
    F236 = 1;
    FlagTSC = 3;
    F385 = 1;
    // The text starts after the letter G because readGDataSet is handed what follows it. By the
    // messages of the error cases, FlagTSC at 3 admits N and F385 above zero admits j; Z 100 and M
    // are the slide letters.
    readDataSetText(readGDataSet, " 24 4 Z 100 1 0 M 1 0 N 2 1 j 0 0\n");
    ASSERT_EQ(G24, 4);
    // The four letters are joined so that a single comparison covers both their values and their
    // order.
    EXPECT_EQ(std::string({OutputVariables[0].letter, OutputVariables[1].letter, OutputVariables[2].letter,
                           OutputVariables[3].letter}),
              "ZMNj");
    EXPECT_EQ(OutputVariables[2].level, 2);
}

TEST(ControlG, UnknownNumbersAreSkippedAsText) {
    CaseDir dir;
    // The three unknown data sets stand on the same line as the G 9, so the reader must pass over
    // their numbers and still find the next G. The 7 in G9 proves it did, and G1 shows that none
    // of the skipped numbers was taken for a grid size.
    readControl(dir, "G 15 5 G 63 7 G 0 3 G 9 7\n");
    EXPECT_EQ(G9, 7);
    EXPECT_EQ(G1, 300);
}

TEST(ControlG, G50AndG51WarnAndReadOn) {
    CaseDir dir;
    readControl(dir, "G 1 30 20 5 2\nG 50 0 0 0 3 0 0 0 0 0 1\nG 51 0.5 -2\nG 9 7\n");
    EXPECT_TRUE(logHas(dir, "Error for G 50 data set in control file"));
    // The two messages count differently. G 50 counts from 0, so the fourth integer on the line is
    // reported as no. 3, while G 51 counts from 1, so its second value is no. 2.
    EXPECT_TRUE(logHas(dir, "Integer no. 3 = 3"));
    EXPECT_TRUE(logHas(dir, "Error for G 51 data set in control file"));
    EXPECT_TRUE(logHas(dir, "Integer no. 2 = -2.000000"));
    // The refused value is stored as given, and the last entry shows that the rest of the line was
    // read after the warning. The G 9 further down shows that the run went on.
    EXPECT_EQ(G50[3], 3);
    EXPECT_EQ(G50[9], 1);
    EXPECT_EQ(G9, 7);
}

class ControlGErrors : public testing::TestWithParam<ControlError> {};

TEST_P(ControlGErrors, EndTheRunWithTheirMessage) {
    CaseDir dir;
    dir.write("control", GetParam().control);
    // kread runs in a child process, so the variables it changes are lost here and the log file on
    // disk is what remains to be checked. The exit code is converted because an exit status keeps
    // a limited range: -1 arrives as 255 on POSIX systems. The empty pattern accepts whatever is
    // printed to stderr.
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(GetParam().code)), "");
    EXPECT_TRUE(logEndsWith(dir, GetParam().message)) << dir.read("zidido");
}

const std::string g1Small = "G 1 30 20 3 1\n";

// Each entry gives the control text, the exit code and the text the log must end with. Many lines
// leave G 1 out and so run against the default grid, such as 301 in G 2. Others put G 1 first to
// shorten the input, as for G 3 with 3 levels, where the missing third number is reported as j= 3.
// Because the end of the log is compared, a message printed after the expected one also fails the
// case.
INSTANTIATE_TEST_SUITE_P(
    Checks, ControlGErrors,
    testing::Values(
        ControlError{"G 1 3 20 11 1\n", 1, "Input error for G 1 in control"},
        ControlError{"G 1 30 20 1 1\n", 1, "Input error for G 1 in control"},
        ControlError{"G 1 30 20 11 51\n", 1, "Input error for G 1 in control"},
        ControlError{"G 1 30 20 1001 1\n", 1,
                     "Input error for G 1 in control\nAt most 1000 vertical grid levels are possible, not 1001\n"},
        ControlError{"G 2 1 5 2 5\n", 1, "Input error for G 2 in control"},
        ControlError{"G 2 2 301 2 5\n", 1, "Input error for G 2 in control"},
        ControlError{"G 1 30 20 3 1\nG 3 0 0.5 0.4\n", 1, "Input error for G 3 in control, j= 3\n"},
        ControlError{"G 1 30 20 3 1\nG 3 0 0.5\n", 1, "Input error for G 3 in control, j= 3\n"},
        ControlError{"G 1 30 20 3 1\nG 3 1 2 3\nG 30 0.5 2 3\n", 1, "Input error for G 30 in control"},
        ControlError{"G 4 305 1 1 0.5\n", 1, "Input error for G 4 in control"},
        ControlError{"G 5 -1 2 2 3 2 3 0.5\n", 1, "Input error for G 5 in control\nWrong first indexes"},
        ControlError{"G 5 2 305 2 3 2 3 0.5\n", 1, "Input error for G 5 in control\nWrong second indexes"},
        ControlError{"G 5 5 2 2 3 2 3 0.5\n", 1, "Input error for G 5 in control\nWrong match beween indexes"},
        ControlError{"G 6 1 0 0 0.1 1e8\n", 1, "Input error for G 6 in control\n"},
        ControlError{"G 6 50001 0 0 0.1 0.01\n", 1, "Input error for G 6 in control\n"},
        ControlError{"G 62 1 0 0 0 0.1\n", 1, "Input error for G 62 in control. Have you provided 6 parameters?\n"},
        ControlError{"G 62 1 0 0 0 0.1 100\n", 1,
                     "Input error for one of the values on the G 62 data set in the in control file\n"},
        ControlError{"G 9 0\n", 1, "Error for G 9 in control"},
        ControlError{"G 10 1 5 2 5 2 3 0.5\n", 1, "Input error for G 10 in control"},
        ControlError{"G 11 2 5 2 5 1 3 0.5 0.5\n", 1, "Input error for G 11 in control"},
        ControlError{"G 12 0 0.5\n", 1, "Input error for G 12, first parameter, in control"},
        ControlError{"G 12 1 1.5\n", 1, "Input error for G 12, concentration, in control"},
        ControlError{"G 13 5 2 3 2 3 2 3\n", 1, "Input error for G 13 in control: the kind is 5; it must lie from 0 to 4\n"},
        ControlError{"G 13 0 2 3 2 3 2 13\n", 1, "Input error for G 13 in control: k2 is 13; it must be at most 12 (G 1)\n"},
        ControlError{"G 13 0 20 22 4 6 1 12\n", 1, "Input error for G 13 in control: k1 is 1; it must be at least 2\n"},
        ControlError{"G 14 7 2 2 2\n", 1, "Input error for G 14 in control"},
        ControlError{"G 22 2 4 3 5 2 1 0.01\n", 1, "Input error for G 22 in control\n"},
        ControlError{"G 22 2 4 3 5 1 2 0\n", 1, "Input error for G 22 in control\n"},
        ControlError{"G 24 -1\n", 1, "The G 24 data set has to include a positive integer first\n"},
        ControlError{"G 24 300\n", 1, "Too many points in G 24 data set\n"},
        ControlError{"G 24 1 Z 50 1 0\n", 1, "Error for G 24 data set. The Z variable needs an extra integer\n\n"},
        ControlError{"G 24 1 Z 100 1 0\n", 1, "Error for G 24 data set. The Z variable is only used with slides\n\n"},
        ControlError{"G 24 1 M 1 0\n", 1, "Error for G 24 data set. The M variable is only used with slides\n\n"},
        ControlError{"G 24 2 U 1 0 V 1 5\n", 1, "Error in G 24 data set, variable no. 2\n"},
        ControlError{"G 24 1 U 12 0\n", 1, "Error in G 24 data set, variable no. 1\n"},
        ControlError{"G 24 1 N 1 0\n", 1,
                     "Error in G 24 data set. The N variable can not be used when the F 37 data set is not 3\n"},
        ControlError{"G 24 1 j 1 0\n", 1,
                     "Error in G 24 data set. The j variable can only be used when the F 385 data set is above "
                     "zero\n"},
        ControlError{"G 25 0\n", 1, "Error first integer on G 25 data set\n"},
        ControlError{"G 25 2 5 21\n", 1, "Error for integer no. 3 on G 25 data set\n"},
        ControlError{"G 26 91\n", 1, "Error first integer on G 26 data set\n"},
        ControlError{"G 26 2 5 11\n", 1, "Error after reading 3 integer in the G 26 data set\n"},
        ControlError{"G 26 2 5\n", 1, "Error after reading 3 integer in the G 26 data set\n"},
        ControlError{"G 27 1 2\n", -1,
                     "Error for G 27 data set in control file. The F 308 data set\n"
                     "must be present in the control file and have an integer above 1\n\n"},
        ControlError{"G 28 2 3 4 5 10 0.5 2\n", -1, "Error for G 28 in the control file, 1 occurrence\n"},
        ControlError{"G 28 2 3 4 5 10 1 2\nG 28 2 3 4 5 10 1\n", -1,
                     "Error for G 28 in the control file, 2 occurrence\n"},
        ControlError{"G 29 1 4 3 5\n", -1, "Error for G 29 in control file\n\n"},
        ControlError{"G 29 2 4 3\n", -1, "Error for G 29 in control file\n\n"},
        ControlError{"G 31 21 1.0\n", 1, "Input error for G 31 in control - first parameter"},
        ControlError{"G 31 3 -1\n", 1, "Input error for G 31 in control - second parameter"},
        ControlError{"G 40 50\n", 1, "Input error for G 40 in control"},
        ControlError{"G 41 0 50\n", 1, "Input error for G 41 in control"},
        ControlError{"G 41 -1 2 0 1 1 1\n", 1, "Input error for G 41 in control"}));

// A counted data set: `line` is accepted `capacity` times, and one more
// ends the run.
struct RecordCase {
    const char* line;
    int capacity;
    // Points to the global counter itself, since the table of cases is built before a control is
    // read; the value is fetched after reading.
    int* count;
    int code;
    // The text the log must end with once the line that is one too many has been read.
    const char* message;
};
// GoogleTest finds this overload by argument type and uses it to print the parameter. Without it a
// failing case would be shown as the raw bytes of the struct instead of its data set line.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ControlGRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(ControlGRecords, AccumulateUpToTheirCapacity) {
    const RecordCase& c = GetParam();
    {
        // The accepted run has a scope of its own, so its case directory is gone before the
        // failing run sets up another.
        CaseDir dir;
        readControl(dir, repeatLine(c.line, c.capacity));
        EXPECT_EQ(*c.count, c.capacity);
    }
    CaseDir dir;
    // One line more than the table holds. The lines are identical, which also shows that
    // duplicates are counted as separate records and not merged.
    dir.write("control", repeatLine(c.line, c.capacity + 1));
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(c.code)), "");
    EXPECT_TRUE(logEndsWith(dir, c.message)) << dir.read("zidido");
}

// The capacities follow from the numbering. Tables that start at index 1 end at 19, 29 or 499,
// while G 28, G 41 and G 42 start at index 0 and take a full 20, 10 and 20. Changing an array size
// means changing the capacity here and, where the message names it, the number in the text.
INSTANTIATE_TEST_SUITE_P(
    Tables, ControlGRecords,
    testing::Values(
        RecordCase{"G 7 1 0 0 0 0 0 0 0 1 2 3 4\n", 19, &NoG7Records, 1,
                   "Input error for G 7 in control\nData sets must not exceed 19\n"},
        RecordCase{"G 10 2 5 2 5 2 3 0.5\n", 19, &NoG10Records, 1,
                   "Input error for G 10 in control\nData sets must not exceed 19\n"},
        RecordCase{"G 12 1 0.5\n", 19, &NoG12Records, 1,
                   "Input error for G 12 in control\nData sets must not exceed 19\n"},
        RecordCase{"G 13 1 2 3 2 3 2 3\n", 499, &NoOutblockRegions, 1,
                   "Input error for G 13 in control\nData sets must not exceed 499\n"},
        RecordCase{"G 14 1 2 2 2\n", 29, &NoG14Records, 1,
                   "Input error for G 14 in control\nData sets must not exceed 29\n"},
        RecordCase{"G 18 1 2 3 4 5 6\n", 19, &NoG18Records, -2, "Increase array for G 18 and recompile\n"},
        RecordCase{"G 22 2 4 3 5 1 2 0.1\n", 19, &NoG22Records, 1,
                   "Input error for G 22 in control\nNumber of data sets must not exceed 19\n"},
        RecordCase{"G 28 2 3 4 5 10 1 2\n", 20, &NoRatingCurves, -1,
                   "Error for G 28 in the control file, 21 occurrence\nData sets must not exceed 20\n"},
        RecordCase{"G 41 0 1 0 1\n", 10, &NoG41, 1, "Input error for G 41 in control - too many data sets"},
        RecordCase{"G 42 1 2\n", 20, &NoG42Pairs, 1, "Too many G 42 data sets\n"}));

TEST(ControlG, G10AndG11ShareOneTable) {
    CaseDir dir;
    // Ten lines of each kind stay below 19 on their own, but together they make 20. The first nine
    // G 11 lines fill the table, and the tenth is refused under the name G 11.
    dir.write("control", repeatLine("G 10 2 5 2 5 2 3 0.5\n", 10) + repeatLine("G 11 2 5 2 5 2 3 0.5 1\n", 10));
    EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(logEndsWith(dir, "Input error for G 11 in control\nData sets must not exceed 19\n"));
}

TEST(ControlG, RecordsAreNumberedAsTheirTablesSay) {
    CaseDir dir;
    readControl(dir,
                "G 7 1 0 0 0 0 0 0 0 1 2 3 4\nG 7 0 0 0 0 0 0 0 0 5 6 7 8\n"
                "G 28 2 3 4 5 10 1 2\nG 28 2 3 4 5 20 1 2\n"
                "G 42 1 2\nG 42 3 4\n");
    EXPECT_EQ(G7Records[1].values[0], 1.0) << "G 7 records are numbered from 1";
    EXPECT_EQ(G7Records[2].values[0], 5.0);
    EXPECT_EQ(RatingCurves[0].z0, 10.0) << "rating curves are numbered from 0";
    EXPECT_EQ(RatingCurves[1].z0, 20.0);
    EXPECT_EQ(G42Pairs[1][0], 3);
}

// Checks compare with the values known when the data set is read.
TEST(ControlG, ChecksUseTheValuesReadBefore) {
    {
        CaseDir dir;
        // 250 fits the default of 300, and the smaller G 1 that follows doesn't check it again.
        // The value stays although it now exceeds 200.
        readControl(dir, "G 9 250\nG 1 200 200 11 1\n");
        EXPECT_EQ(G9, 250) << "checked against the default G 1";
    }
    {
        CaseDir dir;
        // The same two lines in the other order: G 9 now meets a G 1 of 200 and 250 is refused.
        dir.write("control", "G 1 200 200 11 1\nG 9 250\n");
        EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "");
        EXPECT_TRUE(logEndsWith(dir, "Error for G 9 in control"));
    }
    {
        // Before G 1, G 3 reads the default 11 levels; after it, G 1's count.
        CaseDir dir;
        // G 1 then lowers the count to 3 without clearing the levels already read, so entry 11
        // still holds 10.0. It also sets 2 sizes, which makes the G 12 behind it read two
        // fractions.
        readControl(dir, "G 3 0 1 2 3 4 5 6 7 8 9 10 G 1 30 20 3 2\nG 12 1 0.1 0.2\n");
        EXPECT_EQ(G3[11], 10.0);
        EXPECT_EQ(G12Records[1].concentration[2], 0.2) << "G 12 reads one value per size of G 1";
    }
}

TEST(ControlG, G27ReadsF308RisingIntegers) {
    CaseDir dir;
    // F308 says how many integers G 27 has, so it must be set before the data set is read
    // directly. The repeated 4 is on purpose: "rising" admits equal neighbours.
    F308 = 3;
    readDataSetText(readGDataSet, " 27 1 4 4\n");
    EXPECT_EQ((std::vector<int>(G27 + 1, G27 + 4)), (std::vector<int>{1, 4, 4}));

    // F 308 after G 27 in the file: the same bounds.
    {
        CaseDir later;
        // The words after the three integers must not be taken for bounds, even though the number
        // of integers is not yet known when G 27 is reached.
        later.write("control", "G 27 2 6 9 partition bounds\nF 308 3\n");
        kread();
        EXPECT_EQ((std::vector<int>(G27 + 1, G27 + 4)), (std::vector<int>{2, 6, 9}));
    }

    // Three ways to fail: a bound that falls from 4 to 2, two integers where F308 asks for three,
    // and a count of 1000 that is too large for the array.
    struct Case {
        int f308;
        const char* text;
        const char* message;
    } cases[] = {
        {3, " 27 1 4 2\n", "Error in G 27 data set: integers have to be givein in rising order\n\n"},
        {3, " 27 1 4\n", "Error for G 27 data set: only 2 integers are present.Required number of integers are 3\n\n"},
        {1000, " 27 1\n", "Error for MPI parameters: recompile with increased divisionMPI array\n\n"},
    };
    for (const Case& c : cases) {
        CaseDir failing;
        // The value is set in the parent process, and the child that runs the reader starts with
        // it. It has to be set anew for each case because the count differs.
        F308 = c.f308;
        EXPECT_EXIT(readDataSetText(readGDataSet, c.text), testing::ExitedWithCode(shellExitCode(-1)), "");
        EXPECT_TRUE(logEndsWith(failing, c.message)) << c.text;
    }
}

}  // namespace
