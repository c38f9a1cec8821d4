// The F data sets of "control": one table of rows (control_f_plain.cpp,
// control_f_derived.cpp, control_f_conditional.cpp) drives the defaults, the
// reading, the checks and the lookup of every F parameter by name.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <unordered_set>

#include "engine/setup/control_f_rows.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"

namespace {

constexpr int LastFNumber = 555;

struct FTable {
    std::vector<DataSetRow> rows;
    std::array<const DataSetRow*, LastFNumber + 1> byNumber{};
    std::vector<const DataSetRow*> inOrder;
};

const FTable& fTable() {
    static const FTable table = [] {
        FTable t;
        addPlainFRows(t.rows);
        addDerivingFRows(t.rows);
        addConditionalFRows(t.rows);
        for (const DataSetRow& row : t.rows) t.byNumber[row.number] = &row;
        for (const DataSetRow* row : t.byNumber)
            if (row) t.inOrder.push_back(row);
        return t;
    }();
    return table;
}

// Parameters that no data set reads as such: derived from a data set's values
// or recording that it was read.
std::vector<ParamRef> derivedParams() {
    return {
        PINT(F64flag, 0),   PINT(F41which, 0),   PINT(F51set, 0),    PINT(F63copy, 0),     PINT(F75set, 0),
        PINT(F93set, 0),    PINT(F113copy, 0),   PINT(F159copy2, 0), PINT(F159copy5, 0),   PINT(F168copy, 0),
        PINT(F350set, 0),   PINT(F356copy, 1),   PINT(F363set, 0),   PINT(F364set, 0),     PINT(F368set, 0),
        PINT(F374copy, 1),  PINT(F381set, 0),    PDBL(F476value, 0.47), PDBL(LameMu, 6.5e7), PDBL(LameLambda, 0),
        pInt(F101[0], 0, elementName("F101", 0)),
    };
}

}  // namespace

const char* elementName(const char* array, int i) {
    static std::deque<std::string> names;
    names.push_back(std::string(array) + "[" + std::to_string(i) + "]");
    return names.back().c_str();
}

const char* elementName(const char* array, int i, int j) {
    return elementName((std::string(array) + "[" + std::to_string(i) + "]").c_str(), j);
}

const DataSetRow* findFDataSet(int number) {
    if (number < 1 || number > LastFNumber) return nullptr;
    return fTable().byNumber[number];
}

const std::vector<const DataSetRow*>& fDataSets() { return fTable().inOrder; }

void listFParams(std::vector<ParamRef>& out) {
    std::unordered_set<std::string> seen;
    auto add = [&](const ParamRef& p) {
        if (seen.insert(p.name).second) out.push_back(p);
    };
    for (const DataSetRow* row : fDataSets())
        for (const DataSetRow* r = row; r; r = r->next)
            for (const ParamRef& p : r->params) add(p);
    for (const ParamRef& p : derivedParams()) add(p);
}

void setFDefaults() {
    // Elements that no data set fills are cleared; every named parameter then
    // gets its own default.
    std::fill(std::begin(F131_3), std::end(F131_3), 0.0);
    std::fill(std::begin(F237), std::end(F237), -1.0);
    std::fill(std::begin(F263), std::end(F263), -1);
    std::fill(std::begin(F317), std::end(F317), 0);
    std::fill(std::begin(F318), std::end(F318), 0);
    std::memset(F337, 0, sizeof F337);
    std::fill(std::begin(F507), std::end(F507), 1.0);
    static const std::vector<ParamRef> all = [] {
        std::vector<ParamRef> v;
        listFParams(v);
        return v;
    }();
    for (const ParamRef& p : all) p.setDefault();
}

void readFDataSet(std::FILE* in) {
    int number = 0;
    if (!readDataSetNumber(in, 'F', " %d", &number)) return;
    // A number without a data set reads nothing: its values are scanned as text.
    if (const DataSetRow* row = findFDataSet(number)) readDataSet(in, *row);
}

std::vector<DataSetEntry> numberedDataSets() {
    std::vector<DataSetEntry> out;
    for (const DataSetRow* row : fDataSets()) out.push_back({'F', row->number, row});
    listGDataSets(out);
    listKWDataSets(out);
    listPDataSets(out);
    return out;
}
