// The main water-flow driver: set-up, outer iterations, inner iterations with
// the momentum and pressure-correction steps, the free-surface schedule and
// the end of a run.
#include "engine/flow/driver_entry.h"
#include "engine/flow/water_solve.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/stencils/flux_velocities.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/pressure_step.h"
#include "engine/flow/water_balance.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/sediment/slopes/slide_location.h"
#include "engine/sediment/slopes/slope_failure.h"
#include "engine/setup/arrays.h"
#include "engine/setup/reference_files.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/flow/momentum_step.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/column_step_choice.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/state/timeo_requests.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"

namespace {

WaterSolveSteps steps = {solveMomentumStep, solvePressureStep, solveTurbulence};

bool transient() { return F17 > 1e-8; }
bool isCell(int c) { return c >= 1 && c <= NoCells; }
// x is a multiple of n (never for n = 0).
bool multiple(double x, double n) { return std::fabs(std::fmod(x, n)) < 0.001; }

double wallClock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void stamp(int slot) { stampWaterSolveTime(slot); }

// The equation arrays the driver found on entry: the pressure correction is
// solved in the work array Cf points to, and every way out of the driver
// leaves Cf and Cf_old as they were.
struct EntryArrays {
    double* cf = nullptr;
    double* cfOld = nullptr;
};
EntryArrays entry;

void restoreEquationArrays() {
    Cf = entry.cf;
    Cf_old = entry.cfOld;
}

// Every way out of the driver.
int leaveDriver() {
    restoreEquationArrays();
    WaterFlowRunning = 0;
    return 0;
}

// The top cell of the column standing on bottom cell c.
int topCellOf(int c) {
    for (int steps = 0; isCell(Ccellt[c]) && steps < NoCells; ++steps) c = Ccellt[c];
    return c;
}

int bottomCellOf(int i, int j) {
    if (!zval || i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return 0;
    const double z0 = zval[i][j][0];
    return z0 >= 1.0 && z0 < NoCells + 1.0 ? static_cast<int>(z0) : 0;
}

// A cell that is the bottom cell of its bed column.
bool isBedColumnBottom(int c) {
    if (!Cbedcell || !Bcell) return false;
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells && Bcell[b] == c;
}

// The bottom cell of a soil column: the slide flow holds it still and closes
// its top face. A water column's bed cell carries the flow along the bed even
// when a run computes the water and the soil block together.
bool isSoilColumnBottom(int c) {
    if (!isBedColumnBottom(c)) return false;
    for (int k = 1; k <= NoBlocks && k <= MaxBlocks; ++k)
        if (Blocks[k].soilBlock > 0 && c >= Blocks[k].cellstart && c <= Blocks[k].cellend) return true;
    return false;
}

// --- Momentum step ---------------------------------------------------------------

double* velocityOf(int e) { return e == EquationU ? Cxvel : e == EquationV ? Cyvel : Czvel; }
double* oldVelocityOf(int e) { return e == EquationU ? Cxvel_old : e == EquationV ? Cyvel_old : Czvel_old; }
double* olderVelocityOf(int e) { return e == EquationU ? Cxvel_older : e == EquationV ? Cyvel_older : Czvel_older; }

// --- Pressure step ------------------------------------------------------------------

// The momentum phase that a G 50 switch of value 1 keeps serial when F 206 > 0.
bool parallelPhase(int g50Index) { return parallelPressurePhase(g50Index); }

// The surface hook of F 36 = 6 in the last inner iteration: true when the
// surface computation ran and the driver ends here.
bool surfaceHookSix(int innerIteration, double residual) {
    if (F36 != 6 || !(residual < 1e6) || K2_2 != 1 || innerIteration != F33_2) return false;
    if (Iter == 0) return false;
    if (FlagTSC != 0 && !multiple(Iter, F105)) return false;
    surface();
    return true;
}

void swapInverseCoefficients() {
    if (F171 == 1 && CinvApNoNb) std::swap(CinvAp, CinvApNoNb);
}

}  // namespace

bool slideFlowOfSoilOnly() {
    if (SlideSubgrid == 0) return false;
    for (int k = 1; k <= NoBlocks && k <= MaxBlocks; ++k)
        if (Blocks[k].soilBlock > 0 && FirstCell >= Blocks[k].cellstart && LastCell <= Blocks[k].cellend) return true;
    return false;
}

double iterationResidual() {
    double r = 0.0;
    for (int k = 1; k <= NoResiduals; ++k) {
        double value = maxResidual(k);
        if (value < 1e-90) {
            value = 0.0;
            setMaxResidual(k, value);
        }
        if (!std::isnan(value)) r = std::max(r, value);
    }
    return r;
}

WaterSolveSteps& waterSolveSteps() { return steps; }

void solveMomentumStep(int innerIteration) {
    Equation = EquationU;
    stamp(2);
    const SharedPressureDifferences shared;
    const int lastEquation = F69_4 != 0 ? EquationV : EquationW;
    for (int e = EquationU; e <= lastEquation; ++e) {
        EquationStep step;
        step.equation = e;
        step.variable = velocityOf(e);
        step.old = oldVelocityOf(e);
        step.older = olderVelocityOf(e);
        step.finishing = momentumFinishing();
        step.refreshSurfaceFluxes = e == EquationU && MomentumStarted == 1;
        // Any value of the 3rd switch of G 50 keeps the sources and the
        // finishing serial.
        step.serial = !(F206 > 0 && G50[2] == 0);
        step.chunkedAssembly = parallelPhase(1);
        step.serialCoefficients = F206 > 0 && G50[1] == 1;
        step.innerIter = innerIteration;
        // The line-discharge push works on the finished U equation; after
        // its solve it would be lost when V is assembled.
        if (F413 == 2 && e == EquationU) step.beforeSolve = enforceLineDischarge;
        step.followsVelocityComponent = e != EquationU;
        solveOneEquation(step);
        if (e == EquationU) stamp(3);
        stamp(7);
        MomentumStarted = 1;
        if (Iter == F218 + 1 && cellno != 0 && innerIteration <= 2) writeBugtrap(innerIteration);
        blendWithOldValues();
        if (F261 >= 1 && F261 <= 9) blendNestedBlocks();
        if (SlideSubgrid == 1) {
            for (int c = FirstCell; c <= LastCell; ++c)
                if (isSoilColumnBottom(c)) Cf[c] = 0.0;
        } else {
            stamp(9);
        }
    }
}

bool pressureBlockSolveRuns(int innerIteration) {
    if (SlideSubgrid != 0 || F168 <= 0) return false;
    // Without a rule of its own that holds now, the pressure correction takes
    // the block solve when the discharge exceeds F 541.
    return pressureBlockSolveRuleHolds(K5[EquationPressure], innerIteration) || Discharge > F541;
}

namespace {

bool solvePressureFromBlockSteps(int innerIteration, const bool* knownHeld);
bool solvePressureAfterBlockSteps(int innerIteration);

// Whether the steps from the face fluxes to the finished equation may run on
// one team: none of this driver's hooks between them applies (the
// cross-section fluxes of F 360, a slide sub-grid, the surface hook of
// F 36 = 6 and the column storage of F 36 = 50, the coefficients without
// neighbours of F 171 = 1, which the fluxes must not see).
bool pressureAssemblyInOneRegion() {
    return pressureAssemblyFitsOneRegion() && !(F360 > 0 && NoBlocks >= 1) && SlideSubgrid == 0 && F36 != 6 &&
           !columnStepAlgorithm() && !(F171 == 1 && CinvApNoNb);
}

}  // namespace

bool solvePressureStep(int i, double residual) {
    if (SlideSubgrid == 1) limitSlideVelocities();
    Equation = EquationPressure;
    restoreEquationArrays();
    if (pressureAssemblyInOneRegion()) {
        // Without the two-dimensional block solve between them (F 168), the
        // block correction may follow on the same team.
        const bool due = F168 <= 0 && pressureBlockCorrectionDue(K5[EquationPressure], i);
        const HeldCells held = assemblePressureCorrectionInOneRegion(due);
        columnStorageCoefficients();
        if (held.blockCorrected) {
            correctPocketColumns();
            return solvePressureAfterBlockSteps(i);
        }
        stamp(33);
        return solvePressureFromBlockSteps(i, held.known ? &held.any : nullptr);
    }
    pressureFaceFluxes();
    if (F360 > 0 && NoBlocks >= 1) correctCrossSectionFluxes(Blocks[1].ifirst, Blocks[1].ilast);
    if (SlideSubgrid == 1) {
        for (int c = FirstCell; c <= LastCell; ++c) {
            const int f = Csurft[c];
            if (isSoilColumnBottom(c) && f >= 1 && f <= NoSurfaces) Fflux[f] = 0.0;
        }
    } else {
        stamp(10);
    }
    if (surfaceHookSix(i, residual)) return true;

    swapInverseCoefficients();
    // F 36 50 in a steady run (refused before the run) keeps the step that
    // adds what passes up into each top cell; with a time step the pressure
    // correction carries the water the columns store.
    if (F36 == 50 && residual < 1e6 && K2_2 == 1 && i == F33_2 && !columnStorageOn()) {
        computeContinuityDefect();
        computeColumnLevelChanges();
    }
    computePressureCorrectionCoefficients();
    computeContinuityDefect();
    columnStorageDefect(i);
    halveWedgeDefects();
    stamp(11);
    swapInverseCoefficients();
    if (NoListedCells > 0) updateListedBoundaryCells();
    stamp(12);

    finishPressureCorrectionEquation(PressureFinishing::MainDriver);
    columnStorageCoefficients();
    // Slot 33 (not used by this driver otherwise) parts the finishing from
    // the block solves in the timing table.
    stamp(33);
    return solvePressureFromBlockSteps(i, nullptr);
}

namespace {

// The rest of the pressure step once its equation is finished: the block
// steps, the solve, the shift and the corrections. `knownHeld` as for
// applyBlockCorrection.
bool solvePressureFromBlockSteps(int i, const bool* knownHeld) {
    // The two-dimensional block solve of K 5 needs the multigrid blocks
    // (F 168) and no slide sub-grid.
    if (pressureBlockSolveRuns(i)) {
        solveEquationOn2DBlock();
        knownHeld = nullptr;
    }
    pressureBlockSteps(K5[EquationPressure], i, false, knownHeld);
    return solvePressureAfterBlockSteps(i);
}

// The solve, the shift and the corrections.
bool solvePressureAfterBlockSteps(int i) {
    stamp(13);
    if (F258 == 0) solveEquation();
    stamp(14);

    if (F235 == 6 && Ctrekant) {
        Cf[0] = 0.0;
        for (int c = 1; c <= NoCells; ++c)
            if (Ctrekant[c] != 0)
                Cf[c] = 0.75 * Cf[c] + 0.125 * (Cf[Ccells[c]] + Cf[Ccelln[c]] + Cf[Ccelle[c]] + Cf[Ccellw[c]]);
    }
    // The team of the corrections also records the continuity defects where
    // they stand until the record below: their sum in cell order is a chain
    // of additions that one thread alone took after the region while the
    // others waited.
    DefectRecord defects;
    bool recorded = false;
    if (shiftAndCorrectionFitOneRegion(i)) {
        recorded = defectsStandAfterCorrection();
        shiftAndCorrectInOneRegion(i, recorded ? &defects : nullptr);
    } else {
        pressureDebugAndShift(i);
        pausePointThree();
        stamp(15);
        correctFlowAndLimitCorners(i);
    }
    columnLevelsFromPressure();
    stamp(16);
    pausePoint(4, "PauseFlag = 4");

    if (F69_4 > 0) computeVerticalVelocity();
    if (F36 >= 13 && F36 <= 19) extrapolateTopPressure(FirstCell, LastCell);
    if (F426 > 0) limitColumnPressure();
    const GridBlock& lastBlock = Blocks[NoBlocks];
    if (NoBlocks >= 1 && lastBlock.soilBlock == 1 && LastCell > lastBlock.cellstart)
        extrapolateTopPressure(lastBlock.cellstart, lastBlock.cellend);
    if (SlideSubgrid > 0 && F289_4 > 0) zeroBlockedVelocities();
    if (F413 == 3) enforceLineDischarge();
    blendVelocitiesWithParents();
    if (recorded)
        recordContinuity(defects);
    else
        recordContinuity();
    stamp(17);
    return false;
}

}  // namespace

// --- Pieces of the outer loop shared with the separate-step driver ------------------

void startDriverChecks() {
    DefMaxCell = 0;
    Cont = 0.0;
    Flushings = 0;
    if (F1 == 'Q')
        fatalError(-5,
                   "Error: The F 1 Q data set in the control file is only used when generating\n"
                   "the grid. It is not used when running the program\n\n");
    if (F308 > 0)
        zlog("Error for F 308 data set in the control file. The data set should not be \n"
             "used when computing the water flow in a FLOXA version that is not MPI enabled\n\n");
}

void clearSlideStateAtStart() {
    if (CslideState && CslideRatio && stimet() < 1e-9)
        for (int c = FirstCell; c <= LastCell; ++c) {
            CslideState[c] = 0;
            CslideRatio[c] = 0.0;
        }
}

void emptyTimeo() {
    if (TimeoCount > 0 && FlagTSC == 0) {
        startTimeo();
    }
}

void startRunClock() {
    // A run restarted from "alldata" goes on in time from the time the file
    // holds, and "timei" with it, as a sediment run's restart does: begun
    // again at 0, the second half of a run of 200 + 200 s ran the first
    // 200 s of the series again and ended at "200 seconds".
    if (FlagTSC == 0 && transient() && AlldataRestart == 0) setStimet(0.0);
    // The water balance of a run with a time step starts from the water the
    // grid holds now; a sediment run's steps are weighed by their own balance.
    if (FlagTSC == 0 && transient() && SlideSubgrid == 0)
        startWaterBalance();
    else
        forgetWaterBalance();
    if (F168 > 0 && NoBlocks >= 1 && Blocks[NoBlocks].auxKind == 0) buildMultigridLevels();
    if (FlagTSC == 0) OmpTimes[0] = wallClock();
}

int outerIterationCount() {
    if (F152 > 0) return 300;
    if (FlagTSC > 0) return 1;
    return iterGlobalMax;
}

void chooseQuiet(bool everyHundredthWithJ) {
    const int it = Iter;
    const bool report = F1 == 'D' || F1 == 'E' || it <= 9 || it == iterGlobalMax || (it <= 99 && multiple(it, 10)) ||
                        multiple(it, F53) || (everyHundredthWithJ && F1 == 'J' && multiple(it, 100));
    Quiet = report ? 0 : 1;
}

namespace {

void copy(double* to, const double* from) {
    if (!to || !from) return;
    for (int c = FirstCell; c <= LastCell; ++c) to[c] = from[c];
}

}  // namespace

void advanceTimeStep(bool olderVelocities) {
    if (olderVelocities && F208 > 0) {
        copy(Cxvel_older, Cxvel_old);
        copy(Cyvel_older, Cyvel_old);
        copy(Czvel_older, Czvel_old);
    }
    copy(Cxvel_old, Cxvel);
    copy(Cyvel_old, Cyvel);
    copy(Czvel_old, Czvel);
    copy(Ckinen_old, Ckinen);
    copy(Cepsilon_old, Cepsilon);
    if (F62 == 1 && Ccomp && Ccomp_old)
        for (int n = 0; n < F50; ++n) copy(Ccomp_old[n], Ccomp[n]);
    setStimet(stimet() + F17);
}

// The column step holds each column's level in its top cell's pressure, and
// the water balance reads it there until the points move after it (every
// F 105 steps, by a share and by means of the columns around each point):
// its step is weighed when booked, before that move. (Weighed after it, the
// points had not yet caught up with the columns: on the example channel's
// hydrograph the inflow column line seemed 9.4 m3 short after 10 s.) The
// other algorithms move their levels after the step's booking, and are
// weighed once they have.
void bookTimeStepWater() {
    if (FlagTSC == 0 && transient() && SlideSubgrid == 0) {
        bookWaterBalanceStep(F17);
        if (columnStepAlgorithm()) weighWaterBalanceStep(stimet());
    }
}

// The algorithms that read the levels from the pressure (1, 4, 7 to 10, 21,
// 30, and 2 where the column step cannot run) carry no storage: in a closed
// basin, where nothing enters or leaves, their levels settle flat at the
// level the datum gives, not at the level that holds the water. On the
// example channel closed at both ends, from levels tilted 2 cm with a
// 1 cm hump, 9 made 9.3 m3 in its first 5.5 s (1.25 % of a tenth of the
// 7,462 m3 it held), and 1, 7, 8, 10 and 30 had lost about 6 m3 by the end.
// After each step the basin's levels take one common height that gives it
// the water it held (its faces bring none); the shape the algorithm gave the
// surface stays. An open reach is not held so: there the inflow the
// algorithm's levels carry at once is the flow it computes, which its start
// note and the end gate say. The tracking variants keep their own rule.
static bool closedBasinKeepsItsWater() {
    return F17 > 1e-8 && F236 == 0 && FlagTSC == 0 && SlideSubgrid == 0 && K2_2 == 1 && !columnStepAlgorithm() &&
           !(F36 >= 11 && F36 <= 19) && (surfaceTrackingAlgorithm() || scheduledSurfaceAlgorithm());
}

void weighTimeStepWater() {
    if (FlagTSC != 0 || !transient() || SlideSubgrid != 0 || columnStepAlgorithm()) return;
    if (closedBasinKeepsItsWater() && reachIsClosedBasin()) {
        const double target = bookedReachWater(), held = heldWater();
        if (held >= 0.0 && std::isfinite(target) && std::fabs(held - target) > 1e-12 * target &&
            shiftReachLevelsToHold(target) && regenerateSurfaceGrid())
            ReinitFlow = 1;
    }
    weighWaterBalanceStep(stimet());
}

void startOuterIteration(bool everyHundredthWithJ, bool olderVelocities) {
    if (FlagTSC == 0) chooseQuiet(everyHundredthWithJ);
    if (transient()) advanceTimeStep(olderVelocities);
    if (TimeoCount > 0 && FlagTSC == 0 && stimet() >= TimeoRequests[0].time && (multiple(Iter, F53_4) || Iter == 2))
        writeTimeo();
}

bool handleGridRequests() {
    if (ReinitFlow == 1) {
        Equation = EquationU;
        ReinitFlow = 0;
        if (metric() == MetricStopped) return false;
        initFlowField();
        // The regenerated grid may have fewer or more cells: the solver range
        // and the chunk sizes follow it (in a slide solve, on the soil block).
        if (SlideSubgrid != 0)
            setSlideSubgridRange();
        else
            setSolverRange();
        setDischargeBoundary();
        computeSurfaceFluxes(FirstSurface, LastSurface);
    }
    if (ReallocArrays == 1) {
        ReallocArrays = 0;
        allocateStructuredArrays();
    }
    return true;
}

void slideRatios(int innerIteration, bool onlyOnSlideSubgrid) {
    if (onlyOnSlideSubgrid && SlideSubgrid != 1) return;
    if (F236 <= 1 || (innerIteration <= 1 && Iter != 1)) return;
    const int block = NoBlocks >= 2 && Blocks[2].soilBlock == 1 ? 2 : 1;
    switch (F289) {
        case 0: slopeFailureRatio(block); break;
        case 1: slopeFailureRatioImplicit(block); break;
        case 2: slopeFailureRatioTwoCell(block); break;
        case 3: slopeFailureRatioColumns(block); break;
        default: break;
    }
}

void countWedgeErrors(int i) {
    if (Ctrekant && i == F33_2 && isCell(DefMaxCell)) {
        const int t = Ctrekant[DefMaxCell];
        if (t > 0 && t < TrekantTypes) ++NoErrorsTrekant[t];
    }
    if (F235 > 0 && F1 == 'D' && i == F33_2 && maxResidual(EquationPressure) < 0.03 && Ctrekant && Cpres_res &&
        isCell(DefMaxCell) && Ctrekant[DefMaxCell] > 0 && std::fabs(Cpres_res[DefMaxCell]) > 0.003)
        writeBugtrapTrekant(DefMaxCell, i);
}

bool inLoopSurface(double residual) {
    if (multiple(Iter, K1_2) && G6 > 0 && residual < G6_5 && F36 == 0 && K2_2 == 1) {
        surface();
        // A halted or refused surface computation ends the job.
        if (ErrorBreak == 1) return false;
    }
    return true;
}

bool innerLoopEndsEarly(double residual) { return transient() && residual < F54 && F308 == 0; }

namespace {

int innerIterationCount();

// How many times F 33's inner iterations a time step of the column step may
// take to close its continuity.
constexpr int ColumnStepInnerFactor = 8;

// With the column step the continuity of a time step carries the water the
// columns store; a step that leaves it open keeps water its faces passed out
// of the columns' storage, or books storage no face brought. From rest on the
// example channel five inner iterations of 1 s steps left the storage 3.3 %
// behind the faces after 40 s. Such a step goes on past F 33's inner
// iterations until its continuity residual falls below F 54 (at most
// ColumnStepInnerFactor times as many).
bool stepContinuityOpen(int i, int innerCount) {
    return i > innerCount && i <= ColumnStepInnerFactor * innerCount && transient() && F308 == 0 &&
           columnStorageOn() && !(maxResidual(EquationPressure) < F54);
}

}  // namespace

bool lastInnerIterationOfStep(int i) {
    const int count = innerIterationCount();
    const bool pastCount = i > count && transient() && columnStorageOn();
    return (i == F33_2 || pastCount) && !stepContinuityOpen(i + 1, count);
}

void writeResultsAtIntervals() {
    const bool interval = P10 != 0 && multiple(Iter + 1, P10);
    const bool after = P15 != 0 && Iter > P15;
    if (interval || after) writeOutputFiles();
}

void reportRunAverages(double sumResidual, int outerIterations, int innerIterations) {
    if (Quiet == 0 && F1 == 'D')
        zlog("Average max residual: %lf, Average number of inner iterations: %lf\n",
             sumResidual / (outerIterations + 1e-20), innerIterations / (outerIterations + 1e-20));
}

void sampleSurfacePressure() {
    if (F143 <= 0) return;
    if (!SurfaceStatCount || !SurfaceStatSumN || !SurfaceStatSumN2 || !SurfaceStatSumP || !SurfaceStatSumNP) return;
    // The statistics are of the pressure beyond the weight of the water, the
    // pressure the surface computation reads the levels from. Where the
    // pressure holds the weight, the top cell's pressure is little more than
    // the weight of its half height, the same in every column: its mean put
    // every level at the reference column's and the surface went flat. The
    // weight is taken out as the surface computation takes it out, relative
    // to the last cell (the same for every column of one sample).
    const bool withoutWeight = pressureHoldsWeight() && Cz && NoCells >= 1;
    const double datum = withoutWeight ? Pres[NoCells] + 9810.0 * Cz[NoCells] : 0.0;
    auto sampled = [&](int t) { return withoutWeight ? Pres[t] + 9810.0 * Cz[t] - datum : Pres[t]; };
    const int n = ++SurfaceStatSample;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.noColumns != 0) continue;
        for (int i = std::max(block.ifirst, 0); i <= std::min(block.ilast, G1 + 1); ++i)
            for (int j = std::max(block.jfirst, 0); j <= std::min(block.jlast, G1_2 + 1); ++j) {
                const int c = bottomCellOf(i, j);
                if (!c) continue;
                const int t = topCellOf(c);
                SurfaceStatCount[i][j] += 1;
                SurfaceStatSumN[i][j] += n;
                SurfaceStatSumN2[i][j] += n * n;
                const double p = sampled(t);
                SurfaceStatSumP[i][j] += p;
                SurfaceStatSumNP[i][j] += n * p;
            }
    }
}

