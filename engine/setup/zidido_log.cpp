#include "engine/setup/zidido_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "engine/state/contact.h"

namespace {
std::mutex logMutex;
// The steps logNotAvailableOnce has named and the keys of zlogOnce since the
// log started afresh (guarded by logMutex).
std::set<std::string> namedSteps;

bool appendV(const char* fmt, va_list args) {
    std::lock_guard lock(logMutex);
    std::FILE* f = std::fopen("zidido", "a");
    if (!f) return false;
    std::vfprintf(f, fmt, args);
    std::fclose(f);
    return true;
}

[[noreturn]] void cannotOpenLog() {
    setStatusText(CannotOpenZidido);
    fatalExit(-3);
}
}  // namespace

bool zididoStartFresh() {
    std::lock_guard lock(logMutex);
    std::FILE* f = std::fopen("zidido", "w");
    if (!f) return false;
    std::fclose(f);
    namedSteps.clear();
    return true;
}

void zlog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const bool ok = appendV(fmt, args);
    va_end(args);
    if (!ok) cannotOpenLog();
}

bool zlogTry(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const bool ok = appendV(fmt, args);
    va_end(args);
    return ok;
}

void fatalExit(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

void fatalError(int code, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const bool ok = appendV(fmt, args);
    va_end(args);
    if (!ok) cannotOpenLog();
    fatalExit(code);
}

namespace {
thread_local int notAvailableCalls = 0;
}  // namespace

void logNotAvailable(const char* what) {
    ++notAvailableCalls;
    zlog("%s is not available in this build\n", what);
}

int notAvailableCount() { return notAvailableCalls; }

void logNotAvailableOnce(const char* what) {
    {
        std::lock_guard lock(logMutex);
        if (!namedSteps.insert(what ? what : "").second) return;
    }
    zlog("%s is not available in this build\n", what ? what : "");
}

void zlogOnce(const char* key, const char* fmt, ...) {
    {
        std::lock_guard lock(logMutex);
        if (!namedSteps.insert(std::string("\x01") + (key ? key : "")).second) return;
    }
    va_list args;
    va_start(args, fmt);
    const bool ok = appendV(fmt, args);
    va_end(args);
    if (!ok) cannotOpenLog();
}
