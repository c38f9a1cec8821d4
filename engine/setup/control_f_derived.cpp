// The F data sets that do something with their values beyond keeping them:
// the run-choice and run-option letters, derived values, copies into other
// parameters, flags that record a data set was read, and the data sets that
// fill arrays element by element.
#include <omp.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/platform/thread_start.h"
#include "engine/setup/control_f_rows.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/control_value_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"

namespace {

// The team size the thread runtime offers before this reader first changes
// it. Taken once at program start, so that a second F 206 line, or a second
// run of the program, is capped by the machine and not by an earlier F 206.
const int RuntimeMaxThreads = omp_get_max_threads();
const int RuntimeDynamic = omp_get_dynamic();

// Only positions 0 to 9 of F 2 run. A sequence written on beyond them (the
// letters of its first word after the ninth) would lose its last jobs, a
// closing M or J among them, and end as if it had done them: it is refused.
// Text after the sequence, past a blank, is a comment and stays allowed.
void refuseLettersBeyondTheNinth() {
    int start = 0;
    while (start < RunChoiceSize - 1 && RunChoice[start] == ' ') ++start;
    int end = start;
    while (end < RunChoiceSize - 1 && RunChoice[end] != ' ' && std::isprint(static_cast<unsigned char>(RunChoice[end])))
        ++end;
    std::string lost;
    for (int k = 10; k < end; ++k)
        if (std::isupper(static_cast<unsigned char>(RunChoice[k]))) lost += RunChoice[k];
    if (lost.empty()) return;
    fatalError(1,
               "Error for F 2 in control: only nine letters run, so \"%s\" after the ninth would never run;\n"
               "split the sequence over F 20 repeats\n",
               lost.c_str());
}

// F 2: the characters after the number up to the line end, at most 20. White
// space of any kind (a tab, a CR) stands as a blank, as between the values of
// every other data set: a tab after the number or between the letters would
// otherwise end the letters there.
void readRunChoice(std::FILE* in, const DataSetRow&) {
    std::memset(RunChoice, ' ', RunChoiceSize - 1);
    RunChoice[RunChoiceSize - 1] = '\0';
    for (int i = 0; i < RunChoiceSize - 1; ++i) {
        const int c = std::fgetc(in);
        if (c == EOF) return;
        const bool blank = c == '\t' || c == '\r' || c == '\v' || c == '\f';
        RunChoice[i] = blank ? ' ' : static_cast<char>(c);
        if (!blank && !std::isprint(c)) break;
    }
    refuseLettersBeyondTheNinth();
}

// F 7: up to eight option letters after the number, up to the line end.
// White space of any kind stands as a blank, as for the letters of F 2: a tab
// before the letters would otherwise end them there.
void readRunOptions(std::FILE* in, const DataSetRow&) {
    std::memset(RunOptions + 1, ' ', 8);
    for (int i = 1; i <= 8; ++i) {
        const int c = std::fgetc(in);
        if (c == EOF) return;
        const bool blank = c == '\t' || c == '\r' || c == '\v' || c == '\f';
        RunOptions[i] = blank ? ' ' : static_cast<char>(c);
        if (blank) continue;
        switch (c) {
            case 'B': F182 = 1; break;
            case 'E': F550 = 1; break;
            case 'P': F7PG = 1; break;
            case 'G': F7PG = 2; break;
            case 'S':
            case 'F':
                fatalError(-1,
                           "Error for F 7 data set in control file\n"
                           "Use 10 spaces after the letters on the F 7 data set\n");
            default: break;
        }
        if (!std::isprint(c)) return;
    }
}

void setF64flag() {
    const bool noFlag = F64 == 3 || F64 == 4 || F64 == 8 || (F64 >= 10 && F64 <= 13) || F64 == 33 ||
                        F64 == 38 || F64 > 99;
    F64flag = noFlag ? 0 : 1;
}

void setF101Smallest() {
    F101[0] = 1000000;
    bool any = false;
    for (int k = 1; k <= 4; ++k)
        if (F101[k] > 0 && (!any || F101[k] < F101[0])) {
            F101[0] = F101[k];
            any = true;
        }
}

void setUpThreads() {
    zlog("Max. number of threads: %d, value F 206: %d\n", RuntimeMaxThreads, F206);
    F206 = std::min(F206, RuntimeMaxThreads);
    useCaseThreadSettings();
}

void setLameConstants() {
    const double e = F247, nu = F247_2;
    LameMu = e / (2 * (1 + nu));
    LameLambda = e * nu / ((1 + nu) * (1 - 2 * nu));
}

void setF36Options() {
    if (surfaceTrackingAlgorithm()) F181 = 1;
    // F 36 1 follows the pressure the top cells carry: the water-surface
    // condition would hold it at the hydrostatic value, and the change put on
    // the upstream corners alone left a sawtooth along the channel. A zigzag
    // of the corner levels leaves every column's mean level, and so its
    // pressure, unchanged: nothing in the change itself takes it out, and on
    // the 200 m example channel one grew to centimetres without a light
    // smoothing of the levels (F 154 1 0.1), which leaves a plane as it is.
    if (F36 == 1) F357 = -1, F179 = 0, F154 = 1, F154_2 = 0.1;
    if (F36 == 11) F157 = 30;
}

void setF63Schemes() {
    if (F63 == 1) K6[8] = K6[9] = 1;
    if (FlagTSC > 0) F63copy = F63;
}

void nameTemperature() {
    if (F67 != 1) return;
    std::snprintf(ScalarNames[0], sizeof ScalarNames[0], "%s", "Temperature        ");
    F50 = std::max(F50, 1);
}

// --- Indexed data sets: the values on the line choose the element.

// Reads the row's format into scratch values and checks them with the row's
// count, bounds and message.
void readScratch(std::FILE* in, const DataSetRow& row, std::vector<ParamRef> scratch) {
    DataSetRow r{row.letter, row.number, row.format, row.count, std::move(scratch), row.bounds, row.messageLineEnd};
    r.message = row.message;
    readCheckedDataSet(in, r);
}

// F 30: six values, each checked right after its read.
void readF30(std::FILE* in, const DataSetRow& row) {
    bool warned = false;
    for (int k = 0; k < F30Size; ++k) {
        if (scanInto(in, row.format, {row.params[k]}) < 1 && !warned) {
            warnUnreadValues(row);
            warned = true;
        }
        if (!row.bounds[k].holds(row.params[k].value())) reportDataSetError(row);
    }
}

void readF131(std::FILE* in, const DataSetRow&) {
    int index = 0;
    double cohesion = 0;
    if (scanInto(in, "%d", {pInt(index, 0, "index")}) != 1 || index < 1 || index >= F131Size)
        fatalError(1, "Error for F 131 in control - index\n");
    if (scanInto(in, "%lf", {pDbl(cohesion, 0, "cohesion")}) != 1 || cohesion < 0)
        fatalError(1, "Error for F 131 in control - negative cohesion\n");
    F131_3[index] = cohesion;
}

}  // namespace

