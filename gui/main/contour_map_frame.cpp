/*
 * Shows a plan-view contour map in a window and turns menu choices and timer ticks into new
 * drawings of it. A handler changes a setting and then calls Draw, which copies the settings into
 * a ContourMapView and lets drawContourMap make the picture from them. Settings such as the
 * variable letter, bed layer and sediment size belong to the window, while the plot level and the
 * block shown are globals that the contour windows share. Handlers that read or change engine
 * state do so inside withEngineState, and redraw after it has released the lock. Menu items that
 * depend on engine options are decided once, when the window is built.
 */
#include "gui/main/contour_map_frame.h"

#include <algorithm>

#include "engine/output/output.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "gui/main/contour_scale_dialog.h"
#include "gui/main/engine_commands.h"
#include "gui/main/menu_keys.h"

// Block numbers start at 1. This is a global and not a window setting, so a change made from one
// contour window reaches the others at their next draw.
int ContourMapBlockShown = 1;

namespace {

// Starting vertical offset handed to PlotFrame, equal to the default offsetY of ContourMapView.
constexpr int StartOffsetY = 100;
// The event table binds the ids 2991 to 3010, twenty in a row, to the size handlers. A larger
// number here needs further table entries and handlers, or the added items do nothing.
constexpr int SedimentSizeItems = 20;

// Runs `change` with the engine state held, for a command that reads or
// changes it; when the engine does not let go in time the status line says
// so and nothing changes. The result of `change` says whether to redraw.
template <class Change>
bool withEngineState(const char* label, Change change) {
    // The lock lives until this function returns, so it covers the whole of `change` but is gone
    // again before the caller calls Draw.
    const WindowEngineLock engine(EngineCommandWait);
    // Returning false here also keeps the caller from redrawing, so the old picture stays together
    // with the old settings.
    if (!engine.held()) {
        setStatusTextF(" Engine busy: %s was not done ", label);
        return false;
    }
    // `change` may refuse as well: when it returns false the caller does not redraw, and no
    // message is shown for it.
    return change();
}

}  // namespace

// The leading :: is needed because the members have the same names as the engine globals; without
// it the names would mean the members, which a static function cannot read. The values fill the
// members by position, so this order must follow the order of declaration in the struct.
ContourMenuOptions ContourMenuOptions::current() { return {::F236, ::F404, ::F433, ::F277}; }