bool scheduledSurfaceRuns(double residual) {
    return residual < F224 || (F224 < 0 && maxResidual(EquationPressure) < 0.001) || F308 > 0;
}

// A steady run has no time step to tie the pace of F 36 1 to, and each outer
// iteration is a single relaxed pressure correction that has not yet carried
// the last move of the levels through the flow. Moved by the share F 175 of
// the head in every outer iteration, the levels outran the flow: on the
// example channel (columns of 5 m, its solver settings) the run diverged
// after 24 outer iterations (a share of 0.02 settled it, 0.047 did not), and
// a channel of 20 x 3 such columns in its first few. As the other level
// algorithms of F 36 do, a steady run moves them every F 105 outer
// iterations; time steps and slides keep the pace of every iteration.
static bool headTrackingWaits() {
    return F36 == 1 && !(F17 > 1e-8) && F236 == 0 && !multiple(Iter, F105);
}

// The tracking variants move each column by its top cell's balance, the
// velocity through its surface, or a blend of the two; 11 and 13 take only the
// share F 175 of it in a step. None of these is the water the column's sides
// pass, and the boundary rules of F 353 set levels by their own lines. With a
// time step the levels then held less than the faces brought: on the example
// channel filled from rest (F 353 5, F 179 1 1, W 1 38.35, steps of 0.5 s) 15
// had lost 274 m3 after 150 s (4.7 % of the water that passed), the column
// steps alone 508 m3 short of the fluxes and the rules 279 m3 over; with the
// inflow rising or falling between 40 and 60 m3/s over 200 s 14, 16 and 19
// lost 1.2 to 3.8 %, 18 16 to 22 % and 11 and 13, which store only F 175's
// share, 51 to 58 %. After each of their steps the reach's inner points take
// one common height that gives the reach the water its face fluxes brought in
// that step; the shape the algorithm gave the surface stays. The height only
// settles where the flow itself draws no water through the top cells: with
// the outflow by area 14, 18 and 19 drew 0.9 % of the discharge in there
// once settled, the height took it back in every step, and a channel of 20
// columns settled 7 to 9 % below its bed slope; they now take the
// zero-gradient outflow with a time step (see makeAutoGroup). 12 is left as
// it was: it keeps the outflow by area, and held to the faces' water it
// settled that channel at 73 % of its bed slope; its run says at the start
// that it keeps no water balance.
static bool trackingKeepsReachWater() {
    return F36 >= 11 && F36 <= 19 && F36 != 12 && F17 > 1e-8 && F236 == 0 && FlagTSC == 0 && SlideSubgrid == 0;
}

