/*
 * Turns menu commands and timer ticks into pictures of the grid slice at LongProfileIndex. Most
 * handlers change one setting and call Draw, which copies the window's settings into a SliceView
 * and hands it to drawSlice. Handlers that must compare against the engine's block limits go
 * through withEngineState, so a busy engine leaves both the setting and the picture alone.
 * Settings held in members affect one window, while LongProfileIndex, LongBlockShown and LongTimer
 * are globals, so a change made in one window reaches the others when they next draw.
 */
#include "gui/main/long_frame.h"

#include <algorithm>

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/engine_commands.h"
#include "gui/main/menu_keys.h"

// Holds 1 or 2 here; the map window's value 0 for all blocks has no counterpart in this window's
// menu.
int LongBlockShown = 1;
wxTimer* LongTimer = nullptr;

namespace {

constexpr int StartOffsetY = 100;

// Runs change while holding the engine lock and returns its result, where true asks the caller to
// redraw. When the lock is not obtained within EngineCommandWait, change is not run, the status
// text names the command by its label, and the result is false.
template <class Change>
bool withEngineState(const char* label, Change change) {
    // The lock lasts until this function returns, so callers draw after it has been released.
    const WindowEngineLock engine(EngineCommandWait);
    if (!engine.held()) {
        setStatusTextF(" Engine busy: %s was not done ", label);
        return false;
    }
    return change();
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(LongFrame, PlotFrame)
    EVT_MENU(ID_PLOT_QUIT, LongFrame::OnQuit)
    EVT_MENU(ID_PLOT_SAVE_PARAVIEW2D, LongFrame::OnSaveParaView2D)
    EVT_MENU(ID_PLOT_ENLARGE, LongFrame::OnScaleEnlarge)
    EVT_MENU(ID_PLOT_SHRINK, LongFrame::OnScaleShrink)
    EVT_MENU(ID_PLOT_SCALE_VALUES, LongFrame::OnScaleValues)
    EVT_MENU(ID_SLICE_HIGHER, LongFrame::OnScaleHigher)
    EVT_MENU(ID_SLICE_LOWER, LongFrame::OnScaleLower)
    EVT_MENU(ID_SLICE_THINNER, LongFrame::OnScaleThinner)
    EVT_MENU(ID_SLICE_THICKER, LongFrame::OnScaleThicker)
    EVT_MENU(ID_SLICE_NEXT, LongFrame::OnNextProfile)
    EVT_MENU(ID_SLICE_PREVIOUS, LongFrame::OnPreviousProfile)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_1, LongFrame::OnUpdateEvery1Second)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_10, LongFrame::OnUpdateEvery10Seconds)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_100, LongFrame::OnUpdateEvery100Seconds)
    EVT_MENU(ID_PLOT_STOP_UPDATES, LongFrame::OnStopAutomaticUpdates)
    EVT_MENU(ID_SLICE_GRID_SHOW, LongFrame::OnGridShow)
    EVT_MENU(ID_SLICE_GRID_HIDE, LongFrame::OnGridHide)
    EVT_MENU(ID_SLICE_VECTOR_SHOW, LongFrame::OnVectorShow)
    EVT_MENU(ID_SLICE_VECTOR_HIDE, LongFrame::OnVectorHide)
    EVT_MENU(ID_PLOT_VECTOR_ENLARGE, LongFrame::OnVectorEnlarge)
    EVT_MENU(ID_PLOT_VECTOR_SHRINK, LongFrame::OnVectorShrink)
    EVT_MENU(ID_SLICE_VAR_PRESSURE, LongFrame::OnVariablePressure)
    EVT_MENU(ID_SLICE_VAR_HORIZONTAL_VELOCITY, LongFrame::OnVariableHorizontalVelocity)
    EVT_MENU(ID_SLICE_VAR_VERTICAL_VELOCITY, LongFrame::OnVariableVerticalVelocity)
    EVT_MENU(ID_SLICE_VAR_TURBULENT_DIFFUSION, LongFrame::OnVariableTurbulentDiffusion)
    EVT_MENU(ID_SLICE_VAR_WATER_DEFECT, LongFrame::OnVariableWaterDefect)
    EVT_MENU(ID_SLICE_VAR_TURBULENT_KINETIC_ENERGY, LongFrame::OnVariableTurbulentKineticEnergy)
    EVT_MENU(ID_SLICE_VAR_EPSILON, LongFrame::OnVariableEpsilon)
    EVT_MENU(ID_SLICE_VAR_SEDIMENT_CONCENTRATION, LongFrame::OnVariableSedimentConcentration)
    EVT_MENU(ID_SLICE_VAR_POROSITY, LongFrame::OnVariablePorosity)
    EVT_MENU(ID_SLICE_GRID_FILL, LongFrame::OnGridFill)
    EVT_MENU(ID_SLICE_GRID_SHOW_BED, LongFrame::OnGridShowBed)
    EVT_MENU(ID_SLICE_GRID_BLOCK1, LongFrame::OnGridBlock1)
    EVT_MENU(ID_SLICE_GRID_BLOCK2, LongFrame::OnGridBlock2)
    EVT_MENU(ID_SLICE_STOP_REFRESHING, LongFrame::OnStopRefreshingWindow)
    EVT_TIMER(ID_PLOT_TIMER, LongFrame::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

LongFrame::LongFrame(wxWindow* parent, const wxString& title, int index)
    : PlotFrame(parent, title, index, StartOffsetY) {
    // Vectors about a column long: one over the number of columns of block
    // 1 (at least one).
    vectorScale = 1.0 / std::max(Blocks[1].ilast - Blocks[1].ifirst, 1);
    // Keeps the starting length while the vector commands change vectorScale; drawSlice gets both.
    // With ifirst 2 and ilast 12 both begin at 0.1, and one Enlarge gives 0.13 against 0.1.
    startVectorScale = vectorScale;
    // The block choice is shared, so opening another window also puts the windows already open
    // back to block 1.
    LongBlockShown = 1;
    SetSize(wxSize(PlotFrameWidth, PlotFrameHeight));
    buildMenus();
    // Draw measures the window, so it comes after the size and the menu bar are set.
    Draw();
}

// LongTimer is not deleted here because it serves all longitudinal windows, unlike the map
// window's timer, which belongs to one window and goes with it.
LongFrame::~LongFrame() = default;

// The ids tie the items to the event table above. An id without an entry there, such as
// ID_PLOT_UPDATE_WINDOW or the move ids, is looked up next in PlotFrame's table. The text after a
// tab in a label is the shortcut key.
void LongFrame::buildMenus() {
    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    scaleMenu = new wxMenu;
    moveMenu = new wxMenu;
    vectorMenu = new wxMenu;
    profileMenu = new wxMenu;
    timerMenu = new wxMenu;
    gridMenu = new wxMenu;
    variableMenu = new wxMenu;

    fileMenu->Append(ID_PLOT_SAVE_PARAVIEW2D, "&Save 2D ParaView file");
    fileMenu->Append(ID_PLOT_QUIT, "&Quit");

    gridMenu->Append(ID_SLICE_GRID_SHOW, "Show");
    gridMenu->Append(ID_SLICE_GRID_HIDE, "Hide");
    gridMenu->Append(ID_SLICE_GRID_FILL, "Fill");
    gridMenu->Append(ID_SLICE_GRID_SHOW_BED, "ShowBed");
    gridMenu->Append(ID_SLICE_GRID_BLOCK1, "Block 1");
    gridMenu->Append(ID_SLICE_GRID_BLOCK2, "Block 2");

    scaleMenu->Append(ID_PLOT_ENLARGE, "Enlarge\tPgUp");
    scaleMenu->Append(ID_PLOT_SHRINK, "Shrink\tPgDn");
    scaleMenu->Append(ID_SLICE_HIGHER, "Higher\tCtrl+Up");
    scaleMenu->Append(ID_SLICE_LOWER, "Lower\tCtrl+Down");
    scaleMenu->Append(ID_SLICE_THINNER, "Thinner\tCtrl+Left");
    scaleMenu->Append(ID_SLICE_THICKER, "Thicker\tCtrl+Right");
    scaleMenu->Append(ID_PLOT_SCALE_VALUES, "Values");

    appendMoveItems(moveMenu, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN);

    vectorMenu->Append(ID_SLICE_VECTOR_SHOW, "Show");
    vectorMenu->Append(ID_SLICE_VECTOR_HIDE, "Hide");
    vectorMenu->Append(ID_PLOT_VECTOR_ENLARGE, "Enlarge\te");
    vectorMenu->Append(ID_PLOT_VECTOR_SHRINK, "Shrink\ts");

    variableMenu->Append(ID_SLICE_VAR_PRESSURE, "Pressure\tp");
    variableMenu->Append(ID_SLICE_VAR_WATER_DEFECT, "Water defect\tr");
    variableMenu->Append(ID_SLICE_VAR_HORIZONTAL_VELOCITY, "Horizontal velocity\th");
    variableMenu->Append(ID_SLICE_VAR_VERTICAL_VELOCITY, "Vertical velocity\tv");
    variableMenu->Append(ID_SLICE_VAR_TURBULENT_DIFFUSION, "Turbulent diffusion\td");
    variableMenu->Append(ID_SLICE_VAR_SEDIMENT_CONCENTRATION, "Sediment concentration\tc");
    variableMenu->Append(ID_SLICE_VAR_TURBULENT_KINETIC_ENERGY, "Turbulent kinetic energy\tk");
    variableMenu->Append(ID_SLICE_VAR_EPSILON, "Epsilon\te");
    variableMenu->Append(ID_SLICE_VAR_POROSITY, "Porosity\tr");

    profileMenu->Append(ID_SLICE_NEXT, "Next profile\t+");
    profileMenu->Append(ID_SLICE_PREVIOUS, "Previous profile\t-");

    timerMenu->Append(ID_PLOT_UPDATE_WINDOW, "Update window (u)\tu");
    timerMenu->Append(ID_SLICE_STOP_REFRESHING, "Stop refreshing window \ts");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_1, "Update every 1 second\t1");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_10, "Update every 10 seconds");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_100, "Update every 100 seconds");
    timerMenu->Append(ID_PLOT_STOP_UPDATES, "Stop automatic updates\tCtrl-u");

    menuBar->Append(fileMenu, "File");
    menuBar->Append(gridMenu, "Grid");
    menuBar->Append(scaleMenu, "Scale");
    menuBar->Append(moveMenu, "Move");
    menuBar->Append(vectorMenu, "Vector");
    menuBar->Append(variableMenu, "Variable");
    menuBar->Append(profileMenu, "Profile");
    menuBar->Append(timerMenu, "Timer");
    // From here the frame owns the menu bar, and the bar owns its menus, so the member pointers
    // must not be deleted.
    SetMenuBar(menuBar);
}

