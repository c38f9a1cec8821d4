// The contour map window: its picture (checked on the bitmap), the values it
// computes at the grid points, quantities a case does not have, and its
// menus and what each command changes.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/contour_scale_dialog.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"

namespace {

Rgb pixel(const Picture& p, int x, int y) { return p.at(x, y); }

Rgb rgbOf(const ContourColour& c) { return {c.r, c.g, c.b}; }

// Runs of pixels that are not white along row y, columns x0..x1: where each
// starts and its colour.
std::vector<std::pair<int, Rgb>> inkRuns(const Picture& p, int y, int x0, int x1) {
    std::vector<std::pair<int, Rgb>> runs;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x) {
        const bool ink = !p.isWhite(x, y);
        if (ink && !inRun) runs.emplace_back(x, pixel(p, x, y));
        inRun = ink;
    }
    return runs;
}

ContourMapFrame* openWith(int variableItem) {
    ContourMapFrame* frame = openContourMapWindow();
    EXPECT_NE(frame, nullptr);
    if (frame) chooseMenu(frame, variableItem);
    return frame;
}

// Bed level z = x on a block of 20 × 10 columns of 1 m: seven vertical lines,
// lowest level on the west, each in its level's colour at x = level. The
// range comes from the points of wet columns: x = 1..20 (the point line
// x = 0 is the west side of the first column, the corner of no wet column
// (i, j)).
TEST(ContourMapPicture, APlaneDrawsSevenLinesInTheLevelColoursWestToEast) {
    GridInMemory grid(slopedBlock(20, 10));
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_BED_LEVEL);
    EXPECT_EQ(ContourMin, 1.0);
    EXPECT_EQ(ContourMax, 20.0);
    EXPECT_EQ(frame->lastDrawing().legend, "Bed level, min: 1.000000 m, max 20.000000 m");
    EXPECT_EQ(frame->lastDrawing().lines, 7);
    for (int L = 0; L < ContourLevelCount; ++L) EXPECT_DOUBLE_EQ(ContourLevels[L], 1.0 + ContourLevelShares[L] * 19.0);

    // The grid points x = 1..20, y = 1..10 fit 600 × 500: 600 / 19.00001
    // pixels per metre; the row of y = 5 m.
    const double s = 600.0 / 19.00001;
    EXPECT_NEAR(frame->lastDrawing().pixelScale, s, 1e-9);
    // The picture fills the client area, under the menu bar.
    const Picture p(frame->picture());
    const int H = frame->GetClientSize().GetHeight();
    ASSERT_EQ(p.width, 600);
    ASSERT_EQ(p.height, H);
    // The scale bar's text at (50, H − 85), near the bottom, is in the
    // picture the window shows.
    EXPECT_GT(p.inkIn(50, H - 85, 150, H - 70), 20);
    const int row = H - 100 - static_cast<int>(4.0 * s);
    const auto runs = inkRuns(p, row, 2, 596);
    ASSERT_EQ(runs.size(), 7u);
    for (int L = 0; L < ContourLevelCount; ++L) {
        const double x = 1.0 + ContourLevelShares[L] * 19.0;
        EXPECT_NEAR(runs[L].first, (x - 1.0) * s, 1.0) << "level " << L;
        EXPECT_EQ(runs[L].second, rgbOf(ContourLevelColours[L])) << "level " << L;
    }
    // The grid's north side is a wall (red); an open side is blue; Grid/Hide
    // leaves both out.
    const int north = H - 100 - static_cast<int>(9.0 * s);
    EXPECT_EQ(pixel(p, 300, north), rgbOf(ContourLevelColours[5]));
    for (int i = Blocks[1].ifirst; i <= Blocks[1].ilast; ++i) {
        const int top = static_cast<int>(zval[i][Blocks[1].jlast][0]);
        FaceKind[Csurfn[top]] = 0;
    }
    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(pixel(Picture(frame->picture()), 300, north), rgbOf(ContourLevelColours[1]));
    chooseMenu(frame, ID_CONTOUR_GRID_HIDE);
    EXPECT_TRUE(Picture(frame->picture()).isWhite(300, north));
    closeAllPlotWindows();
}

