// The status display: its ten lines, its picture, and the refresh timer while
// a computation changes the numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

constexpr int LineY[StatusLines] = {30, 50, 70, 90, 150, 170, 190, 210, 230, 250};
constexpr int LineHeight = 18;

void setTitle(const char* text) { std::snprintf(Title + 1, TitleSize - 1, "%s", text); }

TEST(StatusDisplay, BeforeTheEngineHasWrittenAnything) {
    CaseDir dir;
    resetEngineState();
    setTitle("River");
    FLOXAFrame* frame = openMainWindow();
    const std::array<wxString, StatusLines> expected = {
        "River",
        "",
        "",
        "Iteration: 0, Time: 0.000000 seconds or 0.000000 hours",
        "Residual x-direction: 0.000000",
        "Residual y-direction: 0.000000",
        "Residual z-direction: 0.000000",
        "Residual pressure: 0.000000",
        "Residual k: 0.000000",
        "Residual epsilon: 0.000000",
    };
    EXPECT_EQ(frame->statusTexts(), expected);
    closeAndDelete(frame);
}

TEST(StatusDisplay, ShowsTheEnginesTextsAndNumbers) {
    CaseDir dir;
    resetEngineState();
    setTitle("Bend of the river ");
    setRoutineText(" In kread         ");
    setStatusText("Stra\xc3\x9f" "e");  // texts are UTF-8, or Latin-1 when they are not
    Iter = 42;
    setStimet(7200.0);
    const double residuals[NoResiduals] = {0.5, 1e-3, 12.25, 3.0, 0.0000004, 1e7};
    for (int e = 1; e <= NoResiduals; ++e) setMaxResidual(e, residuals[e - 1]);
    FLOXAFrame* frame = openMainWindow();
    const std::array<wxString, StatusLines> expected = {
        "Bend of the river ",
        " In kread         ",
        wxString::FromUTF8("Straße"),
        "Iteration: 42, Time: 7200.000000 seconds or 2.000000 hours",
        "Residual x-direction: 0.500000",
        "Residual y-direction: 0.001000",
        "Residual z-direction: 12.250000",
        "Residual pressure: 3.000000",
        "Residual k: 0.000000",
        "Residual epsilon: 10000000.000000",
    };
    EXPECT_EQ(frame->statusTexts(), expected);
    closeAndDelete(frame);
}

// The picture: white, a frame line round the 600 by 400 rectangle, text at
// x = 50 on each of the ten lines, nothing in the gap between the time line
// and the residuals.
TEST(StatusDisplay, PictureHoldsTheTenLinesOnWhite) {
    CaseDir dir;
    resetEngineState();
    setTitle("River");
    setRoutineText(" In kread ");
    setStatusText(" Reading data file ");
    FLOXAFrame* frame = openMainWindow();
    const Picture picture(frame->statusPicture());
    ASSERT_EQ(picture.width, StatusWidth);
    ASSERT_EQ(picture.height, StatusHeight);

    EXPECT_FALSE(picture.isWhite(0, 0));
    EXPECT_FALSE(picture.isWhite(599, 200));
    EXPECT_FALSE(picture.isWhite(300, 399));
    for (int i = 0; i < StatusLines; ++i) {
        EXPECT_GT(picture.inkIn(50, LineY[i], 590, LineY[i] + LineHeight), 20) << "line " << i;
        EXPECT_EQ(picture.inkIn(1, LineY[i], 49, LineY[i] + LineHeight), 0) << "line " << i;
    }
    EXPECT_EQ(picture.inkIn(1, 1, 599, 29), 0);
    EXPECT_EQ(picture.inkIn(1, 90 + LineHeight + 2, 599, 149), 0) << "the gap stays empty";
    EXPECT_EQ(picture.inkIn(1, 250 + LineHeight + 2, 599, 399), 0);
    closeAndDelete(frame);
}

