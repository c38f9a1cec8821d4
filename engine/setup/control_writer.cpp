// The control writers: "control.new" from every data set's current values,
// and a minimal "control".
//
// "control.new" starts with the lines users know, in their order and layout.
// The B data sets follow the title, since the reader looks for them only in
// the first characters of the file. Then come the other F data sets from the
// F table, and the other G, P, S, N, M, I, H, L and Q data sets.
//
// An F data set is written when the reader, having read the lines before it,
// would hold a value other than the current one in one of its parameters.
// What a line does beyond its own parameters (F 16 copies into F 202, F 120
// sets F 15, flags that record a data set was read, ...) is followed in a
// model of the parameters the reader will hold, so that such values are
// written again where a later line would change them.
#include "engine/setup/control_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/platform/c_locale.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/control_q.h"
#include "engine/state/run_state.h"

namespace {

std::mutex writerMutex;

// ---- Text -----------------------------------------------------------------

class ControlText {
public:
    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

void ControlText::put(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list sizing;
    va_copy(sizing, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, sizing);
    va_end(sizing);
    if (n > 0) {
        const std::size_t at = text_.size();
        text_.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text_.data() + at, static_cast<std::size_t>(n) + 1, fmt, args);
        text_.resize(at + static_cast<std::size_t>(n));
    }
    va_end(args);
}

// A real number as "%lf" writes it when that reads back as the same value;
// otherwise in the fewest digits that do, so that no value is lost (six
// decimals would turn a time step of 1e-8 into 0.000000).
std::string number(double v) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    if (std::strtod(buffer, nullptr) == v) return buffer;
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
        if (std::strtod(buffer, nullptr) == v) break;
    }
    return buffer;
}
#define NUM(v) number(v).c_str()

// Letters copied into a line: a character that is not printable (the line
// end the reader keeps, or the zero bytes of letters never read) is written
// as a blank, so the line stays one line.
char printable(char c) { return std::isprint(static_cast<unsigned char>(c)) ? c : ' '; }

// ---- The parameters the reader will hold ------------------------------------

using Effects = std::vector<std::pair<const void*, double>>;

class Model {
public:
    Model() {
        std::vector<ParamRef> all;
        listFParams(all);
        for (const ParamRef& p : all) entries_.emplace(p.ptr, Entry{p, p.defaultValue});
    }
    // What the reader will hold (NaN for a value that is not an F parameter).
    double at(const void* ptr) const {
        const auto it = entries_.find(ptr);
        return it == entries_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second.expected;
    }
    // What the engine holds now.
    double now(const void* ptr) const {
        const auto it = entries_.find(ptr);
        return it == entries_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second.ref.value();
    }
    void set(const void* ptr, double v) {
        if (const auto it = entries_.find(ptr); it != entries_.end()) it->second.expected = v;
    }
    bool matches(const ParamRef& p) const { return at(p.ptr) == p.value(); }

private:
    struct Entry {
        ParamRef ref;
        double expected;
    };
    std::unordered_map<const void*, Entry> entries_;
};

// What reading F data set `number` with the current values sets besides its
// own parameters, given what the reader holds before it.
Effects effectsOf(int number, const Model& m) {
    switch (number) {
        case 7: {
            Effects e;
            for (int i = 1; i <= 8; ++i) {
                if (RunOptions[i] == 'B') e.push_back({&F182, 1});
                if (RunOptions[i] == 'E') e.push_back({&F550, 1});
            }
            return e;
        }
        case 16: return {{&F202_2, F16}};
        case 36: {
            Effects e;
            if (surfaceTrackingAlgorithm()) e.push_back({&F181, 1});
            if (F36 == 1) e.insert(e.end(), {{&F357, -1}, {&F179, 0}, {&F154, 1}, {&F154_2, 0.1}});
            if (F36 == 11) e.push_back({&F157, 30});
            return e;
        }
        case 41: return {{&F41which, 41}};
        case 42: return {{&F41which, 42}};
        case 375: return {{&F41which, 375}};
        case 51:
        case 80: return {{&F51set, 1}};
        case 63: return m.at(&FlagTSC) > 0 ? Effects{{&F63copy, F63}} : Effects{};
        case 64: return {{&F64flag, F64flag}};
        case 67: return F67 == 1 ? Effects{{&F50, std::max(m.at(&F50), 1.0)}} : Effects{};
        case 75: return {{&F75set, 1}};
        case 86: return {{&F94_2, F86}, {&F94, 0.25 * F86}};
        case 93: return {{&F93set, 1}};
        case 94: return {{&F86, F94_2}};
        case 95: return m.at(&F92) == 0 ? Effects{{&F92, 2}} : Effects{};
        case 101: return {{&F101[0], F101[0]}};
        case 113: return {{&F113copy, F113}};
        case 120: return {{&F15, 1000}};
        case 159: return {{&F159copy2, F159_2}, {&F159copy5, F159_5}};
        case 168: return {{&F168copy, F168}};
        case 245: return F245_3 == 1 ? Effects{{&F383, 1}} : Effects{};
        case 247:
        case 410: return {{&LameMu, LameMu}, {&LameLambda, LameLambda}};
        case 350: return {{&F350set, 1}};
        case 356: return {{&F356copy, F356}};
        case 363: return {{&F363set, 1}};
        case 364: return {{&F364set, 1}};
        case 368: return {{&F368set, 1}};
        case 374: return {{&F374copy, F374}};
        case 376: return {{&F285, 3}};
        case 381: return {{&F381set, 1}};
        case 452: return {{&F353, std::max(m.at(&F353), 5.0)}};
        case 476:
            if (F476 == 2) return {{&F476value, 0.085}};
            if (F476 == 3) return {{&F476value, 0.47}};
            return {};
        default: return {};
    }
}

