#pragma once
// The contour-vector map window: a plan view of one grid block with contour
// lines of a chosen quantity at the shared level, optional grey shading of
// the columns (bed change history, slides, bed cell numbers), and the
// velocity vectors of the bed and top cells (or of the level's cells) with
// the boundary sides of the columns they stand in.
//
// Zoom, pan, the quantity, colours, pens and vector options belong to each
// window; the block shown, the range mode and the update timer are shared by
// all contour-vector windows; the level (PlotLevel) by every contour window.
#include <string>
#include <vector>

#include <wx/menu.h>

#include "gui/main/plot_frame.h"

// The block the contour-vector windows show (1 or 2), the pixels per metre of
// the last drawing, and the one update timer of the class (owned by the
// window that made it). Every new window resets the block to 1.
extern int ContourVectorBlockShown;
extern double ContourVectorPixelScale;
extern wxTimer* ContourVectorTimer;

// Menu ids of the contour-vector window beyond the shared plot ids.
enum ContourVectorId {
    ID_CV_GRID_SHOW = 1135,
    ID_CV_GRID_HIDE = 1136,
    ID_CV_GRID_BLOCK1 = 1140,
    ID_CV_GRID_BLOCK2 = 1141,
    ID_CV_CHANGE_COLOUR = 2984,
    ID_CV_COLOURSHADE = 2985,
    ID_CV_LINE_THICKNESS = 4001,
    ID_CV_VECTOR_HIDE = 10210,
    ID_CV_VECTOR_SHOW = 10209,
    ID_CV_VECTOR_COLOUR = 1402,
    ID_CV_VECTOR_THICKNESS = 1403,
    ID_CV_VECTOR_INTERVAL = 1404,
    ID_CV_VECTOR_LEVEL = 1405,
    ID_CV_LEVEL_BED = 10204,
    ID_CV_LEVEL_SURFACE = 10205,
    ID_CV_LEVEL_UP = 10206,
    ID_CV_LEVEL_DOWN = 10207,
    ID_CV_LEVEL_BED_SURFACE = 10208,
    ID_CV_VAR_HORIZONTAL_VELOCITY = 2804,
    ID_CV_VAR_VERTICAL_VELOCITY = 2805,
    ID_CV_VAR_PRESSURE = 2806,
    ID_CV_VAR_TURBULENT_DIFFUSION = 2807,
    ID_CV_VAR_TURBULENT_KINETIC_ENERGY = 2808,
    ID_CV_VAR_EPSILON = 2809,
    ID_CV_VAR_BED_ROUGHNESS = 2813,
    ID_CV_VAR_DEPTH = 2814,
    ID_CV_VAR_WATERLEVEL = 2815,
    ID_CV_VAR_BED_LEVEL = 2816,
    ID_CV_VAR_SEDIMENT_CONCENTRATION = 2817,
    ID_CV_VAR_BED_CHANGES = 2818,
    ID_CV_VAR_BED_FORM_HEIGHT = 2819,
    ID_CV_VAR_BED_SEDIMENT_THICKNESS = 2820,
    ID_CV_VAR_ROUGHNESS_TO_DEPTH_RATIO = 2946,
    ID_CV_VAR_SAND_SLIDE_MOVEMENTS = 2980,
    ID_CV_VAR_FROUDE_NUMBER = 2981,
    ID_CV_VAR_GROUNDWATER_LEVEL = 2982,
    ID_CV_VAR_PRESSURE_CORRECTION = 2285,
    ID_CV_VAR_POROSITY = 3106,
};

// What one drawing put into the picture, in pixels.
struct CvArrow {
    int x0, y0;  // the cell centre
    int x1, y1;  // the tip
    bool bedPen; // pen A (bed cells) rather than pen B
    int i, j;    // the column
};
struct CvSide {
    int i, j;    // the column whose bed cell the side belongs to
    bool wall;   // wall pen rather than open-side pen
};
struct CvText {
    int x, y;
    std::string text;
};
struct ContourVectorDrawing {
    bool drawn = false;
    int block = 0;              // the block drawn, 0 for none
    double fitScale = 0;        // s0, pixels per metre before the zoom
    double vectorFactor = 0;    // pixels per m/s of a vector
    std::string legend;         // the quantity legend
    int lines = 0;              // contour lines drawn
    std::vector<CvArrow> arrows;
    std::vector<CvSide> sides;
    std::vector<CvText> texts;
};

class ContourVectorFrame : public PlotFrame {
public:
    ContourVectorFrame(wxWindow* parent, const wxString& title, int windowIndex);
    ~ContourVectorFrame() override;

    void Draw() override;

