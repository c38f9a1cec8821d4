// Runs the case in the current directory without windows: the same engine
// start-up as the window program, then waits for the run sequence.
//
// Exit code: the engine's own code when it ends the process (0 for letter X,
// negative or 1 for the errors it reports in "zidido"); 0 when the run
// sequence finished (a steady water flow that used up its outer iterations
// without converging says so on the status line); 2 when it ended early on a
// reported problem (a missing or unreadable input file among them), a
// computation of it stopped on an error or left results that failed the end
// gate (the status line then says which check and by how much, and the files
// written hold that failed result), a restart could be read only in part or a
// file could not be written whole (why goes to standard error as the last
// line, in the words of "zidido" and the status line); -3 when "zidido" cannot be opened (the reason goes to standard
// error); -4 when "control" can neither be read nor created.
#include <cstdio>

#include "apps/thread_environment.h"
#include "engine/platform/thread_start.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"

int main(int, char** argv) {
    settleThreadEnvironment(argv);
    useCLocaleInThisThread();
    if (startEngine() != 1) {
        std::fprintf(stderr, "%s\n", statusText().c_str());
        return -4;
    }
    if (waitForRunSequence()) {
        std::printf("%s\n", statusText().c_str());
        return 0;
    }
    // The last line says why the run stopped, never what it wrote on the way.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", runSequenceStopReason().c_str());
    return 2;
}
