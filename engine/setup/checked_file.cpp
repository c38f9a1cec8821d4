#include "engine/setup/checked_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/setup/zidido_log.h"

namespace {
std::mutex lostMutex;
std::atomic<int> lostCount{0};
std::string firstLost;  // guarded by lostMutex
}  // namespace

void noteLostOutput(const std::string& name) {
    std::lock_guard lock(lostMutex);
    if (lostCount++ == 0) firstLost = name;
}

int lostOutputCount() { return lostCount; }

std::string firstLostOutput() {
    std::lock_guard lock(lostMutex);
    return firstLost;
}

void resetLostOutput() {
    std::lock_guard lock(lostMutex);
    lostCount = 0;
    firstLost.clear();
}

CheckedFile::CheckedFile(std::string name, const char* mode) : name_(std::move(name)), temporary_(name_ + ".tmp") {
    f_ = std::fopen(temporary_.c_str(), mode);
    if (!f_) openError_ = errno ? errno : EIO;
}

CheckedFile::~CheckedFile() {
    if (!f_) return;
    std::fclose(f_);
    std::remove(temporary_.c_str());
}

bool CheckedFile::finish() {
    if (!f_) return false;
    // The stream's error flag stays set after any failed write; a full disk
    // often shows only at the flush or the close, so both are checked too.
    errno = 0;
    const bool writeFailed = std::ferror(f_) != 0;
    int error = writeFailed ? errno : 0;
    if (std::fflush(f_) != 0 && error == 0) error = errno;
    const bool flushOrWriteFailed = writeFailed || error != 0 || std::ferror(f_) != 0;
    const int closed = std::fclose(f_);
    f_ = nullptr;
    if (closed != 0 && error == 0) error = errno;
    bool good = !flushOrWriteFailed && closed == 0;
    if (good && std::rename(temporary_.c_str(), name_.c_str()) != 0) {
        error = errno;
        good = false;
    }
    if (good) return true;
    std::remove(temporary_.c_str());
    if (error == 0) error = EIO;
    noteLostOutput(name_);
    zlogTry("Error writing the file '%s': %s; it was not written\n", name_.c_str(), std::strerror(error));
    return false;
}
