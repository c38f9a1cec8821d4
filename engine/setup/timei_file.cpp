// The time series file "timei" of a transient case: time-dependent
// discharges, water levels, inflow concentrations, values for the M data sets,
// wind, irradiance, the times of the restart saves and the monitoring output
// requests.
//
// The file is a stream of data sets. One of the capitals A C D H I J M N O Q
// starts a data set whose numbers follow in free format; every other character
// between data sets is skipped, so a file may hold comments without these
// capitals. The reader never ends the process for a fault of the file: it
// stops at the first error, logs it and returns its code, and the callers
// decide whether the run goes on.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/platform/c_locale.h"
#include <sys/stat.h>

#include <cstring>

#include "engine/setup/case_files.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/run_state.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/timei_series.h"
#include "engine/state/timeo_requests.h"

namespace {

// Error codes of the reader (0 is success).
enum Code {
    Ok = 0,
    RequestHeader = 1,        // O: unreadable time or count, or more than 25 items
    RequestNegativeTime = 2,
    RequestTimeFalls = 3,
    RequestItemValue = 4,     // O item without its integer, or a negative one
    RequestItemLetter = 5,
    RequestItemSecond = 6,    // O item 'h'/'z' without second integer, 'c' size out of range
    TooManyRequests = 7,
    RowHeader = 8,            // I, J, M, N, D: too few leading numbers or a negative time
    TimeFalls = 9,
    NotEnoughNumbers = 10,    // N, M: a discharge or M value missing
    TooManyRows = 11,
    Wind = 12,                // wind missing, or a negative time step
    Irradiance = 13,
    Extra = 14,               // extra value or reference level missing
    TimeMismatch = 15,
    NoSeriesArrays = 16,      // the rows are not allocated (not a transient case)
    RequestComponent = 17,
    RepeatRoom = 18,          // the repeated series does not fit into the rows
    ConcentrationRoom = 19,   // inflow groups x sizes exceed a row's concentration slots
    CConcentration = 20,
    Unreadable = 21,          // the file exists but cannot be read
    QDischarge = 30,
    AlldataTime = 44,
    QTime = 63,
    CTime = 64,
    HRow = 65,
    IConcentration = 101,
    DDischarge = 102,
    JConcentration = 103,
};

constexpr double TimeMatchTolerance = 1e-4;  // seconds
constexpr int ConcentrationSlots = 20;       // values per row of TimeiConc
constexpr int MaxMValues = 20;               // M data sets that count
constexpr int WindValues = 3;
constexpr int Groups = 9;                    // discharges 1..9 of a row
constexpr long long CharactersPerRow = 3000; // the scan gives up after this many skipped characters per row of F 81

bool isTransient() { return F17 > 1e-8; }

bool anyQDataSet(std::initializer_list<int> kinds) {
    for (int r = 0; r < NoQRecords && r < QRecordCapacity; ++r)
        for (int kind : kinds)
            if (QRecords[r].n == kind) return true;
    return false;
}

// What the rest of the case says about the optional parts of the rows, taken
// once before reading.
struct Layout {
    int nsed = 0;
    int inflowGroups = 0;  // groups 1..9 of type 1 that hold faces, counted in order of group number
    bool concentrations = false;
    bool wind = false;
    bool irradiance = false;
    bool extra = false;
    bool referenceLevel = false;
    int mValues = 0;

    static Layout ofCase() {
        Layout l;
        l.nsed = std::max(F79_2, 0);
        for (int g = 1; g <= Groups; ++g)
            if (DischargeGroups[g].type == 1 && DischargeGroups[g].surfno > 0) ++l.inflowGroups;
        l.concentrations = FlagTSC > 0;
        l.wind = isTransient() && F52 > 1e-10;
        l.irradiance = anyQDataSet({42, 51, 81, 132, 133, 151, 152, 161, 162, 272, 281, 282, 291, 6100});
        l.extra = anyQDataSet({1060});
        l.referenceLevel = G6 > 0 || G6_3 > 0;
        l.mValues = std::clamp(NoMDataSets, 0, MaxMValues);
        return l;
    }
    // Concentration values of one row: nsed per inflow group; entry
    // g * nsed + s of a row holds size s of inflow group g.
    int concentrationCount() const { return inflowGroups * nsed; }
    bool concentrationsFit() const { return concentrationCount() < ConcentrationSlots; }
};

bool seriesArraysExist() {
    return TimeiTimes && TimeiTimeStep && TimeiLevel1 && TimeiLevel2 && TimeiConc && TimeiWind && TimeiIrradiance &&
           TimeiExtra && TimeiDischarge;
}

// The rows 0..MaxTimeiSteps that the arrays were made with.
long long rowCapacity() { return static_cast<long long>(MaxTimeiSteps) + 1; }

// One row's values as read, before they go into the series.
struct RowValues {
    double time = 0;
    double timeStep = 0;
    double level1 = 0;
    double level2 = 0;
    double discharge[Groups + 1] = {};
    double concentration[ConcentrationSlots] = {};
    double wind[WindValues] = {};
    double irradiance = 0;
    double extra = 0;
};

class TimeiReader {
public:
    TimeiReader(std::FILE* in, const Layout& layout) : in_(in), layout_(layout) {}

