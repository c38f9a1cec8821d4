#pragma once
// The main window: the status display of the running case and the program's
// commands.
#include <array>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>

// Menu and timer ids of the main window.
enum FLOXAFrameId {
    ID_READ_RESULT = 10002,
    ID_SAVE_RESULT = 10003,
    ID_QUIT = 10004,
    ID_ABOUT = 10005,
    ID_READ_GEODATA = 10010,
    ID_SAVE_GEODATA = 10011,
    ID_SAVE_PARAVIEW2D = 10012,
    ID_SAVE_PARAVIEW3D = 10013,
    ID_WRITE_CONTROL_NEW = 10014,
    ID_READ_UNSTRUC = 10015,
    ID_SAVE_UNSTRUC = 10016,
    ID_READ_ALLDATA = 10017,
    ID_SAVE_ALLDATA = 10018,
    ID_SAVE_KOORDINA = 10019,
    ID_FILTER_VELOCITIES = 10020,
    ID_READ_TIMEI = 10021,
    ID_CONVERT_STL = 10022,
    ID_WRITE_OPENFOAM = 10023,
    ID_WATER_FLOW = 10100,
    ID_SEDIMENTS = 10101,
    ID_WATER_QUALITY = 10102,
    ID_BED_INTERPOLATIONS = 10103,
    ID_UPDATE_EVERY_1 = 10217,
    ID_UPDATE_EVERY_10 = 10218,
    ID_UPDATE_EVERY_100 = 10219,
    ID_STOP_UPDATES = 10220,
    ID_UPDATE_WINDOW = 10221,
    ID_MAIN_TIMER = 10240,
    ID_VIEW_PLAN = 10310,
    ID_VIEW_GRID_EDITOR = 10311,
    ID_VIEW_DISCHARGE_EDITOR = 10313,
    ID_VIEW_CONTOURS = 10319,
    ID_VIEW_CONTOURS_VECTORS = 10320,
    ID_VIEW_LONGITUDINAL = 10321,
    ID_VIEW_CROSS_SECTION = 10322,
    ID_PAUSE_GO = 1144,
    ID_PAUSE_BEFORE_SIMPLE = 1145,
    ID_PAUSE_AFTER_SIMPLE = 1146,
    ID_PAUSE_BEFORE_GRID_REGENERATION = 1147,
    ID_PAUSE_AFTER_GRID_INTERPOLATION = 1148,
    ID_PAUSE_BEFORE_BEDCHANGE = 1150,
    ID_PAUSE_AFTER_BEDCHANGE = 1151,
    ID_PAUSE_BEFORE_SURFACE_TFS = 1152,
    ID_PAUSE_AFTER_SLIDE_LOCATION = 1153,
    ID_PAUSE_IN_SURFACE_LOCATION = 1154,
    ID_PAUSE_AFTER_SURFACE_LOCATION = 1155,
};

// The main window's refresh timer: null until the first "Update every"
// command, owned by the main window, deleted when the main window closes.
extern wxTimer* MainTimer;

constexpr int StatusWidth = 600;
constexpr int StatusHeight = 400;
constexpr int StatusLines = 10;

class FLOXAFrame : public wxFrame {
public:
    FLOXAFrame(wxWindow* parent, const wxString& caption);
    ~FLOXAFrame() override;

    // Draws the status display afresh from the engine's texts and numbers
    // into the window's picture and shows it.
    void DrawStatus();

    // The title line the display shows until a drawing can read the engine's
    // title (the engine may be writing it while a case is read).
    void setShownTitle(const wxString& title) { shownTitle = title; }

    // The picture of the status display and the ten texts of its last drawing.
    const wxBitmap& statusPicture() const { return picture; }
    const std::array<wxString, StatusLines>& statusTexts() const { return texts; }
    int drawingCount() const { return drawings; }

private:
    wxMenuBar* menuBar;
    wxMenu* fileMenu;
    wxMenu* helpMenu;
    wxMenu* viewsMenu;
    wxMenu* commandsMenu;
    wxMenu* updateMenu;
    wxMenu* pauseMenu;

    wxBitmap picture;
    std::array<wxString, StatusLines> texts;
    wxString shownTitle;
    int drawings = 0;

    void OnPaint(wxPaintEvent& event);
    void OnClose(wxCloseEvent& event);

    void OnUpdateWindow(wxCommandEvent& event);
    void OnUpdateEvery1Second(wxCommandEvent& event);
    void OnUpdateEvery10Seconds(wxCommandEvent& event);
    void OnUpdateEvery100Seconds(wxCommandEvent& event);
    void OnStopAutomaticUpdates(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);

    void OnSaveUnstruc(wxCommandEvent& event);
    void OnReadUnstruc(wxCommandEvent& event);
    void OnSaveAlldata(wxCommandEvent& event);
    void OnReadAlldata(wxCommandEvent& event);
    void OnSaveResult(wxCommandEvent& event);
    void OnSaveGeodata(wxCommandEvent& event);
    void OnReadGeodata(wxCommandEvent& event);
    void OnSaveKoordina(wxCommandEvent& event);
    void OnSaveParaview3d(wxCommandEvent& event);
    void OnSaveParaview2d(wxCommandEvent& event);
    void OnFilterVelocitiesP17(wxCommandEvent& event);
    void OnReadResult(wxCommandEvent& event);
    void OnWaterQuality(wxCommandEvent& event);
    void OnBedInterpolations(wxCommandEvent& event);
    void OnReadTimeiFile(wxCommandEvent& event);
    void OnConvertSTLToVegdata(wxCommandEvent& event);
    void OnWriteOpenFOAMFiles(wxCommandEvent& event);
    void OnWriteControlNewFile(wxCommandEvent& event);
    void OnWaterFlowComputations(wxCommandEvent& event);
    void OnSediments(wxCommandEvent& event);
    void OnViewContoursVectors(wxCommandEvent& event);
    void OnViewLongitudinal(wxCommandEvent& event);
    void OnViewCrossSection(wxCommandEvent& event);
    void OnViewPlan(wxCommandEvent& event);
    void OnViewContours(wxCommandEvent& event);
    void OnViewGridEditor(wxCommandEvent& event);
    void OnViewDischargeEditor(wxCommandEvent& event);

    void OnPauseGo(wxCommandEvent& event);
    void OnPauseBeforeSIMPLECorrections(wxCommandEvent& event);
    void OnPauseAfterSIMPLECorrections(wxCommandEvent& event);
    void OnPauseBeforeGridRegeneration(wxCommandEvent& event);
    void OnPauseAfterGridInterpolation(wxCommandEvent& event);
    void OnPauseBeforeBedchange(wxCommandEvent& event);
    void OnPauseAfterBedchange(wxCommandEvent& event);
    void OnPauseBeforeSurfaceTfs(wxCommandEvent& event);
    void OnPauseAfterSlideLocation(wxCommandEvent& event);
    void OnPauseInSurfaceLocation(wxCommandEvent& event);
    void OnPauseAfterSurfaceLocation(wxCommandEvent& event);

    void startUpdates(int milliseconds);

    wxDECLARE_EVENT_TABLE();
};
