#include "engine/setup/data_set_table.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "engine/setup/zidido_log.h"

void ParamRef::setDefault() const {
    switch (kind) {
        case ValueKind::Int: *static_cast<int*>(ptr) = static_cast<int>(defaultValue); break;
        case ValueKind::Double: *static_cast<double*>(ptr) = defaultValue; break;
        case ValueKind::Char: *static_cast<char*>(ptr) = static_cast<char>(defaultValue); break;
    }
}

double ParamRef::value() const {
    switch (kind) {
        case ValueKind::Int: return *static_cast<int*>(ptr);
        case ValueKind::Double: return *static_cast<double*>(ptr);
        case ValueKind::Char: return static_cast<unsigned char>(*static_cast<char*>(ptr));
    }
    return 0;
}

bool Bound::holds(double v) const {
    switch (kind) {
        case BoundKind::None: return true;
        case BoundKind::Range: return v >= a && v <= b;
        case BoundKind::Greater: return v > a;
        case BoundKind::GreaterEq: return v >= a;
        case BoundKind::Less: return v < a;
        case BoundKind::LessEq: return v <= a;
        case BoundKind::AbsLessEq: return std::fabs(v) <= a;
        case BoundKind::Letters: return v != 0 && std::strchr(letters, static_cast<int>(v)) != nullptr;
    }
    return true;
}

void applyDefaults(const DataSetRow& row) {
    for (const ParamRef& p : row.params) p.setDefault();
}

int scanInto(std::FILE* in, const char* format, const std::vector<ParamRef>& params) {
    void* t[MaxValuesPerRead] = {};
    for (std::size_t i = 0; i < params.size() && i < MaxValuesPerRead; ++i) t[i] = params[i].ptr;
    // The targets beyond the format's conversions are never touched.
    const int n = std::fscanf(in, format, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9],
                              t[10], t[11]);
    return n == EOF ? 0 : n;
}

int readValues(std::FILE* in, const DataSetRow& row) { return scanInto(in, row.format, row.params); }

void reportDataSetError(const DataSetRow& row) {
    if (row.message)
        fatalError(1, "%s", row.message);
    fatalError(1, "Error for %c %d in control%s", row.letter, row.number, row.messageLineEnd ? "\n" : "");
}

void readCheckedDataSet(std::FILE* in, const DataSetRow& row) {
    const int converted = readValues(in, row);
    if (row.count != NoCountCheck && converted != row.count) reportDataSetError(row);
    for (std::size_t i = 0; i < row.params.size() && i < row.bounds.size(); ++i)
        if (!row.bounds[i].holds(row.params[i].value())) reportDataSetError(row);
    if (row.after) row.after();
}

const ParamRef* findControlParam(std::string_view name) {
    static const auto index = [] {
        static std::vector<ParamRef> all;
        listFParams(all);
        listGParams(all);
        listLetterParams(all);
        listQParams(all);
        std::unordered_map<std::string, const ParamRef*> byName;
        for (const ParamRef& p : all) byName.emplace(p.name, &p);
        return byName;
    }();
    const auto it = index.find(std::string(name));
    return it == index.end() ? nullptr : it->second;
}