    // Reads data sets until the end of the file or the first error.
    int read() {
        if (seriesArraysExist())
            std::fill_n(TimeiConc[0], std::min(layout_.nsed + 1, ConcentrationSlots), 0.0);
        const long long limit = CharactersPerRow * MaxTimeiSteps;
        long long taken = 0;
        int code = Ok;
        int c = 0;
        while (code == Ok && taken < limit && (c = std::fgetc(in_)) != EOF) {
            ++taken;
            code = dataSet(c);
        }
        if (code == Ok && std::ferror(in_)) return Unreadable;
        if (code == Ok && taken >= limit && std::fgetc(in_) != EOF)
            zlog("Stopped reading the timei file after %lld characters between data sets; "
                 "the rest of the file was not read. Increase F 81 to read on\n",
                 taken);
        return code;
    }

private:
    std::FILE* in_;
    const Layout& layout_;
    int dqRows_ = 0;             // D and Q rows
    int cRows_ = 0;
    int mRows_ = 0;
    bool dMode_ = false;         // the D rows give the times of the rows
    bool dSeen_ = false;
    bool otherRowsCounted_ = false;  // a row of another kind than M raised TimeiCount

    int dataSet(int c) {
        switch (c) {
            case 'A': return alldataTime();
            case 'C': return cRow();
            case 'D': return dRow();
            case 'H': return hRow();
            case 'I': return iRow();
            case 'J': return jRow();
            case 'M': return mRow();
            case 'N': return nRow();
            case 'O': return request();
            case 'Q': return qRow();
            default: return Ok;
        }
    }

    // A value that is not a finite number is reported with its line.
    bool number(double& v) { return scanNumbers(in_, "timei", "%lf", &v) == 1; }
    bool integer(int& v) { return std::fscanf(in_, "%d", &v) == 1; }

    // Reads `count` numbers; false at the first one missing.
    bool numbers(double* v, int count) {
        for (int k = 0; k < count; ++k)
            if (!number(v[k])) return false;
        return true;
    }

    // The concentrations of a row into entries g * nsed + s, each times
    // `factor`[s] when given.
    int concentrations(RowValues& row, int missing, const double* factor = nullptr) {
        if (!layout_.concentrationsFit()) return ConcentrationRoom;
        for (int g = 0; g < layout_.inflowGroups; ++g)
            for (int s = 1; s <= layout_.nsed; ++s) {
                double v;
                if (!number(v)) return missing;
                row.concentration[g * layout_.nsed + s] = factor ? v * factor[s] : v;
            }
        return Ok;
    }

    int mValues(RowValues& row, int missing) {
        return numbers(row.concentration, layout_.mValues) ? Ok : missing;
    }

    int wind(RowValues& row) { return layout_.wind && !numbers(row.wind, WindValues) ? Wind : Ok; }
    int irradiance(RowValues& row) { return layout_.irradiance && !number(row.irradiance) ? Irradiance : Ok; }
    int extra(RowValues& row) { return layout_.extra && !number(row.extra) ? Extra : Ok; }
    int referenceLevel(RowValues& row) { return layout_.referenceLevel && !number(row.level2) ? Extra : Ok; }

    // Times of appended rows must not fall (equal times are accepted).
    int appendedTimeHolds(double time) const {
        return TimeiCount > 0 && time < TimeiTimes[TimeiCount - 1] ? TimeFalls : Ok;
    }

    // A row that completes an existing row must give that row's time.
    static int matchesRow(int row, double time) {
        if (row >= TimeiCount) return TimeMismatch;
        return std::fabs(time - TimeiTimes[row]) > TimeMatchTolerance ? TimeMismatch : Ok;
    }

    // A row's counter after the row: beyond F 81 the reading stops.
    static int counted(int rows) { return rows > MaxTimeiSteps ? TooManyRows : Ok; }

