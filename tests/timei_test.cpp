// The time series file "timei": every row kind, the output requests, the
// repetition, the echo file, the error codes, and the readings before the
// jobs of a transient case.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/run_state.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/timei_series.h"
#include "engine/state/timeo_requests.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"
#include "tests/support/lost_output.h"

namespace {

using Setup = void (*)();

// Reads `control`, lets `setup` set what the case needs, and makes the arrays
// (the rows of the series exist only in a transient case).
void prepareCase(const CaseDir& dir, const std::string& control, Setup setup = nullptr) {
    // The order matters: the control file comes first, so that what setup assigns wins over it,
    // and the allocation comes last, so that a setup which changes MaxTimeiSteps or F17 decides
    // how many rows there are, or whether there are none.
    readControl(dir, control);
    if (setup) setup();
    // A fatal assertion leaves just the function it stands in, which is also why this helper has
    // to return void. After a failed allocation the calling test still goes on to its next line.
    ASSERT_GE(allocateUnstructuredArrays(), 0.0);
}

// F 17 above 1e-8 makes the case transient, and with it the row arrays exist. With F 17 at 1e-20
// the first H row ends with code 16.
constexpr const char* Transient = "F 17 10\n";

// Inflow groups are the groups of type 1 that hold faces: here groups 1 and 3
// (group 2 is an outflow, group 4 has no faces).
void twoInflowGroups() {
    // The types of groups 1 and 3 are left as they are, so the helper counts on them being 1
    // already. Group 2 gets faces too, so that it is its type alone that keeps it out.
    DischargeGroups[1].surfno = 4;
    DischargeGroups[2].type = 0;
    DischargeGroups[2].surfno = 4;
    DischargeGroups[3].surfno = 2;
}

void twoSizesTwoGroupsWithConcentrations() {
    F79_2 = 2;
    // The two factors differ, so a concentration multiplied by the factor of the other size gives
    // a wrong number instead of passing unnoticed.
    G51[1] = 2.0;
    G51[2] = 10.0;
    FlagTSC = 1;
    twoInflowGroups();
}

// Appends a record, so two calls add two kinds. The kind decides which extra columns a row must
// have: in these tests 42, 132, 151 and 6100 ask for the irradiance, and 1060 for the extra value
// after it.
void addQDataSet(int kind) { QRecords[NoQRecords++].n = kind; }

std::string repeatLine(const std::string& line, int times) {
    std::string text;
    for (int k = 0; k < times; ++k) text += line;
    return text;
}

// ---------------------------------------------------------------------------
// A missing file.

TEST(TimeiFile, MissingFileIsReportedAndGivesAnEmptySeries) {
    CaseDir dir;
    prepareCase(dir, Transient);
    // Counts left over from an earlier reading. Without them the zeros expected below could simply
    // be the starting values, and a reader that forgot to clear its lists would pass.
    TimeiCount = 5;
    TimeoCount = 3;
    AlldataTimesCount = 7;
    // A missing file is not an error: the code is 0, as after a good reading, and the status line
    // is what tells the two apart.
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(statusText(), "have not used 'timei' file ");
    EXPECT_EQ(TimeiCount, 0);
    EXPECT_EQ(TimeoCount, 0);
    EXPECT_EQ(AlldataTimesCount, 0);
}

// ---------------------------------------------------------------------------
// Row kinds.

TEST(TimeiRows, HRowsAcceptEqualTimesAndTextBetweenDataSets) {
    CaseDir dir;
    prepareCase(dir, Transient);
    // The second H row is indented and spread over three lines, with a word after its last number,
    // so numbers are collected across line ends. The last row repeats time 10, which is accepted;
    // a time that falls ends with code 9.
    dir.write("timei", "levels of the river\nH 0 1.5 2.5\nJ 5 0 0 0 0 1\n  H 10\n 1.6\n 2.6 comment\nH 10 1.7 2.7\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 4);
    const double times[] = {0, 5, 10, 10}, level1[] = {1.5, 0, 1.6, 1.7}, level2[] = {2.5, 0, 2.6, 2.7};
    for (int r = 0; r < 4; ++r) {
        EXPECT_DOUBLE_EQ(TimeiTimes[r], times[r]) << r;
        EXPECT_DOUBLE_EQ(TimeiLevel1[r], level1[r]) << r;
        EXPECT_DOUBLE_EQ(TimeiLevel2[r], level2[r]) << r;
    }
    EXPECT_EQ(TimeiTimeStepGiven, 0);  // the last row is an H row
    EXPECT_EQ(TimeSeriesOn, 0);
}

TEST(TimeiRows, IRowsCarryConcentrationsTimesG51WindAndIrradiance) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        twoSizesTwoGroupsWithConcentrations();
        F52 = 0.5;
        addQDataSet(151);
    });
    // time q1 q2 h1 h2 | group 0: s1 s2 | group 1: s1 s2 | wind x3 | irradiance
    dir.write("timei",
              "I 0 0 7 1 2  0.1 0.2 0.3 0.4  3 4 5  100\n"
              "I 60 12.5 8 1.1 2.1  1 2 3 4  6 7 8  200\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 2);
    EXPECT_DOUBLE_EQ(TimeiTimes[1], 60);
    EXPECT_DOUBLE_EQ(TimeiDischarge[1][1], 12.5);
    EXPECT_DOUBLE_EQ(TimeiDischarge[1][2], 8);
    EXPECT_DOUBLE_EQ(TimeiLevel1[1], 1.1);
    EXPECT_DOUBLE_EQ(TimeiLevel2[1], 2.1);
    // entry g * nsed + s, each times G 51 of its size (2 and 10)
    EXPECT_DOUBLE_EQ(TimeiConc[0][1], 0.2);
    // Size 2 of the first inflow group: 0.2 * 10 = 2.0. The next group starts at entry 1 * 2 + 1 =
    // 3, with 0.3 * 2 = 0.6, and ends at entry 4 with 0.4 * 10 = 4.0.
    EXPECT_DOUBLE_EQ(TimeiConc[0][2], 2.0);
    EXPECT_DOUBLE_EQ(TimeiConc[0][3], 0.6);
    EXPECT_DOUBLE_EQ(TimeiConc[0][4], 4.0);
    EXPECT_DOUBLE_EQ(TimeiConc[1][4], 40.0);
    EXPECT_DOUBLE_EQ(TimeiWind[1][0], 6);
    EXPECT_DOUBLE_EQ(TimeiWind[1][2], 8);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[0], 100);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[1], 200);
    EXPECT_EQ(TimeiTimeStepGiven, 0);
    EXPECT_EQ(TimeSeriesOn, 1);  // switched on by the second row's q1 > 0
}