// Also asked by the discharge editor, for the values typed into it.
std::string f237Refusal(int group, double discharge) {
    for (const std::string& refused :
         {controlValueRefusal('F', 237, 1, group), controlValueRefusal('F', 237, 2, discharge)})
        if (!refused.empty()) return refused;
    if (discharge < 1e-20) {
        char text[80];
        std::snprintf(text, sizeof text, "Error for F 237, group %d: discharge is too low", group);
        return text;
    }
    // No river carries more than a few 100,000 m3/s; a larger value is a
    // typing fault, and 1e308 m3/s became an infinite discharge in l/s that
    // ended the flow computation.
    if (discharge > MaxGroupDischarge) {
        char text[160];
        std::snprintf(text, sizeof text, "Error for F 237, group %d: a discharge of %g m3/s is beyond any river (at "
                      "most %g m3/s)", group, discharge, MaxGroupDischarge);
        return text;
    }
    return {};
}

namespace {

void readF237(std::FILE* in, const DataSetRow& row) {
    int group = 0;
    double discharge = 0;
    readScratch(in, row, {pInt(group, 0, "group"), pDbl(discharge, 0, "discharge")});
    const std::string refused = f237Refusal(group, discharge);
    if (!refused.empty()) fatalError(1, "%s\n", refused.c_str());
    F237[group] = discharge;
}

// F 263, F 317 and F 318: an index and an integer value.
template <int* Array>
void readIndexedInt(std::FILE* in, const DataSetRow& row) {
    int index = 0, value = 0;
    readScratch(in, row, {pInt(index, 0, "index"), pInt(value, 0, "value")});
    Array[index] = value;
}

void readF337(std::FILE* in, const DataSetRow&) {
    // Checked once the whole file is read, wherever F 308 stands.
    deferCrossCheck(&F337, [](const void*, int) {
        if (F308 == 0)
            fatalError(-1,
                       "Error in control file. The F 337 data set can only be used\n"
                       "when preceded by an F 308 (MPI) data set\n\n");
    });
    int block = 0, group = 0;
    double discharge = 0;
    const int n = scanInto(in, "%d %d %lf",
                           {pInt(block, 0, "block"), pInt(group, 0, "group"), pDbl(discharge, 0, "discharge")});
    if (n != 3) fatalError(1, "Error for F 337 in control: have not read three numbers\n");
    if (group < 1 || group > 9) fatalError(1, "Error for F 337 in control: 2nd integer not between 1 and 9\n");
    // The table has a row per block 0..98; a block beyond it cannot be kept.
    if (block < 0 || block >= F337Rows)
        fatalError(1, "Error for F 337 in control: 1st integer not between 0 and %d\n", F337Rows - 1);
    if (discharge < 0)
        fatalError(1, "Error for F 337, group %d, block %d: discharge is too low\n", group, block);
    F337[block][group] = discharge;
}

// F 329: up to 20 flags; the first value that is not a flag ends the list.
void readOutputFlags(std::FILE* in, const DataSetRow&) {
    int stored = 0;
    const ListEndsAtText list;
    for (int i = 0; i < OutputFlagsSize; ++i) {
        int v = 0;
        if (scanInto(in, "%d", {pInt(v, 0, "flag")}) != 1 || v < 0 || v > 199) break;
        OutputFlags[i] = v;
        ++stored;
    }
    zlog("Have read %d integers from the F 329 data set\n", stored);
}

void readF330(std::FILE* in, const DataSetRow&) {
    if (scanInto(in, "%d", {PINT(F330, 0)}) != 1 || F330 < 1 || F330 > F330Size)
        fatalError(1, "Error for F 330 in control - first integer\n");
    for (int k = 0; k < F330; ++k) {
        const int n = scanInto(in, "%lf %lf", {pDbl(F330_3[k], 0, ""), pDbl(F330_4[k], 0, "")});
        if (n != 2 || F330_3[k] < 0 || F330_4[k] < 0 || F330_4[k] > 1e8)
            fatalError(1, "Error for F 330 in control, %d parameter\n", k);
    }
}

void readF507(std::FILE* in, const DataSetRow&) {
    for (int j = 1; j < F507Size; ++j)
        if (scanInto(in, "%lf", {pDbl(F507[j], 1.0, "")}) != 1)
            fatalError(1, "Error for F 507 in control, j=%d\n", j);
}

std::vector<ParamRef> intElements(const char* name, int* array, int first, int last, int def) {
    std::vector<ParamRef> out;
    for (int i = first; i <= last; ++i) out.push_back(pInt(array[i], def, elementName(name, i)));
    return out;
}

std::vector<ParamRef> dblElements(const char* name, double* array, int first, int last, double def) {
    std::vector<ParamRef> out;
    for (int i = first; i <= last; ++i) out.push_back(pDbl(array[i], def, elementName(name, i)));
    return out;
}

std::vector<ParamRef> f337Elements() {
    std::vector<ParamRef> out;
    for (int b = 0; b < F337Rows; ++b)
        for (int g = 1; g <= 9; ++g) out.push_back(pDbl(F337[b][g], 0, elementName("F337", b, g)));
    return out;
}

std::vector<ParamRef> f330Elements() {
    std::vector<ParamRef> out{PINT(F330, 0)};
    for (int k = 0; k < F330Size; ++k) {
        out.push_back(pDbl(F330_3[k], 0, elementName("F330_3", k)));
        out.push_back(pDbl(F330_4[k], 0, elementName("F330_4", k)));
    }
    return out;
}

std::vector<ParamRef> outputFlagElements() {
    std::vector<ParamRef> out;
    for (int i = 0; i < OutputFlagsSize; ++i) out.push_back(pInt(OutputFlags[i], i < 2 ? 1 : 0, elementName("OutputFlags", i)));
    return out;
}

DataSetRow with(DataSetRow row, void (*after)()) {
    row.after = after;
    return row;
}

DataSetRow withReader(DataSetRow row, void (*reader)(std::FILE*, const DataSetRow&)) {
    row.reader = reader;
    return row;
}

DataSetRow withMessage(DataSetRow row, const char* message) {
    row.message = message;
    return row;
}

}  // namespace