    // The next appended row (H, I, J, N and D rows in D mode), -1 when the
    // rows are full.
    int appendRow() {
        if (TimeiCount >= rowCapacity()) return -1;
        otherRowsCounted_ = true;
        return TimeiCount;
    }

    static void writeConcentrations(int row, const RowValues& v, int count) {
        for (int k = 1; k <= count && k < ConcentrationSlots; ++k) TimeiConc[row][k] = v.concentration[k];
    }
    static void writeMValues(int row, const RowValues& v, int count) {
        for (int k = 0; k < count; ++k) TimeiConc[row][k] = v.concentration[k];
    }
    static void writeWind(int row, const RowValues& v) {
        for (int k = 0; k < WindValues; ++k) TimeiWind[row][k] = v.wind[k];
    }

    // -----------------------------------------------------------------------
    // The data sets.

    // A time: a moment at which the sediment loop saves "alldata".
    int alldataTime() {
        double t;
        if (!number(t) || AlldataTimesCount >= MaxAlldataTimes) return AlldataTime;
        AlldataTimes[AlldataTimesCount++] = t;
        return Ok;
    }

    // H time level1 level2
    int hRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        if (!number(v.time) || !number(v.level1) || !number(v.level2) || v.time < 0) return HRow;
        if (int code = appendedTimeHolds(v.time)) return code;
        const int row = appendRow();
        if (row < 0) return TooManyRows;
        TimeiTimes[row] = v.time;
        TimeiLevel1[row] = v.level1;
        TimeiLevel2[row] = v.level2;
        TimeiTimeStepGiven = 0;
        return counted(++TimeiCount);
    }

