// The main window's commands: pause codes, the computations, the file
// commands through the engine, and the geodata writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/control_params.h"
#include "engine/state/sediment_run.h"
#include "engine/state/metric_arrays.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

bool zididoHas(const CaseDir& dir, const std::string& text) {
    return dir.read("zidido").find(text) != std::string::npos;
}

TEST(PauseMenu, EveryItemWritesItsCode) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();
    const std::pair<int, int> items[] = {
        {ID_PAUSE_BEFORE_SIMPLE, 3},          {ID_PAUSE_AFTER_SIMPLE, 4},
        {ID_PAUSE_BEFORE_GRID_REGENERATION, 5}, {ID_PAUSE_AFTER_GRID_INTERPOLATION, 6},
        {ID_PAUSE_BEFORE_BEDCHANGE, 12},      {ID_PAUSE_AFTER_BEDCHANGE, 60},
        {ID_PAUSE_BEFORE_SURFACE_TFS, 70},    {ID_PAUSE_AFTER_SLIDE_LOCATION, 49},
        {ID_PAUSE_IN_SURFACE_LOCATION, 303},  {ID_PAUSE_AFTER_SURFACE_LOCATION, 304},
        {ID_PAUSE_GO, 0},
    };
    for (const auto& [id, code] : items) {
        chooseMenu(frame, id);
        EXPECT_EQ(PauseFlag, code) << "menu id " << id;
    }
    closeAndDelete(frame);
}

// "Before SIMPLE-corrections" holds a running water flow at its pause point;
// "Go" lets it go on at once.
TEST(PauseMenu, CodeThreeHoldsTheWaterFlowAndGoReleasesIt) {
    CaseDir dir;
    resetEngineState();
    FakeEngine engine;
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return Iter >= 3; }));

    chooseMenu(frame, ID_PAUSE_BEFORE_SIMPLE);
    ASSERT_TRUE(pumpUntil([] { return statusText() == "PauseFlag = 3"; }));
    const int held = Iter;
    pumpEvents(300ms);
    EXPECT_EQ(Iter, held) << "the computation waits at the pause point";
    EXPECT_TRUE(computationRunning());

    const auto go = std::chrono::steady_clock::now();
    chooseMenu(frame, ID_PAUSE_GO);
    while (Iter == held && std::chrono::steady_clock::now() - go < 2s) std::this_thread::sleep_for(1ms);
    const auto waited = std::chrono::steady_clock::now() - go;
    EXPECT_GT(Iter, held);
    EXPECT_LT(waited, 100ms);
    stopFakeComputations();
    closeAndDelete(frame);
}

TEST(Computations, SecondStartIsRefusedWhileOneRuns) {
    CaseDir dir;
    resetEngineState();
    FakeEngine engine;
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return Iter > 0; }));

    chooseMenu(frame, ID_WATER_FLOW);
    EXPECT_EQ(statusText(), ComputationBusyText);
    chooseMenu(frame, ID_SEDIMENTS);
    EXPECT_EQ(statusText(), ComputationBusyText);
    pumpEvents(100ms);
    EXPECT_EQ(FakeEngine::waterFlowRuns(), 1);
    EXPECT_EQ(FakeEngine::sedimentRuns(), 0);

    stopFakeComputations();
    EXPECT_FALSE(computationRunning());
    chooseMenu(frame, ID_SEDIMENTS);
    EXPECT_TRUE(pumpUntil([] { return FakeEngine::sedimentRuns() == 1 && !computationRunning(); }));
    closeAndDelete(frame);
}

