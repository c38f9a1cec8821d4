// A contour map window redrawing while the engine makes its grid afresh at
// every iteration: the drawings read the engine state only while they hold
// it, so they never meet an array the engine has freed (the sanitizer build
// checks that), and they do get their turns between the iterations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "gui/main/contour_map_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"

namespace {

TEST(ContourMapWhileTheEngineRegenerates, RedrawsSafelyEveryTick) {
    GridInMemory start(slopedBlock(20, 10));
    ContourMapFrame* frame = openContourMapWindow();
    ASSERT_NE(frame, nullptr);
    chooseMenu(frame, ID_CONTOUR_VAR_HORIZONTAL_VELOCITY);

    std::atomic<bool> stop{false};
    std::atomic<int> generations{0};
    std::thread engine([&] {
        ComputationScope computation;
        while (!stop) {
            // Every array freed and made again, in two sizes by turns.
            const int k = generations.load();
            BoxGrid grid(k % 2 ? slopedBlock(20, 10) : slopedBlock(12 + k % 7, 6));
            for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.01 * c;
            GridReady = 1;
            ++generations;
            safePoint();
        }
    });

    chooseMenu(frame, ID_PLOT_UPDATE_EVERY_1);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        pumpEvents(25ms);
        chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    }
    stop = true;
    engine.join();
    EXPECT_GE(frame->timerTicks(), 8);
    EXPECT_GT(generations.load(), 50);
    EXPECT_GT(frame->drawingCount(), 50) << "the drawings get their turns";
    closeAllPlotWindows();
}

}  // namespace
