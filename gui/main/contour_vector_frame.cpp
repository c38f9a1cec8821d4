/*
 * Turns the menu commands and timer ticks of the contour-vector windows into changed settings and
 * repaints. A handler for one window's own settings alters a member and calls Draw(), which hands
 * the members to the painter. The block choice and the plot level are shared state, so their
 * handlers change them inside withEngineState and draw only after it has released the lock. If the
 * engine stays busy, these settings and the picture are left as they were. Opening goes through
 * openContourVectorWindow, which creates a frame whose constructor builds the menus and paints the
 * first picture.
 */
#include "gui/main/contour_vector_frame.h"

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/engine_commands.h"
#include "gui/main/menu_keys.h"

// Numbered from 1 and shared by all windows of this kind, so a choice made in one window shows in
// the others at their next painting. The painter falls back to block 1 when the grid has fewer
// blocks.
int ContourVectorBlockShown = 1;
double ContourVectorPixelScale = 0.0;
// One timer pointer for the whole window class: the start, stop and quit handlers pass this same
// pointer, so updates are not set per window.
wxTimer* ContourVectorTimer = nullptr;

namespace {

constexpr int StartOffsetY = 0;

// Runs `change` with the engine state held; when the engine does not let go
// in time the status line says so and nothing changes. The result of
// `change` says whether to redraw.
template <class Change>
bool withEngineState(const char* label, Change change) {
    // The lock lives until this function returns, so `change` runs under it while the Draw() that
    // a caller makes afterwards does not.
    const WindowEngineLock engine(EngineCommandWait);
    if (!engine.held()) {
        setStatusTextF(" Engine busy: %s was not done ", label);
        return false;
    }
    return change();
}

}  // namespace

// F404 takes precedence and toggles between 0 and 1. With only F236 set the cycle is 0, 2, 3, 0,
// and a shade of 1 left from before goes to 0. With neither set the shading is switched off. The
// parameters hide the engine variables of the same names, so the caller reads those under the
// lock.
int nextColourShade(int shade, int F404, int F236) {
    if (F404 > 0) return shade != 0 ? 0 : 1;
    if (F236 > 0) return shade == 0 ? 2 : shade == 2 ? 3 : 0;
    return 0;
}

