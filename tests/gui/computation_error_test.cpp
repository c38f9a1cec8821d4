// An engine error inside a computation started from the windows ends that
// computation only: its lines go to "zidido" as the batch program writes
// them, the status line keeps the error, and the windows, the grid and the
// fields in memory stay, so the user can mend the case and compute again.
// With FLOXA3_SCREENSHOT set to a file name the main window showing the
// error is saved as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include <wx/image.h>

#include "engine/setup/run/engine_start.h"
#include "engine/setup/run/engine_state.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/water_flow.h"
#include "gui/main/floxa_frame.h"
#include "tests/gui/contour_case.h"
#include "tests/gui/gui_harness.h"
#include "tests/support/case_dir.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Starts the engine on the case in the current folder, waits for its run
// sequence and opens the channel's main window; the cells it built are kept
// to compare after the error.
void openStartedChannel(FLOXAFrame*& main, int& cells) {
    resetEngineState();
    ASSERT_EQ(startEngine(), 1);
    ASSERT_TRUE(waitForRunSequence()) << statusText();
    main = openMainWindow("FLOXA3 - Straight channel");
    cells = NoCells;
    ASSERT_GT(cells, 0);
}

// The water flow of the channel example, held at its first "Before
// SIMPLE-corrections" pause, is given a discharge that no entry of the
// editors takes (1e308 m3/s in and out: the case of the discharge editor
// before it checked its entries) and let go. The momentum coefficient of an
// inflow cell overflows: on one thread (F 206 0) and in a team of two
// (F 206 2), where the error is met inside a parallel region.
TEST(ComputationErrors, AnErrorInARunningWaterFlowEndsOnlyThatComputation) {
    for (const char* chunks : {"F 206 0", "F 206 2"}) {
        SCOPED_TRACE(chunks);
        CaseDir dir;
        copyChannelExample(dir, 20);
        dir.write("control", std::regex_replace(dir.read("control"), std::regex("F 2 YWM"),
                                                std::string(chunks) + "\nF 2 YWM"));
        FLOXAFrame* main = nullptr;
        int cells = 0;
        ASSERT_NO_FATAL_FAILURE(openStartedChannel(main, cells));

        chooseMenu(main, ID_PAUSE_BEFORE_SIMPLE);
        chooseMenu(main, ID_WATER_FLOW);
        ASSERT_TRUE(pumpUntil([] { return statusText() == "PauseFlag = 3"; }, 30s)) << statusText();
        const int stoppedAt = Iter.load();
        for (int g = 1; g <= 2; ++g) DischargeGroups[g].discharge = 1e308;
        chooseMenu(main, ID_PAUSE_GO);
        ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 60s)) << statusText();

        // The error's own lines, then what stopped and what memory holds.
        const std::string log = dir.read("zidido");
        EXPECT_TRUE(has(log, "Error 2, Cap(")) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        EXPECT_TRUE(has(log, "Note: the water flow stopped on the error above (the batch program ends on it with "
                             "code -1)"));
        const std::string status = statusText();
        EXPECT_EQ(status.rfind(" Error 2, Cap(", 0), 0u) << status;
        EXPECT_TRUE(has(status, "; the water flow stopped at iteration " + std::to_string(Iter.load()))) << status;
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_EQ(RunState.load(), 0);
        EXPECT_GE(Iter.load(), stoppedAt);

        // The window is there and paints the error; the grid and the fields
        // are in memory.
        const int drawn = main->drawingCount();
        chooseMenu(main, ID_UPDATE_WINDOW);
        EXPECT_EQ(main->drawingCount(), drawn + 1);
        EXPECT_EQ(main->statusTexts()[2], status);
        EXPECT_EQ(NoCells, cells);
        ASSERT_NE(Cxvel, nullptr);
        ASSERT_NE(Cz, nullptr);
        if (const char* file = std::getenv("FLOXA3_SCREENSHOT"); file && std::string(chunks) == "F 206 2") {
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
            EXPECT_TRUE(main->statusPicture().ConvertToImage().SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
        }

        // Mended, the case computes again from the windows: the claim and
        // the engine lock were let go.
        for (int g = 1; g <= 2; ++g) DischargeGroups[g].discharge = 40.0;
        chooseMenu(main, ID_WATER_FLOW);
        EXPECT_TRUE(pumpUntil([] { return computationRunning(); }, 5s));
        EXPECT_TRUE(pumpUntil([] { return !computationRunning(); }, 100s)) << statusText();
        EXPECT_FALSE(has(statusText(), "Error")) << statusText();
        closeAllPlotWindows();
    }
}

// The channel example without any inflow (no F 237 and no F 314): the
// residual reference of the equations is never set. With F 206 2 and a
// parallel solver of F 164 the error is met inside the parallel loop that
// finishes each equation, on any thread of its team.
void writeChannelWithoutInflow(const CaseDir& dir, const std::string& runLetters) {
    copyChannelExample(dir, 20);
    std::string control = std::regex_replace(dir.read("control"), std::regex("(^|\n)F (237|314) [^\n]*"), "");
    control = std::regex_replace(control, std::regex("F 2 Y"), "F 206 2\nF 164 27\nF 2 " + runLetters);
    dir.write("control", control);
}

// Its first line, as the status line gives it (without the ";" it ends on).
const char* const NoResidualReference = "Error residual not set for equation 5: the inflow discharge is probably not set";

