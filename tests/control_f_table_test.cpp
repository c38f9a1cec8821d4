// The F data-set table as a whole: which numbers it handles, that each row's
// parameters fit its format, that shared parameters agree on their defaults,
// and that the registry and the defaults cover every parameter.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "tests/support/case_dir.h"

namespace {

// With the 506 handled numbers these 49 make up the whole range from 1 to 555, so a number moved
// into or out of the table must be moved here as well, and both counts in the test below adjusted.
const std::set<int> numbersWithoutDataSet = {
    29,  43,  44,  45,  46,  49,  55,  57,  59,  97,  100, 107, 108, 117, 118, 119, 122,
    123, 124, 127, 133, 142, 145, 146, 150, 151, 155, 158, 161, 167, 173, 190, 194, 195,
    196, 197, 199, 207, 211, 220, 228, 240, 243, 286, 288, 300, 302, 307, 321};

TEST(FTable, HandlesEveryNumberOnceExceptThoseWithoutADataSet) {
    // A std::set drops a repeated entry silently, so the size is what reveals a number typed twice
    // in the list above.
    ASSERT_EQ(numbersWithoutDataSet.size(), 49u);
    std::set<int> handled;
    for (const DataSetRow* row : fDataSets()) {
        EXPECT_EQ(row->letter, 'F');
        EXPECT_TRUE(handled.insert(row->number).second) << "F " << row->number << " twice";
        // Compares addresses: the lookup must hand back the very row the listing holds, not an
        // equal one.
        EXPECT_EQ(findFDataSet(row->number), row);
    }
    EXPECT_EQ(handled.size(), 506u);
    // Checks both directions at once: a number is handled exactly when it is not in the list.
    // Together with the count of 506 (555 - 49) this also rules out a row numbered outside 1 to
    // 555.
    for (int n = 1; n <= 555; ++n)
        EXPECT_EQ(handled.count(n) == 1, numbersWithoutDataSet.count(n) == 0) << "F " << n;
    EXPECT_EQ(findFDataSet(0), nullptr);
    EXPECT_EQ(findFDataSet(556), nullptr);
}

TEST(FTable, EachReadHasOneParameterPerConversionAndNoExtraBounds) {
    for (const DataSetRow* row : fDataSets()) {
        if (row->reader) continue;  // indexed and letter data sets list their array elements instead
        // A data set may read in several steps, chained through next. Each link has its own format
        // and parameters and is checked by itself.
        for (const DataSetRow* r = row; r; r = r->next) {
            const int conversions = countConversions(r->format);
            EXPECT_EQ(static_cast<int>(r->params.size()), conversions) << "F " << r->number << " " << r->format;
            // Bounds may stop short of the parameters, but a surplus bound would have no parameter
            // to belong to.
            EXPECT_LE(r->bounds.size(), r->params.size()) << "F " << r->number;
            if (r->count != NoCountCheck) {
                EXPECT_EQ(r->count, conversions) << "F " << r->number;
            }
            for (std::size_t i = 0; i < r->params.size(); ++i) {
                const ParamRef& p = r->params[i];
                const char* c = r->format;
                // Moves to the letter after the percent sign numbered i + 1. With "%d %lf" and i =
                // 1 it stops on the 'l', which is neither 'd' nor 'c' and so counts as Double
                // below.
                for (std::size_t k = 0; k <= i; ++k) c = std::strchr(c, '%') + 1;
                const ValueKind expected = *c == 'd' ? ValueKind::Int : *c == 'c' ? ValueKind::Char : ValueKind::Double;
                // The expected kind is Int, Char or Double, so an AtomicInt parameter could not
                // match and is left out of the comparison.
                if (p.kind != ValueKind::AtomicInt) {
                    EXPECT_EQ(p.kind, expected) << p.name;
                }
            }
        }
    }
}

TEST(FTable, ParametersSharedByDataSetsAgreeOnNameAndDefault) {
    // Keyed by the address of the variable, since sharing means two data sets write the same
    // storage, whatever name they give it.
    std::map<const void*, std::pair<std::string, double>> seen;
    for (const DataSetRow* row : fDataSets())
        for (const DataSetRow* r = row; r; r = r->next)
            for (const ParamRef& p : r->params) {
                // When the address is already known, emplace changes nothing and returns the first
                // entry, so later uses are compared with the first one met.
                const auto [it, fresh] = seen.emplace(p.ptr, std::make_pair(std::string(p.name), p.defaultValue));
                if (fresh) continue;
                EXPECT_EQ(it->second.first, p.name) << "F " << r->number;
                EXPECT_EQ(it->second.second, p.defaultValue) << p.name << " in F " << r->number;
            }
    // The pairs the data sets share.
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{
             {22, 25}, {17, 33}, {51, 80}, {235, 245}, {56, 270}, {41, 375}, {247, 410}, {58, 227}, {58, 469}}) {
        // One address in common is enough. Only the first step of each data set is searched, not
        // the rows chained behind it.
        std::set<const void*> pa, pb;
        for (const ParamRef& p : findFDataSet(a)->params) pa.insert(p.ptr);
        bool shares = false;
        for (const ParamRef& p : findFDataSet(b)->params) shares = shares || pa.count(p.ptr);
        EXPECT_TRUE(shares) << "F " << a << " and F " << b;
    }
}