// With "Before bedchange" armed, the sediment loop waits at its pause point
// on its own thread: the windows stay live, and "Go" releases it.
TEST(Computations, SedimentsRunBesideTheWindowsAndThePauseMenuReleasesThem) {
    CaseDir dir;
    resetEngineState();
    FakeEngine engine;
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_PAUSE_BEFORE_BEDCHANGE);
    chooseMenu(frame, ID_SEDIMENTS);
    ASSERT_TRUE(pumpUntil([] { return statusText() == "PauseFlag = 12"; }));
    EXPECT_FALSE(FakeEngine::sedimentRanOnWindowThread());
    EXPECT_TRUE(computationRunning());

    const int drawn = frame->drawingCount();
    chooseMenu(frame, ID_UPDATE_WINDOW);
    EXPECT_EQ(frame->drawingCount(), drawn + 1) << "the window thread is free";
    EXPECT_EQ(frame->statusTexts()[2], "PauseFlag = 12");
    chooseMenu(frame, ID_WATER_FLOW);
    EXPECT_EQ(statusText(), ComputationBusyText);

    chooseMenu(frame, ID_PAUSE_GO);
    EXPECT_TRUE(pumpUntil([] { return !computationRunning(); }));
    EXPECT_EQ(statusText(), " Fake sediment loop finished ");
    EXPECT_EQ(FakeEngine::waterFlowRuns(), 0);
    closeAndDelete(frame);
}

TEST(Computations, SedimentsWithoutAGridSaySo) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_SEDIMENTS);
    EXPECT_TRUE(pumpUntil([] { return !computationRunning() && statusText() == " Sediments: no grid in memory "; }));
    EXPECT_TRUE(zididoHas(dir, "The sediment computation needs a grid; none is in memory"));
    EXPECT_EQ(RunState, 0);
    closeAndDelete(frame);
}

// "Sediments" from the window makes the start checks of letter S first: a
// case the batch program refuses (F 455 and F 497 both choose where the
// sediment inflow enters) is refused with the same words in the status line
// and "zidido", nothing is computed, and the window and the grid stay.
TEST(Computations, SedimentsRefusedByTheStartChecksKeepTheWindowAndTheGrid) {
    CaseDir dir;
    resetEngineState();
    const BoxGrid grid;
    F455 = 1;
    F497 = 1;
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_SEDIMENTS);
    EXPECT_TRUE(pumpUntil([] { return !computationRunning(); }));
    EXPECT_EQ(statusText().rfind(" Error in control file: F 455 1 and F 497 1 each choose where the sediment inflow "
                                 "enters",
                                 0),
              0u)
        << statusText();
    EXPECT_NE(statusText().find("; the sediment computation was not started "), std::string::npos) << statusText();
    EXPECT_TRUE(zididoHas(dir, "Give one of them"));
    EXPECT_EQ(RunState, 0);
    EXPECT_EQ(SedimentRunning, 0);
    EXPECT_GT(NoCells, 0);
    F455 = F497 = 0;
    closeAndDelete(frame);
}

struct FileCommand {
    int id;
    const char* label;
};

// File commands that run an engine job.
const FileCommand EngineFileCommands[] = {
    {ID_SAVE_UNSTRUC, "Save unstruc"},
    {ID_READ_UNSTRUC, "Read unstruc"},
    {ID_SAVE_ALLDATA, "Save alldata"},
    {ID_READ_ALLDATA, "Read alldata"},
    {ID_READ_GEODATA, "Read geodata"},
    {ID_SAVE_KOORDINA, "Save koordina"},
    {ID_SAVE_PARAVIEW3D, "Save paraview3d"},
    {ID_SAVE_PARAVIEW2D, "Save paraview2d"},
    {ID_FILTER_VELOCITIES, "Filter velocities P 17"},
    {ID_CONVERT_STL, "Convert STL to vegdata"},
    {ID_WRITE_OPENFOAM, "Write OpenFOAM files"},
};

// A command meets a computation in the middle of a step: it is not run and
// says so, leaving nothing in "zidido". Once the engine state is free it runs.
TEST(FileCommands, RefusedWhileTheEngineIsBusyThenRunThroughTheEngine) {
    CaseDir dir;
    resetEngineState();
    dir.write("zidido", "");
    FLOXAFrame* frame = openMainWindow();
    {
        const EngineStateHeld computing;
        for (const FileCommand& c : EngineFileCommands) {
            chooseMenu(frame, c.id);
            EXPECT_EQ(statusText(), std::string(" Engine busy: ") + c.label + " was not done ");
        }
    }
    EXPECT_EQ(dir.read("zidido"), "");
    for (const FileCommand& c : EngineFileCommands) {
        dir.write("zidido", "");
        chooseMenu(frame, c.id);
        EXPECT_NE(statusText(), std::string(" Engine busy: ") + c.label + " was not done ") << c.label;
    }
    closeAndDelete(frame);
}

