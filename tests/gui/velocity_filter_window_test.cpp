// "Filter velocities P 17" from the main window: it changes the engine's
// velocities only when it holds the engine state and the control file gives
// a P 17 region; the computed flow is kept, comes back when the command is
// chosen again or a computation starts, and is what "Save result" writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>

#include "engine/setup/run/engine_state.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"
#include "gui/main/floxa_frame.h"
#include "gui/main/map_frame.h"
#include "gui/main/window_registry.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct Field {
    std::vector<double> u, v, w;
    bool operator==(const Field&) const = default;
};

Field velocities() {
    return {std::vector<double>(Cxvel + 1, Cxvel + NoCells + 1), std::vector<double>(Cyvel + 1, Cyvel + NoCells + 1),
            std::vector<double>(Czvel + 1, Czvel + NoCells + 1)};
}

void fill() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.1 * c;
        Cyvel[c] = 0.2;
        Czvel[c] = -0.01 * c;
    }
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 1000.0 + f;
}

void setRecord(const P17Record& r) {
    P17Records[1] = r;
    NoP17Records = 1;
}

// The cell values u, v, w and the face fluxes of a result file.
struct Saved {
    Field field;
    std::vector<double> fluxes;
};
Saved readResult(const std::string& path) {
    Saved s;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        int n = 0;
        words >> key >> n;
        double a = 0, b = 0, c = 0;
        if (key == "C" && (words >> a >> b >> c)) {
            s.field.u.push_back(a);
            s.field.v.push_back(b);
            s.field.w.push_back(c);
        } else if (key == "F" && (words >> a)) {
            s.fluxes.push_back(a);
        }
    }
    return s;
}

}  // namespace

// Without a P 17 region, and with a region that meets no column of the grid
// (the values given in a wrong order: i 2..42 step 2, j 10..10 step 2 on a
// grid of j = 2..4), the command is refused by name and changes nothing.
TEST(VelocityFilterWindow, RefusedWithoutARegionThatMeetsTheGrid) {
    CaseDir dir;
    const BoxGrid grid;  // columns i = 2..5, j = 2..4, three cells each
    fill();
    const Field field = velocities();
    FLOXAFrame* frame = openMainWindow();
    struct Case {
        int records;
        P17Record record;
        const char* status;
    };
    for (const Case& c : {Case{0, {}, " Velocities not filtered: the control file has no P 17 data set "},
                          Case{1, {2, 42, 10, 10, 2, 2},
                               " Velocities not filtered: the P 17 data sets select no column with cells "}}) {
        P17Records[1] = c.record;
        NoP17Records = c.records;
        chooseMenu(frame, ID_FILTER_VELOCITIES);
        EXPECT_EQ(statusText(), c.status);
        EXPECT_EQ(velocities(), field);
    }
    closeAndDelete(frame);
}

// Filtered: the bottom and top cells of the columns of the region keep their
// velocities, the others stand still; the command chosen again gives back
// every velocity exactly. A steady case (no previous velocities) and a
// transient one alike; the previous-iteration arrays of the transient case
// hold the computed field.
TEST(VelocityFilterWindow, FiltersAndRestoresTheComputedFlow) {
    CaseDir dir;
    const BoxGrid grid;
    setRecord({2, 3, 2, 2, 1, 1});  // i 2..3 step 1, j 2 only
    const int kept[] = {grid.bottomCell(2, 2), grid.topCell(2, 2), grid.bottomCell(3, 2), grid.topCell(3, 2)};
    const auto isKept = [&kept](int c) { return std::find(std::begin(kept), std::end(kept), c) != std::end(kept); };
    FLOXAFrame* frame = openMainWindow();
    for (const bool transient : {false, true}) {
        SCOPED_TRACE(transient ? "transient" : "steady");
        if (transient) {
            F17 = 1.0;
            makePreviousStepArrays();
        }
        fill();
        const Field field = velocities();
        chooseMenu(frame, ID_FILTER_VELOCITIES);
        EXPECT_EQ(statusText(), " Have filtered the velocities (P 17); choose the command again to restore them ");
        for (int c = 1; c <= NoCells; ++c) {
            const std::size_t n = static_cast<std::size_t>(c - 1);
            EXPECT_EQ(Cxvel[c], isKept(c) ? field.u[n] : 0.0) << "cell " << c;
            EXPECT_EQ(Cyvel[c], isKept(c) ? field.v[n] : 0.0) << "cell " << c;
            EXPECT_EQ(Czvel[c], isKept(c) ? field.w[n] : 0.0) << "cell " << c;
            if (transient) {
                EXPECT_EQ(Cxvel_old[c], field.u[n]) << "cell " << c;
            }
        }
        chooseMenu(frame, ID_FILTER_VELOCITIES);
        EXPECT_EQ(statusText(), " Have restored the unfiltered velocities ");
        EXPECT_EQ(velocities(), field);
    }

    // In the middle of a computation step nothing is done.
    {
        const EngineStateHeld computing;
        chooseMenu(frame, ID_FILTER_VELOCITIES);
        EXPECT_EQ(statusText(), " Engine busy: Filter velocities P 17 was not done ");
    }
    // A computation halted at a pause point would go on from the filtered
    // field: refused while one runs.
    const Field field = velocities();
    ASSERT_TRUE(claimComputation());
    chooseMenu(frame, ID_FILTER_VELOCITIES);
    releaseComputation();
    EXPECT_EQ(statusText(), " Velocities not filtered: a computation is running ");
    EXPECT_EQ(velocities(), field);
    closeAndDelete(frame);
}