TEST(FTable, EveryRegisteredParameterStartsAtItsDefault) {
    CaseDir dir;
    dir.write("control", "no values given\n");
    // Dirty a few globals first: the reader, not the program start, sets them.
    F64 = 3;
    F237[4] = 7;
    OutputFlags[1] = 0;
    LameMu = 1;
    kread();
    std::vector<ParamRef> params;
    listFParams(params);
    // A lower limit, so that an empty or badly shortened list cannot pass the loop below by having
    // little to check.
    EXPECT_GT(params.size(), 1500u);
    std::set<std::string> names;
    for (const ParamRef& p : params) {
        EXPECT_TRUE(names.insert(p.name).second) << p.name << " listed twice";
        EXPECT_EQ(p.value(), p.defaultValue) << p.name;
        // The lookup by name must lead to the same variable as the list. ASSERT stops here on an
        // unknown name, because the next line dereferences the result.
        const ParamRef* found = findControlParam(p.name);
        ASSERT_NE(found, nullptr) << p.name;
        EXPECT_EQ(found->ptr, p.ptr) << p.name;
    }
}

TEST(FTable, NamesFollowTheDataSets) {
    struct Case {
        const char* name;
        // Letter defaults are compared as character codes, so 'N' for F1 stands here as 78.
        double def;
    } cases[] = {
        {"F64", 11},        {"F65_4", 10000},    {"MaxCeller", 50000}, {"MaxFlater", 80000}, {"MaxPoints", 50000},
        {"F5", 1},          {"F16", -2},         {"F17", 1e-20},       {"F33_2", 1},         {"F22", 0.35},
        {"F25_5", 5},       {"F58_4", 1},        {"F58_6", 2},         {"F56_2", 1},         {"F270_2", 0},
        {"RunRepeats", 1},  {"TurbulenceModel", 0}, {"FlagTSC", 0},    {"Hydrostatic", 0},   {"MaxTimeiSteps", 200},
        {"iPres", 0},       {"jPres", 0},        {"PauseFlag", 0},     {"TimeiRepeats", 0},  {"F1", 'N'},
        {"F10", 'R'},       {"F172_3", 7.0 / 3}, {"F139_3", 1},        {"F174_5", 0.1},      {"cellno", 0},
        {"F218", -10},      {"F273_3", 1},       {"F287_4", 2},        {"FroudeSplit", 1},   {"F416_3", 100},
        {"F524_2", 6},      {"F515", 0},         {"F47_2", 1e10},      {"F64flag", 0},       {"F41which", 0},
        {"F356copy", 1},    {"F374copy", 1},     {"F476value", 0.47},  {"LameMu", 6.5e7},    {"LameLambda", 0},
        {"F237[3]", -1},    {"F263[9]", -1},     {"F131_3[1]", 0},     {"F131_3[20]", 0},    {"F30[5]", 0},
        {"F101[0]", 0},     {"F317[98]", 0},     {"F318[1]", 0},       {"F337[98][9]", 0},   {"OutputFlags[0]", 1},
        {"OutputFlags[1]", 1}, {"OutputFlags[19]", 0}, {"F330", 0},    {"F330_3[0]", 0},     {"F330_4[98]", 0},
        {"F507[1]", 1},     {"F507[10]", 1},     {"F541", 1e20},       {"F384_2", -1e20},    {"F79_2", 1},
        {"F7PG", 0},        {"F182", 0},         {"F550", 0},
    };
    for (const Case& c : cases) {
        const ParamRef* p = findControlParam(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->defaultValue, c.def) << c.name;
    }
    // Three kinds of name must stay unknown: numbers without a data set (F29, F43), data sets
    // whose first value is stored under another name (F25 writes F22, F270 writes F56, F65 writes
    // MaxCeller), and array elements just outside the range, such as F237[0] and F237[10] around
    // the valid 1 to 9.
    for (const char* absent : {"F29", "F43", "F25", "F270", "F227", "F469", "F245", "F410", "F80", "F375", "F65",
                               "F237[0]", "F237[10]", "F131_3[21]", "OutputFlags[20]", "F330_3[99]", "F507[11]"})
        EXPECT_EQ(findControlParam(absent), nullptr) << absent;
}

}  // namespace
