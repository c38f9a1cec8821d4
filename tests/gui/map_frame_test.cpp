// The plan map window: its picture on the channel example (boundary sides,
// vectors that follow the flow and grow towards the surface), the level and
// number rules on columns of ten cells, the shared block choice, the menus a
// case's options give, the arrows' geometry and zoom independence, broken or
// missing engine data, and the drawings beside a computation (no grid metrics
// computed while one holds the claim).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/lowest_levels.h"
#include "gui/main/floxa_frame.h"
#include "gui/main/map_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

constexpr Rgb Blue{0, 0, 255};
constexpr Rgb DarkRed{128, 0, 0};
constexpr Rgb Green{0, 255, 0};
constexpr Rgb LightBlue{64, 64, 255};

bool hasText(const MapDrawing& d, const std::string& text) {
    return std::any_of(d.texts.begin(), d.texts.end(), [&](const MapText& t) { return t.text == text; });
}
bool hasNote(const MapDrawing& d, const std::string& note) {
    return std::find(d.notes.begin(), d.notes.end(), note) != d.notes.end();
}
int countColour(const Picture& p, const Rgb& colour) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.at(x, y) == colour ? 1 : 0;
    return n;
}
// A pixel of `colour` within `r` pixels of (x, y).
bool colourNear(const Picture& p, int x, int y, const Rgb& colour, int r = 1) {
    for (int yy = std::max(y - r, 0); yy <= std::min(y + r, p.height - 1); ++yy)
        for (int xx = std::max(x - r, 0); xx <= std::min(x + r, p.width - 1); ++xx)
            if (p.at(xx, yy) == colour) return true;
    return false;
}

// The number written nearest the pixel (x, y).
std::string numberAt(const MapDrawing& d, int x, int y) {
    const MapText* best = nullptr;
    long bestDistance = 0;
    for (const MapText& t : d.numbers) {
        const long dist = std::labs(t.x - x) + std::labs(t.y - y);
        if (!best || dist < bestDistance) best = &t, bestDistance = dist;
    }
    return best && bestDistance <= 2 ? best->text : std::string();
}

// The arrow whose base is nearest (x, y).
MapArrow arrowNear(const MapDrawing& d, int x, int y) {
    MapArrow best{};
    long bestDistance = -1;
    for (const MapArrow& a : d.arrows) {
        const long dist = std::labs(a.x0 - x) + std::labs(a.y0 - y);
        if (bestDistance < 0 || dist < bestDistance) best = a, bestDistance = dist;
    }
    return best;
}

// Pixels of a box grid's plan map (its south-west corner at x = 0, y = 0)
// with the scale of the last drawing.
struct BoxPixels {
    double s;
    int H;
    explicit BoxPixels(MapFrame* map)
        : s(map->lastDrawing().pixelScale), H(map->GetClientSize().GetHeight()) {}
    int X(double x) const { return static_cast<int>(x * s); }
    int Y(double y) const { return H - 100 - static_cast<int>(y * s); }
};

// Bed columns for a box grid's block 1, numbered column by column, as the
// bed-column builder links them: pointbed, Cbedcell of every cell, Bcell.
void numberBedColumns(const BoxGrid& grid) {
    ASSERT_TRUE(pointbed && Cbedcell && Bcell);
    const GridBlock& block = Blocks[1];
    int b = 0;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            pointbed[i][j] = ++b;
            Bcell[b] = grid.bottomCell(i, j);
            for (int k = 1; k <= grid.shape().cellsPerColumn; ++k) Cbedcell[grid.cell(i, j, k)] = b;
        }
    NoBedCells = b;
}

double length(const MapArrow& a) { return std::hypot(a.x1 - a.x0, a.y1 - a.y0); }

// The fit scale of the plan map by hand: the client area over the grid's
// extent in metres, each plus 1e-5.
double fitScale(const wxSize& client, double xRange, double yRange) {
    return std::min(client.GetWidth() / (xRange + 1e-5), client.GetHeight() / (yRange + 1e-5));
}

