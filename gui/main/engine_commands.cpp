#include "gui/main/engine_commands.h"

#include <mutex>

#include "engine/platform/thread_start.h"
#include "engine/setup/run/engine_start.h"
#include "engine/setup/run/option_checks.h"
#include "engine/state/grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/engine_lock.h"
#include "engine/state/sediment_run.h"

CommandOutcome runEngineCommand(const char* label, const std::function<void()>& job) {
    const std::unique_lock lock = lockEngineForDrawing(EngineCommandWait);
    if (!lock.owns_lock()) {
        setStatusTextF(" Engine busy: %s was not done ", label);
        return CommandOutcome::Busy;
    }
    runEndingOnlyThisComputation(label, job);
    return CommandOutcome::Done;
}

bool startSedimentThread() {
    if (!claimComputation()) {
        setStatusText(ComputationBusyText);
        return false;
    }
    if (!startDetachedThread(sedimentThread)) {
        releaseComputation();
        setStatusText(" Could not start the computation thread ");
        return false;
    }
    return true;
}

namespace {
void sedimentComputation() {
    // A sediment run of the run sequence is already going; a transient case
    // needs its time series first.
    if (SedimentRunning == 1) return;
    if (F17 > 1e-8 && runJobs().readTimei() > 0) return;
    // The start checks of letter S; without a grid the sediment loop says so
    // itself.
    if (NoCells > 0 && refusedFromTheWindows(runStartRefusal(RunStart::SedimentLoop), "the sediment computation"))
        return;
    SedimentRunning = 1;
    RunState = 2;
    // Through the run sequence's job table, as the water-flow thread calls
    // its drivers.
    runJobs().morphology_tsc();
    // The same end gate as the run sequence's letter S.
    passEndGate('S', "the sediment computation");
    SedimentRunning = 0;
    RunState = 0;
}
}  // namespace

void sedimentThread(void*) {
    ComputationScope scope(std::adopt_lock);
    runEndingOnlyThisComputation("the sediment computation", sedimentComputation);
}