// clang-format off
wxBEGIN_EVENT_TABLE(ContourMapFrame, PlotFrame)
    EVT_MENU(ID_PLOT_QUIT, ContourMapFrame::OnQuit)
    EVT_MENU(ID_PLOT_SAVE_PARAVIEW2D, ContourMapFrame::OnSaveParaView2D)
    EVT_MENU(ID_PLOT_ENLARGE, ContourMapFrame::OnScaleEnlarge)
    EVT_MENU(ID_PLOT_SHRINK, ContourMapFrame::OnScaleShrink)
    EVT_MENU(ID_PLOT_SCALE_VALUES, ContourMapFrame::OnScaleValues)
    EVT_MENU(ID_CONTOUR_LINE_THICKNESS, ContourMapFrame::OnScaleLineThickness)
    EVT_MENU(ID_PLOT_VECTOR_ENLARGE, ContourMapFrame::OnVectorEnlarge)
    EVT_MENU(ID_PLOT_VECTOR_SHRINK, ContourMapFrame::OnVectorShrink)
    EVT_MENU(ID_CONTOUR_GRID_SHOW, ContourMapFrame::OnGridShow)
    EVT_MENU(ID_CONTOUR_GRID_HIDE, ContourMapFrame::OnGridHide)
    EVT_MENU(ID_CONTOUR_GRID_BLOCK1, ContourMapFrame::OnGridBlock1)
    EVT_MENU(ID_CONTOUR_GRID_BLOCK2, ContourMapFrame::OnGridBlock2)
    EVT_MENU(ID_CONTOUR_LEVEL_BED, ContourMapFrame::OnLevelBed)
    EVT_MENU(ID_CONTOUR_LEVEL_SURFACE, ContourMapFrame::OnLevelSurface)
    EVT_MENU(ID_CONTOUR_LEVEL_UP, ContourMapFrame::OnLevelUp)
    EVT_MENU(ID_CONTOUR_LEVEL_DOWN, ContourMapFrame::OnLevelDown)
    EVT_MENU(ID_CONTOUR_LEVEL_BED_SURFACE, ContourMapFrame::OnLevelBedSurface)
    EVT_MENU(ID_CONTOUR_TOP_BED_LAYER, ContourMapFrame::OnLevelTopBedLayer)
    EVT_MENU(ID_CONTOUR_LOWEST_BED_LAYER, ContourMapFrame::OnLevelLowestBedLayer)
    EVT_MENU(ID_CONTOUR_BED_LAYER_PLUS, ContourMapFrame::OnLevelBedLayerPlus)
    EVT_MENU(ID_CONTOUR_BED_LAYER_MINUS, ContourMapFrame::OnLevelBedLayerMinus)
    EVT_MENU(ID_CONTOUR_SEDIMENT_SUM, ContourMapFrame::OnSedimentSizeSum)
    EVT_MENU(2991, ContourMapFrame::OnSedimentSize1)
    EVT_MENU(2992, ContourMapFrame::OnSedimentSize2)
    EVT_MENU(2993, ContourMapFrame::OnSedimentSize3)
    EVT_MENU(2994, ContourMapFrame::OnSedimentSize4)
    EVT_MENU(2995, ContourMapFrame::OnSedimentSize5)
    EVT_MENU(2996, ContourMapFrame::OnSedimentSize6)
    EVT_MENU(2997, ContourMapFrame::OnSedimentSize7)
    EVT_MENU(2998, ContourMapFrame::OnSedimentSize8)
    EVT_MENU(2999, ContourMapFrame::OnSedimentSize9)
    EVT_MENU(3000, ContourMapFrame::OnSedimentSize10)
    EVT_MENU(3001, ContourMapFrame::OnSedimentSize11)
    EVT_MENU(3002, ContourMapFrame::OnSedimentSize12)
    EVT_MENU(3003, ContourMapFrame::OnSedimentSize13)
    EVT_MENU(3004, ContourMapFrame::OnSedimentSize14)
    EVT_MENU(3005, ContourMapFrame::OnSedimentSize15)
    EVT_MENU(3006, ContourMapFrame::OnSedimentSize16)
    EVT_MENU(3007, ContourMapFrame::OnSedimentSize17)
    EVT_MENU(3008, ContourMapFrame::OnSedimentSize18)
    EVT_MENU(3009, ContourMapFrame::OnSedimentSize19)
    EVT_MENU(3010, ContourMapFrame::OnSedimentSize20)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_1, ContourMapFrame::OnUpdateEvery1Second)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_10, ContourMapFrame::OnUpdateEvery10Seconds)
    EVT_MENU(ID_PLOT_UPDATE_EVERY_100, ContourMapFrame::OnUpdateEvery100Seconds)
    EVT_MENU(ID_PLOT_STOP_UPDATES, ContourMapFrame::OnStopAutomaticUpdates)
    EVT_TIMER(ID_PLOT_TIMER, ContourMapFrame::OnTimer)
    EVT_MENU(ID_CONTOUR_VAR_HORIZONTAL_VELOCITY, ContourMapFrame::OnVariableHorizontalVelocity)
    EVT_MENU(ID_CONTOUR_VAR_VERTICAL_VELOCITY, ContourMapFrame::OnVariableVerticalVelocity)
    EVT_MENU(ID_CONTOUR_VAR_PRESSURE, ContourMapFrame::OnVariablePressure)
    EVT_MENU(ID_CONTOUR_VAR_TURBULENT_DIFFUSION, ContourMapFrame::OnVariableTurbulentDiffusion)
    EVT_MENU(ID_CONTOUR_VAR_TURBULENT_KINETIC_ENERGY, ContourMapFrame::OnVariableTurbulentKineticEnergy)
    EVT_MENU(ID_CONTOUR_VAR_EPSILON, ContourMapFrame::OnVariableEpsilon)
    EVT_MENU(ID_CONTOUR_VAR_BED_SHEAR_STRESS, ContourMapFrame::OnVariableBedShearStress)
    EVT_MENU(ID_CONTOUR_VAR_BED_ROUGHNESS, ContourMapFrame::OnVariableBedRoughness)
    EVT_MENU(ID_CONTOUR_VAR_DEPTH, ContourMapFrame::OnVariableDepth)
    EVT_MENU(ID_CONTOUR_VAR_WATERLEVEL, ContourMapFrame::OnVariableWaterlevel)
    EVT_MENU(ID_CONTOUR_VAR_BED_LEVEL, ContourMapFrame::OnVariableBedLevel)
    EVT_MENU(ID_CONTOUR_VAR_SEDIMENT_CONCENTRATION, ContourMapFrame::OnVariableSedimentConcentration)
    EVT_MENU(ID_CONTOUR_VAR_BED_CHANGES, ContourMapFrame::OnVariableBedChanges)
    EVT_MENU(ID_CONTOUR_VAR_BED_FORM_HEIGHT, ContourMapFrame::OnVariableBedFormHeight)
    EVT_MENU(ID_CONTOUR_VAR_BED_SEDIMENT_THICKNESS, ContourMapFrame::OnVariableBedSedimentThickness)
    EVT_MENU(ID_CONTOUR_VAR_BED_CHANGE_DEFECT, ContourMapFrame::OnVariableBedChangeDefect)
    EVT_MENU(ID_CONTOUR_VAR_BED_SEDIMENT_FRACTION, ContourMapFrame::OnVariableBedSedimentFraction)
    EVT_MENU(ID_CONTOUR_VAR_ROUGHNESS_TO_DEPTH_RATIO, ContourMapFrame::OnVariableRoughnessToDepthRatio)
    EVT_MENU(ID_CONTOUR_VAR_SAND_SLIDE_MOVEMENTS, ContourMapFrame::OnVariableSandSlideMovements)
    EVT_MENU(ID_CONTOUR_VAR_FROUDE_NUMBER, ContourMapFrame::OnVariableFroudeNumber)
    EVT_MENU(ID_CONTOUR_VAR_GROUNDWATER_LEVEL, ContourMapFrame::OnVariableGroundwaterLevel)
    EVT_MENU(ID_CONTOUR_VAR_BEDCHANGE_HISTORY, ContourMapFrame::OnVariableBedchangeHistory)
    EVT_MENU(ID_CONTOUR_VAR_BEDCHANGE_THIS_DT, ContourMapFrame::OnVariableBedchangeThisDt)
    EVT_MENU(ID_CONTOUR_VAR_SECONDARY_CURRENT_HISTORY, ContourMapFrame::OnVariableSecondaryCurrentHistory)
    EVT_MENU(ID_CONTOUR_VAR_SECONDARY_CURRENTS, ContourMapFrame::OnVariableSecondaryCurrents)
    EVT_MENU(ID_CONTOUR_VAR_SAFETY_FACTOR, ContourMapFrame::OnVariableSafetyFactor)
    EVT_MENU(ID_CONTOUR_VAR_PRESSURE_CORRECTION, ContourMapFrame::OnVariablePressureCorrection)
    EVT_MENU(ID_CONTOUR_VAR_TRACER, ContourMapFrame::OnVariableTracer)
    EVT_MENU(ID_CONTOUR_VAR_BED_COHESION, ContourMapFrame::OnVariableBedCohesion)
    EVT_MENU(ID_CONTOUR_VAR_POROSITY, ContourMapFrame::OnVariablePorosity)