void LongFrame::Draw() {
    // A frozen window keeps its picture.
    if (stopRefreshing == 1) return;
    // Measured at each drawing, so a resized window gets a picture of its new size.
    const wxSize size = pictureSize();
    windowWidth = size.GetWidth();
    windowHeight = size.GetHeight();
    SliceView view;
    view.kind = SliceKind::Longitudinal;
    view.scale = scale;
    view.vectorScale = vectorScale;
    view.startVectorScale = startVectorScale;
    view.verticalScale = verticalScale;
    view.offsetX = offsetX;
    view.offsetY = offsetY;
    view.gridShown = gridShown;
    view.vectorsShown = vectorsShown;
    view.fillShown = fillShown;
    view.bedMode = bedMode;
    view.variable = variable;
    view.blockShown = LongBlockShown;
    view.scaleMode = rangeMode;
    const int W = windowWidth, H = windowHeight;
    // The callback captures view, W and H by reference, so it must run before Draw returns.
    // LongProfileIndex is read only when the callback runs, and lastDrawing_ keeps its former
    // content if it does not.
    drawPicture(W, H, [&](wxDC& dc) { lastDrawing_ = drawSlice(dc, view, LongProfileIndex, W, H); });
}

// Case matters in the letter: 'p' is pressure and 'P' is porosity. The choice leaves fillShown as
// it is.
void LongFrame::setVariable(char letter) {
    variable = letter;
    Draw();
}

