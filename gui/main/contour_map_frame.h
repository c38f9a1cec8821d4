#pragma once
// The contour map window: a plan view of one grid block with contour lines of
// a chosen quantity (a flow variable at one vertical level, a bed quantity,
// one bed layer's or one sediment size's quantity). Its menus choose the
// quantity, the level, bed layer, sediment size and block, zoom and pan the
// picture, and make the window redraw itself at intervals.
//
// The zoom, pan, line thickness, variable, bed layer, sediment size and timer
// belong to each window; the vertical level (PlotLevel), the block shown and
// the range mode are shared by all contour map windows, so a change in one
// window shows in the others at their next drawing.
#include <wx/menu.h>

#include "gui/main/contour_drawing.h"
#include "gui/main/plot_frame.h"

// The block the contour map windows show (1 or 2) and their range mode (see
// contour_scale_dialog.h). Every new contour map window resets both.
extern int ContourMapBlockShown;

// Menu ids of the contour map window beyond the shared plot ids.
enum ContourMapId {
    ID_CONTOUR_GRID_SHOW = 1135,
    ID_CONTOUR_GRID_HIDE = 1136,
    ID_CONTOUR_GRID_BLOCK1 = 1140,
    ID_CONTOUR_GRID_BLOCK2 = 1141,
    ID_CONTOUR_LINE_THICKNESS = 4001,
    ID_CONTOUR_LEVEL_BED = 10204,
    ID_CONTOUR_LEVEL_SURFACE = 10205,
    ID_CONTOUR_LEVEL_UP = 10206,
    ID_CONTOUR_LEVEL_DOWN = 10207,
    ID_CONTOUR_LEVEL_BED_SURFACE = 10208,
    ID_CONTOUR_TOP_BED_LAYER = 3100,
    ID_CONTOUR_LOWEST_BED_LAYER = 3101,
    ID_CONTOUR_BED_LAYER_PLUS = 3102,
    ID_CONTOUR_BED_LAYER_MINUS = 3103,
    ID_CONTOUR_SEDIMENT_SUM = 3099,
    ID_CONTOUR_SEDIMENT_SIZE1 = 2991,  // item n has id 2990 + n, n = 1..20
    ID_CONTOUR_VAR_HORIZONTAL_VELOCITY = 2804,
    ID_CONTOUR_VAR_VERTICAL_VELOCITY = 2805,
    ID_CONTOUR_VAR_PRESSURE = 2806,
    ID_CONTOUR_VAR_TURBULENT_DIFFUSION = 2807,
    ID_CONTOUR_VAR_TURBULENT_KINETIC_ENERGY = 2808,
    ID_CONTOUR_VAR_EPSILON = 2809,
    ID_CONTOUR_VAR_BED_SHEAR_STRESS = 2812,
    ID_CONTOUR_VAR_BED_ROUGHNESS = 2813,
    ID_CONTOUR_VAR_DEPTH = 2814,
    ID_CONTOUR_VAR_WATERLEVEL = 2815,
    ID_CONTOUR_VAR_BED_LEVEL = 2816,
    ID_CONTOUR_VAR_SEDIMENT_CONCENTRATION = 2817,
    ID_CONTOUR_VAR_BED_CHANGES = 2818,
    ID_CONTOUR_VAR_BED_FORM_HEIGHT = 2819,
    ID_CONTOUR_VAR_BED_SEDIMENT_THICKNESS = 2820,
    ID_CONTOUR_VAR_BED_CHANGE_DEFECT = 2821,
    ID_CONTOUR_VAR_BED_SEDIMENT_FRACTION = 2822,
    ID_CONTOUR_VAR_ROUGHNESS_TO_DEPTH_RATIO = 2946,
    ID_CONTOUR_VAR_SAND_SLIDE_MOVEMENTS = 2980,
    ID_CONTOUR_VAR_FROUDE_NUMBER = 2981,
    ID_CONTOUR_VAR_GROUNDWATER_LEVEL = 2982,
    ID_CONTOUR_VAR_BEDCHANGE_HISTORY = 2986,
    ID_CONTOUR_VAR_BEDCHANGE_THIS_DT = 2987,
    ID_CONTOUR_VAR_SECONDARY_CURRENT_HISTORY = 2988,
    ID_CONTOUR_VAR_SECONDARY_CURRENTS = 2989,
    ID_CONTOUR_VAR_SAFETY_FACTOR = 2990,
    ID_CONTOUR_VAR_PRESSURE_CORRECTION = 2285,
    ID_CONTOUR_VAR_TRACER = 3104,
    ID_CONTOUR_VAR_BED_COHESION = 3105,
    ID_CONTOUR_VAR_POROSITY = 3106,
};

