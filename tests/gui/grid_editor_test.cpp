// The grid editor: its picture of the channel example (outline through the
// hand-computed corner pixels, every grid line in cell view), the geodata
// colours, contrast and thinning, the fixpoint modes and their file, the
// commands that change the engine's grid, the view and scale settings, and
// the refusals beside a running computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

constexpr Rgb Black{0, 0, 0};

bool hasText(const GridEditorFrame* e, const std::string& text) {
    const auto& texts = e->lastDrawing().texts;
    return std::any_of(texts.begin(), texts.end(), [&](const GridEditorText& t) { return t.text == text; });
}

bool colourNear(const Picture& p, int x, int y, const Rgb& colour, int r = 1) {
    for (int yy = std::max(y - r, 0); yy <= std::min(y + r, p.height - 1); ++yy)
        for (int xx = std::max(x - r, 0); xx <= std::min(x + r, p.width - 1); ++xx)
            if (p.at(xx, yy) == colour) return true;
    return false;
}

// The pixel of a point in metres as the editor's last drawing placed it.
int pixelX(const GridEditorFrame* e, double x) {
    return static_cast<int>(std::trunc((x - e->worldXMin) * e->pixelsPerMetre)) + e->offsetX;
}
int pixelY(const GridEditorFrame* e, double y) {
    return static_cast<int>(e->windowHeight - e->offsetY - std::trunc((y - e->worldYMin) * e->pixelsPerMetre));
}

GridEditorFrame* openEditorFrom(FLOXAFrame* main) {
    chooseMenu(main, ID_VIEW_GRID_EDITOR);
    return openGridEditorFrame();
}

void writeGeodata(const CaseDir& dir, const std::vector<std::array<double, 3>>& points) {
    std::string text;
    char line[128];
    for (const auto& p : points) {
        std::snprintf(line, sizeof line, "E %.6f %.6f %.6f\n", p[0], p[1], p[2]);
        text += line;
    }
    dir.write("geodata", text + "Z 0 0 0\n");
}

// An editor on a box grid of 20 × 10 columns of 1 m (points i = 1..21,
// j = 1..11 of block 1).
class GridEditorOnBox : public ::testing::Test {
protected:
    void SetUp() override {
        e = openEditorFrom(openMainWindow());
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override { closeAllPlotWindows(); }
    GridInMemory grid;
    GridEditorFrame* e = nullptr;
};

}  // namespace

// ---- The channel example -----------------------------------------------------