    int gridShown = 0;
    int vectorsShown = 0;
    int colourScheme = 0;
    int colourShade = 0;
    int vectorColour = 0;
    int vectorThickness = 1;
    int vectorInterval = 1;
    int lineThickness = 1;
    int vectorLevel = 0;
    char variable = '*';
    wxMenuBar* menuBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* scaleMenu = nullptr;
    wxMenu* moveMenu = nullptr;
    wxMenu* variableMenu = nullptr;
    wxMenu* levelMenu = nullptr;
    wxMenu* timerMenu = nullptr;
    wxMenu* gridMenu = nullptr;
    wxMenu* vectorMenu = nullptr;

    const ContourVectorDrawing& lastDrawing() const { return lastDrawing_; }

private:
    ContourVectorDrawing lastDrawing_;

    void buildMenus();
    void setVariable(char letter);
    void redraw(int& member, int value);

    void OnQuit(wxCommandEvent& event);
    void OnSaveParaView2D(wxCommandEvent& event);
    void OnGridShow(wxCommandEvent& event);
    void OnGridHide(wxCommandEvent& event);
    void OnGridBlock1(wxCommandEvent& event);
    void OnGridBlock2(wxCommandEvent& event);
    void OnScaleEnlarge(wxCommandEvent& event);
    void OnScaleShrink(wxCommandEvent& event);
    void OnScaleValues(wxCommandEvent& event);
    void OnScaleChangeColour(wxCommandEvent& event);
    void OnScaleColourshade(wxCommandEvent& event);
    void OnScaleLineThickness(wxCommandEvent& event);
    void OnVariableHorizontalVelocity(wxCommandEvent&) { setVariable('u'); }
    void OnVariableVerticalVelocity(wxCommandEvent&) { setVariable('w'); }
    void OnVariablePressure(wxCommandEvent&) { setVariable('p'); }
    void OnVariableTurbulentKineticEnergy(wxCommandEvent&) { setVariable('k'); }
    void OnVariableEpsilon(wxCommandEvent&) { setVariable('e'); }
    void OnVariableWaterlevel(wxCommandEvent&) { setVariable('v'); }
    void OnVariableBedLevel(wxCommandEvent&) { setVariable('z'); }
    void OnVariableDepth(wxCommandEvent&) { setVariable('y'); }
    void OnVariableBedChanges(wxCommandEvent&) { setVariable('s'); }
    void OnVariableSandSlideMovements(wxCommandEvent&) { setVariable('M'); }
    void OnVariableSedimentConcentration(wxCommandEvent&) { setVariable('c'); }
    void OnVariableBedFormHeight(wxCommandEvent&) { setVariable('b'); }
    void OnVariableBedSedimentThickness(wxCommandEvent&) { setVariable('t'); }
    void OnVariableBedRoughness(wxCommandEvent&) { setVariable('r'); }
    void OnVariableRoughnessToDepthRatio(wxCommandEvent&) { setVariable('h'); }
    void OnVariableGroundwaterLevel(wxCommandEvent&) { setVariable('G'); }
    void OnVariableFroudeNumber(wxCommandEvent&) { setVariable('F'); }
    void OnVariableTurbulentDiffusion(wxCommandEvent&) { setVariable('d'); }
    void OnVariablePressureCorrection(wxCommandEvent&) { setVariable('R'); }
    void OnVariablePorosity(wxCommandEvent&) { setVariable('P'); }
    void OnVectorHide(wxCommandEvent& event);
    void OnVectorShow(wxCommandEvent& event);
    void OnVectorEnlarge(wxCommandEvent& event);
    void OnVectorShrink(wxCommandEvent& event);
    void OnVectorColour(wxCommandEvent& event);
    void OnVectorThickness(wxCommandEvent& event);
    void OnVectorInterval(wxCommandEvent& event);
    void OnVectorLevel(wxCommandEvent& event);
    void OnLevelBed(wxCommandEvent& event);
    void OnLevelSurface(wxCommandEvent& event);
    void OnLevelUp(wxCommandEvent& event);
    void OnLevelDown(wxCommandEvent& event);
    void OnLevelBedSurface(wxCommandEvent& event);
    void OnUpdateEvery1Second(wxCommandEvent& event);
    void OnUpdateEvery10Seconds(wxCommandEvent& event);
    void OnUpdateEvery100Seconds(wxCommandEvent& event);
    void OnStopAutomaticUpdates(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The next shading mode of Scale/"Colourshade" from `shade` under the
// case's options F 404 and F 236.
int nextColourShade(int shade, int F404, int F236);

// The main window's "Plan view contours+vectors": opens a contour-vector
// window in the first free slot of ContourVectorFrames (see openPlotWindow).
ContourVectorFrame* openContourVectorWindow();
