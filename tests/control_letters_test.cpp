// The K, W, P, S, N, M, I, H, L and B data sets of "control": defaults,
// values, checks and their messages, record tables and their capacities, the
// B data sets of the second pass, and checks that depend on the order of the
// data sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/control_params.h"
#include "engine/state/control_letters.h"
#include "engine/state/run_state.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// As in the tests of the G data sets, the line must end in its own newline, and a count of 0 gives
// an empty text. The unnamed namespace keeps the two helpers of the same name apart when both
// files are linked into one program.
std::string repeatLine(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// Copies a piece of an array into a vector, so that a failed comparison prints the whole piece and
// not one element. Both ends are included: entries(K4, 1, 6) gives six values, which suits tables
// counted from 1. The caller must keep last within the array.
template <typename T>
std::vector<T> entries(const T* array, int first, int last) {
    return std::vector<T>(array + first, array + last + 1);
}

// A title is the whole input, so the reader's own defaults are what is seen. Checks in other tests
// that run without a G 1 or an F data set depend on the same starting state.
TEST(ControlLetters, DefaultsOfAnEmptyControl) {
    CaseDir dir;
    readControl(dir, "T empty case\n");
    EXPECT_EQ(iterGlobalMax, 40000);
    EXPECT_EQ(K1_2, 50000);
    EXPECT_EQ(K2, 0);
    EXPECT_EQ(K2_2, 1);
    EXPECT_EQ(entries(K3, 1, 6), (std::vector<double>{0.8, 0.8, 0.8, 0.2, 0.5, 0.5}));
    // Slot 4 is the exception with 5, and its neighbours have 1. The last slot is checked
    // separately, because a fill that ends early would pass the first nine.
    EXPECT_EQ(entries(K4, 0, 8), (std::vector<int>{1, 1, 1, 1, 5, 1, 1, 1, 1}));
    EXPECT_EQ(K4[EquationSlots - 1], 1);
    EXPECT_EQ(entries(K5, 1, 6), std::vector<int>(6, 0));
    EXPECT_EQ(entries(K6, 0, EquationSlots - 1), std::vector<int>(EquationSlots, 0));
    EXPECT_EQ(W1, 50.0);
    EXPECT_EQ(W1_2, 1.0);
    EXPECT_EQ(W1_3, 1.0);
    // The flag tells a W 1 that was read from the defaults, which the values alone can't do: a
    // control may give 50, 1 and 1 itself.
    EXPECT_EQ(W1Given, 0);
    EXPECT_EQ((std::vector<double>{P2, P2_2, P2_3, P2_4, P2_5}), (std::vector<double>{1, 1, 1, 0, 0}));
    EXPECT_EQ((std::vector<int>{CrossSectionIndex, LongProfileIndex, PlotLevel, P3_4}),
              (std::vector<int>{2, 2, 2, 1}));
    EXPECT_EQ(P4, 'g');
    // The single default size carries the whole distribution, so its fraction is 1.0 and the next
    // one is 0.0.
    EXPECT_EQ(NFractions[0][1], 1.0);
    EXPECT_EQ(NFractions[0][2], 0.0);
    // Unused slots hold -1 because 0 is a real running number, the one given to the first M data
    // set. The first and the last slot are checked to show that the fill covers the table from end
    // to end.
    EXPECT_EQ(M_5[0].runningNumber[0], -1);
    EXPECT_EQ(M_5[9].runningNumber[MSlots - 1], -1);
    EXPECT_EQ(M_5[9].value[MSlots - 1], 0.0);
    const HRecord& h14 = HRecords[14];
    // Record 14 comes with seven points of its own, while record 0, checked below, starts empty.
    // The assertion has to precede the loop, which reads seven points whatever the count says.
    ASSERT_EQ(h14.count, 7);
    std::vector<double> values;
    std::vector<int> codes1, codes2;
    for (int p = 0; p < 7; ++p) {
        values.push_back(h14.points[p].value);
        codes1.push_back(h14.points[p].code1);
        codes2.push_back(h14.points[p].code2);
    }
    EXPECT_EQ(values, (std::vector<double>{-1, -0.1, -0.01, 0.01, 0.1, 1, 100}));
    EXPECT_EQ(codes1, (std::vector<int>{3, 1, 2, 4, 8, 5, 7}));
    EXPECT_EQ(codes2, std::vector<int>(7, 2));
    EXPECT_EQ(HRecords[0].count, 0);
    // BlockOutCount is the index of the last block and not a number of blocks, so -1 stands for
    // none and 0 for one. The counters summed in the next line start at 0.
    EXPECT_EQ(BlockOutCount, -1);
    EXPECT_EQ(MWallNo + NoFixpoints + NoW7Records + NoP17Records + NoNDataSets + NoMDataSets + NoContourLevels, 0);
}

TEST(ControlLetters, DefaultsRestoreEveryRegisteredParameterAndEmptyTheTables) {
    std::vector<ParamRef> params;
    // The list covers the parameters of these letters. They are spoiled according to their kind,
    // and here characters occur as well, P4 being one of them.
    listLetterParams(params);
    for (const ParamRef& p : params) {
        if (p.kind == ValueKind::Int) *static_cast<int*>(p.ptr) = 12345;
        if (p.kind == ValueKind::Double) *static_cast<double*>(p.ptr) = 12345.5;
        if (p.kind == ValueKind::Char) *static_cast<char*>(p.ptr) = '#';
    }
    // These writes go to table entries, each with a value that differs from its default.
    // HRecords[14] and M_5 matter most, because their defaults are not zero: clearing the memory
    // alone would leave a count of 0 where 7 is expected, and 0 where -1 is.
    MWall[1].dir = 3;
    W7Records[2].kind = 3;
    P17Records[1].c2 = 4;
    HRecords[14].count = 0;
    M_5[4].runningNumber[3] = 7;
    BlockOutTable[0].kind = 5;
    // 0 would mean that one block is present. The reset must bring back -1, or the next B data set
    // would be stored as the second.
    BlockOutCount = 0;
    setLetterDefaults();
    // Current and registered value are compared through the same list, so a parameter added to it
    // later is tested without a change here.
    for (const ParamRef& p : params) EXPECT_EQ(p.value(), p.defaultValue) << p.name;
    EXPECT_EQ(MWall[1].dir, 0);
    EXPECT_EQ(W7Records[2].kind, 0);
    EXPECT_EQ(P17Records[1].c2, 0);
    EXPECT_EQ(HRecords[14].count, 7);
    EXPECT_EQ(M_5[4].runningNumber[3], -1);
    EXPECT_EQ(BlockOutTable[0].kind, 0);
    EXPECT_EQ(BlockOutCount, -1);
    // A sample across the letters that mixes scalars, flags, counters, a character and array
    // elements with their index in brackets.
    for (const char* name : {"iterGlobalMax", "K2_2", "K3[4]", "K4[4]", "K6[6]", "W1", "W1Given", "MWallNo",
                             "CrossSectionIndex", "P3_4", "P4", "P16_4", "NoP17Records", "S_3[2]", "IValues[1]",
                             "NoMDataSets", "NoContourLevels"})
        EXPECT_NE(findControlParam(name), nullptr) << name;
}

TEST(ControlLetters, EveryDataSetReadsBack) {
    CaseDir dir;
    // G 1 stands first because its 3 sizes are what allow S 3 and I 2, and its 30 by 20 by 5 grid
    // bounds W 2, W 4, P 3 and B. The second line of M names a lower number than the first, which
    // is needed for the check of the running numbers.
    readControl(dir,
                "G 1 30 20 5 3\n"
                "K 1 100 200\n"
                "K 2 1 0\n"
                "K 3 0.5 0.5 0.5 0.1 0.4 1.5\n"
                "K 4 2 2 2 10 1 0\n"
                "K 5 1 2 3 10 11 12\n"
                "K 6 1 1 1 0 1 1\n"
                "W 1 40 2.5 10\n"
                "W 2 3 1 15 30\n"
                "W 4 3 1 5 1 30 1 20\n"
                "W 6 4 5\n"
                "W 7 2 3 4 1.5 2.5\n"
                "P 2 2 3 4 5 6\n"
                "P 3 5 6 3 2\n"
                "P 4 v\n"
                "P 5 9\n"
                "P 6 1.5 2.5\n"
                "P 7 x\n"
                "P 8 1 P 9 2 P 10 3 P 11 4\n"
                "P 12 7 2 100 200\n"
                "P 13 8 1 300\n"
                "P 14 0.5\n"
                "P 15 6\n"
                "P 16 -1 31 1 21\n"
                "P 17 2 10 1 3 12 2\n"
                "P 18 2 5 27\n"
                "S 1 0.01 0.5\n"
                "S 2 0.005 -0.2\n"
                "S 3 0.001 0.1\n"
                "N 0 1 0.5 N 0 2 0.3 N 0 3 0.2\n"
                "M 3 0 0.2\n"
                "M 1 2 0.1\n"
                "I 2 0.75\n"
                "H 3 2 1.5 1 16 2.5 0 0\n"
                "L 3 0.1 0.2 0.3\n"
                "B 1 2 5 3 6\n");
    EXPECT_EQ(iterGlobalMax, 100);
    EXPECT_EQ(K1_2, 200);
    EXPECT_EQ(K2, 1);
    EXPECT_EQ(K2_2, 0);
    // K 3 to K 6 store their first number at index 1, so entry 0 is not part of the data set and
    // is left out of these comparisons.
    EXPECT_EQ(entries(K3, 1, 6), (std::vector<double>{0.5, 0.5, 0.5, 0.1, 0.4, 1.5}));
    EXPECT_EQ(entries(K4, 1, 6), (std::vector<int>{2, 2, 2, 10, 1, 0}));
    EXPECT_EQ(entries(K5, 1, 6), (std::vector<int>{1, 2, 3, 10, 11, 12}));
    EXPECT_EQ(entries(K6, 1, 6), (std::vector<int>{1, 1, 1, 0, 1, 1}));
    EXPECT_EQ((std::vector<double>{W1, W1_2, W1_3}), (std::vector<double>{40, 2.5, 10}));
    EXPECT_EQ(W1Given, 1);
    EXPECT_EQ(W2, 3);
    // The leading 3 is a count and goes to W2; the sections 1, 15 and 30 follow from index 1. They
    // must rise, as the error case with 30 before 15 shows.
    EXPECT_EQ(entries(W2_2, 1, 3), (std::vector<int>{1, 15, 30}));
    ASSERT_EQ(MWallNo, 1);
    // The seven integers are stored in the order of the line: direction, sign, node, then first
    // and last for two ranges. For direction 3 the node is a level, here the top one of 5, and the
    // ranges span the 30 by 20 plane.
    EXPECT_EQ((std::vector<int>{MWall[1].dir, MWall[1].posneg, MWall[1].node, MWall[1].first1, MWall[1].last1,
                                MWall[1].first2, MWall[1].last2}),
              (std::vector<int>{3, 1, 5, 1, 30, 1, 20}));
    ASSERT_EQ(NoFixpoints, 1);
    EXPECT_EQ(W6[1], 4);
    EXPECT_EQ(W6_2[1], 5);
    ASSERT_EQ(NoW7Records, 1);
    EXPECT_EQ((std::vector<int>{W7Records[1].kind, W7Records[1].i, W7Records[1].j}), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(W7Records[1].value2, 2.5);
    EXPECT_EQ((std::vector<double>{P2, P2_2, P2_3, P2_4, P2_5}), (std::vector<double>{2, 3, 4, 5, 6}));
    EXPECT_EQ((std::vector<int>{CrossSectionIndex, LongProfileIndex, PlotLevel, P3_4}),
              (std::vector<int>{5, 6, 3, 2}));
    EXPECT_EQ(P4, 'v');
    EXPECT_EQ(P5, 9);
    EXPECT_EQ(P6, 1.5);
    EXPECT_EQ(P6_2, 2.5);
    EXPECT_EQ(P6Given, 1);
    EXPECT_EQ(P7, 'x');
    EXPECT_EQ((std::vector<int>{P8, P9, P10, P11}), (std::vector<int>{1, 2, 3, 4}));
    // P 12 reads a first number, a count and then as many integers as the count says, stored from
    // 1. "7 2 100 200" is therefore 7, two entries, 100 and 200; P 13 below follows the same
    // pattern with one entry.
    EXPECT_EQ((std::vector<int>{P12, P12_2, P12_3[1], P12_3[2]}), (std::vector<int>{7, 2, 100, 200}));
    EXPECT_EQ((std::vector<int>{P13, P13_2, P13_3[1]}), (std::vector<int>{8, 1, 300}));
    EXPECT_EQ(P14, 0.5);
    EXPECT_EQ(P15, 6);
    EXPECT_EQ((std::vector<int>{P16, P16_2, P16_3, P16_4}), (std::vector<int>{-1, 31, 1, 21}));
    ASSERT_EQ(NoP17Records, 1);
    // The struct keeps the steps c1 and c2 apart from the ranges, but on the line the first step
    // stands between them. For "2 10 1 3 12 2" the third number is the step c1 and not the start
    // of the second range.
    const P17Record& f = P17Records[1];
    EXPECT_EQ((std::vector<int>{f.a1, f.a2, f.b1, f.b2, f.c1, f.c2}), (std::vector<int>{2, 10, 3, 12, 1, 2}))
        << "the line gives a1 a2 c1 b1 b2 c2";
    EXPECT_EQ(P18, 2);
    EXPECT_EQ(entries(P18_2, 1, 2), (std::vector<int>{5, 27}));
    // The sizes fall from 0.01 to 0.001, because a later size may not be coarser than an earlier
    // one. The second column has no such order and may be negative, as -0.2 shows.
    EXPECT_EQ(entries(S_3, 1, 3), (std::vector<double>{0.01, 0.005, 0.001}));
    EXPECT_EQ(entries(S_4, 1, 3), (std::vector<double>{0.5, -0.2, 0.1}));
    EXPECT_EQ(entries(NFractions[0], 1, 3), (std::vector<double>{0.5, 0.3, 0.2}));
    // One N line carries one fraction, so a distribution of three sizes counts as three data sets.
    EXPECT_EQ(NoNDataSets, 3);
    EXPECT_EQ(M_5[3].value[0], 0.2);
    EXPECT_EQ(M_5[1].value[2], 0.1);
    EXPECT_EQ(M_5[3].runningNumber[0], 0) << "running numbers follow the order of the M data sets";
    EXPECT_EQ(M_5[1].runningNumber[2], 1);
    // Slot 0 of this row was not given and keeps -1, although slot 2 of the same row was filled.
    // The marker belongs to the single slot, not to the row.
    EXPECT_EQ(M_5[1].runningNumber[0], -1);
    EXPECT_EQ(NoMDataSets, 2);
    // The value is stored even though the log warns that it has no effect, so the warning must not
    // be taken to mean that the data set was skipped.
    EXPECT_EQ(IValues[2], 0.75);
    EXPECT_TRUE(logHas(dir, "Warning, the values on the I data set in the control file are not used in FLOXA 2"));
    // "3 2 1.5 1 16 2.5 0 0" is record 3 with two points, each made of a value and two codes. The
    // 16 is the highest code accepted in these tests; 17 ends the run.
    ASSERT_EQ(HRecords[3].count, 2);
    EXPECT_EQ(HRecords[3].points[0].value, 1.5);
    EXPECT_EQ(HRecords[3].points[0].code2, 16);
    EXPECT_EQ(HRecords[3].points[1].value, 2.5);
    EXPECT_EQ(NoContourLevels, 3);
    EXPECT_EQ(entries(ContourLevels, 0, 2), (std::vector<double>{0.1, 0.2, 0.3}));
    // One block has the index 0. Unlike the data sets above, B is read in a second pass over the
    // control, when the grid from G 1 is known.
    ASSERT_EQ(BlockOutCount, 0);
    const BlockOutRecord& b = BlockOutTable[0];
    EXPECT_EQ((std::vector<int>{b.kind, b.i1, b.i2, b.j1, b.j2}), (std::vector<int>{1, 2, 5, 3, 6}));
}

TEST(ControlLetters, IgnoredNumbersAreSkippedAsText) {
    CaseDir dir;
    // The K 2 at the end of the same line is the real test: it is found only if the reader passes
    // over the numbers behind the ignored data sets. H 15 lies just past the last record, 14, and
    // is ignored, while H -1 ends the run in the error cases below.
    readControl(dir, "K 7 1 W 3 2 W 5 1 W 8 1 P 1 4 P 19 3 H 15 30 K 2 1 1\n");
    EXPECT_EQ(K2, 1);
    EXPECT_EQ(K2_2, 1);
    EXPECT_EQ(HRecords[0].count, 0);
}

TEST(ControlLetters, AFractionOfAnotherDistributionWarnsAndIsStored) {
    CaseDir dir;
    readControl(dir, "N 1 3 0.5\n");
    // The fraction goes to the distribution it names, and the reader then warns and carries on. A
    // number outside 0 to 19 has no place in the table and ends the run instead, as the cases
    // further down show.
    EXPECT_EQ(NFractions[1][3], 0.5);
    EXPECT_EQ(NoNDataSets, 1);
    EXPECT_TRUE(logHas(dir, "Input error for N data set in control file: the N data sets hold one distribution, "
                            "number 0;"));
    EXPECT_TRUE(logHas(dir, "for a distribution that varies in space use the \"fracres\" file"));
}

class ControlLetterErrors : public testing::TestWithParam<ControlError> {};

TEST_P(ControlLetterErrors, EndTheRunWithTheirMessage) {
    CaseDir dir;
    dir.write("control", GetParam().control);
    // The child process ends inside kread, and the parent sees its exit status and the log it left
    // on disk. When the log doesn't end as expected, its full text is printed with the failure.
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(GetParam().code)), "");
    EXPECT_TRUE(logEndsWith(dir, GetParam().message)) << dir.read("zidido");
}