// clang-format off
wxBEGIN_EVENT_TABLE(ContourVectorFrame, PlotFrame)
    EVT_MENU(ID_PLOT_QUIT, ContourVectorFrame::OnQuit)
    EVT_MENU(ID_PLOT_SAVE_PARAVIEW2D, ContourVectorFrame::OnSaveParaView2D)
    EVT_MENU(ID_CV_GRID_SHOW, ContourVectorFrame::OnGridShow)
    EVT_MENU(ID_CV_GRID_HIDE, ContourVectorFrame::OnGridHide)
    EVT_MENU(ID_CV_GRID_BLOCK1, ContourVectorFrame::OnGridBlock1)
    EVT_MENU(ID_CV_GRID_BLOCK2, ContourVectorFrame::OnGridBlock2)
    EVT_MENU(ID_PLOT_ENLARGE, ContourVectorFrame::OnScaleEnlarge)
    EVT_MENU(ID_PLOT_SHRINK, ContourVectorFrame::OnScaleShrink)
    EVT_MENU(ID_PLOT_SCALE_VALUES, ContourVectorFrame::OnScaleValues)
    EVT_MENU(ID_CV_CHANGE_COLOUR, ContourVectorFrame::OnScaleChangeColour)
    EVT_MENU(ID_CV_COLOURSHADE, ContourVectorFrame::OnScaleColourshade)
    EVT_MENU(ID_CV_LINE_THICKNESS, ContourVectorFrame::OnScaleLineThickness)
    EVT_MENU(ID_CV_VAR_HORIZONTAL_VELOCITY, ContourVectorFrame::OnVariableHorizontalVelocity)
    EVT_MENU(ID_CV_VAR_VERTICAL_VELOCITY, ContourVectorFrame::OnVariableVerticalVelocity)
    EVT_MENU(ID_CV_VAR_PRESSURE, ContourVectorFrame::OnVariablePressure)
    EVT_MENU(ID_CV_VAR_TURBULENT_KINETIC_ENERGY, ContourVectorFrame::OnVariableTurbulentKineticEnergy)
    EVT_MENU(ID_CV_VAR_EPSILON, ContourVectorFrame::OnVariableEpsilon)
    EVT_MENU(ID_CV_VAR_WATERLEVEL, ContourVectorFrame::OnVariableWaterlevel)
    EVT_MENU(ID_CV_VAR_BED_LEVEL, ContourVectorFrame::OnVariableBedLevel)
    EVT_MENU(ID_CV_VAR_DEPTH, ContourVectorFrame::OnVariableDepth)
    EVT_MENU(ID_CV_VAR_BED_CHANGES, ContourVectorFrame::OnVariableBedChanges)
    EVT_MENU(ID_CV_VAR_SAND_SLIDE_MOVEMENTS, ContourVectorFrame::OnVariableSandSlideMovements)
    EVT_MENU(ID_CV_VAR_SEDIMENT_CONCENTRATION, ContourVectorFrame::OnVariableSedimentConcentration)
    EVT_MENU(ID_CV_VAR_BED_FORM_HEIGHT, ContourVectorFrame::OnVariableBedFormHeight)
    EVT_MENU(ID_CV_VAR_BED_SEDIMENT_THICKNESS, ContourVectorFrame::OnVariableBedSedimentThickness)
    EVT_MENU(ID_CV_VAR_BED_ROUGHNESS, ContourVectorFrame::OnVariableBedRoughness)
    EVT_MENU(ID_CV_VAR_ROUGHNESS_TO_DEPTH_RATIO, ContourVectorFrame::OnVariableRoughnessToDepthRatio)
    EVT_MENU(ID_CV_VAR_GROUNDWATER_LEVEL, ContourVectorFrame::OnVariableGroundwaterLevel)
    EVT_MENU(ID_CV_VAR_FROUDE_NUMBER, ContourVectorFrame::OnVariableFroudeNumber)
    EVT_MENU(ID_CV_VAR_TURBULENT_DIFFUSION, ContourVectorFrame::OnVariableTurbulentDiffusion)
    EVT_MENU(ID_CV_VAR_PRESSURE_CORRECTION, ContourVectorFrame::OnVariablePressureCorrection)
    EVT_MENU(ID_CV_VAR_POROSITY, ContourVectorFrame::OnVariablePorosity)
    EVT_MENU(ID_CV_VECTOR_HIDE, ContourVectorFrame::OnVectorHide)
    EVT_MENU(ID_CV_VECTOR_SHOW, ContourVectorFrame::OnVectorShow)
    EVT_MENU(ID_PLOT_VECTOR_ENLARGE, ContourVectorFrame::OnVectorEnlarge)
    EVT_MENU(ID_PLOT_VECTOR_SHRINK, ContourVectorFrame::OnVectorShrink)
    EVT_MENU(ID_CV_VECTOR_COLOUR, ContourVectorFrame::OnVectorColour)
    EVT_MENU(ID_CV_VECTOR_THICKNESS, ContourVectorFrame::OnVectorThickness)
    EVT_MENU(ID_CV_VECTOR_INTERVAL, ContourVectorFrame::OnVectorInterval)
    EVT_MENU(ID_CV_VECTOR_LEVEL, ContourVectorFrame::OnVectorLevel)
    EVT_MENU(ID_CV_LEVEL_BED, ContourVectorFrame::OnLevelBed)
    EVT_MENU(ID_CV_LEVEL_SURFACE, ContourVectorFrame::OnLevelSurface)
    EVT_MENU(ID_CV_LEVEL_UP, ContourVectorFrame::OnLevelUp)
    EVT_MENU(ID_CV_LEVEL_DOWN, ContourVectorFrame::OnLevelDown)
    EVT_MENU(ID_CV_LEVEL_BED_SURFACE, ContourVectorFrame::OnLevelBedSurface)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_1, ContourVectorFrame::OnUpdateEvery1Second)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_10, ContourVectorFrame::OnUpdateEvery10Seconds)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_100, ContourVectorFrame::OnUpdateEvery100Seconds)
    EVT_MENU(ID_PLOT_STOP_UPDATES, ContourVectorFrame::OnStopAutomaticUpdates)
    EVT_TIMER(ID_PLOT_TIMER, ContourVectorFrame::OnTimer)
wxEND_EVENT_TABLE()
// clang-format on

ContourVectorFrame::ContourVectorFrame(wxWindow* parent, const wxString& title, int index)
    : PlotFrame(parent, title, index, StartOffsetY) {
    panStep = 80;
    // Opening a window resets the shared choice, so other open windows of this kind also go to
    // block 1 when they next paint.
    ContourVectorBlockShown = 1;
    SetSize(wxSize(PlotFrameWidth, PlotFrameHeight));
    buildMenus();
    Draw();
}

ContourVectorFrame::~ContourVectorFrame() = default;

