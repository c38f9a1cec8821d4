#include "engine/setup/number_scan.h"

#include "engine/setup/zidido_log.h"

long lineOfPosition(std::FILE* in) {
    const long at = std::ftell(in);
    if (at < 0 || std::fseek(in, 0, SEEK_SET) != 0) return 0;
    // Line ends between the last number and the position (a format that ends
    // in white space reads past them) do not count: the line is the number's.
    long line = 1, pending = 0;
    for (long k = 0; k < at; ++k) {
        const int c = std::fgetc(in);
        if (c == EOF) break;
        if (c == '\n') {
            ++pending;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            line += pending;
            pending = 0;
        }
    }
    std::fseek(in, at, SEEK_SET);
    return line;
}

void logNonFinite(const char* file, long line, double value) {
    if (line > 0)
        zlog("Error in %s, line %ld: the value %g is not a finite number\n", file, line, value);
    else
        zlog("Error in %s: the value %g is not a finite number\n", file, value);
}

void logNonFiniteRecord(const char* file, const char* record, double value) {
    zlog("Error in %s, %s: the value %g is not a finite number\n", file, record, value);
}

bool acceptFinite(double value, const char* file, long line) {
    if (std::isfinite(value)) return true;
    logNonFinite(file, line, value);
    return false;
}