// The channel example's grid made by the run sequence, and an editor on it.
class GridEditorOnTheChannel : public ::testing::Test {
protected:
    void SetUp() override {
        copyChannelExample(dir, 20);
        resetEngineState();
        ASSERT_EQ(startEngine(), 1);
        ASSERT_TRUE(waitForRunSequence()) << statusText();
        main = openMainWindow("FLOXA3 - Straight channel");
        editor = openEditorFrom(main);
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override { closeAllPlotWindows(); }
    CaseDir dir;
    FLOXAFrame* main = nullptr;
    GridEditorFrame* editor = nullptr;
};

TEST_F(GridEditorOnTheChannel, OneEditorItsOutlineTextsAndGridCells) {
    EXPECT_EQ(openEditorFrom(main), editor);  // a second "GridEditor" opens nothing
    EXPECT_EQ(editor->GetTitle().rfind("FLOXA 2wx Grid Editor case ", 0), 0u);
    EXPECT_NE(editor->GetTitle().Find("Straight channel"), wxNOT_FOUND);

    const Picture p(editor->picture());
    ASSERT_EQ(p.width, 600);
    ASSERT_EQ(p.height, 500);
    // Hand values: ppm = min(600 / 200.00001, 500 / 40.00001) × 0.8 + 1e-5.
    const double ppm = std::min(600 / 200.00001, 500 / 40.00001) * 0.8 + 1e-5;
    EXPECT_NEAR(editor->pixelsPerMetre, ppm, 1e-12);
    EXPECT_TRUE(colourNear(p, 20, 450, Black)) << "corner (0, 0) m";
    EXPECT_TRUE(colourNear(p, 500, 354, Black)) << "corner (200, 40) m";
    EXPECT_TRUE(colourNear(p, 260, 450, Black)) << "south edge";
    EXPECT_TRUE(colourNear(p, 20, 400, Black)) << "west edge";
    EXPECT_TRUE(hasText(editor, "NoBlocks 1, BlockID " + std::to_string(EditBlock) + ", ViewBlockID 1"));
    EXPECT_TRUE(hasText(editor, "Block 1"));
    EXPECT_TRUE(hasText(editor, "10,1") || hasText(editor, "10,0")) << "numbers every tenth point";

    // Outline: the interior line i = 20 (x = 100 m) is not drawn mid-channel.
    const int midRow = 450 - static_cast<int>(20 * ppm) - 3;  // between j lines
    EXPECT_NE(p.at(20 + static_cast<int>(100 * ppm), midRow), Black);
    chooseMenu(editor, ID_GE_VIEW_GRID_CELLS);
    const Picture cells(editor->picture());
    int iLines = 0, jLines = 0;
    for (int i = 0; i <= 40; ++i) iLines += colourNear(cells, 20 + static_cast<int>(5 * i * ppm), midRow, Black, 0);
    const int midColumn = 20 + static_cast<int>(102.5 * ppm);  // between i lines
    for (int j = 0; j <= 8; ++j) jLines += colourNear(cells, midColumn, 450 - static_cast<int>(5 * j * ppm), Black, 0);
    EXPECT_EQ(iLines, 41);
    EXPECT_EQ(jLines, 9);

    // Quit clears the slot; the editor opens again with its start values.
    chooseMenu(editor, ID_GE_QUIT);
    EXPECT_EQ(openGridEditorFrame(), nullptr);
    pumpEvents(50ms);
    GridEditorFrame* again = openEditorFrom(main);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->outlineOnly, 1);
}

// A point moved in the editor's arrays is where "3D grid" puts the corners of
// the cells around it.
TEST_F(GridEditorOnTheChannel, ThreeDGridUsesAMovedPointAndTheNewWaterLevel) {
    xval[21][5] = 105.0;
    yval[21][5] = 25.0;
    NewWaterLevel = 10.8;
    editor->newWaterLevelGiven = 1;  // as the level window's OK leaves it
    chooseMenu(editor, ID_GE_3D_GRID);
    EXPECT_EQ(editor->newWaterLevelGiven, 0);
    int atMovedPoint = 0;
    for (int p = 1; p <= NoPoints; ++p)
        atMovedPoint += std::fabs(PointX[p] - 105.0) < 1e-9 && std::fabs(PointY[p] - 25.0) < 1e-9;
    EXPECT_GT(atMovedPoint, 0);
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst - 1; i <= b.ilast; ++i)
        for (int j = b.jfirst - 1; j <= b.jlast; ++j) {
            ASSERT_DOUBLE_EQ(zval[i][j][znumber], 10.8) << i << "," << j;
            ASSERT_DOUBLE_EQ(zval[i][j][znumber + 1], 10.8) << i << "," << j;
        }
    // The level is written once: a second "3D grid" does not write it again.
    NewWaterLevel = 99.0;
    chooseMenu(editor, ID_GE_3D_GRID);
    EXPECT_NE(zval[b.ifirst][b.jfirst][znumber], 99.0);

    chooseMenu(main, ID_SAVE_UNSTRUC);
    EXPECT_TRUE(dir.exists("unstruc"));
}

// The x-velocities of every column of block 1, bottom cell to top, by the
// column's grid indexes.
std::map<std::pair<int, int>, std::vector<double>> columnVelocities() {
    std::map<std::pair<int, int>, std::vector<double>> columns;
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) {
            std::vector<double>& column = columns[{i, j}];
            for (int c = static_cast<int>(zval[i][j][0]); c >= 1 && c <= NoCells; c = Ccellt[c])
                column.push_back(Cxvel[c]);
        }
    return columns;
}

