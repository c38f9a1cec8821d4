// The F data sets of "control".
#include <array>
#include <cctype>
#include <cstring>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_f.h"

namespace {

constexpr int LastFNumber = 555;

const std::vector<DataSetRow>& fTable() {
    static const std::vector<DataSetRow> rows = {
        {'F', 17, "%lf", NoCountCheck, {PDBL(F17, 1e-20)}, {atLeast(1e-10)}},
        {'F', 20, "%d", NoCountCheck, {PINT(RunRepeats, 1)}, {greater(0)}},
        {'F', 37, "%d", NoCountCheck, {PINT(FlagTSC, 0)}, {range(0, 3)}},
        {'F', 68, "%d", 1, {PINT(Hydrostatic, 0)}, {range(0, 10)}},
        {'F', 152, "%d", 1, {PINT(F152, 0)}, {range(0, 10)}},
        {'F', 170, "%d", 1, {PINT(F170, 0)}, {}},
        {'F', 182, "%d", 1, {PINT(F182, 0)}, {}},
        {'F', 236, "%d %lf %lf %lf", 4, {PINT(F236, 0), PDBL(F236_2, 0), PDBL(F236_3, 0), PDBL(F236_4, 0.8)}, {}},
        {'F', 248, "%d", 1, {PINT(F248, 0)}, {}},
        {'F', 262, "%d %lf", 2, {PINT(F262, 0), PDBL(F262_2, 5.3e-6)}, {atLeast(0), atLeast(0)}},
        {'F', 328, "%d", 1, {PINT(F328, 0)}, {atLeast(0)}},
        {'F', 550, "%d", 1, {PINT(F550, 0)}, {}},
    };
    return rows;
}

// F 33 gives the time step with F 17's parameter; its bounds are checked
// before its count, with messages of their own.
const DataSetRow& f33Row() {
    static const DataSetRow row{'F', 33, "%lf %d", NoCountCheck, {PDBL(F17, 1e-20), PINT(F33_2, 1)},
                                {atLeast(1e-20), atLeast(0)}, false};
    return row;
}

void readF33(std::FILE* in) {
    const DataSetRow& row = f33Row();
    const int converted = readValues(in, row);
    for (std::size_t i = 0; i < row.params.size(); ++i)
        if (!row.bounds[i].holds(row.params[i].value())) reportDataSetError(row);
    if (converted != 2) fatalError(1, "Two numbers are required on F 33 data set\n");
}

// F 2: the characters after the number up to the line end, at most 20.
void readRunChoice(std::FILE* in) {
    std::memset(RunChoice, ' ', RunChoiceSize - 1);
    RunChoice[RunChoiceSize - 1] = '\0';
    for (int i = 0; i < RunChoiceSize - 1; ++i) {
        const int c = std::fgetc(in);
        if (c == EOF) return;
        RunChoice[i] = static_cast<char>(c);
        if (!std::isprint(c)) return;
    }
}

// F 7: up to eight option letters after the number, up to the line end.
void readRunOptions(std::FILE* in) {
    std::memset(RunOptions + 1, ' ', 8);
    for (int i = 1; i <= 8; ++i) {
        const int c = std::fgetc(in);
        if (c == EOF) return;
        RunOptions[i] = static_cast<char>(c);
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

using FReader = void (*)(std::FILE*);

struct FDispatch {
    std::array<const DataSetRow*, LastFNumber + 1> rows{};
    std::array<FReader, LastFNumber + 1> readers{};
};

const FDispatch& dispatch() {
    static const FDispatch d = [] {
        FDispatch t;
        for (const DataSetRow& row : fTable()) t.rows[row.number] = &row;
        t.readers[2] = readRunChoice;
        t.readers[7] = readRunOptions;
        t.readers[33] = readF33;
        return t;
    }();
    return d;
}

}  // namespace

void listFParams(std::vector<ParamRef>& out) {
    for (const DataSetRow& row : fTable()) out.insert(out.end(), row.params.begin(), row.params.end());
    out.push_back(f33Row().params[1]);
}

void setFDefaults() {
    for (const DataSetRow& row : fTable()) applyDefaults(row);
    applyDefaults(f33Row());
    F7PG = 0;
}

void readFDataSet(std::FILE* in) {
    int number = 0;
    if (!readDataSetNumber(in, 'F', " %d", &number)) return;
    if (number < 1 || number > LastFNumber) return;  // not a data set: its values are scanned as text
    const FDispatch& d = dispatch();
    if (d.readers[number])
        d.readers[number](in);
    else if (d.rows[number])
        readCheckedDataSet(in, *d.rows[number]);
}