// A water flow started from the windows meets the error inside its parallel
// loop: it ends with the error's line once in "zidido", the note and the
// status line; the windows and the grid stay, and a second start, which
// meets the same error, is taken (the claim and the lock were let go).
TEST(ComputationErrors, AnErrorInsideAParallelLoopEndsOnlyThatComputation) {
    CaseDir dir;
    writeChannelWithoutInflow(dir, "Y");
    FLOXAFrame* main = nullptr;
    int cells = 0;
    ASSERT_NO_FATAL_FAILURE(openStartedChannel(main, cells));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(zididoStartFresh());
        chooseMenu(main, ID_WATER_FLOW);
        ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 60s)) << statusText();
        const std::string log = dir.read("zidido");
        std::size_t lines = 0;
        for (std::size_t at = log.find(NoResidualReference); at != std::string::npos;
             at = log.find(NoResidualReference, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_TRUE(has(log, "Note: the water flow stopped on the error above (the batch program ends on it with "
                             "code -1)"))
            << log;
        const std::string status = statusText();
        EXPECT_EQ(status, std::string(" ") + NoResidualReference + "; the water flow stopped at iteration " +
                              std::to_string(Iter.load()) + " ");
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_EQ(RunState.load(), 0);
        const int drawn = main->drawingCount();
        chooseMenu(main, ID_UPDATE_WINDOW);
        EXPECT_EQ(main->drawingCount(), drawn + 1);
        EXPECT_EQ(main->statusTexts()[2], status);
        EXPECT_EQ(NoCells, cells);
    }
    closeAllPlotWindows();
}

// With the vegetation drag (F 115) and a velocity component computed in one
// parallel loop (F 206 2, second-order faces and F 235 24), the first drag
// update, which reads "vegdata", came inside the loop: a missing file ended
// the whole program (code -4). It is read before the loop now, so the error
// ends only the water flow; once the file is there, a new start reads it.
TEST(ComputationErrors, AMissingVegetationFileInAParallelStepEndsOnlyThatComputation) {
    CaseDir dir;
    copyChannelExample(dir, 3);
    dir.write("control", std::regex_replace(dir.read("control"), std::regex("F 2 Y"),
                                            "F 206 2\nF 115 1\nK 6 1 1 1 0 14 14\nF 235 24\nF 2 Y"));
    FLOXAFrame* main = nullptr;
    int cells = 0;
    ASSERT_NO_FATAL_FAILURE(openStartedChannel(main, cells));
    ASSERT_TRUE(zididoStartFresh());
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 60s)) << statusText();
    EXPECT_EQ(statusText().rfind(" Could not read 'vegdata' file; the water flow stopped at iteration ", 0), 0u)
        << statusText();
    EXPECT_TRUE(has(dir.read("zidido"), "Note: the water flow stopped on the error above (the batch program ends on "
                                        "it with code -4)"))
        << dir.read("zidido");
    EXPECT_EQ(NoCells, cells);

    std::string vegdata;
    for (int i = 0; i <= 44; ++i)
        for (int j = 0; j <= 12; ++j)
            vegdata += "V " + std::to_string(i) + " " + std::to_string(j) + " -10 0 100 200 0.01 0.01 0.01 0.01\n";
    dir.write("vegdata", vegdata);
    ASSERT_TRUE(zididoStartFresh());
    chooseMenu(main, ID_WATER_FLOW);
    ASSERT_TRUE(pumpUntil([] { return !computationRunning(); }, 60s)) << statusText();
    EXPECT_FALSE(has(dir.read("zidido"), "vegdata")) << dir.read("zidido");
    EXPECT_EQ(statusText().find("stopped at iteration"), std::string::npos) << statusText();
    closeAllPlotWindows();
}

// The run sequence the window program starts when it opens a case ends alone
// on an engine error too: a control file the reader refuses (nothing is in
// memory), and the water flow of letter W meeting the error above inside its
// parallel loop (the grid stays). The window opens on the error.
TEST(ComputationErrors, AnErrorWhileTheWindowProgramOpensTheCaseKeepsTheWindows) {
    struct Row {
        const char* name;
        const char* line;
        bool gridKept;
    };
    for (const Row& row : {Row{"control refused",
                               "Error for F 237, group 1: a discharge of 1e+308 m3/s is beyond any river (at most 1e+07 m3/s)",
                               false},
                           Row{"error inside the water flow's loop", NoResidualReference, true}}) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        if (row.gridKept) {
            writeChannelWithoutInflow(dir, "YW");
        } else {
            copyChannelExample(dir, 20);
            dir.write("control", std::regex_replace(dir.read("control"), std::regex("F 237 1 40.0"), "F 237 1 1e308"));
        }
        resetEngineState();
        // As the window program sets it before it opens the case.
        HaltsWaitForWindows = 1;
        ASSERT_EQ(startEngine(), 1);
        EXPECT_FALSE(waitForRunSequence());
        EXPECT_FALSE(computationRunning());
        const std::string log = dir.read("zidido");
        EXPECT_TRUE(has(log, row.line)) << log;
        EXPECT_TRUE(has(log, "Note: the initial run stopped on the error above (the batch program ends on it with code "))
            << log;
        const std::string status = statusText();
        EXPECT_EQ(status, std::string(" ") + row.line + "; the initial run stopped at iteration " +
                              std::to_string(Iter.load()) + " ");
        EXPECT_EQ(ErrorBreak.load(), 1);
        EXPECT_EQ(NoCells > 0, row.gridKept);

        FLOXAFrame* main = openMainWindow("FLOXA3 - Straight channel");
        const int drawn = main->drawingCount();
        chooseMenu(main, ID_UPDATE_WINDOW);
        EXPECT_EQ(main->drawingCount(), drawn + 1);
        EXPECT_EQ(main->statusTexts()[2], status);
        if (const char* file = std::getenv("FLOXA3_SCREENSHOT_OPEN"); file && row.gridKept) {
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
            EXPECT_TRUE(main->statusPicture().ConvertToImage().SaveFile(file, wxBITMAP_TYPE_PNG)) << file;
        }
        closeAllPlotWindows();
    }
}

}  // namespace
