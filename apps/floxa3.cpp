// The window program: runs the case in the current directory with the main
// window, its status display and its commands.
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>

#include "apps/thread_environment.h"
#include "engine/state/engine_lock.h"
#include "gui/main/floxa3_main.h"

wxIMPLEMENT_APP_NO_MAIN(FLOXA3Main);

int main(int argc, char** argv) {
    settleThreadEnvironment(argv);
    // The windows can release a halted computation.
    HaltsWaitForWindows = 1;
    const int code = wxEntry(argc, argv);
    // The engine's threads are not stopped when the windows close; a process
    // that still computes ends here without running the static destructors
    // beside them.
    if (computationRunning()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