TEST(TimeiRows, IRowWithoutDischargeOfGroupOneLeavesTheSeriesOff) {
    CaseDir dir;
    prepareCase(dir, Transient);
    // The first discharge is 0 and then -1, neither above zero. The 5 of the second discharge must
    // not switch the series on in its place.
    dir.write("timei", "I 0 0 5 1 2\nI 10 -1 5 1 2\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(TimeiCount, 2);
    EXPECT_EQ(TimeSeriesOn, 0);
}

TEST(TimeiRows, JRowsCarryTimeStepConcentrationsIrradianceAndExtra) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        twoSizesTwoGroupsWithConcentrations();
        F52 = 0.5;  // J rows have no wind
        addQDataSet(42);
        addQDataSet(1060);
    });
    // After the time come two discharges, two levels and the time step, then the four
    // concentrations, the irradiance and the extra value. F52 is set although no wind numbers are
    // given, so a reader that looked for them here would take the concentrations instead.
    dir.write("timei", "J 0 3 4 1 2 0.5  1 2 3 4  100 7\nJ 30 5 6 1.5 2.5 2  5 6 7 8  200 9\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 2);
    EXPECT_DOUBLE_EQ(TimeiTimeStep[0], 0.5);
    EXPECT_DOUBLE_EQ(TimeiTimeStep[1], 2);
    EXPECT_DOUBLE_EQ(TimeiDischarge[1][1], 5);
    EXPECT_DOUBLE_EQ(TimeiDischarge[1][2], 6);
    EXPECT_DOUBLE_EQ(TimeiConc[1][1], 5);  // no G 51 factor on J rows
    EXPECT_DOUBLE_EQ(TimeiConc[1][4], 8);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[1], 200);
    EXPECT_DOUBLE_EQ(TimeiExtra[1], 9);
    EXPECT_EQ(TimeiTimeStepGiven, 1);
    EXPECT_EQ(TimeSeriesOn, 0);  // J rows never switch the series on
}

TEST(TimeiRows, NRowsCarryNineDischargesReferenceWindMValuesIrradianceAndExtra) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        // With G6 = 1 the rows below carry a level after the ninth discharge. The N rows of tests
        // that leave G6 alone end at the ninth.
        G6 = 1;
        F52 = 0.5;
        // Two M values per row. They are stored in TimeiConc from entry 0, whereas the sediment
        // concentrations start at entry 1.
        NoMDataSets = 2;
        addQDataSet(6100);
        addQDataSet(1060);
    });
    // time dt q1..q9 | level2 | wind x3 | M x2 | irradiance | extra
    dir.write("timei", "N 0 1  1 2 3 4 5 6 7 8 9  12.5  1 2 3  0.1 0.2  50 60\n"
                       "N 20 2  11 12 13 14 15 16 17 18 19  12.7  4 5 6  0.3 0.4  70 80\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 2);
    EXPECT_DOUBLE_EQ(TimeiTimes[1], 20);
    EXPECT_DOUBLE_EQ(TimeiTimeStep[1], 2);
    // Discharge g of the second row was written as 10 + g, so a shift by one column or a mix-up
    // with the first row shows at once.
    for (int g = 1; g <= 9; ++g) EXPECT_DOUBLE_EQ(TimeiDischarge[1][g], 10 + g) << g;
    EXPECT_DOUBLE_EQ(TimeiLevel2[1], 12.7);
    EXPECT_DOUBLE_EQ(TimeiWind[1][1], 5);
    EXPECT_DOUBLE_EQ(TimeiConc[1][0], 0.3);
    EXPECT_DOUBLE_EQ(TimeiConc[1][1], 0.4);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[1], 70);
    EXPECT_DOUBLE_EQ(TimeiExtra[1], 80);
    EXPECT_EQ(TimeiTimeStepGiven, 1);
    // The first discharge is positive in both rows. Unlike a J row, an N row switches the series
    // on, although both carry a time step.
    EXPECT_EQ(TimeSeriesOn, 1);
}

