// The channel example with a refined block (F 130) in the plan map and the
// contour-vector map: the velocity arrows run downstream in every column,
// across the block's join at x = 35 m too. With FLOXA3_REFINED_JOIN_SCREENSHOTS
// set to a directory the two pictures are saved there as
// "refined-block-plan-map.png" and "refined-block-contour-vector-map.png"
// (how the pictures under docs/ are made).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>

#include "engine/setup/run/engine_start.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/state/blocks.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_drawing.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/contour_tracer.h"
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

// The channel example with a refined block (F 130 10 12 3 5), its water flow
// computed from the main window over `iterations` outer iterations.
void computeRefinedBlockChannel(const CaseDir& dir, int iterations, FLOXAFrame*& main) {
    copyChannelExample(dir, iterations);
    std::string control = dir.read("control");
    control = std::regex_replace(control, std::regex(R"((^|\n)G 1 [^\n]*)"), "$1G 1 43 30 12 1");
    control = std::regex_replace(control, std::regex(R"((^|\n)F 65 [^\n]*)"), "$1F 65 40000 120000 60000 100 1000");
    dir.write("control", control + "F 130 10 12 3 5\n");
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    main = openMainWindow("FLOXA3 - Straight channel with a refined block");
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 120s)) << statusText();
}

}  // namespace

TEST(RefinedBlockChannelInTheWindows, VelocityArrowsRunDownstreamAcrossTheJoin) {
    CaseDir dir;
    FLOXAFrame* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(computeRefinedBlockChannel(dir, 300, main));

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

namespace {

struct PointsSink : ContourLineSink {
    std::vector<ContourPixel> points;
    int lines = 0;
    void line(const ContourPixel* p, int count) override {
        points.insert(points.end(), p, p + count);
        ++lines;
    }
};

}  // namespace

// The refined block lies inside the coarse grid around it: its contour lines
// (Grid/"Block2") end at its outline instead of running on through the
// coarse columns around it (they ran up to 15 m beyond it). With
// FLOXA3_REFINED_JOIN_SCREENSHOTS set the window's picture is saved there as
// "refined-block-contour-map.png".
TEST(RefinedBlockChannelInTheWindows, ContourLinesOfTheRefinedBlockStayInsideItsOutline) {
    CaseDir dir;
    FLOXAFrame* main = nullptr;
    ASSERT_NO_FATAL_FAILURE(computeRefinedBlockChannel(dir, 40, main));
    ASSERT_GE(NoBlocks, 2);
    const GridBlock& refined = Blocks[2];
    ASSERT_EQ(refined.level, 2);
    double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
    for (int i = refined.ifirst - 1; i <= refined.ilast; ++i)
        for (int j = refined.jfirst - 1; j <= refined.jlast; ++j) {
            xmin = std::min(xmin, xval[i][j]), xmax = std::max(xmax, xval[i][j]);
            ymin = std::min(ymin, yval[i][j]), ymax = std::max(ymax, yval[i][j]);
        }
    ASSERT_GT(xmax - xmin, 10.0);

    // Quantities at the cells and at the grid points, every level of the
    // map, at 10 pixels a metre; the coarse grid's values computed first, as
    // a map of block 1 leaves them.
    const ContourTransform tenfold{0.0, 0.0, 10.0, 0, 0, 10000};
    for (const char letter : {'u', 'p', 'v', 'y', 'z'}) {
        const ContourQuantity* quantity = findContourQuantity(letter, 0);
        ASSERT_NE(quantity, nullptr);
        PointsSink sink;
        {
            const auto lock = lockEngineForDrawing(std::chrono::milliseconds(1000));
            ASSERT_TRUE(lock.owns_lock());
            PlotLevel = znumber;
            computeContourValues(Blocks[1], *quantity, ContourChoice{});
            computeContourValues(refined, *quantity, ContourChoice{});
            const ContourRange range = findContourRange(refined);
            placeContourLevels(range);
            for (int L = 0; L < ContourLevelCount; ++L) {
                clearContourVisited();
                traceContourLines(sink, ContourLevels[L], refined, tenfold);
            }
        }
        int outside = 0;
        for (const ContourPixel& p : sink.points) {
            const double x = p.x / 10.0, y = (10000 - p.y) / 10.0;
            outside += !(x >= xmin - 0.2 && x <= xmax + 0.2 && y >= ymin - 0.2 && y <= ymax + 0.2);
        }
        EXPECT_EQ(outside, 0) << letter << ": of " << sink.points.size() << " line points; the block spans x " << xmin
                              << ".." << xmax << ", y " << ymin << ".." << ymax;
    }

    chooseMenu(main, ID_VIEW_CONTOURS);
    auto* map = openContourMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_CONTOUR_VAR_HORIZONTAL_VELOCITY);
    chooseMenu(map, ID_CONTOUR_GRID_BLOCK2);
    EXPECT_EQ(map->lastDrawing().block, 2);
    EXPECT_GT(map->lastDrawing().lines, 0);
    // The depth over block 1, then over the refined block, for the picture.
    chooseMenu(map, ID_CONTOUR_GRID_BLOCK1);
    chooseMenu(map, ID_CONTOUR_VAR_DEPTH);
    chooseMenu(map, ID_CONTOUR_GRID_BLOCK2);
    savePicture(map->picture(), "refined-block-contour-map.png");
    closeAllPlotWindows();
}