// "3D grid" with a flow in memory carries the flow onto the new cells: a
// column the moved point does not touch keeps its values cell by cell, and
// the columns around the point keep their cells and a flow of the same size.
TEST_F(GridEditorOnTheChannel, ThreeDGridCarriesTheFlowInMemory) {
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return Iter.load() >= 20 && !computationRunning(); }, 60s)) << statusText();
    ASSERT_EQ(FlowInitialised, 1);
    const auto before = columnVelocities();

    xval[21][5] += 0.3;
    chooseMenu(editor, ID_GE_3D_GRID);
    const auto after = columnVelocities();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [column, values] : before) {
        const std::vector<double>& now = after.at(column);
        ASSERT_EQ(now.size(), values.size()) << column.first << "," << column.second;
        const bool touched = std::abs(column.first - 21) <= 1 && std::abs(column.second - 5) <= 1;
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (touched)
                EXPECT_NEAR(now[k], values[k], 0.05 * std::fabs(values[k]) + 1e-6)
                    << column.first << "," << column.second;
            else
                EXPECT_DOUBLE_EQ(now[k], values[k]) << column.first << "," << column.second << " cell " << k;
        }
    }
}

// The bottom cell of every column of block 1 by its grid indexes.
std::map<std::pair<int, int>, int> bottomCells() {
    std::map<std::pair<int, int>, int> cells;
    const GridBlock& b = Blocks[1];
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) cells[{i, j}] = static_cast<int>(zval[i][j][0]);
    return cells;
}

bool everyCellFinite() {
    for (int c = 1; c <= NoCells; ++c)
        for (const double* v : {Cxvel, Cyvel, Czvel, Pres, Ckinen, Cepsilon})
            if (!std::isfinite(v[c])) return false;
    return true;
}

// "3D grid" after nine bed points are raised out of the water: the four
// columns between them fall dry and every cell after them is numbered anew. The flow is
// carried by column, not by cell number: every column away from the point
// keeps its values cell by cell under its new numbers. Lowered again, the
// columns are wet again and take their flow from their neighbours.
TEST_F(GridEditorOnTheChannel, ThreeDGridCarriesTheFlowOntoRenumberedCells) {
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return Iter.load() >= 20 && !computationRunning(); }, 60s)) << statusText();
    const auto before = columnVelocities();
    const auto numbersBefore = bottomCells();
    const int cellsBefore = NoCells;
    const auto near = [](const std::pair<int, int>& column) {
        return column.first >= 20 && column.first <= 23 && column.second >= 4 && column.second <= 7;
    };

    std::map<std::pair<int, int>, double> beds;
    for (int i = 20; i <= 22; ++i)
        for (int j = 4; j <= 6; ++j) {
            beds[{i, j}] = zval[i][j][1];
            zval[i][j][1] = zval[i][j][znumber] + 0.5;
        }
    chooseMenu(editor, ID_GE_3D_GRID);
    EXPECT_LT(NoCells, cellsBefore);
    EXPECT_TRUE(everyCellFinite());
    const auto dry = columnVelocities();
    const auto numbersDry = bottomCells();
    int renumbered = 0;
    for (const auto& [column, values] : before) {
        if (near(column)) continue;
        renumbered += numbersDry.at(column) != numbersBefore.at(column);
        const std::vector<double>& now = dry.at(column);
        ASSERT_EQ(now.size(), values.size()) << column.first << "," << column.second;
        for (std::size_t k = 0; k < values.size(); ++k)
            EXPECT_DOUBLE_EQ(now[k], values[k]) << column.first << "," << column.second << " cell " << k;
    }
    EXPECT_GT(renumbered, 0) << "the test needs columns that change their cell numbers";

    for (const auto& [point, level] : beds) zval[point.first][point.second][1] = level;
    chooseMenu(editor, ID_GE_3D_GRID);
    EXPECT_EQ(NoCells, cellsBefore);
    EXPECT_TRUE(everyCellFinite());
    const auto wet = columnVelocities();
    double lowest = 1e300, highest = -1e300;
    for (const auto& [column, values] : before)
        for (double v : values) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    for (const auto& [column, values] : before) {
        const std::vector<double>& now = wet.at(column);
        ASSERT_EQ(now.size(), values.size()) << column.first << "," << column.second;
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (near(column)) {
                // A newly wet column starts from a share of its neighbours'
                // flow (F 147), in their direction.
                EXPECT_GT(now[k], 0.1 * lowest) << column.first << "," << column.second;
                EXPECT_LE(now[k], highest) << column.first << "," << column.second;
            } else {
                EXPECT_DOUBLE_EQ(now[k], values[k]) << column.first << "," << column.second << " cell " << k;
            }
        }
    }
}

