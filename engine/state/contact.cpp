/*
 * Keeps the run's shared state in two forms: independent atomic flags, and a board of texts, time
 * and residuals behind one mutex. Each board function takes the lock for its own access and
 * returns copies, so a caller never holds a reference into the board.
 */
#include "engine/state/contact.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

std::atomic<int> PauseFlag{0};
std::atomic<int> RunState{0};
std::atomic<int> GridReady{0};
std::atomic<int> Iter{0};
std::atomic<int> MetricDone{0};
std::atomic<int> WritingOutput{0};
std::atomic<int> ErrorBreak{0};

namespace {
std::mutex boardMutex;
StatusSnapshot board;
}  // namespace

void setStatusText(const char* text) {
    std::lock_guard lock(boardMutex);
    board.statusText = text ? text : "";
}

// Formats into a local buffer before any lock is taken, because setStatusText locks the mutex
// itself and it is not recursive. Text beyond 199 characters is cut off.
void setStatusTextF(const char* fmt, ...) {
    char buffer[StatusTextSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    setStatusText(buffer);
}

std::string statusText() {
    std::lock_guard lock(boardMutex);
    return board.statusText;
}

void setRoutineText(const char* text) {
    std::lock_guard lock(boardMutex);
    board.routineText = text ? text : "";
}

std::string routineText() {
    std::lock_guard lock(boardMutex);
    return board.routineText;
}

void setStimet(double seconds) {
    std::lock_guard lock(boardMutex);
    board.stimet = seconds;
}

double stimet() {
    std::lock_guard lock(boardMutex);
    return board.stimet;
}

void setMaxResidual(int equation, double value) {
    // Equations count from 1 but the array from 0, so equation 6 uses element 5; other numbers are
    // ignored.
    if (equation < 1 || equation > NoResiduals) return;
    std::lock_guard lock(boardMutex);
    board.maxResidual[equation - 1] = value;
}

double maxResidual(int equation) {
    if (equation < 1 || equation > NoResiduals) return 0.0;
    std::lock_guard lock(boardMutex);
    return board.maxResidual[equation - 1];
}

// One lock covers the whole copy, so no setter can change the board halfway through it.
StatusSnapshot statusSnapshot() {
    std::lock_guard lock(boardMutex);
    return board;
}

void resetContactState() {
    PauseFlag = 0;
    RunState = 0;
    GridReady = 0;
    Iter = 0;
    MetricDone = 0;
    WritingOutput = 0;
    ErrorBreak = 0;
    std::lock_guard lock(boardMutex);
    board = StatusSnapshot{};
}
