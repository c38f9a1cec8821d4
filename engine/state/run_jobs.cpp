#include "engine/state/run_jobs.h"

namespace {
// Empty until the run sequence fills it (before main, see engine_start.cpp).
RunJobs jobs{};
}  // namespace

RunJobs& runJobs() { return jobs; }
