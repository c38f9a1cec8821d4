#include "tests/gui/gui_harness.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include "engine/setup/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"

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

FLOXAFrame* openMainWindow(const wxString& caption) {
    auto* frame = new FLOXAFrame(nullptr, caption);
    frame->SetBackgroundColour(*wxWHITE);
    frame->Show(true);
    frame->DrawStatus();
    pumpEvents(20ms);
    return frame;
}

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
        for (int e = 1; e <= NoResiduals; ++e) setMaxResidual(e, 1.0 / (iteration + e));
        pausePoint(3, "PauseFlag = 3");
        safePoint();
        std::this_thread::sleep_for(2ms);
    }
    return 0;
}

void fakeSediments() {
    ++sedimentCount;
    sedimentOnWindowThread = std::this_thread::get_id() == windowThread;
    pausePoint(12, "PauseFlag = 12");
    setStatusText(" Fake sediment loop finished ");
}

}  // namespace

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
    stopFlag = true;
    PauseFlag = 0;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (computationRunning() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
}

EngineStateHeld::EngineStateHeld()
    : holder([this] {
          std::lock_guard engine(engineStateMutex());
          locked = true;
          while (!release) std::this_thread::sleep_for(1ms);
      }) {
    while (!locked) std::this_thread::sleep_for(1ms);
}

EngineStateHeld::~EngineStateHeld() {
    release = true;
    holder.join();
}