    // I time q1 q2 level1 level2 [concentrations] [wind] [irradiance]
    int iRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        double head[5];
        if (!numbers(head, 5) || head[0] < 0) return RowHeader;
        v.time = head[0];
        if (int code = appendedTimeHolds(v.time)) return code;
        if (layout_.concentrations)
            if (int code = concentrations(v, IConcentration, G51)) return code;
        if (int code = wind(v)) return code;
        if (int code = irradiance(v)) return code;
        const int row = appendRow();
        if (row < 0) return TooManyRows;
        TimeiTimes[row] = v.time;
        TimeiDischarge[row][1] = head[1];
        TimeiDischarge[row][2] = head[2];
        TimeiLevel1[row] = head[3];
        TimeiLevel2[row] = head[4];
        if (layout_.concentrations) writeConcentrations(row, v, layout_.concentrationCount());
        if (layout_.wind) writeWind(row, v);
        if (layout_.irradiance) TimeiIrradiance[row] = v.irradiance;
        TimeiTimeStepGiven = 0;
        if (TimeSeriesOn == 0 && head[1] > 0) TimeSeriesOn = 1;
        return counted(++TimeiCount);
    }

    // J time q1 q2 level1 level2 timestep [concentrations] [irradiance] [extra]
    int jRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        double head[6];
        if (!numbers(head, 6) || head[0] < 0) return RowHeader;
        v.time = head[0];
        if (int code = appendedTimeHolds(v.time)) return code;
        if (head[5] < 0) return Wind;
        if (layout_.concentrations)
            if (int code = concentrations(v, JConcentration)) return code;
        if (int code = irradiance(v)) return code;
        if (int code = extra(v)) return code;
        const int row = appendRow();
        if (row < 0) return TooManyRows;
        TimeiTimes[row] = v.time;
        TimeiDischarge[row][1] = head[1];
        TimeiDischarge[row][2] = head[2];
        TimeiLevel1[row] = head[3];
        TimeiLevel2[row] = head[4];
        TimeiTimeStep[row] = head[5];
        if (layout_.concentrations) writeConcentrations(row, v, layout_.concentrationCount());
        if (layout_.irradiance) TimeiIrradiance[row] = v.irradiance;
        if (layout_.extra) TimeiExtra[row] = v.extra;
        TimeiTimeStepGiven = 1;
        return counted(++TimeiCount);
    }

    // N time timestep q1..q9 [level2] [wind] [M values] [irradiance] [extra]
    int nRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        if (!number(v.time) || !number(v.timeStep) || v.time < 0) return RowHeader;
        if (int code = appendedTimeHolds(v.time)) return code;
        if (v.timeStep < 0) return Wind;
        if (!numbers(v.discharge + 1, Groups)) return NotEnoughNumbers;
        if (int code = referenceLevel(v)) return code;
        if (int code = wind(v)) return code;
        if (int code = mValues(v, NotEnoughNumbers)) return code;
        if (int code = irradiance(v)) return code;
        if (int code = extra(v)) return code;
        const int row = appendRow();
        if (row < 0) return TooManyRows;
        TimeiTimes[row] = v.time;
        TimeiTimeStep[row] = v.timeStep;
        for (int g = 1; g <= Groups; ++g) TimeiDischarge[row][g] = v.discharge[g];
        if (layout_.referenceLevel) TimeiLevel2[row] = v.level2;
        if (layout_.wind) writeWind(row, v);
        writeMValues(row, v, layout_.mValues);
        if (layout_.irradiance) TimeiIrradiance[row] = v.irradiance;
        if (layout_.extra) TimeiExtra[row] = v.extra;
        TimeiTimeStepGiven = 1;
        if (isTransient()) TimeSeriesOn = 1;
        return counted(++TimeiCount);
    }

    // M time timestep [wind] [M values] [irradiance] [extra]: row m of the M
    // rows. While the series holds M rows alone, they are its rows.
    int mRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        if (!number(v.time) || !number(v.timeStep) || v.time < 0) return RowHeader;
        if (v.timeStep < 0) return Wind;
        if (int code = wind(v)) return code;
        if (int code = mValues(v, NotEnoughNumbers)) return code;
        if (int code = irradiance(v)) return code;
        if (int code = extra(v)) return code;
        const int row = mRows_;
        if (row >= rowCapacity()) return TooManyRows;
        TimeiTimes[row] = v.time;
        TimeiTimeStep[row] = v.timeStep;
        if (layout_.wind) writeWind(row, v);
        writeMValues(row, v, layout_.mValues);
        if (layout_.irradiance) TimeiIrradiance[row] = v.irradiance;
        if (layout_.extra) TimeiExtra[row] = v.extra;
        TimeiTimeStepGiven = 1;
        ++mRows_;
        if (!otherRowsCounted_) TimeiCount = mRows_;
        return counted(mRows_);
    }

    // D time q1..q9 [level2]: the discharges of row d. A file whose first
    // row is a D row gives its times by D rows (D mode).
    int dRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        if (!number(v.time)) return RowHeader;
        if (!dSeen_) dMode_ = TimeiCount == 0;
        dSeen_ = true;
        const int row = dqRows_;
        if (row >= rowCapacity()) return TooManyRows;
        if (!dMode_)
            if (int code = matchesRow(row, v.time)) return code;
        if (!numbers(v.discharge + 1, Groups)) return DDischarge;
        if (int code = referenceLevel(v)) return code;
        if (dMode_) {
            if (appendRow() != row) return TimeMismatch;  // other rows came between the D rows
            TimeiTimes[row] = v.time;
        }
        for (int g = 1; g <= Groups; ++g) TimeiDischarge[row][g] = v.discharge[g];
        if (layout_.referenceLevel) TimeiLevel2[row] = v.level2;
        if (dMode_) ++TimeiCount;
        if (isTransient()) TimeSeriesOn = 1;
        return counted(++dqRows_);
    }

    // Q time q1..q9: the discharges of row d (shared with the D rows).
    int qRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        if (!number(v.time)) return QTime;
        const int row = dqRows_;
        if (int code = matchesRow(row, v.time)) return code;
        if (!numbers(v.discharge + 1, Groups)) return QDischarge;
        for (int g = 1; g <= Groups; ++g) TimeiDischarge[row][g] = v.discharge[g];
        if (isTransient()) TimeSeriesOn = 1;
        return counted(++dqRows_);
    }

    // C time [concentrations]: the concentrations of row c, whatever F 37 says.
    int cRow() {
        if (!seriesArraysExist()) return NoSeriesArrays;
        RowValues v;
        if (!number(v.time) || v.time < 0) return CTime;
        const int row = cRows_;
        if (int code = matchesRow(row, v.time)) return code;
        if (int code = concentrations(v, CConcentration)) return code;
        writeConcentrations(row, v, layout_.concentrationCount());
        return counted(++cRows_);
    }

    // O time count item...: a monitoring request.
    static bool acceptedItem(char c) {
        return (c >= 'a' && c <= 'i') || c == 'k' || (c >= 'm' && c <= 'z') || c == 'Q';
    }

    int request() {
        if (TimeoCount >= MaxTimeoRequests) return TooManyRequests;
        double time;
        int count;
        if (!number(time) || !integer(count) || count < 0 || count > MaxTimeoItems) return RequestHeader;
        if (time < 0) return RequestNegativeTime;
        if (TimeoCount > 0 && time < TimeoRequests[TimeoCount - 1].time) return RequestTimeFalls;
        TimeoRequest r;
        clearTimeoRequest(r);
        r.time = time;
        r.count = count;
        for (int n = 0; n < count; ++n) {
            char letter;
            if (std::fscanf(in_, " %c", &letter) != 1) return RequestItemValue;
            if (!acceptedItem(letter)) return RequestItemLetter;
            int value;
            if (!integer(value) || value < 0) return RequestItemValue;
            r.letter[n] = letter;
            r.value[n] = value;
            int extra;
            switch (letter) {
                case 'h':
                case 'z':
                    if (!integer(extra)) return RequestItemSecond;
                    r.valueCopy[n] = value;
                    r.second[n] = extra;
                    break;
                case 'c':
                    if (!integer(extra) || extra < 0 || extra > layout_.nsed) return RequestItemSecond;
                    r.index[n] = extra;
                    break;
                case 'q':
                    if (!integer(extra) || extra < 0 || extra >= F50) return RequestComponent;
                    r.index[n] = extra;
                    break;
                default: break;
            }
        }
        TimeoRequests[TimeoCount++] = r;
        return Ok;
    }
};

