// The P data sets of "control": print, plot and output options.
#include <array>

#include "engine/setup/control_letter_rows.h"
#include "engine/setup/control_letters_parts.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_letters.h"

namespace {

constexpr int LastPNumber = 18;
constexpr int P12ValueLimit = 10000;

// The row's single bound covers CrossSectionIndex, so this checks the other three values. The
// limits are taken from G1_2, znumber and F79_2 as they stand at that moment, so those must be set
// before P 3 is read. With G1_2 at 40, a LongProfileIndex from 0 to 41 passes.
bool p3Holds() {
    return LongProfileIndex >= 0 && LongProfileIndex <= G1_2 + 1 && PlotLevel >= 1 && PlotLevel <= znumber + 1 &&
           P3_4 >= 0 && P3_4 <= F79_2;
}
bool p6Holds() { return P6 <= P6_2; }
// Runs as the row's follow-up step, so the flag is set only after two values were read and P6 was
// found not to exceed P6_2.
void markP6Given() { P6Given = 1; }
// Adds upper limits for the second and fourth values; the row's bounds restrict just the first (at
// least -1) and the third (above 0).
bool p16Holds() { return P16_2 <= G1 + 1 && P16_4 <= G1_2 + 1; }

// Row order is free, since dispatch() files each row under its own number. Numbers 12, 13, 17 and
// 18 have no row because they have their own readers. The table must stay unchanged once built, as
// dispatch() keeps pointers into it.
const std::vector<LetterRow>& pRows() {
    static const std::vector<LetterRow> rows = {
        {{'P', 2, "%lf%lf%lf%lf%lf", NoCountCheck,
          {PDBL(P2, 1.0), PDBL(P2_2, 1.0), PDBL(P2_3, 1.0), PDBL(P2_4, 0.0), PDBL(P2_5, 0.0)},
          {}}},
        {{'P', 3, "%d%d%d%d", NoCountCheck,
          {PINT(CrossSectionIndex, 2), PINT(LongProfileIndex, 2), PINT(PlotLevel, 2), PINT(P3_4, 1)},
          {atLeast(1)}, false, nullptr, "Input error for P 3 in control"},
         p3Holds},
        {{'P', 4, "%c", NoCountCheck, {PCHR(P4, 'g')}, {}}},
        {{'P', 5, "%d", NoCountCheck, {PINT(P5, 0)}, {}}},
        {{'P', 6, "%lf %lf", 2, {PDBL(P6, 0.0), PDBL(P6_2, 0.0)}, {}, false, markP6Given,
          "Input error for P 6 in control"},
         p6Holds},
        {{'P', 7, "%c", NoCountCheck, {PCHR(P7, '\0')}, {}}},
        {{'P', 8, "%d", NoCountCheck, {PINT(P8, 0)}, {}}},
        {{'P', 9, "%d", NoCountCheck, {PINT(P9, 0)}, {}}},
        {{'P', 10, "%d", NoCountCheck, {PINT(P10, 0)}, {}}},
        {{'P', 11, "%d", NoCountCheck, {PINT(P11, 0)}, {}}},
        {{'P', 14, "%lf", 1, {PDBL(P14, 0.0)}, {atLeast(0)}, true, nullptr, "Error reading P 14 data set\n"}},
        {{'P', 15, "%d", 1, {PINT(P15, 0)}, {atLeast(0)}, true, nullptr, "Error reading P 15 data set\n"}},
        {{'P', 16, "%d %d %d %d", 4, {PINT(P16, 0), PINT(P16_2, 0), PINT(P16_3, 0), PINT(P16_4, 0)},
          {atLeast(-1), noBound(), greater(0)}, true, nullptr, "Error reading P 16 data set\n"},
         p16Holds},
    };
    return rows;
}

// P 12 and P 13: a number, a count of at most 50 and that many values.
void readValueList(std::FILE* in, int number, int& first, int& count, int* list) {
    const int n = scanControl(in, "%d %d", &first, &count);
    // The capacity test comes before the loop so that no value is stored past the end of the list.
    // Entries start at 1: the input 5 3 10 20 30 gives first 5, count 3 and the values in list[1]
    // to list[3]. A count of 0 reads no values.
    if (n != 2 || first <= 0 || count > P12Capacity) fatalError(1, "Error 1 reading P %d data set\n", number);
    for (int i = 1; i <= count; ++i)
        if (!readInt(in, "%d ", &list[i]) || list[i] < 1 || list[i] > P12ValueLimit)
            fatalError(1, "Error 2 reading P %d data set\n", number);
}

void readP12(std::FILE* in) { readValueList(in, 12, P12, P12_2, P12_3); }
void readP13(std::FILE* in) { readValueList(in, 13, P13, P13_2, P13_3); }

// Velocity filter boxes: the line gives the i range and i step before the j
// range and j step.
void readP17(std::FILE* in) {
    if (NoP17Records >= P17Capacity)
        fatalError(-99, "Error for reading P 17 data set no. %d\n\nData sets must not exceed %d\n", NoP17Records + 1,
                   P17Capacity);
    // Each P 17 data set adds one record, starting at slot 1, until setPDefaults() returns the
    // count to 0.
    const int n = ++NoP17Records;
    P17Record& r = P17Records[n];
    // The third number goes to c1, not b1: 2 20 3 5 9 2 means i from 2 to 20 in steps of 3 and j
    // from 5 to 9 in steps of 2.
    const int read = scanControl(in, "%d %d %d %d %d %d", &r.a1, &r.a2, &r.c1, &r.b1, &r.b2, &r.c2);
    // A step of 0 or less would never advance through the range.
    if (read != 6)
        fatalError(-99, "Error for reading P 17 data set no. %d: it needs six integers (first and last i, i step,\n"
                   "first and last j, j step)\n\n", n);
    if (r.a1 > r.a2 || r.b1 > r.b2 || r.c1 <= 0 || r.c2 <= 0)
        fatalError(-99, "Error for reading P 17 data set no. %d: i %d to %d step %d, j %d to %d step %d; the last\n"
                   "index may not lie below the first, and the steps must be above 0\n\n",
                   n, r.a1, r.a2, r.c1, r.b1, r.b2, r.c2);
}

void readP18(std::FILE* in) {
    if (!readInt(in, "%d", &P18) || P18 <= 0) fatalError(-99, "Error for P 18 data set in control file\n\n");
    if (P18 > P18Capacity)
        fatalError(-99, "Error for P 18 data set in control file\n\nAt most %d cross-section lines can be given\n",
                   P18Capacity);
    // The limit depends on G1, which must be set first; with G1 at 100, entries from 1 to 97 pass.
    // Order and repeats are not checked.
    for (int i = 1; i <= P18; ++i)
        if (!readInt(in, "%d", &P18_2[i]) || P18_2[i] <= 0 || P18_2[i] >= G1 - 2)
            fatalError(-99, "Error for number %d on P 18 data set in control file\n\n", i);
}

using PReader = void (*)(std::FILE*);

// Both arrays are indexed by data set number, so slot 0 stays empty. The empty braces make
// unassigned slots null, which the lookups rely on to tell that a number has no row or no reader.
struct PDispatch {
    std::array<const LetterRow*, LastPNumber + 1> rows{};
    std::array<PReader, LastPNumber + 1> readers{};
};

const PDispatch& dispatch() {
    static const PDispatch d = [] {
        PDispatch t;
        for (const LetterRow& r : pRows()) t.rows[r.row.number] = &r;
        t.readers[12] = readP12;
        t.readers[13] = readP13;
        t.readers[17] = readP17;
        t.readers[18] = readP18;
        return t;
    }();
    return d;
}

// Holds the flag, counts and list entries that no row contains, so that defaults and listings
// reach them too. Slot 0 of each list is included although the readers fill from 1.
const std::vector<ParamRef>& pOtherParams() {
    static const std::vector<ParamRef> params = [] {
        std::vector<ParamRef> p = {PINT(P6Given, 0), PINT(P12, 0),          PINT(P12_2, 0), PINT(P13, 0),
                                   PINT(P13_2, 0),   PINT(NoP17Records, 0), PINT(P18, 0)};
        addIntElements(p, P12_3, 0, P12Capacity, 0, "P12_3");
        addIntElements(p, P13_3, 0, P12Capacity, 0, "P13_3");
        addIntElements(p, P18_2, 0, P18Capacity, 0, "P18_2");
        return p;
    }();
    return params;
}

}  // namespace