// "Read geodata" shows the display before and after the reading, and ends on
// a text that says how the reading went.
TEST(FileCommands, ReadGeodataPaintsBeforeAndAfter) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();
    const int drawn = frame->drawingCount();
    chooseMenu(frame, ID_READ_GEODATA);
    EXPECT_EQ(frame->drawingCount(), drawn + 2);
    // No geodata file in the case.
    EXPECT_EQ(frame->statusTexts()[2], " Error reading geodata file       ");
    closeAndDelete(frame);
}

TEST(FileCommands, ReadGeodataLoadsEveryRecord) {
    CaseDir dir;
    resetEngineState();
    dir.write("geodata", "E 1 2 3\nE 4 5 6\nE 7 8 9\nZ\n");
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_READ_GEODATA);
    EXPECT_EQ(statusText(), " Have read geodata file       ");
    EXPECT_EQ(NoGeodata, 3);
    closeAndDelete(frame);
}

// The conversion writes both files; a missing STL file leaves the window
// open with a text that names the file.
TEST(FileCommands, ConvertStlWritesBothFilesOrNamesTheMissingOne) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_CONVERT_STL);
    EXPECT_NE(statusText().find("stlfile.stl"), std::string::npos) << statusText();
    dir.write("stlfile.stl", "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 1 0 1\n"
                             "   vertex 0 1 1\n  endloop\n endfacet\nendsolid t\n");
    chooseMenu(frame, ID_CONVERT_STL);
    EXPECT_EQ(statusText(), "Have converted STL file ");
    EXPECT_TRUE(dir.exists("geodata.sl"));
    EXPECT_TRUE(dir.exists("vegdata.sl"));
    EXPECT_EQ(dir.lines("geodata.sl").front(), "E 0.000000 0.000000 1.000000");
    closeAndDelete(frame);
}

// The commands whose jobs this build has run them from the window thread and
// say how they went.
TEST(FileCommands, JobsOfThisBuildRunFromTheWindow) {
    CaseDir dir;
    dir.write("control", "T Channel\nF 2 W\n");
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    // Letter W finds no grid in this case, so the sequence ends unfinished;
    // the commands below run after it either way.
    EXPECT_FALSE(waitForRunSequence());
    FLOXAFrame* frame = openMainWindow();

    // No grid: no result file of no cells.
    chooseMenu(frame, ID_SAVE_RESULT);
    EXPECT_FALSE(dir.exists("result.end"));
    EXPECT_EQ(statusText(), " Save result: no grid in memory; nothing was written ");

    chooseMenu(frame, ID_READ_TIMEI);
    EXPECT_EQ(statusText(), "have not used 'timei' file ");

    setStatusText("unchanged");
    chooseMenu(frame, ID_WRITE_CONTROL_NEW);
    EXPECT_NE(dir.lines("control.new").at(0).find(" Channel "), std::string::npos);
    EXPECT_EQ(statusText(), " Have written control.new file ");
    closeAndDelete(frame);
}

// "Write OpenFOAM files" refuses without a grid and writes the case of the
// grid in memory.
TEST(FileCommands, WriteOpenFoamFilesWritesTheCaseOfTheGridInMemory) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();
    chooseMenu(frame, ID_WRITE_OPENFOAM);
    EXPECT_EQ(statusText(), " No grid for the OpenFOAM files ");
    EXPECT_FALSE(dir.exists("blockMeshDict"));
    closeAndDelete(frame);

    const BoxGrid grid;  // one block of 4 x 3 columns of 3 cells
    frame = openMainWindow();
    chooseMenu(frame, ID_WRITE_OPENFOAM);
    EXPECT_EQ(statusText(), " Have written OpenFOAM files ");
    for (const char* f : {"blockMeshDict", "U", "points", "faces", "owner", "neighbour", "boundary", "levels"})
        EXPECT_TRUE(dir.exists(f)) << f;
    EXPECT_NE(dir.read("owner").find("nCells 36 nFaces: " + std::to_string(NoSurfaces) + " "), std::string::npos);
    closeAndDelete(frame);
}

