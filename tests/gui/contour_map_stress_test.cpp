// A contour map window redrawing while the engine makes its grid afresh at
// every iteration: the drawings read the engine state only while they hold
// it, so they never meet an array the engine has freed (the sanitizer build
// checks that), and they do get their turns between the iterations.
#include <gtest/gtest.h>

#include "gui/main/contour_map_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"

namespace {

TEST(ContourMapWhileTheEngineRegenerates, RedrawsSafelyEveryTick) {
    GridInMemory start(slopedBlock(20, 10));
    ContourMapFrame* frame = openContourMapWindow();
    ASSERT_NE(frame, nullptr);
    chooseMenu(frame, ID_CONTOUR_VAR_HORIZONTAL_VELOCITY);

    RegeneratingEngine engine;
    chooseMenu(frame, ID_PLOT_UPDATE_EVERY_1);
    redrawWhilePumping(frame, 10s);
    engine.stop();
    EXPECT_GE(frame->timerTicks(), 8);
    EXPECT_GT(engine.generations(), 50);
    EXPECT_GT(frame->drawingCount(), 50) << "the drawings get their turns";
    closeAllPlotWindows();
}

}  // namespace