void LongFrame::OnQuit(wxCommandEvent&) { quit(LongFrames, LongTimer); }

void LongFrame::OnSaveParaView2D(wxCommandEvent&) {
    // No setting of this window, such as its zoom or variable, is passed to the writer.
    runEngineCommand("Save 2D ParaView file", [] { writeParaView2D(0, 1); });
}

void LongFrame::OnScaleEnlarge(wxCommandEvent&) {
    enlarge();
    Draw();
}

void LongFrame::OnScaleShrink(wxCommandEvent&) {
    shrink();
    Draw();
}

void LongFrame::OnScaleValues(wxCommandEvent&) { askForContourRange(windowIndex); }

void LongFrame::OnScaleHigher(wxCommandEvent&) {
    // Higher and Lower are not exact opposites: one of each multiplies by 1.3 * 0.8 = 1.04.
    verticalScale *= 1.3;
    Draw();
}

void LongFrame::OnScaleLower(wxCommandEvent&) {
    verticalScale *= 0.8;
    Draw();
}

void LongFrame::OnScaleThinner(wxCommandEvent&) {
    // The two factors cancel, so scale * verticalScale stays the same: from 1 and 1 they become
    // 0.8 and 1.25. Thicker reverses this step, apart from rounding.
    scale *= 0.8;
    verticalScale /= 0.8;
    Draw();
}

