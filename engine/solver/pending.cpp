// Solver services this build does not have yet: each leaves the equation as
// it stands.
#include "engine/solver/solver.h"

void presetCoefficients(int, int) {}
void checkCoefficients() {}
void computeCoefficients(int, int) {}
void computeCoefficientsSOU(int, int) {}
void addEquationSources() {}
void solveEquationOn2DBlock() {}
void applyBlockCorrection() {}
void solveEquation() {}
