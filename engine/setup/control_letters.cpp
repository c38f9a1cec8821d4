// The K and W data sets of "control" (iteration counts, per-equation solver
// settings, the simple-case values, cross-sections, wall planes, fixed points
// and point values), and the defaults and parameter list of all the letters
// K, W, P, S, N, M, I, H, L and B.
#include <array>

#include "engine/setup/control_letter_rows.h"
#include "engine/setup/control_letters_parts.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_letters.h"

namespace {

constexpr int LastKNumber = 6;
constexpr int EquationsGiven = 6;  // K 3 to K 6 give equations 1..6

std::vector<ParamRef> intEntries(int* array, const char* name, std::array<int, EquationsGiven> defaults) {
    std::vector<ParamRef> out;
    for (int e = 1; e <= EquationsGiven; ++e) out.push_back(intElement(array[e], defaults[e - 1], name, e));
    return out;
}

std::vector<Bound> sameBound(Bound b) { return std::vector<Bound>(EquationsGiven, b); }

const std::vector<LetterRow>& kRows() {
    static const std::vector<LetterRow> rows = [] {
        std::vector<ParamRef> k3;
        const double k3Defaults[EquationsGiven] = {0.8, 0.8, 0.8, 0.2, 0.5, 0.5};
        for (int e = 1; e <= EquationsGiven; ++e) k3.push_back(dblElement(K3[e], k3Defaults[e - 1], "K3", e));
        const char* sixInts = "%d %d %d %d %d %d";
        return std::vector<LetterRow>{
            {{'K', 1, "%d %d", NoCountCheck, {PINT(iterGlobalMax, 40000), PINT(K1_2, 50000)}, {}}},
            {{'K', 2, "%d %d", NoCountCheck, {PINT(K2, 0), PINT(K2_2, 1)}, {range(0, 1), range(0, 1)}, false,
              nullptr, "Input error for K 2 in control"}},
            {{'K', 3, "%lf %lf %lf %lf %lf %lf", EquationsGiven, k3, sameBound(range(0, 5.0)), false, nullptr,
              "Input error for K 3 in control"}},
            {{'K', 4, sixInts, NoCountCheck, intEntries(K4, "K4", {1, 1, 1, 5, 1, 1}), sameBound(range(0, 200)),
              false, nullptr, "Input error for K 4 in control"}},
            {{'K', 5, sixInts, NoCountCheck, intEntries(K5, "K5", {}), sameBound(range(0, 20)), false, nullptr,
              "Input error for K 5 in control"}},
            {{'K', 6, sixInts, NoCountCheck, intEntries(K6, "K6", {}), sameBound(range(0, 100)), false, nullptr,
              "Input error for K 6 in control"}},
        };
    }();
    return rows;
}

// Giving W 1 switches off the geodata level scan after the first pass.
void markW1Given() { W1Given = 1; }

const LetterRow& w1Row() {
    static const LetterRow row{{'W', 1, " %lf %lf %lf", NoCountCheck,
                                {PDBL(W1, 50.0), PDBL(W1_2, 1.0), PDBL(W1_3, 1.0)},
                                {range(1, 1800), range(1e-10, 1e15), atMost(10000)}, false, markW1Given,
                                "Input error for W 1 in control"}};
    return row;
}

void readW2(std::FILE* in) {
    readInt(in, " %d", &W2);
    if (W2 < 0) fatalError(1, "Input error for W 2 in control");
    if (W2 > W2Capacity)
        fatalError(1, "Input error for W 2 in control\nAt most %d cross-sections can be given, not %d\n", W2Capacity,
                   W2);
    for (int i = 1; i <= W2; ++i) {
        readInt(in, "%d", &W2_2[i]);
        if (W2_2[i] < 1 || W2_2[i] > G1 || (i > 1 && W2_2[i] < W2_2[i - 1]))
            fatalError(1, "Input error for W 2 in control");
    }
}

// The grid size in direction 1 (i), 2 (j) or 3 (k).
int sizeInDirection(int dir) { return dir == 1 ? G1 : dir == 2 ? G1_2 : znumber; }

void readW4(std::FILE* in) {
    if (MWallNo >= MWallCapacity)
        fatalError(1, "Input error for W 4 in control\nMWallNo = %d, too large\n", MWallNo + 1);
    const int n = ++MWallNo;
    MWallRecord& w = MWall[n];
    scanControl(in, "%d %d %d %d %d %d %d", &w.dir, &w.posneg, &w.node, &w.first1, &w.last1, &w.first2, &w.last2);
    if (w.dir < 1 || w.dir > 3) fatalError(1, "Input error for W 4 in control\nMWall(%d).dir = %d\n", n, w.dir);
    if (w.posneg < -1 || w.posneg > 1)
        fatalError(1, "Input error for W 4 in control\nMWall(%d).posneg = %d\n", n, w.posneg);
    if (w.first1 < 1 || w.first2 < 1 || w.last1 < w.first1 || w.last2 < w.first2)
        fatalError(1, "Input error for W 4 in control\nA-MWall(%d)\n", n);
    if (w.node < 1 || w.node > sizeInDirection(w.dir))
        fatalError(1, "Input error for W 4 in control\nA-MWall(%d).node = %d\n", n, w.node);
    // The two other directions in the order (j, k), (i, k) or (i, j).
    const int other1 = w.dir == 1 ? 2 : 1;
    const int other2 = w.dir == 3 ? 2 : 3;
    if (w.last1 > sizeInDirection(other1) || w.last2 > sizeInDirection(other2))
        fatalError(1, "Input error for W 4 in control\nB-MWall(%d)\n", n);
}

void readW6(std::FILE* in) {
    if (NoFixpoints >= FixpointCapacity) fatalError(1, "Error, too many W 6 data sets\n");
    const int n = ++NoFixpoints;
    scanControl(in, "%d %d", &W6[n], &W6_2[n]);
    if (W6[n] < 0 || W6[n] > G1 || W6_2[n] < 0 || W6_2[n] > G1_2)
        fatalError(1, "Input error for W 6 in control, fixed point %d\n", n);
}

void readW7(std::FILE* in) {
    if (NoW7Records >= W7Capacity) fatalError(1, "Error, too many W 7 data sets\n");
    const int n = ++NoW7Records;
    W7Record& r = W7Records[n];
    scanControl(in, "%d %d %d", &r.kind, &r.i, &r.j);
    scanControl(in, "%lf %lf", &r.value1, &r.value2);
    if (r.i < 0 || r.i > G1 || r.j < 0 || r.j > G1_2 || r.kind < 0 || r.kind > 3)
        fatalError(1, "Integer error, for data set W 7, %d\n", n);
}

// The W numbers the reader handles; W 1 is a row, the others read point and
// region lists of their own.
struct WReader {
    int number;
    void (*read)(std::FILE*);
};

void readW1(std::FILE* in) { readLetterRow(in, w1Row()); }

const std::vector<WReader>& wReaders() {
    static const std::vector<WReader> readers = {{1, readW1}, {2, readW2}, {4, readW4}, {6, readW6}, {7, readW7}};
    return readers;
}

// Parameters set outside the rows: flags, counts and list entries.
const std::vector<ParamRef>& kwOtherParams() {
    static const std::vector<ParamRef> params = [] {
        std::vector<ParamRef> p = {PINT(W1Given, 0), PINT(W2, 0), PINT(MWallNo, 0), PINT(NoFixpoints, 0),
                                   PINT(NoW7Records, 0)};
        addIntElements(p, W2_2, 0, W2Capacity, 0, "W2_2");
        return p;
    }();
    return params;
}

}  // namespace