wxEND_EVENT_TABLE()
// clang-format on

ContourMapFrame::ContourMapFrame(wxWindow* parent, const wxString& title, int index)
    : ContourMapFrame(parent, title, index, [] {
          // The options are needed before the other constructor starts, so this lambda runs at
          // once and holds the engine lock just for the copy. If the engine does not let go in
          // time, the struct's default values decide which optional items the menus get, and they
          // stay that way for the life of this window.
          const WindowEngineLock engine(EngineCommandWait);
          return engine.held() ? ContourMenuOptions::current() : ContourMenuOptions{};
      }()) {}

// Takes options that were already read, so it does not wait for the engine itself; the
// three-argument constructor ends up here too.
ContourMapFrame::ContourMapFrame(wxWindow* parent, const wxString& title, int index,
                                 const ContourMenuOptions& options)
    : PlotFrame(parent, title, index, StartOffsetY) {
    // The block shown is shared, so opening a window also puts contour windows that are already
    // open back on block 1 at their next draw.
    ContourMapBlockShown = 1;
    SetSize(wxSize(PlotFrameWidth, PlotFrameHeight));
    buildMenus(options);
}

ContourMapFrame::~ContourMapFrame() {
    // The timer reports to this window: it goes with it.
    delete timer;
    timer = nullptr;
}

