#pragma once
// The longitudinal profile window: a vertical slice through the grid along
// the grid line j = LongProfileIndex, with the cells outlined or shaded by a
// cell quantity, the velocity in the plane of the slice, the bed, surface and
// closed sides, and in sediment runs the bed layers.
//
// Zoom, pan, exaggeration and display switches belong to each window; the
// line, the block choice, the range mode and the update timer are shared by
// all longitudinal profile windows.
#include <wx/menu.h>

#include "gui/main/plot_frame.h"
#include "gui/main/slice_drawing.h"

extern int LongBlockShown;
extern wxTimer* LongTimer;

// Menu ids of the profile windows beyond the shared plot ids (the same
// numbers in the longitudinal and cross-section windows).
enum SliceFrameId {
    ID_SLICE_GRID_SHOW = 1135,
    ID_SLICE_GRID_HIDE = 1136,
    ID_SLICE_GRID_FILL = 1211,
    ID_SLICE_GRID_SHOW_BED = 1212,
    ID_SLICE_GRID_LINE_THICKNESS = 2641,
    ID_SLICE_GRID_BLOCK1 = 1140,
    ID_SLICE_GRID_BLOCK2 = 1141,
    ID_SLICE_HIGHER = 1099,
    ID_SLICE_LOWER = 1098,
    ID_SLICE_THINNER = 1213,
    ID_SLICE_THICKER = 1214,
    ID_SLICE_VECTOR_SHOW = 10209,
    ID_SLICE_VECTOR_HIDE = 10210,
    ID_SLICE_VAR_PRESSURE = 2806,
    ID_SLICE_VAR_WATER_DEFECT = 2285,
    ID_SLICE_VAR_HORIZONTAL_VELOCITY = 2804,
    ID_SLICE_VAR_VERTICAL_VELOCITY = 2805,
    ID_SLICE_VAR_TURBULENT_DIFFUSION = 2807,
    ID_SLICE_VAR_SEDIMENT_CONCENTRATION = 3000,
    ID_SLICE_VAR_TURBULENT_KINETIC_ENERGY = 2808,
    ID_SLICE_VAR_EPSILON = 2809,
    ID_SLICE_VAR_POROSITY = 3106,
    ID_SLICE_NO_VARIABLE = 2284,
    ID_SLICE_NEXT = 1142,
    ID_SLICE_PREVIOUS = 1143,
    ID_SLICE_STOP_REFRESHING = 10317,
};

class LongFrame : public PlotFrame {
public:
    LongFrame(wxWindow* parent, const wxString& title, int windowIndex);
    ~LongFrame() override;

    void Draw() override;

    double verticalScale = 1.0;
    int gridShown = 0;
    int vectorsShown = 0;
    int fillShown = 0;
    int bedMode = 0;
    int stopRefreshing = 0;
    char variable = 'p';
    wxMenuBar* menuBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* scaleMenu = nullptr;
    wxMenu* moveMenu = nullptr;
    wxMenu* vectorMenu = nullptr;
    wxMenu* profileMenu = nullptr;
    wxMenu* timerMenu = nullptr;
    wxMenu* gridMenu = nullptr;
    wxMenu* variableMenu = nullptr;

    const SliceDrawing& lastDrawing() const { return lastDrawing_; }

private:
    SliceDrawing lastDrawing_;

    void buildMenus();
    void setVariable(char letter);

    void OnQuit(wxCommandEvent& event);
    void OnSaveParaView2D(wxCommandEvent& event);
    void OnScaleEnlarge(wxCommandEvent& event);
    void OnScaleShrink(wxCommandEvent& event);
    void OnScaleValues(wxCommandEvent& event);
    void OnScaleHigher(wxCommandEvent& event);
    void OnScaleLower(wxCommandEvent& event);
    void OnScaleThinner(wxCommandEvent& event);
    void OnScaleThicker(wxCommandEvent& event);
    void OnNextProfile(wxCommandEvent& event);
    void OnPreviousProfile(wxCommandEvent& event);
    void OnUpdateEvery1Second(wxCommandEvent& event);
    void OnUpdateEvery10Seconds(wxCommandEvent& event);
    void OnUpdateEvery100Seconds(wxCommandEvent& event);
    void OnStopAutomaticUpdates(wxCommandEvent& event);
    void OnGridShow(wxCommandEvent& event);
    void OnGridHide(wxCommandEvent& event);
    void OnVectorShow(wxCommandEvent& event);
    void OnVectorHide(wxCommandEvent& event);
    void OnVectorEnlarge(wxCommandEvent& event);
    void OnVectorShrink(wxCommandEvent& event);
    void OnVariablePressure(wxCommandEvent&) { setVariable('p'); }
    void OnVariableHorizontalVelocity(wxCommandEvent&) { setVariable('h'); }
    void OnVariableVerticalVelocity(wxCommandEvent&) { setVariable('v'); }
    void OnVariableTurbulentDiffusion(wxCommandEvent&) { setVariable('d'); }
    void OnVariableWaterDefect(wxCommandEvent&) { setVariable('R'); }
    void OnVariableTurbulentKineticEnergy(wxCommandEvent&) { setVariable('k'); }
    void OnVariableEpsilon(wxCommandEvent&) { setVariable('e'); }
    void OnVariableSedimentConcentration(wxCommandEvent&) { setVariable('c'); }
    void OnVariablePorosity(wxCommandEvent&) { setVariable('P'); }
    void OnGridFill(wxCommandEvent& event);
    void OnGridShowBed(wxCommandEvent& event);
    void OnGridBlock1(wxCommandEvent& event);
    void OnGridBlock2(wxCommandEvent& event);
    void OnStopRefreshingWindow(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The main window's "Longitudinal profile": opens a window in the first free
// slot of LongFrames (see openPlotWindow).
LongFrame* openLongWindow();