// A cell quantity is averaged onto each grid point from the four columns
// around it, weighted by their top faces: with the speed equal to the cell
// centre's x, an inner point shows its own x; on the block's west edge only
// the cells east of it count (the missing column weighs next to nothing).
// PlotLevel picks the cell: the surface the top cell, each level below one
// cell down, never below the bed cell. While P 8 is set the values stay.
TEST(ContourMapValues, CellQuantitiesAtTheChosenLevel) {
    GridInMemory grid(slopedBlock(6, 4));  // 3 cells per column, znumber 4
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cx[c];
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_HORIZONTAL_VELOCITY);
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst; i < b.ilast; ++i)
        for (int j = b.jfirst; j < b.jlast; ++j) EXPECT_NEAR(plotval[i][j], xval[i][j], 1e-9) << i << "," << j;
    EXPECT_NEAR(plotval[b.ifirst - 1][b.jfirst], xval[b.ifirst - 1][b.jfirst] + 0.5, 1e-9);

    // The level of each cell as its value.
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j)
            for (int k = 1; k <= 3; ++k) Cxvel[grid.grid.cell(i, j, k)] = k;
    const std::pair<int, double> levels[] = {{ID_CONTOUR_LEVEL_SURFACE, 3}, {ID_CONTOUR_LEVEL_DOWN, 2},
                                             {ID_CONTOUR_LEVEL_DOWN, 1}, {ID_CONTOUR_LEVEL_DOWN, 1}};
    for (const auto& [item, value] : levels) {
        chooseMenu(frame, item);
        EXPECT_NEAR(plotval[3][3], value, 1e-9) << "PlotLevel " << PlotLevel;
    }

    P8 = 1;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 50.0;
    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_NEAR(plotval[3][3], 1.0, 1e-9) << "kept while P 8 is set";
    chooseMenu(frame, ID_CONTOUR_VAR_BED_LEVEL);
    EXPECT_EQ(plotval[3][3], zval[3][3][1]) << "point quantities are always read afresh";
    closeAllPlotWindows();
}

// A bed quantity is shown at the bed: the drawing sets the shared PlotLevel
// to 1.
TEST(ContourMapValues, ABedQuantitySetsTheLevelToTheBed) {
    GridInMemory grid;
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_WATERLEVEL);
    chooseMenu(frame, ID_CONTOUR_LEVEL_SURFACE);
    ASSERT_EQ(PlotLevel, znumber);
    chooseMenu(frame, ID_CONTOUR_VAR_BED_ROUGHNESS);
    EXPECT_EQ(PlotLevel, 1);
    EXPECT_EQ(frame->lastDrawing().legend, "Bed roughness, min: 0.000000 m, max 0.000000 m");
    closeAllPlotWindows();
}

// A quantity whose engine array this case does not have says so in its
// legend line; nothing is traced and the window's range is left as it was. A letter
// without a quantity asks for one.
TEST(ContourMapValues, QuantitiesTheCaseDoesNotHave) {
    GridInMemory grid;
    ASSERT_EQ(Cporosity, nullptr);
    ASSERT_EQ(Bdefect, nullptr);
    ASSERT_EQ(GroundwaterLevel, nullptr);
    ASSERT_EQ(Bcohesion, nullptr);
    ASSERT_EQ(BmeanFraction, nullptr);
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_POROSITY);
    struct Case {
        char letter;
        int zSelector;
        std::string legend;
    };
    const Case cases[] = {
        {'P', 0, "Porosity: not available"},
        {'Q', 0, "Bed change defect: not available"},
        {'G', 0, "Groundwater level: not available"},
        {'j', 0, "Bed cohesion: not available"},
        {'M', 0, "Sand slide movements: not available"},   // plane 6 needs F 236 or F 404
        {'X', 0, "Bedchange history: not available"},
        {'Z', 100, "Secondary current history: not available"},
        {'Z', 101, "Safety factor: not available"},
        {'Z', 104, "Tracer: not available"},
        {'Z', 0, "Choose a variable from the menu"},
        {'x', 0, "Choose a variable from the menu"},
    };
    for (const Case& c : cases) {
        frame->rangeMin = 7.0;
        frame->rangeMax = 8.0;
        frame->variable = c.letter;
        frame->zSelector = c.zSelector;
        const int drawn = frame->drawingCount();
        frame->Draw();
        EXPECT_EQ(frame->drawingCount(), drawn + 1);
        EXPECT_EQ(frame->lastDrawing().legend, c.legend);
        EXPECT_EQ(frame->lastDrawing().lines, 0) << c.letter;
        EXPECT_EQ(frame->rangeMin, 7.0) << c.letter;
        EXPECT_EQ(frame->rangeMax, 8.0) << c.letter;
    }
    closeAllPlotWindows();
}

