// The grid editor's mouse and its four entry windows: picking and dragging on
// the channel example, a real click through the toolkit, connections between
// blocks, blocks from the size window over the geodata and by corner clicks,
// geodata points added and deleted, the coordinate and colour windows, and
// the refusals that keep the arrays whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include "engine/grid/grid.h"
#include "engine/setup/case_files.h"
#include "engine/setup/zidido_log.h"
#include "engine/setup/run/engine_state.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "gui/editors/coordinate_box.h"
#include "gui/editors/geodata_box.h"
#include "gui/editors/grid_box.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/editors/grid_scale_box.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

constexpr Rgb Red{255, 0, 0};

bool hasTextAt(const GridEditorFrame* e, const std::string& text, int x, int y) {
    for (const GridEditorText& t : e->lastDrawing().texts)
        if (t.text == text && t.x == x && t.y == y) return true;
    return false;
}

int pixelX(const GridEditorFrame* e, double x) {
    return static_cast<int>(std::trunc((x - e->worldXMin) * e->pixelsPerMetre + e->offsetX));
}
int pixelY(const GridEditorFrame* e, double y) {
    return static_cast<int>(std::trunc(e->windowHeight - e->offsetY - (y - e->worldYMin) * e->pixelsPerMetre));
}
// The world position of a frame pixel in the last drawing.
double worldX(const GridEditorFrame* e, int px) { return (px - e->offsetX) / e->pixelsPerMetre + e->worldXMin; }
double worldY(const GridEditorFrame* e, int py) {
    return (e->windowHeight - e->offsetY - py) / e->pixelsPerMetre + e->worldYMin;
}

void left(GridEditorFrame* e, int x, int y) { e->handleMouse({EditorMouse::LeftDown, x, y}); }
void right(GridEditorFrame* e, int x, int y) { e->handleMouse({EditorMouse::RightDown, x, y}); }
void drag(GridEditorFrame* e, int x, int y) { e->handleMouse({EditorMouse::RightDrag, x, y}); }
void leftOnPoint(GridEditorFrame* e, int i, int j) { left(e, pixelX(e, xval[i][j]), pixelY(e, yval[i][j])); }

// The newest entry window of a kind that is still shown.
template <class Box>
Box* newestBox() {
    Box* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<Box*>(w); box && box->IsShown()) found = box;
    return found;
}

void press(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

GridEditorFrame* openEditorFrom(FLOXAFrame* main) {
    chooseMenu(main, ID_VIEW_GRID_EDITOR);
    return openGridEditorFrame();
}

void writeGeodataFile(const CaseDir& dir, const std::vector<std::array<double, 3>>& points) {
    std::string text;
    char line[128];
    for (const auto& p : points) {
        std::snprintf(line, sizeof line, "E %.6f %.6f %.6f\n", p[0], p[1], p[2]);
        text += line;
    }
    dir.write("geodata", text + "Z 0 0 0\n");
}

// "New - size" (or the size window alone) with the given fields and OK.
gridBox* sizeWindow(GridEditorFrame* e, const char* crossSections, const char* points, const char* level) {
    chooseMenu(e, ID_GE_NEW_SIZE);
    gridBox* box = newestBox<gridBox>();
    if (!box) return nullptr;
    box->TextCtrl1->SetValue(crossSections);
    box->TextCtrl2->SetValue(points);
    box->TextCtrl3->SetValue(level);
    return box;
}

}  // namespace

// ---- The channel example -----------------------------------------------------

class GridEditorMouseOnTheChannel : public ::testing::Test {
protected:
    void SetUp() override {
        copyChannelExample(dir, 20);
        resetEngineState();
        ASSERT_EQ(startEngine(), 1);
        ASSERT_TRUE(waitForRunSequence()) << statusText();
        main = openMainWindow("FLOXA3 - Straight channel");
        editor = openEditorFrom(main);
        ASSERT_NE(editor, nullptr);
        ASSERT_NEAR(editor->pixelsPerMetre, std::min(600 / 200.00001, 500 / 40.00001) * 0.8 + 1e-5, 1e-12);
        ASSERT_EQ(editor->offsetX, 20);
        ASSERT_EQ(editor->offsetY, 50);
    }
    void TearDown() override { closeAllPlotWindows(); }
    CaseDir dir;
    FLOXAFrame* main = nullptr;
    GridEditorFrame* editor = nullptr;
};

