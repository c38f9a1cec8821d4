/*
 * Holds the source records and empties them by assigning zero-initialised ones.
 */
#include "engine/state/scalar_sources.h"

ScalarSource ScalarSources[ScalarSourceCount];

void clearScalarSources() {
    for (ScalarSource& s : ScalarSources) s = ScalarSource{};
}
