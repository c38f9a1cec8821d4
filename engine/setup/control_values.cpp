/*
 * Reads values from a stream by a scanf-like format, but cuts each number out whole as text before
 * judging it. scanControlText walks the format; for a number it skips blanks, lets readNumberText
 * take the longest numeric text, and converts that with wholeNumberOf for integers or strtod and
 * strtof for reals. An integer that is not whole or does not fit goes to refuseControlInteger,
 * which does not return.
 */
#include "engine/setup/control_values.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace {

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skipBlanks(std::FILE* in) {
    int c;
    while ((c = std::fgetc(in)) != EOF && isBlank(c)) {
    }
    // The first character that is not blank goes back, so the next read sees it.
    if (c != EOF) std::ungetc(c, in);
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Reads the longest text at the stream's position that is a number (sign,
// digits, decimal point, exponent; with `words` also "nan", "inf" and
// "infinity") and leaves the stream right after it. Empty when none stands
// there; the stream is then where it was, as far as it can be put back.
std::string readNumberText(std::FILE* in, bool words) {
    const long start = std::ftell(in);
    std::string text;
    // Length of the longest start of text that is a complete number; what was read beyond it is
    // given back at the end.
    std::size_t good = 0;
    int c = std::fgetc(in);
    auto take = [&] {
        text += static_cast<char>(c);
        c = std::fgetc(in);
    };
    if (c == '+' || c == '-') take();
    const int lower = c == EOF ? EOF : std::tolower(c);
    if (words && (lower == 'n' || lower == 'i')) {
        const char* word = lower == 'n' ? "nan" : "infinity";
        // Index 2 completes "nan" or "inf" and index 7 completes "infinity", so "infin" counts as
        // "inf" and leaves "in" in the stream.
        for (std::size_t k = 0; word[k] && c != EOF && std::tolower(c) == word[k]; ++k) {
            take();
            if (k == 2 || k == 7) good = text.size();
        }
    } else {
        bool digits = false;
        while (isDigit(c)) take(), digits = true;
        if (c == '.') {
            take();
            while (isDigit(c)) take(), digits = true;
        }
        if (digits) {
            good = text.size();
            if (c == 'e' || c == 'E') {
                take();
                if (c == '+' || c == '-') take();
                bool exponent = false;
                while (isDigit(c)) take(), exponent = true;
                // In "1e+" no digit follows the exponent sign, so good stays at 1 and "e+" is left
                // as text.
                if (exponent) good = text.size();
            }
        }
    }
    if (start >= 0) {
        std::fseek(in, start + static_cast<long>(good), SEEK_SET);
    } else if (c != EOF) {
        std::ungetc(c, in);  // a stream that cannot be positioned keeps only one character
    }
    text.resize(good);
    return text;
}

}  // namespace

// Works on digits and a power of ten, not on a double. "1.50e1" collects the digits 150 with
// exponent -2, the written exponent makes that -1, and dropping the trailing zero leaves 15 with
// exponent 0, which is whole. "0.5" ends as 5 with exponent -1 and is not. The value is set only
// for Whole.
WholeNumber wholeNumberOf(const std::string& text, int& value) {
    std::size_t k = 0;
    const bool negative = k < text.size() && text[k] == '-';
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
    std::string digits;
    long exponent = 0;
    for (; k < text.size() && isDigit(text[k]); ++k) digits += text[k];
    if (k < text.size() && text[k] == '.')
        for (++k; k < text.size() && isDigit(text[k]); ++k) digits += text[k], --exponent;
    if (digits.empty()) return WholeNumber::NotWhole;
    if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
        ++k;
        const bool down = k < text.size() && text[k] == '-';
        if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
        long e = 0;
        // Stops growing once it reaches a million, so a very long exponent cannot overflow.
        for (; k < text.size() && isDigit(text[k]); ++k) e = e < 1000000 ? e * 10 + (text[k] - '0') : e;
        exponent += down ? -e : e;
    }
    if (k != text.size()) return WholeNumber::NotWhole;
    // Zero is settled before the exponent is judged, so "0e99" is 0 and not out of range.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = 0;
        return WholeNumber::Whole;
    }
    digits.erase(0, first);
    while (digits.back() == '0') digits.pop_back(), ++exponent;
    if (exponent < 0) return WholeNumber::NotWhole;
    // An int has at most ten digits, so longer values end here and the products below stay under
    // 10^10, which long long holds. "4294967298" passes this test and fails the exact one below.
    if (static_cast<long>(digits.size()) + exponent > 10) return WholeNumber::OutOfRange;
    long long v = 0;
    for (const char d : digits) v = v * 10 + (d - '0');
    for (long e = 0; e < exponent; ++e) v *= 10;
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return WholeNumber::OutOfRange;
    value = static_cast<int>(v);
    return WholeNumber::Whole;
}

