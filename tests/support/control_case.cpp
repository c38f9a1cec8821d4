/*
 * Puts control text before the engine's reading code, either as a file or as an in-memory stream
 * for one reader, and looks up the outcome in the "zidido" log.
 */
#include "tests/support/control_case.h"

#include <ostream>

#include "engine/setup/control_reader.h"
#include "engine/setup/data_set_table.h"

void readControl(const CaseDir& dir, const std::string& text) {
    dir.write("control", text);
    kread();
}

std::string readDataSetText(void (*reader)(std::FILE*), const std::string& text) {
    std::string buffer = text;
    // The stream reads straight from buffer, which therefore has to outlive it.
    std::FILE* in = fmemopen(buffer.data(), buffer.size(), "r");
    if (!in) return text;
    reader(in);
    // The checks against other data sets run once a file is read; here the
    // text is the whole file.
    runCrossChecks();
    std::string rest;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(in)) != EOF;) rest += static_cast<char>(c);
    std::fclose(in);
    return rest;
}

bool logHas(const CaseDir& dir, const std::string& line) {
    for (const auto& l : dir.lines("zidido"))
        if (l == line) return true;
    return false;
}

bool logEndsWith(const CaseDir& dir, const std::string& text) {
    const std::string log = dir.read("zidido");
    // The size test comes first because the unsigned subtraction would wrap for a log shorter than
    // text.
    return log.size() >= text.size() && log.compare(log.size() - text.size(), text.size(), text) == 0;
}

void PrintTo(const ControlError& c, std::ostream* os) { *os << '"' << c.control << '"'; }