// A flow-only case (no F 37) has the concentration arrays, full of zeros:
// the map says that it computes no concentration instead of drawing the
// zeros; with F 37 the same arrays are drawn.
TEST(ContourMapValues, SedimentConcentrationOfAFlowOnlyCase) {
    GridInMemory grid;
    std::vector<double> size1(static_cast<std::size_t>(NoCells) + 1), size0(size1.size());
    for (int c = 1; c <= NoCells; ++c) size1[static_cast<std::size_t>(c)] = 0.001 * c;
    double* rows[2] = {size0.data(), size1.data()};
    double** const held = Cconc;
    Cconc = rows;
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_WATERLEVEL);
    frame->sedimentSize = 1;
    ASSERT_EQ(FlagTSC, 0);
    chooseMenu(frame, ID_CONTOUR_VAR_SEDIMENT_CONCENTRATION);
    EXPECT_EQ(frame->lastDrawing().legend, "Sediment concentration: not available");
    EXPECT_EQ(frame->lastDrawing().lines, 0);
    FlagTSC = 1;
    chooseMenu(frame, ID_CONTOUR_VAR_SEDIMENT_CONCENTRATION);
    EXPECT_EQ(frame->lastDrawing().legend.rfind("Sediment concentration, size 1, min: ", 0), 0u)
        << frame->lastDrawing().legend;
    EXPECT_GT(frame->lastDrawing().lines, 0);
    FlagTSC = 0;
    closeAllPlotWindows();
    Cconc = held;
}

// The plan arrays keep the planes they were made with: an option that asks
// for the history planes after the grid was made (five planes) finds them
// not available instead of reading past the array, and the vector map's
// history shading falls back to no shading.
TEST(ContourMapValues, HistoryPlanesTheArrayWasNotMadeWith) {
    GridInMemory grid;
    ASSERT_EQ(koominLevelLayers, 5);
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_POROSITY);
    struct Case {
        char letter;
        int zSelector;
        std::string legend;
    };
    const Case cases[] = {
        {'M', 0, "Sand slide movements: not available"},
        {'X', 0, "Bedchange history: not available"},
        {'Z', 100, "Secondary current history: not available"},
        {'Z', 101, "Safety factor: not available"},
    };
    for (const int option : {236, 404}) {
        F236 = option == 236 ? 1 : 0;
        F404 = option == 404 ? 1 : 0;
        for (const Case& c : cases) {
            frame->variable = c.letter;
            frame->zSelector = c.zSelector;
            frame->Draw();
            EXPECT_EQ(frame->lastDrawing().legend, c.legend) << "F " << option;
            EXPECT_EQ(frame->lastDrawing().lines, 0) << c.letter;
        }
    }
    F236 = F404 = 0;
    closeAllPlotWindows();
}

// Grids that do not hold together do not stop the drawing: a column whose
// cells climb in a loop, links below 0, a cell number beyond the cells, a
// block choice the grid does not have (block 1 is drawn instead).
TEST(ContourMapValues, BrokenLinksAndAMissingBlock) {
    GridInMemory grid(slopedBlock(6, 4));
    const int bottom = grid.grid.cell(3, 3, 1), top = grid.grid.cell(3, 3, 3);
    Ccellt[top] = bottom;
    Ccellb[bottom] = -5;
    Ccellw[grid.grid.cell(4, 3, 3)] = -2;
    zval[5][4][0] = NoCells + 100;
    ContourMapBlockShown = 2;
    for (const int item : {ID_CONTOUR_VAR_HORIZONTAL_VELOCITY, ID_CONTOUR_VAR_FROUDE_NUMBER,
                           ID_CONTOUR_VAR_SECONDARY_CURRENTS, ID_CONTOUR_VAR_ROUGHNESS_TO_DEPTH_RATIO}) {
        ContourMapFrame* frame = openWith(item);
        ContourMapBlockShown = 7;
        frame->Draw();
        EXPECT_EQ(frame->lastDrawing().block, 1);
        EXPECT_FALSE(frame->lastDrawing().legend.empty());
    }
    closeAllPlotWindows();
}