// Each menu gets its items first and is then handed to the bar, and the bar to the frame; from
// then on wxWidgets owns and deletes them, so the pointers kept here must not be deleted. An id
// appended here needs an entry in the event table above or in that of a base class to have any
// effect.
void ContourVectorFrame::buildMenus() {
    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    scaleMenu = new wxMenu;
    moveMenu = new wxMenu;
    variableMenu = new wxMenu;
    levelMenu = new wxMenu;
    timerMenu = new wxMenu;
    gridMenu = new wxMenu;
    vectorMenu = new wxMenu;

    fileMenu->Append(ID_PLOT_SAVE_PARAVIEW2D, "&Save 2D ParaView file");
    fileMenu->Append(ID_PLOT_QUIT, "&Quit");

    gridMenu->Append(ID_CV_GRID_SHOW, "Show");
    gridMenu->Append(ID_CV_GRID_HIDE, "Hide");
    gridMenu->Append(ID_CV_GRID_BLOCK1, "Block1");
    gridMenu->Append(ID_CV_GRID_BLOCK2, "Block2");

    scaleMenu->Append(ID_PLOT_ENLARGE, "Enlarge\tPgUp");
    scaleMenu->Append(ID_PLOT_SHRINK, "Shrink\tPgDn");
    scaleMenu->Append(ID_PLOT_SCALE_VALUES, "&Values");
    scaleMenu->Append(ID_CV_CHANGE_COLOUR, "Change colour");
    scaleMenu->Append(ID_CV_COLOURSHADE, "Colourshade");
    scaleMenu->Append(ID_CV_LINE_THICKNESS, "Line thickness");

    // The move ids have no entry in this class's event table, so their events pass on to
    // PlotFrame's.
    appendMoveItems(moveMenu, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN);

    wxMenu* v = variableMenu;
    v->Append(ID_CV_VAR_HORIZONTAL_VELOCITY, "Horizontal velocity");
    v->Append(ID_CV_VAR_VERTICAL_VELOCITY, "Vertical velocity");
    v->Append(ID_CV_VAR_PRESSURE, "Pressure");
    v->Append(ID_CV_VAR_TURBULENT_KINETIC_ENERGY, "Turbulent kinetic energy");
    v->Append(ID_CV_VAR_EPSILON, "Epsilon");
    v->Append(ID_CV_VAR_WATERLEVEL, "Waterlevel");
    v->Append(ID_CV_VAR_BED_LEVEL, "Bed level");
    v->Append(ID_CV_VAR_DEPTH, "Depth");
    v->Append(ID_CV_VAR_BED_CHANGES, "Bed changes");
    v->Append(ID_CV_VAR_SAND_SLIDE_MOVEMENTS, "Sand slide movements");
    v->Append(ID_CV_VAR_SEDIMENT_CONCENTRATION, "Sediment concentration");
    v->Append(ID_CV_VAR_BED_FORM_HEIGHT, "Bed form height");
    v->Append(ID_CV_VAR_BED_SEDIMENT_THICKNESS, "Bed sediment thickness");
    v->Append(ID_CV_VAR_BED_ROUGHNESS, "Bed roughness");
    v->Append(ID_CV_VAR_ROUGHNESS_TO_DEPTH_RATIO, "Roughness to depth ratio");
    v->Append(ID_CV_VAR_GROUNDWATER_LEVEL, "Groundwater level");
    v->Append(ID_CV_VAR_FROUDE_NUMBER, "Froude number");
    v->Append(ID_CV_VAR_TURBULENT_DIFFUSION, "Turbulent diffusion");
    v->Append(ID_CV_VAR_PRESSURE_CORRECTION, "Pressure correction");
    v->Append(ID_CV_VAR_POROSITY, "Porosity");

    vectorMenu->Append(ID_CV_VECTOR_HIDE, "Hide vectors");
    vectorMenu->Append(ID_CV_VECTOR_SHOW, "Show vectors");
    vectorMenu->Append(ID_PLOT_VECTOR_ENLARGE, "Vector enlarge\te");
    vectorMenu->Append(ID_PLOT_VECTOR_SHRINK, "Vector shrink\ts");
    vectorMenu->Append(ID_CV_VECTOR_COLOUR, "Vector colour");
    vectorMenu->Append(ID_CV_VECTOR_THICKNESS, "Vector thickness");
    vectorMenu->Append(ID_CV_VECTOR_INTERVAL, "Vector interval");
    vectorMenu->Append(ID_CV_VECTOR_LEVEL, "Vector level");

    levelMenu->Append(ID_CV_LEVEL_BED, "Bed\tCtrl-B");
    levelMenu->Append(ID_CV_LEVEL_SURFACE, "Surface\tCtrl-S");
    levelMenu->Append(ID_CV_LEVEL_UP, "Up\t+");
    levelMenu->Append(ID_CV_LEVEL_DOWN, "Down\t-");
    levelMenu->Append(ID_CV_LEVEL_BED_SURFACE, "Bed/Surface");

    timerMenu->Append(ID_PLOT_UPDATE_WINDOW, "Update window \tu");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_1, "Update every 1 second\t1");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_10, "Update every 10 seconds");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_100, "Update every 100 seconds");
    timerMenu->Append(ID_PLOT_STOP_UPDATES, "Stop automatic updates \ts");

    menuBar->Append(fileMenu, "File");
    menuBar->Append(gridMenu, "Grid");
    menuBar->Append(scaleMenu, "Scale");
    menuBar->Append(moveMenu, "Move");
    menuBar->Append(variableMenu, "Variable");
    menuBar->Append(vectorMenu, "Vector");
    menuBar->Append(levelMenu, "&Level");
    menuBar->Append(timerMenu, "&Timer");
    SetMenuBar(menuBar);
}

