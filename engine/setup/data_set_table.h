#pragma once
// Table-driven reading of control-file data sets.
//
// A data set that reads its values with one formatted read, checks each value
// against bounds and reports one message is a row of a table: the same row
// gives the defaults, the reading, the checks and the write-back to
// "control.new". What a data set does beyond that hangs on the row as small
// functions: `after` (derived values, copies, flags, further checks), `next`
// (a further read of the same data set, possibly conditional), `report` (a
// message that shows values) and `reader` (a data set read in its own way,
// such as an indexed one; it still finds its format and parameters here).
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

enum class ValueKind { Int, Double, Char, AtomicInt };

// One parameter that a data set reads, with its default and its name in the
// engine state ("F64", "F65_4", "MaxCeller"; an array element as "F237[3]").
struct ParamRef {
    ValueKind kind;
    void* ptr;
    double defaultValue;  // for a Char, the character code
    const char* name = "";

    void setDefault() const;
    double value() const;  // the current value as a double (a Char as its code)
};

inline ParamRef pInt(int& v, double def, const char* name) { return {ValueKind::Int, &v, def, name}; }
// A parameter that the windows also read and write while a case runs.
inline ParamRef pInt(std::atomic<int>& v, double def, const char* name) {
    return {ValueKind::AtomicInt, &v, def, name};
}
inline ParamRef pDbl(double& v, double def, const char* name) { return {ValueKind::Double, &v, def, name}; }
inline ParamRef pChr(char& v, char def, const char* name) {
    return {ValueKind::Char, &v, static_cast<double>(def), name};
}
// The parameter's own name goes with it: PINT(F64, 11).
#define PINT(var, def) pInt(var, def, #var)
#define PDBL(var, def) pDbl(var, def, #var)
#define PCHR(var, def) pChr(var, def, #var)

enum class BoundKind {
    None,
    Range,           // a <= v <= b
    RangeOpenBelow,  // a < v <= b
    Greater,         // v > a
    GreaterEq,       // v >= a
    Less,            // v < a
    LessEq,          // v <= a
    AbsLessEq,       // |v| <= a
    AbsRange,        // a <= |v| <= b
    NotEqual,        // v != a
    Letters,         // a character among `letters`
    Rule,            // `rule(v)`: a bound that looks at other values, read at the moment of the check
};

// What one value must satisfy after the read.
struct Bound {
    BoundKind kind = BoundKind::None;
    double a = 0, b = 0;
    const char* letters = nullptr;
    bool (*rule)(double v) = nullptr;

    bool holds(double v) const;
};

inline Bound noBound() { return {}; }
inline Bound range(double a, double b) { return {BoundKind::Range, a, b}; }
inline Bound aboveUpTo(double a, double b) { return {BoundKind::RangeOpenBelow, a, b}; }
inline Bound greater(double a) { return {BoundKind::Greater, a}; }
inline Bound atLeast(double a) { return {BoundKind::GreaterEq, a}; }
inline Bound less(double a) { return {BoundKind::Less, a}; }
inline Bound atMost(double a) { return {BoundKind::LessEq, a}; }
inline Bound absAtMost(double a) { return {BoundKind::AbsLessEq, a}; }
inline Bound absRange(double a, double b) { return {BoundKind::AbsRange, a, b}; }
inline Bound notEqual(double a) { return {BoundKind::NotEqual, a}; }
inline Bound oneOf(const char* letters) { return {BoundKind::Letters, 0, 0, letters}; }
// A captureless lambda: rule([](double v) { return v <= F381_2; }).
inline Bound rule(bool (*test)(double v)) { return {BoundKind::Rule, 0, 0, nullptr, test}; }

constexpr int NoCountCheck = -1;
constexpr int MaxValuesPerRead = 12;
constexpr bool NoLineEnd = false;

struct DataSetRow {
    char letter;                  // 'F', 'G', ...
    int number;
    const char* format;           // the exact formatted-input format
    int count;                    // values that must be converted, or NoCountCheck
    std::vector<ParamRef> params; // in format order
    std::vector<Bound> bounds;    // per value; missing entries mean no bound
    bool messageLineEnd = true;   // standard message ends with a line end
    void (*after)() = nullptr;    // what the data set does after a good read
    const char* message = nullptr;  // replaces the standard message when set (written as it is)