// Far zoom and pan: the picture is still made (pixel positions kept within
// range), and so is a picture from a scale beyond any number.
TEST(ContourMapPicture, ExtremeZoom) {
    GridInMemory grid;
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_BED_LEVEL);
    for (int k = 0; k < 60; ++k) chooseMenu(frame, ID_PLOT_ENLARGE);
    EXPECT_GT(frame->scale, 5e4);
    for (const double scale : {1e300, std::numeric_limits<double>::infinity(), 1e-300}) {
        frame->scale = scale;
        const int drawn = frame->drawingCount();
        frame->Draw();
        EXPECT_EQ(frame->drawingCount(), drawn + 1) << scale;
    }
    closeAllPlotWindows();
}

// A picture without area draws nothing: the bitmap keeps what it had.
TEST(ContourMapPicture, NothingIsDrawnWithoutArea) {
    GridInMemory grid;
    wxBitmap bitmap(40, 30, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxRED_BRUSH);
        dc.Clear();
    }
    const std::string before = Picture(bitmap).rgb;
    for (const auto& [w, h] : {std::pair{0, 30}, std::pair{40, 0}, std::pair{-5, -5}}) {
        wxMemoryDC dc(bitmap);
        EXPECT_FALSE(drawContourMap(dc, ContourMapView{}, w, h).drawn);
    }
    EXPECT_EQ(Picture(bitmap).rgb, before);
}

// With F 365 = 1 the interpolation points are drawn as small black circles;
// the "interpol" file is asked for once when it has not been read.
TEST(ContourMapPicture, InterpolationPoints) {
    GridInMemory grid;
    F365 = 1;
    InterpolCount = 2;
    InterpolX[0] = 5.0, InterpolY[0] = 5.0;
    InterpolX[1] = 15.0, InterpolY[1] = 8.0;
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_BED_LEVEL);
    const double s = 600.0 / 19.00001;
    const Picture p(frame->picture());
    for (int k = 0; k < 2; ++k) {
        const int X = static_cast<int>((InterpolX[k] - 1.0) * s),
                  Y = p.height - 100 - static_cast<int>((InterpolY[k] - 1.0) * s);
        EXPECT_GT(p.inkIn(X - 3, Y - 3, X + 4, Y + 4), 4) << "point " << k;
        EXPECT_EQ(pixel(p, X - 2, Y), (Rgb{0, 0, 0})) << "point " << k;
    }
    InterpolCount = -1;
    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(InterpolCount, -2);
    EXPECT_NE(grid.dir.read("zidido").find("interpol"), std::string::npos);
    closeAllPlotWindows();
}

// ---- Menus ------------------------------------------------------------------------

std::vector<std::pair<int, std::string>> itemsOf(const wxMenu* menu) {
    std::vector<std::pair<int, std::string>> items;
    for (const wxMenuItem* item : menu->GetMenuItems())
        items.emplace_back(item->GetId(), item->GetItemLabel().utf8_string());
    return items;
}