// Two kinds of failure are mixed here: a value out of range, such as 5.01 in the last place of K
// 3, and a line with too few numbers, such as K 3 with two. Both end in the same message, so the
// message alone doesn't tell which one occurred.
INSTANTIATE_TEST_SUITE_P(
    K, ControlLetterErrors,
    testing::Values(ControlError{"K 2 2 1\n", 1, "Input error for K 2 in control"},
                    ControlError{"K 2 0 2\n", 1, "Input error for K 2 in control"},
                    ControlError{"K 3 0.8 0.8 0.8 0.2 0.5 5.01\n", 1, "Input error for K 3 in control"},
                    ControlError{"K 3 0.8 0.8\n", 1, "Input error for K 3 in control"},
                    ControlError{"K 4 -1 1 1 1 1 1\n", 1, "Input error for K 4 in control"},
                    ControlError{"K 5 0 0 0 0 0 21\n", 1, "Input error for K 5 in control"},
                    ControlError{"K 6 101\n", 1, "Input error for K 6 in control"}));

// Without a G 1 the limits come from the default 300 by 300 by 11 grid. In W 4 the direction
// decides which limit applies: the last index of the second range is refused at 12 for direction
// 1, where it counts levels, and at 301 for direction 3. Messages with A- concern the node and the
// start of a range, those with B- its end. W 6 names the point by its running number, so the
// second one on a line is reported as 2.
INSTANTIATE_TEST_SUITE_P(
    W, ControlLetterErrors,
    testing::Values(
        ControlError{"W 1 0.5 1 1\n", 1, "Input error for W 1 in control"},
        ControlError{"W 1 50 0 1\n", 1, "Input error for W 1 in control"},
        ControlError{"W 1 50 1 10001\n", 1, "Input error for W 1 in control"},
        ControlError{"G 1 30 20 11 1\nW 2 3 1 30 15\n", 1, "Input error for W 2 in control"},
        ControlError{"W 2 1 0\n", 1, "Input error for W 2 in control"},
        ControlError{"W 2 -1\n", 1, "Input error for W 2 in control"},
        ControlError{"W 2 1001\n", 1,
                     "Input error for W 2 in control\nAt most 1000 cross-sections can be given, not 1001\n"},
        ControlError{"W 4 4 0 1 1 1 1 1\n", 1, "Input error for W 4 in control\nMWall(1).dir = 4\n"},
        ControlError{"W 4 1 2 1 1 1 1 1\n", 1, "Input error for W 4 in control\nMWall(1).posneg = 2\n"},
        ControlError{"W 4 1 0 1 0 1 1 1\n", 1, "Input error for W 4 in control\nA-MWall(1)\n"},
        ControlError{"W 4 1 0 1 2 1 1 1\n", 1, "Input error for W 4 in control\nA-MWall(1)\n"},
        ControlError{"W 4 3 0 0 1 1 1 1\n", 1, "Input error for W 4 in control\nA-MWall(1).node = 0\n"},
        ControlError{"W 4 3 0 12 1 1 1 1\n", 1, "Input error for W 4 in control\nA-MWall(1).node = 12\n"},
        ControlError{"W 4 1 0 5 1 301 1 1\n", 1, "Input error for W 4 in control\nB-MWall(1)\n"},
        ControlError{"W 4 1 0 5 1 1 1 12\n", 1, "Input error for W 4 in control\nB-MWall(1)\n"},
        ControlError{"W 4 3 0 5 1 1 1 301\n", 1, "Input error for W 4 in control\nB-MWall(1)\n"},
        ControlError{"W 6 301 0\n", 1, "Input error for W 6 in control, fixed point 1\n"},
        ControlError{"W 6 1 1 W 6 1 -1\n", 1, "Input error for W 6 in control, fixed point 2\n"},
        ControlError{"W 7 4 1 1 0 0\n", 1, "Integer error, for data set W 7, 1\n"},
        ControlError{"W 7 0 301 1 0 0\n", 1, "Integer error, for data set W 7, 1\n"}));