// ---------------------------------------------------------------------------
// After the reading.

long long repeatedRows() { return static_cast<long long>(TimeiCount) * (static_cast<long long>(TimeiRepeats) + 1); }

bool repetitionFits() { return repeatedRows() <= rowCapacity(); }

void copyRow(int from, int to) {
    TimeiTimes[to] = TimeiTimes[from];
    TimeiTimeStep[to] = TimeiTimeStep[from];
    TimeiLevel1[to] = TimeiLevel1[from];
    TimeiLevel2[to] = TimeiLevel2[from];
    std::copy_n(TimeiConc[from], ConcentrationSlots, TimeiConc[to]);
    std::copy_n(TimeiWind[from], WindValues, TimeiWind[to]);
    TimeiIrradiance[to] = TimeiIrradiance[from];
    TimeiExtra[to] = TimeiExtra[from];
    std::copy_n(TimeiDischarge[from], Groups + 1, TimeiDischarge[to]);
}

// F 547: the series again and again, each copy shifted by one period, the
// span of the series plus its first interval (so a series that does not start
// at 0 keeps its spacing).
void repeatSeries() {
    const int n = TimeiCount;
    if (TimeiRepeats <= 0 || n == 0 || !seriesArraysExist() || !repetitionFits()) return;
    if (n < 2) {
        zlog("A time series of one row is constant; F 547 does not repeat it\n");
        return;
    }
    const double period = (TimeiTimes[n - 1] - TimeiTimes[0]) + (TimeiTimes[1] - TimeiTimes[0]);
    for (int j = 1; j <= TimeiRepeats; ++j)
        for (int k = 0; k < n; ++k) {
            const int row = j * n + k;
            copyRow(k, row);
            TimeiTimes[row] = TimeiTimes[k] + j * period;
        }
    TimeiCount = n * (TimeiRepeats + 1);
}

// "timei.out": the series as read, for checking a case (debug letter D).
void writeEcho(const Layout& layout) {
    if (F1 != 'D' || !seriesArraysExist()) return;
    // A file that cannot be written is reported and counted as lost output.
    CheckedFile file("timei.out");
    std::FILE* out = file.get();
    if (!out) return;
    std::fputs("Time q1 q2 q3 h1 h2 c0\n", out);
    const int sizes = std::min(layout.nsed, ConcentrationSlots - 1);
    for (int row = 0; row < TimeiCount && row < rowCapacity(); ++row) {
        std::fprintf(out, "%lf %lf %lf %lf %lf ", TimeiTimes[row], TimeiDischarge[row][1], TimeiDischarge[row][2],
                     TimeiLevel1[row], TimeiLevel2[row]);
        if (FlagTSC > 0)
            for (int s = 1; s <= sizes; ++s) std::fprintf(out, "%lg ", TimeiConc[row][s]);
        std::fputs("\n", out);
    }
    file.finish();
}

