#pragma once
// Every F data set of "control" with legal values other than its defaults,
// one line each, in an order that the checks made while reading accept, and
// what reading each line sets. The values of the F tests and the round trip
// of the control writer start from it.
#include <string>
#include <vector>

#include "tests/support/f_data_sets_expected.h"

// The conversion of F 5's angle, and the elastic constants F 247 and F 410
// derive, written out apart from the reader's own.
constexpr double DegreesToRadians = 3.1415926535897 / 180.0;
inline double lameMu(double e, double nu) { return e / (2.0 * (1.0 + nu)); }
inline double lameLambda(double e, double nu) { return e * nu / ((1.0 + nu) * (1.0 - 2.0 * nu)); }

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
const std::vector<FLine>& everyDataSetLines();

// The lines as the text of a control file.
std::string controlText(const std::vector<FLine>& lines);
