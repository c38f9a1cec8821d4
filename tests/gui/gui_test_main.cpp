// The window tests' main: the toolkit is started with the program's own
// application object (its OnInit runs only where a test calls it).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include "gui/main/floxa3_main.h"
#include "tests/support/forked_child.h"

#include <X11/Xlib.h>

namespace {

// ctest starts many window tests at once on one virtual display, and under
// that load the toolkit now and then fails to start on it, though the
// display answers. The toolkit cannot be started a second time in a process
// once it failed, so the test process starts itself afresh a few times
// before the test counts as having no display.
constexpr const char* AttemptVariable = "FLOXA3_GUI_TEST_ATTEMPT";
constexpr int Attempts = 5;

bool displayAnswers() {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
    }
    return false;
}

void startAfresh(char** originalArguments) {
    const char* value = std::getenv(AttemptVariable);
    const int attempt = value ? std::atoi(value) : 1;
    if (attempt >= Attempts) return;
    std::fprintf(stderr, "The toolkit did not start on the display; the test starts afresh (attempt %d)\n",
                 attempt + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    const std::string next = std::to_string(attempt + 1);
    setenv(AttemptVariable, next.c_str(), 1);
    std::fflush(nullptr);
    execv("/proc/self/exe", originalArguments);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> originalArguments(argv, argv + argc);
    originalArguments.push_back(nullptr);
    runForkedChildrenOnOneThread();
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time, without a display) needs no toolkit.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    wxApp::SetInstance(new FLOXA3Main);
    const bool answers = displayAnswers();
    if (!answers || !wxEntryStart(argc, argv)) {
        if (answers) startAfresh(originalArguments.data());
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "The window tests need a display: run them under xvfb-run (DISPLAY %s, %s)\n",
                     display ? display : "not set", answers ? "the toolkit could not start on it" : "no answer");
        return 1;
    }
    wxInitAllImageHandlers();
    int result = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        result = RUN_ALL_TESTS();
    }
    // An engine thread a test started may still be on its way out: end
    // without the static destructors.
    std::fflush(nullptr);
    std::_Exit(result);
}
