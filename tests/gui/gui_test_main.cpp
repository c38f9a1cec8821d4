// The window tests' main: the toolkit is started with the program's own
// application object (its OnInit runs only where a test calls it).
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include "gui/main/floxa3_main.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time, without a display) needs no toolkit.
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

    wxApp::SetInstance(new FLOXA3Main);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "The window tests need a display: run them under xvfb-run\n");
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