TEST_F(GridEditorMouseOnTheChannel, PicksWithinOnePercentAndDragsThePoint) {
    const double z1 = zval[21][5][1], zTop = zval[21][5][znumber];
    // Point (21, 5) is at (100, 20) m: pixel (20 + 240, 450 - 48).
    left(editor, 260, 402);
    EXPECT_EQ(PickedPointI, 21);
    EXPECT_EQ(PickedPointJ, 5);
    EXPECT_TRUE(hasTextAt(editor, "Hit point (21,5)", 250, 50));
    const Picture p(editor->picture());
    int red = 0;
    for (int y = 50; y < 70; ++y)
        for (int x = 250; x < 350; ++x) red += p.at(x, y) == Red;
    EXPECT_GT(red, 10) << "the red hit text";

    // 6 px is 2.5 m, beyond 1 % of the 203.96 m reference length.
    left(editor, 266, 402);
    EXPECT_EQ(PickedPointI, 0);

    left(editor, 260, 402);
    ASSERT_EQ(PickedPointI, 21);
    right(editor, 266, 396);
    drag(editor, 272, 390);
    const double tolerance = 0.5 / editor->pixelsPerMetre;
    EXPECT_NEAR(xval[21][5], 105.0, tolerance);
    EXPECT_NEAR(yval[21][5], 25.0, tolerance);
    EXPECT_EQ(zval[21][5][1], z1);
    EXPECT_EQ(zval[21][5][znumber], zTop);
    // Past its diagonal neighbour at (105, 25) m the cell between them would
    // fold: the point stays where it last was good.
    const double goodX = xval[21][5], goodY = yval[21][5];
    for (const int pixels : {14, 20}) {
        drag(editor, 260 + pixels, 402 - pixels);
        EXPECT_EQ(xval[21][5], goodX) << pixels;
        EXPECT_EQ(yval[21][5], goodY) << pixels;
        EXPECT_EQ(statusText().rfind(" Point (21,5) at (", 0), 0u) << statusText();
        EXPECT_NE(statusText().find("would fold cell (22,6) of block 1: the point stays "), std::string::npos);
    }

    if (const char* file = std::getenv("FLOXA3_SCREENSHOT")) {
        // The README's picture: the editor with the dragged point and the
        // coordinate window on it.
        chooseMenu(editor, ID_GE_COORDINATES);
        coordinateBox* box = newestBox<coordinateBox>();
        ASSERT_NE(box, nullptr);
        box->Raise();
        pumpEvents(500ms);
        const wxSize size = box->GetClientSize();
        wxBitmap grab(size.GetWidth(), size.GetHeight(), 24);
        {
            wxClientDC from(box);
            wxMemoryDC to(grab);
            to.Blit(0, 0, size.GetWidth(), size.GetHeight(), &from, 0, 0);
        }
        const wxImage a = editor->picture().ConvertToImage(), b = grab.ConvertToImage();
        wxImage both(a.GetWidth() + b.GetWidth() + 10, std::max(a.GetHeight(), b.GetHeight()));
        both.SetRGB(wxRect(0, 0, both.GetWidth(), both.GetHeight()), 255, 255, 255);
        both.Paste(a, 0, 0);
        both.Paste(b, a.GetWidth() + 10, 0);
        EXPECT_TRUE(both.SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
        box->Close();
    }

    // The moved point goes into the three-dimensional grid and its file.
    const double x = xval[21][5], y = yval[21][5];
    chooseMenu(editor, ID_GE_3D_GRID);
    chooseMenu(main, ID_SAVE_UNSTRUC);
    int found = 0;
    for (const std::string& line : dir.lines("unstruc")) {
        double px = 0.0, py = 0.0, pz = 0.0;
        char rest = 0;
        // A point line holds exactly three numbers.
        if (std::sscanf(line.c_str(), "%lf %lf %lf %c", &px, &py, &pz, &rest) == 3)
            found += std::fabs(px - x) < 1e-9 && std::fabs(py - y) < 1e-9;
    }
    EXPECT_GT(found, 0) << x << " " << y;
}

// One real click at the point's screen pixel, through the toolkit's event
// wiring.
TEST_F(GridEditorMouseOnTheChannel, ARealClickPicksThePoint) {
    ASSERT_TRUE(realLeftClick(editor, [this] { return editor->GetScreenPosition() + wxPoint(260, 402); }));
    EXPECT_TRUE(pumpUntil([] { return PickedPointI == 21 && PickedPointJ == 5; }, 10s))
        << PickedPointI << "," << PickedPointJ;
}

// ---- Connections between two blocks ---------------------------------------------

TEST(GridEditorConnections, ConnectsThePickedPointToAnEdgePointOfTheOtherBlock) {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{20, 10}, BoxBlockShape{20, 10}};
    GridInMemory grid(shape);
    const GridBlock& b1 = Blocks[1];
    const GridBlock& b2 = Blocks[2];
    // Block 2 moved 2 m north, so that its first line no longer lies on
    // block 1's last.
    for (int i = b2.ifirst - 1; i <= b2.ilast; ++i)
        for (int j = b2.jfirst - 1; j <= b2.jlast; ++j) yval[i][j] += 2.0;
    EditBlock = 0;
    NoConnections = 0;
    GridEditorFrame* e = openEditorFrom(openMainWindow());
    ASSERT_NE(e, nullptr);
    chooseMenu(e, ID_GE_CONNECT_MODE);
    const int i = 8, jA = b1.jlast, jB = b2.jfirst - 1;
    leftOnPoint(e, i, jA);
    ASSERT_EQ(PickedPointI, i);
    ASSERT_EQ(PickedPointJ, jA);
    ASSERT_EQ(e->pickedBlock, 1);
    right(e, pixelX(e, xval[i][jB]), pixelY(e, yval[i][jB]));
    ASSERT_EQ(NoConnections, 1);
    const BlockConnection& c = BlockConnections[0];
    EXPECT_EQ((std::array<int, 6>{c.iA, c.iB, c.jA, c.jB, c.blockA, c.blockB}),
              (std::array<int, 6>{i, i, jA, jB, 1, 2}));
    EXPECT_EQ(xval[i][jA], xval[i][jB]);
    EXPECT_EQ(yval[i][jA], yval[i][jB]);
    EXPECT_EQ(PickedPointI, 0);
    right(e, pixelX(e, xval[i][jB]), pixelY(e, yval[i][jB]));
    EXPECT_EQ(NoConnections, 1);

    // The grid file keeps the connection as "iA iB jA jB".
    NoConnectionsWritten = NoConnections;  // as the grid generator leaves it
    ASSERT_EQ(writeUnstruc(), 0);
    const std::vector<std::string> lines = grid.dir.lines("unstruc");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(jA) + " " +
                            std::to_string(jB)),
              lines.end());
    closeAllPlotWindows();
}

