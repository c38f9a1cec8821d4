// The depth-averaged drivers: watersolve_2d solves the flow on the 2-D block
// and copies it into the 3-D columns; watersolve_hystat solves the 2-D block
// for the water-surface pressure and then a hydrostatic 3-D flow under it,
// with W from continuity. Both share one frame; `Iter` is their outer loop
// variable.
//
// How a call ends: every way out leaves WaterFlowRunning 0 and Cf, Cf_old as
// found; a divergence (a residual above F 301 or not a number), a continuity
// stop or a failed U central coefficient leaves ErrorBreak 1 and its status
// text. Outside the sediment loop a steady run (or a transient one with
// F 221 1) ends at the first outer iteration whose residuals are all below
// 0.001, with "Solution converged" and its result files, as the main driver
// does. ErrorBreak is cleared on entry. Inside the sediment loop (FlagTSC
// above 0) a call is one outer iteration: the loop owns Iter and the
// simulated time goes on from where the loop left it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/flow/depth_averaged.h"
#include "engine/flow/driver_entry.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/scalar_step.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/output/output_dispatcher.h"
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/result_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/timeo_requests.h"
#include "engine/state/water_flow.h"

namespace {

bool transient() { return F17 > 1e-8; }
bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool multiple(double x, double n) { return n != 0.0 && std::fabs(std::fmod(x, n)) < 0.001; }

struct Entry {
    double* cf = nullptr;
    double* cfOld = nullptr;
};
Entry entry;

void restoreEquationArrays() {
    Cf = entry.cf;
    Cf_old = entry.cfOld;
}

int leave() {
    restoreEquationArrays();
    WaterFlowRunning = 0;
    return 0;
}

int stopBad() {
    ErrorBreak = 1;
    return leave();
}

void wholeGridRange() {
    FirstCell = FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
}

void blockRange(const GridBlock& block) {
    FirstCell = block.cellstart;
    LastCell = block.cellend;
    FirstSurface = block.firstsurface;
    LastSurface = block.lastsurface;
}

// The 3-D grid: cells 1 to the last cell of the block before the 2-D block.
void threeDimensionalRange() {
    FirstCell = FirstSurface = 1;
    LastCell = NoBlocks >= 2 ? Blocks[NoBlocks - 1].cellend : NoCells;
    LastSurface = NoBlocks >= 2 ? Blocks[NoBlocks - 1].lastsurface : NoSurfaces;
}

void copy(double* to, const double* from) {
    if (!to || !from) return;
    for (int c = 1; c <= NoCells; ++c) to[c] = from[c];
}

void chooseQuiet(bool hystat) {
    const int it = Iter;
    const bool report = F1 == 'D' || F1 == 'E' || it <= 9 || it == iterGlobalMax || (it <= 99 && multiple(it, 10)) ||
                        multiple(it, F53) || (hystat && F1 == 'J' && multiple(it, 100));
    Quiet = report ? 0 : 1;
}

void startOuterIteration() {
    wholeGridRange();
    if (!transient()) return;
    copy(Cxvel_old, Cxvel);
    copy(Cyvel_old, Cyvel);
    copy(Czvel_old, Czvel);
    copy(Ckinen_old, Ckinen);
    copy(Cepsilon_old, Cepsilon);
    if (F62 == 1 && Ccomp && Ccomp_old)
        for (int n = 0; n < F50; ++n) copy(Ccomp_old[n], Ccomp[n]);
    setStimet(stimet() + F17);
}

bool turbulenceSolved() { return TurbulenceModel < 4 || TurbulenceModel > 7; }

enum class Outcome { Going, Converged, Stopped };

// The largest residual of the outer iteration: that of the 2-D iteration
// whose line goes to the log (the F33_2-th, or the last one run when a
// transient outer iteration ended earlier), and after the hydrostatic phase
// the 3-D phase's own (see threeDimensionalResidual).
double outerResidual = HUGE_VAL;

// The 3-D phase's U and V residuals of the outer iteration before.
double lastMomentumResidual = NAN;

// The 3-D phase's part of the outer residual: its k and epsilon residuals,
// and for U and V the change of their residual since the outer iteration
// before. The momentum residuals themselves do not fall: each column's mean
// velocity is set back to its 2-D cell's after the solve, and the friction
// of the 3-D cells under the 2-D pressure asks for a slightly different
// mean, an imbalance the 2-D flow fixes. Once the profile over the depth has
// settled, that imbalance stays the same from one outer iteration to the
// next.
double threeDimensionalResidual() {
    const double momentum = std::max(maxResidual(EquationU), maxResidual(EquationV));
    const double turbulence = std::max(maxResidual(EquationK), maxResidual(EquationEpsilon));
    const double change = std::fabs(momentum - lastMomentumResidual);
    lastMomentumResidual = momentum;
    for (double r : {maxResidual(EquationU), maxResidual(EquationV), maxResidual(EquationK),
                     maxResidual(EquationEpsilon), change})
        if (std::isnan(r)) return NAN;
    return std::max(turbulence, change);
}

// The steady stop of the main driver: the residuals of the outer iteration
// below 0.001 in a steady run (or a transient one that asks to stop at
// convergence with F 221 1).
bool outerIterationConverged() {
    return outerResidual < 0.001 && (F17 < 1e-8 || F221 == 1) && F308 == 0;
}

// The report of a 2-D iteration and its stops.
Outcome reportIteration(int j) {
    double residual[7] = {};
    for (int e = 1; e <= 6; ++e) {
        if (maxResidual(e) < 1e-90) setMaxResidual(e, 0.0);
        residual[e] = maxResidual(e);
    }
    double r = residual[1];
    int equation = 1;
    bool notANumber = false;
    for (int e = 1; e <= 6; ++e) {
        if (std::isnan(residual[e])) notANumber = true;
        if (residual[e] > r) {
            r = residual[e];
            equation = e;
        }
    }
    if (j == F33_2 && Quiet == 0)
        zlog("Iter: %d, Resid: %8.2e %8.2e %8.2e %8.2e %8.2e %8.2e\n", Iter.load(), residual[1], residual[2],
             residual[3], residual[4], residual[5], residual[6]);
    setStatusTextF("%d ResMax: %8.2e for eq: %d", Iter.load(), r, equation);
    if (j <= F33_2) outerResidual = notANumber ? std::nan("") : r;
    // A residual that is not a number has diverged as surely as a large one.
    if (notANumber || r > F301) {
        zlog("Solution diverged\n");
        setStatusText("Solution diverged  ");
        return Outcome::Stopped;
    }
    if (std::fabs(Cont) / (ResidualScale[EquationPressure] + 1e-30) > 1e-6 && F36 == 0) {
        zlog("Error in continuity\n");
        setStatusText("Error in continuity  ");
        return Outcome::Stopped;
    }
    if (transient() && r < F54) return Outcome::Converged;
    return Outcome::Going;
}

// One outer iteration's 2-D iterations. False on a bad stop.
bool twoDimensionalIterations() {
    setRoutineText(" RE-Davu 2D ");
    const GridBlock block2d = Blocks[NoBlocks];
    for (int j = 1; j <= 20 * F33_2; ++j) {
        if (ReinitFlow == 1) {
            ReinitFlow = 0;
            if (metric() == MetricStopped) return false;
            initFlowField();
            setDischargeBoundary();
            computeSurfaceFluxes(FirstSurface, LastSurface);
        }
        if (ReallocArrays == 1) {
            ReallocArrays = 0;
            allocateStructuredArrays();
        }
        if (!(j == 1 && Iter == 1)) setDischargeBoundary();
        startOutflowShareSweep();
        Equation = EquationU;
        blockRange(block2d);
        computeEddyViscosity(FirstCell, LastCell);
        computeCoefficients(FirstSurface, LastSurface);
        momentum2DBlock(2);
        if (ErrorBreak == 1) return false;
        restoreEquationArrays();
        solvePressureCorrection(j);
        // A 2-D cell spans its whole column and has no vertical velocity: the
        // correction's W there (the vertical pressure gradient of the cell,
        // over a sloping bed) would only enter its wall-law speed.
        for (int c = block2d.cellstart; c <= block2d.cellend; ++c) Czvel[c] = 0.0;
        if (turbulenceSolved()) {
            solveTransportEquation(EquationK);
            solveTransportEquation(EquationEpsilon);
        }
        restoreEquationArrays();
        const Outcome outcome = reportIteration(j);
        if (outcome == Outcome::Stopped) return false;
        if (outcome == Outcome::Converged) break;
    }
    return true;
}

// Each 3-D cell of a column takes its 2-D cell's solution. The pressure is
// carried as the column's piezometric head (p + 9810 z): the 2-D pressure is
// the one at the 2-D cell's centre, and handed unchanged to cells at other
// levels it would push the water sideways wherever the bed slopes.
double columnHeadLevel(int n, double datum) { return plainPressureDifferences() ? datum : Cz[n]; }

void copyToColumns(bool hystat) {
    double datum = 0.0, volume = 0.0;
    for (const auto& [top, n] : depthAveragedColumns()) {
        datum += Cz[n] * Cvol[n];
        volume += Cvol[n];
    }
    datum = volume > 0.0 ? datum / volume : 0.0;
    for (const auto& [top, n] : depthAveragedColumns())
        for (int c = top, steps = 0; isCell(c) && steps < NoCells; c = Ccellb[c], ++steps) {
            Pres[c] = Pres[n] + 9810.0 * (columnHeadLevel(n, datum) - Cz[c]);
            if (hystat) continue;
            Cxvel[c] = Cxvel[n];
            Cyvel[c] = Cyvel[n];
            Ckinen[c] = Ckinen[n];
            Cepsilon[c] = Cepsilon[n];
            CnutH[c] = CnutH[n];
            Czvel[c] = 0.0;
        }
}

// The horizontal fluxes of the 3-D phase come from momentum under a fixed
// pressure, with no correction of their own: a column's faces on one side
// need not carry what the 2-D cell's face carries, and the difference would
// be water made or lost in the column. Each side of a column is given its 2-D
// face's flux, the difference shared by the faces in proportion to their
// area (a uniform change of the normal velocity over the depth). Both columns
// of a shared side see the same faces, so the second finds nothing to change.
// A side is left alone unless every face of it joins the column to the cells
// of the 2-D face's other cell (or, like the 2-D face, to no cell): where the
// 2-D block and the 3-D grid are joined differently the 2-D flux is not that
// of these faces.

// The cell on the other side of face f from cell c (0 for none), and +1 when
// a positive flux of f leaves c, -1 when it enters.
int otherCell(int f, int c) { return Fcell1[f] == c ? Fcell2[f] : Fcell1[f]; }
double outward(int f, int c) { return Fcell1[f] == c ? 1.0 : -1.0; }

void matchSide(int top, int n, int face2d, const int* side, const std::vector<int>& column2d) {
    if (face2d <= 0 || face2d > NoSurfaces) return;
    const int beyond2d = otherCell(face2d, n);
    double flux = 0.0, area = 0.0;
    for (int c = top, k = 0; isCell(c) && k < NoCells; c = Ccellb[c], ++k) {
        const int f = side[c];
        if (f <= 0 || f > NoSurfaces) return;
        const int beyond = otherCell(f, c);
        if ((isCell(beyond) ? column2d[beyond] : 0) != beyond2d) return;
        flux += outward(f, c) * Fflux[f];
        area += Farea[f];
    }
    if (!(area > 0.0)) return;
    const double change = (outward(face2d, n) * Fflux[face2d] - flux) / area;
    for (int c = top, k = 0; isCell(c) && k < NoCells; c = Ccellb[c], ++k) {
        const int f = side[c];
        Fflux[f] += outward(f, c) * change * Farea[f];
    }
}

// Likewise the cells: each column's volume-mean U and V become its 2-D
// cell's, the difference added to every cell of the column, so that the 3-D
// phase gives the depth-averaged flow its profile over the depth and does
// not move the depth-averaged flow itself, which only the 2-D phase, with its
// pressure correction, keeps in balance with the pressure.
void matchColumnVelocities() {
    for (const auto& [top, n] : depthAveragedColumns()) {
        double u = 0.0, v = 0.0, volume = 0.0;
        for (int c = top, k = 0; isCell(c) && k < NoCells; c = Ccellb[c], ++k) {
            u += Cxvel[c] * Cvol[c];
            v += Cyvel[c] * Cvol[c];
            volume += Cvol[c];
        }
        if (!(volume > 0.0)) continue;
        const double du = Cxvel[n] - u / volume, dv = Cyvel[n] - v / volume;
        for (int c = top, k = 0; isCell(c) && k < NoCells; c = Ccellb[c], ++k) {
            Cxvel[c] += du;
            Cyvel[c] += dv;
        }
    }
}

void matchColumnFluxes() {
    const auto columns = depthAveragedColumns();
    std::vector<int> column2d(static_cast<std::size_t>(NoCells) + 1, 0);
    for (const auto& [top, n] : columns)
        for (int c = top, k = 0; isCell(c) && k < NoCells; c = Ccellb[c], ++k) column2d[c] = n;
    for (const auto& [top, n] : columns) {
        matchSide(top, n, Csurfe[n], Csurfe, column2d);
        matchSide(top, n, Csurfw[n], Csurfw, column2d);
        matchSide(top, n, Csurfn[n], Csurfn, column2d);
        matchSide(top, n, Csurfs[n], Csurfs, column2d);
    }
}

// Balances the 3-D cells on the velocities their columns were given: the
// faces take those velocities, each column side carries its 2-D face's flux,
// and the vertical faces what continuity leaves. After the hydrostatic phase,
// and after a depth-averaged flow without one (F 68 3), whose 3-D faces would
// otherwise keep the fluxes of the start, so that the suspended sediment
// riding on them was lost or made cell by cell.
void balanceThreeDimensionalFluxes() {
    computeSurfaceFluxes(FirstSurface, LastSurface);
    matchColumnFluxes();
    for (int c = FirstCell; c <= LastCell; ++c)
        Csource[c] = -(Fflux[Csurfe[c]] - Fflux[Csurfw[c]] + Fflux[Csurfn[c]] - Fflux[Csurfs[c]]);
    // The water of the discharge groups enters and leaves the cells behind
    // their faces as sources (the faces themselves carry no flux), as in the
    // 2-D pressure step: without it an inflow column would seem to lose the
    // discharge it passes on. A zero-gradient outflow takes out what the 2-D
    // continuity took.
    addDischargeGroupSources(seriesDownstreamLevel(), GroupSourcePass::Balance);
    verticalVelocityFromContinuity(F69_4);
}

// The hydrostatic 3-D phase under the 2-D pressure. False on a bad stop.
bool hydrostaticPhase() {
    setRoutineText(" RE-Davu 3D-Hystat    ");
    for (int j = 1; j <= F33_2; ++j) {
        Equation = EquationU;
        computeEddyViscosity(FirstCell, LastCell);
        computeCoefficients(FirstSurface, LastSurface);
        momentum2DBlock(3);
        if (ErrorBreak == 1) return false;
        if (turbulenceSolved()) {
            solveTransportEquation(EquationK);
            solveTransportEquation(EquationEpsilon);
        }
        restoreEquationArrays();
    }
    matchColumnVelocities();
    balanceThreeDimensionalFluxes();
    return true;
}

void outputs(bool hystat) {
    if (hystat && F50 > 0) {
        solveScalar();
        restoreEquationArrays();
        if (P9 != 0 && multiple(Iter, P9)) writeCompres();
    }
    if (P10 != 0 && multiple(Iter, P10)) writeOutputFiles();
    if (TimeoCount > 0 && FlagTSC == 0 && stimet() >= TimeoRequests[0].time && (!hystat || stimet() > 1e-10) &&
        (multiple(Iter, F53_4) || Iter == 2))
        writeTimeo();
}

bool hasTwoDimensionalBlock() { return NoBlocks >= 2 && Blocks[NoBlocks].auxKind == 1; }

void refuseWithoutTwoDimensionalBlock() {
    zlog("Error: the depth-averaged water flow needs a grid with its two-dimensional block (F 68)\n\n");
    setStatusText(" No two-dimensional block for the water flow ");
}

int depthAveragedDriver(bool hystat) {
    // The depth-averaged drivers leave subnormal numbers as they are: flushing
    // them could change their results.
    if (!enterWaterFlowDriver(entry.cf, entry.cfOld, {false, hasTwoDimensionalBlock, refuseWithoutTwoDimensionalBlock}))
        return stopBad();
    WaterFlowRunning = 1;
    if (metric() == MetricStopped) return stopBad();
    initFlowField();
    if (FlowInitialised == 0) {
        wholeGridRange();
        setDischargeBoundary();
        computeSurfaceFluxes(FirstSurface, LastSurface);
    }
    FlowInitialised = 1;
    ReallocArrays = 0;
    if (TimeoCount > 0 && FlagTSC == 0) {
        startTimeo();
    }
    for (int c = 0; c <= NoCells; ++c) C2Dcell[c] = 0;
    for (int c = Blocks[NoBlocks].cellstart; c <= Blocks[NoBlocks].cellend; ++c) C2Dcell[c] = 1;

    // In the sediment loop the loop owns Iter and the simulated time: one
    // outer iteration per call.
    const bool inLoop = FlagTSC > 0;
    if (!inLoop) {
        Iter = 1;
        if (transient()) setStimet(0.0);
    }
    const int last = inLoop ? Iter.load() : iterGlobalMax;
    lastMomentumResidual = NAN;
    for (; Iter <= last; ++Iter) {
        if (!inLoop) chooseQuiet(hystat);
        startOuterIteration();
        outerResidual = HUGE_VAL;  // until a 2-D iteration reports
        if (!twoDimensionalIterations()) return stopBad();
        copyToColumns(hystat);
        threeDimensionalRange();
        if (hystat && !hydrostaticPhase()) return stopBad();
        if (hystat) {
            const double r3 = threeDimensionalResidual();
            outerResidual = std::isnan(r3) ? r3 : std::max(outerResidual, r3);
        }
        if (!hystat) balanceThreeDimensionalFluxes();
        outputs(hystat);
        safePoint();
        if (inLoop) break;
        // The columns carry the converged 2-D flow (and its hydrostatic 3-D
        // profile): the run ends as the main driver's does, with its files.
        // Inside the sediment loop a call is one outer iteration, and the loop
        // decides when it ends.
        if (outerIterationConverged()) {
            zlog("Solution converged\n");
            setStatusText("Solution converged  ");
            noteFlowConverged();
            std::snprintf(WrittenFrom, WrittenFromSize, "%s", "Written from watersolver due to convergence");
            WaterFlowRunning = 0;
            writeOutputFiles();
            break;
        }
    }
    return leave();
}

}  // namespace