// Builds the menu bar once, from the options as they were when the window was made. An option that
// changes later neither adds nor removes items. The ids must match the event table, since that is
// the link between an item and its handler.
void ContourMapFrame::buildMenus(const ContourMenuOptions& options) {
    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    scaleMenu = new wxMenu;
    moveMenu = new wxMenu;
    variableMenu = new wxMenu;
    levelMenu = new wxMenu;
    timerMenu = new wxMenu;
    gridMenu = new wxMenu;
    sedimentSizeMenu = new wxMenu;

    fileMenu->Append(ID_PLOT_SAVE_PARAVIEW2D, "&Save 2D ParaView file");
    fileMenu->Append(ID_PLOT_QUIT, "&Quit");

    gridMenu->Append(ID_CONTOUR_GRID_SHOW, "Show");
    gridMenu->Append(ID_CONTOUR_GRID_HIDE, "Hide");
    gridMenu->Append(ID_CONTOUR_GRID_BLOCK1, "Block1");
    gridMenu->Append(ID_CONTOUR_GRID_BLOCK2, "Block2");

    // In wxWidgets the text after the tab is the keyboard shortcut of the item, so editing these
    // labels can change the keys as well.
    scaleMenu->Append(ID_PLOT_ENLARGE, "Enlarge\tPgUp");
    scaleMenu->Append(ID_PLOT_SHRINK, "Shrink\tPgDn");
    scaleMenu->Append(ID_PLOT_SCALE_VALUES, "Values");
    scaleMenu->Append(ID_CONTOUR_LINE_THICKNESS, "Line thickness");

    // The four move ids have no entry in this window's event table. wxWidgets then goes on to
    // search the table of the base class, PlotFrame.
    appendMoveItems(moveMenu, ID_PLOT_MOVE_LEFT, ID_PLOT_MOVE_RIGHT, ID_PLOT_MOVE_UP, ID_PLOT_MOVE_DOWN);

    levelMenu->Append(ID_CONTOUR_LEVEL_BED, "Bed\tCtrl-B");
    levelMenu->Append(ID_CONTOUR_LEVEL_SURFACE, "Surface\tCtrl-S");
    levelMenu->Append(ID_CONTOUR_LEVEL_UP, "Up\t+");
    levelMenu->Append(ID_CONTOUR_LEVEL_DOWN, "Down\t-");
    levelMenu->Append(ID_CONTOUR_LEVEL_BED_SURFACE, "Bed/Surface");
    levelMenu->Append(ID_CONTOUR_TOP_BED_LAYER, "Top bed layer");
    levelMenu->Append(ID_CONTOUR_LOWEST_BED_LAYER, "Lowest bed layer");
    levelMenu->Append(ID_CONTOUR_BED_LAYER_PLUS, "Bed layer +");
    levelMenu->Append(ID_CONTOUR_BED_LAYER_MINUS, "Bed layer -");

    wxMenu* v = variableMenu;
    v->Append(ID_CONTOUR_VAR_HORIZONTAL_VELOCITY, "Horizontal velocity");
    v->Append(ID_CONTOUR_VAR_VERTICAL_VELOCITY, "Vertical velocity");
    v->Append(ID_CONTOUR_VAR_PRESSURE, "Pressure");
    v->Append(ID_CONTOUR_VAR_TURBULENT_KINETIC_ENERGY, "Turbulent kinetic energy");
    v->Append(ID_CONTOUR_VAR_EPSILON, "Epsilon");
    v->Append(ID_CONTOUR_VAR_WATERLEVEL, "Waterlevel");
    v->Append(ID_CONTOUR_VAR_BED_LEVEL, "Bed level");
    v->Append(ID_CONTOUR_VAR_DEPTH, "Depth");
    v->Append(ID_CONTOUR_VAR_BED_SHEAR_STRESS, "Bed shear stress");
    v->Append(ID_CONTOUR_VAR_BED_CHANGES, "Bed changes");
    // F236 above 0 brings in three items: this one, the groundwater level and the safety factor.
    if (options.F236 > 0) v->Append(ID_CONTOUR_VAR_SAND_SLIDE_MOVEMENTS, "Sand slide movements");
    v->Append(ID_CONTOUR_VAR_SEDIMENT_CONCENTRATION, "Sediment concentration");
    v->Append(ID_CONTOUR_VAR_BED_FORM_HEIGHT, "Bed form height");
    v->Append(ID_CONTOUR_VAR_BED_SEDIMENT_THICKNESS, "Bed sediment thickness");
    v->Append(ID_CONTOUR_VAR_BED_SEDIMENT_FRACTION, "Bed sediment fraction");
    v->Append(ID_CONTOUR_VAR_BED_ROUGHNESS, "Bed roughness");
    v->Append(ID_CONTOUR_VAR_ROUGHNESS_TO_DEPTH_RATIO, "Roughness to depth ratio");
    v->Append(ID_CONTOUR_VAR_BED_COHESION, "Bed cohesion");
    if (options.F236 > 0) v->Append(ID_CONTOUR_VAR_GROUNDWATER_LEVEL, "Groundwater level");
    v->Append(ID_CONTOUR_VAR_FROUDE_NUMBER, "Froude number");
    v->Append(ID_CONTOUR_VAR_TURBULENT_DIFFUSION, "Turbulent diffusion");
    v->Append(ID_CONTOUR_VAR_BEDCHANGE_THIS_DT, "Bedchange this dt");
    v->Append(ID_CONTOUR_VAR_SECONDARY_CURRENTS, "Secondary currents");
    v->Append(ID_CONTOUR_VAR_PRESSURE_CORRECTION, "Pressure correction");
    if (options.F236 > 0) v->Append(ID_CONTOUR_VAR_SAFETY_FACTOR, "Safety factor");
    // F404 above 0 brings in both history items, this one and the secondary current history.
    if (options.F404 > 0) v->Append(ID_CONTOUR_VAR_BEDCHANGE_HISTORY, "Bedchange history");
    if (options.F404 > 0) v->Append(ID_CONTOUR_VAR_SECONDARY_CURRENT_HISTORY, "Secondary current history");
    if (options.F433 > 0) v->Append(ID_CONTOUR_VAR_TRACER, "Tracer");
    if (options.F277 > 0) v->Append(ID_CONTOUR_VAR_BED_CHANGE_DEFECT, "Bed change defect");
    v->Append(ID_CONTOUR_VAR_POROSITY, "Porosity");

    // Like the move items, this id is not in the event table above, so its handler is looked for
    // in PlotFrame.
    timerMenu->Append(ID_PLOT_UPDATE_WINDOW, "Update window \tu");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_1, "Update every 1 second\t1");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_10, "Update every 10 seconds");
    timerMenu->Append(ID_PLOT_UPDATE_EVERY_100, "Update every 100 seconds");
    timerMenu->Append(ID_PLOT_STOP_UPDATES, "Stop automatic updates \ts");

    sedimentSizeMenu->Append(ID_CONTOUR_SEDIMENT_SUM, "Sum");
    // Item n gets the id ID_CONTOUR_SEDIMENT_SIZE1 + n - 1, so item 1 has the first id and item 20
    // the first id plus 19. The ids must therefore be consecutive. The full list is offered
    // whatever the case contains; chooseSedimentSize limits the choice later.
    for (int n = 1; n <= SedimentSizeItems; ++n)
        sedimentSizeMenu->Append(ID_CONTOUR_SEDIMENT_SIZE1 + n - 1, wxString::Format("%d", n));

    menuBar->Append(fileMenu, "File");
    menuBar->Append(gridMenu, "Grid");
    menuBar->Append(scaleMenu, "Scale");
    menuBar->Append(moveMenu, "Move");
    menuBar->Append(variableMenu, "Variable");
    menuBar->Append(levelMenu, "&Level");
    menuBar->Append(timerMenu, "&Timer");
    menuBar->Append(sedimentSizeMenu, "Sediment size");
    // From here the frame owns the menu bar, and the bar owns the menus appended to it. The member
    // pointers are just for access and must not be deleted.
    SetMenuBar(menuBar);
}

