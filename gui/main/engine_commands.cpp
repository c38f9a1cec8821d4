#include "gui/main/engine_commands.h"

#include <mutex>

#include "engine/platform/thread_start.h"
#include "engine/setup/engine_start.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/engine_lock.h"

namespace {

void sayNotAvailable(const char* label) { setStatusTextF(" %s is not available yet ", label); }

}  // namespace

CommandOutcome runEngineCommand(const char* label, const std::function<void()>& job, NotAvailableNotice notice) {
    const std::unique_lock lock = lockEngineForDrawing(EngineCommandWait);
    if (!lock.owns_lock()) {
        setStatusTextF(" Engine busy: %s was not done ", label);
        return CommandOutcome::Busy;
    }
    const int before = notAvailableCount();
    job();
    if (notAvailableCount() == before) return CommandOutcome::Done;
    if (notice == NotAvailableNotice::Say) sayNotAvailable(label);
    return CommandOutcome::NotAvailable;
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

void sedimentThread(void*) {
    ComputationScope scope(std::adopt_lock);
    const int before = notAvailableCount();
    // Through the run sequence's job table, as the water-flow thread calls
    // its drivers.
    runJobs().morphology_tsc();
    if (notAvailableCount() != before) sayNotAvailable("Sediments");
}
