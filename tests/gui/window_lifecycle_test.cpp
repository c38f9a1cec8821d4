// Quit, and a close through the window manager: every registered window, the
// entry windows, the timer and the main window go (no top-level window is
// left to keep the program running), and every registry slot is empty
// afterwards.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

#include <wx/app.h>
#include <wx/toplevel.h>

#include "engine/setup/run/engine_state.h"
#include "gui/editors/discharge_box.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/floxa_frame.h"
#include "gui/main/window_registry.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

// Closes the window the way a click on the window manager's close button
// does: GTK delivers a delete event to the window.
void closeLikeTheWindowManager(wxFrame* frame) {
    using CloseFunction = void (*)(void*);
    auto gtkWindowClose = reinterpret_cast<CloseFunction>(dlsym(RTLD_DEFAULT, "gtk_window_close"));
    if (gtkWindowClose) gtkWindowClose(frame->GetHandle());
    else frame->Close();
}

enum class Closing { QuitMenu, WindowManager };
void PrintTo(Closing c, std::ostream* os) { *os << (c == Closing::QuitMenu ? "QuitMenu" : "WindowManager"); }

class ClosingTheMainWindow : public testing::TestWithParam<Closing> {};

TEST_P(ClosingTheMainWindow, FreesEveryWindowTimerAndSlot) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* main = openMainWindow();
    chooseMenu(main, ID_UPDATE_EVERY_1);
    ASSERT_NE(MainTimer, nullptr);

    // Stand-ins for the plot windows and editors, each in its registry slot.
    WindowSlot* slots[] = {&MapFrames[0],   &MapFrames[3],           &ContourMapFrames[2],
                           &LongFrames[1],  &ProfileFrames[9],       &ContourVectorFrames[5],
                           &TheGridEditor,  &TheDischargeEditor};
    std::vector<wxWeakRef<wxFrame>> windows;
    for (WindowSlot* slot : slots) {
        auto* window = new wxFrame(nullptr, wxID_ANY, "plot", wxPoint(300, 100), wxSize(600, 500));
        window->Show();
        *slot = window;
        windows.emplace_back(window);
    }
    // The entry windows have no parent and no slot: "Give contours in
    // meters" and the discharge editor's value window.
    for (wxFrame* entry : {static_cast<wxFrame*>(new contourBox(nullptr, wxID_ANY, nullptr)),
                           static_cast<wxFrame*>(new dischargeBox(nullptr, wxID_ANY))}) {
        entry->Show();
        windows.emplace_back(entry);
    }
    wxWeakRef<wxFrame> mainRef(main);
    pumpEvents(50ms);

    if (GetParam() == Closing::QuitMenu) chooseMenu(main, ID_QUIT);
    else closeLikeTheWindowManager(main);  // delivered through the event queue

    ASSERT_TRUE(pumpUntil([&] { return wxTopLevelWindows.empty(); }, 3s));
    EXPECT_EQ(MainTimer, nullptr);
    EXPECT_FALSE(mainRef);
    for (const auto& window : windows) EXPECT_FALSE(window);
    EXPECT_TRUE(noRegisteredWindows());
    pumpEvents(1200ms);  // a timer that had outlived its window would tick now
}

INSTANTIATE_TEST_SUITE_P(Closing, ClosingTheMainWindow, testing::Values(Closing::QuitMenu, Closing::WindowManager),
                         [](const testing::TestParamInfo<Closing>& info) {
                             return info.param == Closing::QuitMenu ? "QuitMenu" : "WindowManager";
                         });

// A plot window that closes on its own leaves its slot empty; Quit later
// does not reach for it.
TEST(WindowRegistry, AWindowThatClosesEmptiesItsSlot) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* main = openMainWindow();
    auto* plot = new wxFrame(nullptr, wxID_ANY, "plot");
    plot->Show();
    MapFrames[4] = plot;
    closeLikeTheWindowManager(plot);
    ASSERT_TRUE(pumpUntil([] { return !MapFrames[4]; }));
    EXPECT_TRUE(noRegisteredWindows());

    chooseMenu(main, ID_QUIT);
    EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
}

}  // namespace
