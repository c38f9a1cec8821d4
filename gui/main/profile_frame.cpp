/*
 * Implements the cross-section profile window on top of `PlotFrame`. Each menu handler changes one
 * setting and calls `Draw`, which copies the settings into a `SliceView` and has `drawSlice` paint
 * it through `drawPicture`. Zoom, vector and fill settings belong to one window, whereas the block
 * shown, the section index and the update timer are shared by the profile windows, so a change
 * made in one shows in another at its next drawing. Handlers that consult the engine's block data
 * do so through `withEngineState`.
 */
#include "gui/main/profile_frame.h"

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/engine_commands.h"
#include "gui/main/menu_keys.h"

// Shared by the profile windows; opening a new one sets it back to 1 for the others too.
int ProfileBlockShown = 1;
// Null until a window first chooses an "Update every" command, and again after a profile window
// quits or the timer's owner is destroyed.
wxTimer* ProfileTimer = nullptr;

namespace {

constexpr int StartOffsetY = 0;

// Runs `change` under the engine-state lock and passes on its answer, which tells the caller
// whether to redraw. False means either that the engine was busy or that `change` refused. The
// lock is released on return, so the engine may run on before the caller's `Draw` locks again.
template <class Change>
bool withEngineState(const char* label, Change change) {
    const WindowEngineLock engine(EngineCommandWait);
    if (!engine.held()) {
        setStatusTextF(" Engine busy: %s was not done ", label);
        return false;
    }
    return change();
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ProfileFrame, PlotFrame)
    EVT_MENU(ID_PLOT_QUIT, ProfileFrame::OnQuit)
    EVT_MENU(ID_PLOT_SAVE_PARAVIEW2D, ProfileFrame::OnSaveParaView2D)
    EVT_MENU(ID_PLOT_ENLARGE, ProfileFrame::OnScaleEnlarge)
    EVT_MENU(ID_PLOT_SHRINK, ProfileFrame::OnScaleShrink)
    EVT_MENU(ID_PLOT_SCALE_VALUES, ProfileFrame::OnScaleValues)
    EVT_MENU(ID_SLICE_HIGHER, ProfileFrame::OnScaleHigher)
    EVT_MENU(ID_SLICE_LOWER, ProfileFrame::OnScaleLower)
    EVT_MENU(ID_SLICE_NEXT, ProfileFrame::OnNextSection)
    EVT_MENU(ID_SLICE_PREVIOUS, ProfileFrame::OnPreviousSection)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_1, ProfileFrame::OnUpdateEvery1Second)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_10, ProfileFrame::OnUpdateEvery10Seconds)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_100, ProfileFrame::OnUpdateEvery100Seconds)
    EVT_MENU(ID_PLOT_STOP_UPDATES, ProfileFrame::OnStopAutomaticUpdates)
    EVT_MENU(ID_SLICE_GRID_SHOW, ProfileFrame::OnGridShow)
    EVT_MENU(ID_SLICE_GRID_HIDE, ProfileFrame::OnGridHide)
    EVT_MENU(ID_SLICE_GRID_FILL, ProfileFrame::OnGridFill)
    EVT_MENU(ID_SLICE_GRID_LINE_THICKNESS, ProfileFrame::OnGridLineThickness)
    EVT_MENU(ID_SLICE_GRID_BLOCK1, ProfileFrame::OnGridBlock1)
    EVT_MENU(ID_SLICE_GRID_BLOCK2, ProfileFrame::OnGridBlock2)
    EVT_MENU(ID_SLICE_VECTOR_SHOW, ProfileFrame::OnVectorShow)
    EVT_MENU(ID_SLICE_VECTOR_HIDE, ProfileFrame::OnVectorHide)
    EVT_MENU(ID_PLOT_VECTOR_ENLARGE, ProfileFrame::OnVectorEnlarge)
    EVT_MENU(ID_PLOT_VECTOR_SHRINK, ProfileFrame::OnVectorShrink)
    EVT_MENU(ID_SLICE_VAR_PRESSURE, ProfileFrame::OnVariablePressure)
    EVT_MENU(ID_SLICE_VAR_HORIZONTAL_VELOCITY, ProfileFrame::OnVariableHorizontalVelocity)
    EVT_MENU(ID_SLICE_VAR_VERTICAL_VELOCITY, ProfileFrame::OnVariableVerticalVelocity)
    EVT_MENU(ID_SLICE_VAR_TURBULENT_DIFFUSION, ProfileFrame::OnVariableTurbulentDiffusion)
    EVT_MENU(ID_SLICE_VAR_POROSITY, ProfileFrame::OnVariablePorosity)
    EVT_MENU(ID_SLICE_NO_VARIABLE, ProfileFrame::OnNoVariable)
    EVT_TIMER(ID_PLOT_TIMER, ProfileFrame::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

ProfileFrame::ProfileFrame(wxWindow* parent, const wxString& title, int index)
    : PlotFrame(parent, title, index, StartOffsetY) {
    ProfileBlockShown = 1;
    SetSize(wxSize(PlotFrameWidth, PlotFrameHeight));
    // The menus come before the first drawing because the picture takes the size of the client
    // area, which the menu bar reduces.
    buildMenus();
    // Through `openProfileWindow` this runs while the opener holds the engine lock, so the lock
    // inside `drawPicture` is a nested one and does not wait.
    Draw();
}

ProfileFrame::~ProfileFrame() = default;

// The text after a tab is both the key shown and the key that `bindMenuKeys` answers. The first
// enabled item with a key wins, so a new item must not reuse one: here e, s, h, v, d, u, + and -
// each occur once.
void ProfileFrame::buildMenus() {
    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    scaleMenu = new wxMenu;
    moveMenu = new wxMenu;
    vectorMenu = new wxMenu;
    sectionMenu = new wxMenu;
    timerMenu = new wxMenu;
    gridMenu = new wxMenu;
    variableMenu = new wxMenu;

    fileMenu->Append(ID_PLOT_SAVE_PARAVIEW2D, "&Save 2D ParaView file");
    fileMenu->Append(ID_PLOT_QUIT, "&Quit");

    gridMenu->Append(ID_SLICE_GRID_SHOW, "Show");
    gridMenu->Append(ID_SLICE_GRID_HIDE, "Hide");
    gridMenu->Append(ID_SLICE_GRID_FILL, "Fill");
    gridMenu->Append(ID_SLICE_GRID_LINE_THICKNESS, "Line thickness");
    gridMenu->Append(ID_SLICE_GRID_BLOCK1, "Block 1");
    gridMenu->Append(ID_SLICE_GRID_BLOCK2, "Block 2");

    scaleMenu->Append(ID_PLOT_ENLARGE, "Enlarge\tPgUp");
    scaleMenu->Append(ID_PLOT_SHRINK, "Shrink\tPgDn");
    // Ctrl keeps this key apart from the Move items, which answer the arrows without modifiers.
    scaleMenu->Append(ID_SLICE_HIGHER, "Higher\tCtrl+Up");
    scaleMenu->Append(ID_SLICE_LOWER, "Lower\tCtrl+Down");
    scaleMenu->Append(ID_PLOT_SCALE_VALUES, "Values");

    appendMoveItems(moveMenu, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN);

    vectorMenu->Append(ID_SLICE_VECTOR_SHOW, "Show");
    vectorMenu->Append(ID_SLICE_VECTOR_HIDE, "Hide");
    vectorMenu->Append(ID_PLOT_VECTOR_ENLARGE, "Enlarge\te");
    vectorMenu->Append(ID_PLOT_VECTOR_SHRINK, "Shrink\ts");

    variableMenu->Append(ID_SLICE_VAR_PRESSURE, "Pressure");
    variableMenu->Append(ID_SLICE_VAR_HORIZONTAL_VELOCITY, "Horizontal velocity\th");
    variableMenu->Append(ID_SLICE_VAR_VERTICAL_VELOCITY, "Vertical velocity\tv");
    variableMenu->Append(ID_SLICE_VAR_TURBULENT_DIFFUSION, "Turbulent diffusion\td");
    variableMenu->Append(ID_SLICE_VAR_POROSITY, "Porosity");
    variableMenu->Append(ID_SLICE_NO_VARIABLE, "No variable");

    sectionMenu->Append(ID_SLICE_NEXT, "Next section\t+");
    sectionMenu->Append(ID_SLICE_PREVIOUS, "Previous section\t-");

    timerMenu->Append(ID_PLOT_UPDATE_WINDOW, "Update window\tu");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_1, "&Update every 1 second");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_10, "Update &every 10 seconds");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_100, "Update every &100 seconds");
    timerMenu->Append(ID_PLOT_STOP_UPDATES, "Stop &automatic updates");

    menuBar->Append(fileMenu, "File");
    menuBar->Append(gridMenu, "Grid");
    menuBar->Append(scaleMenu, "Scale");
    menuBar->Append(moveMenu, "Move");
    menuBar->Append(vectorMenu, "Vector");
    menuBar->Append(variableMenu, "Variable");
    menuBar->Append(sectionMenu, "Section");
    menuBar->Append(timerMenu, "Timer");
    // The frame now owns the menu bar, and the bar its menus, so the pointers kept in the members
    // must not be deleted.
    SetMenuBar(menuBar);
}

