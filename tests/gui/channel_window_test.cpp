// The window program on the bundled channel example: while the water flow
// computes, the main window shows the iterations and residuals and a contour
// map shows the velocity. With FLOXA3_SCREENSHOT set to a file name the test
// also saves both pictures side by side as a PNG (how the README's picture of
// a running case is made).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/image.h>

#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

void saveSideBySide(const wxBitmap& left, const wxBitmap& right, const char* file) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const wxImage a = left.ConvertToImage(), b = right.ConvertToImage();
    wxImage both(a.GetWidth() + b.GetWidth(), std::max(a.GetHeight(), b.GetHeight()));
    both.SetRGB(wxRect(0, 0, both.GetWidth(), both.GetHeight()), 255, 255, 255);
    both.Paste(a, 0, 0);
    both.Paste(b, a.GetWidth(), 0);
    EXPECT_TRUE(both.SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
}

TEST(ChannelExampleInTheWindows, IterationsResidualsAndVelocityContoursWhileItComputes) {
    CaseDir dir;
    copyChannelExample(dir);
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    FLOXAFrame* main = openMainWindow("FLOXA3 - Straight channel");
    chooseMenu(main, ID_WATER_FLOW);
    ContourMapFrame* map = openContourMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_CONTOUR_VAR_HORIZONTAL_VELOCITY);

    ASSERT_TRUE(pumpUntil(
        [&] {
            chooseMenu(main, ID_UPDATE_WINDOW);
            chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
            return Iter.load() >= 40;
        },
        40s))
        << "iteration " << Iter.load() << ", " << statusText();
    chooseMenu(main, ID_UPDATE_WINDOW);
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    pumpEvents(200ms);

    // The status display carries the iteration and the residual lines, and
    // the map has drawn contour lines (ink beyond the frame and the scales).
    const Picture status(main->statusPicture());
    EXPECT_GT(status.inkIn(0, 0, status.width, status.height), 500);
    EXPECT_GT(map->drawingCount(), 0);
    const Picture contours(map->picture());
    EXPECT_GT(contours.inkIn(0, 0, contours.width, contours.height), 2000);
    if (const char* file = std::getenv("FLOXA3_SCREENSHOT"))
        saveSideBySide(main->statusPicture(), map->picture(), file);

    // The run goes on to its end without the windows' help.
    EXPECT_TRUE(pumpUntil([] { return !computationRunning(); }, 50s)) << statusText();
    closeAllPlotWindows();  // the main window and the map
}

}  // namespace
