/*
 * Reads data sets described by table rows, and builds the named parameter lists such rows hold. A
 * row's values pass the count check, the bounds and the row's own check before its follow-up step
 * runs, so that step sees only accepted values. The list builders give array elements generated
 * names, and applying defaults walks the same kind of list.
 */
#include "engine/setup/control_letter_rows.h"

#include <deque>
#include <mutex>
#include <string>

#include "engine/setup/zidido_log.h"

void readLetterRow(std::FILE* in, const LetterRow& r) {
    const DataSetRow& row = r.row;
    const int converted = readValues(in, row);
    bool good = row.count == NoCountCheck || converted == row.count;
    // Bounds pair with parameters by position; values beyond the shorter list go unchecked here.
    for (std::size_t i = 0; good && i < row.params.size() && i < row.bounds.size(); ++i)
        good = row.bounds[i].holds(row.params[i].value());
    if (good && r.holds) good = r.holds();
    if (!good) {
        if (r.exitCode == 1) reportDataSetError(row);
        fatalError(r.exitCode, "%s", row.message ? row.message : "Input error in control\n");
    }
    if (row.after) row.after();
}

namespace {
// Element names live as long as the parameter lists that point at them.
const char* elementName(const char* array, int index) {
    static std::mutex guard;
    // A deque leaves existing strings in place as it grows, so pointers handed out earlier stay
    // valid; a growing vector would move them.
    static std::deque<std::string> names;
    std::lock_guard lock(guard);
    names.push_back(std::string(array) + "[" + std::to_string(index) + "]");
    return names.back().c_str();
}
}  // namespace

ParamRef intElement(int& v, double def, const char* array, int index) {
    return pInt(v, def, elementName(array, index));
}

ParamRef dblElement(double& v, double def, const char* array, int index) {
    return pDbl(v, def, elementName(array, index));
}

void addIntElements(std::vector<ParamRef>& out, int* array, int first, int last, double def, const char* name) {
    for (int i = first; i <= last; ++i) out.push_back(intElement(array[i], def, name, i));
}

void addDblElements(std::vector<ParamRef>& out, double* array, int first, int last, double def,
                    const char* name) {
    for (int i = first; i <= last; ++i) out.push_back(dblElement(array[i], def, name, i));
}

void applyDefaults(const std::vector<ParamRef>& params) {
    for (const ParamRef& p : params) p.setDefault();
}