// ---- Values as the reader takes them ------------------------------------------

// A value x with f(x) == target near `guess`: the one with the fewest digits,
// else the nearest representable number; `guess` when none is found.
double preimage(double target, double guess, double (*f)(double)) {
    char buffer[64];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, guess);
        const double x = std::strtod(buffer, nullptr);
        if (f(x) == target) return x;
    }
    double below = guess, above = guess;
    for (int step = 0; step < 64; ++step) {
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
        if (f(below) == target) return below;
        if (f(above) == target) return above;
    }
    return guess;
}

// F 5 keeps the sine of the angle it reads, in the reader's own conversion.
constexpr double F5Pi = 3.1415926535897;
double sineOfDegrees(double a) { return std::sin(F5Pi * a / 180); }
// F 541 keeps its value times 1000.
double thousandfold(double v) { return v * 1000; }

// The value to write for a parameter, so that the reader arrives at the
// value it holds now.
double writtenValue(const ParamRef& p) {
    if (p.ptr == &F5) return preimage(F5, std::asin(std::clamp(F5, -1.0, 1.0)) * 180 / F5Pi, sineOfDegrees);
    if (p.ptr == &F541) return preimage(F541, F541 / 1000, thousandfold);
    // With F 400 the reader raises F 50 to the number of sizes + 1 after the
    // first pass, which may lie above what F 50 itself accepts; any value up
    // to that bound gives the same result.
    if (p.ptr == &F50 && F400 > 0 && F50 > 10) return 10;
    return p.value();
}

std::string formatted(const ParamRef& p, double v) {
    char buffer[8];
    switch (p.kind) {
        case ValueKind::Int:
        case ValueKind::AtomicInt: return std::to_string(static_cast<int>(v));
        case ValueKind::Double: return number(v);
        case ValueKind::Char:
            std::snprintf(buffer, sizeof buffer, "%c", static_cast<char>(static_cast<int>(v)));
            return buffer;
    }
    return {};
}

// ---- The F data sets of the table ---------------------------------------------

// The reads a row makes with the current values: the row itself and the
// further reads whose condition holds.
std::vector<const DataSetRow*> readsOf(const DataSetRow& row) {
    std::vector<const DataSetRow*> reads;
    for (const DataSetRow* r = &row; r; r = r->next && (!r->nextWhen || r->nextWhen()) ? r->next : nullptr)
        reads.push_back(r);
    return reads;
}

// One value of a line: the text to write and the value the reader ends up with.
struct Written {
    const ParamRef* param;
    double text;
    double result;
};

// The values a row writes. A value its own check refuses (a parameter the row
// shares with a data set that allows more, as F 58 with F 227) is written as
// the default, and left to that other data set.
std::vector<Written> valuesOf(const DataSetRow& row) {
    std::vector<Written> values;
    for (const DataSetRow* r : readsOf(row))
        for (std::size_t i = 0; i < r->params.size(); ++i) {
            const ParamRef& p = r->params[i];
            Written w{&p, writtenValue(p), p.value()};
            const bool checked = i < r->bounds.size() && r->bounds[i].kind != BoundKind::Rule;
            if (checked && !r->bounds[i].holds(w.text)) w.text = w.result = p.defaultValue;
            values.push_back(w);
        }
    return values;
}

// The row's own values pass the checks the reader makes on them alone;
// checks against other data sets are met by the order of the lines.
bool writable(const DataSetRow& row) {
    for (const DataSetRow* r : readsOf(row))
        for (std::size_t i = 0; i < r->params.size() && i < r->bounds.size(); ++i)
            if (r->bounds[i].kind != BoundKind::Rule && !r->bounds[i].holds(r->params[i].defaultValue) &&
                !r->bounds[i].holds(writtenValue(r->params[i])))
                return false;
    return true;
}

void apply(const DataSetRow& row, const std::vector<Written>& values, Model& model) {
    for (const Written& w : values) model.set(w.param->ptr, w.result);
    for (const auto& [ptr, v] : effectsOf(row.number, model)) model.set(ptr, v);
}

// A leading line gives the current values as they are.
void applyF(int number, Model& model) {
    const DataSetRow* row = findFDataSet(number);
    if (!row) return;
    std::vector<Written> values;
    for (const DataSetRow* r : readsOf(*row))
        for (const ParamRef& p : r->params) values.push_back({&p, p.value(), p.value()});
    apply(*row, values, model);
}

