// Solver services this build does not have yet. The solver steps among them
// say so once per run in "zidido" and leave the equation to the serial
// symmetric Gauss-Seidel sweep, so that a case still solves.
#include <atomic>

#include "engine/setup/zidido_log.h"
#include "engine/solver/solver.h"
#include "engine/solver/source_terms.h"

namespace {

void notAvailableOnce(std::atomic<bool>& reported, const char* what, const char* instead) {
    if (!reported.exchange(true)) zlog("%s is not available in this build; %s\n", what, instead);
}

std::atomic<bool> reportedMultiNeighbour{false};

}  // namespace

void computeMultiNeighbourCoefficients() {
    notAvailableOnce(reportedMultiNeighbour, "Coupling of cells with several neighbours on one side (F 137)",
                     "each such side keeps the coefficient of its last face");
}


