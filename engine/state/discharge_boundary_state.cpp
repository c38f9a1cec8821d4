#include "engine/state/discharge_boundary_state.h"

int CyclicAveraged = 0;
int CyclicPasses = 0;
int CurrentLevel = 1;

void resetDischargeBoundaryState() {
    CyclicAveraged = 0;
    CyclicPasses = 0;
    CurrentLevel = 1;
}
