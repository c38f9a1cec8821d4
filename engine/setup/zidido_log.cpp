#include "engine/setup/zidido_log.h"

#include "engine/setup/region_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <omp.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "engine/setup/checked_file.h"
#include "engine/state/contact.h"

namespace {
std::mutex logMutex;
// The keys of the once-per-log notes (logMissingArraysOnce, zlogOnce) given
// since the log started afresh (guarded by logMutex).
std::set<std::string> onceKeys;

// How many times the log has started afresh, from 1 (OncePerLog).
std::atomic<unsigned long long> logStarts{1};

// The reason the log could not be opened, for the line on standard error.
thread_local int openError = 0;

// When the log was last opened for writing (guarded by logMutex), and
// whether it has been since it started afresh: a run's own check after each
// inner iteration opens it again only when that is LogCheckInterval ago.
using LogClock = std::chrono::steady_clock;
constexpr LogClock::duration LogCheckInterval = std::chrono::milliseconds(250);
bool logOpenedSinceStart = false;
LogClock::time_point lastLogOpen;

void noteLogOpened() {
    logOpenedSinceStart = true;
    lastLogOpen = LogClock::now();
}

// A message the log could not hold goes to standard error with the reason,
// so that it is not lost, and the log counts as lost output: the run that
// wrote it does not end as finished.
void logLost(int error, const char* fmt, va_list args) {
    std::fprintf(stderr, "FLOXA3: could not write to the file 'zidido': %s. The message was:\n",
                 std::strerror(error ? error : EIO));
    std::vfprintf(stderr, fmt, args);
    noteLostOutput("zidido");
}

// The last message the log took that was not blank, and the last that
// reports an error ("Error ...", "Input error ...", "... diverged ..."),
// trimmed (guarded by logMutex): what the run's end says on the terminal.
std::string lastMessage, lastError;
bool fatalMessageShown = false;
// The first line with "Error" or "diverged" since a computation that ends
// alone began (guarded by logMutex): the one it is reported by, even when
// more lines follow it (the metric's cell dump).
std::string firstComputationError;
thread_local int computationScopes = 0;
// Threads holding a scope in the process; a condition kept in a region
// (guarded by keptMutex; keptFatal mirrors `kept` for a check without it).
std::atomic<int> threadsWithScope{0};
std::mutex keptMutex;
bool kept = false;
int keptCode = 0;
std::atomic<bool> keptFatal{false};

std::string formatTextV(const char* fmt, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == '\n' || text[start] == ' ')) ++start;
    return text.substr(start);
}

void rememberMessage(const char* fmt, va_list args) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    std::string text = trimmed(buffer);
    if (text.empty()) return;
    const bool error = text.rfind("Error", 0) == 0 || text.rfind("Input error", 0) == 0 ||
                       (text.rfind("Warning", 0) != 0 && text.find("diverged") != std::string::npos);
    if (error) lastError = text;
    if (firstComputationError.empty() &&
        (text.find("Error") != std::string::npos || text.find("diverged") != std::string::npos))
        firstComputationError = text.substr(0, text.find('\n'));
    lastMessage = std::move(text);
}

bool appendV(const char* fmt, va_list args) {
    std::lock_guard lock(logMutex);
    {
        va_list remembered;
        va_copy(remembered, args);
        rememberMessage(fmt, remembered);
        va_end(remembered);
    }
    std::FILE* f = std::fopen("zidido", "a");
    if (!f) {
        openError = errno;
        return false;
    }
    noteLogOpened();
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    int error = 0;
    if (std::vfprintf(f, fmt, args) < 0) error = errno;
    if (std::fflush(f) != 0 && error == 0) error = errno ? errno : EIO;
    if (std::fclose(f) != 0 && error == 0) error = errno ? errno : EIO;
    if (error != 0) logLost(error, fmt, copy);
    va_end(copy);
    return true;
}

// Opens the log for appending as appendV does, without a stream: its
// descriptor, or -1 with openError set. An existing log opens without
// O_CREAT, the kernel's quick path (with O_CREAT the kernel locks the
// directory for every open); a missing one is made as fopen would make it.
int openLogDescriptor() {
    int fd = ::open("zidido", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) fd = ::open("zidido", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) openError = errno;
    return fd;
}

[[noreturn]] void cannotOpenLog() {
    setStatusText(CannotOpenZidido);
    std::fprintf(stderr, "%s: %s\n", CannotOpenZidido, std::strerror(openError ? openError : EIO));
    fatalExit(-3);
}
}  // namespace

bool zididoStartFresh() {
    std::lock_guard lock(logMutex);
    std::FILE* f = std::fopen("zidido", "w");
    if (!f) {
        openError = errno;
        return false;
    }
    std::fclose(f);
    noteLogOpened();
    logStarts.fetch_add(1, std::memory_order_relaxed);
    onceKeys.clear();
    lastMessage.clear();
    lastError.clear();
    resetLostOutput();
    return true;
}

void requireWritableLog() {
    int fd;
    {
        std::lock_guard lock(logMutex);
        fd = openLogDescriptor();
        if (fd >= 0) {
            ::close(fd);
            noteLogOpened();
        }
    }
    if (fd < 0) cannotOpenLog();
}

void requireRecentlyWritableLog() {
    raiseFatalKeptInRegion();
    {
        std::lock_guard lock(logMutex);
        if (logOpenedSinceStart && LogClock::now() - lastLogOpen < LogCheckInterval) return;
    }
    requireWritableLog();
}

