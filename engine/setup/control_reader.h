#pragma once
// Reading the case's "control" file.
#include <cstdio>

#include "engine/setup/control_values.h"
#include "engine/setup/number_scan.h"

// Reads "control" in the working directory into the parameter globals: a fresh
// "zidido", the defaults, the first pass, the checks, the structured arrays,
// the second pass and the side files. Every input error ends the process.
void kread();

// Pass limits: characters the scanner itself examines (values read by a data
// set do not count).
constexpr long FirstPassLimit = 30000;
constexpr long SecondPassLimit = 10000;

// Reads the number that follows a data-set letter with the letter's format.
// When no integer follows (a capital in a comment word such as "Water"), the
// letter is taken as text: a warning goes to "zidido" and false is returned.
bool readDataSetNumber(std::FILE* in, char letter, const char* format, int* number);

// A value of the data set being read that is not a finite number ("nan",
// "inf", 1e999): after the line that names it, "Error for <letter> <number>
// in control" goes to "zidido" and the process ends with 1, as for a value
// outside its bounds.
[[noreturn]] void refuseControlValue();

// After a read of a data set's values that converted fewer values than its
// format asks for, begun at file offset `start`: text that stands where a
// value was expected, on the data set's own line ("abc", a byte above 127),
// is refused as above, after a line naming the line and the text. A line that
// simply ends early is left to the data set's count check.
void refuseTextForValue(std::FILE* in, long start);

// While one lives, the reads of the thread read a list that ends at the first
// value that is not a number (G 27, F 329): text after it ends the list and is
// not refused.
class ListEndsAtText {
public:
    ListEndsAtText();
    ~ListEndsAtText();
    ListEndsAtText(const ListEndsAtText&) = delete;
    ListEndsAtText& operator=(const ListEndsAtText&) = delete;
};

// Conversions (not suppressed) in a scanf format.
int countConversions(const char* format);

// std::fscanf for the values of a data set: a value that is not finite, or
// text where a value stands, is refused as above.
// The values as written (control_values.h), each converted real checked to be
// finite; NonFiniteNumber after reporting one that is not.
template <class... T>
int scanControlFinite(std::FILE* in, const char* format, T*... targets) {
    const int n = scanControlValues(in, format, targets...);
    double bad = 0;
    if (n <= 0 || number_scan_detail::convertedFinite(n, bad, targets...)) return n;
    logNonFinite("control", lineOfPosition(in), bad);
    return NonFiniteNumber;
}

template <class... T>
int scanControl(std::FILE* in, const char* format, T*... targets) {
    const long start = std::ftell(in);
    const int n = scanControlFinite(in, format, targets...);
    if (n == NonFiniteNumber) refuseControlValue();
    if (n < countConversions(format)) refuseTextForValue(in, start);
    return n;
}

// First-pass readers, each called right after the scanner consumed its letter;
// each reads its own number and values and leaves the stream after the last
// character it consumed.
void readFDataSet(std::FILE* in);
void readGDataSet(std::FILE* in);
void readKDataSet(std::FILE* in);
void readWDataSet(std::FILE* in);
void readPDataSet(std::FILE* in);
// The four values of P 3 with their checks, right after its number was read.
void readP3Values(std::FILE* in);
void readHDataSet(std::FILE* in);
void readSDataSet(std::FILE* in);
void readIDataSet(std::FILE* in);
void readNDataSet(std::FILE* in);
void readMDataSet(std::FILE* in);
void readLDataSet(std::FILE* in);
void readQDataSet(std::FILE* in);
// The values a Q data set of `kind` reads after its component: first `ints`
// integers, then `reals` reals. False for a kind that is not read.
bool qKindShape(int kind, int* ints, int* reals);
void readTitle(std::FILE* in);
// Second pass.
void readBDataSet(std::FILE* in);

// Defaults of each family of data sets, set before the first pass.
void setFDefaults();
void setGDefaults();
void setLetterDefaults();  // K, W, P, S, N, M, I, H, L, B
void setQDefaults();
// The team size and dynamic adjustment of this thread back to what the thread
// runtime offered at program start, before an F 206 data set changed them.
void restoreStartThreadSettings();

// The steps between and after the passes.
void checkControlAfterFirstPass();   // F 50 by F 400, geodata scan, threads, fracres probe, first checks
void checkControlAfterAllocation();  // second group of checks, N-fraction sums
void finishControlReading();         // G 13 regions, default grid, F 370, cyclic, inflow, inspace
int allocateStructuredArrays();      // 0 on success

// Why the settings do not let the coupled driver of F 170 run its
// five-variable solver (F 170 other than 1, F 206 above 0, F 164 above 20, the
// 9th value of G 50 set to 1); nullptr when they do.
const char* coupledDriverUnsupported();
