#pragma once
// The plan map window: the grid seen from above at one vertical level, the
// boundary sides of the grid coloured by their kind, velocity vectors with a
// legend arrow, one number overlay per column (cell, bed cell, slide,
// pressure, surface change, tracer), the interpolation points, the time and a
// length scale.
//
// Zoom, pan, vector length, line thickness, the overlay, the level and the
// timer belong to each window; the block shown (MapBlockShown) is shared by
// all plan map windows and reset by every new one.
#include <string>
#include <vector>

#include <wx/menu.h>

#include "gui/main/plot_frame.h"

// The block the plan map windows draw: 0 all blocks, else the block number.
// Every new plan map window sets it back to 1.
extern int MapBlockShown;

// Menu ids of the plan map window beyond the shared plot ids.
enum MapFrameId {
    ID_MAP_GRID_SHOW = 1135,
    ID_MAP_GRID_HIDE = 1136,
    ID_MAP_GRID_BLOCK1 = 1140,
    ID_MAP_GRID_BLOCK2 = 1141,
    ID_MAP_GRID_BLOCK3 = 1142,
    ID_MAP_GRID_ALL_BLOCKS = 1238,
    ID_MAP_GRID_THICK_LINES = 1200,
    ID_MAP_VECTOR_SHOW = 10209,
    ID_MAP_VECTOR_HIDE = 10210,
    ID_MAP_NUMBERS_NONE = 1160,
    ID_MAP_NUMBERS_CELLS = 1161,
    ID_MAP_NUMBERS_BED = 1162,
    ID_MAP_NUMBERS_SLIDE = 1163,
    ID_MAP_NUMBERS_PRESSURE = 1164,
    ID_MAP_NUMBERS_RUTE = 1165,
    ID_MAP_NUMBERS_SURFACE_CHANGE = 1166,
    ID_MAP_NUMBERS_TRACER = 3104,
    ID_MAP_LEVEL_BED = 10204,
    ID_MAP_LEVEL_SURFACE = 10205,
    ID_MAP_LEVEL_UP = 10206,
    ID_MAP_LEVEL_DOWN = 10207,
};

// The number overlays (values of `numberMode`).
enum MapNumbers {
    MapNumbersNone = 0,
    MapNumbersSlide = 1,
    MapNumbersBed = 2,
    MapNumbersCells = 3,
    MapNumbersSlideList = 4,
    MapNumbersPressure = 8,
    MapNumbersRute = 9,
    MapNumbersSurfaceChange = 10,
    MapNumbersTracer = 11,
};

// The options that decide which Numbers items a new window offers.
struct MapMenuOptions {
    int F236 = 0;  // "Slide"
    int F371 = 0;  // "Rute"
    int F433 = 0;  // "Tracer"
    // The values of the case in memory (the caller holds the engine state).
    static MapMenuOptions current();
};

// What one drawing put into the picture, in pixels.
struct MapArrow {
    int x0, y0;  // the cell centre
    int x1, y1;  // the tip
};
struct MapText {
    int x, y;
    std::string text;
};
struct MapDrawing {
    bool drawn = false;
    int block = 0;             // the block drawn, 0 for all blocks
    double fitScale = 0;       // pixels per metre before the zoom
    double pixelScale = 0;     // pixels per metre
    double vectorFactor = 0;   // pixels per m/s of a vector
    bool metricRun = false;    // the drawing computed the grid metrics first
    std::vector<MapArrow> arrows;   // the velocity vectors, legend arrow left out
    std::vector<MapText> numbers;   // the number overlay, one text per column
    std::vector<std::string> notes; // what the picture could not show, and why
    std::vector<MapText> texts;     // every other text
};

class MapFrame : public PlotFrame {
public:
    // Without a parent, titled `caption`, registered in slot `windowIndex`;
    // the Numbers items that depend on an option are offered when it is on now.
    MapFrame(wxWindow* parent, const wxString& caption, int windowIndex);
    MapFrame(wxWindow* parent, const wxString& caption, int windowIndex, const MapMenuOptions& options);
    ~MapFrame() override;

    void Draw() override;

    int gridShown = 0;
    int vectorsShown = 0;
    int numberMode = MapNumbersNone;
    int thickLines = 0;
    int level = 0;  // cells above the column's bottom cell
    wxTimer* timer = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* scaleMenu = nullptr;
    wxMenu* moveMenu = nullptr;
    wxMenu* vectorMenu = nullptr;
    wxMenu* levelMenu = nullptr;
    wxMenu* timerMenu = nullptr;
    wxMenu* gridMenu = nullptr;
    wxMenu* numbersMenu = nullptr;

    // What the last drawing that made a picture did.
    const MapDrawing& lastDrawing() const { return lastDrawing_; }
    // How many of this window's drawings computed the grid metrics.
    int metricRuns() const { return metricRuns_; }

private:
    MapDrawing lastDrawing_;
    int metricRuns_ = 0;

    void buildMenus(const MapMenuOptions& options);
    void set(int& member, int value);
    void chooseBlock(int block);

    void OnQuit(wxCommandEvent& event);
    void OnSaveParaView2D(wxCommandEvent& event);
    void OnGridShow(wxCommandEvent& event);
    void OnGridHide(wxCommandEvent& event);
    void OnGridBlock1(wxCommandEvent& event);
    void OnGridBlock2(wxCommandEvent& event);
    void OnGridBlock3(wxCommandEvent& event);
    void OnGridAllBlocks(wxCommandEvent& event);
    void OnGridThickLines(wxCommandEvent& event);
    void OnScaleEnlarge(wxCommandEvent& event);
    void OnScaleShrink(wxCommandEvent& event);
    void OnMoveLeft(wxCommandEvent& event);
    void OnMoveRight(wxCommandEvent& event);
    void OnMoveUp(wxCommandEvent& event);
    void OnMoveDown(wxCommandEvent& event);
    void OnVectorShow(wxCommandEvent& event);
    void OnVectorHide(wxCommandEvent& event);
    void OnVectorEnlarge(wxCommandEvent& event);
    void OnVectorShrink(wxCommandEvent& event);
    void OnNumbersNone(wxCommandEvent& event);
    void OnNumbersSlide(wxCommandEvent& event);
    void OnNumbersCells(wxCommandEvent& event);
    void OnNumbersBed(wxCommandEvent& event);
    void OnNumbersPressure(wxCommandEvent& event);
    void OnNumbersSurfaceChange(wxCommandEvent& event);
    void OnNumbersRute(wxCommandEvent& event);
    void OnNumbersTracer(wxCommandEvent& event);
    void OnLevelBed(wxCommandEvent& event);
    void OnLevelSurface(wxCommandEvent& event);
    void OnLevelUp(wxCommandEvent& event);
    void OnLevelDown(wxCommandEvent& event);
    void OnUpdateEvery1Second(wxCommandEvent& event);
    void OnUpdateEvery10Seconds(wxCommandEvent& event);
    void OnUpdateEvery100Seconds(wxCommandEvent& event);
    void OnStopAutomaticUpdates(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The main window's "Plan view vector/grid": opens a plan map window in the
// first free slot of MapFrames (see openPlotWindow).
MapFrame* openMapWindow();
