/*
 * Samples the machine's load, works out which settings are missing, and replaces the running
 * process by a fresh start of itself that inherits them. The choice depends only on the lookup and
 * load passed in.
 */
#include "apps/thread_environment.h"

#include <unistd.h>

#include <cstdlib>

const char* spinCountForLoad(double loadAverage) {
    // An unknown load (-1.0) fails the first test and gets the bounded spin, as does exactly 1.0;
    // 0.4 gets the idle one.
    return loadAverage >= 0.0 && loadAverage < 1.0 ? IdleSpinCount : BoundedSpinCount;
}

std::vector<EnvironmentSetting> threadSettingsToAdd(const std::function<const char*(const char*)>& lookup,
                                                    double loadAverage) {
    std::vector<EnvironmentSetting> add;
    if (lookup(ThreadSettingsMarker)) return add;
    if (!lookup("OMP_WAIT_POLICY") && !lookup("GOMP_SPINCOUNT"))
        add.push_back({"GOMP_SPINCOUNT", spinCountForLoad(loadAverage)});
    return add;
}

void settleThreadEnvironment(char** argv) {
    double load[1] = {-1.0};
    if (getloadavg(load, 1) != 1) load[0] = -1.0;
    const std::vector<EnvironmentSetting> add =
        threadSettingsToAdd([](const char* name) { return std::getenv(name); }, load[0]);
    if (add.empty() || !argv || !argv[0]) return;
    std::string names;
    for (const EnvironmentSetting& s : add) {
        if (setenv(s.name.c_str(), s.value.c_str(), 1) != 0) return;
        names += (names.empty() ? "" : ",") + s.name;
    }
    // Must precede execv, which passes on the environment as it stands; the new start then finds
    // the marker and adds nothing.
    if (setenv(ThreadSettingsMarker, names.c_str(), 1) != 0) return;
    // The program itself, wherever it was started from; the runtime of this
    // process has already read the old environment.
    execv("/proc/self/exe", argv);
}
