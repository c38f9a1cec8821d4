#pragma once
// Copies of the examples (examples/channel, examples/flume/...) in a test's
// case directory, with lines of their "control" replaced: the cases a user
// starts from, run through the batch program.
#include <string>
#include <vector>

#include "tests/support/case_dir.h"

// Copies the example's files (not its README) into the case directory and
// returns its "control" text.
std::string copyExample(const CaseDir& dir, const char* example);

// Replaces the first line starting with `start` by `line`; appends `line`
// when none starts so.
std::string setControlLine(std::string control, const std::string& start, const std::string& line);

// The times (s) of the per-step continuity reports of a sediment run's log
// ("Time: T. Continuity: Bedchange ...").
std::vector<double> reportTimes(const std::vector<std::string>& log);
