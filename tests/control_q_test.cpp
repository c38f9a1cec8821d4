// The Q data sets of "control": one record per process, checked against the
// number of scalar components (F 50), and the component names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/control_params.h"
#include "engine/state/control_q.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

// Reads one Q data set (the text after the letter) with F 50 components and
// F 79 rows of the bed state.
std::string readQ(int f50, const std::string& text, int f79 = 10) {
    F50 = f50;
    F79 = f79;
    return readDataSetText(readQDataSet, text);
}

TEST(ControlQ, DefaultsEmptyTheTableAndTheNames) {
    NoQRecords = 5;
    QRecords[0].values[9] = 3.0;
    ScalarNames[2][0] = 'x';
    CaseDir dir;
    readControl(dir, "T empty case\n");
    EXPECT_EQ(NoQRecords, 0);
    EXPECT_EQ(QRecords[0].values[9], 0.0);
    EXPECT_EQ(ScalarNames[2][0], '\0');
    ASSERT_NE(findControlParam("NoQRecords"), nullptr);
}

TEST(ControlQ, WithoutF50EveryQDataSetFails) {
    for (const char* control : {"Q 1 0 0.5\n", "Q 0 0 name\n"}) {
        CaseDir dir;
        dir.write("control", control);
        EXPECT_EXIT(kread(), testing::ExitedWithCode(1), "");
        EXPECT_TRUE(logEndsWith(dir, std::string("Input error for Q ") + control[2] +
                                         " in control: component 0 is not below F 50 = 0;\n"
                                         "give F 50 (the number of components) before any Q line\n"))
            << dir.read("zidido");
    }
}

// Each kind reads its integers and then its reals, as the kinds' table gives
// them; a kind with a value missing ends the run.
struct KindLayout {
    std::vector<int> kinds;
    int ints;
    int reals;
};

const std::vector<KindLayout> layouts = {
    {{1, 5, 11, 1001, 2001}, 0, 1},  {{1102}, 0, 2},
    {{2030}, 0, 3},                  {{42}, 0, 4},
    {{51}, 0, 5},                    {{1060}, 0, 6},
    {{81}, 0, 8},                    {{2, 113, 1002, 1012, 2002}, 1, 1},
    {{120, 121, 122, 123}, 1, 2},    {{131, 132, 133}, 1, 3},
    {{151, 152}, 1, 5},              {{161, 162}, 1, 6},
    {{17}, 1, 7},                    {{3, 1003, 2003}, 2, 1},
    {{4, 221, 1004, 2004}, 2, 2},    {{230}, 2, 3},
    {{251, 252}, 2, 5},              {{261}, 2, 6},
    {{272}, 2, 7},                   {{281, 282}, 2, 8},
    {{291}, 2, 9},                   {{340}, 3, 4},
    {{361}, 3, 6},                   {{371}, 3, 7},
    {{2149}, 4, 9},                  {{6100}, 6, 10},
};

std::string valuesText(int ints, int reals) {
    std::string text;
    for (int i = 0; i < ints; ++i) text += " " + std::to_string(i + 1);
    for (int v = 0; v < reals; ++v) text += " " + std::to_string(v + 1) + ".5e-1";
    return text;
}

TEST(ControlQ, EveryKindFillsItsFields) {
    int kinds = 0;
    for (const KindLayout& layout : layouts) {
        for (int kind : layout.kinds) {
            ++kinds;
            CaseDir dir;
            NoQRecords = 0;
            QRecords[0] = QRecord{};
            const std::string rest = readQ(10, std::to_string(kind) + " 9" + valuesText(layout.ints, layout.reals) + " 77");
            ASSERT_EQ(NoQRecords, 1) << kind;
            const QRecord& r = QRecords[0];
            EXPECT_EQ(r.n, kind);
            EXPECT_EQ(r.k, 9);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(r.ints[i], i < layout.ints ? i + 1 : 0) << kind << " int " << i;
            for (int v = 0; v < 10; ++v)
                EXPECT_EQ(r.values[v], v < layout.reals ? std::stod(std::to_string(v + 1) + ".5e-1") : 0.0)
                    << kind << " value " << v;
            EXPECT_EQ(rest, " 77") << kind;

            const std::string shortText = std::to_string(kind) + " 9" + valuesText(layout.ints, layout.reals - 1);
            EXPECT_EXIT(readQ(10, shortText), testing::ExitedWithCode(1), "") << kind;
            EXPECT_TRUE(logEndsWith(dir, "Input error for Q " + std::to_string(kind) + " 9 in control\n"));
        }
    }
    EXPECT_EQ(kinds, 48) << "with the names of Q 0, 49 kinds";
}