int watersolve_2d() { return depthAveragedDriver(false); }
int watersolve_hystat() { return depthAveragedDriver(true); }

namespace {

double topArea(int c) { return Farea[Csurft[c]]; }

// W of every cell of a column from the fluxes of its top and bottom faces.
void velocitiesFromFaces(int top) {
    for (int c = top, n = 0; isCell(c) && n < NoCells; c = Ccellb[c], ++n)
        Czvel[c] = (Fflux[Csurft[c]] + Fflux[Csurfb[c]]) * 0.0005 / topArea(c);
}

// From the surface down: each inner face carries what the cells above it
// take in.
void integrateDown(int top) {
    double s = 0.0;
    for (int c = top, n = 0; isCell(c) && isCell(Ccellb[c]) && n < NoCells; c = Ccellb[c], ++n) {
        s -= Csource[c];
        Fflux[Csurfb[c]] = s;
    }
    velocitiesFromFaces(top);
}

// From the bed up: each inner face carries what the cells below it take in.
void integrateUp(int bottom) {
    double s = 0.0;
    int top = bottom;
    for (int c = bottom, n = 0; isCell(c) && isCell(Ccellt[c]) && n < NoCells; c = Ccellt[c], ++n) {
        s += Csource[c];
        Fflux[Csurft[c]] = s;
        top = Ccellt[c];
    }
    velocitiesFromFaces(top);
}

void spreadColumnDefect(int top) {
    double defect = 0.0, height = 0.0;
    for (int c = top, n = 0; isCell(c) && n < NoCells; c = Ccellb[c], ++n) {
        defect += Csource[c];
        height += Ckdist[c];
    }
    const double q = defect / (height + 1e-20);
    for (int c = top, n = 0; isCell(c) && n < NoCells; c = Ccellb[c], ++n) Csource[c] -= Ckdist[c] * q;
}

}  // namespace

void verticalVelocityFromContinuity(int mode) {
    const int first = FirstCell, last = LastCell;
    switch (mode) {
        case 0:
        case 4:
            for (int c = first; c <= last; ++c) {
                if (Ccellt[c] != 0 || !isCell(Ccellb[c])) continue;
                if (mode == 4) spreadColumnDefect(c);
                integrateDown(c);
            }
            break;
        case 1:
            for (int c = first; c <= last; ++c)
                if (Ccellb[c] == 0 && isCell(Ccellt[c])) integrateUp(c);
            break;
        case 2:
        case 3: {
            const bool damped = mode == 3;
            for (int c = first; c <= last; ++c)
                Czvel[c] = damped ? 0.8 * Czvel[c] - 0.0002 * Csource[c] / topArea(c) : -0.001 * Csource[c] / topArea(c);
            for (int c = first; c <= last; ++c) {
                const int up = Ccellt[c];
                if (!isCell(up)) continue;
                const int f = Csurft[c];
                const double a = topArea(c);
                Fflux[f] = damped ? 0.8 * Fflux[f] + (Czvel[c] + Czvel[up]) * 100.0 * a : (Czvel[c] + Czvel[up]) * 500.0 * a;
            }
            break;
        }
        default: break;
    }
}
