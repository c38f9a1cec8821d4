/*
 * Builds the main window: its menus, an off-screen picture with ten status lines, and the handlers
 * that pass menu choices on to the engine or open the view windows. DrawStatus takes a snapshot of
 * the engine's status, formats it and paints it into the picture; OnPaint does no more than copy
 * that picture, so the window shows the state of the last DrawStatus. File commands run as jobs of
 * runEngineCommand in the window thread with the engine state locked, and leave their outcome as a
 * status text. The two computations go to threads of their own, after a velocity filter in force
 * has been taken back. The pause commands set a flag without taking the lock, and closing this
 * window takes down every other top-level window.
 */
#include "gui/main/floxa_frame.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "engine/flow/flow.h"
#include "engine/grid/geodata_files.h"
#include "engine/grid/grid.h"
#include "engine/output/output.h"
#include "engine/platform/c_locale.h"
#include "engine/setup/case_files.h"
#include "engine/setup/unstruc_sections.h"
#include "engine/setup/writer_result.h"
#include "engine/setup/zidido_log.h"
#include "engine/setup/run/alldata_restart.h"
#include "engine/setup/control_writer.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/state/grid.h"
#include "engine/state/velocity_filter_state.h"
#include "gui/editors/discharge_editor_frame.h"
#include "gui/editors/grid_editor_frame.h"
#include "gui/main/case_title.h"
#include "gui/main/contour_map_frame.h"
#include "gui/main/contour_vector_frame.h"
#include "gui/main/long_frame.h"
#include "gui/main/profile_frame.h"
#include "gui/main/engine_commands.h"
#include "gui/main/map_frame.h"
#include "gui/main/window_registry.h"

// Null until the first "Update every" choice, and null again once deleteMainTimer has run.
// Stopping the updates keeps the object, so a null test tells whether a timer exists, not whether
// it is running.
wxTimer* MainTimer = nullptr;