// ---- Geodata colours, contrast and thinning -----------------------------------

TEST(GridEditorGeodata, ColoursOfThreeLevelsAndTheUserRange) {
    CaseDir dir;
    resetEngineState();
    writeGeodata(dir, {{0, 0, 10}, {100, 0, 11}, {100, 50, 12}});
    FLOXAFrame* main = openMainWindow();
    GridEditorFrame* editor = openEditorFrom(main);
    ASSERT_NE(editor, nullptr);
    chooseMenu(editor, ID_GE_READ_GEODATA);
    ASSERT_EQ(NoGeodata, 3) << statusText();
    auto colourOf = [&](double x, double y) {
        return Picture(editor->picture()).at(pixelX(editor, x), pixelY(editor, y));
    };
    EXPECT_EQ(colourOf(0, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(colourOf(100, 0), (Rgb{127, 0, 128}));
    EXPECT_EQ(colourOf(100, 50), (Rgb{255, 0, 0}));

    // Level 10 just below the range 10.01 .. 12 (c = -1) by colour mode.
    UserColourRange = 1;
    ColourLevelMin = 10.01;
    ColourLevelMax = 12;
    const Rgb byMode[3] = {{255, 0, 0}, {0, 0, 255}, {0, 128, 0}};
    for (int mode = 0; mode < 3; ++mode) {
        editor->Draw();
        EXPECT_EQ(editor->colourMode, mode);
        EXPECT_EQ(colourOf(0, 0), byMode[mode]) << "mode " << mode;
        chooseMenu(editor, ID_GE_COLOUR_MODE);
    }
    EXPECT_EQ(editor->colourMode, 0);

    // Contrast narrows an automatic range and leaves the user's alone.
    for (int k = 0; k < 3; ++k) chooseMenu(editor, ID_GE_CONTRAST_ENLARGE);
    EXPECT_DOUBLE_EQ(ColourLevelMin, 10.01);
    EXPECT_DOUBLE_EQ(ColourLevelMax, 12);
    UserColourRange = 0;
    editor->Draw();
    EXPECT_NEAR(ColourLevelMax - ColourLevelMin, 2 * 0.512, 1e-12);
    EXPECT_NEAR(ColourLevelMax + ColourLevelMin, 22, 1e-12);

    // "Write geodata" writes the points to "geodata.new"; a failed write keeps
    // the old file and says so.
    chooseMenu(editor, ID_GE_WRITE_GEODATA);
    EXPECT_EQ(dir.read("geodata.new"), dir.read("geodata"));
    std::filesystem::create_directory(dir.path() / "geodata.new.tmp");
    dir.write("geodata.new", "old\n");
    chooseMenu(editor, ID_GE_WRITE_GEODATA);
    EXPECT_EQ(dir.read("geodata.new"), "old\n");
    EXPECT_EQ(statusText(), "Error opening geodata.new file ");
    closeAllPlotWindows();
}

TEST(GridEditorGeodata, ThinningByDensity) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* main = openMainWindow();
    GridEditorFrame* editor = openEditorFrom(main);
    ASSERT_NE(editor, nullptr);
    struct Case {
        int points;
        int density;
        int squares;
    };
    for (const Case& c : {Case{25000, 0, 12500}, Case{19999, 0, 19999}, Case{25000, 11, 25000}}) {
        std::vector<std::array<double, 3>> points;
        for (int g = 0; g < c.points; ++g) points.push_back({double(g % 200), double(g / 200), double(g % 7)});
        writeGeodata(dir, points);
        editor->geodataDensity = c.density;
        chooseMenu(editor, ID_GE_READ_GEODATA);
        ASSERT_EQ(NoGeodata, c.points);
        EXPECT_EQ(editor->lastDrawing().geodataSquares, c.squares) << c.points << " points, density " << c.density;
    }
    closeAllPlotWindows();
}

// ---- Fixpoints ---------------------------------------------------------------

TEST_F(GridEditorOnBox, FixpointModesTheirFileAndItsReadBack) {
    NoFixpoints = 0;

    // Sides: a boundary point of block 1 is added, an interior one is not.
    chooseMenu(e, ID_GE_FIXPOINTS_SIDES);
    PickedPointI = 1, PickedPointJ = 5;
    e->Draw();
    PickedPointI = 5, PickedPointJ = 5;
    e->Draw();
    ASSERT_EQ(NoFixpoints, 1);
    EXPECT_EQ(W6[1], 1);
    EXPECT_EQ(W6_2[1], 5);
    EXPECT_TRUE(hasText(e, "Add Fixpoints side 1"));

    // All: added once however often the window is drawn, and the pick cleared.
    PickedPointI = 0;  // side mode keeps the pick; start from none
    chooseMenu(e, ID_GE_FIXPOINTS_ALL);
    EXPECT_EQ(e->fixpointMode, 3);
    PickedPointI = 7, PickedPointJ = 4;
    for (int k = 0; k < 3; ++k) e->Draw();
    EXPECT_EQ(NoFixpoints, 2);
    EXPECT_EQ(PickedPointI, 0);

    // Delete with the mouse removes it.
    chooseMenu(e, ID_GE_DELETE_FIXPOINT_MOUSE);
    PickedPointI = 1, PickedPointJ = 5;
    e->Draw();
    ASSERT_EQ(NoFixpoints, 1);
    EXPECT_EQ(W6[1], 7);
    EXPECT_EQ(W6_2[1], 4);
    EXPECT_EQ(PickedPointI, 0);
    chooseMenu(e, ID_GE_FIXPOINTS_ALL);
    PickedPointI = 3, PickedPointJ = 9;
    e->Draw();
    ASSERT_EQ(NoFixpoints, 2);

    chooseMenu(e, ID_GE_WRITE_FIXPOINTS);
    const std::vector<std::string> lines = grid.dir.lines("control.fix");
    EXPECT_EQ(lines, (std::vector<std::string>{"W 6 7 4", "W 6 3 9"}));

    // A file that cannot be written leaves the old one and says so.
    NoFixpoints = 0;
    std::filesystem::create_directory(grid.dir.path() / "control.fix.tmp");
    const std::string written = grid.dir.read("control.fix");
    chooseMenu(e, ID_GE_WRITE_FIXPOINTS);
    EXPECT_EQ(grid.dir.read("control.fix"), written);
    EXPECT_EQ(statusText(), "Error opening control.fix file ");

    // Copied into a control file, the lines read back as the same list.
    grid.dir.write("control", "T fixpoints\nG 1 30 20 4 1\n" + written);
    closeAllPlotWindows();
    resetEngineState();
    kread();
    ASSERT_EQ(NoFixpoints, 2);
    EXPECT_EQ(W6[1], 7);
    EXPECT_EQ(W6_2[1], 4);
    EXPECT_EQ(W6[2], 3);
    EXPECT_EQ(W6_2[2], 9);

}

TEST_F(GridEditorOnBox, AFullFixpointListTakesNoMore) {
    NoFixpoints = 2000;
    chooseMenu(e, ID_GE_FIXPOINTS_ALL);
    PickedPointI = 3, PickedPointJ = 3;
    e->Draw();
    EXPECT_EQ(NoFixpoints, 2000);
    EXPECT_EQ(PickedPointI, 3);
    EXPECT_EQ(statusText(), " Fixpoint list full: the point was not added ");
}

// ---- Commands on the grid -----------------------------------------------------

// After corner 3 moved, "Sides" spaces the points of the edges j = jlast and
// i = ilast evenly between the corners.
TEST_F(GridEditorOnBox, SidesPlacesTheEdgesBetweenTheCorners) {
    const GridBlock& b = Blocks[1];
    ASSERT_EQ(b.ilast, 21);
    ASSERT_EQ(b.jlast, 11);
    NoFixpoints = 0;
    xval[21][11] = 30.0;  // corner 3 from (20, 10) m to (30, 16) m
    yval[21][11] = 16.0;
    chooseMenu(e, ID_GE_SIDES);
    EXPECT_EQ(EditBlock, 1);
    // Edge j = 11 from corner 2 (0, 10) to (30, 16): 20 steps in i.
    for (int i = 1; i <= 21; ++i) {
        const double t = (i - 1) / 20.0;
        EXPECT_NEAR(xval[i][11], 30.0 * t, 1e-9) << i;
        EXPECT_NEAR(yval[i][11], 10.0 + 6.0 * t, 1e-9) << i;
    }
    // Edge i = 21 from corner 4 (20, 0) to (30, 16): 10 steps in j.
    for (int j = 1; j <= 11; ++j) {
        const double t = (j - 1) / 10.0;
        EXPECT_NEAR(xval[21][j], 20.0 + 10.0 * t, 1e-9) << j;
        EXPECT_NEAR(yval[21][j], 16.0 * t, 1e-9) << j;
    }
}

// "Sides", "Transfinite I", "Transfinite J" and "Elliptic" move many points
// at once. A result that folds a cell (a row whose points come to run
// backwards, cells pulled over their neighbours) is refused naming the first
// folded cell, and every point, level and control value stays as it was; a
// result that folds nothing is kept. The folded cells are worked out by hand
// from the linear placements on the 1 m box.
TEST_F(GridEditorOnBox, GeneratingCommandsThatFoldACellAreRefusedAndLeaveTheGrid) {
    struct Case {
        const char* label;
        int id;
        void (*arrange)();
        const char* refusal;  // nullptr: the result is kept
    };
    const Case cases[] = {
        // Corner 3 west of the west edge: edge j = 11 runs from (0, 10) to
        // (-30, 16), so point (2,11) lies at (-1.5, 10.3) and cell (2,11)
        // turns over.
        {"Sides", ID_GE_SIDES, [] { xval[21][11] = -30.0, yval[21][11] = 16.0; },
         " Sides would fold cell (2,11) of block 1: nothing was changed "},
        // Fixpoint (5,5) at y = 20: line i = 5 runs up to it and back down to
        // y = 10, so cell (5,7) has its east side upside down.
        {"Transfinite I", ID_GE_TRANSFINITE_I,
         [] {
             NoFixpoints = 1, W6[1] = 5, W6_2[1] = 5;
             yval[5][5] = 20.0;
         },
         " Transfinite I would fold cell (5,7) of block 1: nothing was changed "},
        // Point (21,6) of the east edge at x = -10: row j = 6 runs west, and
        // cell (2,6)'s sides cross.
        {"Transfinite J", ID_GE_TRANSFINITE_J, [] { xval[21][6] = -10.0; },
         " Transfinite J would fold cell (2,6) of block 1: nothing was changed "},
        // An attraction of line i = 10 strong enough to pull the points of
        // the lines beside it over it.
        {"Elliptic (strong W 7)", ID_GE_ELLIPTIC,
         [] {
             NoW7Records = 1;
             W7Records[1] = W7Record{10, 6, 2, 1e4, 0.0};
         },
         " Elliptic would fold cell"},
        // The box with one interior point moved half a metre: every command
        // gives a sound grid, which stays.
        {"Elliptic", ID_GE_ELLIPTIC, [] { xval[8][6] += 0.5; }, nullptr},
        {"Transfinite I (sound)", ID_GE_TRANSFINITE_I, [] { yval[8][6] += 0.5; }, nullptr},
        {"Sides (sound)", ID_GE_SIDES, [] { xval[21][11] = 30.0, yval[21][11] = 16.0; }, nullptr},
    };
    ASSERT_NE(pcontrol, nullptr);
    ASSERT_NE(qcontrol, nullptr);
    // Every value the commands may change, read or (with `put`) written back.
    auto eachValue = [](auto&& visit) {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) {
                visit(xval[i][j]);
                visit(yval[i][j]);
                for (int k = 1; k <= znumber; ++k) visit(zval[i][j][k]);
                visit(pcontrol[i][j]);
                visit(qcontrol[i][j]);
            }
    };
    auto points = [&] {
        std::vector<double> v;
        eachValue([&](double& x) { v.push_back(x); });
        return v;
    };
    const std::vector<double> box = points();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::size_t n = 0;
        eachValue([&](double& x) { x = box[n++]; });
        NoFixpoints = 0;
        NoW7Records = 0;
        c.arrange();
        const std::vector<double> before = points();
        setStatusText("");
        chooseMenu(e, c.id);
        if (c.refusal) {
            EXPECT_EQ(statusText().rfind(c.refusal, 0), 0u) << statusText();
            EXPECT_TRUE(points() == before) << "the grid changed";
        } else {
            EXPECT_EQ(statusText().find("would fold"), std::string::npos) << statusText();
            EXPECT_FALSE(points() == before) << "the command did nothing";
        }
    }
    NoFixpoints = 0;
    NoW7Records = 0;
}