// P 0 and P -3 end the run, while P 1 and P 19 are passed over as text in an earlier test. The P
// 17 messages repeat what was read, in the order of the line: "5 4 1 1 2 1" is i 5 to 4 step 1, j
// 1 to 2 step 1. With five integers there is nothing complete to repeat, so a different text says
// what is needed. The code -99 reaches the shell as 157 on POSIX systems, hence the conversion in
// the test.
INSTANTIATE_TEST_SUITE_P(
    P, ControlLetterErrors,
    testing::Values(ControlError{"P 0\n", -1, "Error in zidido file: data set P 0 does not exist\n\n"},
                    ControlError{"P -3 1\n", -1, "Error in zidido file: data set P -3 does not exist\n\n"},
                    ControlError{"P 3 0 2 2 1\n", 1, "Input error for P 3 in control"},
                    ControlError{"P 3 2 302 2 1\n", 1, "Input error for P 3 in control"},
                    ControlError{"P 3 2 2 13 1\n", 1, "Input error for P 3 in control"},
                    ControlError{"P 3 2 2 2 2\n", 1, "Input error for P 3 in control"},
                    ControlError{"P 6 2 1\n", 1, "Input error for P 6 in control"},
                    ControlError{"P 6 1\n", 1, "Input error for P 6 in control"},
                    ControlError{"P 12 0 1 5\n", 1, "Error 1 reading P 12 data set\n"},
                    ControlError{"P 12 1 51\n", 1, "Error 1 reading P 12 data set\n"},
                    ControlError{"P 12 1 2 5 10001\n", 1, "Error 2 reading P 12 data set\n"},
                    ControlError{"P 13 1 2 5\n", 1, "Error 2 reading P 13 data set\n"},
                    ControlError{"P 14 -1\n", 1, "Error reading P 14 data set\n"},
                    ControlError{"P 15 -1\n", 1, "Error reading P 15 data set\n"},
                    ControlError{"P 16 -2 1 1 1\n", 1, "Error reading P 16 data set\n"},
                    ControlError{"P 16 0 302 1 1\n", 1, "Error reading P 16 data set\n"},
                    ControlError{"P 16 0 1 0 1\n", 1, "Error reading P 16 data set\n"},
                    ControlError{"P 16 0 1 1\n", 1, "Error reading P 16 data set\n"},
                    ControlError{"P 17 5 4 1 1 2 1\n", -99,
                                 "Error for reading P 17 data set no. 1: i 5 to 4 step 1, j 1 to 2 step 1; the last\n"
                                 "index may not lie below the first, and the steps must be above 0\n\n"},
                    ControlError{"P 17 1 4 1 3 2 1\n", -99,
                                 "Error for reading P 17 data set no. 1: i 1 to 4 step 1, j 3 to 2 step 1; the last\n"
                                 "index may not lie below the first, and the steps must be above 0\n\n"},
                    ControlError{"P 17 1 4 1 3 4\n", -99,
                                 "Error for reading P 17 data set no. 1: it needs six integers (first and last i, i step,\n"
                                 "first and last j, j step)\n\n"},
                    // Steps of 0 or less would never advance through the range.
                    ControlError{"P 17 1 4 0 1 3 1\n", -99,
                                 "Error for reading P 17 data set no. 1: i 1 to 4 step 0, j 1 to 3 step 1; the last\n"
                                 "index may not lie below the first, and the steps must be above 0\n\n"},
                    ControlError{"P 17 1 4 1 1 3 -2\n", -99,
                                 "Error for reading P 17 data set no. 1: i 1 to 4 step 1, j 1 to 3 step -2; the last\n"
                                 "index may not lie below the first, and the steps must be above 0\n\n"},
                    ControlError{"P 18 0\n", -99, "Error for P 18 data set in control file\n\n"},
                    ControlError{"P 18 2 5 298\n", -99, "Error for number 2 on P 18 data set in control file\n\n"},
                    ControlError{"P 18 100\n", -99,
                                 "Error for P 18 data set in control file\n\n"
                                 "At most 99 cross-section lines can be given\n"}));