void zlog(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const bool ok = appendV(fmt, args);
    va_end(args);
    if (ok) return;
    // In a parallel region of a computation that ends alone the lost log
    // ends it at the region's end, as the other conditions met there.
    if (fatalKeptUntilRegionEnd()) {
        if (keepFatalForRegionEnd(-3)) setStatusText(CannotOpenZidido);
        return;
    }
    cannotOpenLog();
}

bool zlogTry(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const bool ok = appendV(fmt, args);
    va_end(args);
    return ok;
}

void cannotOpenLogExit() { cannotOpenLog(); }

namespace {
std::atomic<FatalExitHandler> fatalExitHandler{nullptr};
}  // namespace

void setFatalExitHandler(FatalExitHandler handler) { fatalExitHandler = handler; }

EndingOnlyThisComputation::EndingOnlyThisComputation() {
    if (computationScopes++ > 0) return;
    {
        std::lock_guard lock(keptMutex);
        kept = false;
        keptFatal = false;
    }
    ++threadsWithScope;
    std::lock_guard lock(logMutex);
    firstComputationError.clear();
}

EndingOnlyThisComputation::~EndingOnlyThisComputation() {
    if (--computationScopes == 0) --threadsWithScope;
}

bool fatalEndsOnlyTheComputation() { return computationScopes > 0 && omp_get_level() == 0; }

bool fatalKeptUntilRegionEnd() { return omp_get_level() > 0 && threadsWithScope.load() > 0; }

bool keepFatalForRegionEnd(int code) {
    std::lock_guard lock(keptMutex);
    if (kept) return false;
    kept = true;
    keptCode = code;
    keptFatal = true;
    return true;
}

bool reportsFatalHere(int code) { return !fatalKeptUntilRegionEnd() || keepFatalForRegionEnd(code); }

void fatalExitOrKeep(int code) {
    if (!fatalKeptUntilRegionEnd()) fatalExit(code);
}

namespace {
// Takes the kept condition's code, if there is one.
bool takeKeptFatal(int& code) {
    if (!keptFatal.load()) return false;
    std::lock_guard lock(keptMutex);
    if (!kept) return false;
    kept = false;
    keptFatal = false;
    code = keptCode;
    return true;
}
}  // namespace

void raiseFatalKeptInRegion() {
    if (omp_get_level() > 0) return;
    if (int code = 0; takeKeptFatal(code)) fatalExit(code);
}

void fatalExit(int code) {
    std::fflush(nullptr);
    if (FatalExitHandler handler = fatalExitHandler.load()) {
        handler(code);
        std::abort();  // a handler that returns
    }
    // Code 0 is the end the case asks for (letter X), not a failure: it ends
    // the process in the windows too.
    if (code != 0 && fatalEndsOnlyTheComputation()) {
        // A condition kept in a region and not yet raised came first.
        takeKeptFatal(code);
        ComputationEnded ended{code, {}};
        {
            std::lock_guard lock(logMutex);
            ended.message = !firstComputationError.empty() ? firstComputationError : lastMessage;
            // The process goes on: a later end of it shows its own reason.
            fatalMessageShown = false;
        }
        throw ended;
    }
    // The reason goes to the terminal too: the last message of the log.
    if (code != 0 && !fatalMessageShown) {
        const std::string reason = lastLoggedMessage();
        if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

void fatalErrorOrKeep(int code, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (fatalKeptUntilRegionEnd()) {
        const bool ok = !keepFatalForRegionEnd(code) || appendV(fmt, args);
        va_end(args);
        // A log that cannot be written is kept as such: its code comes first.
        if (!ok) {
            std::lock_guard lock(keptMutex);
            keptCode = -3;
        }
        return;
    }
    const std::string text = formatTextV(fmt, args);
    va_end(args);
    fatalError(code, "%s", text.c_str());
}

void fatalError(int code, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list shown;
    va_copy(shown, args);
    const bool ok = appendV(fmt, args);
    va_end(args);
    if (!ok) cannotOpenLog();
    if (code != 0 && !fatalExitHandler.load()) {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, fmt, shown);
        const std::string text = trimmed(buffer);
        if (!text.empty()) {
            std::fprintf(stderr, "%s\n", text.c_str());
            fatalMessageShown = true;
        }
    }
    va_end(shown);
    fatalExit(code);
}

std::string lastLoggedMessage() {
    std::lock_guard lock(logMutex);
    return lastMessage;
}

std::string lastLoggedError() {
    std::lock_guard lock(logMutex);
    return lastError;
}

void logMissingArraysOnce(const char* what) {
    {
        std::lock_guard lock(logMutex);
        if (!onceKeys.insert(std::string("\x02") + (what ? what : "")).second) return;
    }
    zlog("Error: %s: its arrays were not made for this case; the step is skipped\n", what ? what : "");
}

bool OncePerLog::first() {
    const unsigned long long now = logStarts.load(std::memory_order_relaxed);
    if (said_.load(std::memory_order_relaxed) == now) return false;
    return said_.exchange(now, std::memory_order_relaxed) != now;
}

void zlogOnce(const char* key, const char* fmt, ...) {
    {
        std::lock_guard lock(logMutex);
        if (!onceKeys.insert(std::string("\x01") + (key ? key : "")).second) return;
    }
    va_list args;
    va_start(args, fmt);
    const bool written = appendV(fmt, args);
    va_end(args);
    if (!written) cannotOpenLog();
}

std::string formatText(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = formatTextV(fmt, args);
    va_end(args);
    return text;
}