// ---- Blocks from the size window -------------------------------------------------

// Structured arrays for 30 × 20 point lines and no block yet, with geodata over
// x 100 … 300 m, y 50 … 80 m.
class GridEditorNewBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        BoxGridShape shape;
        shape.blocks = {BoxBlockShape{4, 3}};
        shape.spareLines = 25;
        grid = std::make_unique<GridInMemory>(shape);
        ASSERT_GE(G1, 11);
        ASSERT_GE(G1_2, 16);
        NoBlocks = 0;
        NoFixpoints = 0;
        NoConnections = 0;
        writeGeodataFile(grid->dir, {{100, 50, 3}, {300, 50, 5}, {300, 80, 4}, {100, 80, 6}, {200, 65, 2}});
        ASSERT_EQ(readGeodata(), 0);
        ASSERT_EQ(NoGeodata, 5);
        e = openEditorFrom(openMainWindow());
        ASSERT_NE(e, nullptr);
    }
    void TearDown() override { closeAllPlotWindows(); }
    std::unique_ptr<GridInMemory> grid;
    GridEditorFrame* e = nullptr;
};

TEST_F(GridEditorNewBlocks, SizeWindowAddsBlocksOverTheGeodataAndCornerClicksMoveThem) {
    gridBox* box = sizeWindow(e, "9", "6", "7.5");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), "Give grid size (2D)");
    EXPECT_EQ(box->GetName(), "Give grid size (2D)");
    EXPECT_GE(box->GetClientSize().GetWidth(), 307);
    EXPECT_GE(box->GetClientSize().GetHeight(), 267);
    press(box->Button1);
    ASSERT_EQ(NoBlocks, 1);
    const GridBlock& k = Blocks[1];
    EXPECT_EQ((std::array<int, 4>{k.ifirst, k.ilast, k.jfirst, k.jlast}), (std::array<int, 4>{2, 9, 2, 6}));
    EXPECT_EQ(k.referenceBlock, 1);
    EXPECT_EQ(EditBlock, 1);
    EXPECT_DOUBLE_EQ(W1_3, 7.5);
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 6; ++j) {
            EXPECT_NEAR(xval[i][j], 100 + 200.0 * (i - 1) / 8, 1e-9) << i << "," << j;
            EXPECT_NEAR(yval[i][j], 50 + 30.0 * (j - 1) / 5, 1e-9) << i << "," << j;
            EXPECT_DOUBLE_EQ(zval[i][j][znumber], 7.5);
            EXPECT_DOUBLE_EQ(zval[i][j][znumber + 1], 7.5);
        }
    for (const auto& c : {std::array<int, 2>{1, 1}, {9, 1}, {9, 6}, {1, 6}})
        EXPECT_DOUBLE_EQ(zval[c[0]][c[1]][1], 2.0) << "bed of corner " << c[0] << "," << c[1];
    pumpEvents(20ms);
    EXPECT_EQ(newestBox<gridBox>(), nullptr) << "OK closes the window";

    // A second block starts in j after the first.
    press(sizeWindow(e, "9", "6", "7.5")->Button1);
    ASSERT_EQ(NoBlocks, 2);
    EXPECT_EQ(Blocks[2].jfirst, 10);
    EXPECT_EQ(Blocks[2].jlast, 14);
    EXPECT_EQ(EditBlock, 2);
    ASSERT_EQ(e->newBlockPending, 1);

    // Its corners placed with the mouse: corner commands and clicks.
    e->Draw();
    const int clicks[4][2] = {{100, 400}, {110, 200}, {500, 180}, {480, 420}};
    const int corner[4][2] = {{1, 9}, {1, 14}, {9, 14}, {9, 9}};
    const int ids[4] = {ID_GE_CORNER1, ID_GE_CORNER2, ID_GE_CORNER3, ID_GE_CORNER4};
    double expectX[4], expectY[4];
    for (int n = 0; n < 4; ++n) {
        chooseMenu(e, ids[n]);
        EXPECT_EQ(CornerMode, n + 1);
        expectX[n] = worldX(e, clicks[n][0]);
        expectY[n] = worldY(e, clicks[n][1]);
        left(e, clicks[n][0], clicks[n][1]);
        EXPECT_EQ(CornerMode, 0);
        if (n < 3) {
            EXPECT_EQ(e->cornerSet[n], 1);
        }
    }
    // The drawing after the fourth completed the block and cleared the flags.
    EXPECT_EQ(e->newBlockPending, 0);
    EXPECT_EQ((std::array<int, 4>{e->cornerSet[0], e->cornerSet[1], e->cornerSet[2], e->cornerSet[3]}),
              (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(e->viewBlock, 2);
    for (int n = 0; n < 4; ++n) {
        EXPECT_NEAR(xval[corner[n][0]][corner[n][1]], expectX[n], 1e-9) << "corner " << n + 1;
        EXPECT_NEAR(yval[corner[n][0]][corner[n][1]], expectY[n], 1e-9) << "corner " << n + 1;
    }
    // The edge j = 9 runs straight from corner 1 to corner 4 in 8 equal steps.
    for (int i = 1; i <= 9; ++i) {
        EXPECT_NEAR(xval[i][9], expectX[0] + (expectX[3] - expectX[0]) * (i - 1) / 8, 1e-9) << i;
        EXPECT_NEAR(yval[i][9], expectY[0] + (expectY[3] - expectY[0]) * (i - 1) / 8, 1e-9) << i;
    }
}

// Cancel after "New - size" ends the placement: corner clicks then complete no
// block.
TEST_F(GridEditorNewBlocks, CancelEndsThePlacement) {
    press(sizeWindow(e, "9", "6", "7.5")->Button1);
    ASSERT_EQ(NoBlocks, 1);
    const double x1 = xval[1][1];
    gridBox* box = sizeWindow(e, "9", "6", "7.5");
    ASSERT_EQ(e->newBlockPending, 1);
    press(box->Button2);
    EXPECT_EQ(e->newBlockPending, 0);
    EXPECT_EQ(NoBlocks, 1);
    // Four corner clicks place the corners but complete no block: the
    // interior keeps its points.
    const double x53 = xval[5][3], y53 = yval[5][3];
    const int ids[4] = {ID_GE_CORNER1, ID_GE_CORNER2, ID_GE_CORNER3, ID_GE_CORNER4};
    const int clicks[4][2] = {{100, 400}, {110, 200}, {500, 180}, {480, 420}};
    for (int n = 0; n < 4; ++n) {
        chooseMenu(e, ids[n]);
        left(e, clicks[n][0], clicks[n][1]);
    }
    EXPECT_NE(xval[1][1], x1);
    EXPECT_EQ(xval[5][3], x53);
    EXPECT_EQ(yval[5][3], y53);
    EXPECT_EQ(e->cornerSet[3], 1);
}

// ---- Geodata editing ---------------------------------------------------------------

TEST(GridEditorGeodataMouse, AddsAndDeletesPointsAndWritesThem) {
    GridInMemory grid;
    writeGeodataFile(grid.dir, {});
    ASSERT_EQ(readGeodata(), 0);
    ASSERT_EQ(NoGeodata, 0);
    ASSERT_GT(GeodataCapacity, 0);
    GridEditorFrame* e = openEditorFrom(openMainWindow());
    ASSERT_NE(e, nullptr);

    chooseMenu(e, ID_GE_EDIT_GEODATA);
    geodataBox* box = newestBox<geodataBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), "Give level in meters");
    EXPECT_EQ(box->GetName(), "Give geodatas");
    box->TextCtrl1->SetValue("10.5");
    press(box->Button1);
    EXPECT_EQ(GeodataEditMode, 1);
    EXPECT_DOUBLE_EQ(NewGeodataLevel, 10.5);
    EXPECT_DOUBLE_EQ(NewWaterLevel, 10.5);

    const int presses[3][2] = {{100, 300}, {150, 250}, {200, 200}};
    double wx[3], wy[3];
    for (int n = 0; n < 3; ++n) {
        wx[n] = worldX(e, presses[n][0]);
        wy[n] = worldY(e, presses[n][1]);
        left(e, presses[n][0], presses[n][1]);
    }
    left(e, 250, 200);  // moved only in x: no point
    ASSERT_EQ(NoGeodata, 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_DOUBLE_EQ(GeodataX[n], wx[n]);
        EXPECT_DOUBLE_EQ(GeodataY[n], wy[n]);
        EXPECT_DOUBLE_EQ(GeodataZ[n], 10.5);
    }
    right(e, 150, 250);
    ASSERT_EQ(NoGeodata, 2);
    EXPECT_DOUBLE_EQ(GeodataX[1], wx[2]);
    EXPECT_DOUBLE_EQ(GeodataY[1], wy[2]);
    EXPECT_DOUBLE_EQ(GeodataZ[1], 10.5);

    chooseMenu(e, ID_GE_WRITE_GEODATA);
    const std::vector<std::string> lines = grid.dir.lines("geodata.new");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("E ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("E ", 0), 0u);
    EXPECT_EQ(lines[2], "Z 0 0 0");
    grid.dir.write("geodata", grid.dir.read("geodata.new"));
    ASSERT_EQ(readGeodata(), 0);
    ASSERT_EQ(NoGeodata, 2);
    EXPECT_NEAR(GeodataX[0], wx[0], 1e-6);
    EXPECT_NEAR(GeodataY[1], wy[2], 1e-6);
    EXPECT_NEAR(GeodataZ[1], 10.5, 1e-6);
    closeAllPlotWindows();
}