void readPDataSet(std::FILE* in) {
    int number = 0;
    if (!readDataSetNumber(in, 'P', " %d ", &number)) return;
    // Both range checks must precede the lookup, because the number is used directly as an array
    // index.
    if (number <= 0) fatalError(-1, "Error in zidido file: data set P %d does not exist\n\n", number);
    if (number > LastPNumber) return;  // not a data set: its values are scanned as text
    const PDispatch& d = dispatch();
    // A number with neither reader nor row, such as 1, falls through and its values are left
    // unread.
    if (d.readers[number])
        d.readers[number](in);
    else if (d.rows[number])
        readLetterRow(in, *d.rows[number]);
}

// Unlike readPDataSet(), this reads no number first, so the input must already stand at the four
// values.
void readP3Values(std::FILE* in) { readLetterRow(in, *dispatch().rows[3]); }

void setPDefaults() {
    for (const LetterRow& r : pRows()) applyDefaults(r.row);
    applyDefaults(pOtherParams());
    // The P 17 records are in no parameter list, so they are zeroed here, alongside NoP17Records
    // going back to 0.
    clearTable(P17Records);
}

void listPParams(std::vector<ParamRef>& out) {
    for (const LetterRow& r : pRows()) out.insert(out.end(), r.row.params.begin(), r.row.params.end());
    out.insert(out.end(), pOtherParams().begin(), pOtherParams().end());
}

// Makes the same choice as readPDataSet(), in rising number order. Entries with their own reader
// carry a null row, and numbers with neither are left out.
void listPDataSets(std::vector<DataSetEntry>& out) {
    const PDispatch& d = dispatch();
    for (int n = 1; n <= LastPNumber; ++n) {
        if (d.readers[n])
            out.push_back({'P', n, nullptr});
        else if (d.rows[n])
            out.push_back({'P', n, &d.rows[n]->row});
    }
}