void readKDataSet(std::FILE* in) {
    int number = 0;
    if (!readDataSetNumber(in, 'K', " %d ", &number)) return;
    if (number >= 1 && number <= LastKNumber) readLetterRow(in, kRows()[number - 1]);
}

void readWDataSet(std::FILE* in) {
    int number = 0;
    if (!readDataSetNumber(in, 'W', " %d ", &number)) return;
    // W 3, W 5, W 8 and above are no data sets: their values are scanned as text.
    for (const WReader& w : wReaders())
        if (w.number == number) return w.read(in);
}

void setKWDefaults() {
    // Equations beyond the six the data sets give keep one sweep each and no
    // relaxation, block correction or scheme of their own.
    for (int e = 0; e < EquationSlots; ++e) {
        K3[e] = 0.0;
        K4[e] = 1;
        K5[e] = 0;
        K6[e] = 0;
    }
    for (const LetterRow& r : kRows()) applyDefaults(r.row);
    applyDefaults(w1Row().row);
    applyDefaults(kwOtherParams());
    clearTable(MWall);
    clearTable(W6);
    clearTable(W6_2);
    clearTable(W7Records);
}

void listKWParams(std::vector<ParamRef>& out) {
    for (const LetterRow& r : kRows()) out.insert(out.end(), r.row.params.begin(), r.row.params.end());
    out.insert(out.end(), w1Row().row.params.begin(), w1Row().row.params.end());
    out.insert(out.end(), kwOtherParams().begin(), kwOtherParams().end());
}

void setLetterDefaults() {
    setKWDefaults();
    setPDefaults();
    setSizeLetterDefaults();
}

void listLetterParams(std::vector<ParamRef>& out) {
    listKWParams(out);
    listPParams(out);
    listSizeLetterParams(out);
}

void listKWDataSets(std::vector<DataSetEntry>& out) {
    for (const LetterRow& r : kRows()) out.push_back({'K', r.row.number, &r.row});
    for (const WReader& w : wReaders()) out.push_back({'W', w.number, w.number == 1 ? &w1Row().row : nullptr});
}