// S 3 fails because the default is one size, and S 2 0.02 fails because it is coarser than the
// 0.01 before it. The M cases meet two separate limits: slot 2 is too high for the default
// settings, while slot 20 is refused although G 1 gives 50 sizes, since the table ends below 20. I
// 2 needs a second size, which the default lacks. The B cases fail in the second pass, after the
// other letters have been read.
INSTANTIATE_TEST_SUITE_P(
    SizesAndTables, ControlLetterErrors,
    testing::Values(
        ControlError{"S 0 0.01 0.5\n", 1, "Input error for S in control: incorrect first integer\n"},
        ControlError{"S 3 0.01 0.5\n", 1, "Input error for S in control: incorrect first integer\n"},
        ControlError{"G 1 30 20 11 50\nS 51 0.01 0.5\n", 1, "Input error for S in control: incorrect first integer\n"},
        ControlError{"S 1 -0.01 0.5\n", 1, "Input error for S in control in second or third float for i=1\n"},
        ControlError{"S 1 0.01 2e6\n", 1, "Input error for S in control in second or third float for i=1\n"},
        ControlError{"S 1 0.01\n", 1, "Input error for S in control in second or third float for i=1\n"},
        ControlError{"G 1 30 20 11 2\nS 1 0.01 0.5\nS 2 0.02 0.5\n", 1,
                     "Input error for S 2 in control file: The coarsest sediment sizes have to be given first\n"},
        ControlError{"N 0 50 0.5\n", 1, "Input error for N data set in control file, size 50, fraction 0.500000\n"},
        ControlError{"N 0 1 1.5\n", 1, "Input error for N data set in control file, size 1, fraction 1.500000\n"},
        ControlError{"N 20 1 0.5\n", 1,
                     "Input error for N data set in control file: distribution 20 does not exist (0 to 19)\n"},
        ControlError{"N -1 1 0.5\n", 1,
                     "Input error for N data set in control file: distribution -1 does not exist (0 to 19)\n"},
        ControlError{"M 0 0 0.2\n", 1, "Error for M 0 data set\nFirst integer must be between 1 and 9\n"},
        ControlError{"M 1 -1 0.2\n", 1,
                     "Error for M 1 -1 data set\n"
                     "Second integer less than zero, or larger than what is given on F 50 data set\n"},
        ControlError{"M 1 2 0.2\n", 1,
                     "Error for M 1 2 data set\n"
                     "Second integer less than zero, or larger than what is given on F 50 data set\n"},
        ControlError{"G 1 30 20 11 50\nM 1 20 0.2\n", 1, "Error for M 1 20 data set\nSecond integer must be below 20\n"},
        // Text where a value stands is refused naming its line before the
        // data set's own count check.
        ControlError{"M 1 1 x\n", 1, "Error in control, line 1: 'x' stands where M 1 expects a number\n"
                                     "Error for M 1 in control\n"},
        ControlError{"I 2 0.5\n", 1, "Input error for I in control"},
        ControlError{"I -1 0.5\n", 1, "Input error for I in control"},
        ControlError{"H 3 21\n", 1, "Input error for H 3 in control\nData points must not exceed 20\n"},
        ControlError{"H 3 1 1.0 17 0\n", 1, "Input error for H 3 in control\n"},
        ControlError{"H 3 2 1.0 1 1 2.0 1 -1\n", 1, "Input error for H 3 in control\n"},
        ControlError{"H 3 -2\n", 1, "Input error for H 3 in control\n"},
        ControlError{"H -1 0\n", 1, "Input error for H -1 in control\nH data sets are numbered 0 to 14\n"},
        ControlError{"L 21\n", 1, "Input error for L in control\nThe number of contour levels must be 0 to 20, not 21\n"},
        ControlError{"L -1\n", 1, "Input error for L in control\nThe number of contour levels must be 0 to 20, not -1\n"},
        ControlError{"B 1 5 2 2 5\n", 1, "Input error for B in control"},
        ControlError{"B 20 2 3 2 3\n", 1, "Input error for B in control"},
        ControlError{"B -1 2 3 2 3\n", 1, "Input error for B in control"},
        ControlError{"B 1 301 302 2 3\n", 1, "Input error for B in control"},
        ControlError{"B 1 2 3 4 3\n", 1, "Input error for B in control"},
        ControlError{"B 1 2 3\n", 1, "Input error for B in control"}));

