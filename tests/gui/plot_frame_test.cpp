// What the plot windows share: the zoom and pan arithmetic and the
// plan-view transform (as tables), the opener with its registry of ten slots,
// and the update timer of a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <wx/toplevel.h>

#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/floxa_frame.h"
#include "gui/main/plot_frame.h"
#include "gui/main/window_registry.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The offset after a zoom about the centre of a window `size` pixels wide:
// offset + shift × (offset − size/2) with an integer half, truncated toward
// zero, kept within a billion pixels.
TEST(PlotTransform, ZoomOffsets) {
    struct Case {
        int offset, size;
        double shift;
        int expected;
    };
    const Case cases[] = {
        {100, 600, 0.2, 60},    // 100 + 0.2 × (100 − 300)
        {100, 600, -0.2, 140},  // 100 − 0.2 × (100 − 300)
        {100, 500, 0.2, 70},    // 100 + 0.2 × (100 − 250)
        {0, 601, 0.2, -60},     // the half of 601 is 300
        {-7, 0, 0.2, -8},       // −8.4 truncates toward zero
        {7, 0, -0.2, 5},        // 5.6
        {1000000000, 0, 0.2, 1000000000},
        {-1000000000, 0, 0.2, -1000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoomedOffset(c.offset, c.size, c.shift), c.expected)
            << c.offset << " in " << c.size << " by " << c.shift;
    EXPECT_EQ(pannedOffset(1000000000, 40), 1000000000);
    EXPECT_EQ(pannedOffset(-40, 40), 0);
}

// Pixels from metres: the fit of the extent to the picture, the zoom on top,
// the offsets, north up; far-off points are kept within a million pixels.
TEST(PlotTransform, MetresToPixels) {
    const PlanExtent extent{0.0, 20.0, 0.0, 10.0};
    // 600 / 20.00001 = 29.999985 pixels per metre (the height would allow
    // 49.99995).
    const PlanTransform fit = fitPlanTransform(extent, 600, 500, 1.0, 0, 100);
    EXPECT_NEAR(fit.s, 29.999985, 1e-6);
    struct Case {
        double scale;
        int offsetX, offsetY;
        double x, y;
        int X, Y;
    };
    const Case cases[] = {
        {1.0, 0, 100, 0.0, 0.0, 0, 400},
        {1.0, 0, 100, 10.0, 10.0, 299, 101},  // 299.99985 truncated
        {1.0, 0, 100, 20.0, 5.0, 599, 251},
        {2.0, -50, 20, 5.0, 5.0, 249, 181},
        {1.0, 0, 100, -1.0, -1.0, -29, 429},  // the product truncates toward zero
        {1e300, 0, 100, 10.0, 10.0, 1000000, -1000000},
        {1e300, 0, 100, -10.0, -10.0, -1000000, 1000000},
        {Inf, 0, 0, 0.0, 0.0, 0, 0},  // 0 × ∞ is no number
    };
    for (const Case& c : cases) {
        const PlanTransform t = fitPlanTransform(extent, 600, 500, c.scale, c.offsetX, c.offsetY);
        EXPECT_EQ(t.X(c.x), c.X) << "x " << c.x << " scale " << c.scale;
        EXPECT_EQ(t.Y(c.y), c.Y) << "y " << c.y << " scale " << c.scale;
    }
    // No grid points, or no picture: no fit.
    EXPECT_EQ(fitPlanTransform(PlanExtent{}, 600, 500, 1.5, 0, 0).s, 1.5);
    EXPECT_EQ(fitPlanTransform(extent, 0, 0, 1.5, 0, 0).s, 1.5);

    const std::pair<double, int> pixels[] = {{12.9, 12}, {-12.9, -12}, {1e300, 1000000}, {-Inf, -1000000}, {NaN, 0}};
    for (const auto& [value, pixel] : pixels) EXPECT_EQ(toPixel(value), pixel) << value;
}

// The grid's extremes over the points ifirst..ilast, jfirst..jlast of every
// block.
TEST(PlotTransform, ExtentOfTheBlocks) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{4, 3}, BoxBlockShape{2, 2}};
    shape.x0 = 10.0;
    shape.y0 = -5.0;
    GridInMemory grid(shape);
    const PlanExtent e = planExtent();
    EXPECT_EQ(e.xmin, 11.0) << "the line ifirst - 1 is not counted";
    EXPECT_EQ(e.xmax, 14.0);
    EXPECT_EQ(e.ymin, -4.0);
    EXPECT_EQ(e.ymax, 0.0) << "block 2 ends 5 m north of y0";
    const PlanExtent all = planExtent(PlanPoints::AllLines);
    EXPECT_EQ(all.xmin, 10.0) << "with the line ifirst - 1";
    EXPECT_EQ(all.ymin, -5.0) << "with the line jfirst - 1";
    EXPECT_EQ(all.xmax, 14.0);
    EXPECT_EQ(all.ymax, 0.0);
}

