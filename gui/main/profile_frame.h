#pragma once
// The cross-section profile window: a vertical slice through the grid across
// the flow, along the grid line i = CrossSectionIndex, with the cells
// outlined and shaded by a cell quantity, the velocity in the plane of the
// section, the bed, surface and closed sides, the limiting bed levels and the
// groundwater table.
//
// Zoom (without re-centring), pan, exaggeration, display switches and the
// contour range belong to each window; the section line, the block choice and
// the update timer are shared by all cross-section windows.
#include <wx/menu.h>

#include "gui/main/long_frame.h"
#include "gui/main/plot_frame.h"
#include "gui/main/slice_drawing.h"

extern int ProfileBlockShown;
extern wxTimer* ProfileTimer;

class ProfileFrame : public PlotFrame {
public:
    ProfileFrame(wxWindow* parent, const wxString& title, int windowIndex);
    ~ProfileFrame() override;

    void Draw() override;

    double verticalScale = 1.0;
    int gridShown = 1;
    int vectorsShown = 0;
    int fillShown = 1;
    int lineThickness = 0;
    char variable = 'p';
    wxMenuBar* menuBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* scaleMenu = nullptr;
    wxMenu* moveMenu = nullptr;
    wxMenu* vectorMenu = nullptr;
    wxMenu* sectionMenu = nullptr;
    wxMenu* timerMenu = nullptr;
    wxMenu* gridMenu = nullptr;
    wxMenu* variableMenu = nullptr;

    const SliceDrawing& lastDrawing() const { return lastDrawing_; }

private:
    SliceDrawing lastDrawing_;

    void buildMenus();
    void setVariable(char letter, bool fill);

    void OnQuit(wxCommandEvent& event);
    void OnSaveParaView2D(wxCommandEvent& event);
    void OnScaleEnlarge(wxCommandEvent& event);
    void OnScaleShrink(wxCommandEvent& event);
    void OnScaleValues(wxCommandEvent& event);
    void OnScaleHigher(wxCommandEvent& event);
    void OnScaleLower(wxCommandEvent& event);
    void OnNextSection(wxCommandEvent& event);
    void OnPreviousSection(wxCommandEvent& event);
    void OnUpdateEvery1Second(wxCommandEvent& event);
    void OnUpdateEvery10Seconds(wxCommandEvent& event);
    void OnUpdateEvery100Seconds(wxCommandEvent& event);
    void OnStopAutomaticUpdates(wxCommandEvent& event);
    void OnGridShow(wxCommandEvent& event);
    void OnGridHide(wxCommandEvent& event);
    void OnGridFill(wxCommandEvent& event);
    void OnGridLineThickness(wxCommandEvent& event);
    void OnGridBlock1(wxCommandEvent& event);
    void OnGridBlock2(wxCommandEvent& event);
    void OnVectorShow(wxCommandEvent& event);
    void OnVectorHide(wxCommandEvent& event);
    void OnVectorEnlarge(wxCommandEvent& event);
    void OnVectorShrink(wxCommandEvent& event);
    void OnVariablePressure(wxCommandEvent&) { setVariable('p', false); }
    void OnVariableHorizontalVelocity(wxCommandEvent&) { setVariable('h', true); }
    void OnVariableVerticalVelocity(wxCommandEvent&) { setVariable('v', true); }
    void OnVariableTurbulentDiffusion(wxCommandEvent&) { setVariable('d', true); }
    void OnVariablePorosity(wxCommandEvent&) { setVariable('P', false); }
    void OnNoVariable(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The main window's "Cross-section profile": opens a window in the first
// free slot of ProfileFrames (see openPlotWindow).
ProfileFrame* openProfileWindow();