int scanControlText(std::FILE* in, const char* format, const ControlTarget* targets, int count) {
    int converted = 0, next = 0;
    for (const char* f = format; *f; ++f) {
        const unsigned char fc = static_cast<unsigned char>(*f);
        if (isBlank(fc)) {
            skipBlanks(in);
            continue;
        }
        if (fc != '%' || f[1] == '%') {
            if (fc == '%') ++f;
            const int c = std::fgetc(in);
            if (c == EOF) return converted == 0 ? EOF : converted;
            if (c != fc) {
                std::ungetc(c, in);
                return converted;
            }
            continue;
        }
        ++f;
        const bool suppressed = *f == '*';
        if (suppressed) ++f;
        while (isDigit(static_cast<unsigned char>(*f))) ++f;  // a width: no format of control gives one
        while (*f == 'l' || *f == 'h' || *f == 'L') ++f;
        const char conversion = *f;
        if (!conversion) break;
        // Null for a suppressed conversion or one beyond count: its text is still consumed, but
        // neither stored nor counted.
        const ControlTarget* target = suppressed || next >= count ? nullptr : &targets[next];
        if (conversion == 'c') {
            const int c = std::fgetc(in);
            if (c == EOF) return converted == 0 ? EOF : converted;
            if (target) {
                *static_cast<char*>(target->ptr) = static_cast<char>(c);
                ++next, ++converted;
            }
            continue;
        }
        skipBlanks(in);
        // Tells the end of the input from text that is no number: before the first value, the end
        // gives EOF and such text gives 0.
        const int peek = std::fgetc(in);
        if (peek == EOF) return converted == 0 ? EOF : converted;
        std::ungetc(peek, in);
        const bool integer = conversion == 'd' || conversion == 'i' || conversion == 'u';
        const std::string text = readNumberText(in, !integer);
        if (text.empty()) return converted;
        if (!target) continue;
        ++next, ++converted;
        if (integer || target->kind == ControlTarget::Kind::Int) {
            int v = 0;
            const WholeNumber what = wholeNumberOf(text, v);
            if (what != WholeNumber::Whole) refuseControlInteger(in, text, what);
            if (target->kind == ControlTarget::Kind::Int) *static_cast<int*>(target->ptr) = v;
            else if (target->kind == ControlTarget::Kind::Double) *static_cast<double*>(target->ptr) = v;
            else if (target->kind == ControlTarget::Kind::Float) *static_cast<float*>(target->ptr) = static_cast<float>(v);
            continue;
        }
        // Here 1e999 becomes infinity and "nan" a NaN; both are stored and counted, and
        // scanControlFinite looks for them afterwards.
        const double v = std::strtod(text.c_str(), nullptr);
        if (target->kind == ControlTarget::Kind::Double) *static_cast<double*>(target->ptr) = v;
        else if (target->kind == ControlTarget::Kind::Float) *static_cast<float*>(target->ptr) = std::strtof(text.c_str(), nullptr);
        else if (target->kind == ControlTarget::Kind::Char) *static_cast<char*>(target->ptr) = static_cast<char>(v);
    }
    return converted;
}
