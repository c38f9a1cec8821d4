// The S, N, M and I data sets of "control" (sediment sizes, the initial size
// distribution, sediment inflow per discharge group, obsolete inflow
// concentrations), the H tables, the L contour levels, and the B index blocks
// of the second pass.
#include <algorithm>
#include <iterator>

#include "engine/setup/control_letter_rows.h"
#include "engine/setup/control_letters_parts.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_params.h"
#include "engine/state/control_letters.h"
#include "engine/state/run_state.h"

namespace {

constexpr double MaxSizeValue = 1000000.0;
constexpr int LastNSize = 49;  // N gives sizes 1..49
constexpr int LastHTable = HTables - 1;
constexpr int MaxHCode = 16;
constexpr int LastBKind = 19;

// The table H 14 starts with.
void setDefaultH14() {
    constexpr double values[] = {-1, -0.1, -0.01, 0.01, 0.1, 1, 100};
    constexpr int codes[] = {3, 1, 2, 4, 8, 5, 7};
    HRecord& r = HRecords[14];
    r.count = 7;
    for (int p = 0; p < 7; ++p) r.points[p] = {values[p], codes[p], 2};
}

const std::vector<ParamRef>& sizeLetterParams() {
    static const std::vector<ParamRef> params = [] {
        std::vector<ParamRef> p = {PINT(NoNDataSets, 0), PINT(NoMDataSets, 0), PINT(NoContourLevels, 0)};
        addDblElements(p, S_3, 0, MaxSedimentSizes, 0.0, "S_3");
        addDblElements(p, S_4, 0, MaxSedimentSizes, 0.0, "S_4");
        addDblElements(p, IValues, 0, MaxSedimentSizes, 0.0, "IValues");
        addDblElements(p, ContourLevels, 0, ContourLevelCapacity - 1, 0.0, "ContourLevels");
        return p;
    }();
    return params;
}

}  // namespace

// S s d v: the diameter and second value of size s. Sizes go coarsest first
// unless F 260 allows any order.
void readSDataSet(std::FILE* in) {
    int s = 0;
    if (!readDataSetNumber(in, 'S', " %d", &s)) return;
    if (s < 1 || s > F79_2 + 1 || s > MaxSedimentSizes)
        fatalError(1, "Input error for S in control: incorrect first integer\n");
    // A value that is not a number is named in "zidido" before the message.
    const int n = scanControlFinite(in, " %lf %lf", &S_3[s], &S_4[s]);
    if (n != 2 || S_3[s] < 0 || S_3[s] > MaxSizeValue || S_4[s] < -MaxSizeValue || S_4[s] > MaxSizeValue)
        fatalError(1, "Input error for S in control in second or third float for i=%d\n", s);
    if (s > 1 && S_3[s] > S_3[s - 1] && F260 == 0)
        fatalError(1,
                   "Input error for S %d in control file: The coarsest sediment sizes have to be given first\n", s);
}

// N g s f: fraction f of size s in distribution g. Only distribution 0 is
// used; the others are stored with a warning.
void readNDataSet(std::FILE* in) {
    int g = 0, s = 0;
    if (!readDataSetNumber(in, 'N', " %d", &g)) return;
    readInt(in, " %d", &s);
    const bool inTable = g >= 0 && g < NDistributions && s >= 0 && s <= MaxSedimentSizes;
    double fraction = inTable ? NFractions[g][s] : 0.0;
    readDouble(in, " %lf", &fraction);
    if (g < 0 || g >= NDistributions)
        fatalError(1, "Input error for N data set in control file: distribution %d does not exist (0 to %d)\n", g,
                   NDistributions - 1);
    if (g > 0)
        zlog("Input error for N data set in control file: the N data sets hold one distribution, number 0;\n"
             "for a distribution that varies in space use the \"fracres\" file\n\n");
    if (s < 1 || s > LastNSize || fraction < 0 || fraction > 1)
        fatalError(1, "Input error for N data set in control file, size %d, fraction %lf\n", s, fraction);
    NFractions[g][s] = fraction;
    ++NoNDataSets;
}

