#pragma once
#include <atomic>
// Keeping the windows and the computations out of each other's way.
//
// One computation at a time: the run sequence, a window-started water flow and
// the sediment command each claim one flag for their whole run; a second start
// is refused.
//
// The engine-state mutex: a computation holds it while it computes and lets go
// at safe points (pause points, once per outer iteration or time step). A
// drawing takes it with a short timeout and otherwise keeps its previous
// picture, so no window reads an array the engine is reallocating.
#include <chrono>
#include <mutex>

// Claims the one-computation flag; false when another computation holds it.
bool claimComputation();
void releaseComputation();
bool computationRunning();

std::timed_mutex& engineStateMutex();

// Holds the computation claim and the engine-state mutex for its lifetime.
// `claimed()` is false when another computation already runs; then nothing is
// held and the caller must not compute.
class ComputationScope {
public:
    ComputationScope();
    // Takes over a claim that claimComputation() already made for this run.
    explicit ComputationScope(std::adopt_lock_t);
    ~ComputationScope();
    ComputationScope(const ComputationScope&) = delete;
    ComputationScope& operator=(const ComputationScope&) = delete;
    bool claimed() const { return claimed_; }

private:
    bool claimed_;
};

// Lets a waiting window take the engine-state mutex for a moment, when this
// thread holds it; elsewhere it does nothing. A window waiting in
// lockEngineForDrawing gets the mutex before the computation takes it back.
void safePoint();

// Waits while PauseFlag holds `code`, writing `status` to the status line
// first. The engine-state mutex is released while waiting, and the wait sleeps
// between polls.
void pausePoint(int code, const char* status);

// 1 when a window can release a halted computation (the window program sets
// it). Without windows (batch runs, tests) nobody could release a halt, so a
// halt then ends the job at once instead of waiting for ever.
extern std::atomic<int> HaltsWaitForWindows;
// A halt on an error: PauseFlag = code and the status text are set, and when
// windows exist the computation holds here until they change PauseFlag.
void haltPoint(int code, const char* status);

// For window code (drawings and commands): takes the engine-state mutex within
// `timeout`, or returns an unlocked lock. A computation passing a safe point
// meanwhile hands the mutex over.
std::unique_lock<std::timed_mutex> lockEngineForDrawing(std::chrono::milliseconds timeout);
