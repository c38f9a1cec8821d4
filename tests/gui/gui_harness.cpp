/*
 * Drives windows from the thread that runs the tests, which must itself pump events before
 * anything queued or simulated takes effect. Simulated input goes out through wxUIActionSimulator,
 * an EventWatch on the frame tells when it has arrived, and one deadline covers all steps of a
 * click or key press. The fake engine jobs report to the tests through file-level atomics: the
 * FakeEngine constructor resets them, and stopFakeComputations() raises the stop flag that ends
 * the water flow.
 */
#include "tests/gui/gui_harness.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <type_traits>

#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"

// Runs at least one round, even for a time of zero. Without an active event loop only the pending
// events and the idle work are handled.
void pumpEvents(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    do {
        if (loop) loop->DispatchTimeout(5);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    } while (std::chrono::steady_clock::now() < end);
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        pumpEvents(5ms);
    }
    return true;
}

void chooseMenu(wxFrame* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(event);
}

namespace {

// Counts the events of one type that reach a frame (and lets them go on to
// the frame's own handlers), with the screen point of the last mouse event.
template <class Event>
class EventWatch {
public:
    EventWatch(wxFrame* frame, const wxEventTypeTag<Event>& type) : frame_(frame), type_(type) {
        // Handlers bound later are called first, so the watch counts an event even when an earlier
        // handler of the frame does not skip it.
        frame_->Bind(type_, &EventWatch::seen, this);
    }
    ~EventWatch() {
        // The frame may be deleted while the watch lives; the weak reference is then null and
        // there is nothing to unbind.
        if (frame_) frame_->Unbind(type_, &EventWatch::seen, this);
    }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;
    int count = 0;
    wxPoint screen;

private:
    wxWeakRef<wxFrame> frame_;
    wxEventTypeTag<Event> type_;
    void seen(Event& event) {
        ++count;
        // Converted as the event arrives, because the client position alone would lose its meaning
        // once the window moves.
        if constexpr (std::is_same_v<Event, wxMouseEvent>)
            if (frame_->IsShown()) screen = frame_->ClientToScreen(event.GetPosition());
        event.Skip();
    }
};

bool before(std::chrono::steady_clock::time_point end) { return std::chrono::steady_clock::now() < end; }

bool pumpUntilBefore(const std::function<bool()>& done, std::chrono::steady_clock::time_point end,
                     std::chrono::milliseconds step) {
    // The nearer bound wins: with 500 ms left until `end`, a step of 2 s is cut to 500 ms.
    const auto stepEnd = std::min(end, std::chrono::steady_clock::now() + step);
    while (!done()) {
        if (!before(stepEnd)) return done();
        pumpEvents(5ms);
    }
    return true;
}

// The pointer over `frame` at `screen()`, seen there by the frame.
bool pointerOnto(wxFrame* frame, const std::function<wxPoint()>& screen, std::chrono::steady_clock::time_point end) {
    wxWeakRef<wxFrame> alive(frame);
    EventWatch<wxMouseEvent> motion(frame, wxEVT_MOTION);
    wxUIActionSimulator sim;
    int nudge = 0;
    while (before(end) && alive) {
        frame->Raise();
        // The condition never holds, so this pumps for the full 20 ms and lets the raise and any
        // layout settle before the target is asked for.
        pumpUntilBefore([] { return false; }, end, 20ms);
        const wxPoint target = screen();
        // A pointer already at the target makes no motion: come from the
        // side.
        sim.MouseMove(target + wxPoint(nudge % 2 ? 3 : -3, 0));
        ++nudge;
        sim.MouseMove(target);
        // The count guards the first try: `screen` starts at (0, 0), which could equal a target
        // before any motion was seen.
        const bool there = pumpUntilBefore(
            [&] { return alive && motion.count > 0 && motion.screen == target; }, end, 2s);
        // The window may have moved during the wait, so the point is asked for again; if it
        // differs, the next try aims at the new one.
        if (there && screen() == target) return true;
    }
    return false;
}

}  // namespace

bool realLeftClick(wxFrame* frame, const std::function<wxPoint()>& screen, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (!pumpUntilBefore([&] { return frame->IsShownOnScreen(); }, end, limit)) return false;
    if (!pointerOnto(frame, screen, end)) return false;
    EventWatch<wxMouseEvent> down(frame, wxEVT_LEFT_DOWN), up(frame, wxEVT_LEFT_UP);
    wxUIActionSimulator sim;
    sim.MouseDown(wxMOUSE_BTN_LEFT);
    const bool pressed = pumpUntilBefore([&] { return down.count > 0; }, end, limit);
    // Sent even when the press was not seen, so that the display's button is not left down for
    // whatever runs next.
    sim.MouseUp(wxMOUSE_BTN_LEFT);
    const bool released = pumpUntilBefore([&] { return up.count > 0; }, end, limit);
    return pressed && released;
}

