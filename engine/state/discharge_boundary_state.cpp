#include "engine/state/discharge_boundary_state.h"

int CyclicAveraged = 0;
int CyclicPasses = 0;
int CurrentLevel = 1;
DischargeMarkCells LastDischargeMarks;

void forgetDischargeMarkCells() {
    LastDischargeMarks.known = false;
    LastDischargeMarks.marks.clear();
}

void resetDischargeBoundaryState() {
    CyclicAveraged = 0;
    CyclicPasses = 0;
    CurrentLevel = 1;
    forgetDischargeMarkCells();
}
