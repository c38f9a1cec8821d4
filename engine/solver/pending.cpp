// Solver services this build does not have yet.
#include "engine/solver/solver.h"

void setSolverRange() {}

int setDischargeAreas(int) { return 0; }
void setAllDischargeAreas() {}