TEST(ContourMapMenus, LabelsAndOrder) {
    GridInMemory grid;
    auto* frame = new ContourMapFrame(nullptr, "menus", 0, ContourMenuOptions{});
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 8u);
    const char* titles[] = {"File", "Grid", "Scale", "Move", "Variable", "&Level", "&Timer", "Sediment size"};
    for (std::size_t m = 0; m < 8; ++m) EXPECT_EQ(bar->GetMenuLabel(m), titles[m]);
    using Items = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(itemsOf(bar->GetMenu(0)), (Items{{10012, "&Save 2D ParaView file"}, {10004, "&Quit"}}));
    EXPECT_EQ(itemsOf(bar->GetMenu(1)), (Items{{1135, "Show"}, {1136, "Hide"}, {1140, "Block1"}, {1141, "Block2"}}));
    EXPECT_EQ(itemsOf(bar->GetMenu(2)), (Items{{1100, "Enlarge\tPgUp"},
                                               {1101, "Shrink\tPgDn"},
                                               {1102, "Values"},
                                               {4001, "Line thickness"}}));
    // GTK takes no arrow key without a modifier as an accelerator and drops
    // it from the label ("Left\tLeft" reads back as "Left").
    EXPECT_EQ(itemsOf(bar->GetMenu(3)), (Items{{1130, "Left"}, {1131, "Right"}, {1132, "Up"}, {1133, "Down"}}));
    EXPECT_EQ(itemsOf(bar->GetMenu(5)), (Items{{10204, "Bed\tCtrl-B"},
                                               {10205, "Surface\tCtrl-S"},
                                               {10206, "Up\t+"},
                                               {10207, "Down\t-"},
                                               {10208, "Bed/Surface"},
                                               {3100, "Top bed layer"},
                                               {3101, "Lowest bed layer"},
                                               {3102, "Bed layer +"},
                                               {3103, "Bed layer -"}}));
    EXPECT_EQ(itemsOf(bar->GetMenu(6)), (Items{{10221, "Update window \tu"},
                                               {10217, "Update every 1 second\t1"},
                                               {10218, "Update every 10 seconds"},
                                               {10219, "Update every 100 seconds"},
                                               {10220, "Stop automatic updates \ts"}}));
    const Items sizes = itemsOf(bar->GetMenu(7));
    ASSERT_EQ(sizes.size(), 21u);
    EXPECT_EQ(sizes[0], (std::pair<int, std::string>{3099, "Sum"}));
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(sizes[n], (std::pair<int, std::string>{2990 + n, std::to_string(n)}));
    const Items plain = {{2804, "Horizontal velocity"},
                         {2805, "Vertical velocity"},
                         {2806, "Pressure"},
                         {2808, "Turbulent kinetic energy"},
                         {2809, "Epsilon"},
                         {2815, "Waterlevel"},
                         {2816, "Bed level"},
                         {2814, "Depth"},
                         {2812, "Bed shear stress"},
                         {2818, "Bed changes"},
                         {2817, "Sediment concentration"},
                         {2819, "Bed form height"},
                         {2820, "Bed sediment thickness"},
                         {2822, "Bed sediment fraction"},
                         {2813, "Bed roughness"},
                         {2946, "Roughness to depth ratio"},
                         {3105, "Bed cohesion"},
                         {2981, "Froude number"},
                         {2807, "Turbulent diffusion"},
                         {2987, "Bedchange this dt"},
                         {2989, "Secondary currents"},
                         {2285, "Pressure correction"},
                         {3106, "Porosity"}};
    EXPECT_EQ(itemsOf(bar->GetMenu(4)), plain);
    closeAndDelete(frame);

    // Every option on: the seven items that depend on one, in their places.
    frame = new ContourMapFrame(nullptr, "menus", 0, ContourMenuOptions{1, 1, 1, 1});
    const Items all = itemsOf(frame->GetMenuBar()->GetMenu(4));
    std::vector<int> ids;
    for (const auto& item : all) ids.push_back(item.first);
    EXPECT_EQ(ids, (std::vector<int>{2804, 2805, 2806, 2808, 2809, 2815, 2816, 2814, 2812, 2818,
                                     2980, 2817, 2819, 2820, 2822, 2813, 2946, 3105, 2982, 2981,
                                     2807, 2987, 2989, 2285, 2990, 2986, 2988, 3104, 2821, 3106}));
    closeAndDelete(frame);
    // F 236 alone brings the slide items and "Safety factor".
    frame = new ContourMapFrame(nullptr, "menus", 0, ContourMenuOptions{1, 0, 0, 0});
    EXPECT_EQ(itemsOf(frame->GetMenuBar()->GetMenu(4)).size(), plain.size() + 3);
    EXPECT_NE(frame->GetMenuBar()->FindItem(2990), nullptr);
    EXPECT_EQ(frame->GetMenuBar()->FindItem(2986), nullptr);
    closeAndDelete(frame);
}

