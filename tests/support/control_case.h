#pragma once
// Reading small control files in a test's case directory.
#include <cstdio>
#include <string>

#include "tests/support/case_dir.h"

// Writes "control" and reads it with kread.
void readControl(const CaseDir& dir, const std::string& text);

// Feeds `text` to one data-set reader as if the scanner had just consumed its
// letter (for checks against parameters the test sets itself); returns what
// the reader left unread.
std::string readDataSetText(void (*reader)(std::FILE*), const std::string& text);

// True when "zidido" holds the line (without its line end).
bool logHas(const CaseDir& dir, const std::string& line);

// True when "zidido" ends with exactly `text` (line ends included).
bool logEndsWith(const CaseDir& dir, const std::string& text);

// An error case of the control file: the file, the exit code and the exact
// text the run leaves at the end of "zidido".
struct ControlError {
    const char* control;
    int code;
    const char* message;
};
void PrintTo(const ControlError& c, std::ostream* os);