// Whether nothing after this water flow takes its state on: no second
// letter W, no repeat of the letters (F 20) and no "alldata" (J). Each of
// those starts the column step's datum again from the grid, and the levels
// the columns gained since the last move of the points would be lost to it:
// on the example's rising inflow run for 200 s and restarted from "alldata",
// the restart began with 52 m3 the first run no longer held.
static bool nothingTakesTheFlowOn() {
    if (RunRepeats > 1 || runAsks('J')) return false;
    int waterLetters = 0;
    for (int k = 0; k < 10 && k < RunChoiceSize; ++k)
        if (RunChoice[k] == 'W') ++waterLetters;
    return waterLetters <= 1;
}

StepEnd timeStepEnd(int k, int outerCount) {
    if (!(transient() && FlagTSC == 0 && SlideSubgrid == 0 && F152 == 0 && (k == outerCount || stimet() > F335)))
        return StepEnd::Within;
    return nothingTakesTheFlowOn() ? StepEnd::EndsRun : StepEnd::HandsOn;
}

void levelSurfaceSteps(StepEnd end) {
    if (surfaceTrackingAlgorithm() && K2_2 == 1 && Iter != 0 && F236 <= 1 && !headTrackingWaits()) {
        const bool keep = trackingKeepsReachWater();
        const double before = keep ? heldWater() : -1.0, brought = keep ? lastBookedStepNetWater() : 0.0;
        const double inletBefore = keep ? inflowColumnWater() : -1.0,
                     kept = keep ? lastBookedStepInflowColumnWater() : 0.0;
        surface_tfs(0, 1);
        // The top cells of the inflow column let out through the surface what
        // its inflow faces brought and its reach side did not pass on (from
        // rest on the example channel 11 passed 3.5 of 40 m3/s in its first
        // step; 40 inner iterations instead of 5 left the same residual), and
        // the boundary rule sets that column's level by its own lines: the
        // water went nowhere, 21 % of the inflow after 40 s. The column keeps
        // it now, so its level rises with the inflow and drives it on; the
        // reach's height comes after, as that column shares a point line with
        // the reach.
        if (inletBefore >= 0.0 && std::isfinite(kept)) shiftInflowColumnToHold(inletBefore + kept);
        if (before >= 0.0 && std::isfinite(brought) && shiftReachLevelsToHold(before + brought) &&
            regenerateSurfaceGrid())
            ReinitFlow = 1;
    }
    // The column step keeps each column's level apart from the grid's until
    // it moves the points (the books count those pending levels). In the
    // last step of a run with a time step the points stay: the grid rebuilt
    // after the move numbers the cells anew where a column's layering
    // changes, and the face fluxes rebuilt there from the cell velocities
    // have no pressure coupling until a next step that never comes. The end
    // result then held another flow than every output before it: beside a
    // 0.3 m bed step lines of 59.47 to 60.84 of 60 m3/s, where each step
    // had carried 60.00 +- 0.05. It now holds its last step's flow on the
    // grid that flow was computed on, as the numbered outputs do.
    // Where a later W, a repeat or "alldata" takes the flow on, the last step
    // moves the points whether or not F 105 falls due: the one taking it on
    // starts its datum from the grid, and the levels gained since the last
    // move would be gone (the example's rising inflow, 45 steps of 1 s with
    // the default F 105 10, restarted from "alldata": it began with 8,778 m3,
    // the water of step 40, where the first run ended with 9,014).
    if (columnStepAlgorithm() &&
        ((multiple(Iter, F105) && end != StepEnd::EndsRun) || end == StepEnd::HandsOn))
        averageCornerLevels();
}