// Zoom in a window: Enlarge and Shrink about the centre of the last drawing
// (the client area of the 600 × 500 frame), Enlarge then Shrink leaves 0.96
// of the scale; the pan steps.
TEST(PlotWindowZoom, EnlargeShrinkAndPan) {
    GridInMemory grid;
    auto* frame = new ContourMapFrame(nullptr, "zoom", 0);
    frame->Show();
    frame->Draw();
    ASSERT_EQ(frame->windowWidth, 600);
    const int H = frame->GetClientSize().GetHeight();
    ASSERT_EQ(frame->windowHeight, H);
    ASSERT_LT(H, 500) << "the menu bar takes its strip";
    frame->offsetX = 100;
    chooseMenu(frame, ID_PLOT_ENLARGE);
    EXPECT_DOUBLE_EQ(frame->scale, 1.2);
    EXPECT_EQ(frame->offsetX, 60);
    EXPECT_EQ(frame->offsetY, static_cast<int>(100 + 0.2 * (100 - H / 2)));
    chooseMenu(frame, ID_PLOT_SHRINK);
    EXPECT_DOUBLE_EQ(frame->scale, 0.96);
    frame->offsetX = 100;
    chooseMenu(frame, ID_PLOT_SHRINK);
    EXPECT_EQ(frame->offsetX, 140);

    frame->offsetX = frame->offsetY = 0;
    const std::pair<int, std::pair<int, int>> moves[] = {
        {ID_PLOT_MOVE_LEFT, {-40, 0}}, {ID_PLOT_MOVE_RIGHT, {0, 0}}, {ID_PLOT_MOVE_UP, {0, 40}},
        {ID_PLOT_MOVE_DOWN, {0, 0}}};
    for (const auto& [id, offsets] : moves) {
        const int before = frame->drawingCount();
        chooseMenu(frame, id);
        EXPECT_EQ(frame->offsetX, offsets.first) << id;
        EXPECT_EQ(frame->offsetY, offsets.second) << id;
        EXPECT_EQ(frame->drawingCount(), before + 1) << "every move redraws";
    }
    closeAndDelete(frame);
}

// The main window's "Plan view contours": no window without a grid; ten
// windows in slots 0 to 9; the eleventh is refused without a word; a slot a
// window quits is taken by the next window.
TEST(PlotWindowOpener, TenSlotsAndAFreedSlotIsReused) {
    GridInMemory grid;
    std::snprintf(Title + 1, TitleSize - 1, "%s", "River");
    FLOXAFrame* main = openMainWindow();

    GridReady = 0;
    chooseMenu(main, ID_VIEW_CONTOURS);
    EXPECT_EQ(statusText(), "No grid loaded in memory yet ");
    EXPECT_EQ(firstFreeSlot(ContourMapFrames), 0);
    EXPECT_EQ(wxTopLevelWindows.size(), 1u);

    GridReady = 1;
    setStatusText("unchanged");
    for (int k = 0; k < PlotWindowSlots; ++k) chooseMenu(main, ID_VIEW_CONTOURS);
    for (int k = 0; k < PlotWindowSlots; ++k) {
        auto* frame = dynamic_cast<ContourMapFrame*>(ContourMapFrames[k].get());
        ASSERT_NE(frame, nullptr) << "slot " << k;
        EXPECT_EQ(frame->windowIndex, k);
        EXPECT_EQ(frame->GetTitle(), wxString::Format("FLOXA 2wx contour map case River, win %d", k));
        EXPECT_TRUE(frame->IsShown());
        EXPECT_GE(frame->drawingCount(), 1) << "drawn once on opening";
        EXPECT_EQ(frame->GetPosition(), wxPoint(300, 100));
        EXPECT_EQ(frame->GetSize(), wxSize(600, 500));
    }
    const std::size_t open = wxTopLevelWindows.size();
    chooseMenu(main, ID_VIEW_CONTOURS);
    EXPECT_EQ(wxTopLevelWindows.size(), open) << "the eleventh window is refused";
    EXPECT_EQ(statusText(), "unchanged");

    wxWeakRef<wxFrame> fourth(ContourMapFrames[4].get());
    chooseMenu(fourth.get(), ID_PLOT_QUIT);
    EXPECT_FALSE(ContourMapFrames[4]) << "Quit frees the slot at once";
    ASSERT_TRUE(pumpUntil([&] { return !fourth; }));
    chooseMenu(main, ID_VIEW_CONTOURS);
    ASSERT_TRUE(ContourMapFrames[4]);
    EXPECT_TRUE(ContourMapFrames[4]->GetTitle().EndsWith("win 4"));

    // The main window's Quit closes them all.
    chooseMenu(main, ID_QUIT);
    EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }));
    EXPECT_TRUE(noRegisteredWindows());
}