// Writing the row brings the reader closer to what the engine holds: one of
// its parameters, or a value it sets besides, would come out right.
bool improves(const DataSetRow& row, const Model& model) {
    for (const DataSetRow* r : readsOf(row))
        for (const ParamRef& p : r->params)
            if (!model.matches(p)) return true;
    for (const auto& [ptr, v] : effectsOf(row.number, model))
        if (v == model.now(ptr) && model.at(ptr) != v) return true;
    return false;
}


// Data sets that give one element of an array per line: the element's
// indexes, then its value.
bool isIndexed(int number) {
    return number == 131 || number == 237 || number == 263 || number == 317 || number == 318 || number == 337;
}

// The indexes in a registered element name: "F337[4][2]" gives 4 and 2.
std::vector<int> indexesOf(const char* name) {
    std::vector<int> indexes;
    for (const char* p = std::strchr(name, '['); p; p = std::strchr(p + 1, '['))
        indexes.push_back(std::atoi(p + 1));
    return indexes;
}

bool writeIndexed(ControlText& out, const DataSetRow& row, Model& model) {
    bool wrote = false;
    for (const ParamRef& p : row.params) {
        if (model.matches(p)) continue;
        out.put("F %d", row.number);
        for (int i : indexesOf(p.name)) out.put(" %d", i);
        out.put(" %s\n", formatted(p, p.value()).c_str());
        model.set(p.ptr, p.value());
        wrote = true;
    }
    return wrote;
}

void writeRowValues(ControlText& out, const DataSetRow& row, const std::vector<Written>& values) {
    out.put("F %d", row.number);
    if (row.number == 330) {
        // A count, then that many pairs.
        out.put(" %d", F330);
        for (int k = 0; k < F330 && k < F330Size; ++k) out.put(" %s %s", NUM(F330_3[k]), NUM(F330_4[k]));
    } else {
        for (const Written& w : values) out.put(" %s", formatted(*w.param, w.text).c_str());
    }
    out.put("\n");
}

// Written before the others: data sets that are checked against others
// (F 292 against F 102 and F 168, F 305 against F 15, F 451 against F 412;
// the reader checks them once the whole file is read, so their place no
// longer matters to the check), and data sets that set a parameter of a lower
// number (F 67 F 50, F 95 F 92, F 120 F 15, F 376 F 285, F 452 F 353), so
// that the line of that number has the last word.
constexpr int WrittenFirst[] = {292, 305, 451, 67, 95, 120, 376, 452};
constexpr int MaxPasses = 4;

bool writtenFirst(int number) {
    return std::find(std::begin(WrittenFirst), std::end(WrittenFirst), number) != std::end(WrittenFirst);
}

// F 2 and F 7 stand in the leading lines; F 495 ends any run that reads it.
bool leadingOrNever(int number) { return number == 2 || number == 7 || number == 495; }

void writeOtherFDataSets(ControlText& out, Model& model) {
    std::vector<const DataSetRow*> order;
    for (int n : WrittenFirst)
        if (const DataSetRow* row = findFDataSet(n)) order.push_back(row);
    for (const DataSetRow* row : fDataSets())
        if (!writtenFirst(row->number) && !leadingOrNever(row->number)) order.push_back(row);
    // A line may change what an earlier one set (F 86 sets F 94); a further
    // round writes such values again.
    for (int pass = 0; pass < MaxPasses; ++pass) {
        bool wrote = false;
        for (const DataSetRow* row : order) {
            if (isIndexed(row->number)) {
                wrote = writeIndexed(out, *row, model) || wrote;
                continue;
            }
            if (!improves(*row, model) || !writable(*row)) continue;
            const std::vector<Written> values = valuesOf(*row);
            writeRowValues(out, *row, values);
            apply(*row, values, model);
            wrote = true;
        }
        if (!wrote) break;
    }
}

// ---- Parameters by name -------------------------------------------------------

// True when one of the named parameters holds other than its default.
bool changed(std::initializer_list<std::string> names) {
    for (const std::string& name : names) {
        const ParamRef* p = findControlParam(name);
        if (p && p->value() != p->defaultValue) return true;
    }
    return false;
}

std::string element(const char* array, int i) { return std::string(array) + "[" + std::to_string(i) + "]"; }

bool changedElements(const char* array, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (changed({element(array, i)})) return true;
    return false;
}

double defaultOf(const char* name) {
    const ParamRef* p = findControlParam(name);
    return p ? p->defaultValue : 0.0;
}

// ---- The leading lines ----------------------------------------------------------

bool within(double v, double low, double high) { return v >= low && v <= high; }

void writeTitle(ControlText& out) { out.put("T   %s%s title field\n", Title + 1, std::string(29, ' ').c_str()); }

// The B data sets are read in a second pass that looks at the first 10,000
// characters of the file only, so they come right after the title.
void writeBlocks(ControlText& out) {
    for (int r = 0; r <= BlockOutCount && r < BlockOutCapacity; ++r) {
        const BlockOutRecord& b = BlockOutTable[r];
        out.put("B %d %d %d %d %d\n", b.kind, b.i1, b.i2, b.j1, b.j2);
    }
}