namespace {

// --- Set-up ------------------------------------------------------------------------

// Pressure from the water depth above each cell centre, for the top cells of
// the grid downwards.
void hydrostaticStartPressure() {
    for (int top = 1; top <= NoCells; ++top) {
        if (Ccellt[top] != 0) continue;
        double d = 0.0;
        for (int c = top, steps = 0; isCell(c) && steps < NoCells; c = Ccellb[c], ++steps) {
            d += Ckdist[c];
            Pres[c] = 9810.0 * d;
            d += Ckdist[c];
        }
    }
}

// A flow read back without its face fluxes has them from its velocities
// alone. The inverse central coefficient of U that couples the pressure to
// the fluxes is formed again by assembling the U equation on the restored
// field as the momentum step does, without solving it, and the fluxes follow
// from it; a second round lets the fluxes and the coefficient agree.
void rebuildCoupledFaceFluxes() {
    for (int round = 0; round < 2; ++round) {
        EquationStep step;
        step.equation = EquationU;
        step.variable = Cxvel;
        step.old = Cxvel_old;
        step.older = Cxvel_older;
        step.finishing = momentumFinishing();
        step.serial = true;
        step.solve = false;
        solveOneEquation(step);
        computeSurfaceFluxes(FirstSurface, LastSurface);
    }
}

// Returns false when the computation has to stop (the metrics refused the
// grid; they have said why and set ErrorBreak).
bool setUp() {
    startDriverChecks();
    if (metric() == MetricStopped) return false;
    if (NoBedCells == 0 && (F90 > 0 || F36 == 1 || F36 > 10 || F115 > 0) && (FlagTSC == 0 || Iter == 0)) BedMake();
    initFlowField();
    if (FlagTSC == 0) setSolverRange();
    if (FlagTSC == 0) SurfaceSkipCount = SurfaceMoveCount = 0;
    const bool rebuildCoupling = takeCoupledFluxRebuild();
    if (FlowInitialised == 0) {
        computeSurfaceFluxes(FirstSurface, LastSurface);
        SumInnerIterations = NoOuterIterations = 0;
        SumMaxResidual = 0.0;
    } else if (rebuildCoupling) {
        rebuildCoupledFaceFluxes();
    }
    FlowInitialised = 1;
    ReallocArrays = 0;
    if (FlagTSC == 0 && F36 >= 2 && F36 <= 10 && NoBedCells == 0) BedMake();
    if (F36 > 0 && jPres == 0 && G6_3 > 0) findReferenceIndexes();
    clearSlideStateAtStart();
    if (F71 > 0 && Cconc)
        for (int c = FirstCell; c <= LastCell; ++c) {
            double sum = 0.0;
            for (int s = 1; s <= F79_2; ++s) sum += Cconc[s][c];
            Cconc[0][c] = sum;
        }
    emptyTimeo();
    if (F545 == 1 && hydrostaticStartHeld()) hydrostaticStartPressure();
    if (F540 >= 2 || (F540 == 1 && Iter == 1)) hydrostaticPressureInit();
    startRunClock();
    return true;
}

int innerIterationCount() {
    if (Iter == 1 && F489 > 0 && SlideSubgrid == 0) return std::max(F33_2, F489);
    return F33_2;
}

// --- Outer iteration ----------------------------------------------------------------

// The equation steps of inner iteration i; true when the F 36 = 6 surface
// hook ended the driver call.
bool equationSteps(int i, double residual) {
    if (F171 == 2 || F171 == 4 || F171 == 5) pressureEquationPredictor(i);
    if (F1 == 'A') checkGridTopology();
    if (F171 == 5) {
        explicitVelocityUpdate();
    } else {
        steps.momentum(i);
        if (F171 != 4) {
            restoreEquationArrays();
            if (steps.pressure(i, residual)) return true;
            if (F171 == 3) secondPressureCorrection(i);
        }
    }
    {
        // k and epsilon, and with them the bed shear, from the velocities
        // that the face fluxes carry (flux_velocities.h).
        // Not with the surface tracking variants: with the zero-gradient
        // outflow (F 263 2 1) 12, 13, 14 and 18 diverged on the example
        // channel within 44 to 56 outer iterations.
        // Nor with the water's weight in the vertical momentum (F 181 1 and
        // more) under a moving surface: the erosion flume with F 181 4 and 19
        // diverged within its first outer iteration with them. Under a rigid
        // lid the weight changes nothing, and the flow must stay the one
        // without it.
        if (surfaceTrackingAlgorithm() || (F181 >= 1 && F36 != 0)) {
            steps.turbulence(i);
        } else {
            const FluxVelocitiesInTheCells flux;
            steps.turbulence(i);
        }
    }
    return false;
}

void freeSurfaceSchedule(double residual, StepEnd end) {
    if (F432 == 0 && scheduledSurfaceAlgorithm() && !defaultAlgorithmStepsColumns() && K2_2 == 1 && Iter != 0 && !slideFlowOfSoilOnly() &&
        multiple(Iter, F105)) {
        if (!scheduledSurfaceRuns(residual) && F36 != 3) {
            ++SurfaceSkipCount;
        } else {
            if (F481 > 0 && NoBlocks >= 1) {
                const int reference = iPres > 0 && jPres > 0 ? bottomCellOf(iPres, jPres) : 0;
                const int c0 = reference > 0 ? reference : Blocks[1].cellend;
                const double p0 = isCell(c0) ? Pres[c0] : 0.0;
                for (int c = std::max(Blocks[1].cellstart, 1); c <= std::min(Blocks[1].cellend, NoCells); ++c)
                    Pres[c] -= p0;
            }
            ++SurfaceMoveCount;
            surface();
        }
    }
    levelSurfaceSteps(end);
    stamp(31);
}

}  // namespace

