#include "engine/setup/checked_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "engine/setup/zidido_log.h"

namespace {
std::mutex lostMutex;
std::atomic<int> lostCount{0};
std::string firstLost;  // guarded by lostMutex
// The names reported lost since the count was reset (guarded by lostMutex):
// a history that loses a record at every step is said once.
std::set<std::string> reportedLost;

// Counts `name` as lost; true the first time it is since the count was reset.
bool countLost(const std::string& name) {
    std::lock_guard lock(lostMutex);
    if (lostCount++ == 0) firstLost = name;
    return reportedLost.insert(name).second;
}
}  // namespace

void noteLostOutput(const std::string& name) { countLost(name); }

int lostOutputCount() { return lostCount; }

std::string firstLostOutput() {
    std::lock_guard lock(lostMutex);
    return firstLost;
}

void resetLostOutput() {
    std::lock_guard lock(lostMutex);
    lostCount = 0;
    firstLost.clear();
    reportedLost.clear();
}

void reportLostOutput(const std::string& name, int error, const char* consequence) {
    const char* reason = std::strerror(error != 0 ? error : EIO);
    if (!countLost(name)) return;
    zlogTry("Error writing the file '%s': %s; %s\n", name.c_str(), reason, consequence);
    std::fprintf(stderr, "FLOXA3: error writing the file '%s': %s; %s\n", name.c_str(), reason, consequence);
}

namespace {

constexpr const char* NotWritten = "it was not written";

// Whether `name` itself could be opened for writing (a directory, a link
// into nothing or a file without write permission cannot), so that such a
// name fails at once, as an open of it would: 0 or the reason.
int probeTarget(const std::string& name, bool& special) {
    struct stat info;
    special = false;
    if (::stat(name.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return EISDIR;
        special = !S_ISREG(info.st_mode);
        return ::access(name.c_str(), W_OK) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    return ::lstat(name.c_str(), &info) == 0 ? ENOENT : 0;  // a link into nothing
}

}  // namespace

CheckedFile::CheckedFile(std::string name, const char* mode) : name_(std::move(name)) {
    // A link is followed: the file it leads to is replaced, not the link.
    std::error_code error;
    target_ = name_;
    if (std::filesystem::is_symlink(name_, error)) {
        const auto resolved = std::filesystem::canonical(name_, error);
        if (!error) target_ = resolved.string();
    }
    // A device or pipe under the name is written directly: it cannot be
    // replaced, and must not be.
    if (const int reason = probeTarget(target_, direct_); reason != 0) {
        openError_ = reason;
    } else {
        temporary_ = direct_ ? target_ : target_ + ".tmp";
        f_ = std::fopen(temporary_.c_str(), mode);
        if (!f_) openError_ = errno ? errno : EIO;
    }
    if (!f_) reportLostOutput(name_, openError_, NotWritten);
}

CheckedFile::~CheckedFile() {
    if (!f_) return;
    std::fclose(f_);
    if (!direct_) std::remove(temporary_.c_str());
}

namespace {

// Flushes and closes `f`, first putting it on the disk when `sync`: true when
// every write, the flush and the close succeeded; else `error` holds the
// reason (an errno value, or 0 when none was given).
bool closeChecked(std::FILE* f, bool sync, int& error) {
    // The stream's error flag stays set after any failed write, and errno
    // still holds its reason (later calls that succeed leave it); a full disk
    // often shows only at the flush or the close, so both are checked too.
    const bool writeFailed = std::ferror(f) != 0;
    error = writeFailed ? errno : 0;
    errno = 0;
    if (std::fflush(f) != 0 && error == 0) error = errno;
    if (sync && error == 0 && !writeFailed && ::fsync(fileno(f)) != 0) error = errno;
    const bool failed = writeFailed || error != 0 || std::ferror(f) != 0;
    const int closed = std::fclose(f);
    if (closed != 0 && error == 0) error = errno;
    return !failed && closed == 0;
}

}  // namespace

bool CheckedFile::finish() {
    if (!f_) return false;
    // On the disk before it replaces the earlier file: a crash right after
    // the rename must not leave an empty file under the name.
    int error = 0;
    bool good = closeChecked(f_, !direct_, error);
    f_ = nullptr;
    if (good && !direct_ && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = errno;
        good = false;
    }
    if (good) return true;
    if (!direct_) std::remove(temporary_.c_str());
    reportLostOutput(name_, error,
                     direct_ ? "it is incomplete" : "it was not written, and an earlier file of that name stays as it was");
    return false;
}

CheckedAppend::CheckedAppend(std::string name, const char* mode) : name_(std::move(name)) {
    errno = 0;
    f_ = std::fopen(name_.c_str(), mode);
    if (!f_) reportLostOutput(name_, errno, NotWritten);
}

CheckedAppend::~CheckedAppend() { finish(); }

std::FILE* CheckedAppend::getOrDiscard() const {
    if (f_) return f_;
    // Opened once and never closed: any thread may write to it at any time.
    static std::FILE* const discard = std::fopen("/dev/null", "w");
    return discard;
}

bool CheckedAppend::finish() {
    if (!f_) return false;
    int error = 0;
    const bool good = closeChecked(f_, false, error);
    f_ = nullptr;
    if (good) return true;
    reportLostOutput(name_, error, "records written to it were lost");
    return false;
}
