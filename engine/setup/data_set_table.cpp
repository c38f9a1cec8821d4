/*
 * Carries out what a table row describes: reading values from an open control file into engine
 * parameters, checking them, and running the row's follow-up work. readDataSet hands a row to its
 * own reader or to readCheckedDataSet, which walks the chain of further reads and for each one
 * scans through scanInto, checks count and bounds, then runs `after`. A cross-checked row puts its
 * rule bounds and `after` into one shared list, which waits until runCrossChecks is called after
 * the last read. A failed check does not come back to the caller: it ends the process through
 * fatalError or fatalExit.
 */
#include "engine/setup/data_set_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/control_values.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"

// The default is kept as a double for every kind, so a fraction given for an integer is cut
// towards zero. The casts trust `kind`: it must name the real type behind `ptr`.
void ParamRef::setDefault() const {
    switch (kind) {
        case ValueKind::Int: *static_cast<int*>(ptr) = static_cast<int>(defaultValue); break;
        case ValueKind::Double: *static_cast<double*>(ptr) = defaultValue; break;
        case ValueKind::Char: *static_cast<char*>(ptr) = static_cast<char>(defaultValue); break;
        case ValueKind::AtomicInt: static_cast<std::atomic<int>*>(ptr)->store(static_cast<int>(defaultValue)); break;
    }
}

double ParamRef::value() const {
    switch (kind) {
        case ValueKind::Int: return *static_cast<int*>(ptr);
        case ValueKind::Double: return *static_cast<double*>(ptr);
        // Going through unsigned char keeps codes above 127 positive where char is signed: byte
        // 0xE5 gives 229, not -27.
        case ValueKind::Char: return static_cast<unsigned char>(*static_cast<char*>(ptr));
        case ValueKind::AtomicInt: return static_cast<std::atomic<int>*>(ptr)->load();
    }
    return 0;
}

bool Bound::holds(double v) const {
    switch (kind) {
        case BoundKind::None: return true;
        case BoundKind::Range: return v >= a && v <= b;
        case BoundKind::RangeOpenBelow: return v > a && v <= b;
        case BoundKind::Greater: return v > a;
        case BoundKind::GreaterEq: return v >= a;
        case BoundKind::Less: return v < a;
        case BoundKind::LessEq: return v <= a;
        case BoundKind::AbsLessEq: return std::fabs(v) <= a;
        case BoundKind::AbsRange: return std::fabs(v) >= a && std::fabs(v) <= b;
        case BoundKind::NotEqual: return v != a;
        // strchr also finds the terminating null of `letters`, so without the test for 0 a null
        // character would pass for every list.
        case BoundKind::Letters: return v != 0 && std::strchr(letters, static_cast<int>(v)) != nullptr;
        case BoundKind::Rule: return rule(v);
    }
    return true;
}

void applyDefaults(const DataSetRow& row) {
    // The chain is followed without asking `nextWhen`, so parameters of a conditional further read
    // get their defaults even when that read is never made.
    for (const DataSetRow* r = &row; r; r = r->next)
        for (const ParamRef& p : r->params) p.setDefault();
}

// Counts only conversions that store a value: in "%d%%%*d%lf" the "%%" and the suppressed "%*d"
// are passed over, which gives 2.
int countConversions(const char* format) {
    int n = 0;
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr; ++p) {
        if (p[1] == '%') {
            // Steps over the second sign, which would otherwise be taken for the start of a
            // conversion.
            ++p;
            continue;
        }
        if (p[1] != '*') ++n;
    }
    return n;
}