// A window closed by other means than its Quit (the main window closing it)
// is gone from its slot too, and the opener does not count a window that
// waits for deletion.
TEST(PlotWindowOpener, AClosedWindowLeavesItsSlot) {
    GridInMemory grid;
    ContourMapFrame* first = openContourMapWindow();
    ASSERT_NE(first, nullptr);
    first->Close(true);
    EXPECT_EQ(firstFreeSlot(ContourMapFrames), 0) << "closed, not yet deleted";
    ContourMapFrame* second = openContourMapWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->windowIndex, 0);
    EXPECT_EQ(ContourMapFrames[0].get(), second);
    closeAllPlotWindows();
}

// The update timer of a window: made on the first "Update every", a running
// timer keeps its period, Stop stops it, and Quit ends it; a second window's
// timer is its own.
TEST(PlotWindowTimer, UpdatesStopAndQuit) {
    GridInMemory grid;
    ContourMapFrame* a = openContourMapWindow();
    ContourMapFrame* b = openContourMapWindow();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->timer, nullptr);

    chooseMenu(a, ID_PLOT_UPDATE_EVERY_1);
    ASSERT_NE(a->timer, nullptr);
    EXPECT_TRUE(a->timer->IsRunning());
    EXPECT_EQ(a->timer->GetInterval(), 1000);
    EXPECT_EQ(a->timer->GetId(), ID_PLOT_TIMER);
    chooseMenu(a, ID_PLOT_UPDATE_EVERY_10);
    EXPECT_EQ(a->timer->GetInterval(), 1000) << "a running timer keeps its period";
    EXPECT_EQ(b->timer, nullptr);

    const int drawn = a->drawingCount();
    ASSERT_TRUE(pumpUntil([&] { return a->timerTicks() >= 2; }, 4s));
    EXPECT_GE(a->drawingCount(), drawn + 2) << "every tick redraws";
    EXPECT_EQ(b->timerTicks(), 0);

    chooseMenu(a, ID_PLOT_STOP_UPDATES);
    EXPECT_FALSE(a->timer->IsRunning());
    const int ticks = a->timerTicks();
    pumpEvents(1300ms);
    EXPECT_EQ(a->timerTicks(), ticks);
    chooseMenu(a, ID_PLOT_UPDATE_EVERY_100);
    EXPECT_EQ(a->timer->GetInterval(), 100000) << "a stopped timer takes the new period";

    chooseMenu(b, ID_PLOT_UPDATE_EVERY_1);
    chooseMenu(a, ID_PLOT_QUIT);
    EXPECT_EQ(a->timer, nullptr);
    EXPECT_TRUE(b->timer->IsRunning()) << "the other window keeps updating";
    const int bTicks = b->timerTicks();
    EXPECT_TRUE(pumpUntil([&] { return b->timerTicks() > bTicks; }, 3s));
    closeAllPlotWindows();
}

}  // namespace