// The options that decide which Variable items a new window offers.
struct ContourMenuOptions {
    int F236 = 0;
    int F404 = 0;
    int F433 = 0;
    int F277 = 0;
    // The values of the case in memory (the caller holds the engine state).
    static ContourMenuOptions current();
};

class ContourMapFrame : public PlotFrame {
public:
    // Without a parent, titled `title`, registered in slot `windowIndex`. The
    // Variable items that depend on an option are offered when it is on now.
    ContourMapFrame(wxWindow* parent, const wxString& title, int windowIndex);
    ContourMapFrame(wxWindow* parent, const wxString& title, int windowIndex, const ContourMenuOptions& options);
    ~ContourMapFrame() override;

    void Draw() override;

    int gridShown = 1;
    int lineThickness = 1;
    int bedLayer = 1;
    int sedimentSize = 1;
    int zSelector = 0;
    char variable = 'v';
    wxTimer* timer = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* scaleMenu = nullptr;
    wxMenu* moveMenu = nullptr;
    wxMenu* variableMenu = nullptr;
    wxMenu* levelMenu = nullptr;
    wxMenu* timerMenu = nullptr;
    wxMenu* gridMenu = nullptr;
    wxMenu* sedimentSizeMenu = nullptr;

    // What the last drawing that made a picture did.
    const ContourMapResult& lastDrawing() const { return lastDrawing_; }

private:
    ContourMapResult lastDrawing_;

    void buildMenus(const ContourMenuOptions& options);
    void setVariable(char letter);