void logCodeMessage(int code, const Layout& layout) {
    const char* concentrationLine =
        "The number of floats should be %d * %d (sediment sizes * number of inflow groups)\n";
    switch (code) {
        case RowHeader: zlog("Have not read five floats on the I data set, or the time is negative\n"); break;
        case TimeFalls: zlog("The times on the data set are not in increasing order\n"); break;
        case NotEnoughNumbers: zlog("Not read enough numbers on the data set\n"); break;
        case TooManyRows:
            zlog("Too many time steps given in the timei file. Use F 81 in the control file or increase its "
                 "existing value");
            break;
        case Wind: zlog("Have not read three wind parameters on the I data set\n"); break;
        case Irradiance: zlog("Have not read irradiance parameter on the I data set\n"); break;
        case TimeMismatch: zlog("The times on the I/J and D data sets are not the same\n"); break;
        case NoSeriesArrays:
            zlog("The time series has no rows to fill: its arrays are made only in a transient case "
                 "(F 17 above 1e-8)\n");
            break;
        case RepeatRoom:
            zlog("The time series of %d rows repeated %d times (F 547) needs %lld rows, and F 81 gives room "
                 "for %lld. Increase F 81 to at least %lld\n",
                 TimeiCount, TimeiRepeats, repeatedRows(), rowCapacity(), repeatedRows() - 1);
            break;
        case ConcentrationRoom:
            zlog("Too many concentrations on one row: %d inflow groups * %d sediment sizes; a row holds at "
                 "most %d\n",
                 layout.inflowGroups, layout.nsed, ConcentrationSlots - 1);
            break;
        case CConcentration: zlog("Not read enough concentration numbers on the C data set\n"); break;
        case Unreadable: zlog("The timei file cannot be read\n"); break;
        case QDischarge: zlog("Not read enough discharge numbers on the Q data set\n"); break;
        case QTime: zlog("Have not read time step on the Q data set\n"); break;
        case CTime: zlog("Have not read time step on the C data set\n"); break;
        case HRow: zlog("Have not read three numbers on the H data set\n"); break;
        case IConcentration:
            zlog("Not read enough sediment concentrations on the I data set\n");
            zlog(concentrationLine, layout.nsed, layout.inflowGroups);
            break;
        case DDischarge: zlog("Have not read 9 discharges on the D data set\n"); break;
        case JConcentration:
            zlog("Not read enough sediment concentrations on the J data set\n");
            zlog(concentrationLine, layout.nsed, layout.inflowGroups);
            break;
        default: break;
    }
}

// The error in "zidido" and the status line, then the rows read so far.
void reportError(int code, const Layout& layout) {
    zlog("Error in timei file: code %d\n", code);
    logCodeMessage(code, layout);
    if (code == TooManyRows)
        setStatusText("Error in 'timei': use F 81 or increase its value");
    else
        setStatusTextF("Error in 'timei' file: code %d ", code);
    std::string rows;
    char buffer[64];
    const int count = seriesArraysExist() ? static_cast<int>(std::min<long long>(TimeiCount, rowCapacity())) : 0;
    for (int row = 0; row < count; ++row) {
        std::snprintf(buffer, sizeof buffer, "%lf ", TimeiTimes[row]);
        rows += buffer;
        for (int g = 1; g <= Groups; ++g) {
            std::snprintf(buffer, sizeof buffer, " %lf", TimeiDischarge[row][g]);
            rows += buffer;
        }
        rows += '\n';
    }
    zlog("Have read %d data sets from timei file: \n%s", TimeiCount, rows.c_str());
}

}  // namespace

int readTimei() {
    CLocaleScope cLocale;
    TimeiCount = 0;
    TimeoCount = 0;
    AlldataTimesCount = 0;  // each reading gives the whole list again
    std::FILE* in = std::fopen("timei", "r");
    // A folder named "timei" opens and fails at its first read; a file
    // without read permission does not open: both are said as such.
    struct stat info {};
    const bool folder = in && fstat(fileno(in), &info) == 0 && S_ISDIR(info.st_mode);
    if (!in || folder) {
        const int why = folder ? EISDIR : errno;
        if (in) std::fclose(in);
        if (why == ENOENT) {
            setStatusText("have not used 'timei' file ");
            return 0;
        }
        zlog("Error in timei file: 'timei' cannot be read: %s\n", std::strerror(why));
        setStatusTextF("Error in 'timei' file: %s ", std::strerror(why));
        return Unreadable;
    }
    const Layout layout = Layout::ofCase();
    int code = TimeiReader(in, layout).read();
    std::fclose(in);
    if (code == Ok && TimeiRepeats > 0 && !repetitionFits()) code = RepeatRoom;
    if (code != Ok) reportError(code, layout);
    repeatSeries();
    writeEcho(layout);
    return code;
}
