#pragma once
// The values of "control" read as written.
//
// A formatted read of a whole number stops at the first character that is not
// a digit: "1e2" read as 1 (and "e2" as text), "100.0" as 100 with ".0" left
// over, and a number beyond int wrapped around. The control file is read by
// this scanner instead: a number is read whole, in any form a real can be
// written in, and an integer takes its value when that value is a whole number
// that the integer can hold; any other is refused, naming the line and the
// data set. White space (blank, tab, CR, line end) separates values.
#include <cstdio>
#include <string>

struct ControlTarget {
    enum class Kind { Int, Double, Float, Char };
    Kind kind;
    void* ptr;
};
inline ControlTarget controlTarget(int* p) { return {ControlTarget::Kind::Int, p}; }
inline ControlTarget controlTarget(double* p) { return {ControlTarget::Kind::Double, p}; }
inline ControlTarget controlTarget(float* p) { return {ControlTarget::Kind::Float, p}; }
inline ControlTarget controlTarget(char* p) { return {ControlTarget::Kind::Char, p}; }

// What a number written for an integer is.
enum class WholeNumber { Whole, NotWhole, OutOfRange };

// Judges the text of a number ("1e2", "+100", "100.0", "4294967298") as a
// value of an int; `value` gets it when it is Whole. The judgement is exact:
// "2.0000000000000001" is not whole, though it reads as 2.0 in a double.
WholeNumber wholeNumberOf(const std::string& text, int& value);

// Reads from `in` as std::fscanf would with `format` (directives: white space,
// %d, %lf, %f, %c, suppressed conversions "%*d", and plain characters), into
// `targets` in order; returns the number of values converted, or EOF when the
// input ended before the first. A number for a %d that is not whole, or lies
// beyond int, is handed to refuseControlInteger (it ends the process).
int scanControlText(std::FILE* in, const char* format, const ControlTarget* targets, int count);

template <class... T>
int scanControlValues(std::FILE* in, const char* format, T*... targets) {
    const ControlTarget list[] = {controlTarget(targets)..., ControlTarget{ControlTarget::Kind::Char, nullptr}};
    return scanControlText(in, format, list, static_cast<int>(sizeof...(T)));
}

// The refusal of an integer written as `text` (control_reader.cpp names the
// line and the data set being read).
[[noreturn]] void refuseControlInteger(std::FILE* in, const std::string& text, WholeNumber what);
