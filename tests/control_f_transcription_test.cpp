// The values of the F data sets of "control", checked against a table written
// out by hand apart from the reader's own (tests/support/f_data_sets_expected):
// every default, every data set read with legal values, and the data sets that
// share, copy or derive parameters.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "tests/support/case_dir.h"
#include "tests/support/f_data_sets_expected.h"

namespace {

constexpr double DegreesToRadians = 3.1415926535897 / 180.0;

double lameMu(double e, double nu) { return e / (2.0 * (1.0 + nu)); }
double lameLambda(double e, double nu) { return e * nu / ((1.0 + nu) * (1.0 - 2.0 * nu)); }

// The value of a parameter after kread, or nothing when the lookup does not
// know the name.
std::optional<double> currentValue(const std::string& name) {
    if (name == "PauseFlag") return PauseFlag.load();
    if (name == "F7PG") return F7PG;
    const ParamRef* p = findControlParam(name);
    if (!p) return std::nullopt;
    return p->value();
}

bool sameValue(double got, double want) {
    if (want == 0.0) return got == 0.0;
    return std::fabs(got - want) <= 1e-12 * std::fabs(want);
}

std::string show(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

struct Expected {
    double value;
    std::string origin;  // the data set(s) the parameter belongs to, for messages
};
using ExpectedValues = std::map<std::string, Expected>;

// Every parameter of the table at its default. Names shared by several data
// sets must carry one default; a disagreement is a slip in the table itself.
ExpectedValues allDefaults() {
    ExpectedValues all;
    auto put = [&all](const NamedValue& p, const std::string& origin) {
        auto [it, fresh] = all.emplace(p.name, Expected{p.value, origin});
        if (fresh) return;
        EXPECT_EQ(it->second.value, p.value) << "the expected table gives " << p.name << " two defaults";
        it->second.origin += ", " + origin;
    };
    for (const FDataSetExpect& d : expectedFDataSets())
        for (const NamedValue& p : d.params) put(p, "F " + std::to_string(d.number));
    for (const DerivedExpect& d : expectedDerivedFParams()) put(d.param, d.setBy);
    return all;
}

// Compares every expected parameter with what the engine holds and reports all
// differences as one list: names the lookup does not know, then wrong values.
void expectValues(const ExpectedValues& expected, const std::string& what) {
    std::vector<std::string> unknown, wrong;
    for (const auto& [name, e] : expected) {
        const std::optional<double> got = currentValue(name);
        if (!got)
            unknown.push_back(name + " (" + e.origin + ")");
        else if (!sameValue(*got, e.value))
            wrong.push_back(name + " (" + e.origin + ") is " + show(*got) + ", expected " + show(e.value));
    }
    if (unknown.empty() && wrong.empty()) return;
    std::ostringstream msg;
    msg << what << ": " << wrong.size() << " wrong and " << unknown.size() << " unknown of " << expected.size()
        << " parameters";
    for (const std::string& w : wrong) msg << "\n  wrong: " << w;
    for (const std::string& u : unknown) msg << "\n  not found by findControlParam: " << u;
    ADD_FAILURE() << msg.str();
}

std::set<int> handledNumbers() {
    std::set<int> numbers;
    for (const FDataSetExpect& d : expectedFDataSets()) numbers.insert(d.number);
    return numbers;
}

const FDataSetExpect* expectedDataSet(int number) {
    for (const FDataSetExpect& d : expectedFDataSets())
        if (d.number == number) return &d;
    return nullptr;
}

// A control text on one line, for messages.
std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

bool logHas(const CaseDir& dir, const std::string& line) {
    for (const std::string& l : dir.lines("zidido"))
        if (l == line) return true;
    return false;
}

TEST(ControlFValues, ExpectedTableCoversEveryNumberOnce) {
    // The hand-written table is the yardstick of the tests below; it has to
    // name each number from 1 to 555 exactly once, as a data set or as none.
    std::multiset<int> seen;
    for (const FDataSetExpect& d : expectedFDataSets()) seen.insert(d.number);
    for (int n : unhandledFNumbers()) seen.insert(n);
    EXPECT_EQ(expectedFDataSets().size(), 506u);
    EXPECT_EQ(unhandledFNumbers().size(), 49u);
    for (int n = 1; n <= 555; ++n) EXPECT_EQ(seen.count(n), 1u) << "F " << n;
}

TEST(ControlFValues, EveryParameterStartsAtItsDefault) {
    CaseDir dir;
    dir.write("control", "no values given\n");
    kread();
    expectValues(allDefaults(), "defaults");
    for (int i = 0; i < RunChoiceSize; ++i) EXPECT_EQ(RunChoice[i], '\0') << "RunChoice[" << i << "]";
    for (int i = 0; i < RunOptionsSize; ++i) EXPECT_EQ(RunOptions[i], '\0') << "RunOptions[" << i << "]";
}

TEST(ControlFValues, NumbersWithoutADataSetChangeNothing) {
    CaseDir dir;
    std::string text;
    for (int n : unhandledFNumbers()) text += "F " + std::to_string(n) + " 5 7\n";
    dir.write("control", text + "F 20 3\n");
    kread();
    ExpectedValues expected = allDefaults();
    expected["RunRepeats"].value = 3;
    expectValues(expected, "after the numbers without a data set");
}

// One data-set line of a test file: "F <number> <values>". Unless the line
// says otherwise, the values go in order to the data set's parameters of the
// expected table; `effects` are what reading the line sets besides (or
// instead), and they are applied after the values.
struct FLine {
    int number;
    std::string values;
    std::vector<NamedValue> effects = {};
    bool valuesGoToParams = true;
};

double tokenValue(const std::string& token) {
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end && *end == '\0') return v;
    return static_cast<unsigned char>(token[0]);  // a letter value
}

// Folds the lines in file order over the defaults: a later line overwrites
// what an earlier one set, as the reader does.
ExpectedValues expectedAfter(const std::vector<FLine>& lines) {
    ExpectedValues expected = allDefaults();
    auto set = [&expected](const std::string& name, double value, int number) {
        auto it = expected.find(name);
        if (it == expected.end())
            it = expected.emplace(name, Expected{value, "F " + std::to_string(number)}).first;
        it->second.value = value;
    };
    for (const FLine& line : lines) {
        if (line.valuesGoToParams) {
            const FDataSetExpect* d = expectedDataSet(line.number);
            std::istringstream tokens(line.values);
            std::size_t i = 0;
            for (std::string token; tokens >> token; ++i) {
                if (!d || i >= d->params.size()) {
                    ADD_FAILURE() << "test line F " << line.number << " has more values than parameters";
                    break;
                }
                set(d->params[i].name, tokenValue(token), line.number);
            }
        }
        for (const NamedValue& e : line.effects) set(e.name, e.value, line.number);
    }
    return expected;
}

std::string controlText(const std::vector<FLine>& lines) {
    std::string text;
    for (const FLine& line : lines) text += "F " + std::to_string(line.number) + " " + line.values + "\n";
    return text;
}

// Every handled data set with legal values, in an order that satisfies the
// checks made while reading and after it. Left out:
// - F 2 and F 7, the letter strings, tested with the scanner;
// - F 130 and F 370, whose checks compare with the grid sizes of G 1;
// - F 495, which ends the run whatever its values.
// F 337 is read (it needs the F 308 above) but the lookup has no fixed name
// for its elements, so its value is looked at only when the lookup knows it.
// The checks after the first pass bar some pairs (F 296, F 104, F 316 and
// F 419 with F 206 > 0; F 373 > 0 with F 328 > 0; F 202 > 0 with F 174 or
// F 524); those data sets take a value they allow here, and the other values
// are read in SharedCopiedAndOptionalValues.
const std::vector<FLine>& everyDataSetLines() {
    static const std::vector<FLine> lines = {
        // Data sets that later ones are checked against.
        {37, "3"},  // F 56 204, F 134, F 451, F 453 need it; F 63 copies under it
        {64, "14", {{"F64flag", 1}}},
        {60, "1 4"},  // F 110 needs F 60 1
        {168, "4", {{"F168copy", 4}}},  // F 343 above 2 needs it
        {308, "2"},                     // F 337 needs it
        {36, "7"},                      // F 428 needs it
        {412, "3"},                     // F 451 needs F 412 other than 0
        {305, "3"},                     // needs F 15 at 0, so before F 120 and F 15
        {120, "3", {{"F15", 1000}}},
        {206, "1"},
        // The rest in number order.
        {1, "Y"},
        {3, "2.5e-5"},
        {4, "1.5 60 0.25"},
        {5, "30", {{"F5", std::sin(30 * DegreesToRadians)}}},
        {6, "0.5 2.5 1.5"},
        {8, "0.25"},
        {9, "2.5"},
        {10, "S"},
        {11, "3.5 0.5"},
        {12, "2.5"},
        {13, "2.5"},
        {14, "0.0015"},
        {16, "2.5", {{"F202_2", 2.5}}},
        {17, "0.5"},
        {18, "12.5"},
        {19, "2.5"},
        {20, "4"},
        {21, "12.5"},
        {22, "0.5 4.5"},
        {23, "0.5 2.5"},
        {24, "5"},
        {25, "0.25 7.5 0.75 0.125 3"},
        {26, "7.5"},
        {27, "4"},
        {28, "0 5 6 42.5"},
        {30, "2 3 4 5 6 1"},
        {31, "2.5 3.5"},
        {32, "250.5"},
        {33, "0.25 3"},
        {34, "3.5"},
        {35, "0.25"},
        {38, "2.5e6"},
        {39, "3.5"},
        {40, "4.5"},
        {41, "5.5", {{"F41which", 41}}},
        {42, "-3.5", {{"F41which", 42}}},
        {47, "0.25 3.5"},
        {48, "50"},
        {50, "4"},  // at least the sediment sizes + 1, so F 400 leaves it
        {51, "1.5", {{"F51set", 1}}},
        {52, "5.5 0.5 -1.25"},
        {53, "7 -3 4 5"},
        {54, "0.005"},
        {56, "204 1.5"},
        {58, "0 1 1 0 0.5 3.5 4.5 2.5 3.25 1.75"},
        {61, "0.75"},
        {62, "1"},
        {63, "5", {{"F63copy", 5}}},
        {65, "60000 90000 60000 1 3", {{"F65_4", 2}}},
        {66, "0.5"},
        {67, "1"},  // F 50 is already above 1
        {68, "3"},
        {69, "1 -2 3 -4 5 -6 7"},
        {70, "10"},
        {71, "11"},
        {72, "2.5"},
        {73, "13"},
        {74, "2"},
        {75, "12.5", {{"F75set", 1}}},
        {76, "500.5 250.25 0.5"},
        {77, "2.5 3.5"},
        {78, "4 -1.5"},
        // One sediment size: more would need N data sets or a "fracres" file.
        {79, "3 1"},
        {80, "-0.5 2.5", {{"F51set", 1}}},
        {81, "300"},
        {82, "-1.5 12.5 -2.5 4.5 2e-6"},
        {83, "-1.5 2.5 -3.5 4.5"},
        {84, "1"},
        {85, "2"},
        {86, "0.4", {{"F94_2", 0.4}, {"F94", 0.1}}},
        {87, "2.5"},
        {88, "500.5"},
        {89, "0.25"},
        {90, "5"},
        {91, "12 34"},
        {92, "4"},
        {93, "12.5", {{"F93set", 1}}},
        {94, "-0.25 0.75", {{"F86", 0.75}}},
        {95, "0.25 0.75"},  // F 92 is not 0, so it stays
        {96, "3"},
        {98, "4"},
        {99, "5"},
        {101, "5 0 3 -2", {{"F101[0]", 3}}},
        {102, "2"},
        {103, "3"},
        {104, "0"},
        {105, "20"},
        {106, "-2.5"},
        {109, "2.5 3.5 0.25"},
        {110, "3.5 0.25"},
        {111, "1", {{"F111", 0}}},
        {112, "12"},
        {113, "7", {{"F113copy", 7}}},
        {114, "6"},
        {115, "250"},
        {116, "4"},
        {121, "5"},
        {125, "6"},
        {126, "7"},
        {128, "-8"},
        {129, "9"},
        {131, "1 0.5", {{"F131_3[1]", 0.5}}, false},
        {131, "20 2.5", {{"F131_3[20]", 2.5}}, false},
        {132, "2.5"},
        {134, "7"},
        {135, "2"},
        {136, "1.5"},
        {137, "3"},
        {138, "0.0025"},
        {139, "2.5 3.5"},
        {140, "4"},
        {141, "150.5"},
        {143, "1"},
        {144, "3 -2.5"},
        {147, "25 -3 4 0.5 1.5 2.5"},
        {148, "0.5"},
        {149, "2.5 3.5"},
        {152, "4"},
        {153, "3"},
        {154, "5 -2.5"},
        {156, "2"},
        {157, "12"},
        {159, "2 3 4 5 6", {{"F159copy2", 3}, {"F159copy5", 6}}},
        {160, "5"},
        {162, "-1.5"},
        {163, "-2"},
        {164, "3"},
        {165, "-4"},
        {166, "5"},
        {169, "4 -1.5"},
        {170, "2"},
        {171, "3"},
        {172, "3 -2.5 4.5"},
        {174, "3 5 0.4"},
        {175, "0.3"},
        {176, "5 2.5"},
        {177, "4"},
        {178, "-5"},
        {179, "-3 4"},
        {180, "6"},
        {181, "7"},
        {182, "8"},
        {183, "9"},
        {184, "-10"},
        {185, "6 1.5"},
        {186, "2"},
        {187, "3"},
        {188, "4"},
        {189, "2 3.5"},
        {191, "0.00025"},
        {192, "3.5"},
        {193, "4.5e-7"},
        {198, "5"},
        {200, "2 0.5 1.5 2.5 3.5"},
        {201, "3 6 2"},
        {202, "0 3.5"},
        {203, "6"},
        {204, "1.5"},
        {205, "3 2.5"},
        {208, "2"},
        {209, "3.5"},
        {210, "4"},
        {212, "5"},
        {213, "2 -1.5"},
        {214, "3 1.5 -2.5 3.5 -4.5"},
        {215, "4 2.5"},
        {216, "5 -3.5"},
        {217, "2 1.5 -0.5"},
        {218, "12 34"},
        {219, "6"},
        {221, "7"},
        {222, "8"},
        {223, "9"},
        {224, "250.5"},
        {225, "2.5 -1.5"},
        {226, "2"},
        {227, "5"},
        {229, "2"},
        {230, "3"},
        {231, "4"},
        {232, "-2 5 0.5"},
        {233, "5"},
        {234, "6"},
        {235, "7"},
        {236, "2 1.5 2.5 3.5"},
        {237, "1 2.5", {{"F237[1]", 2.5}}, false},
        {237, "9 0.5", {{"F237[9]", 0.5}}, false},
        {238, "3 -150.5"},
        {239, "60 400"},
        {241, "2"},
        {242, "150"},
        {244, "0.25 0.75"},
        {245, "8 9 1", {{"F383", 1}}},
        {246, "2 -3 4 50.5"},
        {247, "1000000 0.25", {{"LameMu", 400000}, {"LameLambda", 400000}}},
        {248, "3"},
        {249, "4"},
        {250, "5"},
        {251, "6"},
        {252, "0.5"},
        {253, "7"},
        {254, "1.5"},
        {255, "5"},  // F 37 3 needs F 255 above 0
        {256, "0.25"},
        {257, "2"},
        {258, "3"},
        {259, "10"},
        {260, "2"},
        {261, "4 1.5"},
        {262, "3 2.5e-5"},
        {263, "1 4", {{"F263[1]", 4}}, false},
        {263, "9 6", {{"F263[9]", 6}}, false},
        {264, "-4"},
        {265, "0.25"},
        {266, "2 0.5 1.5"},
        {267, "2"},
        {268, "3"},
        {269, "3 4"},
        {270, "7 2.5 3.5"},
        {271, "4"},
        {272, "5"},
        {273, "2 3.5"},
        {274, "6"},
        {275, "2.5 3.5"},
        {276, "2"},
        {277, "3"},
        {278, "4"},
        {279, "5"},
        {280, "6"},
        {281, "2 3.5"},
        {282, "7"},
        {283, "8"},
        {284, "9"},
        {285, "2 5"},
        {287, "6 1.5 2.5"},
        {289, "1 2 3 4"},
        {290, "2.5 -3.5"},
        {291, "1 2 3"},
        {292, "3 0.5"},
        {293, "3"},
        {294, "2"},
        {295, "2.5"},
        {296, "0"},
        {297, "4"},
        {298, "3 1.5e19 -2.5"},
        {299, "3"},
        {301, "2.5e9"},
        {303, "2"},
        {304, "3"},
        {306, "4"},
        {309, "3"},
        {310, "4"},
        {311, "5"},
        {312, "6"},
        {313, "7"},
        {314, "500 5"},
        {315, "8"},
        {316, "0"},
        {317, "1 5", {{"F317[1]", 5}}, false},
        {317, "98 7", {{"F317[98]", 7}}, false},
        {318, "1 8", {{"F318[1]", 8}}, false},
        {318, "98 9", {{"F318[98]", 9}}, false},
        {319, "9"},
        {320, "10"},
        {322, "3 4"},
        {323, "2"},
        {324, "3"},
        {325, "4"},
        {326, "2.5 3"},
        {327, "5"},
        {328, "2"},
        {329, "0 199 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19"},
        {330,
         "3 0.5 10 1.5 20 2.5 30",
         {{"F330", 3},
          {"F330_3[0]", 0.5},
          {"F330_4[0]", 10},
          {"F330_3[1]", 1.5},
          {"F330_4[1]", 20},
          {"F330_3[2]", 2.5},
          {"F330_4[2]", 30}},
         false},
        {331, "5"},
        {332, "0.75"},
        {333, "3"},
        {334, "3.5 0.75"},
        {335, "12.5"},
        {336, "4"},
        {337, "4 2 1.5", {}, false},
        {338, "500.5"},
        {339, "2"},
        {340, "4"},
        {341, "5"},
        {342, "6"},
        {343, "3"},
        {344, "7"},
        {345, "0.00025"},
        {346, "2"},
        {347, "3"},
        {348, "4"},
        {349, "5"},
        {350, "5.5 2.5 1.5 0.5", {{"F350set", 1}}},
        {351, "2 0.5"},
        {352, "-1 2"},
        {353, "9"},
        {354, "3 -4"},
        {355, "2 -1.5"},
        {356, "3", {{"F356copy", 3}}},
        {357, "-5 2.5e6"},
        {358, "2 3 4 5 1.5 2.5"},
        {359, "-2.5 0.75"},
        {360, "2 2.5"},
        {361, "3 -1.5"},
        {362, "2"},
        {363, "2.5 3.5", {{"F363set", 1}}},
        {364, "1.5 -2.5", {{"F364set", 1}}},
        {365, "-3"},
        {366, "4"},
        {367, "2.5"},
        {368, "3 0.5 1.5 2.5 3.5 5", {{"F368set", 1}}},
        {369, "-5"},
        {371, "9 1 2 2.5"},
        {372, "6"},
        {373, "-3"},
        {374, "4", {{"F374copy", 4}}},
        {375, "7.5", {{"F41which", 375}}},
        {376, "1.5 2.5", {{"F285", 3}}},
        {377, "7"},
        {378, "8"},
        {379, "2 6.5 0.25"},
        {380, "9"},
        {381, "1.5 2.5", {{"F381set", 1}}},
        {382, "10"},
        {383, "11"},
        {384, "1.5 -2.5"},
        {385, "3 1.5"},
        {386, "1 3"},
        {387, "2.5"},
        {388, "3.5"},
        {389, "5"},
        {390, "2"},
        {391, "3"},
        {392, "4"},
        {393, "5"},
        {394, "6"},
        {395, "2 0.5 1.5"},
        {396, "7"},
        {397, "2 3 0.5 12.5"},
        {398, "4.5"},
        {399, "2"},
        {400, "3"},
        {401, "4"},
        {402, "1.5"},
        {403, "-3 0.5"},
        {404, "4 0.25"},
        {405, "5"},
        {406, "2.5"},
        {407, "6"},
        {408, "7"},
        {409, "2 0.5"},
        {410, "2000000 0.3 4", {{"LameMu", lameMu(2e6, 0.3)}, {"LameLambda", lameLambda(2e6, 0.3)}}},
        {411, "3.5"},
        {413, "2"},
        {414, "3"},
        {415, "4"},
        {416, "3 2.5"},
        {417, "5"},
        {418, "2.5"},
        {419, "0"},
        {420, "3.5"},
        {421, "4.5"},
        {422, "2"},
        {423, "3"},
        {424, "4"},
        {425, "2"},
        {426, "6"},
        {427, "7"},
        {428, "0.3"},
        {429, "8"},
        {430, "9"},
        {431, "2 -3.5"},
        {432, "3"},
        {433, "2 150.5"},
        {434, "4"},
        {435, "5"},
        {436, "6"},
        {437, "7"},
        {438, "8"},
        {439, "9"},
        {440, "1.5"},
        {441, "2"},
        {442, "0.75"},
        {443, "3"},
        {444, "4"},
        {445, "0.5"},
        {446, "2"},
        {447, "3"},
        {448, "4"},
        {449, "3 5"},
        {450, "2 1.5"},
        {451, "2 0.5"},
        {452, "1.5 2.5 3"},  // F 353 is already above 5
        {453, "2"},
        {454, "3"},
        {455, "2"},
        {456, "3"},
        {457, "0.5"},
        {458, "2"},
        {459, "3"},
        {460, "4"},
        {461, "1.5"},
        {462, "5"},
        {463, "6"},
        {464, "7"},
        {465, "150 250"},
        {466, "0.25"},
        {467, "2"},
        {468, "150"},
        {469, "1.5"},
        {470, "4"},
        {471, "2"},
        {472, "3"},
        {473, "4"},
        {474, "5"},
        {475, "6"},
        {476, "2", {{"F476value", 0.085}}},
        {477, "2"},
        {478, "3"},
        {479, "0.5"},
        {480, "2"},
        {481, "3"},
        {482, "4"},
        {483, "5"},
        {484, "6"},
        {485, "7"},
        {486, "8"},
        {487, "2"},
        {488, "2"},  // F 493 5 needs it
        {489, "3"},
        {490, "2 0.5"},
        {491, "0.25"},
        {492, "2"},
        {493, "5"},
        {494, "3"},
        {496, "2"},
        {497, "3"},
        {498, "4"},
        {499, "5"},
        {500, "0.25"},
        {501, "20.5"},
        {502, "2"},
        {503, "3"},
        {504, "0.75"},
        {505, "0.025"},
        {506, "2"},
        {507, "1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5 10.5"},
        {508, "3"},
        {509, "2.5"},
        {510, "3.5"},
        {511, "4.5"},
        {512, "1.5 2.5"},
        {513, "-3.5"},
        {514, "2 1.5 2.5"},
        {515, "3.25"},
        {516, "2 3 4"},
        {517, "2"},
        {518, "-3"},
        {519, "4"},
        {520, "5"},
        {521, "6"},
        {522, "-2 3"},
        {523, "7"},
        {524, "4 7.5"},
        {525, "2.5"},
        {526, "2"},
        {527, "3.5"},
        {528, "3"},
        {529, "4"},
        {530, "5"},
        {531, "1.5"},
        {532, "2 0.5 1.5"},
        {533, "4"},
        {534, "0.5"},
        {535, "2"},
        {536, "3 0.5"},
        {537, "2"},
        {538, "3"},
        {539, "4"},
        {540, "5"},
        {541, "2", {{"F541", 2000}}},
        {542, "6"},
        {543, "2.5"},
        {544, "2.5 3.5"},
        {545, "2"},
        {546, "3"},
        {547, "3"},
        {548, "2"},
        {549, "3"},
        {550, "1"},
        {551, "0.5"},
        {552, "-2"},  // above 0 it would need an F 370
        {553, "2 1.5"},
        {554, "-5"},
        {555, "6"},
        // After F 120, which sets F 15.
        {15, "7"},
    };
    return lines;
}

TEST(ControlFValues, EveryDataSetReadWithLegalValues) {
    const std::vector<FLine>& lines = everyDataSetLines();
    const std::set<int> leftOut = {2, 7, 130, 370, 495};
    std::set<int> given;
    for (const FLine& line : lines) given.insert(line.number);
    for (int n : handledNumbers())
        EXPECT_TRUE(given.count(n) + leftOut.count(n) == 1) << "F " << n << " is neither given nor left out";

    CaseDir dir;
    dir.write("control", controlText(lines));
    const int maxThreads = omp_get_max_threads();
    kread();

    expectValues(expectedAfter(lines), "every data set read");
    if (const ParamRef* p = findControlParam("F337[4][2]")) {
        EXPECT_DOUBLE_EQ(p->value(), 1.5) << "F337[4][2]";
    }

    // F 206: the thread runtime follows it.
    EXPECT_TRUE(logHas(dir, "Max. number of threads: " + std::to_string(maxThreads) + ", value F 206: 1"));
    EXPECT_EQ(omp_get_max_threads(), 1);
    EXPECT_EQ(omp_get_dynamic(), 0);
    // F 293: a fresh residual history with its header.
    EXPECT_EQ(dir.lines("reshist"),
              std::vector<std::string>{"Iteration, Residuals: Ux, Uy, Uz, Continuity, k, epsilon"});
    EXPECT_TRUE(logHas(dir, "Have read 20 integers from the F 329 data set"));
}

// Data sets that write the same parameters, copy into others, derive values
// or read further values only when asked: each case is a small file of its
// own, checked for the parameters it names.
TEST(ControlFValues, SharedCopiedAndOptionalValues) {
    struct Case {
        std::string text;
        std::vector<NamedValue> expect;
        std::string logLine = {};
    };
    const std::vector<Case> cases = {
        // Shared parameters: the later line wins.
        {"F 17 0.5\n", {{"F17", 0.5}, {"F33_2", 1}}},
        {"F 33 2.5 3\n", {{"F17", 2.5}, {"F33_2", 3}}},
        {"F 17 0.5\nF 33 2.5 3\nF 17 0.75\n", {{"F17", 0.75}, {"F33_2", 3}}},
        {"F 22 0.5 4.5\n", {{"F22", 0.5}, {"F22_2", 4.5}, {"F25_3", 0.5}, {"F25_5", 5}}},
        {"F 25 0.6 3 0.7 0.9 6\nF 22 0.4 1.5\n",
         {{"F22", 0.4}, {"F22_2", 1.5}, {"F25_3", 0.7}, {"F25_4", 0.9}, {"F25_5", 6}}},
        {"F 375 3\nF 41 2\n", {{"F41", 2}, {"F41which", 41}}},
        {"F 41 2\nF 42 -1\n", {{"F41", 2}, {"F42", -1}, {"F41which", 42}}},
        {"F 42 -1\nF 375 4\n", {{"F41", 4}, {"F42", -1}, {"F41which", 375}}},
        {"F 80 -1.5 2\n", {{"F51", -1.5}, {"F80_2", 2}, {"F51set", 1}}},
        {"F 80 -1.5 2\nF 51 0.5\n", {{"F51", 0.5}, {"F80_2", 2}, {"F51set", 1}}},
        {"F 270 3 4.5 5.5\n", {{"F56", 3}, {"F270_2", 4.5}, {"F56_2", 5.5}}},
        {"F 270 3 4.5 5.5\nF 56 6 7.5\n", {{"F56", 6}, {"F270_2", 4.5}, {"F56_2", 7.5}}},
        {"F 227 5\nF 469 1.5\nF 58 0 1 1 0 0.5 3.5 4.5 2.5 3.25 1.75\n", {{"F58_4", 0}, {"F58_6", 3.5}}},
        {"F 245 7 8 1\n", {{"F235", 7}, {"F245_2", 8}, {"F245_3", 1}, {"F383", 1}}},
        {"F 245 7 8 2\n", {{"F235", 7}, {"F245_3", 2}, {"F383", 0}}},
        {"F 245 7 8 2\nF 235 10\n", {{"F235", 10}, {"F245_2", 8}}},
        {"F 247 1e6 0.25\n", {{"F247", 1e6}, {"F247_2", 0.25}, {"LameMu", 400000}, {"LameLambda", 400000}}},
        {"F 410 2000000 0.25 3\n",
         {{"F247", 2e6}, {"F247_2", 0.25}, {"F410_3", 3}, {"LameMu", 800000}, {"LameLambda", 800000}}},
        // Copies into other parameters.
        {"F 86 0.4\n", {{"F86", 0.4}, {"F94_2", 0.4}, {"F94", 0.1}}},
        {"F 94 -0.5 0.3\n", {{"F94", -0.5}, {"F94_2", 0.3}, {"F86", 0.3}}},
        {"F 16 2.5\n", {{"F16", 2.5}, {"F202_2", 2.5}}},
        {"F 36 11\n", {{"F36", 11}, {"F181", 1}, {"F157", 30}}},
        {"F 36 1\n", {{"F181", 1}, {"F157", 0}}},
        {"F 36 15\n", {{"F181", 1}, {"F157", 0}}},
        {"F 36 5\n", {{"F181", 0}, {"F157", 0}}},
        {"F 120 2\n", {{"F120", 2}, {"F15", 1000}}},
        {"F 95 0.3 0.4\n", {{"F95", 0.3}, {"F95_2", 0.4}, {"F92", 2}}},
        {"F 92 3\nF 95 0.3 0.4\n", {{"F92", 3}}},
        {"F 452 1 2 3\n", {{"F452", 1}, {"F452_2", 2}, {"F452_3", 3}, {"F353", 5}}},
        {"F 376 1 2\n", {{"F376", 1}, {"F376_2", 2}, {"F285", 3}}},
        {"F 63 2\n", {{"F63", 2}, {"F63copy", 0}}},
        {"F 37 2\nF 63 2\n", {{"F63copy", 2}}},
        {"F 63 2\nF 37 2\n", {{"F63copy", 0}}},
        {"F 67 1\n", {{"F67", 1}, {"F50", 1}}},
        {"F 50 3\nF 67 1\n", {{"F50", 3}}},
        {"F 113 9\nF 168 -4\nF 356 0\nF 374 -2\n",
         {{"F113copy", 9}, {"F168copy", -4}, {"F356copy", 0}, {"F374copy", -2}}},
        // Derived values.
        {"F 64 11\n", {{"F64flag", 0}}},
        {"F 64 100\n", {{"F64flag", 0}}},
        {"F 64 99\n", {{"F64flag", 1}}},
        {"F 64 33\n", {{"F64flag", 0}}},
        {"F 64 9\n", {{"F64flag", 1}}},
        {"F 65 60000 90000 60000 0 1\n",
         {{"MaxCeller", 60000}, {"MaxFlater", 90000}, {"MaxPoints", 60000}, {"F65_4", 2}, {"F65_5", 2}}},
        {"F 101 0 0 0 0\n", {{"F101[0]", 1000000}}},
        {"F 101 5 0 3 -2\n", {{"F101[0]", 3}, {"F101[1]", 5}, {"F101[4]", -2}}},
        {"F 476 2\nF 476 5\n", {{"F476value", 0.085}}},
        {"F 476 2\nF 476 3\n", {{"F476value", 0.47}}},
        {"F 5 -90\n", {{"F5", std::sin(-90 * DegreesToRadians)}}},
        // Further values read only when present or asked for.
        {"F 47 0.5\nF 20 3\n", {{"F47", 0.5}, {"F47_2", 1e10}, {"RunRepeats", 3}}},
        {"F 174 7 2\nF 174 8\nF 20 3\n", {{"F174", 8}, {"F174_3", 0}, {"F174_5", 0.1}, {"RunRepeats", 3}}},
        {"F 218 12 5\nF 218 13\nF 20 3\n", {{"F218", 13}, {"cellno", 0}, {"RunRepeats", 3}}},
        {"F 200 1 1.5 2.5\nF 20 3\n",
         {{"F200", 1}, {"F200_2", 1.5}, {"F200_3", 2.5}, {"F200_4", 0.001}, {"F200_5", 0.001}, {"RunRepeats", 3}}},
        {"F 371 12 1 2\nF 20 3\n", {{"F371", 12}, {"FroudeSplit", 1}, {"RunRepeats", 3}}},
        {"F 273 1\nF 287 5\nF 416 2\nF 20 3\n",
         {{"F273", 1}, {"F273_3", 1}, {"F287", 5}, {"F287_3", 0.5}, {"F287_4", 2}, {"F416", 2}, {"F416_3", 100},
          {"RunRepeats", 3}}},
        // Indexed and listed values.
        {"F 131 3 1.5\nF 131 3 2.5\n", {{"F131_3[3]", 2.5}, {"F131_3[2]", 0}}},
        {"F 329 12 5 300 7\n",
         {{"OutputFlags[0]", 12}, {"OutputFlags[1]", 5}, {"OutputFlags[2]", 0}},
         "Have read 2 integers from the F 329 data set"},
        {"F 330 2\n0.5 10\n1.5 20\n",
         {{"F330", 2}, {"F330_3[0]", 0.5}, {"F330_4[0]", 10}, {"F330_3[1]", 1.5}, {"F330_4[1]", 20}}},
        // Values barred in the file above by a pair check after reading.
        {"F 206 0\nF 296 2\nF 104 3\nF 316 4\nF 419 5\n",
         {{"F206", 0}, {"F296", 2}, {"F104", 3}, {"F316", 4}, {"F419", 5}}},
        {"F 206 1\nF 373 2\n", {{"F206", 1}, {"F373", 2}}},
        {"F 202 2 1.5\n", {{"F202", 2}, {"F202_2", 1.5}}},
    };
    const ExpectedValues defaults = allDefaults();
    for (const Case& c : cases) {
        CaseDir dir;
        dir.write("control", c.text);
        kread();
        ExpectedValues expected;
        for (const NamedValue& e : c.expect) {
            const auto known = defaults.find(e.name);
            expected[e.name] = {e.value, known == defaults.end() ? "?" : known->second.origin};
        }
        expectValues(expected, "control \"" + oneLine(c.text) + "\"");
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logHas(dir, c.logLine)) << c.logLine;
        }
    }
}

}  // namespace