// A new window starts with its own settings (an automatic contour range
// among them) and resets the shared block choice of every contour map window.
TEST(ContourMapMenus, ANewWindowsSettings) {
    GridInMemory grid;
    ContourMapBlockShown = 2;
    PlotLevel = 3;
    ContourMapFrame* frame = openContourMapWindow();
    EXPECT_EQ(ContourMapBlockShown, 1);
    EXPECT_EQ(frame->rangeMode, 0);
    EXPECT_EQ(PlotLevel, 3);
    EXPECT_EQ(frame->variable, 'v');
    EXPECT_EQ(frame->bedLayer, 1);
    EXPECT_EQ(frame->sedimentSize, 1);
    EXPECT_EQ(frame->lineThickness, 1);
    EXPECT_EQ(frame->gridShown, 1);
    EXPECT_EQ(frame->zSelector, 0);
    EXPECT_EQ(frame->scale, 1.0);
    EXPECT_EQ(frame->vectorScale, 1.0);
    EXPECT_EQ(frame->offsetX, 0);
    EXPECT_EQ(frame->offsetY, 100);
    EXPECT_EQ(frame->lastDrawing().legend, "Water elevation, min: 30.000000 m, max 30.000000 m");
    closeAllPlotWindows();
}

// File/"Save 2D ParaView file" writes the plan file of the grid, as the main
// window's command does.
TEST(ContourMapMenus, SaveTheParaViewPlanFile) {
    GridInMemory grid;
    ContourMapFrame* frame = openContourMapWindow();
    chooseMenu(frame, ID_PLOT_SAVE_PARAVIEW2D);
    EXPECT_TRUE(grid.dir.exists("ParaView2_n1.vtk"));
    EXPECT_EQ(statusText(), "have written ParaView 2D file  ");
    closeAllPlotWindows();
}

// Each command, from a given start, leaves the value shown and redraws (the
// level within 1..znumber, the bed layer within 0..F 134 − 1, the sediment
// size within 0..F 79 value 2).
TEST(ContourMapMenus, LevelLayerSizeAndThickness) {
    GridInMemory grid;  // znumber 4
    F134 = 2;
    F79_2 = 3;
    ContourMapFrame* frame = openContourMapWindow();
    struct Case {
        int item;
        int start;
        int expected;
        int ContourMapFrame::*member;  // nullptr: PlotLevel
    };
    using F = ContourMapFrame;
    const Case cases[] = {
        {ID_CONTOUR_LEVEL_BED, 3, 1, nullptr},
        {ID_CONTOUR_LEVEL_SURFACE, 1, 4, nullptr},
        {ID_CONTOUR_LEVEL_UP, 3, 4, nullptr},
        {ID_CONTOUR_LEVEL_UP, 4, 4, nullptr},
        {ID_CONTOUR_LEVEL_DOWN, 2, 1, nullptr},
        {ID_CONTOUR_LEVEL_DOWN, 1, 1, nullptr},
        {ID_CONTOUR_LEVEL_BED_SURFACE, 4, 1, nullptr},
        {ID_CONTOUR_LEVEL_BED_SURFACE, 2, 4, nullptr},
        {ID_CONTOUR_TOP_BED_LAYER, 0, 1, &F::bedLayer},
        {ID_CONTOUR_BED_LAYER_PLUS, 1, 1, &F::bedLayer},
        {ID_CONTOUR_BED_LAYER_PLUS, 0, 1, &F::bedLayer},
        {ID_CONTOUR_BED_LAYER_MINUS, 1, 0, &F::bedLayer},
        {ID_CONTOUR_BED_LAYER_MINUS, 0, 0, &F::bedLayer},
        {ID_CONTOUR_LOWEST_BED_LAYER, 1, 0, &F::bedLayer},
        {ID_CONTOUR_SEDIMENT_SUM, 2, 0, &F::sedimentSize},
        {ID_CONTOUR_SEDIMENT_SIZE1 + 1, 0, 2, &F::sedimentSize},
        {ID_CONTOUR_SEDIMENT_SIZE1 + 2, 0, 3, &F::sedimentSize},
        {ID_CONTOUR_SEDIMENT_SIZE1 + 19, 0, 3, &F::sedimentSize},
        {ID_CONTOUR_LINE_THICKNESS, 1, 2, &F::lineThickness},
        {ID_CONTOUR_LINE_THICKNESS, 2, 3, &F::lineThickness},
        {ID_CONTOUR_LINE_THICKNESS, 3, 1, &F::lineThickness},
        {ID_CONTOUR_LINE_THICKNESS, 0, 2, &F::lineThickness},
        {ID_CONTOUR_GRID_HIDE, 1, 0, &F::gridShown},
        {ID_CONTOUR_GRID_SHOW, 0, 1, &F::gridShown},
    };
    for (const Case& c : cases) {
        int& value = c.member ? frame->*c.member : PlotLevel;
        value = c.start;
        const int drawn = frame->drawingCount();
        chooseMenu(frame, c.item);
        EXPECT_EQ(value, c.expected) << "item " << c.item << " from " << c.start;
        EXPECT_EQ(frame->drawingCount(), drawn + 1) << "item " << c.item;
    }
    F79_2 = 0;
    for (int n = 0; n < 20; ++n) {
        chooseMenu(frame, ID_CONTOUR_SEDIMENT_SIZE1 + n);
        EXPECT_EQ(frame->sedimentSize, 0);
    }
    F134 = 5;
    chooseMenu(frame, ID_CONTOUR_TOP_BED_LAYER);
    EXPECT_EQ(frame->bedLayer, 4);
    closeAllPlotWindows();
}