// Columns of ten cells, 1 m square; column (i, j) has its centre at
// (i − 1.5, j − 1.5) m.
BoxGridShape tenCellColumns(int columnsI = 20, int columnsJ = 10) {
    BoxGridShape shape = slopedBlock(columnsI, columnsJ);
    shape.cellsPerColumn = 10;
    return shape;
}

// ---- The channel example ---------------------------------------------------------

// Run to its end, the channel's plan map shows its two ends blue (the faces
// of the discharge groups) and its side walls dark red at the pixels of
// x = 0, x = 200 m and y = 0, y = 40 m, the block line and the length scale.
// With the vectors shown and made longer there is one arrow per wet column,
// pointing down the channel, longer at the surface than at the bed by the log
// law's ratio.
TEST(PlanMapOnTheChannelExample, BoundarySidesAndVectorsOfTheConvergedFlow) {
    CaseDir dir;
    // A thousand outer iterations bring the residuals down to about 1e-3.
    copyChannelExample(dir, 1000);
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    FLOXAFrame* main = openMainWindow("FLOXA3 - Straight channel");
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 120s)) << statusText();

    chooseMenu(main, ID_VIEW_PLAN);
    auto* map = dynamic_cast<MapFrame*>(liveWindow(MapFrames[0]));
    ASSERT_NE(map, nullptr);
    const std::string title = map->GetTitle().utf8_str().data();
    EXPECT_EQ(title.rfind("FLOXA 2wx plan view vectors case ", 0), 0u) << title;
    EXPECT_NE(title.find("Straight channel, 200 m long"), std::string::npos) << title;
    EXPECT_EQ(title.substr(title.size() - 7), ", win 0") << title;
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    const wxSize client = map->GetClientSize();
    const int W = client.GetWidth(), H = client.GetHeight();
    const double s = fitScale(client, 200.0, 40.0);
    const Picture p(map->picture());
    ASSERT_EQ(p.width, W);
    ASSERT_EQ(p.height, H);

    const int west = 0, east = static_cast<int>(200.0 * s);
    const int south = H - 100, north = H - 100 - static_cast<int>(40.0 * s);
    for (const double y : {5.0, 20.0, 35.0}) {
        const int row = H - 100 - static_cast<int>(y * s);
        EXPECT_EQ(p.at(west, row), Blue) << "west end, y = " << y;
        EXPECT_EQ(p.at(east, row), Blue) << "east end, y = " << y;
    }
    for (const double x : {10.0, 100.0, 190.0}) {
        const int column = static_cast<int>(x * s);
        EXPECT_TRUE(colourNear(p, column, south, DarkRed, 0)) << "south wall, x = " << x;
        EXPECT_TRUE(colourNear(p, column, north, DarkRed, 0)) << "north wall, x = " << x;
    }
    EXPECT_EQ(countColour(p, Green), 0);
    const MapDrawing& hidden = map->lastDrawing();
    EXPECT_TRUE(hidden.arrows.empty());
    EXPECT_TRUE(hasText(hidden, "Block 1, level 0"));
    char meters[64];
    std::snprintf(meters, sizeof meters, "%.2f meters", (W / 3) / s);
    EXPECT_TRUE(hasText(hidden, meters)) << meters;

    // At their start length the fastest arrow is a twentieth of the width.
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    const MapDrawing bed = map->lastDrawing();
    ASSERT_EQ(bed.arrows.size(), 320u);
    // The last two columns before the outlet turn a little across the
    // channel (up to 0.15 m/s in the computed flow); upstream of them the
    // flow runs straight down the channel.
    const int outlet = static_cast<int>(190.0 * s);
    for (const MapArrow& a : bed.arrows) {
        EXPECT_GT(a.x1, a.x0) << "arrow at " << a.x0 << "," << a.y0;
        if (a.x0 < outlet) {
            EXPECT_LE(std::abs(a.y1 - a.y0), 1) << "arrow at " << a.x0 << "," << a.y0;
        }
    }
    EXPECT_GT(countColour(Picture(map->picture()), Green), 320 * 10);

    // Mid-channel, x = 100 m, y = 20 m: the top cell's centre 0.94 m and the
    // bed cell's 0.05 m above a bed of roughness 0.05 m.
    const int midX = static_cast<int>(100.0 * s), midY = H - 100 - static_cast<int>(20.0 * s);
    const MapArrow atBed = arrowNear(bed, midX, midY);
    chooseMenu(map, ID_MAP_LEVEL_SURFACE);
    const MapArrow atSurface = arrowNear(map->lastDrawing(), midX, midY);
    EXPECT_EQ(atSurface.x0, atBed.x0);
    const double logLaw = std::log(30 * 0.94 / 0.05) / std::log(30 * 0.05 / 0.05);
    EXPECT_NEAR(length(atSurface) / length(atBed), logLaw, 0.15 * logLaw)
        << "bed " << length(atBed) << " px, surface " << length(atSurface) << " px";

    // With FLOXA3_PLAN_MAP_HOLD_SECONDS set the window stays on the screen
    // that long, with the grid and the arrows at the bed at their start
    // length (how the README's screenshot of the real window is taken).
    if (const char* hold = std::getenv("FLOXA3_PLAN_MAP_HOLD_SECONDS")) {
        chooseMenu(map, ID_MAP_LEVEL_BED);
        chooseMenu(map, ID_MAP_GRID_SHOW);
        map->Raise();
        pumpEvents(std::chrono::seconds(std::atoi(hold)));
    }
    // With FLOXA3_PLAN_MAP_SCREENSHOT set to a file name the same window,
    // menu bar and all, is taken from the screen and saved there.
    if (const char* shot = std::getenv("FLOXA3_PLAN_MAP_SCREENSHOT")) {
        chooseMenu(map, ID_MAP_LEVEL_BED);
        chooseMenu(map, ID_MAP_GRID_SHOW);
        map->Raise();
        pumpEvents(500ms);
        const wxRect r = map->GetScreenRect();
        wxBitmap window(r.width, r.height, 24);
        {
            wxScreenDC screen;
            wxMemoryDC copy(window);
            copy.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        }
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(window.ConvertToImage().SaveFile(shot, wxBITMAP_TYPE_PNG)) << shot;
    }
    closeAllPlotWindows();
}

