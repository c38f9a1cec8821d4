// Solver services this build does not have yet. The solver steps among them
// say so once per run in "zidido" and leave the equation to the serial
// symmetric Gauss-Seidel sweep, so that a case still solves.
#include <atomic>

#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"
#include "engine/solver/source_terms.h"

namespace {

// Kept for the solver steps still to come.
[[maybe_unused]] void notAvailableOnce(std::atomic<bool>& reported, const char* what, const char* instead) {
    if (!reported.exchange(true)) zlog("%s is not available in this build; %s\n", what, instead);
}

}  // namespace


// Steps of the flow drivers: each names itself once in "zidido".
void writeBugtrap(int) { logNotAvailableOnce("The debug cell dump (F 218)"); }
void writePressureCorrectionDebug() { logNotAvailableOnce("The pressure-correction dump (F 183)"); }
void writeBugtrapTrekant(int, int) { logNotAvailableOnce("The wedge-cell dump (F 235)"); }

// Momentum terms still to come.
void addRoughnessHeightSink(int, int) { logNotAvailableOnce("The roughness-height sink (F 189)"); }
void addBedformFriction() { logNotAvailableOnce("The bed-form friction (F 498)"); }
void computeEpsilonFromK() { logNotAvailableOnce("Epsilon from k (F 24 18 to 20)"); }

// The momentum step of the F 328 driver.
void solveMomentumEquations(int) { logNotAvailableOnce("The momentum step (F 328)"); }