void ContourMapFrame::Draw() {
    // The client area, so that the legends near the bottom are seen.
    const wxSize size = pictureSize();
    // Read again at each draw, so a resized window gets a picture of its new size.
    windowWidth = size.GetWidth();
    windowHeight = size.GetHeight();
    ContourMapView view;
    view.scale = scale;
    view.offsetX = offsetX;
    view.offsetY = offsetY;
    view.lineThickness = lineThickness;
    view.bedLayer = bedLayer;
    view.sedimentSize = sedimentSize;
    view.zSelector = zSelector;
    view.variable = variable;
    // The window keeps this setting as the number 0 or 1; the view takes a bool.
    view.gridShown = gridShown != 0;
    // Comes from the shared global, unlike the settings around it, which are this window's own.
    view.blockShown = ContourMapBlockShown;
    // With mode 0 the drawing finds the range of the values itself.
    view.scaleMode = rangeMode;
    const int W = windowWidth, H = windowHeight;
    // The callback captures local variables by reference, so drawPicture has to run it before Draw
    // returns. The result of the drawing is kept in lastDrawing_.
    drawPicture(W, H, [&](wxDC& dc) { lastDrawing_ = drawContourMap(dc, view, W, H); });
}

// ---- File, scale and move ------------------------------------------------------

