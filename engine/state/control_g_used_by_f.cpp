/*
 * Holds grid-size, scheme and name storage; setGUsedByFDefaults restores the first two to their
 * start values.
 */
#include "engine/state/control_g_used_by_f.h"

#include <algorithm>
#include <iterator>

int G1 = 300;
int G1_2 = 300;
int K6[K6Size];
char ScalarNames[ScalarCount][ScalarNameSize];

void setGUsedByFDefaults() {
    G1 = 300;
    G1_2 = 300;
    std::fill(std::begin(K6), std::end(K6), 0);
}