// ---- Levels and numbers ------------------------------------------------------------

// The level counts cells above each column's bottom cell: Up has no bound but
// a column shows its top cell above its tenth; Surface shows what nine Ups
// show; Down never goes below the bed.
TEST(PlanMapLevels, CellNumbersClimbToTheTopAndStay) {
    GridInMemory g(tenCellColumns());
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_NUMBERS_CELLS);
    const BoxPixels px(map);
    const int i = 5, j = 4;
    const int X = px.X(i - 1.5), Y = px.Y(j - 1.5);

    for (int up = 0; up <= 12; ++up) {
        const MapDrawing& d = map->lastDrawing();
        const int expected = g.grid.cell(i, j, std::min(up, 9) + 1);
        EXPECT_EQ(numberAt(d, X, Y), std::to_string(expected)) << "after " << up << " Ups";
        EXPECT_TRUE(hasText(d, "Block 1, level " + std::to_string(up)));
        EXPECT_EQ(d.numbers.size(), 200u);
        chooseMenu(map, ID_MAP_LEVEL_UP);
    }
    chooseMenu(map, ID_MAP_LEVEL_SURFACE);
    EXPECT_EQ(map->level, znumber);
    EXPECT_EQ(numberAt(map->lastDrawing(), X, Y), std::to_string(g.grid.topCell(i, j)));

    const std::pair<int, int> downs[] = {{1, 0}, {0, 0}, {5, 4}};
    for (const auto& [from, to] : downs) {
        map->level = from;
        chooseMenu(map, ID_MAP_LEVEL_DOWN);
        EXPECT_EQ(map->level, to) << "Down from " << from;
    }
    chooseMenu(map, ID_MAP_LEVEL_BED);
    EXPECT_EQ(numberAt(map->lastDrawing(), X, Y), std::to_string(g.grid.bottomCell(i, j)));
    closeAllPlotWindows();
}