bool realKey(wxFrame* frame, int key, std::chrono::milliseconds limit, int modifiers) {
    const auto end = std::chrono::steady_clock::now() + limit;
    if (!pumpUntilBefore([&] { return frame->IsShownOnScreen(); }, end, limit)) return false;
    const auto middle = [frame] {
        const wxRect r = frame->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    if (!pointerOnto(frame, middle, end)) return false;
    frame->SetFocus();
    if (!pumpUntilBefore([&] { return wxWindow::FindFocus() == frame; }, end, limit)) return false;
    EventWatch<wxKeyEvent> keys(frame, wxEVT_CHAR_HOOK);
    wxUIActionSimulator sim;
    sim.Char(key, modifiers);
    return pumpUntilBefore([&] { return keys.count > 0; }, end, limit);
}

FLOXAFrame* openMainWindow(const wxString& caption) {
    auto* frame = new FLOXAFrame(nullptr, caption);
    frame->SetBackgroundColour(*wxWHITE);
    frame->Show(true);
    frame->DrawStatus();
    pumpEvents(20ms);
    return frame;
}

// A closed frame is normally deleted only at idle time, so events are pumped until the weak
// reference turns null, for at most 2 s. A null frame returns at once.
void closeAndDelete(wxFrame* frame) {
    wxWeakRef<wxFrame> ref(frame);
    if (ref) ref->Close(true);
    pumpUntil([&] { return !ref; }, 2s);
}

Picture::Picture(const wxBitmap& bitmap) {
    const wxImage image = bitmap.ConvertToImage();
    width = image.GetWidth();
    height = image.GetHeight();
    rgb.assign(reinterpret_cast<const char*>(image.GetData()), static_cast<std::size_t>(width) * height * 3);
}

// The pixel must lie inside the picture, as nothing checks it. With a width of 200, pixel (5, 2)
// starts at byte (2 * 200 + 5) * 3 = 1215. The casts matter because a signed char holding 255
// would compare as -1.
bool Picture::isWhite(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return static_cast<unsigned char>(rgb[at]) == 255 && static_cast<unsigned char>(rgb[at + 1]) == 255 &&
           static_cast<unsigned char>(rgb[at + 2]) == 255;
}

Rgb Picture::at(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {static_cast<unsigned char>(rgb[at]), static_cast<unsigned char>(rgb[at + 1]),
            static_cast<unsigned char>(rgb[at + 2])};
}

int Picture::inkIn(int x0, int y0, int x1, int y1) const {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ink += isWhite(x, y) ? 0 : 1;
    return ink;
}

// With a width of 200, rows(2, 5) takes 1800 bytes from byte 1200.
std::string Picture::rows(int y0, int y1) const {
    return rgb.substr(static_cast<std::size_t>(y0) * width * 3, static_cast<std::size_t>(y1 - y0) * width * 3);
}

namespace {

std::atomic<bool> stopFlag{false};
std::atomic<int> waterFlowCount{0};
std::atomic<int> sedimentCount{0};
std::atomic<bool> sedimentOnWindowThread{false};
std::thread::id windowThread;

int fakeWaterFlow() {
    ++waterFlowCount;
    setRoutineText(" In fake water flow ");
    setStatusText(" Fake water flow running ");
    while (!stopFlag) {
        const int iteration = ++Iter;
        setStimet(10.0 * iteration);
        // Residual 1 is 1/2 at iteration 1 and 1/10 at iteration 9; higher equation numbers lie
        // lower.
        for (int e = 1; e <= NoResiduals; ++e) setMaxResidual(e, 1.0 / (iteration + e));
        pausePoint(3, "PauseFlag = 3");
        safePoint();
        std::this_thread::sleep_for(2ms);
    }
    return 0;
}

// Does not look at stopFlag: it ends by itself once past the pause point.
void fakeSediments() {
    ++sedimentCount;
    sedimentOnWindowThread = std::this_thread::get_id() == windowThread;
    pausePoint(12, "PauseFlag = 12");
    setStatusText(" Fake sediment loop finished ");
}

}  // namespace

// Must be made on the window thread, whose id is kept for fakeSediments(). The real job table is
// copied before the body overwrites two of its entries.
FakeEngine::FakeEngine() : realJobs(runJobs()) {
    stopFlag = false;
    waterFlowCount = 0;
    sedimentCount = 0;
    sedimentOnWindowThread = false;
    windowThread = std::this_thread::get_id();
    runJobs().WaterSolve = fakeWaterFlow;
    runJobs().morphology_tsc = fakeSediments;
}

FakeEngine::~FakeEngine() {
    stopFakeComputations();
    runJobs() = realJobs;
}

int FakeEngine::waterFlowRuns() { return waterFlowCount; }
int FakeEngine::sedimentRuns() { return sedimentCount; }
bool FakeEngine::sedimentRanOnWindowThread() { return sedimentOnWindowThread; }

void stopFakeComputations() {
    // Raised before the pause is lifted, so that a water flow let go from its pause point finds it
    // at the next loop test. It stays raised until the next FakeEngine is made.
    stopFlag = true;
    PauseFlag = 0;
    // Sleeps without pumping events, and returns after 5 s even if a computation still runs.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (computationRunning() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
}

// Returns only once the other thread has the mutex, so the caller must not hold it already. The
// thread uses `locked` and `release`, which therefore have to be declared before `holder`.
EngineStateHeld::EngineStateHeld()
    : holder([this] {
          std::lock_guard engine(engineStateMutex());
          locked = true;
          while (!release) std::this_thread::sleep_for(1ms);
      }) {
    while (!locked) std::this_thread::sleep_for(1ms);
}

EngineStateHeld::~EngineStateHeld() {
    // Must come before the join, since the holder thread loops until it sees this.
    release = true;
    holder.join();
}
