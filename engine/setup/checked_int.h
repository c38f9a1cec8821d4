#pragma once
// Whole numbers kept in doubles (a bottom-cell index stored with the levels,
// a layer count from a formula) become ints only through these helpers: a
// value that is not finite or lies outside int has no int, and converting it
// is undefined behaviour, so it is refused instead.
#include <climits>
#include <cmath>

// True with `out` set to the value's whole part when it is finite and its
// whole part lies within int; false (and `out` unchanged) otherwise.
inline bool intFromDouble(double v, int& out) {
    if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) return false;
    out = static_cast<int>(v);
    return true;
}

// A cell index stored in a double (zval[i][j][0], a restart file's bottom
// cell): its whole part, or 0 ("no cell") for a value that no cell can have
// (negative, not finite or beyond int).
inline int storedCellIndex(double v) {
    int c = 0;
    return intFromDouble(v, c) && c > 0 ? c : 0;
}
