// The channel example with a refined block (F 130) in the plan map and the
// contour-vector map: the velocity arrows run downstream in every column,
// across the block's join at x = 35 m too. With FLOXA3_REFINED_JOIN_SCREENSHOTS
// set to a directory the two pictures are saved there as
// "refined-block-plan-map.png" and "refined-block-contour-vector-map.png"
// (how the pictures under docs/ are made).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <wx/image.h>

#include "engine/setup/run/engine_start.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "gui/main/contour_vector_frame.h"
#include "gui/main/floxa_frame.h"
#include "gui/main/map_frame.h"
#include "gui/main/window_registry.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

void savePicture(const wxBitmap& picture, const char* name) {
    const char* directory = std::getenv("FLOXA3_REFINED_JOIN_SCREENSHOTS");
    if (!directory) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::string file = (std::filesystem::path(directory) / name).string();
    EXPECT_TRUE(picture.ConvertToImage().SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
}

}  // namespace

TEST(RefinedBlockChannelInTheWindows, VelocityArrowsRunDownstreamAcrossTheJoin) {
    CaseDir dir;
    copyChannelExample(dir, 300);
    std::string control = dir.read("control");
    control = std::regex_replace(control, std::regex(R"((^|\n)G 1 [^\n]*)"), "$1G 1 43 30 12 1");
    control = std::regex_replace(control, std::regex(R"((^|\n)F 65 [^\n]*)"), "$1F 65 40000 120000 60000 100 1000");
    dir.write("control", control + "F 130 10 12 3 5\n");
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    FLOXAFrame* main = openMainWindow("FLOXA3 - Straight channel with a refined block");
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 120s)) << statusText();

    chooseMenu(main, ID_VIEW_PLAN);
    auto* map = dynamic_cast<MapFrame*>(liveWindow(MapFrames[0]));
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_GRID_ALL_BLOCKS);
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    chooseMenu(map, ID_MAP_GRID_SHOW);
    const MapDrawing plan = map->lastDrawing();
    ASSERT_GT(plan.arrows.size(), 200u);
    for (const MapArrow& a : plan.arrows) EXPECT_GT(a.x1, a.x0) << "plan map arrow at " << a.x0 << "," << a.y0;
    savePicture(map->picture(), "refined-block-plan-map.png");

    chooseMenu(main, ID_VIEW_CONTOURS_VECTORS);
    auto* cv = dynamic_cast<ContourVectorFrame*>(liveWindow(ContourVectorFrames[0]));
    ASSERT_NE(cv, nullptr);
    chooseMenu(cv, ID_CV_VAR_HORIZONTAL_VELOCITY);
    chooseMenu(cv, ID_CV_VECTOR_SHOW);
    const ContourVectorDrawing contours = cv->lastDrawing();
    ASSERT_GT(contours.arrows.size(), 200u);
    for (const CvArrow& a : contours.arrows) EXPECT_GT(a.x1, a.x0) << "arrow of column " << a.i << "," << a.j;
    EXPECT_GT(contours.lines, 3);
    // Shorter arrows at every second column, the channel lifted clear of the
    // legends, for the picture.
    for (int k = 0; k < 6; ++k) chooseMenu(cv, ID_PLOT_VECTOR_SHRINK);
    chooseMenu(cv, ID_CV_VECTOR_INTERVAL);
    for (int k = 0; k < 3; ++k) chooseMenu(cv, ID_PLOT_MOVE_UP);
    savePicture(cv->picture(), "refined-block-contour-vector-map.png");
    closeAllPlotWindows();
}
