#include "engine/setup/numbered_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "engine/state/control_params.h"

namespace {

// A name is taken when a file (or anything else) stands under it. A name
// that cannot be looked at for another reason than its absence counts as
// taken, so that an existing file is never overwritten by mistake.
bool nameTaken(const std::string& name) {
    struct stat info;
    if (stat(name.c_str(), &info) == 0) return true;
    return errno != ENOENT;
}

std::string numbered(const std::string& stem, int digits, int n, const std::string& suffix) {
    char number[32];
    std::snprintf(number, sizeof number, "%0*d", digits, n);
    return stem + number + suffix;
}

}  // namespace

bool numberedOutputOn() { return P10 != 0 || P15 != 0; }

std::string NumberedOutputName(const std::string& stem, int digits, const std::string& suffix) {
    for (int n = 0; n < LastOutputNumber; ++n) {
        std::string name = numbered(stem, digits, n, suffix);
        if (!nameTaken(name)) return name;
    }
    return numbered(stem, digits, LastOutputNumber, suffix);
}

std::string mpiName(const char* plain, const char* withMpi) {
    if (F308 == 0) return plain;
    char name[256];
    std::snprintf(name, sizeof name, withMpi, F308);
    return name;
}