// The letter is the key into the table of quantities used by the painter; one the table lacks is
// accepted here and ends in a prompt on the picture.
void ContourVectorFrame::setVariable(char letter) {
    variable = letter;
    Draw();
}

// Takes the member by reference, so one helper serves several integer settings. These belong to
// the window alone, so no engine lock is taken to set them.
void ContourVectorFrame::redraw(int& member, int value) {
    member = value;
    Draw();
}

// ---- File, grid, scale and move ----------------------------------------------

void ContourVectorFrame::OnQuit(wxCommandEvent&) { quit(ContourVectorFrames, ContourVectorTimer); }

// The main window's command, for the grid in memory.
void ContourVectorFrame::OnSaveParaView2D(wxCommandEvent&) {
    runEngineCommand("Save 2D ParaView file", [] { writeParaView2D(0, 1); });
}

void ContourVectorFrame::OnGridShow(wxCommandEvent&) { redraw(gridShown, 1); }
void ContourVectorFrame::OnGridHide(wxCommandEvent&) { redraw(gridShown, 0); }

void ContourVectorFrame::OnGridBlock1(wxCommandEvent&) {
    // The local result hides the member function redraw(), which is why Draw() is called directly.
    const bool redraw = withEngineState("Block1", [] {
        ContourVectorBlockShown = 1;
        // The flags must agree with the block number: the painter traces contour lines only for
        // the chosen block and only while its `shown` is 1.
        Blocks[1].shown = 1;
        Blocks[2].shown = 0;
        return true;
    });
    if (redraw) Draw();
}

void ContourVectorFrame::OnGridBlock2(wxCommandEvent&) {
    const bool redraw = withEngineState("Block2", [] {
        // Checked under the lock, as NoBlocks belongs to the engine state. With fewer than two
        // blocks the command ends without a change or a redraw.
        if (NoBlocks < 2) return false;
        ContourVectorBlockShown = 2;
        Blocks[1].shown = 0;
        Blocks[2].shown = 1;
        return true;
    });
    if (redraw) Draw();
}

void ContourVectorFrame::OnScaleEnlarge(wxCommandEvent&) {
    enlarge();
    Draw();
}

void ContourVectorFrame::OnScaleShrink(wxCommandEvent&) {
    shrink();
    Draw();
}

// The range dialog acts on the contour-vector window of slot 0.
void ContourVectorFrame::OnScaleValues(wxCommandEvent&) { askForContourRange(0); }

void ContourVectorFrame::OnScaleChangeColour(wxCommandEvent&) { redraw(colourScheme, colourScheme == 0 ? 1 : 0); }

void ContourVectorFrame::OnScaleColourshade(wxCommandEvent&) {
    int next = 0;
    // F404 and F236 are engine state, so the next shade is worked out under the lock and carried
    // out through `next`. When the lock is not obtained the handler returns and the shade stays.
    if (!withEngineState("Colourshade", [&] {
            next = nextColourShade(colourShade, F404, F236);
            return true;
        }))
        return;
    redraw(colourShade, next);
}

void ContourVectorFrame::OnScaleLineThickness(wxCommandEvent&) { redraw(lineThickness, lineThickness == 1 ? 2 : 1); }

// ---- Vector --------------------------------------------------------------------