TEST(ControlQ, ComponentBounds) {
    struct Case {
        const char* text;
        const char* message;  // nullptr when accepted
    } cases[] = {
        {"2 1 3 0.5", nullptr},  // a may equal F 50
        {"2 1 4 0.5", "Input error for Q 2 1 in control\n"},
        {"3 1 0 3 0.5", "Input error for Q 3 1 in control\n"},  // b must be below F 50
        {"3 1 2 2 0.5", nullptr},
        {"120 0 -1 1 1", "Input error for Q 120 0 in control\n"},
        // The light's first integer counts its absorbing components (0..5,
        // not a scalar number); only the counted components are scalars.
        {"6100 2 2 1 2 0 1 2 1 2 3 4 5 6 7 8 9 10", nullptr},
        {"6100 2 4 0 1 2 1 9 1 2 3 4 5 6 7 8 9 10", nullptr},
        {"6100 2 2 1 3 0 0 0 1 2 3 4 5 6 7 8 9 10", "Input error for Q 6100 2 in control\n"},
        {"6100 2 6 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10", "Input error for Q 6100 2 in control\n"},
        {"6100 2 -1 0 0 0 0 0 1 2 3 4 5 6 7 8 9 10", "Input error for Q 6100 2 in control\n"},
        {"1 3 0.5",  // the component itself must be below F 50
         "Input error for Q 1 in control: component 3 is not below F 50 = 3;\n"
         "give F 50 (the number of components) before any Q line\n"},
        {"1 -1 0.5", "Input error for Q 1 in control\n"},
        // Codes 1 and 2 raise 1 - |rate| to a power: the rate lies inside -1 to 1.
        {"1 0 0.999", nullptr},
        {"1 0 -0.5", nullptr},
        {"2 0 1 -0.999", nullptr},
        {"1 0 1e300",
         "Input error for Q 1 0 in control: the rate 1e+300 lies outside -1 to 1;\n"
         "code 1 raises 1 - |rate| to a power, so the rate must lie between -1 and 1\n"},
        {"1 0 -1",
         "Input error for Q 1 0 in control: the rate -1 lies outside -1 to 1;\n"
         "code 1 raises 1 - |rate| to a power, so the rate must lie between -1 and 1\n"},
        {"2 1 0 1",
         "Input error for Q 2 1 in control: the rate 1 lies outside -1 to 1;\n"
         "code 2 raises 1 - |rate| to a power, so the rate must lie between -1 and 1\n"},
        // Divisors of their processes must not be 0.
        {"123 0 1 0 0.5", "Input error for Q 123 0 in control\n"},
        {"123 0 1 0.1 0", nullptr},
        {"2149 0 1 0 1 2 1 1 1 0 1 1 1 1 1", "Input error for Q 2149 0 in control\n"},
        {"2149 0 1 0 1 2 1 1 1 2 1 1 1 1 1", nullptr},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        NoQRecords = 0;
        if (!c.message) {
            readQ(3, c.text);
            EXPECT_EQ(NoQRecords, 1) << c.text;
            continue;
        }
        EXPECT_EXIT(readQ(3, c.text), testing::ExitedWithCode(1), "") << c.text;
        EXPECT_TRUE(logEndsWith(dir, c.message)) << c.text << ": " << dir.read("zidido");
    }
}

