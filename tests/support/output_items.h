#pragma once
// The engine state the plot-file tests write from: the G 24 output items and
// cell values that differ from cell to cell.
#include <vector>

#include "engine/state/control_g.h"

// Puts `items` into OutputVariables and their count into G24.
void setOutputItems(const std::vector<OutputVariable>& items);

// Cxvel, Cyvel and Ckinen of cells 1..NoCells: 0.5 + 0.01 c, -0.2 + 0.003 c
// and 0.001 c.
void fillDistinctCellValues();
