// Solver services this build does not have yet: each leaves the equation as
// it stands.
#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"

void presetCoefficients(int, int) {}
void checkCoefficients() {}
void computeCoefficients(int, int) {}
void computeCoefficientsSOU(int, int) {}
void addEquationSources() {}
void setTopCellCondition(int, int) {}
void solveEquationOn2DBlock() {}
void applyBlockCorrection() {}
void solveEquation() {}

// Steps of the flow drivers: each names itself once in "zidido".
void updateListedBoundaryCells() { logNotAvailableOnce("The listed boundary-cell step"); }
void correctCrossSectionFluxes(int, int) { logNotAvailableOnce("The cross-section flux scaling (F 360)"); }
void averageSupercriticalColumns() { logNotAvailableOnce("The supercritical column averaging (F 93)"); }
void computeVerticalVelocity() { logNotAvailableOnce("The vertical velocity from continuity (F 69)"); }
void limitColumnPressure() { logNotAvailableOnce("The column pressure limiter (F 426)"); }
void zeroBlockedVelocities() { logNotAvailableOnce("The blocked-cell step of F 289"); }
void blendNestedBlocks() { logNotAvailableOnce("The nested-block blending (F 261)"); }
void buildMultigridLevels() { logNotAvailableOnce("The multigrid level building (F 168)"); }
void writeBugtrap(int) { logNotAvailableOnce("The debug cell dump (F 218)"); }
void writePressureCorrectionDebug() { logNotAvailableOnce("The pressure-correction dump (F 183)"); }
void writeBugtrapTrekant(int, int) { logNotAvailableOnce("The wedge-cell dump (F 235)"); }
