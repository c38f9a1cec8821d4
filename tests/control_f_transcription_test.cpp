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
#include "tests/support/f_data_set_lines.h"
#include "tests/support/f_data_sets_expected.h"

namespace {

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
        {"F 36 1\n", {{"F181", 1}, {"F157", 0}, {"F357", -1}, {"F179", 0}, {"F154", 1}, {"F154_2", 0.1}}},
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
        {"F 113 8\nF 168 -4\nF 356 0\nF 374 -2\n",
         {{"F113copy", 8}, {"F168copy", -4}, {"F356copy", 0}, {"F374copy", -2}}},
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
        {"F 206 0\nF 296 4\nF 104 3\nF 316 4\nF 419 5\n",
         {{"F206", 0}, {"F296", 4}, {"F104", 3}, {"F316", 4}, {"F419", 5}}},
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