// Commands that regenerate or rewrite the grid are refused while a
// computation holds the claim; with all blocks viewed a new water level is
// written into no block.
TEST_F(GridEditorOnBox, RefusedBesideAComputationAndNoBlockForTheWaterLevel) {
    const double before = xval[5][11];
    xval[21][11] = 30.0;
    ASSERT_TRUE(claimComputation());
    struct Refused {
        int id;
        const char* label;
    };
    for (const Refused& r : {Refused{ID_GE_SIDES, "Sides"}, Refused{ID_GE_3D_GRID, "3D grid"},
                             Refused{ID_GE_DELETE_BLOCK, "Delete"}, Refused{ID_GE_ELLIPTIC, "Elliptic"},
                             Refused{ID_GE_BED_INTERPOLATION, "Bed interpolation"}}) {
        chooseMenu(e, r.id);
        EXPECT_EQ(statusText(), std::string(" Engine busy: ") + r.label + " was not done ");
    }
    releaseComputation();
    EXPECT_EQ(xval[5][11], before);
    EXPECT_EQ(NoBlocks, 1);

    const double top = zval[3][3][znumber];
    chooseMenu(e, ID_GE_ALL_BLOCKS);
    NewWaterLevel = top + 5;
    e->newWaterLevelGiven = 1;
    chooseMenu(e, ID_GE_3D_GRID);
    EXPECT_EQ(e->newWaterLevelGiven, 1);
    EXPECT_EQ(zval[3][3][znumber], top);
}

