// The Q data sets of "control": processes acting on the scalar components,
// one record per data set, and the names of the components.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/setup/control_letter_rows.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_params.h"
#include "engine/state/control_q.h"

namespace {

constexpr int LastQKind = 10000;

// What a kind's integers must satisfy: a component number below F 50, or one
// that may also equal F 50; or a row of the bed state, below F 79.
enum class ComponentBound { None, BelowF50, UpToF50, BelowF79 };

// A kind reads its integers, then its reals, each conversion separated by a
// single blank ("%d %d %lf %lf" for 2 integers and 2 reals).
struct QKind {
    std::initializer_list<int> kinds;
    int ints;
    int reals;
    ComponentBound bound;
};

using CB = ComponentBound;
const QKind QKinds[] = {
    {{1, 5, 11, 1001, 2001}, 0, 1, CB::None},
    {{1102}, 0, 2, CB::None},
    {{2030}, 0, 3, CB::None},
    {{42}, 0, 4, CB::None},
    {{51}, 0, 5, CB::None},
    {{1060}, 0, 6, CB::None},
    {{81}, 0, 8, CB::None},
    {{2, 113, 1002, 1012, 2002}, 1, 1, CB::UpToF50},
    {{120, 121, 122, 123}, 1, 2, CB::BelowF50},
    {{131, 132, 133}, 1, 3, CB::BelowF50},
    {{151, 152}, 1, 5, CB::BelowF50},
    {{161, 162}, 1, 6, CB::BelowF50},
    {{17}, 1, 7, CB::BelowF50},
    {{3, 1003, 2003}, 2, 1, CB::BelowF50},
    {{4, 221, 1004, 2004}, 2, 2, CB::BelowF50},
    {{230}, 2, 3, CB::BelowF50},
    {{251, 252}, 2, 5, CB::BelowF50},
    {{261}, 2, 6, CB::BelowF50},
    {{272}, 2, 7, CB::BelowF50},
    {{281, 282}, 2, 8, CB::BelowF50},
    {{291}, 2, 9, CB::BelowF50},
    {{340}, 3, 4, CB::BelowF50},
    {{361}, 3, 6, CB::BelowF50},
    {{371}, 3, 7, CB::BelowF50},
    {{2149}, 4, 9, CB::BelowF50},
    {{6100}, 6, 10, CB::BelowF50},
};

const QKind* findKind(int n) {
    for (const QKind& k : QKinds)
        for (int kind : k.kinds)
            if (kind == n) return &k;
    return nullptr;
}

bool holds(ComponentBound b, int v) {
    switch (b) {
        case CB::None: return true;
        case CB::BelowF50: return v >= 0 && v < F50;
        case CB::UpToF50: return v >= 0 && v <= F50;
        case CB::BelowF79: return v >= 0 && v < F79;
    }
    return true;
}

// Q 0 k name: the whole word is consumed, so that no part of a long name is
// scanned as data sets; at most ScalarNameLength characters are kept.
void readScalarName(std::FILE* in, int n, int k) {
    char name[ScalarNameLength + 1] = {};
    int length = 0;
    bool cut = false;
    int c;
    while ((c = std::fgetc(in)) != EOF && std::isspace(c)) {
    }
    for (; c != EOF && !std::isspace(c); c = std::fgetc(in)) {
        if (length < ScalarNameLength)
            name[length++] = static_cast<char>(c);
        else
            cut = true;
    }
    if (c != EOF) std::ungetc(c, in);
    if (length == 0) fatalError(1, "Input error for Q %d %d in control\n", n, k);
    if (cut) zlog("Warning: the name on Q %d %d in control is cut to %d characters\n", n, k, ScalarNameLength);
    std::copy(name, name + ScalarNameLength + 1, ScalarNames[k]);
}

// The kind's values go straight into the next record; fields the kind does
// not read keep what the table held.
void readQRecord(std::FILE* in, const QKind& kind, int n, int k) {
    if (NoQRecords >= QRecordCapacity)
        fatalError(1, "Input error for Q %d %d in control\nAt most %d Q data sets can be given\n", n, k,
                   QRecordCapacity);
    QRecord& r = QRecords[NoQRecords];
    bool good = true;
    for (int i = 0; good && i < kind.ints; ++i) good = readInt(in, i == 0 ? "%d" : " %d", &r.ints[i]);
    for (int v = 0; good && v < kind.reals; ++v)
        good = readDouble(in, kind.ints == 0 && v == 0 ? "%lf" : " %lf", &r.values[v]);
    // The bed exchange names a component first and then three rows of the
    // bed state, whose number F 79 gives.
    // The light of code 6100 first gives how many absorbing components
    // follow (at most five); only those name scalars.
    if (n == 6100) {
        good = good && r.ints[0] >= 0 && r.ints[0] <= 5;
        for (int i = 1; good && i <= r.ints[0]; ++i) good = holds(kind.bound, r.ints[i]);
    } else {
        for (int i = 0; good && i < kind.ints; ++i)
            good = holds(n == 2149 && i > 0 ? CB::BelowF79 : kind.bound, r.ints[i]);
    }
    // Divisors of their processes: a zero would make every value of the
    // scalar infinite or not a number.
    if (good && n == 123) good = r.values[0] != 0.0;
    if (good && n == 2149) good = r.values[3] != 0.0;
    if (!good) fatalError(1, "Input error for Q %d %d in control\n", n, k);
    // Codes 1 and 2 raise 1 - |rate| to the power of the time steps: a rate
    // of size 1 or more has no such power (not a number in a time-dependent
    // run, a source of the opposite sign in a steady one).
    if ((n == 1 || n == 2) && !(std::fabs(r.values[0]) < 1.0))
        fatalError(1,
                   "Input error for Q %d %d in control: the rate %g lies outside -1 to 1;\n"
                   "code %d raises 1 - |rate| to a power, so the rate must lie between -1 and 1\n",
                   n, k, r.values[0], n);
    r.k = k;
    r.n = n;
    ++NoQRecords;
}

}  // namespace

void readQDataSet(std::FILE* in) {
    int n = 0, k = 0;
    if (!readDataSetNumber(in, 'Q', "%d", &n)) return;
    if (!readInt(in, " %d", &k) || n < 0 || n > LastQKind || k < 0)
        fatalError(1, "Input error for Q %d in control\n", n);
    // F 50 sizes the components when it is read: a Q line before it names a
    // component that does not exist yet.
    if (k >= F50)
        fatalError(1,
                   "Input error for Q %d in control: component %d is not below F 50 = %d;\n"
                   "give F 50 (the number of components) before any Q line\n",
                   n, k, F50);
    if (n == 0) {
        readScalarName(in, n, k);
        return;
    }
    if (const QKind* kind = findKind(n)) readQRecord(in, *kind, n, k);
    // Any other kind is ignored; its values are scanned as text.
}

bool qKindShape(int kind, int* ints, int* reals) {
    const QKind* k = findKind(kind);
    if (!k) return false;
    *ints = k->ints;
    *reals = k->reals;
    return true;
}

void setQDefaults() {
    NoQRecords = 0;
    clearTable(QRecords);
    clearTable(ScalarNames);
}

void listQParams(std::vector<ParamRef>& out) { out.push_back(PINT(NoQRecords, 0)); }
