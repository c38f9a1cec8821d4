#include "tests/support/forked_child.h"

#include <pthread.h>

#include <omp.h>

namespace {

// With no level of parallel regions active, each region is run by the thread
// that meets it, without the runtime's pool.
void inChild() { omp_set_max_active_levels(0); }

}  // namespace

void runForkedChildrenOnOneThread() {
    static const bool registered = pthread_atfork(nullptr, nullptr, inChild) == 0;
    (void)registered;
}