void restoreStartThreadSettings() {
    omp_set_num_threads(RuntimeMaxThreads);
    omp_set_dynamic(RuntimeDynamic);
}

void addDerivingFRows(std::vector<DataSetRow>& rows) {
    DataSetRow f33 = fRow(33, "%lf %d", 2, {PDBL(F17, 1e-20), PINT(F33_2, 1)}, {atLeast(1e-20), atLeast(0)}, NoLineEnd);
    f33.boundsFirst = true;
    f33.countMessage = "Two numbers are required on F 33 data set\n";

    DataSetRow f65 = fRow(65, "%d %d %d %d %d", 5,
                          {PINT(MaxCeller, 50000), PINT(MaxFlater, 80000), PINT(MaxPoints, 50000),
                           PINT(F65_4, 10000), PINT(F65_5, 1000)},
                          {greater(0), greater(5), greater(5)});
    f65.boundsFirst = true;
    f65.message = "Error for F 65 in control: too low numbers";
    f65.countMessage = "Error for F 65 in control: Have only read %d numbers.";
    f65.after = [] {
        F65_4 = std::max(F65_4, 2);
        F65_5 = std::max(F65_5, 2);
    };

    const DataSetRow table[] = {
        // The letter strings.
        withReader(fRow(2, "%c", NoCountCheck, {}, {}), readRunChoice),
        withReader(fRow(7, "%c", NoCountCheck, {PINT(F7PG, 0)}, {}), readRunOptions),

        // Derived values.
        with(fRow(5, "%lf", NoCountCheck, {PDBL(F5, 1.0)}, {}),
             [] { F5 = std::sin(3.1415926535897 * F5 / 180); }),
        with(fRow(64, "%d", 1, {PINT(F64, 11)}, {range(0, 500)}, NoLineEnd), setF64flag),
        f65,
        with(fRow(101, "%d %d %d %d", 4, intElements("F101", F101, 1, 4, 0), {}, NoLineEnd), setF101Smallest),
        with(fRow(111, "%d", 1, {PINT(F111, 0)}, {range(0, 1)}, NoLineEnd), [] { F111 = 0; }),
        with(fRow(206, "%d", 1, {PINT(F206, 0)}, {}, NoLineEnd), setUpThreads),
        with(fRow(247, "%lf %lf", 2, {PDBL(F247, 6.5e7), PDBL(F247_2, 0.4)}, {range(100000, 5e10), range(0, 0.5)}),
             setLameConstants),
        with(fRow(410, "%lf %lf %d", 3, {PDBL(F247, 6.5e7), PDBL(F247_2, 0.4), PINT(F410_3, 0)},
                  {range(100000, 5e10), range(0, 0.5), atLeast(0)}),
             setLameConstants),
        with(fRow(476, "%d", 1, {PINT(F476, 0)}, {atLeast(0)}),
             [] {
                 if (F476 == 2) F476value = 0.085;
                 if (F476 == 3) F476value = 0.47;
             }),
        with(fRow(541, "%lf", 1, {PDBL(F541, 1e20)}, {}), [] { F541 *= 1000; }),

        // Copies into other parameters, and flags that record a data set was read.
        with(fRow(16, "%lf", NoCountCheck, {PDBL(F16, -2)}, {range(-3, 10)}, NoLineEnd), [] { F202_2 = F16; }),
        f33,
        with(fRow(36, "%d", NoCountCheck, {PINT(F36, 0)}, {range(0, 200)}, NoLineEnd), setF36Options),
        with(fRow(41, "%lf", NoCountCheck, {PDBL(F41, 0)}, {range(0, 10000)}, NoLineEnd), [] { F41which = 41; }),
        with(fRow(42, "%lf", NoCountCheck, {PDBL(F42, 0)}, {range(-10000, 10000)}, NoLineEnd), [] { F41which = 42; }),
        with(fRow(375, "%lf", 1, {PDBL(F41, 0)}, {range(0, 10000)}, NoLineEnd), [] { F41which = 375; }),
        with(fRow(51, "%lf", NoCountCheck, {PDBL(F51, 0)}, {absAtMost(2)}, NoLineEnd), [] { F51set = 1; }),
        with(fRow(80, "%lf %lf", 2, {PDBL(F51, 0), PDBL(F80_2, 0)}, {absAtMost(2), atLeast(0)}, NoLineEnd),
             [] { F51set = 1; }),
        with(fRow(63, "%d", NoCountCheck, {PINT(F63, 0)}, {range(0, 100)}, NoLineEnd), setF63Schemes),
        with(fRow(67, "%d", NoCountCheck, {PINT(F67, 0)}, {range(0, 1)}, NoLineEnd), nameTemperature),
        with(fRow(75, "%lf", 1, {PDBL(F75, 0)}, {range(-0.5, 40)}, NoLineEnd), [] { F75set = 1; }),
        with(fRow(86, "%lf", 1, {PDBL(F86, 0.001)}, {range(0, 10)}, NoLineEnd),
             [] {
                 F94_2 = F86;
                 F94 = 0.25 * F86;
             }),
        with(fRow(94, "%lf %lf", 2, {PDBL(F94, -0.001), PDBL(F94_2, 0.01)}, {noBound(), atLeast(0)}, NoLineEnd),
             [] { F86 = F94_2; }),
        with(fRow(93, "%lf", 1, {PDBL(F93, 1)}, {range(0, 1000)}, NoLineEnd), [] { F93set = 1; }),
        with(fRow(95, "%lf %lf", 2, {PDBL(F95, 0.5), PDBL(F95_2, 0.2)}, {atLeast(0), atLeast(0)}, NoLineEnd),
             [] {
                 if (F92 == 0) F92 = 2;
             }),
        // Only 0 to 8 name a form of the face flux: a larger value computed no
        // flux at all, so the faces kept their first values and the run
        // diverged.
        with(fRow(113, "%d", 1, {PINT(F113, 0)}, {range(0, 8)}, NoLineEnd), [] { F113copy = F113; }),
        with(fRow(120, "%d", 1, {PINT(F120, 0)}, {atLeast(0)}, NoLineEnd), [] { F15 = 1000; }),
        with(withMessage(fRow(159, "%d %d %d %d %d", 5,
                              {PINT(F159, 1), PINT(F159_2, 0), PINT(F159_3, 0), PINT(F159_4, 1), PINT(F159_5, 0)},
                              {atLeast(0), atLeast(0), atLeast(0), atLeast(0), atLeast(0)}),
                         "Error for F 159 in control\nDefault F 159: 1 0 0 1 0\n"),
             [] {
                 F159copy2 = F159_2;
                 F159copy5 = F159_5;
             }),
        with(fRow(168, "%d", 1, {PINT(F168, 0)}, {}), [] { F168copy = F168; }),
        with(fRow(245, "%d %d %d", 3, {PINT(F235, 0), PINT(F245_2, 0), PINT(F245_3, 0)}, {}),
             [] {
                 if (F245_3 == 1) F383 = 1;
             }),
        with(fRow(350, "%lf %lf %lf %lf\n", 4, {PDBL(F350, 0), PDBL(F350_2, 0), PDBL(F350_3, 0), PDBL(F350_4, 0)},
                  {atLeast(0), rule([](double v) { return v >= 0 && v <= F350; }), atLeast(0), atLeast(0)}),
             [] { F350set = 1; }),
        with(fRow(356, "%d", 1, {PINT(F356, 0)}, {atLeast(0)}), [] { F356copy = F356; }),
        with(fRow(363, "%lf %lf", 2, {PDBL(F363, 1), PDBL(F363_2, 1)}, {}), [] { F363set = 1; }),
        with(fRow(364, "%lf %lf", 2, {PDBL(F364, 0), PDBL(F364_2, 0)}, {}), [] { F364set = 1; }),
        with(withMessage(fRow(368, "%d %lf %lf %lf %lf %d", 6,
                              {PINT(F368, 2), PDBL(F368_2, 0.001), PDBL(F368_3, 0.1), PDBL(F368_4, 0.2),
                               PDBL(F368_5, 0.3), PINT(F368_6, 4)},
                              {}),
                         "Error for F 368 in control: have not read 6 numbers\n"),
             [] { F368set = 1; }),
        with(withMessage(fRow(374, "%d", 1, {PINT(F374, 1)}, {}), "Error for F 374 in control: have not read 1 number\n"),
             [] { F374copy = F374; }),
        with(withMessage(fRow(376, "%lf %lf", 2, {PDBL(F376, 0), PDBL(F376_2, 0)}, {}),
                         "Error for F 376 in control: Have not read two numbers"),
             [] { F285 = 3; }),
        with(fRow(381, "%lf %lf", 2, {PDBL(F381, 0), PDBL(F381_2, 0)}, {rule([](double v) { return v <= F381_2; })}),
             [] { F381set = 1; }),
        with(fRow(452, "%lf %lf %d", 3, {PDBL(F452, 0.5), PDBL(F452_2, 0.5), PINT(F452_3, 9)},
                  {atLeast(0), atLeast(0), greater(0)}),
             [] { F353 = std::max(F353, 5); }),

        // Indexed data sets: one element per occurrence or per value read.
        withReader(withMessage(fRow(30, "%d ", NoCountCheck, intElements("F30", F30, 0, 5, 0),
                                    {range(0, 6), range(0, 6), range(0, 6), range(0, 6), range(0, 6), range(0, 6)}),
                               "Error for F 30 in control"),
                   readF30),
        withReader(fRow(131, "%d %lf", 2, dblElements("F131_3", F131_3, 1, 20, 0), {range(1, 20), atLeast(0)}),
                   readF131),
        withReader(fRow(237, "%d %lf", 2, dblElements("F237", F237, 1, 9, -1.0), {range(1, 9), atLeast(0)}),
                   readF237),
        withReader(fRow(263, "%d %d", 2, intElements("F263", F263, 1, 9, -1), {range(1, 9), atLeast(0)}),
                   readIndexedInt<F263>),
        withReader(fRow(317, "%d %d", 2, intElements("F317", F317, 1, 98, 0), {range(1, 98), greater(0)}),
                   readIndexedInt<F317>),
        withReader(fRow(318, "%d %d", 2, intElements("F318", F318, 1, 98, 0), {range(1, 98), greater(0)}),
                   readIndexedInt<F318>),
        withReader(fRow(337, "%d %d %lf", 3, f337Elements(), {noBound(), range(1, 9), atLeast(0)}), readF337),
        withReader(fRow(329, "%d", NoCountCheck, outputFlagElements(), {}), readOutputFlags),
        withReader(fRow(330, "%d", 1, f330Elements(), {range(1, 99)}), readF330),
        withReader(fRow(507, "%lf", 1, dblElements("F507", F507, 1, 10, 1.0), {}), readF507),
    };
    rows.insert(rows.end(), std::begin(table), std::end(table));
}
