#pragma once
// Helpers shared by the readers of the G, K, W, P, S, N, M, I, H, L, B and Q
// data sets, on top of the data-set table mechanism.
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"

// A plain data set (one formatted read, then checks, one message) whose
// checks go beyond fixed bounds: `holds` compares values with one another or
// with values known only when the data set is read (G 1, F 50, ...). A failed
// check writes the row's message and ends the process with `exitCode`.
struct LetterRow {
    DataSetRow row;
    bool (*holds)() = nullptr;
    int exitCode = 1;
};

// Reads the row's format, then checks the count, each value's bounds and
// `holds` in that order, and finally runs the row's `after`.
void readLetterRow(std::FILE* in, const LetterRow& r);

// Parameters that are array elements, named as "G3[2]".
ParamRef intElement(int& v, double def, const char* array, int index);
ParamRef dblElement(double& v, double def, const char* array, int index);
// Entries first..last of an array, all with the same default.
void addIntElements(std::vector<ParamRef>& out, int* array, int first, int last, double def, const char* name);
void addDblElements(std::vector<ParamRef>& out, double* array, int first, int last, double def,
                    const char* name);

// Gives every parameter of the list its default.
void applyDefaults(const std::vector<ParamRef>& params);

// Sets every record (or entry) of a table of plain values back to zero.
template <typename Table>
void clearTable(Table& table) {
    static_assert(std::is_trivially_copyable_v<Table>);
    std::memset(&table, 0, sizeof table);
}

// One formatted value; true when it was converted.
inline bool readInt(std::FILE* in, const char* format, int* v) { return scanControl(in, format, v) == 1; }
inline bool readDouble(std::FILE* in, const char* format, double* v) { return scanControl(in, format, v) == 1; }
