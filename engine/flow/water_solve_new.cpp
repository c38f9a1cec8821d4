// The water-flow driver of F 328 = 1: the outer loop of the main driver, with
// inner iterations made of separate equation steps - the momentum equations,
// the pressure correction, k and epsilon by the turbulence model - and the
// convergence check.
//
// It shares the outer-loop pieces of the main driver (water_solve.h) and
// differs from it in what the set-up leaves out (the longer first outer
// iteration of F 489, the second bed-column build, the reference column, the
// start pressures), in keeping run averages of its own, in solving no
// scalars, and in a simpler free-surface schedule. Every way out leaves
// WaterFlowRunning 0 and Cf, Cf_old as the driver found them; ErrorBreak is
// cleared on entry.
#include <cmath>
#include <cstdio>

#include "engine/flow/flow.h"
#include "engine/flow/driver_entry.h"
#include "engine/flow/water_solve.h"
#include "engine/flow/momentum_step.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"

namespace {

bool multiple(double x, double n) { return std::fabs(std::fmod(x, n)) < 0.001; }

double* entryCf = nullptr;
double* entryCfOld = nullptr;

void restoreEquationArrays() {
    Cf = entryCf;
    Cf_old = entryCfOld;
}

int leaveDriver() {
    restoreEquationArrays();
    WaterFlowRunning = 0;
    return 0;
}

// False when the metrics refused the grid.
bool setUp() {
    startDriverChecks();
    if (metric() == MetricStopped) return false;
    BedMake();
    initFlowField();
    if (FlagTSC == 0) setSolverRange();
    if (FlagTSC == 0) SurfaceSkipCount = SurfaceMoveCount = 0;
    const bool rebuildCoupling = takeCoupledFluxRebuild();
    if (FlowInitialised == 0) {
        computeSurfaceFluxes(FirstSurface, LastSurface);
        NewSumMaxResidual = 0.0;
        NewNoOuterIterations = NewSumInnerIterations = 0;
    } else if (rebuildCoupling) {
        // A flow read back without its face fluxes: they get the pressure
        // coupling of this driver's U equation again, twice so that the
        // fluxes and the coefficient agree.
        for (int round = 0; round < 2; ++round) {
            formMomentumCoupling();
            computeSurfaceFluxes(FirstSurface, LastSurface);
        }
        restoreEquationArrays();
    }
    FlowInitialised = 1;
    ReallocArrays = 0;
    clearSlideStateAtStart();
    emptyTimeo();
    startRunClock();
    return true;
}

// k and epsilon by the turbulence model: 18..20 solve k and take epsilon
// from it, 4..7 solve neither, every other model both.
void turbulenceSteps() {
    if (TurbulenceModel >= 18 && TurbulenceModel <= 20) {
        solveTransportEquation(EquationK);
        computeEpsilonFromK();
    } else if (TurbulenceModel < 4 || TurbulenceModel > 7) {
        solveTransportEquation(EquationK);
        solveTransportEquation(EquationEpsilon);
    }
}

// The scheduled free-surface computation after an outer iteration; false
// when it ended the job.
bool scheduledSurface(double residual, StepEnd end) {
    if (scheduledSurfaceAlgorithm() && K2_2 == 1 && Iter != 0 && multiple(Iter, F105)) {
        if (!scheduledSurfaceRuns(residual)) {
            ++SurfaceSkipCount;
        } else {
            ++SurfaceMoveCount;
            surface();
            if (ErrorBreak == 1) return false;
        }
    }
    levelSurfaceSteps(end);
    return true;
}

// The options a flush changed (F 219), back to their control-file values.
void restoreFlushedOptions() {
    if (F219 <= 0) return;
    if (F159_2 != F159copy2) {
        F159_2 = F159copy2;
        F159_5 = F159copy5;
    }
    F168 = F168copy;
}

}  // namespace

int watersolve_new() {
    if (!enterWaterFlowDriver(entryCf, entryCfOld)) return leaveDriver();
    if (!setUp()) return leaveDriver();
    const int outerCount = outerIterationCount();
    double r = 10000.0;

    for (int k = 1; k <= outerCount; ++k) {
        if (FlagTSC == 0 && F152 == 0) Iter = k;
        // The factors of K 3 within their bands, which undoes the halving of
        // a flush.
        setRelaxationFactors();
        startOuterIteration(false);

        int innerRun = 0;
        for (int i = 1; i <= F33_2; ++i) {
            innerRun = i;
            char routine[64];
            std::snprintf(routine, sizeof routine, " RE-Davu new %d     ", i);
            setRoutineText(routine);
            stampWaterSolveTime(1);
            if (!handleGridRequests()) return leaveDriver();
            startOutflowShareSweep();
            slideRatios(i, false);
            if (F1 == 'A') checkGridTopology();
            stampWaterSolveTime(2);
            solveMomentumEquations(i);
            stampWaterSolveTime(9);
            restoreEquationArrays();
            solvePressureCorrection(i);
            stampWaterSolveTime(17);
            turbulenceSteps();
            stampWaterSolveTime(25);

            r = iterationResidual();
            restoreEquationArrays();
            countWedgeErrors(i);
            if (checkConvergence(i) == 1) return leaveDriver();
            if (!inLoopSurface(r)) return leaveDriver();
            if (innerLoopEndsEarly(r)) break;
        }

        writeResultsAtIntervals();
        NewSumMaxResidual += r;
        NewNoOuterIterations += 1;
        NewSumInnerIterations += innerRun;
        InnerIterUsed = innerRun;
        reportRunAverages(NewSumMaxResidual, NewNoOuterIterations, NewSumInnerIterations);
        sampleSurfacePressure();
        bookTimeStepWater();
        if (!scheduledSurface(r, timeStepEnd(k, outerCount))) return leaveDriver();
        weighTimeStepWater();
        safePoint();
    }

    if (F308 > 0 && F316 == 8) clampPressure();
    if (F308 > 0 && FlagTSC == 0) {
        writeOutputFiles();
        return leaveDriver();
    }
    setRelaxationFactors();
    F113 = F113copy;
    restoreFlushedOptions();
    return leaveDriver();
}