int WaterSolve() {
    if (!enterWaterFlowDriver(entry.cf, entry.cfOld)) return leaveDriver();
    if (!setUp()) return leaveDriver();
    const int outerCount = outerIterationCount();
    double r = 10000.0;

    for (int k = 1; k <= outerCount; ++k) {
        if (FlagTSC == 0 && F152 == 0) Iter = k;
        setOuterIterationOfCall(k);
        // Taken per outer iteration, so that the first one of a steady run
        // gets the F 489 iterations too, not only a sediment step with Iter 1.
        const int innerCount = innerIterationCount();
        // The factors of K 3 again, which undoes the halving of a flush.
        setRelaxationFactors();
        if (F206 > 0) {
            OmpCellCount = chunkLength(FirstCell, LastCell, F206);
            OmpSurfaceCount = chunkLength(FirstSurface, LastSurface, F206);
        }
        startOuterIteration(true);
        if (F289 == 5 && FlagTSC == 0) {
            if (F262 == 2) Groundwater();
            ComputeSlideLocation();
            if (F336 == 1) slideTimeStep();
        }

        int innerRun = 0;
        for (int i = 1; i <= innerCount || stepContinuityOpen(i, innerCount); ++i) {
            innerRun = i;
            char routine[64];
            std::snprintf(routine, sizeof routine, " RE-Davu %d %d           ", SlideSubgrid, i);
            setRoutineText(routine);
            stamp(1);
            if (!handleGridRequests()) return leaveDriver();
            startOutflowShareSweep();
            slideRatios(i, true);
            if (F71 > 0) setRichardsonParameters(EquationU);
            if (equationSteps(i, r)) return leaveDriver();

            r = iterationResidual();
            restoreEquationArrays();
            countWedgeErrors(i);
            if (F395 > 0 && r > F395_2 && i > 10) ModifyGrid();
            if (checkConvergence(i) == 1) return leaveDriver();
            if (!inLoopSurface(r)) return leaveDriver();
            if (innerLoopEndsEarly(r)) break;
        }

        if (SlideSubgrid == 0) {
            writeResultsAtIntervals();
            stamp(26);
        }
        SumMaxResidual += r;
        NoOuterIterations += 1;
        SumInnerIterations += innerRun;
        InnerIterUsed = innerRun;
        reportRunAverages(SumMaxResidual, NoOuterIterations, SumInnerIterations);
        sampleSurfacePressure();
        bookTimeStepWater();
        stamp(27);
        if (SlideSubgrid == 0) OmpTimes[28] = OmpTimes[29] = OmpTimes[30] = OmpTimes[27];
        freeSurfaceSchedule(r, timeStepEnd(k, outerCount));
        if (ErrorBreak == 1) return leaveDriver();
        weighTimeStepWater();
        safePoint();
        if (stimet() > F335) break;
    }

    if (F308 > 0 && F316 == 8) clampPressure();
    if (F308 > 0 && FlagTSC == 0) {
        writeOutputFiles();
        return leaveDriver();
    }
    setRelaxationFactors();
    F113 = F113copy;
    stamp(32);
    return leaveDriver();
}

bool enterWaterFlowDriver(double*& keptCf, double*& keptCfOld) {
    return enterWaterFlowDriver(keptCf, keptCfOld, WaterFlowDriverEntry{true, nullptr, refuseWithoutGrid});
}

bool enterWaterFlowDriver(double*& keptCf, double*& keptCfOld, const WaterFlowDriverEntry& entry) {
    ErrorBreak = 0;
    startSurfaceRunCount();
    if (entry.flushSubnormals) flushSubnormalsToZero();
    keptCf = Cf;
    keptCfOld = Cf_old;
    // Without cells nothing can be computed, and "converged" would report a
    // computation that never ran.
    if (NoCells < 1 || !Cf || !Cxvel || (entry.gridUsable && !entry.gridUsable())) {
        entry.refuse();
        return false;
    }
    return true;
}

void refuseWithoutGrid() {
    zlog("Error: there is no grid for the water flow computation. Read or generate a grid first\n"
         "(letter U or Y of F 2 before W)\n\n");
    setStatusText(" No grid for the water flow computation ");
    ErrorBreak = 1;
}