// ---- Coordinates and the colour range --------------------------------------------

TEST(GridEditorEntryWindows, CoordinatesAndColourRange) {
    GridInMemory grid;  // block 1: points i = 1..21, j = 1..11
    NoFixpoints = 0;
    GridEditorFrame* e = openEditorFrom(openMainWindow());
    ASSERT_NE(e, nullptr);

    PickedPointI = PickedPointJ = 0;
    chooseMenu(e, ID_GE_COORDINATES);
    coordinateBox* box = newestBox<coordinateBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), "Give coordinates in meters");
    EXPECT_EQ(box->GetName(), "Give coordinates");
    for (wxTextCtrl* field : {box->TextCtrl1, box->TextCtrl2, box->TextCtrl3, box->TextCtrl4, box->TextCtrl5,
                              box->TextCtrl6})
        EXPECT_TRUE(field->GetValue().empty());
    press(box->Button1);  // Get with cross-section 0 (empty)
    EXPECT_TRUE(box->TextCtrl1->GetValue().empty());

    // Get then OK with x + 1 m on boundary point (21, 1).
    box->TextCtrl5->SetValue("21");
    box->TextCtrl6->SetValue("1");
    press(box->Button1);
    EXPECT_EQ(box->TextCtrl1->GetValue(), "20.000000");
    box->TextCtrl1->SetValue("21");
    press(box->Button2);
    EXPECT_DOUBLE_EQ(xval[21][1], 21.0);
    ASSERT_EQ(NoFixpoints, 1);
    EXPECT_EQ(W6[1], 21);
    EXPECT_EQ(W6_2[1], 1);

    // The same point again adds no fixpoint; an interior point adds none.
    PickedPointI = 21, PickedPointJ = 1;
    chooseMenu(e, ID_GE_COORDINATES);
    box = newestBox<coordinateBox>();
    EXPECT_EQ(box->TextCtrl1->GetValue(), "21");
    EXPECT_EQ(box->TextCtrl5->GetValue(), "21");
    press(box->Button2);
    EXPECT_EQ(NoFixpoints, 1);
    chooseMenu(e, ID_GE_COORDINATES);
    box = newestBox<coordinateBox>();
    box->TextCtrl5->SetValue("5");
    box->TextCtrl6->SetValue("5");
    press(box->Button2);
    EXPECT_EQ(NoFixpoints, 1);
    // The fields still held (21, 1)'s values: on interior point (5, 5) they
    // fold the cells around it, which is refused.
    EXPECT_EQ(statusText().rfind(" Point (5,5) at (21, 0) would fold cell (", 0), 0u) << statusText();
    EXPECT_DOUBLE_EQ(xval[5][5], 4.0);
    box->TextCtrl1->SetValue("4.4");
    box->TextCtrl2->SetValue("4.2");
    press(box->Button2);
    EXPECT_DOUBLE_EQ(xval[5][5], 4.4);
    EXPECT_DOUBLE_EQ(yval[5][5], 4.2);

    chooseMenu(e, ID_GE_SCALE_COLOURS);
    gridScaleBox* scale = newestBox<gridScaleBox>();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->GetTitle(), "Give grid size (2D)");
    EXPECT_EQ(scale->GetName(), "Give max and min levels");
    scale->TextCtrl1->SetValue("12.7");
    scale->TextCtrl2->SetValue("-3.2");
    press(scale->Button1);
    EXPECT_EQ(ColourLevelMax, 12.0);
    EXPECT_EQ(ColourLevelMin, -3.0);
    EXPECT_EQ(UserColourRange, 1);
    chooseMenu(e, ID_GE_SCALE_COLOURS);
    press(newestBox<gridScaleBox>()->Button2);
    EXPECT_EQ(UserColourRange, 0);
    closeAllPlotWindows();
}

