#pragma once
// Numbers read from case files.
//
// A formatted read converts "nan", "inf" and a number beyond the range of a
// double (1e999 reads as inf) without complaint; such a value would go on
// into the grid or the solution as if the file were sound. Every reader
// scans its numbers through scanNumbers (or checks a value it parsed in its
// own way with refuseNonFinite), which reports the value in "zidido" with the
// file's name and line and tells the reader to end as on its other read
// errors.
#include <cmath>
#include <cstdio>
#include <type_traits>

// What scanNumbers returns when a converted value is not a finite number:
// never equal to a count of conversions, so a reader's "== n" test fails.
constexpr int NonFiniteNumber = -2;

// The line (from 1) of the stream's current position. It reads the file from
// the start up to that position and leaves the stream where it was; 0 when
// the stream cannot be positioned (a pipe). Meant for error paths only.
long lineOfPosition(std::FILE* in);

// Reports in "zidido": "Error in <file>, line <line>: the value <v> is not a
// finite number" (without the line when `line` is 0).
void logNonFinite(const char* file, long line, double value);
// The same for a record of a binary file or a value without a line.
void logNonFiniteRecord(const char* file, const char* record, double value);

namespace number_scan_detail {
template <class T>
bool finiteTarget(T* target, double& bad) {
    if constexpr (std::is_same_v<std::remove_cv_t<T>, double> || std::is_same_v<std::remove_cv_t<T>, float>) {
        if (!std::isfinite(*target)) {
            bad = static_cast<double>(*target);
            return false;
        }
    }
    return true;
}

// True when the first `converted` targets are finite; else `bad` holds the
// first that is not.
template <class... T>
bool convertedFinite(int converted, double& bad, T*... targets) {
    int k = 0;
    bool finite = true;
    ((finite = finite && (k++ >= converted || finiteTarget(targets, bad))), ...);
    return finite;
}
}  // namespace number_scan_detail

// std::fscanf(in, format, targets...) followed by a check of every converted
// floating-point target. Returns what fscanf returned, or NonFiniteNumber
// after reporting the first value that is not finite (read from `file`).
template <class... T>
int scanNumbers(std::FILE* in, const char* file, const char* format, T*... targets) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::fscanf(in, format, targets...);
#pragma GCC diagnostic pop
    double bad = 0;
    if (n <= 0 || number_scan_detail::convertedFinite(n, bad, targets...)) return n;
    logNonFinite(file, lineOfPosition(in), bad);
    return NonFiniteNumber;
}

// The same over a line of text already read (`line` is its number in `file`).
template <class... T>
int scanLine(const char* text, const char* file, long line, const char* format, T*... targets) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::sscanf(text, format, targets...);
#pragma GCC diagnostic pop
    double bad = 0;
    if (n <= 0 || number_scan_detail::convertedFinite(n, bad, targets...)) return n;
    logNonFinite(file, line, bad);
    return NonFiniteNumber;
}

// True for a finite value; otherwise reports it (file and line as above).
bool acceptFinite(double value, const char* file, long line);