int scanInto(std::FILE* in, const char* format, const std::vector<ParamRef>& params) {
    // A parameter the windows share (an atomic) is read into a cell of its own
    // and stored as a whole when it was converted; the others are read in place.
    // A target that is not converted keeps its contents.
    int cells[MaxValuesPerRead] = {};
    ControlTarget t[MaxValuesPerRead] = {};
    const std::size_t used = std::min<std::size_t>(params.size(), MaxValuesPerRead);
    for (std::size_t k = 0; k < used; ++k) {
        switch (params[k].kind) {
            case ValueKind::Int: t[k] = controlTarget(static_cast<int*>(params[k].ptr)); break;
            case ValueKind::AtomicInt: t[k] = controlTarget(&cells[k]); break;
            case ValueKind::Double: t[k] = controlTarget(static_cast<double*>(params[k].ptr)); break;
            case ValueKind::Char: t[k] = controlTarget(static_cast<char*>(params[k].ptr)); break;
        }
    }
    // The targets beyond the format's conversions are never touched; every
    // integer is read as written (control_values.h).
    const long start = std::ftell(in);
    const int n = scanControlText(in, format, t, static_cast<int>(used));
    // EOF is negative; as 0 it means "nothing converted" in the comparisons below and in the
    // result.
    const int converted = n == EOF ? 0 : n;
    for (std::size_t k = 0; k < used && static_cast<int>(k) < converted; ++k)
        if (params[k].kind == ValueKind::AtomicInt) static_cast<std::atomic<int>*>(params[k].ptr)->store(cells[k]);
    // "nan", "inf" and 1e999 convert without complaint; no check of a bound
    // would catch a NaN, and an infinite size or time would pass as a number.
    for (std::size_t k = 0; k < used && static_cast<int>(k) < converted; ++k)
        if (params[k].kind == ValueKind::Double && !std::isfinite(params[k].value())) {
            logNonFinite("control", lineOfPosition(in), params[k].value());
            refuseControlValue();
        }
    // Measured against the format rather than the parameter list: "%d %lf %lf" with one value
    // converted gives 1 < 3. `start` is the position before the scan.
    if (converted < countConversions(format)) refuseTextForValue(in, start);
    return converted;
}

int readValues(std::FILE* in, const DataSetRow& row) { return scanInto(in, row.format, row.params); }

void reportDataSetError(const DataSetRow& row) {
    if (row.message) fatalError(1, "%s", row.message);
    fatalError(1, "Error for %c %d in control%s", row.letter, row.number, row.messageLineEnd ? "\n" : "");
}

namespace {

// A count failure prefers `countMessage`, then `report`, then the standard message; boundFailed
// never looks at `countMessage`.
[[noreturn]] void countFailed(const DataSetRow& row, int converted) {
    if (row.countMessage) fatalError(1, row.countMessage, converted);
    if (row.report) {
        row.report(converted);
        fatalExit(1);
    }
    reportDataSetError(row);
}

[[noreturn]] void boundFailed(const DataSetRow& row, int converted) {
    if (row.report) {
        row.report(converted);
        fatalExit(1);
    }
    reportDataSetError(row);
}

enum class WhichBounds { All, Plain, Rules };

void checkBounds(const DataSetRow& row, int converted, WhichBounds which = WhichBounds::All) {
    // Values are checked whether or not this read converted them, so a parameter left alone is
    // judged by what it already holds. Parameters without a matching bound are passed over.
    for (std::size_t i = 0; i < row.params.size() && i < row.bounds.size(); ++i) {
        const bool isRule = row.bounds[i].kind == BoundKind::Rule;
        if ((which == WhichBounds::Plain && isRule) || (which == WhichBounds::Rules && !isRule)) continue;
        if (!row.bounds[i].holds(row.params[i].value())) boundFailed(row, converted);
    }
}

struct CrossCheck {
    const void* key;
    void (*check)(const void* key, int value);
    int value;
};
std::vector<CrossCheck>& crossChecks() {
    // Created at the first call and shared by everything that defers, runs or clears checks.
    static std::vector<CrossCheck> checks;
    return checks;
}

// The deferred part of a cross-checked row: its rule bounds, then `after`.
void runRowCrossCheck(const void* key, int converted) {
    // The key is the row's own address, so a cross-checked row must stay in place until the checks
    // have run.
    const DataSetRow& row = *static_cast<const DataSetRow*>(key);
    checkBounds(row, converted, WhichBounds::Rules);
    if (row.after) row.after();
}

bool countHolds(const DataSetRow& row, int converted) {
    return row.optional || row.count == NoCountCheck || converted == row.count;
}

}  // namespace

void warnUnreadValues(const DataSetRow& row) {
    zlog("Warning: a value of %c %d in control could not be read; the previous value is kept\n", row.letter,
         row.number);
}

void checkDataSetValues(const DataSetRow& row, int converted) {
    const WhichBounds now = row.crossChecked ? WhichBounds::Plain : WhichBounds::All;
    // When both count and bounds fail, this order decides which message is written, since the
    // first failure ends the process.
    if (row.boundsFirst) {
        checkBounds(row, converted, now);
        if (!countHolds(row, converted)) countFailed(row, converted);
    } else {
        if (!countHolds(row, converted)) countFailed(row, converted);
        checkBounds(row, converted, now);
    }
}