// A point typed as the grid files could not give it is refused as their
// readers refuse it, and a point that folds a cell (x 1000 for 100) is
// refused with the point and the cell named: the water flow that followed
// ended the program on a cell of no volume. Nothing changes; the window
// stays for a corrected value.
TEST(GridEditorEntryWindows, CoordinatesThatNoGridCanHaveOrThatFoldACellAreRefused) {
    GridInMemory grid;  // block 1: points i = 1..21, j = 1..11, 1 m apart
    GridEditorFrame* e = openEditorFrom(openMainWindow());
    ASSERT_NE(e, nullptr);
    const double x0 = xval[11][6], y0 = yval[11][6], bed0 = zval[11][6][1], water0 = zval[11][6][znumber];
    ASSERT_DOUBLE_EQ(x0, 10.0);
    const struct {
        const char *x, *y, *water, *bed, *status;
    } cases[] = {
        {"1e30", "5", "30", "10", " Point (11,6): x 1e+30 is beyond any grid (coordinates up to 1e+09 m, levels up to "
                                  "100000 m): nothing was changed "},
        {"10", "-2e9", "30", "10", " Point (11,6): y -2e+09 is beyond any grid"},
        {"10", "5", "1e6", "10", " Point (11,6): the water level 1e+06 is beyond any grid"},
        {"10", "5", "30", "-1e300", " Point (11,6): the bed level -1e+300 is beyond any grid"},
        // 100 m beyond its neighbours at 9 and 11 m: the cells east of it turn over.
        {"100", "5", "30", "10", " Point (11,6) at (100, 5) would fold cell (12,6) of block 1: nothing was changed "},
        {"10", "-3", "30", "10", " Point (11,6) at (10, -3) would fold cell (11,6) of block 1: nothing was changed "},
    };
    PickedPointI = 11, PickedPointJ = 6;
    chooseMenu(e, ID_GE_COORDINATES);
    coordinateBox* box = newestBox<coordinateBox>();
    ASSERT_NE(box, nullptr);
    for (const auto& c : cases) {
        box->TextCtrl1->SetValue(c.x);
        box->TextCtrl2->SetValue(c.y);
        box->TextCtrl3->SetValue(c.water);
        box->TextCtrl4->SetValue(c.bed);
        setStatusText("unchanged");
        press(box->Button2);
        EXPECT_EQ(statusText().rfind(c.status, 0), 0u) << statusText();
        EXPECT_EQ(xval[11][6], x0);
        EXPECT_EQ(yval[11][6], y0);
        EXPECT_EQ(zval[11][6][1], bed0);
        EXPECT_EQ(zval[11][6][znumber], water0);
        EXPECT_TRUE(box->IsShown());
    }
    // Within its cells it moves, and the grid's metrics take the cells.
    box->TextCtrl1->SetValue("10.6");
    box->TextCtrl2->SetValue("5.3");
    press(box->Button2);
    EXPECT_DOUBLE_EQ(xval[11][6], 10.6);
    EXPECT_DOUBLE_EQ(yval[11][6], 5.3);
    closeAllPlotWindows();
}

