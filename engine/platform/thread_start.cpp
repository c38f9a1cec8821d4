/*
 * Starts detached engine threads and prepares each one before its function runs: the C locale,
 * then the OpenMP team size, then the flushing of subnormals, which opens a team itself.
 */
#include "engine/platform/thread_start.h"

#include <algorithm>
#include <clocale>
#include <locale.h>
#include <system_error>

#include <omp.h>

#include "engine/platform/floating_point.h"
#include "engine/state/control_f.h"

void useCLocaleInThisThread() {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale) uselocale(cLocale);
}

void useCaseThreadSettings() {
    omp_set_num_threads(std::max(F206, 1));
    omp_set_dynamic(0);
}

bool startDetachedThread(EngineThreadFunction fn) {
    try {
        std::thread([fn] {
            useCLocaleInThisThread();
            useCaseThreadSettings();
            flushSubnormalsToZero();
            fn(nullptr);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        // On false, `fn` has not run.
        return false;
    }
}
