#pragma once
// A fresh engine for the soil-block and groundwater tests, with the arrays
// made after the options: the level layers, the slide tables and the
// groundwater levels depend on F 236 and F 262.
#include <functional>

#include "tests/support/case_dir.h"

struct SoilSize {
    int ni = 8, nj = 26, znumber = 6;
    int cells = 2000, faces = 8000, points = 6000;
    std::function<void()> options = [] {};  // set before the arrays are made (F 236 is 2 already)
};

// Resets the engine, sets G 1, F 65 and the options, makes the arrays and
// starts "zidido" afresh in the current directory. Throws std::runtime_error
// when the arrays cannot be made.
void startSoilEngine(const SoilSize& size);

// The same inside a case directory of its own.
struct SoilCase {
    explicit SoilCase(const SoilSize& size = {}) { startSoilEngine(size); }
    CaseDir dir;
};
