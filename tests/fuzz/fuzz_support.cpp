#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/setup/run/engine_state.h"

namespace {

std::set<int> openAtStart;
std::filesystem::path workDir;

// The working directory goes when the fuzzer ends (it ends through exit).
void removeWorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(workDir, ignored);
}

std::set<int> openDescriptors() {
    std::set<int> fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (const dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] != '.' && fd != own) fds.insert(fd);
        }
        closedir(d);
    }
    return fds;
}

std::string readSource(const char* relative) {
    std::ifstream in(std::filesystem::path(FLOXA3_SOURCE_DIR) / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

[[noreturn]] void throwEnded(int code) { throw EngineEnded{code}; }

}  // namespace

void startFuzzing() {
    char pattern[] = "/tmp/floxa3-fuzz-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir || chdir(dir) != 0) std::abort();
    workDir = dir;
    std::atexit(removeWorkDir);
    setFatalExitHandler(throwEnded);
    // The fuzzer runs under -rss_limit_mb=4096 and a 20 s timeout: a grid
    // whose arrays would not fit there is refused as on a smaller machine.
    setArrayMemoryBudget(2e9);
    openAtStart = openDescriptors();
}

void writeCaseFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

void writeCaseFile(const char* name, const std::string& text) {
    writeCaseFile(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string channelControl() {
    static const std::string text = readSource("tests/cases/small_channel/control");
    return text;
}

std::string channelKoosurf() {
    static const std::string text = readSource("tests/cases/small_channel/koosurf");
    return text;
}

void beginInput() {
    resetEngineState();
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
}

void endInput() {
    // A reader that ended on a fatal error leaves its stream open; its
    // descriptor is closed here (the stream itself is never used again).
    for (int fd : openDescriptors())
        if (!openAtStart.count(fd)) close(fd);
}

void readChannelGrid() {
    writeCaseFile("control", channelControl());
    writeCaseFile("koosurf", channelKoosurf());
    kread();
    if (allocateUnstructuredArrays() < 0) std::abort();
    readKoosurf();
    if (Unstructure() < 0 || metric() != 0) std::abort();
    BedMake();
}