// On the channel example's grid every command that writes or reads a file
// says how it went in the status line; "Read alldata" reads back the
// numbered file "Save alldata" wrote, and says so, and without any such file
// the window says that there is none.
TEST(FileCommands, EveryFileCommandSaysHowItWentAndAlldataReadsBack) {
    CaseDir dir;
    copyChannelExample(dir, 1);
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    FLOXAFrame* frame = openMainWindow();

    const struct {
        int id;
        const char* status;
        const char* file;
    } commands[] = {
        {ID_READ_ALLDATA, " Error: there is no alldata file (alldata or alldata.N) to read ", nullptr},
        {ID_SAVE_PARAVIEW3D, " Have written the ParaView 3-D file ", "ParaView3U.vtk"},
        {ID_SAVE_PARAVIEW2D, " Have written the ParaView plan file of block 1 ", "ParaView2_n1.vtk"},
        {ID_SAVE_KOORDINA, " Have written koordina.new and the koosurf files ", "koordina.new"},
        {ID_SAVE_UNSTRUC, " Have written unstruc file ", "unstruc"},
        {ID_SAVE_RESULT, "have written output files  ", "result.end"},
        {ID_SAVE_ALLDATA, " Have written alldata.0 file ", "alldata.0"},
        {ID_SAVE_ALLDATA, " Have written alldata.1 file ", "alldata.1"},
        {ID_READ_ALLDATA, " Have read alldata.1 file ", nullptr},
        {ID_READ_UNSTRUC, " Have read unstruc file ", nullptr},
    };
    for (const auto& c : commands) {
        setStatusText(" Error reading geodata file ");  // what a run may leave there
        chooseMenu(frame, c.id);
        EXPECT_EQ(statusText(), c.status);
        if (c.file) {
            EXPECT_TRUE(dir.exists(c.file)) << c.file;
        }
    }
    // The read grid is the saved one, the time too.
    EXPECT_GT(NoCells, 0);

    // A file named "alldata" is the restart's own and comes first.
    std::filesystem::copy_file(dir.path() / "alldata.0", dir.path() / "alldata");
    chooseMenu(frame, ID_READ_ALLDATA);
    EXPECT_EQ(statusText(), " Have read alldata file ");
    closeAndDelete(frame);
}

// With no grid in memory (a control without F 2 makes none) the Save
// commands would write empty files over the case's own: each is refused as
// letter M is, says that there is no grid, and every file of the case stays
// byte for byte as it was; no numbered alldata file appears. The other
// commands of the File menu that write grid or flow files (ParaView, OpenFOAM,
// geodata, the velocity filter) say what is missing and write nothing either:
// no file but "zidido" appears.
TEST(FileCommands, SaveCommandsWithoutAGridLeaveEveryFileAsItWas) {
    CaseDir dir;
    copyChannelExample(dir, 1);
    std::string control = dir.read("control");
    control.erase(control.find("F 2 Y"), 6);
    dir.write("control", control);
    const std::vector<std::string> names = {"result.end",  "unstruc",    "koosurf.t",  "koordina.si1",
                                            "koomin.bed",  "koosurf.fin", "koosurf.1", "koosurf.2",
                                            "koosurf.cor", "koomin.fin", "koordina.new", "koosurf",
                                            "ParaView3U.vtk", "ParaView2_n1.vtk", "ParaView2.vtk", "geodata.dat",
                                            "blockMeshDict", "U", "points", "faces", "owner",
                                            "neighbour", "boundary", "levels"};
    for (const std::string& name : names) dir.write(name, "the user's " + name + "\n1 2 3.5\n");
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    waitForRunSequence();
    ASSERT_LT(NoCells, 1);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        before.push_back(entry.path().filename().string());
    if (std::find(before.begin(), before.end(), "zidido") == before.end()) before.push_back("zidido");
    std::sort(before.begin(), before.end());
    FLOXAFrame* frame = openMainWindow();
    const struct {
        int id;
        const char* status;
    } commands[] = {
        {ID_SAVE_RESULT, " Save result: no grid in memory; nothing was written "},
        {ID_SAVE_UNSTRUC, " Save unstruc: no grid in memory; nothing was written "},
        {ID_SAVE_KOORDINA, " Error: no grid to write to koordina.new; nothing was written "},
        {ID_SAVE_ALLDATA, " Save alldata: no grid in memory; nothing was written "},
        {ID_SAVE_PARAVIEW3D, " Save paraview3d: no grid in memory; nothing was written "},
        {ID_SAVE_PARAVIEW2D, " Save paraview2d: no grid in memory; nothing was written "},
        {ID_WRITE_OPENFOAM, " No grid for the OpenFOAM files "},
        {ID_SAVE_GEODATA, " No geodata points: geodata.dat was not written "},
        {ID_FILTER_VELOCITIES, " Velocities not filtered: there is no flow field "},
    };
    for (const auto& c : commands) {
        setStatusText("unchanged");
        chooseMenu(frame, c.id);
        EXPECT_EQ(statusText(), c.status);
        for (const std::string& name : names)
            EXPECT_EQ(dir.read(name), "the user's " + name + "\n1 2 3.5\n") << name << " after " << c.status;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("alldata", 0), std::string::npos) << entry.path();
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(zididoHas(dir, "Error: Save result writes the grid in memory, and there is none"));
    closeAndDelete(frame);
}

