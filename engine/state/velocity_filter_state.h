#pragma once
// The velocities that the "Filter velocities P 17" command took away.
//
// The filter is a view of the flow: while it is in force the computed
// velocities are kept here, the restart files (result, alldata) are written
// from them, so that a saved flow is always one flow (its velocities and its
// face fluxes), and the command chosen again puts them back.
#include <vector>

struct UnfilteredVelocities {
    bool active = false;
    int cells = 0;
    std::vector<double> x, y, z;  // per cell, element 0 unused
    std::vector<char> kept;       // 1 where the filter kept the velocity
};
extern UnfilteredVelocities FilterCopy;

// True while the velocities in memory are still the filtered field. Anything
// that changed them since (a computation, a file read, a new grid) ends the
// filter: the copy is dropped, as it no longer belongs to the flow in memory.
bool velocityFilterInForce();

// The velocity component (0 U, 1 V, 2 W) of cell c as the computation left
// it: the kept copy while a filter is in force, otherwise `current`[c].
// Callers ask velocityFilterInForce() once before a pass over the cells.
double computedVelocity(int component, const double* current, int c);

void resetVelocityFilterState();