// A drawing that cannot get at the engine state in a moment keeps the title
// it showed; the texts and numbers on the status board are still new.
TEST(StatusDisplay, TitleWaitsForTheEngineStateTheRestDoesNot) {
    CaseDir dir;
    resetEngineState();
    setTitle("Old");
    FLOXAFrame* frame = openMainWindow();
    ASSERT_EQ(frame->statusTexts()[0], "Old");

    {
        const EngineStateHeld computing;
        setTitle("New");
        setStatusText(" Computing ");
        frame->DrawStatus();
        EXPECT_EQ(frame->statusTexts()[0], "Old");
        EXPECT_EQ(frame->statusTexts()[2], " Computing ");
    }
    frame->DrawStatus();
    EXPECT_EQ(frame->statusTexts()[0], "New");
    closeAndDelete(frame);
}

TEST(UpdateTimer, MenuStartsKeepsAndStopsOneTimer) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();

    chooseMenu(frame, ID_STOP_UPDATES);
    EXPECT_EQ(MainTimer, nullptr) << "stopping before any start does nothing";

    chooseMenu(frame, ID_UPDATE_EVERY_1);
    ASSERT_NE(MainTimer, nullptr);
    wxTimer* timer = MainTimer;
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetInterval(), 1000);
    EXPECT_EQ(timer->GetId(), ID_MAIN_TIMER);
    EXPECT_EQ(timer->GetOwner(), frame);

    chooseMenu(frame, ID_UPDATE_EVERY_100);
    EXPECT_EQ(MainTimer, timer);
    EXPECT_EQ(timer->GetInterval(), 1000) << "a running timer keeps its period";

    chooseMenu(frame, ID_STOP_UPDATES);
    EXPECT_EQ(MainTimer, timer) << "the stopped timer stays for later starts";
    EXPECT_FALSE(timer->IsRunning());

    chooseMenu(frame, ID_UPDATE_EVERY_10);
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->GetInterval(), 10000);
    chooseMenu(frame, ID_STOP_UPDATES);
    chooseMenu(frame, ID_UPDATE_EVERY_100);
    EXPECT_EQ(timer->GetInterval(), 100000);

    const int drawn = frame->drawingCount();
    chooseMenu(frame, ID_UPDATE_WINDOW);
    EXPECT_EQ(frame->drawingCount(), drawn + 1);
    closeAndDelete(frame);
}

// While a case computes, every tick of the 1-second timer shows the new
// iteration, time and residuals; between ticks the picture stays as it is.
TEST(UpdateTimer, EveryTickShowsTheComputationMovingOn) {
    CaseDir dir;
    resetEngineState();
    setTitle("Ticks");
    FakeEngine engine;
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return Iter > 0; }));
    chooseMenu(frame, ID_UPDATE_EVERY_1);

    struct Tick {
        std::array<wxString, StatusLines> texts;
        std::string numbersPicture;  // the rows of the iteration line and the residuals
    };
    std::vector<Tick> ticks;
    std::string settled;
    int seen = frame->drawingCount();
    const auto end = std::chrono::steady_clock::now() + 3400ms;
    while (std::chrono::steady_clock::now() < end) {
        pumpEvents(10ms);
        if (frame->drawingCount() == seen) continue;
        seen = frame->drawingCount();
        const Picture picture(frame->statusPicture());
        ticks.push_back({frame->statusTexts(), picture.rows(90, 270)});
        if (ticks.size() == 2) {
            // Half a second later, with the computation still going on, the
            // picture is the one of the last tick.
            pumpEvents(500ms);
            EXPECT_EQ(frame->drawingCount(), seen);
            settled = Picture(frame->statusPicture()).rows(90, 270);
            EXPECT_EQ(settled, ticks.back().numbersPicture);
        }
    }
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 4u);
    for (std::size_t t = 1; t < ticks.size(); ++t) {
        SCOPED_TRACE("tick " + std::to_string(t));
        EXPECT_NE(ticks[t].texts[3], ticks[t - 1].texts[3]);
        for (int line = 4; line < StatusLines; ++line) EXPECT_NE(ticks[t].texts[line], ticks[t - 1].texts[line]);
        EXPECT_NE(ticks[t].numbersPicture, ticks[t - 1].numbersPicture);
        EXPECT_EQ(ticks[t].texts[1], " In fake water flow ");
    }
    stopFakeComputations();
    closeAndDelete(frame);
}

}  // namespace
