#pragma once
// The control reader's verdict on a single value, without reading a file or
// ending the process: the windows that take a value which a data set also
// gives (the discharge editor's discharges, F 237) ask here, so that a value
// the batch program refuses is refused in the window with the same words.
#include <string>

// Empty when the reader takes `value` as value number `valueIndex` (from 1)
// of data set `letter` `number` (a table row of the F, G, K, W or P
// families); otherwise the message the reader writes for it, without its
// line end. A value that is not a finite number is refused as the reader
// refuses one. A data set or value the tables do not describe is taken.
std::string controlValueRefusal(char letter, int number, int valueIndex, double value);

// The largest discharge a group may carry, m3/s.
inline constexpr double MaxGroupDischarge = 1e7;

// F 237 (the discharge of inflow group `group`, m3/s): the row's checks,
// then the reader's own checks of a discharge that is too low or beyond
// MaxGroupDischarge.
std::string f237Refusal(int group, double discharge);
