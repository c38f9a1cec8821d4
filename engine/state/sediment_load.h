#pragma once
// The load of suspended sediment over each cell centre (Pa, indexed by cell):
// the weight of the sediment above the centre in its column, with the cell's
// own upper half. The W equation's buoyancy source forms it; the face fluxes
// between cells of one column compare the pressure less this load, so that
// the pressure holds still laden water exactly.
#include <vector>

struct SedimentLoadTable {
    unsigned long long generation = 0;  // GridGeneration it was formed on
    std::vector<double> load;
};

extern SedimentLoadTable SedimentLoad;

// The table formed for the grid in use, or null (F 18 at 0.001 or below, or
// none formed yet for this grid).
const double* sedimentLoadPressure();