// The size is stored in the members first, because the centred zoom of `PlotFrame` relies on it.
void ProfileFrame::Draw() {
    const wxSize size = pictureSize();
    windowWidth = size.GetWidth();
    windowHeight = size.GetHeight();
    SliceView view;
    view.kind = SliceKind::CrossSection;
    view.scale = scale;
    view.vectorScale = vectorScale;
    view.startVectorScale = startVectorScale;
    view.verticalScale = verticalScale;
    view.offsetX = offsetX;
    view.offsetY = offsetY;
    view.gridShown = gridShown;
    view.vectorsShown = vectorsShown;
    view.fillShown = fillShown;
    view.lineThickness = lineThickness;
    view.variable = variable;
    view.blockShown = ProfileBlockShown;
    view.scaleMode = rangeMode;
    const int W = windowWidth, H = windowHeight;
    // The section index is read inside the function, under the lock. `lastDrawing_` changes only
    // when the function runs, so after a skipped drawing it still describes the picture on the
    // screen.
    drawPicture(W, H, [&](wxDC& dc) { lastDrawing_ = drawSlice(dc, view, CrossSectionIndex, W, H); });
}

// With `fill` false the filling stays as it was, on or off; only the letter changes.
void ProfileFrame::setVariable(char letter, bool fill) {
    variable = letter;
    if (fill) fillShown = 1;
    Draw();
}