// ---- View and scale settings -----------------------------------------------------

TEST_F(GridEditorOnBox, ViewAndScaleCommands) {
    ASSERT_EQ(NoBlocks, 1);
    chooseMenu(e, ID_GE_BLOCK4);
    EXPECT_EQ(e->viewBlock, 1);
    for (int k = 0; k < 11; ++k) chooseMenu(e, ID_GE_MORE_POINTS);
    EXPECT_EQ(e->geodataDensity, 11);
    chooseMenu(e, ID_GE_MORE_POINTS);
    EXPECT_EQ(e->geodataDensity, 11);
    for (int k = 0; k < 3; ++k) chooseMenu(e, ID_GE_SQUARES_SHRINK);
    EXPECT_EQ(e->squareSize, 1);
    chooseMenu(e, ID_GE_LINE_THICKNESS);
    EXPECT_EQ(e->lineThickness, 2);
    chooseMenu(e, ID_GE_LINE_THICKNESS);
    EXPECT_EQ(e->lineThickness, 1);
    chooseMenu(e, ID_GE_ENLARGE);
    chooseMenu(e, ID_GE_SHRINK);
    EXPECT_NEAR(e->scale, 0.96, 1e-15);
    chooseMenu(e, ID_GE_FIXPOINTS_SIDES);
    chooseMenu(e, ID_GE_FIXPOINTS_ALL);
    EXPECT_EQ(e->fixpointMode, 3);
    EXPECT_EQ(PointerX, 1e20);
    chooseMenu(e, ID_GE_FIXPOINTS_ALL);
    EXPECT_EQ(e->fixpointMode, 0);

    // Deleting the only block leaves none, a second Delete does nothing, and
    // "Block 1" then draws no block.
    chooseMenu(e, ID_GE_DELETE_BLOCK);
    EXPECT_EQ(NoBlocks, 0);
    EXPECT_EQ(e->viewBlock, 0);
    chooseMenu(e, ID_GE_DELETE_BLOCK);
    EXPECT_EQ(NoBlocks, 0);
    chooseMenu(e, ID_GE_BLOCK1);
    EXPECT_EQ(e->viewBlock, 1);
    EXPECT_TRUE(hasText(e, "NoBlocks 0, BlockID " + std::to_string(EditBlock) + ", ViewBlockID 1"));

    // "New - size" starts a block placement and opens the size window.
    chooseMenu(e, ID_GE_NEW_SIZE);
    EXPECT_EQ(e->newBlockPending, 1);
    EXPECT_EQ(e->nestedBlock, 0);
}