TEST(TimeiRows, AFileOfMRowsGivesOneRowPerMRow) {
    CaseDir dir;
    prepareCase(dir, Transient, [] { NoMDataSets = 1; });
    // An M row holds time, time step and the M values. With no other row kind in the file, the M
    // rows themselves supply the times and the row count.
    dir.write("timei", "M 0 1 0.5\nM 100 2 0.6\nM 200 4 0.7\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 3);
    const double times[] = {0, 100, 200}, steps[] = {1, 2, 4}, m[] = {0.5, 0.6, 0.7};
    for (int r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(TimeiTimes[r], times[r]);
        EXPECT_DOUBLE_EQ(TimeiTimeStep[r], steps[r]);
        EXPECT_DOUBLE_EQ(TimeiConc[r][0], m[r]);
    }
    EXPECT_EQ(TimeiTimeStepGiven, 1);
}

TEST(TimeiRows, MRowsAfterOtherRowsFillTheirRowsWithoutChangingTheCount) {
    CaseDir dir;
    prepareCase(dir, Transient, [] { NoMDataSets = 1; });
    // The M row belongs to the first of the three H rows. Were M rows to set the count here as
    // they do in a file of their own, it would drop from 3 to 1.
    dir.write("timei", "H 0 1 2\nH 10 1 2\nH 20 1 2\nM 0 1 0.5\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(TimeiCount, 3);
    EXPECT_DOUBLE_EQ(TimeiConc[0][0], 0.5);
}

TEST(TimeiRows, AFileOfDRowsGivesTheTimesAndRowsOfTheSeries) {
    CaseDir dir;
    // With G6_3 = 2 a D row has a tenth number, stored as the second level. The D rows of the next
    // test leave it unset and end after nine discharges.
    prepareCase(dir, Transient, [] { G6_3 = 2; });
    dir.write("timei", "D 0 1 2 3 4 5 6 7 8 9 10.5\nD 3600 9 8 7 6 5 4 3 2 1 10.8\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 2);
    EXPECT_DOUBLE_EQ(TimeiTimes[1], 3600);
    for (int g = 1; g <= 9; ++g) EXPECT_DOUBLE_EQ(TimeiDischarge[1][g], 10 - g) << g;
    EXPECT_DOUBLE_EQ(TimeiLevel2[0], 10.5);
    EXPECT_DOUBLE_EQ(TimeiLevel2[1], 10.8);
    EXPECT_EQ(TimeSeriesOn, 1);
}

TEST(TimeiRows, DQAndCRowsCompleteTheRowsOfTheSameTime) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        F79_2 = 2;
        DischargeGroups[1].surfno = 1;  // one inflow group; C rows are read also with F 37 = 0
    });
    // The D time 10.00005 is accepted for the row at 10, while 10.001 is refused with code 15
    // among the error cases, so the tolerance lies between those two differences. The C rows come
    // after Q 20 and still find the rows at 0 and 10, so they are placed independently of the D
    // and Q rows.
    dir.write("timei",
              "I 0 1 2 5 6\nI 10 1 2 5 6\nI 20 1 2 5 6\n"
              "D 0 11 12 13 14 15 16 17 18 19\nD 10.00005 21 22 23 24 25 26 27 28 29\n"
              "Q 20 31 32 33 34 35 36 37 38 39\n"
              "C 0 0.1 0.2\nC 10 0.3 0.4\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(TimeiCount, 3);
    EXPECT_DOUBLE_EQ(TimeiTimes[1], 10);  // a D row does not move the time of its row
    for (int g = 1; g <= 9; ++g) {
        EXPECT_DOUBLE_EQ(TimeiDischarge[0][g], 10 + g) << g;
        EXPECT_DOUBLE_EQ(TimeiDischarge[1][g], 20 + g) << g;
        EXPECT_DOUBLE_EQ(TimeiDischarge[2][g], 30 + g) << g;
    }
    EXPECT_DOUBLE_EQ(TimeiConc[1][1], 0.3);
    EXPECT_DOUBLE_EQ(TimeiConc[1][2], 0.4);
    EXPECT_EQ(TimeSeriesOn, 1);
}

TEST(TimeiRows, ATimesAreListed) {
    CaseDir dir;
    prepareCase(dir, Transient);
    // The A times have a list of their own. They take no part in the order check of the rows: H 0
    // after A 3600 is accepted.
    dir.write("timei", "A 3600\nH 0 1 2\nA 7200.5\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(AlldataTimesCount, 2);
    EXPECT_DOUBLE_EQ(AlldataTimes[0], 3600);
    EXPECT_DOUBLE_EQ(AlldataTimes[1], 7200.5);
}

TEST(TimeiRows, NumbersAreReadInTheCLocaleWhateverTheThreadsLocale) {
    CaseDir dir;
    prepareCase(dir, Transient);
    // The locale has two spellings because systems name it differently. A failed setlocale returns
    // null and changes nothing, so the second name is tried just when the first one is unknown,
    // and the test is skipped when both are.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no comma-decimal locale on this machine";
    dir.write("timei", "H 0.5 1.25 2.75\n");
    const int code = readTimei();
    // The locale belongs to the whole process, so it is put back before the checks; otherwise a
    // failed check or a skipped line would leave later tests reading commas as decimal points.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(code, 0);
    // A conversion that followed the comma locale would stop at the point and make 0 out of 0.5.
    EXPECT_DOUBLE_EQ(TimeiTimes[0], 0.5);
    EXPECT_DOUBLE_EQ(TimeiLevel2[0], 2.75);
}

TEST(TimeiRows, ReadingStopsAfterTheCharacterLimitAndSaysSo) {
    CaseDir dir;
    prepareCase(dir, Transient, [] { MaxTimeiSteps = 1; });  // 3000 characters between data sets
    // The 3000 dots use up the limit for F 81 = 1, so the second H row is not reached. The code 0
    // confirms it, since a row more than F 81 allows would end the reading with code 11.
    dir.write("timei", "H 0 1 2\n" + std::string(3000, '.') + "\nH 10 1 2\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(TimeiCount, 1);
    EXPECT_NE(dir.read("zidido").find("the rest of the file was not read"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Output requests.

TEST(TimeoRequests, EveryItemKindIsStored) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        // These limits make the items below the highest ones allowed: sizes count from 1, so c may
        // name size 3, while components count from 0, so q may name component 3 of 4.
        F79_2 = 3;
        F50 = 4;
    });
    // A request is its time, the number of items and the items, which may go on over several
    // lines. Letters h and z take a second number, c a size and q a component. Case matters: Q and
    // q are different items.
    dir.write("timei",
              "O 0 3 d 120 h 5 7 Q 2\n"
              "O 3600 4 z 9 11\n c 44 3 q 45 3 a 0\n"
              "O 3600 0\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeoCount, 3);
    const TimeoRequest& first = TimeoRequests[0];
    EXPECT_DOUBLE_EQ(first.time, 0);
    ASSERT_EQ(first.count, 3);
    EXPECT_EQ(std::string(first.letter, 3), "dhQ");
    // The letters are compared by length, so the check does not depend on a terminating zero after
    // them.
    EXPECT_EQ(first.value[0], 120);
    EXPECT_EQ(first.value[1], 5);
    EXPECT_EQ(first.valueCopy[1], 5);
    EXPECT_EQ(first.second[1], 7);
    EXPECT_EQ(first.value[2], 2);
    // Item d has a single number, so the fields that h and z fill besides the value must stay
    // zero.
    EXPECT_EQ(first.valueCopy[0], 0);
    EXPECT_EQ(first.second[0], 0);
    const TimeoRequest& second = TimeoRequests[1];
    EXPECT_DOUBLE_EQ(second.time, 3600);
    ASSERT_EQ(second.count, 4);
    EXPECT_EQ(std::string(second.letter, 4), "zcqa");
    EXPECT_EQ(second.second[0], 11);
    EXPECT_EQ(second.value[1], 44);
    EXPECT_EQ(second.index[1], 3);  // size 3 = nsed
    EXPECT_EQ(second.index[2], 3);  // component 3 = F 50 - 1
    EXPECT_EQ(second.index[3], 0);
    // A request without items is valid and stored, and it may have the same time as the one before
    // it.
    EXPECT_EQ(TimeoRequests[2].count, 0);
}

TEST(TimeoRequests, ARequestsFileNeedsNoRowsAndWorksInASteadyCase) {
    CaseDir dir;
    prepareCase(dir, "F 2 T\n");  // steady: the series has no rows, the requests still count
    dir.write("timei", "O 0 1 u 5\nA 100\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(TimeoCount, 1);
    EXPECT_EQ(AlldataTimesCount, 1);
}

// ---------------------------------------------------------------------------
// Repetition (F 547).

TEST(TimeiRepetition, CopiesFollowTheSeriesByItsPeriod) {
    struct Case {
        const char* timei;
        // The number of copies added after the series itself: two rows with 2 repeats give 2 * (1
        // + 2) = 6 rows.
        int repeats;
        std::vector<double> times;
    } cases[] = {
        {"H 0 1 2\nH 10 1 2\nH 20 1 2\n", 1, {0, 10, 20, 30, 40, 50}},
        // a series that starts later keeps its spacing: period 20 + 10
        {"H 100 1 2\nH 110 1 2\nH 120 1 2\n", 1, {100, 110, 120, 130, 140, 150}},
        {"H 5 1 2\nH 25 1 2\n", 2, {5, 25, 45, 65, 85, 105}},
    };
    CaseDir dir;
    prepareCase(dir, Transient);
    for (const Case& c : cases) {
        // The same prepared arrays serve the three readings, so each reading has to start again
        // from row 0. The repeat count is set directly, as F 547 would set it. The period is the
        // length of the series plus one spacing: times 5 and 25 give 20 + 20 = 40, so the copies
        // start at 45 and 85.
        TimeiRepeats = c.repeats;
        dir.write("timei", c.timei);
        EXPECT_EQ(readTimei(), 0) << c.timei;
        ASSERT_EQ(TimeiCount, static_cast<int>(c.times.size())) << c.timei;
        for (std::size_t r = 0; r < c.times.size(); ++r) EXPECT_DOUBLE_EQ(TimeiTimes[r], c.times[r]) << c.timei << r;
    }
}

TEST(TimeiRepetition, CopiesCarryEveryFieldOfTheirRow) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        TimeiRepeats = 1;
        G6 = 1;
        F52 = 0.5;
        NoMDataSets = 1;
        addQDataSet(42);
        addQDataSet(1060);
    });
    dir.write("timei", "N 0 1  1 2 3 4 5 6 7 8 9  12.5  1 2 3  0.1  50 60\n"
                       "N 20 2  11 12 13 14 15 16 17 18 19  12.7  4 5 6  0.3  70 80\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 4);
    // Rows 2 and 3 are the copies of rows 0 and 1. Their times are 40 later: the series spans 20,
    // and one more spacing of 20 keeps the last row and its first copy apart.
    for (int k = 0; k < 2; ++k) {
        const int copy = 2 + k;
        EXPECT_DOUBLE_EQ(TimeiTimes[copy], TimeiTimes[k] + 40);
        EXPECT_DOUBLE_EQ(TimeiTimeStep[copy], TimeiTimeStep[k]);
        for (int g = 1; g <= 9; ++g) EXPECT_DOUBLE_EQ(TimeiDischarge[copy][g], TimeiDischarge[k][g]) << g;
        EXPECT_DOUBLE_EQ(TimeiLevel2[copy], TimeiLevel2[k]);
        for (int w = 0; w < 3; ++w) EXPECT_DOUBLE_EQ(TimeiWind[copy][w], TimeiWind[k][w]);
        EXPECT_DOUBLE_EQ(TimeiConc[copy][0], TimeiConc[k][0]);
        EXPECT_DOUBLE_EQ(TimeiIrradiance[copy], TimeiIrradiance[k]);
        EXPECT_DOUBLE_EQ(TimeiExtra[copy], TimeiExtra[k]);
    }
    // The loop compares copies with originals, which would also agree if both were zero. These two
    // numbers come from the file: row 3 copies the second line, row 2 the first.
    EXPECT_DOUBLE_EQ(TimeiDischarge[3][9], 19);
    EXPECT_DOUBLE_EQ(TimeiExtra[2], 60);
}

TEST(TimeiRepetition, FillsTheRowsExactlyButNotBeyond) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        MaxTimeiSteps = 5;  // rows 0..5
        TimeiRepeats = 1;
    });
    dir.write("timei", "H 0 1 2\nH 10 1 2\nH 20 1 2\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(TimeiCount, 6);
    EXPECT_DOUBLE_EQ(TimeiTimes[5], 50);

    // 3 * (1 + 2) = 9 rows do not fit into the 6 available. The count stays at the 3 rows read, so
    // no part of the copies is added. The log asks for F 81 = 8 because rows 0 to 8 are nine.
    TimeiRepeats = 2;  // would need 9 rows
    EXPECT_EQ(readTimei(), 18);
    EXPECT_EQ(TimeiCount, 3);
    EXPECT_EQ(statusText(), "Error in 'timei' file: code 18 ");
    EXPECT_TRUE(logHas(dir, "The time series of 3 rows repeated 2 times (F 547) needs 9 rows, and F 81 gives room "
                            "for 6. Increase F 81 to at least 8"));
}

TEST(TimeiRepetition, ASingleRowIsNotRepeated) {
    CaseDir dir;
    // One row has no spacing from which a period could be made, so the repeats are dropped with a
    // line in the log and the reading still succeeds.
    prepareCase(dir, Transient, [] { TimeiRepeats = 3; });
    dir.write("timei", "H 10 1 2\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(TimeiCount, 1);
    EXPECT_TRUE(logHas(dir, "A time series of one row is constant; F 547 does not repeat it"));
}

// ---------------------------------------------------------------------------
// The echo file "timei.out" (debug letter D).

TEST(TimeiEcho, WritesTheRowsWithTheConcentrationsOfTheFirstInflowGroup) {
    CaseDir dir;
    prepareCase(dir, Transient, [] {
        F1 = 'D';
        twoSizesTwoGroupsWithConcentrations();
        TimeiRepeats = 1;
    });
    dir.write("timei", "I 0 1 2 3 4  0.5 0.1 9 9\nI 10 5 6 7 8  0.25 0.2 9 9\n");
    // The echo is written after the repetition, so the copies at 20 and 30 appear in it. The
    // concentrations are those stored, with the G 51 factor: 0.5 * 2 = 1 and 0.1 * 10 = 1 in the
    // first row, 0.25 * 2 = 0.5 and 0.2 * 10 = 2 in the second. The 9 9 of the other inflow group
    // is left out.
    EXPECT_EQ(readTimei(), 0);
    EXPECT_EQ(dir.read("timei.out"),
              "Time q1 q2 q3 h1 h2 c0\n"
              "0.000000 1.000000 2.000000 3.000000 4.000000 1 1 \n"
              "10.000000 5.000000 6.000000 7.000000 8.000000 0.5 2 \n"
              "20.000000 1.000000 2.000000 3.000000 4.000000 1 1 \n"
              "30.000000 5.000000 6.000000 7.000000 8.000000 0.5 2 \n");
}

TEST(TimeiEcho, RowsEndTheirLineAlsoWithoutConcentrations) {
    CaseDir dir;
    prepareCase(dir, Transient, [] { F1 = 'D'; });
    dir.write("timei", "H 0 1 2\nH 10 3 4\n");
    EXPECT_EQ(readTimei(), 0);
    // Each row has a space after its last number, also where no concentration follows. H rows give
    // no discharges, so those columns are zero.
    EXPECT_EQ(dir.lines("timei.out"),
              (std::vector<std::string>{"Time q1 q2 q3 h1 h2 c0", "0.000000 0.000000 0.000000 1.000000 2.000000 ",
                                        "10.000000 0.000000 0.000000 3.000000 4.000000 "}));
}

TEST(TimeiEcho, OnlyWithTheDebugLetterAndAFailedOpenIsLogged) {
    CaseDir dir;
    prepareCase(dir, Transient);
    dir.write("timei", "H 0 1 2\n");
    EXPECT_EQ(readTimei(), 0);
    EXPECT_FALSE(dir.exists("timei.out"));

    F1 = 'D';
    // A directory under the name of the echo file makes opening it fail whatever the user's
    // rights. The reading itself must still return 0: losing the echo is reported but does not
    // stop the case.
    std::filesystem::create_directory(dir.path() / "timei.out");
    EXPECT_TRUE(reportedAsLost(dir, "timei.out", [] { EXPECT_EQ(readTimei(), 0); }));
}

// ---------------------------------------------------------------------------
// Errors: the code, its lines in "zidido" and the status line.

struct ErrorCase {
    // Becomes part of the test's name through the function at the end of the instantiation, so it
    // must be unique and made of letters, digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they work on
    // the global engine state.
    Setup setup;
    std::string timei;
    int code;
    std::string message;  // what follows the code line, up to "Have read"
    // Runs last, for cases that also check what the reading left behind.
    Setup check = nullptr;
};
// GoogleTest finds this by the type of its argument, so it must stay in the namespace of
// ErrorCase. Without it a failed case would be printed as raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The instantiated suite is registered as Codes/TimeiErrors, so it does not clash with the plain
// tests of the same name further down, which use no fixture.
class TimeiErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(TimeiErrors, StopTheReadingWithTheirCodeAndMessage) {
    const ErrorCase& c = GetParam();
    CaseDir dir;
    prepareCase(dir, Transient, c.setup);
    // This text is a marker and is not written to the file: it asks for a directory named timei,
    // which exists but cannot be read as a file.
    if (c.timei == "<directory>")
        std::filesystem::create_directory(dir.path() / "timei");
    else
        dir.write("timei", c.timei);
    EXPECT_EQ(readTimei(), c.code);
    if (c.timei == "<directory>") {
        // Said as what it is, not as a code.
        EXPECT_NE(dir.read("zidido").find("Error in timei file: 'timei' cannot be read: Is a directory\n"),
                  std::string::npos)
            << dir.read("zidido");
        EXPECT_EQ(statusText(), "Error in 'timei' file: Is a directory ");
        return;
    }
    // The message has to fill the whole space between the code line and "Have read". An empty
    // message therefore checks that no explanation is printed for that code.
    const std::string expected = "Error in timei file: code " + std::to_string(c.code) + "\n" + c.message + "Have read ";
    EXPECT_NE(dir.read("zidido").find(expected), std::string::npos) << dir.read("zidido");
    // Code 11 has a status line of its own that tells the user what to change; the other codes
    // share one pattern.
    if (c.code == 11)
        EXPECT_EQ(statusText(), "Error in 'timei': use F 81 or increase its value");
    else
        EXPECT_EQ(statusText(), "Error in 'timei' file: code " + std::to_string(c.code) + " ");
    if (c.check) c.check();
}

void f81IsTwo() { MaxTimeiSteps = 2; }
void windOn() { F52 = 0.5; }
void oneSizeOneInflowGroupWithConcentrations() {
    F79_2 = 2;
    FlagTSC = 1;
    DischargeGroups[1].surfno = 1;
}
const std::string MessageFor101or103 =
    "The number of floats should be 2 * 1 (sediment sizes * number of inflow groups)\n";

INSTANTIATE_TEST_SUITE_P(
    Codes, TimeiErrors,
    testing::Values(
        ErrorCase{"RequestOf26Items", nullptr, "O 0 26\n", 1, ""},
        ErrorCase{"RequestWithNegativeCount", nullptr, "O 0 -1\n", 1, ""},
        ErrorCase{"RequestAtNegativeTime", nullptr, "O -1 0\n", 2, ""},
        ErrorCase{"RequestTimesFall", nullptr, "O 10 0\nO 5 0\n", 3, ""},
        ErrorCase{"RequestItemNegative", nullptr, "O 0 1 d -3\n", 4, ""},
        ErrorCase{"RequestItemJ", nullptr, "O 0 1 j 3\n", 5, ""},
        ErrorCase{"RequestItemHWithoutSecond", nullptr, "O 0 1 h 3\n", 6, ""},
        ErrorCase{"RequestSizeAboveNsed", nullptr, "O 0 1 c 3 2\n", 6, ""},
        ErrorCase{"TwentyFirstRequest", nullptr, repeatLine("O 5 1 u 7\n", 20) + "O 6 0\n", 7, "",
                  [] {
                      // The twenty requests stored before the refused one must be intact, the last
                      // slot included.
                      EXPECT_EQ(TimeoCount, 20);
                      EXPECT_DOUBLE_EQ(TimeoRequests[19].time, 5);
                      EXPECT_EQ(TimeoRequests[19].value[0], 7);
                  }},
        ErrorCase{"IRowOfFourNumbers", nullptr, "I 0 1 2 3\n", 8,
                  "Have not read five floats on the I data set, or the time is negative\n"},
        ErrorCase{"NRowAtNegativeTime", nullptr, "N -5 1 1 2 3 4 5 6 7 8 9\n", 8,
                  "Have not read five floats on the I data set, or the time is negative\n"},
        ErrorCase{"HTimesFall", nullptr, "H 10 1 2\nH 5 1 2\n", 9,
                  "The times on the data set are not in increasing order\n"},
        ErrorCase{"NRowShortOfDischarges", nullptr, "N 0 1 1 2 3\n", 10, "Not read enough numbers on the data set\n"},
        ErrorCase{"ThirdHRowWithF81Two", f81IsTwo, "H 0 1 2\nH 1 1 2\nH 2 1 2\n", 11,
                  "Too many time steps given in the timei file. Use F 81 in the control file or increase its "
                  "existing value"},
        ErrorCase{"IRowWithoutWind", windOn, "I 0 1 2 3 4 5 6\n", 12,
                  "Have not read three wind parameters on the I data set\n"},
        ErrorCase{"JRowWithNegativeTimeStep", nullptr, "J 0 1 2 3 4 -1\n", 12,
                  "Have not read three wind parameters on the I data set\n"},
        ErrorCase{"IRowWithoutIrradiance", [] { addQDataSet(132); }, "I 0 1 2 3 4\n", 13,
                  "Have not read irradiance parameter on the I data set\n"},
        ErrorCase{"JRowWithoutExtra", [] { addQDataSet(1060); }, "J 0 1 2 3 4 1\n", 14, ""},
        ErrorCase{"DTimeDiffers", nullptr, "H 0 1 2\nH 10 1 2\nD 0 1 2 3 4 5 6 7 8 9\nD 10.001 1 2 3 4 5 6 7 8 9\n",
                  15, "The times on the I/J and D data sets are not the same\n"},
        ErrorCase{"CRowBeforeItsRow", nullptr, "C 0 0.1\n", 15,
                  "The times on the I/J and D data sets are not the same\n"},
        ErrorCase{"RowBetweenDRows", nullptr, "D 0 1 2 3 4 5 6 7 8 9\nH 5 1 2\nD 10 1 2 3 4 5 6 7 8 9\n", 15,
                  "The times on the I/J and D data sets are not the same\n"},
        ErrorCase{"RowsInASteadyCase", [] { F17 = 1e-20; }, "H 0 1 2\n", 16,
                  "The time series has no rows to fill: its arrays are made only in a transient case "
                  "(F 17 above 1e-8)\n"},
        ErrorCase{"ComponentOutsideF50", [] { F50 = 2; }, "O 0 1 q 1 2\n", 17, ""},
        ErrorCase{"ConcentrationsBeyondARow",
                  [] {
                      // Two groups of ten sizes need 20 entries. Entry 0 is not used by
                      // concentrations, so a row of 20 places holds entries 1 to 19, one too few.
                      F79_2 = 10;
                      FlagTSC = 1;
                      twoInflowGroups();
                  },
                  "I 0 1 2 3 4 " + repeatLine("0.1 ", 20) + "\n", 19,
                  "Too many concentrations on one row: 2 inflow groups * 10 sediment sizes; a row holds at most 19\n"},
        ErrorCase{"CRowShortOfConcentrations",
                  [] {
                      // FlagTSC is not set here, and the C row must still have its 2 * 1 = 2
                      // concentrations.
                      F79_2 = 2;
                      DischargeGroups[1].surfno = 1;
                  },
                  "H 0 1 2\nC 0 0.1\n", 20, "Not read enough concentration numbers on the C data set\n"},
        ErrorCase{"FileCannotBeRead", nullptr, "<directory>", 21, "The timei file cannot be read\n"},
        ErrorCase{"QRowShortOfDischarges", nullptr, "H 0 1 2\nQ 0 1 2\n", 30,
                  "Not read enough discharge numbers on the Q data set\n"},
        ErrorCase{"The101stATime", nullptr, repeatLine("A 100\n", 101), 44, "",
                  [] { EXPECT_EQ(AlldataTimesCount, 100); }},
        ErrorCase{"UnreadableATime", nullptr, "A x\n", 44, ""},
        ErrorCase{"QWithoutTime", nullptr, "Q x\n", 63, "Have not read time step on the Q data set\n"},
        ErrorCase{"CAtNegativeTime", nullptr, "C -1\n", 64, "Have not read time step on the C data set\n"},
        ErrorCase{"HRowOfTwoNumbers", nullptr, "H 0 1\n", 65, "Have not read three numbers on the H data set\n"},
        ErrorCase{"IRowShortOfConcentrations", oneSizeOneInflowGroupWithConcentrations, "I 0 1 2 3 4 0.5\n", 101,
                  "Not read enough sediment concentrations on the I data set\n" + MessageFor101or103},
        ErrorCase{"DRowShortOfDischarges", nullptr, "D 0 1 2 3\n", 102,
                  "Have not read 9 discharges on the D data set\n"},
        ErrorCase{"JRowShortOfConcentrations", oneSizeOneInflowGroupWithConcentrations, "J 0 1 2 3 4 1 0.5\n", 103,
                  "Not read enough sediment concentrations on the J data set\n" + MessageFor101or103}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// "nan", "inf" and 1e999 convert as numbers: each is refused where it is
// read, with its line and value, and ends the reading with the row's code.
TEST(TimeiErrors, ValuesThatAreNotNumbersStopTheReadingNamingTheLineAndValue) {
    // The log shows the converted value and not the text of the file: 1e999 overflows to infinity
    // and is reported as inf.
    const struct {
        std::string timei;
        int code;
        const char* said;
    } cases[] = {
        {"H 0 1.5 2.5\nH 10 nan 2.5\n", 65, "Error in timei, line 2: the value nan is not a finite number\n"},
        {"H inf 1.5 2.5\n", 65, "Error in timei, line 1: the value inf is not a finite number\n"},
        {"D 0 1 2 3 4 5 6 1e999 8 9\n", 102, "Error in timei, line 1: the value inf is not a finite number\n"},
        {"N 0 1 1 2 3 4 -inf 6 7 8 9\n", 10, "Error in timei, line 1: the value -inf is not a finite number\n"},
        {"A nan\n", 44, "Error in timei, line 1: the value nan is not a finite number\n"},
    };
    for (const auto& c : cases) {
        // A new directory for each case gives it a log of its own, so a line from an earlier case
        // cannot satisfy the search below.
        CaseDir dir;
        // The loop runs several failing readings within one test, so the state the previous one
        // left is cleared by hand before the next control file is read.
        resetEngineState();
        prepareCase(dir, Transient);
        dir.write("timei", c.timei);
        EXPECT_EQ(readTimei(), c.code) << c.timei;
        // The line about the value must come directly before the code line, so the two are
        // searched for as one text.
        const std::string expected = std::string(c.said) + "Error in timei file: code " + std::to_string(c.code);
        EXPECT_NE(dir.read("zidido").find(expected), std::string::npos) << c.timei << dir.read("zidido");
    }
}

TEST(TimeiErrors, ListTheRowsReadBeforeTheError) {
    CaseDir dir;
    prepareCase(dir, Transient);
    // The H row falls back from 10.5 to 5 and is refused with code 9. It must not be in the list:
    // two rows are reported, with their time and nine discharges.
    dir.write("timei", "N 0 1 1 2 3 4 5 6 7 8 9\nN 10.5 1 9 8 7 6 5 4 3 2 1.25\nH 5 1 2\n");
    EXPECT_EQ(readTimei(), 9);
    EXPECT_TRUE(logEndsWith(dir, "Have read 2 data sets from timei file: \n"
                                 "0.000000  1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 "
                                 "9.000000\n"
                                 "10.500000  9.000000 8.000000 7.000000 6.000000 5.000000 4.000000 3.000000 2.000000 "
                                 "1.250000\n"));
}

TEST(TimeiErrors, AnUnwritableLogEndsTheProcessWithMinus3) {
    CaseDir dir;
    prepareCase(dir, Transient);
    dir.write("timei", "H 0 1\n");
    // The file has to go first, since a directory cannot be created over it. With a directory in
    // its place the log cannot be opened for writing.
    std::filesystem::remove(dir.path() / "zidido");
    std::filesystem::create_directory(dir.path() / "zidido");
    // The call runs in a child process, so its exit does not end the test program. A parent sees
    // just the low eight bits of an exit code, so -3 arrives as 253. The empty pattern accepts
    // whatever is printed.
    EXPECT_EXIT(readTimei(), testing::ExitedWithCode(shellExitCode(-3)), "");
}

// ---------------------------------------------------------------------------
// Readings before the jobs of a transient case.

struct Reading {
    // A copy of what one reading left behind. The engine keeps its series in globals that the next
    // reading overwrites, so two readings can be compared only through such copies.
    int code;
    std::string status;
    int rows, requests, alldataTimes;
    std::vector<double> values;  // every field of every row in use, then the request times
};

// Global because the recorder is installed as a plain function and has no other place to keep its
// results.
std::vector<Reading> readings;

int recordingReadTimei() {
    Reading r;
    r.code = readTimei();
    // Taken at once, since later jobs of the run write their own text to the status line.
    r.status = statusText();
    r.rows = TimeiCount;
    r.requests = TimeoCount;
    r.alldataTimes = AlldataTimesCount;
    for (int row = 0; row < TimeiCount; ++row) {
        r.values.insert(r.values.end(), {TimeiTimes[row], TimeiTimeStep[row], TimeiLevel1[row], TimeiLevel2[row],
                                         TimeiIrradiance[row], TimeiExtra[row]});
        // The full width of the row is copied, ten discharges, twenty concentrations and three
        // wind values, so places that this file does not fill are compared as well.
        r.values.insert(r.values.end(), TimeiDischarge[row], TimeiDischarge[row] + 10);
        r.values.insert(r.values.end(), TimeiConc[row], TimeiConc[row] + 20);
        r.values.insert(r.values.end(), TimeiWind[row], TimeiWind[row] + 3);
    }
    for (int k = 0; k < TimeoCount; ++k) r.values.push_back(TimeoRequests[k].time);
    for (int k = 0; k < AlldataTimesCount; ++k) r.values.push_back(AlldataTimes[k]);
    readings.push_back(r);
    // The code is passed on unchanged, so the run sequence behaves as it would with the reader
    // itself.
    return r.code;
}

// The run sequence reads the series through the recorder, from no readings.
void recordReadings() {
    // The list outlives a test, so it is emptied here; otherwise the readings of an earlier test
    // would be counted too.
    readings.clear();
    runJobs().readTimei = recordingReadTimei;
}

TEST(TimeiInRunSequence, LettersCAndWReadTheSameSeriesTwice) {
    CaseDir dir;
    // There is no prepareCase here: initial() reads the control file itself and goes on to the
    // jobs. F 547 1 adds one copy, so the three N rows become six.
    dir.write("control", "F 17 10\nF 547 1\nF 2 CW\n");
    // 51 A times: a list that grew at every reading would overflow at the second
    std::string timei = repeatLine("A 600\n", 51);
    timei += "O 0 2 d 10 u 11\nO 600 1 p 12\n";
    timei += "N 0 1  1 2 3 4 5 6 7 8 9\nN 60 2  2 3 4 5 6 7 8 9 10\nN 120 2  3 4 5 6 7 8 9 10 11\n";
    dir.write("timei", timei);
    recordReadings();
    initial();
    ASSERT_EQ(readings.size(), 2u);
    for (const Reading& r : readings) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.rows, 6);
        EXPECT_EQ(r.requests, 2);
        EXPECT_EQ(r.alldataTimes, 51);
    }
    // Comparing the fields as well as the counts shows that the second reading neither adds to the
    // first nor repeats rows that were already copies.
    EXPECT_EQ(readings[1].values, readings[0].values);
    // The last copy is the row at 120 moved by one period: the span of 120 plus one spacing of 60.
    EXPECT_DOUBLE_EQ(TimeiTimes[5], 120 + 180);
    // The sequence went on to letter W, which finds no grid in this case.
    EXPECT_EQ(statusText(), " No grid for the water flow computation ");
}

TEST(TimeiInRunSequence, AMissingFileIsReportedAndTheRunGoesOn) {
    CaseDir dir;
    dir.write("control", "F 17 10\nF 2 CW\n");
    recordReadings();
    initial();
    // The missing file is met at both letters, and the first time does not end the run, so there
    // are two readings.
    ASSERT_EQ(readings.size(), 2u);
    for (const Reading& r : readings) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.status, "have not used 'timei' file ");
    }
    EXPECT_EQ(statusText(), " No grid for the water flow computation ");
}