void writeLeadingF(ControlText& out, Model& model) {
    if (F1 == 'C' || F1 == 'D') {
        out.put("F 1 %c\n", F1);
        applyF(1, model);
    }
    // The reader keeps the character right after the number (normally the
    // blank) at position 0, so the letters follow the number directly and
    // keep their positions when the file is read again.
    std::string letters;
    for (int i = 0; i < RunChoiceSize - 1; ++i) letters += printable(RunChoice[i]);
    out.put("F 2%s         run choice\n", letters.c_str());
    if (!(within(F4, 0.499, 0.501) && F4_2 == 500 && within(F4_3, 0.0099, 0.0101))) {
        out.put("F 4 %s %d %s    morphology data\n", NUM(F4), F4_2, NUM(F4_3));
        applyF(4, model);
    }
    if (!(within(F6, 0.0149, 0.0151) && within(F6_2, 1.49, 1.51) && within(F6_3, 0.29, 0.31))) {
        out.put("F 6 %s %s %s\n", NUM(F6), NUM(F6_2), NUM(F6_3));
        applyF(6, model);
    }
    std::string options;
    for (int i = 1; i <= 8; ++i) options += printable(RunOptions[i]);
    out.put("F 7%s   run options\n", options.c_str());
    applyF(7, model);
    if (!within(F8, 0.09, 0.11)) {
        out.put("F 8 %s\n", NUM(F8));
        applyF(8, model);
    }
    if (!within(F9, 0.99, 1.01)) {
        out.put("F 9 %s\n", NUM(F9));
        applyF(9, model);
    }
    if (F10 != 'R') {
        out.put("F 10 %c   sediment formula\n", F10);
        applyF(10, model);
    }
    if (!(within(F11, 2.64, 2.66) && within(F11_2, 0.046, 0.048))) {
        out.put("F 11 %s %s\n", NUM(F11), NUM(F11_2));
        applyF(11, model);
    }
    if (!within(F12, 0.99, 1.01)) {
        out.put("F 12 %s\n", NUM(F12));
        applyF(12, model);
    }
    out.put("F 16 %s   roughness in meters\n", NUM(F16));
    applyF(16, model);
    if (F17 > 1e-10) {
        out.put("F 17 %s time step in seconds\n", NUM(F17));
        applyF(17, model);
    }
    if (!within(F21, 0.99, 1.01)) {
        out.put("F 21 %s rhiechow relaxation\n", NUM(F21));
        applyF(21, model);
    }
    if (F23 > 0) {
        out.put("F 23 %s %s accellerated deposition\n", NUM(F23), NUM(F23_2));
        applyF(23, model);
    }
    if (F7PG == 1) {
        out.put("F 25 %s %s %s %s %d\n", NUM(F22), NUM(F22_2), NUM(F25_3), NUM(F25_4), F25_5);
        applyF(25, model);
    }
    if (!within(F26, 0.499, 0.501)) {
        out.put("F 26 %s\n", NUM(F26));
        applyF(26, model);
    }
    if (F27 == 1) {
        out.put("F 27 1\n");
        applyF(27, model);
    }
    if (std::all_of(std::begin(F30), std::end(F30), [](int v) { return v != 0; })) {
        out.put("F 30 %d %d %d %d %d %d\n", F30[0], F30[1], F30[2], F30[3], F30[4], F30[5]);
        applyF(30, model);
    }
    if (F17 > 1e-20) {
        out.put("F 33 %s %d\n", NUM(F17), F33_2);
        applyF(33, model);
    }
    if (F36 != 0) {
        out.put("F 36 %d free surface option\n", F36);
        applyF(36, model);
    }
    if (FlagTSC != 0) {
        out.put("F 37 %d transient sediment computation\n", FlagTSC);
        applyF(37, model);
    }
}

// G 6 is checked against the cell capacity of F 65, which the leading lines
// do not give: a larger value waits until F 65 was written.
bool g6AfterCapacity() { return G6 > defaultOf("MaxCeller"); }

void writeG6(ControlText& out, const char* comment) {
    out.put("G 6 %d %d %d %s %s%s\n", G6, G6_2, G6_3, NUM(G6_4), NUM(G6_5), comment);
}