namespace {

constexpr const char* LongName = "FLOXA3 - three-dimensional water flow and sediment transport in rivers and reservoirs";

// Where the ten lines of the status display stand.
constexpr int TextX = 50;
// One height per entry of `texts`: 0 to 3 are the title, the routine, the status and the iteration
// line, 4 to 9 the residuals. The step from 90 to 150 leaves the gap between the two groups.
constexpr std::array<int, StatusLines> TextY = {30, 50, 70, 90, 150, 170, 190, 210, 230, 250};
// Indexed like `maxResidual` of the status snapshot, so the order must stay the same as there.
// Each entry takes exactly one double; a missing entry would be a null format string for snprintf.
constexpr const char* ResidualFormats[NoResiduals] = {
    "Residual x-direction: %lf", "Residual y-direction: %lf", "Residual z-direction: %lf",
    "Residual pressure: %lf",    "Residual k: %lf",           "Residual epsilon: %lf",
};

// How long a drawing waits for the engine state to read the title.
constexpr std::chrono::milliseconds TitleWait{50};

// The memory DC holds the bitmap only until the function returns; the bitmap has to be released
// before another DC can use it.
void fillWhite(wxBitmap& bitmap) {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
}

// May be called twice: deleting null does nothing. The reset to null is what keeps the destructor
// from touching a timer that OnClose has already deleted, and what lets startUpdates make a new
// one.
void deleteMainTimer() {
    delete MainTimer;  // also stops it
    MainTimer = nullptr;
}

// The Save commands write the grid and flow in memory. With no grid there
// (a case whose F 2 made none) they would replace the case's files with
// empty ones: refused as letter M of F 2 is, and every file is left as it
// was. True when refused.
bool refusedWithoutGrid(const char* command, const char* files) {
    // The save jobs call this from inside runEngineCommand, so the cell count is read with the
    // engine state locked and stays the same for the writer that follows.
    if (NoCells >= 1) return false;
    zlog("Error: %s writes the grid in memory, and there is none (read or make a grid first); %s left as they "
         "were\n",
         command, files);
    // The status line names only the command; which files were left alone stands in the log
    // message above.
    setStatusTextF(" %s: no grid in memory; nothing was written ", command);
    return true;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(FLOXAFrame, wxFrame)
    EVT_PAINT(FLOXAFrame::OnPaint)
    EVT_CLOSE(FLOXAFrame::OnClose)
    EVT_MENU(ID_SAVE_UNSTRUC, FLOXAFrame::OnSaveUnstruc)
    EVT_MENU(ID_READ_UNSTRUC, FLOXAFrame::OnReadUnstruc)
    EVT_MENU(ID_SAVE_ALLDATA, FLOXAFrame::OnSaveAlldata)
    EVT_MENU(ID_READ_ALLDATA, FLOXAFrame::OnReadAlldata)
    EVT_MENU(ID_SAVE_RESULT, FLOXAFrame::OnSaveResult)
    EVT_MENU(ID_SAVE_GEODATA, FLOXAFrame::OnSaveGeodata)
    EVT_MENU(ID_READ_GEODATA, FLOXAFrame::OnReadGeodata)
    EVT_MENU(ID_SAVE_KOORDINA, FLOXAFrame::OnSaveKoordina)
    EVT_MENU(ID_SAVE_PARAVIEW3D, FLOXAFrame::OnSaveParaview3d)
    EVT_MENU(ID_SAVE_PARAVIEW2D, FLOXAFrame::OnSaveParaview2d)
    EVT_MENU(ID_FILTER_VELOCITIES, FLOXAFrame::OnFilterVelocitiesP17)
    EVT_MENU(ID_READ_TIMEI, FLOXAFrame::OnReadTimeiFile)
    EVT_MENU(ID_CONVERT_STL, FLOXAFrame::OnConvertSTLToVegdata)
    EVT_MENU(ID_WRITE_OPENFOAM, FLOXAFrame::OnWriteOpenFOAMFiles)
    EVT_MENU(ID_WRITE_CONTROL_NEW, FLOXAFrame::OnWriteControlNewFile)
    EVT_MENU(ID_QUIT, FLOXAFrame::OnQuit)
    EVT_MENU(ID_VIEW_PLAN, FLOXAFrame::OnViewPlan)
    EVT_MENU(ID_VIEW_CONTOURS, FLOXAFrame::OnViewContours)
    EVT_MENU(ID_VIEW_CONTOURS_VECTORS, FLOXAFrame::OnViewContoursVectors)
    EVT_MENU(ID_VIEW_LONGITUDINAL, FLOXAFrame::OnViewLongitudinal)
    EVT_MENU(ID_VIEW_CROSS_SECTION, FLOXAFrame::OnViewCrossSection)
    EVT_MENU(ID_VIEW_GRID_EDITOR, FLOXAFrame::OnViewGridEditor)
    EVT_MENU(ID_VIEW_DISCHARGE_EDITOR, FLOXAFrame::OnViewDischargeEditor)
    EVT_MENU(ID_WATER_FLOW, FLOXAFrame::OnWaterFlowComputations)
    EVT_MENU(ID_READ_RESULT, FLOXAFrame::OnReadResult)
    EVT_MENU(ID_WATER_QUALITY, FLOXAFrame::OnWaterQuality)
    EVT_MENU(ID_BED_INTERPOLATIONS, FLOXAFrame::OnBedInterpolations)
    EVT_MENU(ID_SEDIMENTS, FLOXAFrame::OnSediments)
    EVT_MENU(ID_PAUSE_GO, FLOXAFrame::OnPauseGo)
    EVT_MENU(ID_PAUSE_BEFORE_SIMPLE, FLOXAFrame::OnPauseBeforeSIMPLECorrections)
    EVT_MENU(ID_PAUSE_AFTER_SIMPLE, FLOXAFrame::OnPauseAfterSIMPLECorrections)
    EVT_MENU(ID_PAUSE_BEFORE_GRID_REGENERATION, FLOXAFrame::OnPauseBeforeGridRegeneration)
    EVT_MENU(ID_PAUSE_AFTER_GRID_INTERPOLATION, FLOXAFrame::OnPauseAfterGridInterpolation)
    EVT_MENU(ID_PAUSE_BEFORE_BEDCHANGE, FLOXAFrame::OnPauseBeforeBedchange)
    EVT_MENU(ID_PAUSE_AFTER_BEDCHANGE, FLOXAFrame::OnPauseAfterBedchange)
    EVT_MENU(ID_PAUSE_BEFORE_SURFACE_TFS, FLOXAFrame::OnPauseBeforeSurfaceTfs)
    EVT_MENU(ID_PAUSE_AFTER_SLIDE_LOCATION, FLOXAFrame::OnPauseAfterSlideLocation)
    EVT_MENU(ID_PAUSE_IN_SURFACE_LOCATION, FLOXAFrame::OnPauseInSurfaceLocation)
    EVT_MENU(ID_PAUSE_AFTER_SURFACE_LOCATION, FLOXAFrame::OnPauseAfterSurfaceLocation)
    EVT_MENU(ID_UPDATE_WINDOW, FLOXAFrame::OnUpdateWindow)
    EVT_MENU(ID_UPDATE_EVERY_1, FLOXAFrame::OnUpdateEvery1Second)
    EVT_MENU(ID_UPDATE_EVERY_10, FLOXAFrame::OnUpdateEvery10Seconds)
    EVT_MENU(ID_UPDATE_EVERY_100, FLOXAFrame::OnUpdateEvery100Seconds)
    EVT_MENU(ID_STOP_UPDATES, FLOXAFrame::OnStopAutomaticUpdates)
    EVT_TIMER(ID_MAIN_TIMER, FLOXAFrame::OnTimer)
    EVT_MENU(ID_ABOUT, FLOXAFrame::OnAbout)
wxEND_EVENT_TABLE()
// clang-format on

FLOXAFrame::FLOXAFrame(wxWindow* parent, const wxString& caption)
    : wxFrame(parent, wxID_ANY, caption, wxPoint(100, 100), wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX,
              "frame"),
      picture(StatusWidth, StatusHeight, 24) {
    // The frame style has no resize border and no maximize box, so one picture of this fixed size
    // serves the window for its whole life.
    SetSize(wxSize(StatusWidth, StatusHeight));
    // The paint handler covers the window with the picture; nothing is to be
    // erased before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // A new bitmap has undefined contents, and the window can be asked to paint after Show but
    // before the first DrawStatus has filled the picture.
    fillWhite(picture);

    // The members are plain pointers kept for access. Ownership passes on: each menu to the bar
    // when it is appended, the bar to the frame in SetMenuBar. The frame deletes them all, so the
    // destructor must not.
    menuBar = new wxMenuBar;
    fileMenu = new wxMenu;
    viewsMenu = new wxMenu;
    commandsMenu = new wxMenu;
    pauseMenu = new wxMenu;
    updateMenu = new wxMenu;
    helpMenu = new wxMenu;

    // An item reaches its handler only through its id in the event table above; a new item needs
    // an entry there as well.
    fileMenu->Append(ID_SAVE_UNSTRUC, "Save unstruc");
    fileMenu->Append(ID_READ_UNSTRUC, "Read unstruc");
    fileMenu->Append(ID_SAVE_ALLDATA, "Save alldata");
    fileMenu->Append(ID_READ_ALLDATA, "Read alldata");
    fileMenu->Append(ID_SAVE_RESULT, "Save result");
    fileMenu->Append(ID_READ_RESULT, "Read result");
    // Enable looks the item up by its id, so it has to come after the Append of that item. The
    // same holds for the two greyed commands below.
    fileMenu->Enable(ID_READ_RESULT, false);
    fileMenu->Append(ID_SAVE_GEODATA, "Save geodata");
    fileMenu->Append(ID_READ_GEODATA, "Read geodata");
    fileMenu->Append(ID_SAVE_KOORDINA, "Save koordina");
    fileMenu->Append(ID_SAVE_PARAVIEW3D, "Save paraview3d");
    fileMenu->Append(ID_SAVE_PARAVIEW2D, "Save paraview2d");
    fileMenu->Append(ID_FILTER_VELOCITIES, "Filter velocities P 17");
    fileMenu->Append(ID_READ_TIMEI, "Read timei file");
    fileMenu->Append(ID_CONVERT_STL, "Convert STL to vegdata");
    fileMenu->Append(ID_WRITE_OPENFOAM, "Write OpenFOAM files");
    fileMenu->Append(ID_WRITE_CONTROL_NEW, "Write control.new file");
    fileMenu->Append(ID_QUIT, "&Quit");

    viewsMenu->Append(ID_VIEW_PLAN, "Plan view vector/grid");
    viewsMenu->Append(ID_VIEW_CONTOURS, "Plan view contours");
    viewsMenu->Append(ID_VIEW_CONTOURS_VECTORS, "Plan view contours+vectors");
    viewsMenu->Append(ID_VIEW_LONGITUDINAL, "Longitudinal profile");
    viewsMenu->Append(ID_VIEW_CROSS_SECTION, "Cross-section profile");
    viewsMenu->Append(ID_VIEW_GRID_EDITOR, "GridEditor");
    viewsMenu->Append(ID_VIEW_DISCHARGE_EDITOR, "DischargeEditor");

    commandsMenu->Append(ID_WATER_FLOW, "&Water flow computations");
    commandsMenu->Append(ID_SEDIMENTS, "&Sediments");
    commandsMenu->Append(ID_WATER_QUALITY, "Water &quality");
    commandsMenu->Append(ID_BED_INTERPOLATIONS, "&Bed interpolations");
    commandsMenu->Enable(ID_WATER_QUALITY, false);
    commandsMenu->Enable(ID_BED_INTERPOLATIONS, false);

    pauseMenu->Append(ID_PAUSE_GO, "&Go");
    pauseMenu->Append(ID_PAUSE_BEFORE_SIMPLE, "Before SIMPLE-corrections");
    pauseMenu->Append(ID_PAUSE_AFTER_SIMPLE, "After SIMPLE-corrections");
    pauseMenu->Append(ID_PAUSE_BEFORE_BEDCHANGE, "Before bedchange");
    pauseMenu->Append(ID_PAUSE_AFTER_BEDCHANGE, "After bedchange");
    pauseMenu->Append(ID_PAUSE_BEFORE_GRID_REGENERATION, "Before grid regeneration");
    pauseMenu->Append(ID_PAUSE_AFTER_GRID_INTERPOLATION, "After grid interpolation");
    pauseMenu->Append(ID_PAUSE_BEFORE_SURFACE_TFS, "Before surface_tfs");
    pauseMenu->Append(ID_PAUSE_AFTER_SLIDE_LOCATION, "After slideLocation");
    pauseMenu->Append(ID_PAUSE_IN_SURFACE_LOCATION, "In surface location");
    pauseMenu->Append(ID_PAUSE_AFTER_SURFACE_LOCATION, "After surface location");

    // The text after the tab is the accelerator: the plain key u, without Ctrl or Alt, redraws the
    // status.
    updateMenu->Append(ID_UPDATE_WINDOW, "Update window\tu");
    updateMenu->Append(ID_UPDATE_EVERY_1, "&Update every 1 second");
    updateMenu->Append(ID_UPDATE_EVERY_10, "Update &every 10 seconds");
    updateMenu->Append(ID_UPDATE_EVERY_100, "Update every &100 seconds");
    updateMenu->Append(ID_STOP_UPDATES, "Stop &automatic updates");

    helpMenu->Append(ID_ABOUT, "&About");

    menuBar->Append(fileMenu, "&File");
    menuBar->Append(viewsMenu, "&Views");
    menuBar->Append(commandsMenu, "&Commands");
    menuBar->Append(pauseMenu, "Pause");
    menuBar->Append(updateMenu, "Update window");
    menuBar->Append(helpMenu, "Help");
    SetMenuBar(menuBar);
}

// On the usual way out OnClose has already deleted the timer and this finds null. The check covers
// a frame destroyed without a close event, and the owner test leaves alone a timer that belongs to
// another frame.
FLOXAFrame::~FLOXAFrame() {
    // No timer outlives the window it reports to.
    if (MainTimer && MainTimer->GetOwner() == this) deleteMainTimer();
}

// Works in three steps: collect the values, format them into `texts`, paint `texts` into the
// picture and show it. It tries to take the engine lock itself, so it must be called from outside
// a runEngineCommand job. The iteration number is loaded apart from the snapshot and can be
// slightly newer than the time and residuals beside it.
void FLOXAFrame::DrawStatus() {
    const StatusSnapshot board = statusSnapshot();
    const int iteration = Iter.load();
    {
        // The engine writes the title while it reads a case; it is read here
        // only while no computation is in the middle of a step.
        const auto lock = lockEngineForDrawing(TitleWait);
        // When the lock is not had within TitleWait, the title of the last successful read stays
        // on display, at first the one given through setShownTitle. The window thread is thus held
        // up only briefly by a long computation step.
        if (lock.owns_lock()) shownTitle = caseText(Title + 1);
    }

    texts[0] = shownTitle;
    texts[1] = caseText(board.routineText.c_str());
    texts[2] = caseText(board.statusText.c_str());
    {
        // The %lf conversions take their decimal sign from the locale in force, so this object has
        // to live until the last snprintf of the block.
        const CLocaleScope numbers;
        char line[200];
        // At iteration 12 and 5400 seconds the line reads "Iteration: 12, Time: 5400.000000
        // seconds or 1.500000 hours". A diverged value printed with %lf can run to hundreds of
        // digits; snprintf then cuts the text at the buffer's end instead of writing past it.
        std::snprintf(line, sizeof line, "Iteration: %d, Time: %lf seconds or %lf hours", iteration, board.stimet,
                      board.stimet / 3600.0);
        texts[3] = wxString::FromUTF8(line);
        // The residuals follow the four general lines: the pressure residual, e = 3, goes to
        // texts[7] and is drawn at height 210. StatusLines must therefore be at least 4 +
        // NoResiduals.
        for (int e = 0; e < NoResiduals; ++e) {
            std::snprintf(line, sizeof line, ResidualFormats[e], board.maxResidual[e]);
            texts[4 + e] = wxString::FromUTF8(line);
        }
    }

    {
        // The block ends the memory DC before Update below: OnPaint draws from the same bitmap,
        // which must not be selected into another DC at that moment.
        wxMemoryDC dc(picture);
        dc.SetFont(GetFont());
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        // The white brush wipes the texts of the last drawing, which would otherwise show through
        // the new ones; the black pen leaves a border around the picture.
        dc.DrawRectangle(0, 0, StatusWidth, StatusHeight);
        dc.SetTextForeground(*wxBLACK);
        for (int i = 0; i < StatusLines; ++i) dc.DrawText(texts[i], TextX, TextY[i]);
    }
    ++drawings;
    // Refresh only marks the window as needing a paint, without erasing it; Update has the paint
    // done at once. Without Update the "Reading geodata" text would not appear until the reading
    // was over, since OnReadGeodata keeps the event loop waiting.
    Refresh(false);
    Update();
}

// Takes no lock and formats nothing, so uncovering the window costs one bitmap copy even while a
// computation holds the engine state.
void FLOXAFrame::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(picture, 0, 0, false);
}

// Quit and the window manager's close both come here: every other window is
// asked to close, the timer goes with this window, then the window itself.
void FLOXAFrame::OnClose(wxCloseEvent&) {
    // The registered windows get a normal close first; the loop below deals with the top-level
    // windows that are left.
    closeRegisteredWindows();
    // The entry windows ("Give contours in meters", the editors' value
    // windows) have no parent and no slot: they go too, or the process would
    // run on until each of them is closed.
    std::vector<wxWeakRef<wxWindow>> others;
    // Gathered into a list of its own first, because destroying windows changes wxTopLevelWindows
    // while it would be walked.
    for (wxWindow* window : wxTopLevelWindows)
        if (window != this) others.emplace_back(window);
    // Destroying one window can take others on the list with it. A weak reference turns null when
    // its window is gone, and a window already on its way out is not destroyed a second time.
    for (const wxWeakRef<wxWindow>& window : others)
        if (window && !window->IsBeingDeleted()) window->Destroy();
    // Destroy on a frame only queues the deletion, so the timer goes first: no tick is then sent
    // to a window that is waiting to be deleted.
    deleteMainTimer();
    Destroy();
}

void FLOXAFrame::OnQuit(wxCommandEvent&) { Close(); }

void FLOXAFrame::OnUpdateWindow(wxCommandEvent&) { DrawStatus(); }
// Ticks come through the event loop of the window thread, so a tick does not cut into a file
// command that is keeping this thread busy.
void FLOXAFrame::OnTimer(wxTimerEvent&) { DrawStatus(); }

// A running timer keeps its period: the user stops it before choosing another.
void FLOXAFrame::startUpdates(int milliseconds) {
    // The timer is made at the first use with this frame as owner, and its id must be the one of
    // the EVT_TIMER entry. With updates running every second, choosing 10 seconds changes nothing;
    // after a stop, the same object starts again with 10000 ms.
    if (!MainTimer) MainTimer = new wxTimer(this, ID_MAIN_TIMER);
    if (!MainTimer->IsRunning()) MainTimer->Start(milliseconds, wxTIMER_CONTINUOUS);
}

void FLOXAFrame::OnUpdateEvery1Second(wxCommandEvent&) { startUpdates(1000); }
void FLOXAFrame::OnUpdateEvery10Seconds(wxCommandEvent&) { startUpdates(10000); }
void FLOXAFrame::OnUpdateEvery100Seconds(wxCommandEvent&) { startUpdates(100000); }

void FLOXAFrame::OnStopAutomaticUpdates(wxCommandEvent&) {
    // Stop without delete: IsRunning is then false, which is what lets startUpdates accept a new
    // period.
    if (MainTimer) MainTimer->Stop();
}

void FLOXAFrame::OnAbout(wxCommandEvent&) { wxMessageBox(LongName, "FLOXA 2", wxOK | wxCENTRE); }

// Every command that writes or reads a file ends with a status text that
// says how it went (the output files, "timei" faults and the OpenFOAM files
// set their own); the details of a fault are in "zidido".
void FLOXAFrame::OnSaveUnstruc(wxCommandEvent&) {
    // The job runs to its end, or is refused, before runEngineCommand returns. When it is refused,
    // none of the texts below are set and the "Engine busy" text stands.
    runEngineCommand("Save unstruc", [] {
        // The return leaves only the job. The refusal has set its own status text, which nothing
        // after it replaces.
        if (refusedWithoutGrid("Save unstruc", "\"unstruc\" and its side files were")) return;
        const int result = writeUnstruc();
        // -4 and 1 are the two failures told apart; every other value goes to the last branch, so
        // a new failure code of writeUnstruc needs a branch of its own.
        if (result == -4) setStatusText(" Error writing unstruc file, see zidido ");
        else if (result == 1) setStatusText(" Error writing a side file of unstruc, see zidido ");
        else setStatusText(" Have written unstruc file ");
    });
}

void FLOXAFrame::OnReadUnstruc(wxCommandEvent&) {
    // No grid check here, unlike the save command: reading is one of the ways to get a grid into
    // memory.
    runEngineCommand("Read unstruc", [] {
        const int result = ReadUnstructure();
        if (result == UnstrucMissing) setStatusText(" Error: there is no unstruc file to read ");
        else if (result != UnstrucRead) setStatusText(" Error reading unstruc file, see zidido ");
        else setStatusText(" Have read unstruc file ");
    });
}

void FLOXAFrame::OnSaveAlldata(wxCommandEvent&) {
    runEngineCommand("Save alldata", [] {
        if (refusedWithoutGrid("Save alldata", "the alldata files were")) return;
        // The writer takes the first free numbered name.
        const std::string name = grid_file::firstFreeNumberedName("alldata.");
        // The name was asked for before the write on purpose. Afterwards that name is taken, and
        // the same question would give the next free one instead of the file just written.
        if (writeAlldata() == 0) setStatusTextF(" Have written %s file ", name.c_str());
        else setStatusText(" Error writing alldata file, see zidido ");
    });
}

void FLOXAFrame::OnReadAlldata(wxCommandEvent&) {
    runEngineCommand("Read alldata", [] {
        // Found before the reading so that both the success and the error text can name the file;
        // an empty name means that neither alldata nor a numbered one is there.
        const std::string name = alldataFileToRead();
        if (name.empty()) {
            setStatusText(" Error: there is no alldata file (alldata or alldata.N) to read ");
            return;
        }
        if (readAlldata() == 0) setStatusTextF(" Have read %s file ", name.c_str());
        else setStatusTextF(" Error reading %s file, see zidido ", name.c_str());
    });
}

void FLOXAFrame::OnSaveResult(wxCommandEvent&) {
    runEngineCommand("Save result", [] {
        if (refusedWithoutGrid("Save result", "\"result.end\" and the other result files were")) return;
        writeOutputFiles();
    });
}

void FLOXAFrame::OnSaveGeodata(wxCommandEvent&) {
    // The grid check is not needed: what is written are the geodata points, and having none is a
    // result of its own, NothingToWrite.
    runEngineCommand("Save geodata", [] {
        switch (writeGeodataFile("geodata.dat")) {
            case FileOpenFailed: setStatusText("Error opening geodata.dat file "); break;
            case FileWriteFailed: setStatusText("Error writing geodata.dat file "); break;
            case FileWritten: setStatusText(" Have written geodata.dat file "); break;
            case NothingToWrite: setStatusText(" No geodata points: geodata.dat was not written "); break;
        }
    });
}

// The only command that shows its progress: the display says that the file
// is being read, then how the reading ended.
void FLOXAFrame::OnReadGeodata(wxCommandEvent&) {
    setStatusText(" Reading geodata file       ");
    // Called before the job and again after it, never inside, because DrawStatus tries to lock the
    // engine state itself.
    DrawStatus();
    int result = 0;
    const CommandOutcome outcome = runEngineCommand("Read geodata", [&result] { result = readGeodata(); });
    // Only a job that ran may report. `result` still has its starting value 0 when the engine was
    // busy, and 0 would read as success and replace the "Engine busy" text.
    if (outcome == CommandOutcome::Done)
        setStatusText(result >= 0 ? " Have read geodata file       " : " Error reading geodata file       ");
    DrawStatus();
}

void FLOXAFrame::OnSaveKoordina(wxCommandEvent&) {
    runEngineCommand("Save koordina", [] {
        // The koosurf files hold the same grid points: none are written
        // when "koordina.new" could not be.
        const int result = writeKoordinaNew();
        // The three outcomes are 0 for written, 2 for no grid and the rest for a failed write.
        // Because the writer reports a missing grid itself, refusedWithoutGrid is not called here.
        if (result == 0) writeKoosurf();
        if (result == 2) setStatusText(" Error: no grid to write to koordina.new; nothing was written ");
        else if (result != 0)
            setStatusText(" Error writing koordina.new file (the koosurf files were not written), see zidido ");
        else setStatusText(" Have written koordina.new and the koosurf files ");
    });
}

void FLOXAFrame::OnSaveParaview3d(wxCommandEvent&) {
    runEngineCommand("Save paraview3d", [] {
        if (refusedWithoutGrid("Save paraview3d", "the ParaView files were")) return;
        setStatusText(writeParaView3D(1) == OutputWritten ? " Have written the ParaView 3-D file "
                                                          : " Error writing the ParaView 3-D file, see zidido ");
    });
}

void FLOXAFrame::OnSaveParaview2d(wxCommandEvent&) {
    // The plot block (F 268) under its own number: the file holds the block
    // its name gives.
    runEngineCommand("Save paraview2d", [] {
        if (refusedWithoutGrid("Save paraview2d", "the ParaView files were")) return;
        // Asked for once and used for both the writer and the text, so the number shown is that of
        // the block written.
        const int block = paraViewPlotBlock();
        if (writeParaView2D(0, block) == OutputWritten)
            setStatusTextF(" Have written the ParaView plan file of block %d ", block);
        else
            setStatusText(" Error writing the ParaView plan file, see zidido ");
    });
}

void FLOXAFrame::OnFilterVelocitiesP17(wxCommandEvent&) {
    // A filter set here stays in force until a computation is started; restoreBeforeComputing then
    // finds FilterCopy active and takes it back.
    runEngineCommand("Filter velocities P 17", [] { filterVelocities(); });
}

void FLOXAFrame::OnReadTimeiFile(wxCommandEvent&) {
    runEngineCommand("Read timei file", [] {
        // A missing file and a faulty one have their own status texts.
        std::error_code error;
        // The file must exist as well as the result be 0; otherwise this text could replace the
        // one for a missing file. With the error_code argument a failed lookup counts as not there
        // instead of throwing.
        if (readTimei() == 0 && std::filesystem::exists("timei", error)) setStatusText(" Have read timei file ");
    });
}

void FLOXAFrame::OnConvertSTLToVegdata(wxCommandEvent&) {
    // Starts at 1, which neither test below matches. If an engine error ends the job early, the
    // outcome is still Done, and no claim about the file is made.
    int result = 1;
    const CommandOutcome outcome = runEngineCommand("Convert STL to vegdata", [&result] { result = readStlFile(); });
    if (outcome != CommandOutcome::Done) return;
    if (result == -1) setStatusText("Error: STL file not read ");
    else if (result == 0) setStatusText("Have converted STL file ");
}

void FLOXAFrame::OnWriteOpenFOAMFiles(wxCommandEvent&) {
    runEngineCommand("Write OpenFOAM files", [] { exportOpenFoam(); });
}

void FLOXAFrame::OnWriteControlNewFile(wxCommandEvent&) {
    int result = 0;
    const CommandOutcome outcome = runEngineCommand("Write control.new file", [&result] { result = writeControlNew(); });
    // When the engine was busy nothing was written, and the busy text must stay.
    if (outcome != CommandOutcome::Done) return;
    setStatusText(result != 0 ? "Error writing control.new file, see zidido " : " Have written control.new file ");
}

// A computation goes on from the computed flow, not from a filtered view of
// it: a filter still in force is taken back first.
namespace {
// True means that the computation may start, whether or not there was anything to restore; false
// means the engine was busy and the filter is still in force. The restoring is finished here, in
// the window thread, before the computation thread exists, so the computation does not begin on
// filtered velocities.
bool restoreBeforeComputing(const char* label) {
    // Only the window thread sets a filter, and never while a computation
    // runs: without one the computation is started as it always was.
    if (!FilterCopy.active) return true;
    bool restored = false;
    // The label is that of the computation, so the busy text tells the user that the chosen
    // command was not done.
    if (runEngineCommand(label, [&restored] { restored = restoreFilteredVelocities(); }) != CommandOutcome::Done)
        return false;
    if (restored) setStatusText(" Have restored the unfiltered velocities ");
    return true;
}
}  // namespace

void FLOXAFrame::OnWaterFlowComputations(wxCommandEvent&) {
    // Returns as soon as the thread is started; the window stays live and follows the run through
    // DrawStatus.
    if (restoreBeforeComputing("Water flow computations")) startWaterFlowThread();
}

void FLOXAFrame::OnSediments(wxCommandEvent&) {
    // startSedimentThread makes its own check for another running computation and sets its own
    // status text when it refuses, so its result is not needed here.
    if (restoreBeforeComputing("Sediments")) startSedimentThread();
}

// The items that have no command in the window program are greyed out; an
// event that reaches them all the same says so.
void FLOXAFrame::OnReadResult(wxCommandEvent&) {
    setStatusText(" Read result does nothing here: F 2 letter R reads \"result\" ");
}
void FLOXAFrame::OnWaterQuality(wxCommandEvent&) {
    setStatusText(" Water quality does nothing here: F 2 letter C transports the scalar components (F 50) ");
}
void FLOXAFrame::OnBedInterpolations(wxCommandEvent&) {
    setStatusText(" Bed interpolations does nothing here: F 2 letter V or the grid editor's Bed interpolation ");
}

// This frame keeps no pointer to the windows it opens. OnClose finds them again through the window
// registry and the toolkit's list of top-level windows.
void FLOXAFrame::OnViewPlan(wxCommandEvent&) { openMapWindow(); }
void FLOXAFrame::OnViewContours(wxCommandEvent&) { openContourMapWindow(); }
void FLOXAFrame::OnViewContoursVectors(wxCommandEvent&) { openContourVectorWindow(); }
void FLOXAFrame::OnViewLongitudinal(wxCommandEvent&) { openLongWindow(); }
void FLOXAFrame::OnViewCrossSection(wxCommandEvent&) { openProfileWindow(); }
void FLOXAFrame::OnViewGridEditor(wxCommandEvent&) { openGridEditor(); }
void FLOXAFrame::OnViewDischargeEditor(wxCommandEvent&) { openDischargeEditor(); }

// The pause handlers write the flag without the engine lock, since they have to work while a
// computation holds it. There is one flag, so the last choice counts: 3 followed by 12 leaves only
// the pause before the bed change, and 0 lets the computation go on. The numbers are codes shared
// with the engine and must not be renumbered here alone.
void FLOXAFrame::OnPauseGo(wxCommandEvent&) { PauseFlag = 0; }
void FLOXAFrame::OnPauseBeforeSIMPLECorrections(wxCommandEvent&) { PauseFlag = 3; }
void FLOXAFrame::OnPauseAfterSIMPLECorrections(wxCommandEvent&) { PauseFlag = 4; }
void FLOXAFrame::OnPauseBeforeGridRegeneration(wxCommandEvent&) { PauseFlag = 5; }
void FLOXAFrame::OnPauseAfterGridInterpolation(wxCommandEvent&) { PauseFlag = 6; }
void FLOXAFrame::OnPauseBeforeBedchange(wxCommandEvent&) { PauseFlag = 12; }
void FLOXAFrame::OnPauseAfterBedchange(wxCommandEvent&) { PauseFlag = 60; }
void FLOXAFrame::OnPauseBeforeSurfaceTfs(wxCommandEvent&) { PauseFlag = 70; }
void FLOXAFrame::OnPauseAfterSlideLocation(wxCommandEvent&) { PauseFlag = 49; }
void FLOXAFrame::OnPauseInSurfaceLocation(wxCommandEvent&) { PauseFlag = 303; }
void FLOXAFrame::OnPauseAfterSurfaceLocation(wxCommandEvent&) { PauseFlag = 304; }
