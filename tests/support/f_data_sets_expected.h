#pragma once
// What the F data sets of "control" hold, written out once more by hand so
// that the reader's own table can be checked against it: every handled data
// set number with the parameters its values go to and their defaults, the
// parameters the reader derives or records, and the numbers it ignores.
#include <string>
#include <vector>

// A parameter by the name the lookup uses ("F64", "F65_4", "MaxCeller",
// "F237[3]") and a value: its default in the tables below, an expected value
// elsewhere. A letter parameter carries its character code.
struct NamedValue {
    std::string name;
    double value;
};

// One handled F data set: its number and the parameters its values go to, in
// the order of the values on the line. Indexed data sets list every element
// they can fill. F 2 and F 7 (letter strings) list no parameters here.
struct FDataSetExpect {
    int number;
    std::vector<NamedValue> params;
};

// Every handled number from 1 to 555, ascending, each once (506 of them).
const std::vector<FDataSetExpect>& expectedFDataSets();

// Parameters set as a consequence of reading a data set rather than read from
// its line (F64flag, F41which, LameMu, ...), with their defaults and the data
// set(s) that set them, for messages.
struct DerivedExpect {
    NamedValue param;
    const char* setBy;
};
const std::vector<DerivedExpect>& expectedDerivedFParams();

// The 49 numbers from 1 to 555 that have no data set.
const std::vector<int>& unhandledFNumbers();

// Names that are not control-file parameters of the lookup table but engine
// state of their own (the pause word written by F 156, the F 7 option flag);
// the tests read these directly.
bool isDirectStateName(const std::string& name);