// A counted data set: `line` is accepted `capacity` times, and one more
// ends the run.
struct RecordCase {
    const char* line;
    int capacity;
    // The address of the counter, not its value, since the cases are set up before a control is
    // read.
    int* count;
    int countOffset;  // B counts from -1
    // The code passed to exit, which may be negative; the test converts it to what the parent
    // process sees.
    int code;
    const char* message;
};
// Makes GoogleTest show a failing case by its data set line. It is found through the argument
// type, so it has to stay in the same namespace as the struct.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ControlLetterRecords : public testing::TestWithParam<RecordCase> {};

TEST_P(ControlLetterRecords, AccumulateUpToTheirCapacity) {
    const RecordCase& c = GetParam();
    {
        CaseDir dir;
        readControl(dir, repeatLine(c.line, c.capacity));
        // For most tables the offset is 0. Twenty B lines leave the counter at 19, the index of
        // the last block, which is 20 + (-1).
        EXPECT_EQ(*c.count, c.capacity + c.countOffset);
    }
    CaseDir dir;
    // The same line once more than the capacity. The run must end on that last line, and the
    // message must be the final text in the log.
    dir.write("control", repeatLine(c.line, c.capacity + 1));
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(c.code)), "");
    EXPECT_TRUE(logEndsWith(dir, c.message)) << dir.read("zidido");
}