// Each overlay's text at the column's centre: the bed cell, the pressure and
// the surface change with six decimals.
TEST(PlanMapNumbers, OverlaysOfTheColumn) {
    GridInMemory g(tenCellColumns(6, 4));
    numberBedColumns(g.grid);
    const int i = 3, j = 3, c = g.grid.bottomCell(i, j);
    Pres[c] = 1234.5;
    Cf[c] = -0.25;
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    const BoxPixels px(map);
    const int X = px.X(i - 1.5), Y = px.Y(j - 1.5);
    const std::pair<int, std::string> overlays[] = {{ID_MAP_NUMBERS_BED, "6"},  // column (3, 3) comes sixth
                                                    {ID_MAP_NUMBERS_PRESSURE, "1234.500000"},
                                                    {ID_MAP_NUMBERS_SURFACE_CHANGE, "-0.250000"}};
    for (const auto& [item, text] : overlays) {
        chooseMenu(map, item);
        EXPECT_EQ(numberAt(map->lastDrawing(), X, Y), text) << "item " << item;
        EXPECT_TRUE(map->lastDrawing().notes.empty());
    }
    chooseMenu(map, ID_MAP_NUMBERS_NONE);
    EXPECT_TRUE(map->lastDrawing().numbers.empty());
    closeAllPlotWindows();
}

// "Slide", "Rute" and "Tracer" are offered only when their option is on as
// the window is made; a later change of the option leaves the menu alone.
TEST(PlanMapMenus, ConditionalNumbersItemsFollowTheOptions) {
    GridInMemory g(slopedBlock(6, 4));
    struct Option {
        int* value;
        int item;
    };
    const Option options[] = {{&F236, ID_MAP_NUMBERS_SLIDE}, {&F371, ID_MAP_NUMBERS_RUTE},
                              {&F433, ID_MAP_NUMBERS_TRACER}};
    for (const Option& on : options) {
        for (const Option& o : options) *o.value = 0;
        MapFrame* without = openMapWindow();
        *on.value = 1;
        MapFrame* with = openMapWindow();
        *on.value = 0;
        ASSERT_NE(without, nullptr);
        ASSERT_NE(with, nullptr);
        for (const Option& o : options) {
            EXPECT_EQ(without->numbersMenu->FindItem(o.item), nullptr) << "item " << o.item;
            EXPECT_EQ(with->numbersMenu->FindItem(o.item) != nullptr, o.item == on.item) << "item " << o.item;
        }
        EXPECT_EQ(with->numbersMenu->GetMenuItemCount(), 6u);
        closeAllPlotWindows();
    }
}