void ContourMapFrame::OnQuit(wxCommandEvent&) { quit(ContourMapFrames, timer); }

// The main window's command, for the grid in memory.
void ContourMapFrame::OnSaveParaView2D(wxCommandEvent&) {
    runEngineCommand("Save 2D ParaView file", [] { writeParaView2D(0, 1); });
}

void ContourMapFrame::OnScaleEnlarge(wxCommandEvent&) {
    enlarge();
    Draw();
}

void ContourMapFrame::OnScaleShrink(wxCommandEvent&) {
    shrink();
    Draw();
}

// Passes the window's index, which tells the dialog whose range is meant. Unlike the handlers
// around it, this one does not redraw after the call.
void ContourMapFrame::OnScaleValues(wxCommandEvent&) { askForContourRange(windowIndex); }

void ContourMapFrame::OnScaleLineThickness(wxCommandEvent&) {
    // Steps through 1, 2, 3 and back to 1. A value below 1 also goes to 2, and a value above 3
    // goes to 1.
    lineThickness = lineThickness <= 1 ? 2 : lineThickness == 2 ? 3 : 1;
    Draw();
}

void ContourMapFrame::OnVectorEnlarge(wxCommandEvent&) {
    // The steps up and down are not inverse: 1.3 × 0.8 = 1.04, so enlarging once and shrinking
    // once ends 4 percent above the start.
    vectorScale *= 1.3;
    Draw();
}

void ContourMapFrame::OnVectorShrink(wxCommandEvent&) {
    vectorScale *= 0.8;
    Draw();
}

// ---- Grid ------------------------------------------------------------------------

void ContourMapFrame::OnGridShow(wxCommandEvent&) {
    gridShown = 1;
    Draw();
}

// Leaves out the block outline and the edge of the wet area; the contour lines are still drawn.
void ContourMapFrame::OnGridHide(wxCommandEvent&) {
    gridShown = 0;
    Draw();
}

void ContourMapFrame::OnGridBlock1(wxCommandEvent&) {
    // The block number and the two shown flags change together under one lock, so that the engine
    // state does not hold a half-made switch.
    const bool redraw = withEngineState("Block1", [] {
        ContourMapBlockShown = 1;
        Blocks[1].shown = 1;
        Blocks[2].shown = 0;
        return true;
    });
    if (redraw) Draw();
}

void ContourMapFrame::OnGridBlock2(wxCommandEvent&) {
    const bool redraw = withEngineState("Block2", [] {
        // The item is in the menu even for a case with one block. The test comes before the
        // assignments, so a refusal changes nothing and the present picture stays.
        if (NoBlocks < 2) return false;
        ContourMapBlockShown = 2;
        Blocks[1].shown = 0;
        Blocks[2].shown = 1;
        return true;
    });
    if (redraw) Draw();
}

// ---- Level -----------------------------------------------------------------------

void ContourMapFrame::OnLevelBed(wxCommandEvent&) {
    // PlotLevel is engine state, not a window setting, which is why this needs the lock and why
    // other contour windows follow at their next draw. Level 1 is the bed.
    if (withEngineState("Bed", [] {
            PlotLevel = 1;
            return true;
        }))
        Draw();
}

void ContourMapFrame::OnLevelSurface(wxCommandEvent&) {
    if (withEngineState("Surface", [] {
            // The surface is the highest level, znumber. It is read under the same lock that
            // guards the assignment.
            PlotLevel = znumber;
            return true;
        }))
        Draw();
}

void ContourMapFrame::OnLevelUp(wxCommandEvent&) {
    if (withEngineState("Up", [] {
            // Stops at the surface: with znumber 11, level 10 goes to 11 and level 11 stays. The
            // window is redrawn in both cases.
            if (PlotLevel < znumber) ++PlotLevel;
            return true;
        }))
        Draw();
}

void ContourMapFrame::OnLevelDown(wxCommandEvent&) {
    if (withEngineState("Down", [] {
            // Stops at the bed, level 1, so the level cannot become 0 here.
            if (PlotLevel > 1) --PlotLevel;
            return true;
        }))
        Draw();
}