// ---- Refusals -----------------------------------------------------------------------

// A level no grid can have (the bound of the grid files) is refused by the
// size window and by the level window (geodata points, a new water level):
// nothing changes and the window stays for a corrected value, which is taken.
TEST_F(GridEditorNewBlocks, LevelsBeyondAnyGridAreRefused) {
    for (const char* level : {"1e30", "-2e5", "100001"}) {
        SCOPED_TRACE(level);
        gridBox* size = sizeWindow(e, "9", "6", level);
        ASSERT_NE(size, nullptr);
        press(size->Button1);
        EXPECT_EQ(NoBlocks, 0);
        EXPECT_EQ(statusText(), std::string(" Waterlevel ") + formatText("%g", std::atof(level)) +
                                    " is beyond any grid (levels up to 100000 m): no block was added ");
        EXPECT_TRUE(size->IsShown());
        press(size->Button2);

        NewGeodataLevel = NewWaterLevel = 3.0;
        GeodataEditMode = 0;
        chooseMenu(e, ID_GE_EDIT_GEODATA);
        geodataBox* box = newestBox<geodataBox>();
        ASSERT_NE(box, nullptr);
        box->TextCtrl1->SetValue(level);
        press(box->Button1);
        EXPECT_EQ(statusText(), std::string(" vertical level ") + formatText("%g", std::atof(level)) +
                                    " is beyond any grid (levels up to 100000 m): nothing was changed ");
        EXPECT_EQ(NewGeodataLevel, 3.0);
        EXPECT_EQ(NewWaterLevel, 3.0);
        EXPECT_EQ(GeodataEditMode, 0);
        EXPECT_TRUE(box->IsShown());
        box->TextCtrl1->SetValue("1e5");
        press(box->Button1);
        EXPECT_EQ(NewGeodataLevel, 1e5);
        GeodataEditMode = 0;
    }
    press(sizeWindow(e, "9", "6", "-1e5")->Button1);
    EXPECT_EQ(NoBlocks, 1);
}

