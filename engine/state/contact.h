#pragma once
// What the windows and the engine share while a case runs.
//
// The flags are atomics because the window thread reads them while an engine
// thread writes them. The two status lines, the simulated time and the six
// residuals are read as a group by a redraw, so they live on a small board
// guarded by a mutex; a redraw copies them out in one call.
#include <array>
#include <atomic>
#include <string>

extern std::atomic<int> PauseFlag;     // pause handshake word: the engine waits while it holds a pause point's code
extern std::atomic<int> RunState;      // 0 idle, 1 water flow running, 2 sediment loop running
extern std::atomic<int> GridReady;     // 1 once a grid is in memory; the view windows open only then
extern std::atomic<int> Iter;          // outer iteration of the running computation
extern std::atomic<int> MetricDone;    // 1 once the cell metrics of the current grid exist
extern std::atomic<int> WritingOutput; // 1 while the result writer runs
extern std::atomic<int> ErrorBreak;    // 1 when a computation stopped on an error and the windows stay open

// Widths of the status buffers the windows show.
constexpr int StatusTextSize = 200;
constexpr int NoResiduals = 6;

struct StatusSnapshot {
    std::string statusText;
    std::string routineText;
    double stimet = 0.0;
    std::array<double, NoResiduals> maxResidual{};
};

void setStatusText(const char* text);
void setStatusTextF(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string statusText();
void setRoutineText(const char* text);
std::string routineText();
void setStimet(double seconds);
double stimet();
// Residual of equation 1..6 (U, V, W, pressure correction, k, epsilon).
void setMaxResidual(int equation, double value);
double maxResidual(int equation);
StatusSnapshot statusSnapshot();

// Puts the flags and the board back to their program-start values.
void resetContactState();