// The plain Variable items set their letter and redraw; the letter keeps the
// bed layer and sediment size.
TEST(ContourMapMenus, VariableItems) {
    GridInMemory grid;
    ContourMapFrame* frame = openContourMapWindow();
    frame->bedLayer = 0;
    frame->sedimentSize = 2;
    const std::pair<int, char> items[] = {
        {2804, 'u'}, {2805, 'w'}, {2806, 'p'}, {2807, 'd'}, {2808, 'k'}, {2809, 'e'}, {2812, 'm'}, {2813, 'r'},
        {2814, 'y'}, {2815, 'v'}, {2816, 'z'}, {2817, 'c'}, {2818, 's'}, {2819, 'b'}, {2820, 't'}, {2821, 'Q'},
        {2822, 'f'}, {2946, 'h'}, {2980, 'M'}, {2981, 'F'}, {2982, 'G'}, {2987, 'U'}, {2989, 'C'}, {2285, 'R'},
        {3106, 'P'}};
    for (const auto& [item, letter] : items) {
        const int drawn = frame->drawingCount();
        chooseMenu(frame, item);
        EXPECT_EQ(frame->variable, letter) << item;
        EXPECT_EQ(frame->drawingCount(), drawn + 1) << item;
    }
    EXPECT_EQ(frame->bedLayer, 0);
    EXPECT_EQ(frame->sedimentSize, 2);
    chooseMenu(frame, ID_CONTOUR_VAR_SEDIMENT_CONCENTRATION);
    EXPECT_EQ(PlotSize, 2) << "the drawing hands its choices to the result writers";
    EXPECT_EQ(PlotLayer, 0);
    EXPECT_EQ(ContourPlotVariable, 'c');
    closeAllPlotWindows();
}

// The items that depend on an option are chosen without it too, and the
// window says that the case does not compute them instead of keeping the
// picture and legend of the variable before. The 'Z' selector is the
// window's own; the engine's copy follows the history and safety items only,
// where the case computes them.
TEST(ContourMapMenus, ItemsThatDependOnAnOption) {
    GridInMemory grid;
    ContourMapFrame* first = openContourMapWindow();
    ContourMapFrame* second = openContourMapWindow();
    const struct {
        int item;
        char letter;
        const char* legend;
    } off[] = {{ID_CONTOUR_VAR_BEDCHANGE_HISTORY, 'X', "Bedchange history: not available"},
               {ID_CONTOUR_VAR_SECONDARY_CURRENT_HISTORY, 'Z', "Secondary current history: not available"},
               {ID_CONTOUR_VAR_SAFETY_FACTOR, 'Z', "Safety factor: not available"},
               {ID_CONTOUR_VAR_TRACER, 'Z', "Tracer: not available"},
               {ID_CONTOUR_VAR_BED_COHESION, 'j', "Bed cohesion: not available"}};
    for (const auto& c : off) {
        chooseMenu(first, ID_CONTOUR_VAR_BED_LEVEL);
        ASSERT_GT(first->lastDrawing().lines, 0);
        const int drawn = first->drawingCount();
        chooseMenu(first, c.item);
        EXPECT_EQ(first->variable, c.letter) << c.legend;
        EXPECT_EQ(first->drawingCount(), drawn + 1) << c.legend;
        EXPECT_EQ(first->lastDrawing().legend, c.legend);
        EXPECT_EQ(first->lastDrawing().lines, 0) << c.legend;
    }
    EXPECT_EQ(ZVariableSelector, 0);

    F236 = 1;
    F433 = 1;
    F385 = 1;
    chooseMenu(first, ID_CONTOUR_VAR_TRACER);
    EXPECT_EQ(first->variable, 'Z');
    EXPECT_EQ(first->zSelector, 104);
    EXPECT_EQ(ZVariableSelector, 0);
    chooseMenu(first, ID_CONTOUR_VAR_SAFETY_FACTOR);
    EXPECT_EQ(first->zSelector, 101);
    EXPECT_EQ(ZVariableSelector, 101);
    EXPECT_EQ(second->zSelector, 0);
    chooseMenu(second, ID_CONTOUR_VAR_SECONDARY_CURRENT_HISTORY);
    EXPECT_EQ(second->zSelector, 100);
    EXPECT_EQ(ZVariableSelector, 100);
    EXPECT_EQ(first->zSelector, 101);
    chooseMenu(first, ID_CONTOUR_VAR_BEDCHANGE_HISTORY);
    EXPECT_EQ(first->variable, 'X');
    chooseMenu(first, ID_CONTOUR_VAR_BED_COHESION);
    EXPECT_EQ(first->variable, 'j');
    closeAllPlotWindows();
}

