#pragma once
// A file that cannot be written is reported in "zidido" and on standard error
// and counted as lost output; the tests of the writers check all three.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/case_dir.h"

// Runs `write` with the count of lost output reset and standard error
// captured: success when "zidido" and standard error name the file `name`
// ("Error writing the file '<name>'") and the count is above 0. The count is
// reset again afterwards, so that no later test sees the loss.
testing::AssertionResult reportedAsLost(const CaseDir& dir, const std::string& name,
                                        const std::function<void()>& write);

// As runProgram, with standard error kept apart: `output` holds standard
// output alone. Standard error goes to a file outside `dir`, so that a case
// directory nothing can be written to still shows it.
struct SeparateProgramRun {
    int exitCode;  // the low 8 bits, as a shell sees them; -1 when it did not exit
    std::string output;
    std::string errors;
};
SeparateProgramRun runProgramApart(const std::string& program, const std::filesystem::path& dir);
