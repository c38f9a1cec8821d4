#pragma once
// Helpers of the window tests: an event pump, menu commands by id, a look at
// the status display's picture, and a stand-in computation that changes the
// iteration, time and residuals the way a running case does.
#include <chrono>
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include <wx/bitmap.h>
#include <wx/frame.h>

#include "engine/setup/run/engine_start.h"
#include "gui/main/floxa_frame.h"

using namespace std::chrono_literals;

// Handles the toolkit's events (timers, paints, pending deletions) for `time`.
void pumpEvents(std::chrono::milliseconds time);
// Pumps events until `done` holds or `limit` passes; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s);

// Sends the menu command `id` to `frame`, as choosing the item does.
void chooseMenu(wxFrame* frame, int id);

// The display's one pointer and keyboard, through the toolkit's event
// wiring. Each step waits until the window has seen the event it sent (not
// for a time), so that a loaded machine only makes them slower; each gives
// up after `limit` and then returns false.
//
// Moves the pointer to the screen point `screen()` (asked afresh on every
// try, as a window that is still being placed or sized moves its picture)
// until `frame` has seen the pointer there and the point still stands; then
// presses and releases the left button there, each seen by the frame.
bool realLeftClick(wxFrame* frame, const std::function<wxPoint()>& screen, std::chrono::milliseconds limit = 30s);
// Puts the pointer over `frame`, raises it and gives it the keyboard, then
// presses and releases `key` (a wxKeyCode or a character), with the
// modifier keys `modifiers` (wxMOD_ flags) held, once the frame has the
// focus; true once the frame has seen the key.
bool realKey(wxFrame* frame, int key, std::chrono::milliseconds limit = 30s, int modifiers = wxMOD_NONE);

// A main window made directly, shown, as the start-up leaves it (white
// background, one drawing).
FLOXAFrame* openMainWindow(const wxString& caption = "FLOXA 2wx main window case test");

// Closes a window that the test still holds and lets the toolkit delete it.
void closeAndDelete(wxFrame* frame);

// One pixel's colour.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// The picture as plain RGB rows.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;  // 3 bytes per pixel, row by row
    explicit Picture(const wxBitmap& bitmap);
    bool isWhite(int x, int y) const;
    Rgb at(int x, int y) const;
    // Number of pixels that are not white in rows y0..y1-1, columns x0..x1-1.
    int inkIn(int x0, int y0, int x1, int y1) const;
    // The bytes of rows y0..y1-1.
    std::string rows(int y0, int y1) const;
};

// The stand-in computation, installed as the water-flow driver and the
// sediment loop of the engine's job table. The water flow counts iterations,
// advances the time by 10 s and lowers the residuals at every step, waits at
// pause point 3 and lets the windows in between steps; it runs until
// stopFakeComputations(). The sediment loop waits at pause point 12, then ends.
struct FakeEngine {
    FakeEngine();
    ~FakeEngine();  // stops whatever still runs
    static int waterFlowRuns();
    static int sedimentRuns();
    static bool sedimentRanOnWindowThread();

private:
    RunJobs realJobs;
};
// Ends the stand-in computations and waits until the computation claim is
// free again.
void stopFakeComputations();

// Holds the engine-state mutex on another thread for its lifetime, as a
// computation in the middle of a step does.
class EngineStateHeld {
public:
    EngineStateHeld();
    ~EngineStateHeld();
    EngineStateHeld(const EngineStateHeld&) = delete;
    EngineStateHeld& operator=(const EngineStateHeld&) = delete;

private:
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread holder;
};