    // The bounds are checked before the count.
    bool boundsFirst = false;
    // Replaces the message when the count fails: a printf format that receives
    // the number of values converted (an int), as in "Have only read %d numbers."
    const char* countMessage = nullptr;
    // Writes the row's own lines for a failed check (for messages that show a
    // value); gets the number of values converted. The run then ends with 1.
    // A failed count still uses countMessage when the row has one.
    void (*report)(int converted) = nullptr;
    // A read that may convert nothing by design: no count check, no warning.
    bool optional = false;
    // The parameters take their defaults before the read, so a value that is
    // not converted reads as its default rather than an earlier line's value.
    bool startFromDefault = false;
    // A further read of the same data set after this one's checks and `after`,
    // made when `nextWhen` is null or returns true.
    const DataSetRow* next = nullptr;
    bool (*nextWhen)() = nullptr;
    // Reads the data set in its own way instead of readCheckedDataSet. Such a
    // row lists in `params` the parameters it fills (for an indexed data set,
    // its array elements); its format and bounds describe the values of one
    // occurrence.
    void (*reader)(std::FILE* in, const DataSetRow& row) = nullptr;
    // The row's checks look at other data sets: its rule bounds and `after`
    // run once the whole file is read (runCrossChecks), so that the order of
    // the lines does not decide; the count and the plain bounds are checked
    // at the read.
    bool crossChecked = false;
};

// Checks that tie a data set to others, kept until the whole file is read.
// A later occurrence of the same data set (the same key) replaces its check.
void deferCrossCheck(const void* key, void (*check)(const void* key, int value), int value = 0);
// Runs the kept checks in the order their data sets were read, then forgets
// them; a failed check ends the process as at the read.
void runCrossChecks();
void clearCrossChecks();

// Sets every parameter of the row (and of its further reads) to its default.
void applyDefaults(const DataSetRow& row);

// Reads the row's format from `in` into its parameters and returns the number
// of values converted (EOF as 0).
int readValues(std::FILE* in, const DataSetRow& row);

// Number of conversions in a formatted-input format ("%d %lf" has 2).
int countConversions(const char* format);

// Reads, checks (count, then each value in order; or the bounds first when the
// row says so) and runs `after`, then the row's further reads. A failed check
// writes the row's message to "zidido" and ends the process with 1. A data set
// without a count check that converts fewer values than its format asks for
// keeps the previous values and gets a warning line in "zidido".
void readCheckedDataSet(std::FILE* in, const DataSetRow& row);

// The row's own reader when it has one, else readCheckedDataSet.
void readDataSet(std::FILE* in, const DataSetRow& row);

// Checks the values the row's parameters hold after a read that converted
// `converted` values: count and bounds, in the row's order. Ends the process on
// the first failure.
void checkDataSetValues(const DataSetRow& row, int converted);

// The warning for values that could not be read.
void warnUnreadValues(const DataSetRow& row);

// The standard message: "Error for F 8 in control", with a line end when the
// row says so. Other letters use their own wording through `message`.
[[noreturn]] void reportDataSetError(const DataSetRow& row);

// Scans a formatted read with up to MaxValuesPerRead targets. A target that is
// not converted keeps its contents.
int scanInto(std::FILE* in, const char* format, const std::vector<ParamRef>& params);

// Every named parameter of the control file, looked up by its name; nullptr
// when there is none. The control writer and the tests reach parameters this
// way without naming each global.
const ParamRef* findControlParam(std::string_view name);

// Each family of data sets lists its parameters (its table's, and the derived,
// recording and array-element parameters it sets).
void listFParams(std::vector<ParamRef>& out);
void listGParams(std::vector<ParamRef>& out);
void listLetterParams(std::vector<ParamRef>& out);  // K, W, P, S, N, M, I, H, L, B
void listQParams(std::vector<ParamRef>& out);

// The row of F data set `number`, nullptr for a number that has none. The
// rows of all handled F data sets, in number order.
const DataSetRow* findFDataSet(int number);
const std::vector<const DataSetRow*>& fDataSets();

// One data set the control reader handles. `row` describes its values when
// it is read by a table row; it is null for a data set read by a reader of
// its own (index regions, record tables, lists).
struct DataSetEntry {
    char letter;
    int number;
    const DataSetRow* row;
};

// Every numbered data set of the F, G, K, W and P families, letter by letter
// and by number: the reader's own dispatch tables, so that a reference of the
// control file can be checked against what the reader really reads.
std::vector<DataSetEntry> numberedDataSets();
void listGDataSets(std::vector<DataSetEntry>& out);
void listKWDataSets(std::vector<DataSetEntry>& out);
void listPDataSets(std::vector<DataSetEntry>& out);