// Items without a command: "Read result" (also with a "result" file in the
// case), "Water quality" and "Bed interpolations" are greyed out, and an
// event that reaches them all the same says that they do nothing here and
// what does it instead; no file is read or written.
TEST(Menus, ItemsWithoutACommandAreGreyedAndSaySo) {
    CaseDir dir;
    dir.write("result", "no flow\n");
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();
    const struct {
        int id;
        const char* status;
    } items[] = {
        {ID_READ_RESULT, " Read result does nothing here: F 2 letter R reads \"result\" "},
        {ID_WATER_QUALITY, " Water quality does nothing here: F 2 letter C transports the scalar components (F 50) "},
        {ID_BED_INTERPOLATIONS, " Bed interpolations does nothing here: F 2 letter V or the grid editor's Bed "
                                "interpolation "},
    };
    for (const auto& item : items) {
        EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(item.id)) << item.status;
        setStatusText("unchanged");
        chooseMenu(frame, item.id);
        EXPECT_EQ(statusText(), item.status);
    }
    EXPECT_FALSE(dir.exists("zidido"));
    EXPECT_EQ(dir.read("result"), "no flow\n");
    closeAndDelete(frame);
}

TEST(Menus, LabelsAndOrder) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    const char* menus[] = {"&File", "&Views", "&Commands", "Pause", "Update window", "Help"};
    for (std::size_t m = 0; m < 6; ++m) EXPECT_EQ(bar->GetMenuLabel(m), menus[m]);
    const std::vector<std::pair<int, const char*>> file = {
        {ID_SAVE_UNSTRUC, "Save unstruc"}, {ID_READ_UNSTRUC, "Read unstruc"}, {ID_SAVE_ALLDATA, "Save alldata"},
        {ID_READ_ALLDATA, "Read alldata"}, {ID_SAVE_RESULT, "Save result"}, {ID_READ_RESULT, "Read result"},
        {ID_SAVE_GEODATA, "Save geodata"}, {ID_READ_GEODATA, "Read geodata"}, {ID_SAVE_KOORDINA, "Save koordina"},
        {ID_SAVE_PARAVIEW3D, "Save paraview3d"}, {ID_SAVE_PARAVIEW2D, "Save paraview2d"},
        {ID_FILTER_VELOCITIES, "Filter velocities P 17"}, {ID_READ_TIMEI, "Read timei file"},
        {ID_CONVERT_STL, "Convert STL to vegdata"}, {ID_WRITE_OPENFOAM, "Write OpenFOAM files"},
        {ID_WRITE_CONTROL_NEW, "Write control.new file"}, {ID_QUIT, "&Quit"},
    };
    const std::vector<std::pair<int, const char*>> update = {
        {ID_UPDATE_WINDOW, "Update window\tu"},
        {ID_UPDATE_EVERY_1, "&Update every 1 second"},
        {ID_UPDATE_EVERY_10, "Update &every 10 seconds"},
        {ID_UPDATE_EVERY_100, "Update every &100 seconds"},
        {ID_STOP_UPDATES, "Stop &automatic updates"},
    };
    const std::vector<std::pair<int, const char*>> pause = {
        {ID_PAUSE_GO, "&Go"},
        {ID_PAUSE_BEFORE_SIMPLE, "Before SIMPLE-corrections"},
        {ID_PAUSE_AFTER_SIMPLE, "After SIMPLE-corrections"},
        {ID_PAUSE_BEFORE_BEDCHANGE, "Before bedchange"},
        {ID_PAUSE_AFTER_BEDCHANGE, "After bedchange"},
        {ID_PAUSE_BEFORE_GRID_REGENERATION, "Before grid regeneration"},
        {ID_PAUSE_AFTER_GRID_INTERPOLATION, "After grid interpolation"},
        {ID_PAUSE_BEFORE_SURFACE_TFS, "Before surface_tfs"},
        {ID_PAUSE_AFTER_SLIDE_LOCATION, "After slideLocation"},
        {ID_PAUSE_IN_SURFACE_LOCATION, "In surface location"},
        {ID_PAUSE_AFTER_SURFACE_LOCATION, "After surface location"},
    };
    const auto check = [&](std::size_t menu, const std::vector<std::pair<int, const char*>>& items) {
        const wxMenuItemList& list = bar->GetMenu(menu)->GetMenuItems();
        ASSERT_EQ(list.size(), items.size());
        std::size_t k = 0;
        for (const wxMenuItem* item : list) {
            EXPECT_EQ(item->GetId(), items[k].first);
            EXPECT_EQ(item->GetItemLabel(), items[k].second);
            ++k;
        }
    };
    check(0, file);
    check(3, pause);
    check(4, update);
    closeAndDelete(frame);
}