// W 4, W 7 and P 17 are numbered from 1 and hold 29, 199 and 99 records; B is numbered from 0 and
// holds 20. Where a message names a number it is that of the refused record, such as 30 for W 4
// and 100 for P 17.
INSTANTIATE_TEST_SUITE_P(
    Tables, ControlLetterRecords,
    testing::Values(RecordCase{"W 4 1 0 5 1 2 1 2\n", 29, &MWallNo, 0, 1,
                               "Input error for W 4 in control\nMWallNo = 30, too large\n"},
                    RecordCase{"W 7 1 2 3 0.5 0.5\n", 199, &NoW7Records, 0, 1, "Error, too many W 7 data sets\n"},
                    RecordCase{"P 17 1 2 1 1 2 1\n", 99, &NoP17Records, 0, -99,
                               "Error for reading P 17 data set no. 100\n\nData sets must not exceed 99\n"},
                    RecordCase{"B 1 2 5 2 5\n", 20, &BlockOutCount, -1, 1,
                               "Input error for B in control\nData sets must not exceed 20\n"}));

TEST(ControlLetters, FixedPointsStopAt19999) {
    CaseDir dir;
    // Starting one below the limit spares the test from reading thousands of lines. The next point
    // takes the last free place, and the one after that is refused.
    NoFixpoints = FixpointCapacity - 1;
    readDataSetText(readWDataSet, " 6 7 8\n");
    EXPECT_EQ(NoFixpoints, FixpointCapacity);
    // The last point is stored at the index equal to the capacity, as the points are numbered from
    // 1. The arrays therefore need one element more than FixpointCapacity.
    EXPECT_EQ(W6[FixpointCapacity], 7);
    EXPECT_EQ(W6_2[FixpointCapacity], 8);
    // The child process starts with the full counter left by the lines above, so a single further
    // point is enough to end it.
    EXPECT_EXIT(readDataSetText(readWDataSet, " 6 7 8\n"), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(logEndsWith(dir, "Error, too many W 6 data sets\n"));
}

TEST(ControlLetters, RecordCountsStartAgainWithEveryRead) {
    CaseDir dir;
    readControl(dir, "W 4 1 0 5 1 2 1 2\nM 3 0 0.2\nB 1 2 5 2 5\n");
    // The same text is read again in one process. If the counters ran on, the walls and the M data
    // sets would be 2 and the last block index 1.
    readControl(dir, "W 4 1 0 5 1 2 1 2\nM 3 0 0.2\nB 1 2 5 2 5\n");
    EXPECT_EQ(MWallNo, 1);
    EXPECT_EQ(NoMDataSets, 1);
    EXPECT_EQ(BlockOutCount, 0);
}

// Second pass: only B data sets are read, and the letters of F 2 and F 7 and
// the first 30 characters after T are stepped over.
TEST(ControlLetters, SecondPassReadsBDataSets) {
    struct Case {
        // The reader steps over characters, not words. After "F 2" the ten characters " W", the
        // newline and "B 1 2 5" are gone, so the B is lost with them. After T the count starts at
        // the space: with 28 x the B is character 30 and is swallowed, with 29 x it comes later
        // and is read. In the "T Bend" case both lines together have fewer than 30 characters.
        std::string control;
        // The expected number of blocks. The test adds 1 to BlockOutCount before comparing,
        // because that counter is an index starting at -1.
        int blocks;
    } cases[] = {
        {"B 1 2 5 2 5\n", 1},
        {"F 2 W\nB 1 2 5 2 5\n", 0},           // within the 10 characters after F 2
        {"F 7 N\nB 1 2 5 2 5\n", 0},           // likewise after F 7
        {"F 2 W          \nB 1 2 5 2 5\n", 1}, // after them
        {"T " + std::string(28, 'x') + "B 1 2 5 2 5\n", 0},   // a B as the title's 30th character
        {"T " + std::string(29, 'x') + " B 1 2 5 2 5\n", 1},  // a B after the 30th character
        {"T Bend\nB 1 2 5 2 5\n", 0},  // the 30 characters after T reach into the next line
        {"B 1 2 5 2 5 B 2 3 4 3 4 B 0 9 9 9 9\n", 3},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        readControl(dir, c.control);
        EXPECT_EQ(BlockOutCount + 1, c.blocks) << c.control;
    }
}

TEST(ControlLetters, BZeroIsTheWholeGrid) {
    CaseDir dir;
    // The numbers behind B 0 are replaced, not checked: 9 to 1 would be refused as a range for
    // another kind. With a G 1 of 30 by 20 the block becomes 2 to 30 and 2 to 20, starting at 2 in
    // both directions.
    readControl(dir, "G 1 30 20 11 1\nB 0 7 8 9 1\n");
    ASSERT_EQ(BlockOutCount, 0);
    const BlockOutRecord& b = BlockOutTable[0];
    EXPECT_EQ((std::vector<int>{b.kind, b.i1, b.i2, b.j1, b.j2}), (std::vector<int>{0, 2, 30, 2, 20}));
}

TEST(ControlLetters, ACapitalBInACommentIsTextInTheSecondPass) {
    CaseDir dir;
    readControl(dir, "K 2 1 1   Both switches on\n");
    // The word after the switches starts with a B that no number follows. It must leave the
    // counter at -1 and cause a warning, and not end the run as a damaged B data set would.
    EXPECT_EQ(BlockOutCount, -1);
    EXPECT_TRUE(logHas(dir, "Warning: the letter B in control is not followed by a data set number; read as text"));
}

// Checks compare with the values known when the data set is read.
TEST(ControlLetters, ChecksUseTheValuesReadBefore) {
    {
        CaseDir dir;
        // G 1 comes last and shrinks the grid to 30 by 20, but what was accepted earlier is not
        // checked again. 250 passed against the default of 300 and stays.
        readControl(dir, "W 2 2 1 250\nS 1 0.01 0.1\nS 2 0.001 0.1\nP 3 2 250 2 1\nG 1 30 20 11 1\n");
        EXPECT_EQ(W2_2[2], 250) << "checked against the default G 1";
        EXPECT_EQ(LongProfileIndex, 250);
        EXPECT_EQ(S_3[2], 0.001) << "size 2 is allowed by the default single size";
    }
    // Here G 1 comes first and 250 exceeds its 30 or 20, so the same lines end the run. The third
    // text has it the other way round: S 3 is refused because the G 1 that would allow three sizes
    // has not been read yet.
    for (const char* control :
         {"G 1 30 20 11 1\nW 2 2 1 250\n", "G 1 30 20 11 1\nP 3 2 250 2 1\n", "S 3 0.001 0.1\nG 1 30 20 11 3\n"}) {
        CaseDir dir;
        dir.write("control", control);
        EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "") << control;
    }
    {
        CaseDir dir;
        // Once G 1 has given three sizes, S 3, I 3 and a size of 3 in P 3 are accepted. Without it
        // the error cases above refuse S 3, I 2 and a size of 2 in P 3.
        readControl(dir, "G 1 30 20 11 3\nS 1 0.1 1 S 2 0.01 0.5 S 3 0.001 0.1\nI 3 0.5\nP 3 2 2 2 3\n");
        EXPECT_EQ(S_3[3], 0.001);
        EXPECT_EQ(IValues[3], 0.5);
        EXPECT_EQ(P3_4, 3);
    }
}

// Checks against F data sets, with the F values set as a case would give them.
TEST(ControlLetters, ChecksAgainstFDataSets) {
    CaseDir dir;
    // With F50 at 5 the slots 0 to 4 are open to M. It is set by hand because the data set is
    // given straight to its reader, without a control that could hold an F 50.
    F50 = 5;
    readDataSetText(readMDataSet, " 2 4 0.25\n");
    EXPECT_EQ(M_5[2].value[4], 0.25) << "a slot below F 50 is accepted beyond the sediment sizes";

    // Must be set before the second S line. The sizes rise from 0.001 to 0.01, which otherwise
    // ends the run with the message that the coarsest sizes come first.
    F260 = 1;
    readDataSetText(readSDataSet, " 1 0.001 0.1\n");
    readDataSetText(readSDataSet, " 2 0.01 0.1\n");
    EXPECT_EQ(S_3[2], 0.01) << "F 260 allows any order of the sizes";
}

}  // namespace