// Switches between the bed and the surface: from the surface to the bed,
// from any other level to the surface.
void ContourMapFrame::OnLevelBedSurface(wxCommandEvent&) {
    if (withEngineState("Bed/Surface", [] {
            // With znumber 11, level 11 goes to 1, while levels 1 and 5 go to 11. Using >= sends a
            // level above znumber to the bed too.
            PlotLevel = PlotLevel >= znumber ? 1 : znumber;
            return true;
        }))
        Draw();
}

void ContourMapFrame::OnLevelTopBedLayer(wxCommandEvent&) {
    if (withEngineState("Top bed layer", [this] {
            // Bed layers count upwards from 0, so the top one is F134 - 1. F134 is engine state,
            // hence the lock, although bedLayer belongs to the window.
            bedLayer = F134 - 1;
            return true;
        }))
        Draw();
}

void ContourMapFrame::OnLevelLowestBedLayer(wxCommandEvent&) {
    // The lowest layer is 0 in any case, so no engine state is read and no lock is needed.
    bedLayer = 0;
    Draw();
}

void ContourMapFrame::OnLevelBedLayerPlus(wxCommandEvent&) {
    if (withEngineState("Bed layer +", [this] {
            // Limited to the top layer: with F134 = 3, layer 1 goes to 2 and layer 2 stays. A
            // bedLayer that lies above F134 - 1 is brought down to it by the same step.
            bedLayer = std::min(bedLayer + 1, F134 - 1);
            return true;
        }))
        Draw();
}

void ContourMapFrame::OnLevelBedLayerMinus(wxCommandEvent&) {
    // The lower limit is the constant 0, so this works without the lock, unlike the step up.
    bedLayer = std::max(bedLayer - 1, 0);
    Draw();
}

// ---- Sediment size ---------------------------------------------------------------

void ContourMapFrame::OnSedimentSizeSum(wxCommandEvent&) {
    // Size 0 stands for the sum; the single sizes start at 1.
    sedimentSize = 0;
    Draw();
}

void ContourMapFrame::chooseSedimentSize(int n) {
    if (withEngineState("Sediment size", [this, n] {
            // Limits the choice to F79_2. With F79_2 = 4, item 3 gives size 3, while items 5 to 20
            // give size 4. With F79_2 = 0 the result is 0, the same value that Sum sets.
            sedimentSize = std::min(n, F79_2);
            return true;
        }))
        Draw();
}

// ---- Timer -----------------------------------------------------------------------

void ContourMapFrame::OnUpdateEvery1Second(wxCommandEvent&) { startUpdates(timer, 1000); }
// The interval is in milliseconds: 10000 for 10 seconds.
void ContourMapFrame::OnUpdateEvery10Seconds(wxCommandEvent&) { startUpdates(timer, 10000); }
void ContourMapFrame::OnUpdateEvery100Seconds(wxCommandEvent&) { startUpdates(timer, 100000); }
void ContourMapFrame::OnStopAutomaticUpdates(wxCommandEvent&) { stopUpdates(timer); }

// Reached through the id ID_PLOT_TIMER in the event table, so the timer must be created with that
// id. The tick is counted before the drawing starts.
void ContourMapFrame::OnTimer(wxTimerEvent&) {
    countTick();
    Draw();
}

// ---- Variable --------------------------------------------------------------------

void ContourMapFrame::setVariable(char letter) {
    // The letter is this window's own, so no lock is taken here. Draw follows at once, so whatever
    // else the variable needs, such as zSelector, must be set before this call.
    variable = letter;
    Draw();
}