    void OnQuit(wxCommandEvent& event);
    void OnSaveParaView2D(wxCommandEvent& event);
    void OnScaleEnlarge(wxCommandEvent& event);
    void OnScaleShrink(wxCommandEvent& event);
    void OnScaleValues(wxCommandEvent& event);
    void OnScaleLineThickness(wxCommandEvent& event);
    void OnVectorEnlarge(wxCommandEvent& event);
    void OnVectorShrink(wxCommandEvent& event);
    void OnGridShow(wxCommandEvent& event);
    void OnGridHide(wxCommandEvent& event);
    void OnGridBlock1(wxCommandEvent& event);
    void OnGridBlock2(wxCommandEvent& event);
    void OnLevelBed(wxCommandEvent& event);
    void OnLevelSurface(wxCommandEvent& event);
    void OnLevelUp(wxCommandEvent& event);
    void OnLevelDown(wxCommandEvent& event);
    void OnLevelBedSurface(wxCommandEvent& event);
    void OnLevelTopBedLayer(wxCommandEvent& event);
    void OnLevelLowestBedLayer(wxCommandEvent& event);
    void OnLevelBedLayerPlus(wxCommandEvent& event);
    void OnLevelBedLayerMinus(wxCommandEvent& event);
    void OnSedimentSizeSum(wxCommandEvent& event);
    void chooseSedimentSize(int n);
#define FLOXA3_SEDIMENT_SIZE_HANDLER(n) \
    void OnSedimentSize##n(wxCommandEvent&) { chooseSedimentSize(n); }
    FLOXA3_SEDIMENT_SIZE_HANDLER(1)
    FLOXA3_SEDIMENT_SIZE_HANDLER(2)
    FLOXA3_SEDIMENT_SIZE_HANDLER(3)
    FLOXA3_SEDIMENT_SIZE_HANDLER(4)
    FLOXA3_SEDIMENT_SIZE_HANDLER(5)
    FLOXA3_SEDIMENT_SIZE_HANDLER(6)
    FLOXA3_SEDIMENT_SIZE_HANDLER(7)
    FLOXA3_SEDIMENT_SIZE_HANDLER(8)
    FLOXA3_SEDIMENT_SIZE_HANDLER(9)
    FLOXA3_SEDIMENT_SIZE_HANDLER(10)
    FLOXA3_SEDIMENT_SIZE_HANDLER(11)
    FLOXA3_SEDIMENT_SIZE_HANDLER(12)
    FLOXA3_SEDIMENT_SIZE_HANDLER(13)
    FLOXA3_SEDIMENT_SIZE_HANDLER(14)
    FLOXA3_SEDIMENT_SIZE_HANDLER(15)
    FLOXA3_SEDIMENT_SIZE_HANDLER(16)
    FLOXA3_SEDIMENT_SIZE_HANDLER(17)
    FLOXA3_SEDIMENT_SIZE_HANDLER(18)
    FLOXA3_SEDIMENT_SIZE_HANDLER(19)
    FLOXA3_SEDIMENT_SIZE_HANDLER(20)
#undef FLOXA3_SEDIMENT_SIZE_HANDLER
    void OnUpdateEvery1Second(wxCommandEvent& event);
    void OnUpdateEvery10Seconds(wxCommandEvent& event);
    void OnUpdateEvery100Seconds(wxCommandEvent& event);
    void OnStopAutomaticUpdates(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    void OnVariableHorizontalVelocity(wxCommandEvent& event);
    void OnVariableVerticalVelocity(wxCommandEvent& event);
    void OnVariablePressure(wxCommandEvent& event);
    void OnVariableTurbulentDiffusion(wxCommandEvent& event);
    void OnVariableTurbulentKineticEnergy(wxCommandEvent& event);
    void OnVariableEpsilon(wxCommandEvent& event);
    void OnVariableBedShearStress(wxCommandEvent& event);
    void OnVariableBedRoughness(wxCommandEvent& event);
    void OnVariableDepth(wxCommandEvent& event);
    void OnVariableWaterlevel(wxCommandEvent& event);
    void OnVariableBedLevel(wxCommandEvent& event);
    void OnVariableSedimentConcentration(wxCommandEvent& event);
    void OnVariableBedChanges(wxCommandEvent& event);
    void OnVariableBedFormHeight(wxCommandEvent& event);
    void OnVariableBedSedimentThickness(wxCommandEvent& event);
    void OnVariableBedChangeDefect(wxCommandEvent& event);
    void OnVariableBedSedimentFraction(wxCommandEvent& event);
    void OnVariableRoughnessToDepthRatio(wxCommandEvent& event);
    void OnVariableSandSlideMovements(wxCommandEvent& event);
    void OnVariableFroudeNumber(wxCommandEvent& event);
    void OnVariableGroundwaterLevel(wxCommandEvent& event);
    void OnVariableBedchangeHistory(wxCommandEvent& event);
    void OnVariableBedchangeThisDt(wxCommandEvent& event);
    void OnVariableSecondaryCurrentHistory(wxCommandEvent& event);
    void OnVariableSecondaryCurrents(wxCommandEvent& event);
    void OnVariableSafetyFactor(wxCommandEvent& event);
    void OnVariablePressureCorrection(wxCommandEvent& event);
    void OnVariableTracer(wxCommandEvent& event);
    void OnVariableBedCohesion(wxCommandEvent& event);
    void OnVariablePorosity(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The main window's "Plan view contours": opens a contour map window in the
// first free slot of ContourMapFrames (see openPlotWindow).
ContourMapFrame* openContourMapWindow();
