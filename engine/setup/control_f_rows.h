#pragma once
// The rows of the F data-set table, in three groups that control_f.cpp joins
// into one table (each handled number has exactly one row).
#include <utility>
#include <vector>

#include "engine/setup/data_set_table.h"

// Data sets that read and check their values and do nothing more.
void addPlainFRows(std::vector<DataSetRow>& rows);
// The letter strings F 2 and F 7; data sets that derive values, copy values
// into other parameters or record that they were read; indexed arrays.
void addDerivingFRows(std::vector<DataSetRow>& rows);
// Data sets with further values that an earlier value asks for, checks
// against other data sets, warnings, messages of their own, and F 293.
void addConditionalFRows(std::vector<DataSetRow>& rows);

// A registered name for an array element, "F237[3]" or "F337[4][2]"; the text
// lives as long as the program.
const char* elementName(const char* array, int i);
const char* elementName(const char* array, int i, int j);

// One row of the F table.
inline DataSetRow fRow(int number, const char* format, int count, std::vector<ParamRef> params,
                       std::vector<Bound> bounds, bool lineEnd = true) {
    return DataSetRow{'F', number, format, count, std::move(params), std::move(bounds), lineEnd};
}
