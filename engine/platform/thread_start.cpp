#include "engine/platform/thread_start.h"

#include <clocale>
#include <locale.h>
#include <system_error>

#include "engine/platform/floating_point.h"

void useCLocaleInThisThread() {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale) uselocale(cLocale);
}

bool startDetachedThread(EngineThreadFunction fn) {
    try {
        std::thread([fn] {
            useCLocaleInThisThread();
            flushSubnormalsToZero();
            fn(nullptr);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}