// The overlays whose engine data a case does not have say so under the block
// line and write nothing.
TEST(PlanMapNumbers, DataTheCaseDoesNotHave) {
    GridInMemory g(slopedBlock(6, 4));
    F236 = F371 = F433 = 1;
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    struct Missing {
        int item;
        double** doubles;
        int** ints;
        const char* note;
    };
    const Missing cases[] = {{ID_MAP_NUMBERS_SURFACE_CHANGE, &Cf, nullptr, "Surface change: not available"},
                             {ID_MAP_NUMBERS_PRESSURE, &Pres, nullptr, "Pressure: not available"},
                             {ID_MAP_NUMBERS_TRACER, &BmeanFraction, nullptr, "Tracer: not available"},
                             {ID_MAP_NUMBERS_SLIDE, nullptr, &SlideNo, "Slide: not available"},
                             {ID_MAP_NUMBERS_RUTE, nullptr, &Bcell, "Rute: not available"}};
    for (const Missing& m : cases) {
        double* keptDoubles = m.doubles ? *m.doubles : nullptr;
        int* keptInts = m.ints ? *m.ints : nullptr;
        if (m.doubles) *m.doubles = nullptr;
        if (m.ints) *m.ints = nullptr;
        map->numberMode = MapNumbersNone;
        chooseMenu(map, m.item);
        const MapDrawing& d = map->lastDrawing();
        EXPECT_TRUE(hasNote(d, m.note)) << m.note;
        EXPECT_TRUE(hasText(d, m.note)) << m.note;
        EXPECT_TRUE(d.numbers.empty()) << m.note;
        if (m.doubles) *m.doubles = keptDoubles;
        if (m.ints) *m.ints = keptInts;
    }
    closeAllPlotWindows();
}

// The route of the F 371 levels: at the bottom-cell centre of each of its
// bed columns, in list order, a blue 4-pixel circle and the position 0, 1,
// 2, ...; the list ends at 0, and a number beyond the bed columns ends it
// too. Nothing is written per column. With FLOXA3_ROUTE_SCREENSHOT set the
// picture is saved there (docs/plan-map-route.png).
TEST(PlanMapNumbers, TheRouteIsDrawnAtItsColumnsInListOrder) {
    GridInMemory g(slopedBlock(6, 4));
    numberBedColumns(g.grid);
    F371 = 1;
    struct Column {
        int i, j;
    };
    const Column route[] = {{2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}};
    int n = 0;
    for (const Column& c : route) ReferenceList[n++] = pointbed[c.i][c.j];
    ReferenceList[n] = NoBedCells + 7;  // not a bed column: the route ends
    ReferenceList[n + 1] = pointbed[2][5];
    ReferenceList[n + 2] = 0;
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_NUMBERS_RUTE);
    const MapDrawing& d = map->lastDrawing();
    const BoxPixels px(map);
    ASSERT_EQ(d.numbers.size(), 6u);
    const Picture picture(map->picture());
    for (int u = 0; u < n; ++u) {
        // Column (i, j) has its centre at (i - 1.5, j - 1.5) m.
        const int X = px.X(route[u].i - 1.5), Y = px.Y(route[u].j - 1.5);
        EXPECT_EQ(numberAt(d, X, Y), std::to_string(u)) << "position " << u;
        // The circle passes 2 pixels left of the centre.
        EXPECT_TRUE(colourNear(picture, X - 2, Y, Blue, 1)) << "position " << u;
    }
    EXPECT_TRUE(d.notes.empty());
    if (const char* file = std::getenv("FLOXA3_ROUTE_SCREENSHOT")) {
        chooseMenu(map, ID_MAP_GRID_SHOW);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        EXPECT_TRUE(map->picture().ConvertToImage().SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
    }

    // An empty route draws nothing and says nothing.
    ReferenceList[0] = 0;
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    EXPECT_TRUE(map->lastDrawing().numbers.empty());
    EXPECT_TRUE(map->lastDrawing().notes.empty());
    closeAllPlotWindows();
}

// A tracer fraction is read through the cell's bed cell, and a bed-cell
// number out of range writes nothing instead of reading past the array.
TEST(PlanMapNumbers, TracerFractionsThroughCheckedBedCells) {
    GridInMemory g(slopedBlock(6, 4));
    numberBedColumns(g.grid);
    F433 = 1;
    std::vector<double> fractions(NoBedCells + 1, 0.5);
    double* kept = BmeanFraction;
    BmeanFraction = fractions.data();
    const int broken = g.grid.bottomCell(3, 3);
    Cbedcell[broken] = NoBedCells + 1000;
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_NUMBERS_TRACER);
    const MapDrawing& d = map->lastDrawing();
    EXPECT_EQ(d.numbers.size(), 6u * 4u - 1u);
    for (const MapText& t : d.numbers) EXPECT_EQ(t.text, "0.500000");
    closeAllPlotWindows();
    BmeanFraction = kept;
}