void writeLeadingGrid(ControlText& out, Model& model) {
    out.put("G 1 %d %d %d %d    grid and array sizes\n", G1, G1_2, znumber, F79_2);
    model.set(&F79_2, F79_2);
    out.put("G 3");
    for (int k = 1; k <= std::min(znumber, MaxLevels); ++k) out.put(" %s", NUM(G3[k]));
    out.put("  vertical grid distribution\n");
    if ((G6 > 0 || G6_3 > 0) && !g6AfterCapacity()) writeG6(out, " free surface parameters");
    for (int n = 1; n <= NoG7Records; ++n) {
        const G7Record& r = G7Records[n];
        out.put("G 7 %d %d %d %d %d %d %d %d %s %s %s %s\n", r.ints[0], r.ints[1], r.ints[2], r.ints[3], r.ints[4],
                r.ints[5], r.ints[6], r.ints[7], NUM(r.values[0]), NUM(r.values[1]), NUM(r.values[2]),
                NUM(r.values[3]));
    }
    for (int n = 1; n <= NoG18Records; ++n) {
        const G18Record& r = G18Records[n];
        out.put("G 18 %s %s %s %s %s %s\n", NUM(r.u), NUM(r.v), NUM(r.w), NUM(r.p), NUM(r.k), NUM(r.epsilon));
    }
    for (int n = 1; n <= NoG12Records; ++n) {
        const G12Record& r = G12Records[n];
        out.put("G 12 %d", r.kind);
        for (int s = 1; s <= std::min(F79_2, MaxSedimentSizes); ++s) out.put(" %s", NUM(r.concentration[s]));
        out.put("\n");
    }
    for (int n = 1; n <= NoOutblockRegions; ++n) {
        const OutblockRegion& r = OutblockRegions[n];
        out.put("G 13 %d %d %d %d %d %d %d\n", r.kind, r.i1, r.i2, r.j1, r.j2, r.k1, r.k2);
    }
}

bool hasDiameter(int s) { return S_3[s] > 1e-9; }

// Sizes must come coarsest first unless F 260 allows any order; the reader
// compares each size with the one before as far as the file gave it.
bool sizesCoarsestFirst() {
    double given[SizeSlots] = {};
    for (int s = 1; s <= std::min(F79_2, MaxSedimentSizes); ++s) {
        if (!hasDiameter(s)) continue;
        if (s > 1 && S_3[s] > given[s - 1]) return false;
        given[s] = S_3[s];
    }
    return true;
}

void writeSizes(ControlText& out) {
    const int sizes = std::min(F79_2, MaxSedimentSizes);
    for (int s = 1; s <= sizes; ++s)
        if (hasDiameter(s)) out.put("S %d %s %s\n", s, NUM(S_3[s]), NUM(S_4[s]));
    for (int s = 1; s <= sizes; ++s)
        if (hasDiameter(s)) out.put("I %d %s\n", s, NUM(IValues[s]));
}

void writeLeadingWallsAndSolver(ControlText& out) {
    out.put("W 1 %s %s %s\n", NUM(W1), NUM(W1_2), NUM(W1_3));
    out.put("W 2 %d", W2);
    for (int i = 1; i <= std::min(W2, W2Capacity); ++i) out.put(" %d", W2_2[i]);
    out.put("\n");
    for (int n = 1; n <= MWallNo; ++n) {
        const MWallRecord& w = MWall[n];
        out.put("W 4 %d %d %d %d %d %d %d\n", w.dir, w.posneg, w.node, w.first1, w.last1, w.first2, w.last2);
    }
    for (int n = 1; n <= NoFixpoints; ++n) out.put("W 6 %d %d\n", W6[n], W6_2[n]);
    for (int n = 1; n <= NoW7Records; ++n) {
        const W7Record& r = W7Records[n];
        out.put("W 7 %d %d %d %s %s\n", r.kind, r.i, r.j, NUM(r.value1), NUM(r.value2));
    }
    out.put("K 1 %d %d\n", iterGlobalMax, K1_2);
    out.put("K 2 %d %d\n", K2, K2_2);
    out.put("K 3 ");
    for (int e = 1; e <= 6; ++e) out.put("%s ", NUM(K3[e]));
    out.put("\n");
    const std::pair<const char*, const int*> perEquation[] = {{"K 4 ", K4}, {"K 5 ", K5}, {"K 6 ", K6}};
    for (const auto& [label, values] : perEquation) {
        out.put("%s", label);
        for (int e = 1; e <= 6; ++e) out.put("%d ", values[e]);
        out.put("\n");
    }
}

// ---- The other data sets ----------------------------------------------------------

void writeSizeValues(ControlText& out, const double* values) {
    for (int s = 1; s <= std::min(F79_2, MaxSedimentSizes); ++s) out.put(" %s", NUM(values[s]));
}

void writeProfilePairs(ControlText& out, const double (*pairs)[2], int count) {
    for (int p = 0; p < count; ++p) out.put(" %s %s", NUM(pairs[p][0]), NUM(pairs[p][1]));
}

