#pragma once
// Table-driven reading of control-file data sets.
//
// A data set that reads its values with one formatted read, checks each value
// against bounds and reports one message is a row of a table: the same row
// gives the defaults, the reading, the checks and the write-back to
// "control.new". What a data set does beyond that (derived values, copies,
// flags) hangs on the row as a function.
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

enum class ValueKind { Int, Double, Char };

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
inline ParamRef pDbl(double& v, double def, const char* name) { return {ValueKind::Double, &v, def, name}; }
inline ParamRef pChr(char& v, char def, const char* name) {
    return {ValueKind::Char, &v, static_cast<double>(def), name};
}
// The parameter's own name goes with it: PINT(F64, 11).
#define PINT(var, def) pInt(var, def, #var)
#define PDBL(var, def) pDbl(var, def, #var)
#define PCHR(var, def) pChr(var, def, #var)

enum class BoundKind { None, Range, Greater, GreaterEq, Less, LessEq, AbsLessEq, Letters };

// What one value must satisfy after the read.
struct Bound {
    BoundKind kind = BoundKind::None;
    double a = 0, b = 0;
    const char* letters = nullptr;

    bool holds(double v) const;
};

inline Bound noBound() { return {}; }
inline Bound range(double a, double b) { return {BoundKind::Range, a, b}; }
inline Bound greater(double a) { return {BoundKind::Greater, a}; }
inline Bound atLeast(double a) { return {BoundKind::GreaterEq, a}; }
inline Bound less(double a) { return {BoundKind::Less, a}; }
inline Bound atMost(double a) { return {BoundKind::LessEq, a}; }
inline Bound absAtMost(double a) { return {BoundKind::AbsLessEq, a}; }
inline Bound oneOf(const char* letters) { return {BoundKind::Letters, 0, 0, letters}; }

constexpr int NoCountCheck = -1;
constexpr int MaxValuesPerRead = 12;

struct DataSetRow {
    char letter;                  // 'F', 'G', ...
    int number;
    const char* format;           // the exact formatted-input format
    int count;                    // values that must be converted, or NoCountCheck
    std::vector<ParamRef> params; // in format order
    std::vector<Bound> bounds;    // per value; missing entries mean no bound
    bool messageLineEnd = true;   // standard message ends with a line end
    void (*after)() = nullptr;    // what the data set does after a good read
    const char* message = nullptr;  // replaces the standard message when set
};

// Sets every parameter of the row to its default.
void applyDefaults(const DataSetRow& row);

// Reads the row's format from `in` into its parameters and returns the number
// of values converted (EOF as 0).
int readValues(std::FILE* in, const DataSetRow& row);

// Reads, checks (count, then each value in order) and runs `after`. A failed
// check writes the row's message to "zidido" and ends the process with 1.
void readCheckedDataSet(std::FILE* in, const DataSetRow& row);

// The standard message: "Error for F 8 in control", with a line end when the
// row says so. Other letters use their own wording through `message`.
void reportDataSetError(const DataSetRow& row);

// Scans a formatted read with up to MaxValuesPerRead targets.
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
