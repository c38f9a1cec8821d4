// The coupled water-flow driver of F 170 = 1: the outer loop of the main
// driver, with U, V, W, k and epsilon assembled on one set of neighbour
// coefficients and solved together by the five-variable solver in each inner
// iteration, then an inline serial pressure correction, the scalars, and the
// driver's own report and stops.
//
// The five-variable solver runs only with F 170 = 1, F 206 = 0, F 164 at most
// 20, the 9th value of G 50 not 1 and no slide sub-grid; under any other
// setting the solver would take equation 1 into the pressure-correction
// array, so the driver refuses to start (the control file is refused for the
// same settings when it is read). Every way out leaves WaterFlowRunning 0 and
// Cf, Cf_old as the driver found them; ErrorBreak is cleared on entry, and a
// divergence (also a residual that is not a number) or continuity stop sets
// it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/setup/control_reader.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/kernels/pressure_limiters.h"
#include "engine/flow/pressure_step.h"
#include "engine/flow/turbulence_sources.h"
#include "engine/flow/wall_boundary.h"
#include "engine/flow/driver_entry.h"
#include "engine/flow/water_solve.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/setup/case_files.h"
#include "engine/setup/result_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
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
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"

namespace {

constexpr int Five = 5;

bool transient() { return F17 > 1e-8; }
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

// A stop of the run: its line in "zidido", the status text and ErrorBreak.
int stopRun(const char* line, const char* status) {
    zlog("%s", line);
    setStatusText(status);
    ErrorBreak = 1;
    return leaveDriver();
}

double* variable(int r) {
    switch (r) {
        case 0: return Cxvel;
        case 1: return Cyvel;
        case 2: return Czvel;
        case 3: return Ckinen;
        default: return Cepsilon;
    }
}

double* oldVariable(int r) {
    switch (r) {
        case 0: return Cxvel_old;
        case 1: return Cyvel_old;
        case 2: return Czvel_old;
        case 3: return Ckinen_old;
        default: return Cepsilon_old;
    }
}

// The solver range of an inner iteration: the whole grid, or with listed
// (nested) cells up to the last cell and face of the last auxiliary-free
// block that is not on level 1.
void setCoupledRange() {
    if (F152 != 0) return;
    FirstCell = FirstSurface = 1;
    if (NoListedCells < 1) {
        LastCell = NoCells;
        LastSurface = NoSurfaces;
        return;
    }
    for (int b = NoBlocks; b >= 1; --b) {
        const GridBlock& block = Blocks[b];
        if (block.level != 1 && block.auxKind == 0) {
            LastCell = block.cellend;
            LastSurface = block.lastsurface;
            return;
        }
    }
}

// The residuals of the five variables. With k and epsilon held (models 4 to
// 7), a missing residual reference of theirs does not end the run: they have
// no residual.
void measureResiduals(bool turbulenceHeld) {
    const double k = ResidualScale[EquationK], e = ResidualScale[EquationEpsilon];
    if (turbulenceHeld) {
        if (!(k >= 1e-10)) ResidualScale[EquationK] = 1.0;
        if (!(e >= 1e-10)) ResidualScale[EquationEpsilon] = 1.0;
    }
    computeResidualFast();
    ResidualScale[EquationK] = k;
    ResidualScale[EquationEpsilon] = e;
    if (turbulenceHeld) {
        setMaxResidual(EquationK, 0.0);
        setMaxResidual(EquationEpsilon, 0.0);
    }
}

// The coefficients and sources of U, V, W, k and epsilon on the field as it
// stands, with the inverse central coefficient of U (CinvAp) that couples the
// pressure to the face fluxes; true when k and epsilon are held (models 4 to
// 7).
bool assembleCoupled() {
    const int first = FirstCell, last = LastCell;
    Equation = EquationU;
    if (F71 > 0) setRichardsonParameters(EquationU);
    // The assembly of equation 1 reads its variable through Cf.
    Cf = Cxvel;
    Cf_old = Cxvel_old;
    computeEddyViscosity(first, last);
    computeCoefficients(FirstSurface, LastSurface);
    for (int r = 0; r < Five; ++r) {
        const double* v = variable(r);
        for (int c = 1; c <= NoCells; ++c) FiveVariables[r][c] = v[c];
        for (int c = first; c <= last; ++c) FiveInvCap[r][c] = Csourcem[r][c] = 0.0;
    }
    turbulenceSourcesStd();
    if (TurbulenceModel < 4 || TurbulenceModel > 7) wallLawsFast();
    addPressureGradientSources();
    dischargeBoundaryFast();

    if (transient())
        for (int r = 0; r < Five; ++r) {
            const double* old = oldVariable(r);
            if (!old) continue;
            for (int c = first; c <= last; ++c) {
                const double t = 1000.0 * Cvol[c] / F17;
                FiveInvCap[r][c] += t;
                Csourcem[r][c] += t * old[c];
            }
        }
    const bool second = K6[EquationU] == 1 && Caee && Caww && Cann && Cass && Catt && Cabb;
    for (int c = first; c <= last; ++c) {
        double s = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
        if (second) s += Caee[c] + Caww[c] + Cann[c] + Cass[c] + Catt[c] + Cabb[c];
        for (int r = 0; r < Five; ++r) FiveInvCap[r][c] += s;
    }
    const double relaxation[Five] = {MomentumRelaxation, MomentumRelaxation, MomentumRelaxation, RelaxKinen,
                                     RelaxEpsilon};
    for (int r = 0; r < Five; ++r) {
        const double alpha = relaxation[r];
        const double* v = variable(r);
        for (int c = first; c <= last; ++c) {
            FiveInvCap[r][c] /= alpha;
            Csourcem[r][c] += (1.0 - alpha) * v[c] * FiveInvCap[r][c];
        }
    }
    // Models without k and epsilon equations keep both as they are: a closed
    // basin gives them no residual reference, and the eddy viscosity of these
    // models does not read them.
    const bool turbulenceHeld = TurbulenceModel >= 4 && TurbulenceModel <= 7;
    if (turbulenceHeld)
        for (int r = 3; r < Five; ++r) {
            const double* v = variable(r);
            for (int c = first; c <= last; ++c) {
                FiveInvCap[r][c] = 1e30;
                Csourcem[r][c] = 1e30 * v[c];
            }
        }
    // The solver takes the reciprocals of the central coefficients; cells
    // outside the range are not solved and keep what they held.
    for (int r = 0; r < Five; ++r)
        for (int c = first; c <= last; ++c) FiveInvCap[r][c] = 1.0 / FiveInvCap[r][c];
    for (int c = first; c <= last; ++c) CinvAp[c] = FiveInvCap[0][c];
    if (CinvApOwn)
        for (int c = first; c <= last; ++c) CinvApOwn[c] = CinvAp[c];
    return turbulenceHeld;
}

// U, V, W, k and epsilon on one coefficient set, solved together.
void coupledStep() {
    const int first = FirstCell, last = LastCell;
    const bool turbulenceHeld = assembleCoupled();
    measureResiduals(turbulenceHeld);
    // The measurement leaves the corrections in the solver's rows: the solve
    // starts from the values themselves, as the separate equations do.
    for (int r = 0; r < Five; ++r) {
        const double* v = variable(r);
        for (int c = first; c <= last; ++c) FiveVariables[r][c] = v[c];
    }
    solveEquation();
    for (int r = 0; r < Five; ++r) {
        double* v = variable(r);
        for (int c = 1; c <= NoCells; ++c) v[c] = FiveVariables[r][c];
    }
    for (int c = first; c <= last; ++c) {
        Ckinen[c] = std::max(Ckinen[c], F138);
        Cepsilon[c] = std::max(Cepsilon[c], 1e-16);
    }
}

struct Continuity {
    double sum = 0.0;
    double largest = 0.0;
    int cell = 1;
};

// The surface computation of F 36 = 6 in the last inner iteration; true when
// it ran and the driver ends here.
bool surfaceHookSix(int i, double resMax) {
    if (F36 != 6 || !(resMax < 1e6) || K2_2 != 1 || i != F33_2) return false;
    if (FlagTSC != 0 && (Iter == 0 || !multiple(Iter, F105))) return false;
    surface();
    return true;
}

// The serial pressure correction; false when the F 36 = 6 surface ended the
// driver.
bool pressureStep(int i, double resMax, Continuity& record) {
    Equation = EquationPressure;
    restoreEquationArrays();
    computeSurfaceFluxes(FirstSurface, LastSurface);
    if (surfaceHookSix(i, resMax)) return false;
    computePressureCorrectionCoefficients();
    computeContinuityDefect();
    if (NoListedCells > 0) updateListedBoundaryCells();
    finishPressureCorrectionEquation(PressureFinishing::CoupledDriver);
    for (int c = FirstCell; c <= LastCell; ++c) CfJacobi[c] = 0.0;
    pressureBlockSteps(K5[EquationPressure], i, F168 > 0, nullptr);
    // Under this driver's settings the solver of the current equation is the
    // five-variable sweep, which would solve U, V, W, k and epsilon once more
    // and leave the correction at zero: the correction takes the serial
    // Gauss-Seidel sweep with its own count.
    solveGaussSeidel(FirstCell, LastCell, sweepCount(EquationPressure));
    if (F93set) averageSupercriticalColumns();
    pausePointThree();
    correctFlowFromPressure(FirstSurface, LastSurface, FirstCell, LastCell);
    limitCornerPressures(i);
    pausePoint(4, "PauseFlag = 4");
    if (F69_4 > 0) computeVerticalVelocity();
    blendVelocitiesWithParents();
    record = Continuity{};
    for (int c = FirstCell; c <= LastCell; ++c) {
        record.sum += Csource[c];
        if (std::fabs(Csource[c]) > record.largest) {
            record.largest = std::fabs(Csource[c]);
            record.cell = c;
        }
    }
    return true;
}

// ResMax and the first equation holding it (0 when every residual is 0); a
// residual that is not a number makes ResMax not a number.
double largestResidual(int& equation) {
    double largest = 0.0;
    equation = 0;
    bool notANumber = false;
    for (int k = 1; k <= 6; ++k) {
        double value = maxResidual(k);
        if (value < 1e-90) {
            value = 0.0;
            setMaxResidual(k, value);
        }
        if (std::isnan(value)) {
            notANumber = true;
            if (equation == 0) equation = k;
        } else if (value > largest) {
            largest = value;
            if (!notANumber) equation = k;
        }
    }
    return notANumber ? std::nan("") : largest;
}

void report(int i, double resMax, int equation, const Continuity& record) {
    if (i == F33_2 && Quiet == 0) {
        zlog("Iter: %d, Resid: %8.2e %8.2e %8.2e %8.2e %8.2e %8.2e\n", Iter.load(), maxResidual(1), maxResidual(2),
             maxResidual(3), maxResidual(4), maxResidual(5), maxResidual(6));
        const int d = record.cell;
        const bool cell = d >= 1 && d <= NoCells;
        zlog("Cont: %8.2e, DefMax: %8.2e, U,V,W(%d): %8.2e %8.2e %8.2e\n", record.sum, record.largest, d,
             cell ? Cxvel[d] : 0.0, cell ? Cyvel[d] : 0.0, cell ? Czvel[d] : 0.0);
        reportMonitoring(false);
    }
    setStatusTextF("%d ResMax: %8.2e for eq: %d", Iter.load(), resMax, equation);
}

bool surfaceAfterOuterIteration(double resMax) {
    if (!scheduledSurfaceAlgorithm() || !(resMax < 1e6) || K2_2 != 1) return true;
    if (Iter == 0 || !multiple(Iter, F105)) return true;
    // As in the main driver, the surface follows the flow every F 105 outer
    // iterations and only once the flow has settled below F 224: moved after
    // every outer iteration from a field far from converged, it chased the
    // start field's pressure and the grid collapsed.
    if (FlagTSC == 0 && !scheduledSurfaceRuns(resMax)) {
        ++SurfaceSkipCount;
        return true;
    }
    ++SurfaceMoveCount;
    surface();
    return ErrorBreak != 1;
}

}  // namespace