// Upper and lower case are different variables: 'u' is the horizontal velocity and 'U' the bed
// change of this time step, 'm' the bed shear stress and 'M' the sand slide movements. The letters
// must agree with those that findContourQuantity knows.
void ContourMapFrame::OnVariableHorizontalVelocity(wxCommandEvent&) { setVariable('u'); }
void ContourMapFrame::OnVariableVerticalVelocity(wxCommandEvent&) { setVariable('w'); }
void ContourMapFrame::OnVariablePressure(wxCommandEvent&) { setVariable('p'); }
void ContourMapFrame::OnVariableTurbulentDiffusion(wxCommandEvent&) { setVariable('d'); }
void ContourMapFrame::OnVariableTurbulentKineticEnergy(wxCommandEvent&) { setVariable('k'); }
void ContourMapFrame::OnVariableEpsilon(wxCommandEvent&) { setVariable('e'); }
void ContourMapFrame::OnVariableBedShearStress(wxCommandEvent&) { setVariable('m'); }
void ContourMapFrame::OnVariableBedRoughness(wxCommandEvent&) { setVariable('r'); }
void ContourMapFrame::OnVariableDepth(wxCommandEvent&) { setVariable('y'); }
void ContourMapFrame::OnVariableWaterlevel(wxCommandEvent&) { setVariable('v'); }
void ContourMapFrame::OnVariableBedLevel(wxCommandEvent&) { setVariable('z'); }
void ContourMapFrame::OnVariableSedimentConcentration(wxCommandEvent&) { setVariable('c'); }
void ContourMapFrame::OnVariableBedChanges(wxCommandEvent&) { setVariable('s'); }
void ContourMapFrame::OnVariableBedFormHeight(wxCommandEvent&) { setVariable('b'); }
void ContourMapFrame::OnVariableBedSedimentThickness(wxCommandEvent&) { setVariable('t'); }
void ContourMapFrame::OnVariableBedChangeDefect(wxCommandEvent&) { setVariable('Q'); }
void ContourMapFrame::OnVariableBedSedimentFraction(wxCommandEvent&) { setVariable('f'); }
void ContourMapFrame::OnVariableRoughnessToDepthRatio(wxCommandEvent&) { setVariable('h'); }
void ContourMapFrame::OnVariableSandSlideMovements(wxCommandEvent&) { setVariable('M'); }
void ContourMapFrame::OnVariableFroudeNumber(wxCommandEvent&) { setVariable('F'); }
void ContourMapFrame::OnVariableGroundwaterLevel(wxCommandEvent&) { setVariable('G'); }
void ContourMapFrame::OnVariableBedchangeThisDt(wxCommandEvent&) { setVariable('U'); }
void ContourMapFrame::OnVariableSecondaryCurrents(wxCommandEvent&) { setVariable('C'); }
void ContourMapFrame::OnVariablePressureCorrection(wxCommandEvent&) { setVariable('R'); }
void ContourMapFrame::OnVariablePorosity(wxCommandEvent&) { setVariable('P'); }

// The items that depend on an option are chosen whether or not the case has
// it: without it the window says "not available" instead of keeping the
// picture of the variable before. The engine's copy of the 'Z' selector
// follows the history and safety items only where they are computed.
void ContourMapFrame::OnVariableBedchangeHistory(wxCommandEvent&) { setVariable('X'); }

void ContourMapFrame::OnVariableSecondaryCurrentHistory(wxCommandEvent&) {
    // The letter 'Z' covers several quantities, told apart by zSelector: 100 here, 101 for the
    // safety factor and 104 for the tracer. The selector is set first because setVariable draws
    // immediately. If the engine stays busy, neither the selector nor the letter changes.
    if (withEngineState("Secondary current history", [this] {
            zSelector = 100;
            // zSelector belongs to this window, ZVariableSelector to the engine. With F236 and
            // F404 both 0 the engine's copy keeps its value, and just the window changes.
            if (F236 != 0 || F404 != 0) ZVariableSelector = 100;
            return true;
        }))
        setVariable('Z');
}

void ContourMapFrame::OnVariableSafetyFactor(wxCommandEvent&) {
    if (withEngineState("Safety factor", [this] {
            zSelector = 101;
            if (F236 != 0 || F404 != 0) ZVariableSelector = 101;
            return true;
        }))
        setVariable('Z');
}

void ContourMapFrame::OnVariableTracer(wxCommandEvent&) {
    // Changes the window's selector alone and leaves the engine's copy as it is, so no lock is
    // needed.
    zSelector = 104;
    setVariable('Z');
}

void ContourMapFrame::OnVariableBedCohesion(wxCommandEvent&) { setVariable('j'); }

// ---- Opening -----------------------------------------------------------------------

ContourMapFrame* openContourMapWindow() {
    // openPlotWindow is given the list of contour windows and a function that makes a new one for
    // a slot. The slot number goes into the caption and becomes the window's index.
    PlotFrame* frame = openPlotWindow(ContourMapFrames, "Plan view contours", [](int slot) -> PlotFrame* {
        // The null parent makes this an independent top-level window. The options are read here
        // and passed in, so the constructor that waits for the engine lock is not used.
        return new ContourMapFrame(nullptr, plotCaption("FLOXA 2wx contour map case %s, win %d", slot), slot,
                                   ContourMenuOptions::current());
    });
    // The cast relies on the function above creating ContourMapFrame objects for this list; a null
    // result stays null.
    return static_cast<ContourMapFrame*>(frame);
}
