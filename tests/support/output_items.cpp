/*
 * Loads engine globals with known data: a list of output items with its count, and cell values
 * that follow from the cell number.
 */
#include "tests/support/output_items.h"

#include <algorithm>

#include "engine/state/flow_field.h"
#include "engine/state/grid.h"

void setOutputItems(const std::vector<OutputVariable>& items) {
    G24 = static_cast<int>(items.size());
    std::copy(items.begin(), items.end(), OutputVariables);
}

void fillDistinctCellValues() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5 + 0.01 * c;
        Cyvel[c] = -0.2 + 0.003 * c;
        Ckinen[c] = 0.001 * c;
    }
}