void ContourVectorFrame::OnVectorHide(wxCommandEvent&) { redraw(vectorsShown, 0); }
void ContourVectorFrame::OnVectorShow(wxCommandEvent&) { redraw(vectorsShown, 1); }

void ContourVectorFrame::OnVectorEnlarge(wxCommandEvent&) {
    // The two steps are not inverse: one enlargement followed by one shrink gives 1.3 × 0.8 = 1.04
    // times the former length.
    vectorScale *= 1.3;
    Draw();
}

void ContourVectorFrame::OnVectorShrink(wxCommandEvent&) {
    vectorScale *= 0.8;
    Draw();
}

void ContourVectorFrame::OnVectorColour(wxCommandEvent&) { redraw(vectorColour, vectorColour == 0 ? 1 : 0); }
void ContourVectorFrame::OnVectorThickness(wxCommandEvent&) { redraw(vectorThickness, vectorThickness == 1 ? 2 : 1); }
void ContourVectorFrame::OnVectorInterval(wxCommandEvent&) {
    // Steps through 1 to 6 and back to 1: at 5 the test still fails and gives 6, and at 6 it
    // holds. The painter uses the number as the column stride in both directions.
    redraw(vectorInterval, vectorInterval > 5 ? 1 : vectorInterval + 1);
}
// With 0 a column gets an arrow at its lowest and at its top cell; with 1 it gets one arrow at
// PlotLevel.
void ContourVectorFrame::OnVectorLevel(wxCommandEvent&) { redraw(vectorLevel, vectorLevel == 0 ? 1 : 0); }

// ---- Level ---------------------------------------------------------------------

void ContourVectorFrame::OnLevelBed(wxCommandEvent&) {
    // PlotLevel is a shared variable and not a member, hence the lock. Other windows of this kind
    // follow at their next painting.
    if (withEngineState("Bed", [] {
            PlotLevel = 1;
            return true;
        }))
        Draw();
}

void ContourVectorFrame::OnLevelSurface(wxCommandEvent&) {
    if (withEngineState("Surface", [] {
            // znumber is read under the lock, so the level fits the grid in memory at that moment.
            PlotLevel = znumber;
            return true;
        }))
        Draw();
}

void ContourVectorFrame::OnLevelUp(wxCommandEvent&) {
    if (withEngineState("Up", [] {
            // Stops at znumber but still returns true, so the picture is redrawn at the limit too.
            if (PlotLevel < znumber) ++PlotLevel;
            return true;
        }))
        Draw();
}

void ContourVectorFrame::OnLevelDown(wxCommandEvent&) {
    if (withEngineState("Down", [] {
            if (PlotLevel > 1) --PlotLevel;
            return true;
        }))
        Draw();
}

// Switches between the bed and the surface, as in the contour map: from the
// surface to the bed, from any other level to the surface.
void ContourVectorFrame::OnLevelBedSurface(wxCommandEvent&) {
    if (withEngineState("Bed/Surface", [] {
            // With znumber 11, level 11 goes to 1 and level 5 to 11. The >= also sends a level
            // above znumber, such as one left over from a grid with more layers, to the bed.
            PlotLevel = PlotLevel >= znumber ? 1 : znumber;
            return true;
        }))
        Draw();
}

// ---- Timer ---------------------------------------------------------------------

void ContourVectorFrame::OnUpdateEvery1Second(wxCommandEvent&) { startClassUpdates(ContourVectorTimer, 1000); }
void ContourVectorFrame::OnUpdateEvery10Seconds(wxCommandEvent&) { startClassUpdates(ContourVectorTimer, 10000); }
void ContourVectorFrame::OnUpdateEvery100Seconds(wxCommandEvent&) { startClassUpdates(ContourVectorTimer, 100000); }
void ContourVectorFrame::OnStopAutomaticUpdates(wxCommandEvent&) { stopUpdates(ContourVectorTimer); }

void ContourVectorFrame::OnTimer(wxTimerEvent&) {
    countTick();
    Draw();
}

// ---- Opening -------------------------------------------------------------------

ContourVectorFrame* openContourVectorWindow() {
    // The function that makes a window captures nothing and receives the slot number, which goes
    // into both the caption and the frame.
    PlotFrame* frame =
        openPlotWindow(ContourVectorFrames, "Plan view contours+vectors", [](int slot) -> PlotFrame* {
            return new ContourVectorFrame(nullptr, plotCaption("FLOXA 2wx contour vector map case %s, win %d", slot),
                                          slot);
        });
    // The cast relies on the function above making nothing but ContourVectorFrame objects; a null
    // pointer stays null.
    return static_cast<ContourVectorFrame*>(frame);
}