// Quitting ends the shared timer and empties `ProfileTimer`, so the next "Update every" command in
// another profile window makes a new timer with that window as owner.
void ProfileFrame::OnQuit(wxCommandEvent&) { quit(ProfileFrames, ProfileTimer); }

void ProfileFrame::OnSaveParaView2D(wxCommandEvent&) {
    runEngineCommand("Save 2D ParaView file", [] { writeParaView2D(0, 1); });
}

// The offsets stay as they are, unlike in `enlarge`. Enlarge followed by Shrink gives 1.2 × 0.8 =
// 0.96 of the old scale, not the old scale.
void ProfileFrame::OnScaleEnlarge(wxCommandEvent&) {
    zoomWithoutRecentring(1.2);
    Draw();
}

void ProfileFrame::OnScaleShrink(wxCommandEvent&) {
    zoomWithoutRecentring(0.8);
    Draw();
}

// The slot number serves as the dialog's window id, so registered profile windows give their
// dialogs different ids.
void ProfileFrame::OnScaleValues(wxCommandEvent&) { askForContourRange(windowIndex); }

// Stretches `verticalScale` alone and leaves `scale` untouched. Higher and then Lower gives 1.3 ×
// 0.8 = 1.04 times the start value.
void ProfileFrame::OnScaleHigher(wxCommandEvent&) {
    verticalScale *= 1.3;
    Draw();
}

void ProfileFrame::OnScaleLower(wxCommandEvent&) {
    verticalScale *= 0.8;
    Draw();
}