// A block whose four corners are placed is completed by the next drawing,
// once.
TEST_F(GridEditorOnBox, CompletesAPlacedBlock) {
    NewBlockWaterLevel = 7.5;
    e->newBlockPending = 1;
    std::fill(std::begin(e->cornerSet), std::end(e->cornerSet), 1);
    e->Draw();
    EXPECT_EQ(e->newBlockPending, 0);
    EXPECT_EQ(e->cornerSet[0], 0);
    EXPECT_EQ(EditBlock, 1);
    EXPECT_EQ(e->viewBlock, 1);
    EXPECT_EQ(Blocks[1].bedFromGeodata, 1);
    EXPECT_EQ(Blocks[1].referenceBlock, 1);
    EXPECT_DOUBLE_EQ(Blocks[1].topLevel, 7.5);
    EXPECT_DOUBLE_EQ(zval[10][5][znumber], 7.5);
    EXPECT_DOUBLE_EQ(zval[10][5][znumber + 1], 7.5);
}

// The hit marker finds the grid point at the stored pointer position (world
// coordinates through the view transform), and none after a fixpoint command
// moved the pointer away.
TEST_F(GridEditorOnBox, HitMarkerShowsThePointUnderThePointer) {
    e->leftClicked = 1;  // as the first click leaves it
    PointerX = xval[5][6];
    PointerY = yval[5][6];
    e->Draw();
    EXPECT_EQ(HitPointI, 5);
    EXPECT_EQ(HitPointJ, 6);
    EXPECT_TRUE(hasText(e, "5,6"));
    EXPECT_TRUE(hasText(e, "Move point (5,6)"));
    chooseMenu(e, ID_GE_FIXPOINTS_ALL);
    EXPECT_EQ(HitPointI, 0);
    EXPECT_TRUE(hasText(e, "Add Fixpoints all " + std::to_string(NoFixpoints)));
}