void LongFrame::OnScaleThicker(wxCommandEvent&) {
    scale /= 0.8;
    verticalScale *= 0.8;
    Draw();
}

void LongFrame::OnNextProfile(wxCommandEvent&) {
    if (withEngineState("Next profile", [] {
            // The limits come from block 1 even while block 2 is shown. At jlast the index stays
            // put but the result is still true, so the window is redrawn anyway.
            if (LongProfileIndex < Blocks[1].jlast) ++LongProfileIndex;
            return true;
        }))
        Draw();
}

void LongFrame::OnPreviousProfile(wxCommandEvent&) {
    if (withEngineState("Previous profile", [] {
            // Stops at the first line of block 1, the mirror of the step in OnNextProfile.
            if (LongProfileIndex > Blocks[1].jfirst) --LongProfileIndex;
            return true;
        }))
        Draw();
}

// Intervals are in milliseconds. The shared LongTimer is passed, so the interval is not a setting
// of one window.
void LongFrame::OnUpdateEvery1Second(wxCommandEvent&) { startClassUpdates(LongTimer, 1000); }
void LongFrame::OnUpdateEvery10Seconds(wxCommandEvent&) { startClassUpdates(LongTimer, 10000); }
void LongFrame::OnUpdateEvery100Seconds(wxCommandEvent&) { startClassUpdates(LongTimer, 100000); }
void LongFrame::OnStopAutomaticUpdates(wxCommandEvent&) { stopUpdates(LongTimer); }

void LongFrame::OnGridShow(wxCommandEvent&) {
    gridShown = 1;
    Draw();
}

void LongFrame::OnGridHide(wxCommandEvent&) {
    gridShown = 0;
    Draw();
}

void LongFrame::OnVectorShow(wxCommandEvent&) {
    vectorsShown = 1;
    Draw();
}

void LongFrame::OnVectorHide(wxCommandEvent&) {
    vectorsShown = 0;
    Draw();
}

void LongFrame::OnVectorEnlarge(wxCommandEvent&) {
    // As with the vertical scale, enlarging once and shrinking once leaves the factor 1.04 times
    // what it was.
    vectorScale *= 1.3;
    Draw();
}

void LongFrame::OnVectorShrink(wxCommandEvent&) {
    vectorScale *= 0.8;
    Draw();
}


void LongFrame::OnGridFill(wxCommandEvent&) {
    fillShown = fillShown == 0 ? 1 : 0;
    Draw();
}

void LongFrame::OnGridShowBed(wxCommandEvent&) {
    // Steps through 0, 1, 2 and back to 0.
    bedMode = bedMode == 0 ? 1 : bedMode == 1 ? 2 : 0;
    Draw();
}

void LongFrame::OnGridBlock1(wxCommandEvent&) {
    // Needs no engine lock, since unlike block 2 this choice does not depend on NoBlocks.
    LongBlockShown = 1;
    Draw();
}

void LongFrame::OnGridBlock2(wxCommandEvent&) {
    if (withEngineState("Block 2", [] {
            // With a single block the choice and the picture stay as they are, and no status text
            // is set, unlike when the engine is busy.
            if (NoBlocks <= 1) return false;
            LongBlockShown = 2;
            return true;
        }))
        Draw();
}

// Does not draw. Commands given while frozen still change their settings, and these show at the
// first drawing after the window is released.
void LongFrame::OnStopRefreshingWindow(wxCommandEvent&) { stopRefreshing = stopRefreshing == 0 ? 1 : 0; }

void LongFrame::OnTimer(wxTimerEvent&) {
    // Ticks are counted in a frozen window too, because the check for that is inside Draw.
    countTick();
    Draw();
}

LongFrame* openLongWindow() {
    PlotFrame* frame = openPlotWindow(LongFrames, "Longitudinal profile", [](int slot) -> PlotFrame* {
        return new LongFrame(nullptr, plotCaption("FLOXA 2wx longitudinal profile window %d case %s", slot, true),
                             slot);
    });
    // The cast holds because the function above creates nothing but LongFrame objects for
    // LongFrames; a null result stays null.
    return static_cast<LongFrame*>(frame);
}
