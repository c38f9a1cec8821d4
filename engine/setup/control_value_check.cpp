/*
 * Finds the table row of a data set and holds one value against the bound at its place, returning
 * the refusal text or an empty string; no file is read and nothing is logged.
 */
#include "engine/setup/control_value_check.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/setup/data_set_table.h"

namespace {

const DataSetRow* rowOf(char letter, int number) {
    if (letter == 'F') return findFDataSet(number);
    for (const DataSetEntry& e : numberedDataSets())
        if (e.letter == letter && e.number == number) return e.row;
    return nullptr;
}

std::string standardMessage(char letter, int number) {
    char text[64];
    std::snprintf(text, sizeof text, "Error for %c %d in control", letter, number);
    return text;
}

std::string withoutLineEnds(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

std::string controlValueRefusal(char letter, int number, int valueIndex, double value) {
    // Stands before the lookup, so "nan" or "inf" is refused even for a data set without a row.
    if (!std::isfinite(value)) return standardMessage(letter, number);
    const DataSetRow* row = rowOf(letter, number);
    if (!row || valueIndex < 1) return {};
    const std::size_t k = static_cast<std::size_t>(valueIndex - 1);
    // A value without a bound of its own is taken.
    if (k >= row->bounds.size() || row->bounds[k].holds(value)) return {};
    return withoutLineEnds(row->message ? row->message : standardMessage(letter, number));
}
