// Solver services this build does not have yet: each leaves the equation as
// it stands.
#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"

void presetCoefficients(int, int) {}
void checkCoefficients() {}
void computeCoefficients(int, int) {}
void computeCoefficientsSOU(int, int) {}
void addEquationSources() {}
void solveEquationOn2DBlock() {}
void applyBlockCorrection() {}
void solveEquation() {}

// Steps of the flow drivers: each names itself once in "zidido".
void updateListedBoundaryCells() { logNotAvailableOnce("The listed boundary-cell step"); }
void blendNestedBlocks() { logNotAvailableOnce("The nested-block blending (F 261)"); }
void buildMultigridLevels() { logNotAvailableOnce("The multigrid level building (F 168)"); }
void writeBugtrap(int) { logNotAvailableOnce("The debug cell dump (F 218)"); }
void writePressureCorrectionDebug() { logNotAvailableOnce("The pressure-correction dump (F 183)"); }
void writeBugtrapTrekant(int, int) { logNotAvailableOnce("The wedge-cell dump (F 235)"); }