void deferCrossCheck(const void* key, void (*check)(const void* key, int value), int value) {
    auto& checks = crossChecks();
    // The old entry is removed rather than updated in place, so a repeated data set is checked at
    // the position of its last occurrence, with that occurrence's value.
    checks.erase(std::remove_if(checks.begin(), checks.end(), [key](const CrossCheck& c) { return c.key == key; }),
                 checks.end());
    checks.push_back({key, check, value});
}

void runCrossChecks() {
    // A check may end the process; the list is taken first, so that nothing
    // runs twice.
    const std::vector<CrossCheck> checks = std::move(crossChecks());
    // A moved-from vector has no guaranteed contents, hence the explicit clear. A check deferred
    // while the loop runs lands in this emptied list and waits for the next call.
    crossChecks().clear();
    for (const CrossCheck& c : checks) c.check(c.key, c.value);
}

void clearCrossChecks() { crossChecks().clear(); }

namespace {

bool readsReals(const char* format) {
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr; ++p) {
        // Skips the star, width and length modifiers to reach the conversion letter: "%*8lf"
        // arrives at 'f'.
        const char* conversion = p + 1 + std::strspn(p + 1, "*0123456789hlLjzt");
        if (*conversion && std::strchr("feEgGa", *conversion)) return true;
    }
    return false;
}

// A number typed with a decimal comma ("0,05") reads as its whole part: the
// reading stops at the comma. The stream is left where it was.
bool decimalCommaFollows(std::FILE* in, const char* format) {
    if (!readsReals(format)) return false;
    const long at = std::ftell(in);
    if (at < 0) return false;
    const int comma = std::fgetc(in);
    const int digit = comma == ',' ? std::fgetc(in) : EOF;
    std::fseek(in, at, SEEK_SET);
    // A digit must follow the comma, so "5, text" is not reported while "0,05", stopped after the
    // 0, is.
    return comma == ',' && digit >= '0' && digit <= '9';
}

}  // namespace

void readCheckedDataSet(std::FILE* in, const DataSetRow& row) {
    for (const DataSetRow* r = &row; r;) {
        if (r->startFromDefault)
            for (const ParamRef& p : r->params) p.setDefault();
        const int converted = readValues(in, *r);
        if (converted > 0 && decimalCommaFollows(in, r->format)) {
            zlog("The decimal mark in control is a point: write 0.05, not 0,05 (%c %d)\n", r->letter, r->number);
            reportDataSetError(*r);
        }
        // A value that cannot be read leaves the previous one in place; say so,
        // so that a typing error in the file does not pass unnoticed.
        if (!r->optional && r->count == NoCountCheck && converted < countConversions(r->format))
            warnUnreadValues(*r);
        checkDataSetValues(*r, converted);
        // The key is the current link of the chain, so each further read keeps a deferred check of
        // its own.
        if (r->crossChecked)
            deferCrossCheck(r, runRowCrossCheck, converted);
        else if (r->after)
            r->after();
        const DataSetRow* next = r->next;
        // `nextWhen` is asked after this link's `after`, so it can depend on values just read or
        // derived. For a cross-checked link `after` is still pending here.
        r = next && (!r->nextWhen || r->nextWhen()) ? next : nullptr;
    }
}

void readDataSet(std::FILE* in, const DataSetRow& row) {
    if (row.reader)
        row.reader(in, row);
    else
        readCheckedDataSet(in, row);
}

const ParamRef* findControlParam(std::string_view name) {
    // Built once, on the first lookup. The map points into `all`, which is therefore static and
    // completely filled before any address is taken, as a growing vector would move its elements.
    static const auto index = [] {
        static std::vector<ParamRef> all;
        listFParams(all);
        listGParams(all);
        listLetterParams(all);
        listQParams(all);
        std::unordered_map<std::string, const ParamRef*> byName;
        // emplace keeps the first entry for a name, so when two families list the same one, the
        // earlier list wins.
        for (const ParamRef& p : all) byName.emplace(p.name, &p);
        return byName;
    }();
    const auto it = index.find(std::string(name));
    return it == index.end() ? nullptr : it->second;
}
