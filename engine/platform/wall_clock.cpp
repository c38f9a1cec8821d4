/*
 * Reads the steady clock, so differences survive changes of system time.
 */
#include "engine/platform/wall_clock.h"

#include <chrono>

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