TEST_F(GridEditorNewBlocks, RefusedSizesAndFullLists) {
    struct SizeCase {
        const char* crossSections;
        const char* points;
        int blocksBefore;
        const char* status;
    };
    const std::string tooBig = "Error in allocation of array sizes. Increase 2D grid size on the G 1 data set to at least ";
    const std::string nCsLimit = std::to_string(G1 - 1);
    for (const SizeCase& c : {SizeCase{"1", "6", 0, " A block needs at least 2 cross-sections and 2 points in each "},
                              SizeCase{"9", "1", 0, " A block needs at least 2 cross-sections and 2 points in each "},
                              SizeCase{nCsLimit.c_str(), "6", 0, nullptr},
                              SizeCase{"9", "abc", 0, " No. points in Cs is not a number: no block was added "}}) {
        gridBox* box = sizeWindow(e, c.crossSections, c.points, "1");
        ASSERT_NE(box, nullptr);
        press(box->Button1);
        EXPECT_EQ(NoBlocks, c.blocksBefore) << c.crossSections << " x " << c.points;
        if (c.status) EXPECT_EQ(statusText(), c.status);
        else EXPECT_EQ(statusText().rfind(tooBig, 0), 0u) << statusText();
        EXPECT_TRUE(box->IsShown()) << "the window stays for a corrected size";
        press(box->Button2);
    }
    // The log names the size the arrays would need.
    EXPECT_NE(grid->dir.read("zidido").find(tooBig + std::to_string(G1 + 1) + " 8\n\n"), std::string::npos);

    // A second block whose j range would reach G1_2 - 1 with its base.
    press(sizeWindow(e, "9", "6", "1")->Button1);
    ASSERT_EQ(NoBlocks, 1);
    const int room = G1_2 - 1 - 8;  // base of block 2 is 8
    gridBox* box = sizeWindow(e, "9", std::to_string(room).c_str(), "1");
    press(box->Button1);
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_EQ(statusText(), tooBig + "11 " + std::to_string(G1_2 + 1));
    box->TextCtrl2->SetValue(std::to_string(room - 1));
    press(box->Button1);
    EXPECT_EQ(NoBlocks, 2);

    // A 100th block.
    NoBlocks = MaxBlocks;
    Blocks[MaxBlocks].jlast = 6;
    press(sizeWindow(e, "9", "6", "1")->Button1);
    EXPECT_EQ(NoBlocks, MaxBlocks);
    EXPECT_EQ(statusText(), " The block table is full (99 blocks): no block was added ");
    NoBlocks = 2;

    // A geodata point beyond the arrays' room.
    GeodataEditMode = 1;
    NoGeodata = GeodataCapacity;
    left(e, 123, 321);
    EXPECT_EQ(NoGeodata, GeodataCapacity);
    EXPECT_EQ(statusText().find(" No room for more geodata points"), 0u) << statusText();
    GeodataEditMode = 0;
    NoGeodata = 5;

    // A 201st connection: block 1's edge point picked, block 2's under the
    // pointer.
    EditBlock = 0;
    e->Draw();
    NoConnections = MaxConnections;
    chooseMenu(e, ID_GE_CONNECT_MODE);
    e->viewBlock = 0;
    leftOnPoint(e, 5, 6);
    ASSERT_EQ(PickedPointI, 5);
    const double x5 = xval[5][6];
    xval[5][9] = xval[5][6] + 1.0 / e->pixelsPerMetre;  // B under the pointer, on block 2's first line
    yval[5][9] = yval[5][6];
    right(e, pixelX(e, xval[5][9]), pixelY(e, yval[5][9]));
    EXPECT_EQ(NoConnections, MaxConnections);
    EXPECT_EQ(xval[5][6], x5);
    EXPECT_EQ(statusText(), " Connection list full (200): the points were not connected ");
    chooseMenu(e, ID_GE_CONNECT_MODE);

    // A corner click with no edit block.
    EditBlock = 0;
    chooseMenu(e, ID_GE_CORNER1);
    const double x1 = xval[1][1];
    left(e, 200, 200);
    EXPECT_EQ(xval[1][1], x1);
    EXPECT_EQ(CornerMode, 1);
    EXPECT_EQ(statusText(), " No block to place the corner in: add a block or choose one first ");
    CornerMode = 0;

    // Coordinates beyond the structured arrays.
    chooseMenu(e, ID_GE_COORDINATES);
    coordinateBox* coordinates = newestBox<coordinateBox>();
    const wxString values[6] = {"1", "2", "3", "4", std::to_string(G1 + 2), "3"};
    wxTextCtrl* fields[6] = {coordinates->TextCtrl1, coordinates->TextCtrl2, coordinates->TextCtrl3,
                             coordinates->TextCtrl4, coordinates->TextCtrl5, coordinates->TextCtrl6};
    for (int k = 0; k < 6; ++k) fields[k]->SetValue(values[k]);
    press(coordinates->Button2);
    EXPECT_EQ(statusText(), " Point (" + std::to_string(G1 + 2) + ",3) lies outside the grid arrays: nothing was changed ");
    fields[4]->SetValue("3");
    fields[5]->SetValue(std::to_string(G1_2 + 2));
    press(coordinates->Button2);
    EXPECT_EQ(statusText(), " Point (3," + std::to_string(G1_2 + 2) + ") lies outside the grid arrays: nothing was changed ");
    EXPECT_TRUE(coordinates->IsShown());
}