void writeOtherG(ControlText& out, bool g6Written) {
    if (changed({"G2", "G2_2", "G2_3", "G2_4"})) out.put("G 2 %d %d %d %d\n", G2, G2_2, G2_3, G2_4);
    // G 5 gives the point of G 4 as the first corner of a box.
    if (changed({"G5_2", "G5_4", "G5_6"})) {
        out.put("G 5 %d %d %d %d %d %d", G4, G5_2, G4_2, G5_4, G4_3, G5_6);
        writeSizeValues(out, G4_4);
        out.put("\n");
    } else if (changed({"G4", "G4_2", "G4_3"}) || changedElements("G4_4", 1, std::min(F79_2, MaxSedimentSizes))) {
        out.put("G 4 %d %d %d", G4, G4_2, G4_3);
        writeSizeValues(out, G4_4);
        out.put("\n");
    }
    if (!g6Written && changed({"G6", "G6_2", "G6_3", "G6_4", "G6_5"})) writeG6(out, "");
    if (changed({"G9"})) out.put("G 9 %d\n", G9);
    // G 10 and G 11 share their table; G 10 gives the second value as 2.0.
    for (int n = 1; n <= NoG10Records; ++n) {
        const G10Record& r = G10Records[n];
        if (r.value2 == 2.0)
            out.put("G 10 %d %d %d %d %d %d %s\n", r.i1, r.i2, r.j1, r.j2, r.k1, r.k2, NUM(r.value1));
        else
            out.put("G 11 %d %d %d %d %d %d %s %s\n", r.i1, r.i2, r.j1, r.j2, r.k1, r.k2, NUM(r.value1),
                    NUM(r.value2));
    }
    for (int n = 1; n <= NoG14Records; ++n) {
        const G14Record& r = G14Records[n];
        out.put("G 14 %d %d %d %d\n", r.kind, r.i, r.j, r.k);
    }
    for (int n = 1; n <= NoG22Records; ++n) {
        const G22Record& r = G22Records[n];
        out.put("G 22 %d %d %d %d %s %s %s\n", r.i1, r.i2, r.j1, r.j2, NUM(r.a), NUM(r.b), NUM(r.c));
    }
    if (G24 > 0) {
        out.put("G 24 %d", G24);
        for (int e = 0; e < std::min(G24, MaxOutputVariables); ++e) {
            const OutputVariable& v = OutputVariables[e];
            out.put(" %c", v.letter);
            if (v.letter == 'Z') out.put(" %d", v.extra);
            out.put(" %d %d", v.level, v.size);
        }
        out.put("\n");
    }
    if (G25 > 0) {
        out.put("G 25 %d", G25);
        for (int i = 1; i <= std::min(G25, G25Capacity); ++i) out.put(" %d", G25_3[i]);
        out.put("\n");
    }
    if (G26 > 0) {
        out.put("G 26 %d", G26);
        for (int i = 1; i <= std::min(G26, G26Capacity); ++i) out.put(" %d", G26_2[i]);
        out.put("\n");
    }
    if (F308 > 1 && changedElements("G27", 1, std::min(F308, G27Capacity))) {
        out.put("G 27");
        for (int i = 1; i <= std::min(F308, G27Capacity); ++i) out.put(" %d", G27[i]);
        out.put("\n");
    }
    for (int n = 0; n < NoRatingCurves; ++n) {
        const RatingCurve& r = RatingCurves[n];
        out.put("G 28 %d %d %d %d %s %s %s\n", r.i1, r.i2, r.j1, r.j2, NUM(r.z0), NUM(r.a), NUM(r.b));
    }
    if (changed({"G29", "G29_2", "G29_3", "G29_4"})) out.put("G 29 %d %d %d %d\n", G29, G29_2, G29_3, G29_4);
    for (int i = 1; i <= G31Capacity; ++i)
        if (changed({element("G31_3", i)})) out.put("G 31 %d %s\n", i, NUM(G31_3[i]));
    if (G40 > 0) {
        out.put("G 40 %d", G40);
        writeProfilePairs(out, G40_3, std::min(G40, ProfilePairs));
        out.put("\n");
    }
    for (int n = 0; n < NoG41; ++n) {
        out.put("G 41 %d %d", G41[n], G41_2[n]);
        writeProfilePairs(out, G41_3[n], std::min(G41_2[n], ProfilePairs));
        out.put("\n");
    }
    for (int n = 0; n < NoG42Pairs; ++n) out.put("G 42 %d %d\n", G42Pairs[n][0], G42Pairs[n][1]);
    if (changedElements("G50", 0, 9)) {
        out.put("G 50");
        for (int v : G50) out.put(" %d", v);
        out.put("\n");
    }
    if (changedElements("G51", 1, std::min(F79_2, MaxSedimentSizes))) {
        out.put("G 51");
        writeSizeValues(out, G51);
        out.put("\n");
    }
}

void writeValueList(ControlText& out, int number, int first, int count, const int* list) {
    out.put("P %d %d %d", number, first, count);
    for (int i = 1; i <= std::min(count, P12Capacity); ++i) out.put(" %d", list[i]);
    out.put("\n");
}