// The index stops at the last column of block 1, whichever block is shown: with `ilast` 40, an
// index of 40 stays 40. The picture is redrawn even then, since the change still reports true.
void ProfileFrame::OnNextSection(wxCommandEvent&) {
    if (withEngineState("Next section", [] {
            if (CrossSectionIndex < Blocks[1].ilast) ++CrossSectionIndex;
            return true;
        }))
        Draw();
}

void ProfileFrame::OnPreviousSection(wxCommandEvent&) {
    if (withEngineState("Previous section", [] {
            if (CrossSectionIndex > Blocks[1].ifirst) --CrossSectionIndex;
            return true;
        }))
        Draw();
}

// A running timer keeps its period: after "every 1 second", choosing 10 seconds has no effect
// until the updates are stopped.
void ProfileFrame::OnUpdateEvery1Second(wxCommandEvent&) { startClassUpdates(ProfileTimer, 1000); }
void ProfileFrame::OnUpdateEvery10Seconds(wxCommandEvent&) { startClassUpdates(ProfileTimer, 10000); }
void ProfileFrame::OnUpdateEvery100Seconds(wxCommandEvent&) { startClassUpdates(ProfileTimer, 100000); }
// The timer is stopped but not deleted, so its owner stays the same and still gets the ticks when
// another profile window starts it again.
void ProfileFrame::OnStopAutomaticUpdates(wxCommandEvent&) { stopUpdates(ProfileTimer); }

void ProfileFrame::OnGridShow(wxCommandEvent&) {
    gridShown = 1;
    Draw();
}

void ProfileFrame::OnGridHide(wxCommandEvent&) {
    gridShown = 0;
    Draw();
}

// Switches the filling without touching `variable`, so the chosen quantity survives being turned
// off and on.
void ProfileFrame::OnGridFill(wxCommandEvent&) {
    fillShown = fillShown == 0 ? 1 : 0;
    Draw();
}

void ProfileFrame::OnGridLineThickness(wxCommandEvent&) {
    lineThickness = lineThickness == 0 ? 1 : 0;
    Draw();
}

void ProfileFrame::OnGridBlock1(wxCommandEvent&) {
    ProfileBlockShown = 1;
    Draw();
}

// The block count belongs to the engine state, so it is tested under the lock. With a single block
// nothing changes and nothing is redrawn.
void ProfileFrame::OnGridBlock2(wxCommandEvent&) {
    if (withEngineState("Block 2", [] {
            if (NoBlocks <= 1) return false;
            ProfileBlockShown = 2;
            return true;
        }))
        Draw();
}

void ProfileFrame::OnVectorShow(wxCommandEvent&) {
    vectorsShown = 1;
    Draw();
}

void ProfileFrame::OnVectorHide(wxCommandEvent&) {
    vectorsShown = 0;
    Draw();
}

// `startVectorScale` is left alone, so `drawSlice` receives both the start length and the present
// one; two Enlarge commands make 1.3 × 1.3 = 1.69 times the earlier factor.
void ProfileFrame::OnVectorEnlarge(wxCommandEvent&) {
    vectorScale *= 1.3;
    Draw();
}

void ProfileFrame::OnVectorShrink(wxCommandEvent&) {
    vectorScale *= 0.8;
    Draw();
}


// `variable` keeps its letter, so a later Fill command brings the same quantity back.
void ProfileFrame::OnNoVariable(wxCommandEvent&) {
    fillShown = 0;
    Draw();
}

// Ticks reach the window that owns the shared timer, so that window alone redraws. The tick is
// counted before the drawing and therefore counts even if the drawing is skipped.
void ProfileFrame::OnTimer(wxTimerEvent&) {
    countTick();
    Draw();
}

// The caption is made inside the function given to the opener because `plotCaption` reads `Title`,
// which needs the engine lock held there.
ProfileFrame* openProfileWindow() {
    PlotFrame* frame = openPlotWindow(ProfileFrames, "Cross-section profile", [](int slot) -> PlotFrame* {
        return new ProfileFrame(nullptr, plotCaption("FLOXA 2wx profile window %d case %s", slot, true), slot);
    });
    // The cast needs no check: the function above creates nothing but a `ProfileFrame`, and a null
    // pointer stays null.
    return static_cast<ProfileFrame*>(frame);
}
