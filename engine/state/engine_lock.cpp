#include "engine/state/engine_lock.h"

#include <atomic>
#include <thread>

#include "engine/state/contact.h"

namespace {
std::atomic<bool> computationClaimed{false};
std::timed_mutex engineMutex;
thread_local int engineMutexDepth = 0;  // >0 while this thread holds the mutex
constexpr auto PausePoll = std::chrono::milliseconds(5);
// Windows waiting for the mutex, and how long a safe point waits for them to
// take it.
std::atomic<int> windowsWaiting{0};
constexpr auto HandOverWait = std::chrono::milliseconds(100);
}  // namespace

bool claimComputation() {
    bool expected = false;
    return computationClaimed.compare_exchange_strong(expected, true);
}

void releaseComputation() { computationClaimed = false; }

bool computationRunning() { return computationClaimed.load(); }

std::timed_mutex& engineStateMutex() { return engineMutex; }

ComputationScope::ComputationScope() : claimed_(claimComputation()) {
    if (!claimed_) return;
    engineMutex.lock();
    ++engineMutexDepth;
}

ComputationScope::ComputationScope(std::adopt_lock_t) : claimed_(true) {
    engineMutex.lock();
    ++engineMutexDepth;
}

ComputationScope::~ComputationScope() {
    if (!claimed_) return;
    --engineMutexDepth;
    engineMutex.unlock();
    releaseComputation();
}

void safePoint() {
    if (engineMutexDepth == 0) return;
    engineMutex.unlock();
    // A computation that takes the mutex straight back would leave a waiting
    // window without its turn: the window gets it first (it stops waiting
    // once it holds the mutex or gives up).
    const auto end = std::chrono::steady_clock::now() + HandOverWait;
    while (windowsWaiting.load() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    std::this_thread::yield();
    engineMutex.lock();
}

void pausePoint(int code, const char* status) {
    if (PauseFlag.load() != code) return;
    if (status) setStatusText(status);
    const bool held = engineMutexDepth > 0;
    if (held) engineMutex.unlock();
    while (PauseFlag.load() == code) std::this_thread::sleep_for(PausePoll);
    if (held) engineMutex.lock();
}

std::atomic<int> HaltsWaitForWindows{0};

void haltPoint(int code, const char* status) {
    PauseFlag = code;
    if (status) setStatusText(status);
    if (HaltsWaitForWindows.load()) pausePoint(code, status);
}

std::unique_lock<std::timed_mutex> lockEngineForDrawing(std::chrono::milliseconds timeout) {
    std::unique_lock<std::timed_mutex> lock(engineMutex, std::defer_lock);
    ++windowsWaiting;
    // Polled with try_lock rather than a timed wait: the timed wait ends in
    // pthread_mutex_clocklock, which ThreadSanitizer does not follow, so the
    // race checker would not see the drawing holding the mutex. A computation
    // at a safe point waits for a waiting window, so a short poll is enough.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!lock.try_lock() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    --windowsWaiting;
    return lock;
}