void writeOtherP(ControlText& out) {
    if (changed({"P4"})) out.put("P 4 %c\n", P4);
    if (changed({"P5"})) out.put("P 5 %d\n", P5);
    if (P6Given || changed({"P6", "P6_2"})) out.put("P 6 %s %s\n", NUM(P6), NUM(P6_2));
    if (changed({"P7"})) out.put("P 7 %c\n", P7);
    const std::pair<int, const int*> flags[] = {{8, &P8}, {9, &P9}, {10, &P10}, {11, &P11}};
    for (const auto& [number, value] : flags) {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", number);
        if (changed({name})) out.put("P %d %d\n", number, *value);
    }
    if (P12 > 0) writeValueList(out, 12, P12, P12_2, P12_3);
    if (P13 > 0) writeValueList(out, 13, P13, P13_2, P13_3);
    if (changed({"P14"})) out.put("P 14 %s\n", NUM(P14));
    if (changed({"P15"})) out.put("P 15 %d\n", P15);
    if (changed({"P16", "P16_2", "P16_3", "P16_4"})) out.put("P 16 %d %d %d %d\n", P16, P16_2, P16_3, P16_4);
    // The line gives the i range and step before the j range and step.
    for (int n = 1; n <= NoP17Records; ++n) {
        const P17Record& r = P17Records[n];
        out.put("P 17 %d %d %d %d %d %d\n", r.a1, r.a2, r.c1, r.b1, r.b2, r.c2);
    }
    if (P18 > 0) {
        out.put("P 18 %d", P18);
        for (int i = 1; i <= std::min(P18, P18Capacity); ++i) out.put(" %d", P18_2[i]);
        out.put("\n");
    }
}

// Sizes the leading lines leave out: without a diameter, and the size after
// the last one, which S may also give.
void writeOtherSizes(ControlText& out) {
    const int sizes = std::min(F79_2, MaxSedimentSizes);
    for (int s = 1; s <= std::min(F79_2 + 1, MaxSedimentSizes); ++s) {
        if (s <= sizes && hasDiameter(s)) continue;
        if (S_3[s] != 0 || S_4[s] != 0) out.put("S %d %s %s\n", s, NUM(S_3[s]), NUM(S_4[s]));
    }
    for (int s = 0; s <= sizes; ++s) {
        if (s >= 1 && hasDiameter(s)) continue;
        if (IValues[s] != 0) out.put("I %d %s\n", s, NUM(IValues[s]));
    }
}

constexpr int LastNSize = 49;  // N gives sizes 1..49

// One line per fraction that differs from the start distribution. The number
// of N data sets read counts as well: further lines give the used
// distribution's other sizes, and then the last line again.
void writeNDataSets(ControlText& out) {
    if (NoNDataSets <= 0) return;
    auto start = [](int g, int s) { return g == 0 && s == 1 ? 1.0 : 0.0; };
    std::vector<std::pair<int, int>> entries;
    for (int g = 0; g < NDistributions; ++g)
        for (int s = 1; s <= LastNSize; ++s)
            if (NFractions[g][s] != start(g, s)) entries.push_back({g, s});
    for (int s = 1; s <= std::min(F79_2, LastNSize) && static_cast<int>(entries.size()) < NoNDataSets; ++s)
        if (NFractions[0][s] == start(0, s)) entries.push_back({0, s});
    std::sort(entries.begin(), entries.end());
    if (entries.empty()) entries.push_back({0, 1});
    while (static_cast<int>(entries.size()) < NoNDataSets) entries.push_back(entries.back());
    for (const auto& [g, s] : entries) out.put("N %d %d %s\n", g, s, NUM(NFractions[g][s]));
}

// The M data sets in the order they were read: the running number of each
// slot is its place in that order. A slot given twice keeps its later
// number; the earlier place is taken by the line of the slot read last,
// which its own line at the end gives again.
void writeMDataSets(ControlText& out) {
    std::map<int, std::pair<int, int>> slotByNumber;
    for (int n = 1; n < MGroups; ++n)
        for (int m = 0; m < MSlots; ++m)
            if (M_5[n].runningNumber[m] >= 0) slotByNumber[M_5[n].runningNumber[m]] = {n, m};
    if (slotByNumber.empty()) return;
    const std::pair<int, int> last = slotByNumber.rbegin()->second;
    for (int r = 0; r < NoMDataSets; ++r) {
        const auto it = slotByNumber.find(r);
        const auto [n, m] = it == slotByNumber.end() ? last : it->second;
        out.put("M %d %d %s\n", n, m, NUM(M_5[n].value[m]));
    }
}

// The table H 14 starts with (the other tables start empty).
HRecord startTable(int h) {
    HRecord r{};
    if (h == 14) {
        constexpr double values[] = {-1, -0.1, -0.01, 0.01, 0.1, 1, 100};
        constexpr int codes[] = {3, 1, 2, 4, 8, 5, 7};
        r.count = 7;
        for (int p = 0; p < 7; ++p) r.points[p] = {values[p], codes[p], 2};
    }
    return r;
}

void writeHDataSets(ControlText& out) {
    for (int h = 0; h < HTables; ++h) {
        const HRecord& r = HRecords[h];
        const HRecord start = startTable(h);
        bool same = r.count == start.count;
        for (int p = 0; same && p < r.count && p < HPointCapacity; ++p)
            same = r.points[p].value == start.points[p].value && r.points[p].code1 == start.points[p].code1 &&
                   r.points[p].code2 == start.points[p].code2;
        if (same) continue;
        out.put("H %d %d", h, r.count);
        for (int p = 0; p < std::min(r.count, HPointCapacity); ++p)
            out.put(" %s %d %d", NUM(r.points[p].value), r.points[p].code1, r.points[p].code2);
        out.put("\n");
    }
}