// The result file holds one flow: with a filter in force "Save result"
// writes the computed velocities beside the face fluxes they belong to.
// Starting a water flow gives the computed velocities back first.
TEST(VelocityFilterWindow, SavedResultAndComputationsKeepTheComputedFlow) {
    CaseDir dir;
    const BoxGrid grid;
    setRecord({2, 5, 2, 4, 2, 2});  // i 2 and 4, j 2 and 4
    fill();
    const Field field = velocities();
    std::vector<double> fluxes(Fflux + 1, Fflux + NoSurfaces + 1);
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_FILTER_VELOCITIES);
    ASSERT_NE(velocities(), field);
    const Field filtered = velocities();

    chooseMenu(frame, ID_SAVE_RESULT);
    const Saved saved = readResult((dir.path() / "result.end").string());
    EXPECT_EQ(saved.field, field);
    EXPECT_EQ(saved.fluxes, fluxes);
    // The windows still show the filtered field.
    EXPECT_EQ(velocities(), filtered);

    {
        FakeEngine engine;
        chooseMenu(frame, ID_WATER_FLOW);
        EXPECT_EQ(statusText(), " Have restored the unfiltered velocities ");
        EXPECT_EQ(velocities(), field);
        stopFakeComputations();
    }
    // A filter is over once anything changed the velocities: the command
    // then filters anew rather than putting back a field of another flow.
    chooseMenu(frame, ID_FILTER_VELOCITIES);
    Cxvel[1] += 1.0;
    chooseMenu(frame, ID_FILTER_VELOCITIES);
    EXPECT_EQ(statusText(), " Have filtered the velocities (P 17); choose the command again to restore them ");
    closeAndDelete(frame);
}

namespace {

int arrowsDrawn(const MapDrawing& d) {
    int n = 0;
    for (const MapArrow& a : d.arrows) n += a.x1 != a.x0 || a.y1 != a.y0;
    return n;
}

}  // namespace

// The channel example computed in the window program, its plan map showing
// the velocities of the top cells: with P 17 2 42 4 2 10 4 (every fourth
// column in i and in j) the filtered map draws an arrow in exactly the
// columns of the sub-grid; the command chosen again draws every arrow as
// before. With FLOXA3_SCREENSHOT set to a file name the filtered picture is
// saved beside the main window's status display (docs/filter-velocities.png).
TEST(VelocityFilterWindow, TheChannelsPlanMapShowsTheSubGridThenTheWholeFlowAgain) {
    CaseDir dir;
    // A thousand outer iterations bring the residuals down to about 1e-3.
    copyChannelExample(dir, 1000);
    dir.write("control", dir.read("control") + "P 17 2 42 4 2 10 4\n");
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    FLOXAFrame* main = openMainWindow("FLOXA3 - Straight channel");
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 120s)) << statusText();
    chooseMenu(main, ID_VIEW_PLAN);
    auto* map = dynamic_cast<MapFrame*>(liveWindow(MapFrames[0]));
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    chooseMenu(map, ID_MAP_LEVEL_SURFACE);
    const MapDrawing whole = map->lastDrawing();
    const int everyColumn = arrowsDrawn(whole);
    int subGrid = 0;
    for (int i = 2; i <= 42; i += 4)
        for (int j = 2; j <= 10; j += 4) subGrid += zval[i][j][0] > 0;
    ASSERT_GT(subGrid, 10);
    ASSERT_GT(everyColumn, 3 * subGrid);

    chooseMenu(main, ID_FILTER_VELOCITIES);
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(arrowsDrawn(map->lastDrawing()), subGrid);
    if (const char* file = std::getenv("FLOXA3_SCREENSHOT")) {
        chooseMenu(main, ID_UPDATE_WINDOW);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        const wxImage a = main->statusPicture().ConvertToImage(), b = map->picture().ConvertToImage();
        wxImage both(a.GetWidth() + b.GetWidth(), std::max(a.GetHeight(), b.GetHeight()));
        both.SetRGB(wxRect(0, 0, both.GetWidth(), both.GetHeight()), 255, 255, 255);
        both.Paste(a, 0, 0);
        both.Paste(b, a.GetWidth(), 0);
        EXPECT_TRUE(both.SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
    }

    chooseMenu(main, ID_FILTER_VELOCITIES);
    EXPECT_EQ(statusText(), " Have restored the unfiltered velocities ");
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    const MapDrawing again = map->lastDrawing();
    ASSERT_EQ(again.arrows.size(), whole.arrows.size());
    for (std::size_t k = 0; k < again.arrows.size(); ++k) {
        EXPECT_EQ(again.arrows[k].x1, whole.arrows[k].x1) << k;
        EXPECT_EQ(again.arrows[k].y1, whole.arrows[k].y1) << k;
    }
    closeAllPlotWindows();
}