// "Save geodata" writes every point and the end line into "geodata.dat"; no
// points, no file; a file that cannot be written leaves the old one whole
// and says so.
TEST(SaveGeodata, WritesThePointsOrReportsWhyNot) {
    CaseDir dir;
    resetEngineState();
    FLOXAFrame* frame = openMainWindow();

    dir.write("geodata.dat", "old\n");
    setStatusText("unchanged");
    chooseMenu(frame, ID_SAVE_GEODATA);
    EXPECT_EQ(dir.read("geodata.dat"), "old\n") << "no points: no file";
    EXPECT_EQ(statusText(), " No geodata points: geodata.dat was not written ");

    static double x[8] = {0, 10, 10}, y[8] = {0, 0, 5}, z[8] = {1, 2, 3};
    GeodataX = x;
    GeodataY = y;
    GeodataZ = z;
    GeodataCapacity = 8;
    NoGeodata = 3;

    std::filesystem::create_directory(dir.path() / "geodata.dat.tmp");
    chooseMenu(frame, ID_SAVE_GEODATA);
    EXPECT_EQ(statusText(), "Error opening geodata.dat file ");
    EXPECT_EQ(dir.read("geodata.dat"), "old\n");
    std::filesystem::remove(dir.path() / "geodata.dat.tmp");

    ASSERT_EQ(symlink("/dev/full", (dir.path() / "geodata.dat.tmp").c_str()), 0);
    chooseMenu(frame, ID_SAVE_GEODATA);
    EXPECT_EQ(statusText(), "Error writing geodata.dat file ");
    EXPECT_EQ(dir.read("geodata.dat"), "old\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "geodata.dat.tmp"));

    setStatusText("unchanged");
    chooseMenu(frame, ID_SAVE_GEODATA);
    EXPECT_EQ(dir.read("geodata.dat"),
              "E 0.000000 0.000000 1.000000\nE 10.000000 0.000000 2.000000\nE 10.000000 5.000000 3.000000\nZ 0 0 0\n");
    EXPECT_EQ(statusText(), " Have written geodata.dat file ");
    NoGeodata = 0;
    GeodataX = GeodataY = GeodataZ = nullptr;
    closeAndDelete(frame);
}

}  // namespace
