#pragma once
// Copies of the examples (examples/channel, examples/flume/...) in a test's
// case directory, with lines of their "control" replaced: the cases a user
// starts from, run through the batch program.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/case_dir.h"

// Copies the example's files (not its README) into the case directory and
// returns its "control" text.
std::string copyExample(const CaseDir& dir, const char* example);

// Replaces the first line starting with `start` by `line`; appends `line`
// when none starts so.
std::string setControlLine(std::string control, const std::string& start, const std::string& line);

// A "koosurf" text (rows "i j x y bed level") with the bed and water level of
// each row as `change` leaves them; a line that is no such row stays as it is.
std::string reshapedKoosurf(const std::string& koosurf,
                            const std::function<void(int i, int j, double& bed, double& level)>& change);

// The same with the point's numbering and position free to change as well (a mirrored
// numbering, a bed tilted by y).
std::string movedKoosurf(const std::string& koosurf,
                         const std::function<void(int& i, int& j, double& x, double& y, double& bed, double& level)>& change);

// The times (s) of the per-step continuity reports of a sediment run's log
// ("Time: T. Continuity: Bedchange ...").
std::vector<double> reportTimes(const std::vector<std::string>& log);
