// Which solver an assembled equation gets, and how many sweeps.
#include "engine/setup/zidido_log.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"

int sweepCount(int equation) {
    if (equation < EquationU || equation > EquationEpsilon) return 1;
    return equation == EquationPressure ? 3 * K4[equation] : K4[equation];
}

SolverMethod chooseSolverMethod() {
    if (F236 > 0 && SlideSubgrid == 1 && CslideState) return SolverMethod::GaussSeidel;
    if (F164 > 20) return SolverMethod::Parallel;
    if (F206 == 0 && F170 == 0) return SolverMethod::GaussSeidel;
    if (G50[8] == 1) return SolverMethod::GaussSeidel;
    // The five-variable sweep relaxes the flow variables the fast driver
    // copied into it; the concentration and the scalars are not among them,
    // and sent there they would never be solved.
    if (F206 == 0 && F170 == 1)
        return Equation >= EquationConcentration ? SolverMethod::GaussSeidel : SolverMethod::FiveVariables;
    if (F206 > 0) return SolverMethod::ChunkedGaussSeidel;
    // F 206 = 0 with another F 170 has no method of its own (the chunk length
    // would divide by zero): the serial sweep solves. Said once in each
    // run's log (a later case in the same window gets it in its own).
    zlogOnce("F 170 without a solver",
             "F 170 = %d with F 206 = %d selects no solver; the serial symmetric Gauss-Seidel sweep is used\n", F170,
             F206);
    return SolverMethod::GaussSeidel;
}

void solveEquation() {
    const int sweeps = sweepCount(Equation);
    switch (chooseSolverMethod()) {
        case SolverMethod::GaussSeidel: solveGaussSeidel(FirstCell, LastCell, sweeps); break;
        case SolverMethod::Parallel: solveParallel(FirstCell, LastCell, sweeps); break;
        case SolverMethod::FiveVariables: solveFiveVariables(FirstCell, LastCell, sweeps); break;
        case SolverMethod::ChunkedGaussSeidel: solveGaussSeidelChunked(FirstCell, LastCell, sweeps, F206); break;
    }
}