// Grid/Block1 and Block2 choose the block for every contour map window and
// set the blocks' shown flags; Block2 on a grid of one block does nothing.
TEST(ContourMapMenus, BlockChoice) {
    {
        GridInMemory grid;
        ContourMapFrame* frame = openContourMapWindow();
        const int drawn = frame->drawingCount();
        chooseMenu(frame, ID_CONTOUR_GRID_BLOCK2);
        EXPECT_EQ(ContourMapBlockShown, 1);
        EXPECT_EQ(Blocks[1].shown, 1);
        EXPECT_EQ(frame->drawingCount(), drawn);
        closeAllPlotWindows();
    }
    BoxGridShape two = slopedBlock(6, 4);
    two.blocks.push_back(BoxBlockShape{6, 4});
    GridInMemory grid(two);
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_BED_LEVEL);
    chooseMenu(frame, ID_CONTOUR_GRID_BLOCK2);
    EXPECT_EQ(ContourMapBlockShown, 2);
    EXPECT_EQ(Blocks[1].shown, 0);
    EXPECT_EQ(Blocks[2].shown, 1);
    EXPECT_EQ(frame->lastDrawing().block, 2);
    EXPECT_GT(frame->lastDrawing().lines, 0);
    chooseMenu(frame, ID_CONTOUR_GRID_BLOCK1);
    EXPECT_EQ(ContourMapBlockShown, 1);
    EXPECT_EQ(Blocks[1].shown, 1);
    EXPECT_EQ(Blocks[2].shown, 0);
    EXPECT_EQ(frame->lastDrawing().block, 1);
    closeAllPlotWindows();
}

// A command that needs the engine state waits for it only a moment: while a
// computation keeps it, the command is not done and the status line says
// so; a drawing keeps the picture it had.
TEST(ContourMapMenus, WhileTheEngineKeepsItsState) {
    GridInMemory grid;
    ContourMapFrame* frame = openWith(ID_CONTOUR_VAR_BED_LEVEL);
    PlotLevel = 2;
    const std::string picture = Picture(frame->picture()).rgb;
    {
        EngineStateHeld engine;
        const int drawn = frame->drawingCount();
        chooseMenu(frame, ID_CONTOUR_LEVEL_UP);
        EXPECT_EQ(PlotLevel, 2);
        EXPECT_EQ(statusText(), " Engine busy: Up was not done ");
        chooseMenu(frame, ID_CONTOUR_VAR_DEPTH);
        EXPECT_EQ(frame->variable, 'y') << "the window's own setting changes";
        EXPECT_EQ(frame->drawingCount(), drawn);
        EXPECT_GE(frame->skippedDrawings(), 1);
        EXPECT_EQ(Picture(frame->picture()).rgb, picture);
    }
    chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    EXPECT_EQ(frame->lastDrawing().legend, "Water depth, min: 10.000000 m, max 29.000000 m");
    closeAllPlotWindows();
}

}  // namespace