// The bed exchange names a component (below F 50) and three rows of the bed
// state (below F 79); the two counts are independent of each other.
TEST(ControlQ, BedExchangeRowsAreBoundByF79) {
    const std::string values = " 1 1 1 2 1 1 1 1 1";
    struct Case {
        int f50;
        int f79;
        const char* ints;
        bool accepted;
    } cases[] = {
        {1, 8, "0 5 6 7", true},   // rows above F 50 but below F 79
        {8, 3, "7 0 1 2", true},   // the component above F 79 but below F 50
        {8, 3, "0 0 1 3", false},  // a row equal to F 79
        {8, 3, "0 -1 1 2", false},
        {8, 0, "0 0 0 0", false},  // no bed state at all
        {1, 8, "1 0 1 2", false},  // the component must still be below F 50
    };
    for (const Case& c : cases) {
        CaseDir dir;
        NoQRecords = 0;
        const std::string text = std::string("2149 0 ") + c.ints + values;
        if (c.accepted) {
            readQ(c.f50, text, c.f79);
            ASSERT_EQ(NoQRecords, 1) << c.ints;
            EXPECT_EQ(QRecords[0].ints[3], std::stoi(std::string(c.ints).substr(6))) << c.ints;
            continue;
        }
        EXPECT_EXIT(readQ(c.f50, text, c.f79), testing::ExitedWithCode(1), "") << c.ints;
        EXPECT_TRUE(logEndsWith(dir, "Input error for Q 2149 0 in control\n")) << c.ints;
    }
}

TEST(ControlQ, KindsOutOfRangeOrMissingFail) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"10001 0 1", "Input error for Q 10001 in control\n"},
        {"-1 0 1", "Input error for Q -1 in control\n"},
        {"5", "Input error for Q 5 in control\n"},
    };
    for (const Case& c : cases) {
        CaseDir dir;
        EXPECT_EXIT(readQ(3, c.text), testing::ExitedWithCode(1), "") << c.text;
        EXPECT_TRUE(logEndsWith(dir, c.message)) << c.text;
    }
}

TEST(ControlQ, UnknownKindsAreIgnoredAndTheirValuesLeftAsText) {
    CaseDir dir;
    const std::string rest = readQ(2, "7 1 3 0.5 W 1 2");
    EXPECT_EQ(NoQRecords, 0);
    EXPECT_EQ(rest, " 3 0.5 W 1 2");
}

TEST(ControlQ, NamesOfComponents) {
    CaseDir dir;
    readQ(3, "0 1 Oxygen");
    readQ(3, "0 2 Nitrate");
    EXPECT_EQ(std::string(ScalarNames[1]), "Oxygen");
    readQ(3, "0 1 Phosphorus");
    EXPECT_EQ(std::string(ScalarNames[1]), "Phosphorus") << "a second name replaces the first";
    EXPECT_EQ(std::string(ScalarNames[2]), "Nitrate");
    EXPECT_EQ(NoQRecords, 0) << "names are no records";

    // A name longer than the table keeps 40 characters; the rest of the word
    // is consumed, so none of its capitals is taken as a data set.
    const std::string longName = std::string(40, 'a') + "GKWPQ";
    EXPECT_EQ(readQ(3, "0 0 " + longName + " Q 1 0 0.5"), " Q 1 0 0.5");
    EXPECT_EQ(std::string(ScalarNames[0]), std::string(40, 'a'));
    EXPECT_TRUE(logHas(dir, "Warning: the name on Q 0 0 in control is cut to 40 characters"));

    EXPECT_EXIT(readQ(3, "0 2 \n"), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(logEndsWith(dir, "Input error for Q 0 2 in control\n"));
}

TEST(ControlQ, TheTableHolds200Records) {
    CaseDir dir;
    NoQRecords = QRecordCapacity - 1;
    readQ(3, "1 0 0.5");
    EXPECT_EQ(NoQRecords, QRecordCapacity);
    EXPECT_EQ(QRecords[QRecordCapacity - 1].values[0], 0.5);
    EXPECT_EXIT(readQ(3, "1 0 0.5"), testing::ExitedWithCode(1), "");
    EXPECT_TRUE(logEndsWith(dir, "Input error for Q 1 0 in control\nAt most 200 Q data sets can be given\n"));
}

TEST(ControlQ, RecordsAccumulateInReadingOrder) {
    CaseDir dir;
    readQ(3, "1 0 0.5");
    readQ(3, "3 2 0 1 2.5");
    readQ(3, "1 1 0.75");
    ASSERT_EQ(NoQRecords, 3);
    EXPECT_EQ(QRecords[0].values[0], 0.5);
    EXPECT_EQ(QRecords[1].n, 3);
    EXPECT_EQ(QRecords[1].k, 2);
    EXPECT_EQ(QRecords[1].ints[1], 1);
    EXPECT_EQ(QRecords[2].k, 1);
}

}  // namespace