// M n m v: inflow value v in slot m of discharge group n. The running number
// of the data set is its column in the M rows of the "timei" series.
void readMDataSet(std::FILE* in) {
    int n = 0, m = 0;
    if (!readDataSetNumber(in, 'M', " %d", &n)) return;
    const bool slotRead = readInt(in, " %d", &m);
    if (n < 1 || n > 9) fatalError(1, "Error for M %d data set\nFirst integer must be between 1 and 9\n", n);
    if (!slotRead || m < 0 || !(m < F50 || m <= F79_2))
        fatalError(1,
                   "Error for M %d %d data set\n"
                   "Second integer less than zero, or larger than what is given on F 50 data set\n",
                   n, m);
    if (m >= MSlots)
        fatalError(1, "Error for M %d %d data set\nSecond integer must be below %d\n", n, m, MSlots);
    if (!readDouble(in, "%lf", &M_5[n].value[m])) fatalError(1, "Error for M %d %d data set\n", n, m);
    M_5[n].runningNumber[m] = NoMDataSets++;
}

void readIDataSet(std::FILE* in) {
    int s = 0;
    if (!readDataSetNumber(in, 'I', " %d", &s)) return;
    if (s < 0 || s > F79_2) fatalError(1, "Input error for I in control");
    zlog("Warning, the values on the I data set in the control file are not used in FLOXA 2\n"
         "Use the timei file or the M data set instead\n\n");
    readDouble(in, " %lf ", &IValues[s]);
}

// H h c, then c points "value code1 code2". Tables are numbered 0 to 14;
// higher numbers are ignored, negative ones rejected.
void readHDataSet(std::FILE* in) {
    int h = 0;
    if (!readDataSetNumber(in, 'H', " %d ", &h)) return;
    if (h > LastHTable) return;  // not a data set: its values are scanned as text
    if (h < 0) fatalError(1, "Input error for H %d in control\nH data sets are numbered 0 to %d\n", h, LastHTable);
    HRecord& r = HRecords[h];
    int count = 0;
    readInt(in, "%d", &count);
    if (count > HPointCapacity) fatalError(1, "Input error for H %d in control\nData points must not exceed 20\n", h);
    if (count < 0) fatalError(1, "Input error for H %d in control\n", h);
    r.count = count;
    for (int p = 0; p < count; ++p) {
        HPoint& point = r.points[p];
        scanControl(in, "%lf %d %d", &point.value, &point.code1, &point.code2);
        if (point.code1 < 0 || point.code1 > MaxHCode || point.code2 < 0 || point.code2 > MaxHCode)
            fatalError(1, "Input error for H %d in control\n", h);
    }
}

void readLDataSet(std::FILE* in) {
    int count = 0;
    if (!readDataSetNumber(in, 'L', "%d", &count)) return;
    if (count < 0 || count > ContourLevelCapacity)
        fatalError(1, "Input error for L in control\nThe number of contour levels must be 0 to %d, not %d\n",
                   ContourLevelCapacity, count);
    NoContourLevels = count;
    for (int i = 0; i < count; ++i) readDouble(in, "%lf", &ContourLevels[i]);
}

// B kind i1 i2 j1 j2 (second pass): an index block; kind 0 is the whole grid.
void readBDataSet(std::FILE* in) {
    int kind = 0, i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    if (!readDataSetNumber(in, 'B', " %d", &kind)) return;
    scanControl(in, " %d %d %d %d", &i1, &i2, &j1, &j2);
    if (kind == 0) {
        i1 = 2;
        i2 = G1;
        j1 = 2;
        j2 = G1_2;
    }
    if (kind < 0 || kind > LastBKind || i1 > G1 || i2 <= 1 || j1 > G1_2 || j2 <= 1 || j1 > j2 || i1 > i2)
        fatalError(1, "Input error for B in control");
    if (BlockOutCount + 1 >= BlockOutCapacity)
        fatalError(1, "Input error for B in control\nData sets must not exceed %d\n", BlockOutCapacity);
    BlockOutTable[++BlockOutCount] = {kind, i1, i2, j1, j2};
}

void setSizeLetterDefaults() {
    applyDefaults(sizeLetterParams());
    clearTable(NFractions);
    NFractions[0][1] = 1.0;
    for (MInflowRecord& r : M_5) {
        r = MInflowRecord{};
        std::fill(std::begin(r.runningNumber), std::end(r.runningNumber), -1);
    }
    clearTable(HRecords);
    setDefaultH14();
    clearTable(BlockOutTable);
    BlockOutCount = -1;
}

void listSizeLetterParams(std::vector<ParamRef>& out) {
    out.insert(out.end(), sizeLetterParams().begin(), sizeLetterParams().end());
}