// Levels beyond the count, left by an earlier and longer L, are given first.
void writeLDataSets(ControlText& out) {
    int extent = 0;
    for (int i = 0; i < ContourLevelCapacity; ++i)
        if (ContourLevels[i] != 0) extent = i + 1;
    auto line = [&out](int count) {
        out.put("L %d", count);
        for (int i = 0; i < count; ++i) out.put(" %s", NUM(ContourLevels[i]));
        out.put("\n");
    };
    if (extent > NoContourLevels) line(extent);
    if (NoContourLevels > 0 || extent > 0) line(NoContourLevels);
}

bool isOneWord(const char* text) {
    if (!*text) return false;
    for (const char* c = text; *c; ++c)
        if (std::isspace(static_cast<unsigned char>(*c))) return false;
    return true;
}

void writeQDataSets(ControlText& out) {
    // A name with blanks comes from F 67, which gives it again.
    for (int k = 0; k < std::min(F50, ScalarNameCount); ++k)
        if (isOneWord(ScalarNames[k])) out.put("Q 0 %d %s\n", k, ScalarNames[k]);
    for (int r = 0; r < std::min(NoQRecords, QRecordCapacity); ++r) {
        const QRecord& q = QRecords[r];
        int ints = 0, reals = 0;
        if (!qKindShape(q.n, &ints, &reals)) continue;
        out.put("Q %d %d", q.n, q.k);
        for (int i = 0; i < ints; ++i) out.put(" %d", q.ints[i]);
        for (int v = 0; v < reals; ++v) out.put(" %s", NUM(q.values[v]));
        out.put("\n");
    }
}

std::string controlNewText() {
    ControlText out;
    Model model;
    writeTitle(out);
    writeBlocks(out);
    writeLeadingF(out, model);
    writeLeadingGrid(out, model);
    out.put("P 2 %s %s %s %s %s\n", NUM(P2), NUM(P2_2), NUM(P2_3), NUM(P2_4), NUM(P2_5));
    out.put("P 3 %d %d %d %d \n", CrossSectionIndex, LongProfileIndex, PlotLevel, P3_4);
    // Sizes in any order need F 260 before them.
    const bool sizesLater = !sizesCoarsestFirst();
    if (!sizesLater) writeSizes(out);
    writeLeadingWallsAndSolver(out);

    writeOtherFDataSets(out, model);
    const bool g6Given = G6 > 0 || G6_3 > 0;
    if (g6Given && g6AfterCapacity()) writeG6(out, " free surface parameters");
    if (sizesLater) writeSizes(out);
    writeOtherG(out, g6Given);
    writeOtherP(out);
    writeOtherSizes(out);
    writeNDataSets(out);
    writeMDataSets(out);
    writeHDataSets(out);
    writeLDataSets(out);
    writeQDataSets(out);
    return out.str();
}

// Writes the text under a temporary name and puts it in place, so that a
// failed write leaves the earlier file whole.
int replaceFile(const char* name, const std::string& text) {
    const std::string temporary = std::string(name) + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f) {
        setStatusText("cannot open file 'control' ");
        fatalExit(-4);
    }
    bool good = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    good = std::fflush(f) == 0 && good;
    good = fsync(fileno(f)) == 0 && good;
    const int closed = std::fclose(f);
    if (!good || closed != 0 || std::rename(temporary.c_str(), name) != 0) {
        std::remove(temporary.c_str());
        zlogTry("Error, could not write file '%s'\n", name);
        return EOF;
    }
    return closed;
}

}  // namespace

int writeControlNew() {
    std::lock_guard lock(writerMutex);
    const CLocaleScope numbers;
    // Through the checked writer: a "control.new" that cannot be written is
    // said and counts as lost output, as every other file the run writes.
    CheckedFile file("control.new");
    if (!file) return EOF;
    const std::string text = controlNewText();
    std::fwrite(text.data(), 1, text.size(), file.get());
    return file.finish() ? 0 : EOF;
}

int writeMinimalControl() {
    std::lock_guard lock(writerMutex);
    const CLocaleScope numbers;
    const int levels = std::min(znumber, MaxLevels);
    for (int k = 1; k <= levels; ++k) G3[k] = (k - 1) * 100.0 / (znumber - 1);
    W2 = 3;
    W2_2[1] = 1;
    W2_2[2] = G1 / 2;
    W2_2[3] = G1;
    ControlText out;
    out.put("T   %s%s title field \n", Title + 1, std::string(28, ' ').c_str());
    out.put("G 1 %d %d %d %d     grid and array sizes\n", G1, G1_2, znumber, F79_2);
    out.put("G 3");
    for (int k = 1; k <= levels; ++k) out.put(" %s", NUM(G3[k]));
    out.put("      vertical grid distribution\n");
    out.put("W 1 %s %s %s\n", NUM(W1), NUM(W1_2), NUM(W1_3));
    out.put("W 2 %d", W2);
    for (int i = 1; i <= W2; ++i) out.put(" %d", W2_2[i]);
    out.put("\n");
    out.put("K 1 %d %d\n", 40000, 60000);
    out.put("K 2 0 1\n");
    return replaceFile("control", out.str());
}