int watersolve_fast() {
    if (!enterWaterFlowDriver(entryCf, entryCfOld)) return leaveDriver();
    if (const char* reason = coupledDriverUnsupported()) {
        zlog("Error for F 170: %s\n", reason);
        return stopRun("", " Error for F 170 in control ");
    }
    if (SlideSubgrid != 0)
        return stopRun("Error: the coupled water-flow driver (F 170) does not solve slide sub-grids\n",
                       " Slide sub-grid not solved with F 170 ");
    if (!FiveVariables || !FiveInvCap || !Csourcem || !Ckinen || !Cepsilon || !CfJacobi)
        return stopRun("Error: the arrays of the coupled water-flow driver (F 170) were not made\n",
                       " F 170 arrays missing ");

    if (metric() == MetricStopped) return leaveDriver();
    if (F90 > 0 && !Cbedcell) BedMake();
    initFlowField();
    if (FlagTSC == 0) SurfaceSkipCount = SurfaceMoveCount = 0;
    const bool rebuildCoupling = takeCoupledFluxRebuild();
    if (FlowInitialised == 0) {
        computeSurfaceFluxes(FirstSurface, LastSurface);
    } else if (rebuildCoupling) {
        // A flow read back without its face fluxes: they get the pressure
        // coupling of the coupled equations again, twice so that the fluxes
        // and the coefficient agree.
        setCoupledRange();
        for (int round = 0; round < 2; ++round) {
            assembleCoupled();
            computeSurfaceFluxes(FirstSurface, LastSurface);
        }
        restoreEquationArrays();
    }
    FlowInitialised = 1;
    ReallocArrays = 0;
    if (FlagTSC == 0 && F36 >= 2 && F36 <= 10 && NoBedCells == 0) BedMake();
    emptyTimeo();
    startRunClock();
    const int outerCount = outerIterationCount();
    double resMax = 10000.0;

    for (int j = 1; j <= outerCount; ++j) {
        if (FlagTSC == 0 && F152 == 0) Iter = j;
        if (F152 == 0) {
            FirstCell = FirstSurface = 1;
            LastCell = NoCells;
            LastSurface = NoSurfaces;
        }
        startOuterIteration(false, false);

        for (int i = 1; i <= F33_2; ++i) {
            char routine[64];
            std::snprintf(routine, sizeof routine, " RE-Davu fast %d          ", i);
            setRoutineText(routine);
            if (!handleGridRequests()) return leaveDriver();
            startOutflowShareSweep();
            setCoupledRange();

            coupledStep();
            Continuity record;
            if (!pressureStep(i, resMax, record)) return leaveDriver();
            if (F50 > 0) {
                solveDriverScalars(i);
                if (FlagTSC == 0 && P9 != 0 && i == F33_2 && multiple(Iter, P9)) writeCompres();
            }
            if (i == F33_2 && ((P10 != 0 && multiple(Iter + 1, P10)) || (P15 != 0 && Iter > P15))) {
                std::snprintf(WrittenFrom, WrittenFromSize, "%s", "Written from watersolve_fast");
                writeOutputFiles();
            }

            restoreEquationArrays();
            int equation = 0;
            resMax = largestResidual(equation);
            report(i, resMax, equation, record);

            if (resMax < 0.001 && !transient() && !surfaceStillToRun()) {
                zlog("Solution converged\n");
                setStatusText("Solution converged  ");
                noteFlowConverged();
                WaterFlowRunning = 0;
                writeOutputFiles();
                return leaveDriver();
            }
            if (std::isnan(resMax) || resMax > F301)
                return stopRun("Solution diverged\n", "Solution diverged  ");
            if (std::fabs(record.sum) / ResidualScale[EquationPressure] > 1e-6 && F36 == 0 && F85 == 0)
                return stopRun("Error in continuity\n", "Error in continuity  ");
            if (!inLoopSurface(resMax)) return leaveDriver();
            if (transient() && resMax < F54) break;
        }

        sampleSurfacePressure();
        bookTimeStepWater();
        if (!surfaceAfterOuterIteration(resMax)) return leaveDriver();
        weighTimeStepWater();
        safePoint();
    }
    return leaveDriver();
}
