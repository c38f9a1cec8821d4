/*
 * Keeps what the discharge boundary conditions remember during a run; resetDischargeBoundaryState
 * restores the start values, partly through the two forget functions.
 */
#include "engine/state/discharge_boundary_state.h"

int CyclicAveraged = 0;
int CyclicPasses = 0;
int CurrentLevel = 1;
DischargeMarkCells LastDischargeMarks;
std::vector<ZeroMomentumInflowNeighbour> ZeroMomentumInflowNeighbours;
std::array<OutflowShareMemory, 10> KeptOutflowShares;

void forgetOutflowShares() { KeptOutflowShares.fill(OutflowShareMemory{}); }

void forgetDischargeMarkCells() {
    // With known false the next boundary pass clears every cell, so the old array pointer and cell
    // count may stay.
    LastDischargeMarks.known = false;
    LastDischargeMarks.marks.clear();
    // The cells were those of the grid the marks were set on.
    ZeroMomentumInflowNeighbours.clear();
}

void resetDischargeBoundaryState() {
    CyclicAveraged = 0;
    CyclicPasses = 0;
    CurrentLevel = 1;
    forgetDischargeMarkCells();
    forgetOutflowShares();
}