// ---- Blocks ------------------------------------------------------------------------

// Every new plan map sets the shared block back to 1, so a window showing
// all blocks shows block 1 at its next drawing; Block2 and Block3 take a
// block only when it exists with more than ten cells; a block number the
// grid does not have draws block 1.
TEST(PlanMapBlocks, TheSharedBlockChoice) {
    BoxGridShape two = slopedBlock(6, 4);
    two.blocks.push_back(BoxBlockShape{6, 3});
    GridInMemory g(two);
    MapFrame* first = openMapWindow();
    ASSERT_NE(first, nullptr);
    chooseMenu(first, ID_MAP_VECTOR_SHOW);
    chooseMenu(first, ID_MAP_GRID_ALL_BLOCKS);
    EXPECT_EQ(first->lastDrawing().block, 0);
    EXPECT_EQ(first->lastDrawing().arrows.size(), 6u * 4u + 6u * 3u);
    EXPECT_TRUE(hasText(first->lastDrawing(), "Block 0, level 0"));

    MapFrame* second = openMapWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(MapBlockShown, 1);
    chooseMenu(first, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(first->lastDrawing().block, 1);
    EXPECT_EQ(first->lastDrawing().arrows.size(), 6u * 4u);

    chooseMenu(first, ID_MAP_GRID_BLOCK2);
    EXPECT_EQ(MapBlockShown, 2);
    EXPECT_EQ(first->lastDrawing().arrows.size(), 6u * 3u);
    chooseMenu(first, ID_MAP_GRID_BLOCK3);
    EXPECT_EQ(MapBlockShown, 2) << "there is no block 3";
    chooseMenu(first, ID_MAP_GRID_BLOCK1);
    EXPECT_EQ(MapBlockShown, 1);

    // A block of no more than ten cells up to its last cell number.
    Blocks[2].cellend = 10;
    chooseMenu(first, ID_MAP_GRID_BLOCK2);
    EXPECT_EQ(MapBlockShown, 1);

    MapBlockShown = 7;
    chooseMenu(first, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(first->lastDrawing().block, 1);
    EXPECT_EQ(first->lastDrawing().arrows.size(), 6u * 4u);
    closeAllPlotWindows();
}

// ---- Vectors -----------------------------------------------------------------------

// A uniform flow of 1 m/s east: every arrow as long as the fit scale over the
// largest speed (plus 0.001) says, whatever the zoom; its head lines end 5/8
// of the way along and 1/8 of the length to each side.
TEST(PlanMapVectors, ArrowLengthAndHead) {
    GridInMemory g(slopedBlock(20, 10));
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0;
        Cyvel[c] = 0.0;
    }
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    chooseMenu(map, ID_PLOT_VECTOR_ENLARGE);
    chooseMenu(map, ID_PLOT_VECTOR_ENLARGE);
    const wxSize client = map->GetClientSize();
    const double v = fitScale(client, 20.0, 10.0) / 1.001 * 1.3 * 1.3;
    const int L = static_cast<int>(v);
    const MapDrawing first = map->lastDrawing();
    ASSERT_EQ(first.arrows.size(), 200u);
    for (const MapArrow& a : first.arrows) {
        EXPECT_EQ(a.x1 - a.x0, L);
        EXPECT_EQ(a.y1, a.y0);
    }
    const Picture p(map->picture());
    const MapArrow& a = first.arrows[55];
    EXPECT_TRUE(colourNear(p, a.x0 + 5 * L / 8, a.y0 - L / 8, Green)) << "upper head line";
    EXPECT_TRUE(colourNear(p, a.x0 + 5 * L / 8, a.y0 + L / 8, Green)) << "lower head line";
    char legend[64];
    std::snprintf(legend, sizeof legend, "Velocity %e m/s", 80.0 / (first.vectorFactor + 1e-15));
    EXPECT_TRUE(hasText(first, legend));
    EXPECT_NEAR(first.vectorFactor, v, 1e-9);

    chooseMenu(map, ID_PLOT_ENLARGE);
    chooseMenu(map, ID_PLOT_ENLARGE);
    for (const MapArrow& b : map->lastDrawing().arrows) EXPECT_EQ(b.x1 - b.x0, L) << "the zoom leaves the length";
    chooseMenu(map, ID_MAP_VECTOR_HIDE);
    EXPECT_TRUE(map->lastDrawing().arrows.empty());
    EXPECT_EQ(countColour(Picture(map->picture()), Green), 0);
    closeAllPlotWindows();
}

// ---- Boundary sides and dry columns ------------------------------------------------

// The sides of the grid in the colour of their faces' class: walls dark red,
// faces a discharge group lists blue (whatever class the metrics gave them),
// open boundaries dotted light blue, other classes not at all. A dry column
// draws its share of the block outline only in a sediment case.
TEST(PlanMapBoundary, SidesByClassAndDryColumns) {
    GridInMemory g(slopedBlock(20, 10));
    numberBedColumns(g.grid);
    const GridBlock& b = Blocks[1];
    for (int j = b.jfirst; j <= b.jlast; ++j) Fflagflow[Csurfe[g.grid.bottomCell(b.ilast, j)]] = 1;
    for (int i = b.ifirst; i <= b.ilast; ++i) {
        FaceKind[Csurfn[g.grid.bottomCell(i, b.jlast)]] = i < 10 ? 0 : 2;
    }
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    const BoxPixels px(map);
    auto X = [&](double x) { return px.X(x); };
    auto Y = [&](double y) { return px.Y(y); };
    Picture p(map->picture());
    EXPECT_EQ(p.at(X(20), Y(5.5)), Blue) << "east end, listed by a group";
    EXPECT_TRUE(colourNear(p, X(0), Y(5.5), DarkRed, 0)) << "west end, a wall";
    EXPECT_TRUE(colourNear(p, X(10.5), Y(0), DarkRed, 0)) << "south wall";
    int dotted = 0;
    for (int x = X(1); x < X(7); ++x) dotted += p.at(x, Y(10)) == LightBlue ? 1 : 0;
    EXPECT_GT(dotted, 10) << "north side, open, columns 2 to 9";
    EXPECT_LT(dotted, X(7) - X(1)) << "dotted";
    EXPECT_EQ(p.inkIn(X(12), Y(10) - 3, X(17), Y(10) + 3), 0) << "north side, class 2, not drawn";

    // A dry column on the south edge: nothing, or its outline share in a
    // sediment case.
    zval[5][b.jfirst][0] = 0;
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    p = Picture(map->picture());
    const int across = X(3.5);
    EXPECT_TRUE(p.isWhite(across, Y(0))) << "a dry column draws nothing";
    FlagTSC = 1;
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    p = Picture(map->picture());
    EXPECT_TRUE(colourNear(p, across, Y(0), LightBlue, 1)) << "its share of the block outline";
    closeAllPlotWindows();
}

// Interpolation points, when F 365 is 1: a blue circle of 4 pixels around
// each point read.
TEST(PlanMapBoundary, InterpolationPoints) {
    GridInMemory g(slopedBlock(20, 10));
    F365 = 1;
    InterpolCount = 2;
    InterpolX[0] = 5.0, InterpolY[0] = 5.0;
    InterpolX[1] = 15.0, InterpolY[1] = 2.0;
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    const BoxPixels px(map);
    const Picture p(map->picture());
    for (int k = 0; k < 2; ++k) {
        const int X = px.X(InterpolX[k]), Y = px.Y(InterpolY[k]);
        EXPECT_TRUE(colourNear(p, X - 2, Y, Blue, 1)) << "point " << k;
        EXPECT_TRUE(colourNear(p, X + 2, Y, Blue, 1)) << "point " << k;
    }
    closeAllPlotWindows();
}

// ---- Broken columns --------------------------------------------------------------

// A bottom-cell number outside the grid is no cell, and a column whose upward
// link loops back still ends its climb: the drawing finishes and draws every
// other column.
TEST(PlanMapColumns, BrokenNumbersAndLinks) {
    GridInMemory g(tenCellColumns(6, 4));
    zval[3][3][0] = -4;
    zval[4][3][0] = NoCells + 25;
    Ccellt[g.grid.topCell(5, 3)] = g.grid.bottomCell(5, 3);
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    chooseMenu(map, ID_MAP_NUMBERS_CELLS);
    for (int k = 0; k < 40; ++k) chooseMenu(map, ID_MAP_LEVEL_UP);
    EXPECT_EQ(map->lastDrawing().arrows.size(), 6u * 4u - 2u);
    EXPECT_EQ(map->lastDrawing().numbers.size(), 6u * 4u - 2u);
    EXPECT_TRUE(hasText(map->lastDrawing(), "Block 1, level 40"));
    closeAllPlotWindows();
}

// ---- Beside a computation ----------------------------------------------------------

// The grid metrics of a new grid are computed by the drawing only while no
// computation holds its claim; until then the picture leaves out what stands
// at the cell centres and says why.
TEST(PlanMapMetrics, NotComputedWhileAComputationRuns) {
    GridInMemory g(slopedBlock(20, 10));
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    ASSERT_EQ(map->lastDrawing().arrows.size(), 200u);

    MetricDone = 0;
    ASSERT_TRUE(claimComputation());
    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(map->metricRuns(), 0);
    EXPECT_EQ(MetricDone.load(), 0);
    EXPECT_TRUE(map->lastDrawing().arrows.empty());
    EXPECT_TRUE(hasText(map->lastDrawing(), "metrics not computed yet"));
    EXPECT_GT(countColour(Picture(map->picture()), DarkRed), 100) << "the boundary sides are still drawn";
    releaseComputation();

    chooseMenu(map, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(map->metricRuns(), 1);
    EXPECT_EQ(MetricDone.load(), 1);
    EXPECT_EQ(map->lastDrawing().arrows.size(), 200u);
    EXPECT_FALSE(hasText(map->lastDrawing(), "metrics not computed yet"));
    closeAllPlotWindows();
}

// A plan map with vectors and cell numbers redrawing at every timer tick and
// more while the engine makes its grid afresh at every iteration: the
// drawings get their turns, never meet a freed array (the sanitizer builds
// check that), and never compute metrics beside the computation.
TEST(PlanMapWhileTheEngineRegenerates, RedrawsSafelyEveryTick) {
    GridInMemory start(slopedBlock(20, 10));
    MapFrame* map = openMapWindow();
    ASSERT_NE(map, nullptr);
    chooseMenu(map, ID_MAP_VECTOR_SHOW);
    chooseMenu(map, ID_MAP_NUMBERS_CELLS);
    const int metricRunsBefore = map->metricRuns();

    RegeneratingEngine engine;
    chooseMenu(map, ID_PLOT_UPDATE_EVERY_1);
    redrawWhilePumping(map, 10s);
    engine.stop();
    EXPECT_GE(map->timerTicks(), 8);
    EXPECT_GT(engine.generations(), 50);
    EXPECT_GT(map->drawingCount(), 50) << "the drawings get their turns";
    EXPECT_EQ(map->metricRuns(), metricRunsBefore) << "no metrics beside the computation";
    EXPECT_TRUE(hasText(map->lastDrawing(), "metrics not computed yet"));
    closeAllPlotWindows();
}

}  // namespace
