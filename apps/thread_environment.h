#pragma once
// How the programs set up the OpenMP runtime's waiting before it starts.
//
// The runtime reads its settings from the environment once, when the program
// is loaded. Its default lets a thread that waits at a barrier spin for a long
// time before it sleeps; on a machine that other processes share, the
// spinning threads take the cores from the threads they wait for, and a run on
// eight threads becomes many times slower than on one. The programs therefore
// bound the spin themselves: at the start of main they add the setting to
// their environment and start themselves again once, so that the runtime
// reads it. A setting the user made in the environment is kept as it is.
#include <functional>
#include <string>
#include <vector>

struct EnvironmentSetting {
    std::string name, value;
};

// The marker the programs put into their environment when they add settings
// (its value lists the names added), so that the second start adds nothing.
inline constexpr const char* ThreadSettingsMarker = "FLOXA3_THREAD_SETTINGS";

// The spin count that bounds a waiting thread: a few microseconds, after
// which it sleeps and yields its core. On a machine busy with other work a
// channel run on eight threads took 7 s with it, 40 s with 10000 and more than
// 240 s with the runtime's default (one thread: 5 s). Pinning the threads to
// cores made the same run three times slower, so the programs leave that to
// the user (OMP_PROC_BIND, OMP_PLACES).
inline constexpr const char* BoundedSpinCount = "1000";

// The spin count on a machine that nothing else keeps busy: a fraction of a
// millisecond. There no other work needs the cores, and a thread that sleeps
// at every barrier costs the team its wake-up: the 96,000-cell channel on
// eight threads of an idle machine took 2.3-2.4 s with it against 3.0-3.2 s
// with the bound above, to the same bits.
inline constexpr const char* IdleSpinCount = "100000";

// The spin count for a machine whose load average over the last minute is
// `loadAverage` (negative: unknown): the longer spin only where the machine
// was idle, below one busy core.
const char* spinCountForLoad(double loadAverage);

// The settings to add to an environment read through `lookup` (which returns
// nullptr for a variable that is not set): none when the marker is set or the
// user chose the waiting themselves (OMP_WAIT_POLICY or GOMP_SPINCOUNT);
// else the spin count for the machine's load `loadAverage`.
std::vector<EnvironmentSetting> threadSettingsToAdd(const std::function<const char*(const char*)>& lookup,
                                                    double loadAverage = -1.0);

// Adds the missing settings to this process's environment and starts the
// program again with them (same arguments, same process); returns only when
// nothing was missing or the new start failed, in which case the program runs
// with the runtime's defaults.
void settleThreadEnvironment(char** argv);
