/*
 * Prepares a channel case on disk, closes leftover windows, and sets a worker thread rebuilding
 * the grid while the test's thread keeps asking a frame to redraw. The two threads share the
 * engine's global grid state and take turns at the worker's safe point.
 */
#include "tests/gui/contour_case.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include <wx/toplevel.h>

#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "gui/main/plot_frame.h"
#include "tests/gui/gui_harness.h"

void closeAllPlotWindows() {
    // A copy, because closing windows changes the toolkit's own list.
    const std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : windows) window->Close(true);
    pumpUntil([] { return wxTopLevelWindows.empty(); }, 3s);
}

void copyChannelExample(const CaseDir& dir, int outerIterations) {
    const std::filesystem::path example = std::filesystem::path(FLOXA3_SOURCE_DIR) / "examples" / "channel";
    for (const auto& entry : std::filesystem::directory_iterator(example)) {
        // "control" is left out here because it is written below with edits.
        if (!entry.is_regular_file() || entry.path().filename() == "control") continue;
        std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    }
    std::ifstream in(example / "control");
    std::stringstream text;
    text << in.rdbuf();
    // The space after the 2 keeps lines such as "F 206 2" from matching; $1 puts back the line
    // break.
    std::string control = std::regex_replace(text.str(), std::regex(R"((^|\n)F 2 [A-Z]+)"), "$1F 2 Y");
    control = std::regex_replace(control, std::regex(R"((^|\n)K 1 [^\n]*)"), "$1K 1 " + std::to_string(outerIterations) + " " + std::to_string(outerIterations));
    dir.write("control", control);
}

// thread_ is declared last, so both atomics are ready before the thread reads them.
RegeneratingEngine::RegeneratingEngine()
    : thread_([this] {
          ComputationScope computation;
          while (!stop_) {
              const int k = generations_.load();
              // Odd k gives 20 x 10 columns, even k 12 to 18 x 6: k = 8 gives 13.
              BoxGrid grid(k % 2 ? slopedBlock(20, 10) : slopedBlock(12 + k % 7, 6));
              for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.01 * c;
              GridReady = 1;
              ++generations_;
              // The grid is still alive here, so a drawing let in finds it complete.
              safePoint();
          }
      }) {}

RegeneratingEngine::~RegeneratingEngine() { stop(); }

void RegeneratingEngine::stop() {
    stop_ = true;
    // A second call, as from the destructor after a test's own stop(), finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

void redrawWhilePumping(wxFrame* frame, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        pumpEvents(25ms);
        chooseMenu(frame, ID_PLOT_UPDATE_WINDOW);
    }
}