TEST(TimeiInRunSequence, AnErrorEndsTheRunSequenceWithTheReadersStatus) {
    CaseDir dir;
    dir.write("control", "F 17 10\nF 2 CW\n");
    dir.write("timei", "H 0 1\n");
    initial();
    // The status is still the reader's own. Had the run gone on to letter W, the message about the
    // missing grid would have replaced it, as in the two tests above.
    EXPECT_EQ(statusText(), "Error in 'timei' file: code 65 ");
    EXPECT_TRUE(logHas(dir, "Error in timei file: code 65"));
}

}  // namespace

// The light processes that take the surface irradiance: each makes the rows
// carry the irradiance column.
class TimeiLightProcess : public testing::TestWithParam<int> {};

TEST_P(TimeiLightProcess, ReadsTheIrradianceColumn) {
    CaseDir dir;
    // The setup must be a lambda without captures, and a static variable can be used in one
    // without being captured. It is assigned on the next line because a static initialiser would
    // run for the first parameter alone.
    static int kind;
    kind = GetParam();
    prepareCase(dir, Transient, [] { addQDataSet(kind); });
    // The number after the time step is the irradiance. Concentrations are not switched on here,
    // so nothing stands between the two.
    dir.write("timei", "J 0 3 4 1 2 0.5 100\nJ 30 5 6 1.5 2.5 2 200\n");
    EXPECT_EQ(readTimei(), 0);
    ASSERT_EQ(TimeiCount, 2);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[0], 100);
    EXPECT_DOUBLE_EQ(TimeiIrradiance[1], 200);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TimeiLightProcess, testing::Values(81, 133, 291, 6100));
