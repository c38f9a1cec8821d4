// The end of every inner iteration of the water-flow driver: the residual
// report and the stops (converged, diverged, continuity error, debug stop),
// and the restart of a diverging solution.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/output/output.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/result_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"

namespace {

bool transient() { return F17 > 1e-8; }
// Cell numbers start at 1; a link of 0 means there is no neighbour.
bool isCell(int c) { return c >= 1 && c <= NoCells; }

void setWrittenFrom(const char* text) { std::snprintf(WrittenFrom, WrittenFromSize, "%s", text); }

// ResMax and the first equation that holds it (0 when all are 0); a residual
// that is not a number makes ResMax not a number.
int reduceResiduals() {
    // checkConvergence compares the two maxima to see whether the solution is still getting worse.
    ResMaxOld = ResMax;
    double largest = 0.0;
    int equation = 0;
    bool notANumber = false;
    for (int k = 1; k <= NoResiduals; ++k) {
        double value = maxResidual(k);
        // Vanishing and negative values are stored back as 0. A value that is not a number fails
        // this comparison and reaches the test below.
        if (value < 1e-90) {
            value = 0.0;
            setMaxResidual(k, value);
        }
        if (std::isnan(value)) {
            notANumber = true;
            // Skipped so that the returned equation still names the largest residual that is a
            // number.
            continue;
        }
        if (value > largest) {
            largest = value;
            equation = k;
        }
    }
    ResMax = notANumber ? std::nan("") : largest;
    return equation;
}

void reportTime() {
    const double t = stimet();
    if (t < 10000.0)
        zlog("Time: %lf seconds\n", t);
    else if (t < 5000000.0)
        zlog("Time: %lf hours\n", t / 3600.0);
    else
        zlog("Time: %lf days\n", t / 86400.0);
}

// The group discharges are held in kg/s, which are l/s of water.
void reportGroupDischarges() {
    for (int g = 1; g <= 2; ++g)
        zlog("Water discharge (l/s), group %d: %lf, surfno: %d\n", g, DischargeGroups[g].discharge,
             DischargeGroups[g].surfno);
    for (int g = 3; g < DischargeGroupCount && DischargeGroups[g].discharge > 1e-20; ++g)
        zlog("Water discharge (l/s), group %d: %lf\n", g, DischargeGroups[g].discharge);
}

void appendResidualHistory() {
    // A history that cannot be written is reported once and counted as lost
    // output; the run goes on without it.
    CheckedAppend file("reshist");
    if (!file) return;
    std::fprintf(file.get(), "%d %lf %lf %lf %lf %lf %lf\n", Iter.load(), maxResidual(1), maxResidual(2),
                 maxResidual(3), maxResidual(4), maxResidual(5), maxResidual(6));
}

// The first figure is the time since slot 0, the second the time since the slot before: with slots
// at 0, 2 and 5, slot 2 shows 5 and 3.
void reportTimingTable() {
    for (int k = 1; k < OmpTimeSlots; ++k)
        zlog("OpenMP %d = %.16g, %16lf\n", k, OmpTimes[k] - OmpTimes[0], OmpTimes[k] - OmpTimes[k - 1]);
}

bool isTopCell(int c) { return Ccellt[c] == 0; }

}  // namespace

// P11 selects one quantity, taken over the current cell range. Only the column profile also
// depends on the argument, so a caller can leave out that long table.
void reportMonitoring(bool columnProfile) {
    const int first = FirstCell, last = LastCell;
    switch (P11) {
        case 1:
            if (F50 > 1 && Ccomp) {
                double amount = 0.0;
                for (int c = first; c <= last; ++c) amount += Ccomp[1][c] * Cvol[c];
                zlog("Amount: %e\n", amount);
            }
            break;
        case 2:
            if (F50 > 0 && Ccomp) {
                double sum = 0.0, volume = 0.0;
                for (int c = first; c <= last; ++c)
                    if (isTopCell(c)) {
                        sum += Ccomp[0][c] * Cvol[c];
                        volume += Cvol[c];
                    }
                // Weighted by volume, so a large top cell counts for more than a small one; a
                // range without top cells prints 0.
                zlog("Average surface conc.: %e\n", volume > 0.0 ? sum / volume : 0.0);
            }
            break;
        case 3: {
            double u = 0.0, v = 0.0;
            int n = 0;
            for (int c = first; c <= last; ++c)
                if (isTopCell(c)) {
                    u += Cxvel[c];
                    v += Cyvel[c];
                    ++n;
                }
            if (n > 0) {
                u /= n;
                v /= n;
            }
            // This is the size of the mean vector, not the mean speed: top velocities of 1 and -1
            // along x give 0.
            zlog("Average top velocity: %e\n", std::sqrt(u * u + v * v));
            break;
        }
        case 4: zlog("Number of cells: %d, surfaces: %d, points: %d\n", NoCells, NoSurfaces, NoPoints); break;
        case 5:
            if (!columnProfile) break;
            zlog("x,z_bed,z_surf,shear\n");
            for (int c = first; c <= last; ++c) {
                if (Ccellb[c] != 0) continue;
                int t = c;
                // Climbs from the bed cell to the top of its column; the step limit ends the walk
                // even if the links form a loop.
                for (int steps = 0; isCell(Ccellt[t]) && steps < NoCells; ++steps) t = Ccellt[t];
                zlog("%lf %lf %lf %lf\n", Cx[c], Cz[c] - Ckdist[c], Cz[t] + Ckdist[t], 300.0 * Ckinen[c]);
            }
            break;
        default: break;
    }
}

namespace {

void reportResiduals(int innerIteration) {
    zlog("Iter: %d, Resid: %8.2le %8.2le %8.2le %8.2le %8.2le %8.2le\n", Iter.load(), maxResidual(1), maxResidual(2),
         maxResidual(3), maxResidual(4), maxResidual(5), maxResidual(6));
    const int d = DefMaxCell;
    if (F1 == 'D') {
        const bool cell = d >= 0 && d <= NoCells;
        zlog("Cont: %14.8e, DefMax: %4.8e, U,V,W(%d): %14.8e %14.8e %14.8e\n", Cont, DefMax, d,
             cell ? Cxvel[d] : 0.0, cell ? Cyvel[d] : 0.0, cell ? Czvel[d] : 0.0);
    }
    if (F1 == 'D' && transient() && TimeiCount > 0) {
        reportTime();
        reportGroupDischarges();
    }
    if (F293 == 1) appendResidualHistory();
    if (F1 == 'D')
        zlog("NoCells = %d, NoSurfaces = %d, NoPoints = %d, InnerIter = %d\n", NoCells, NoSurfaces, NoPoints,
             innerIteration);
    if (F1 == 'P' && SlideSubgrid == 0) reportTimingTable();
    reportMonitoring(true);
}

// Returns 0 for a missing array or a point number out of range, so the defect report can be
// printed on an incomplete grid.
double pointZ(const int* corner, int c) {
    if (!corner || !PointZ) return 0.0;
    const int p = corner[c];
    return p >= 1 && p <= NoPoints ? PointZ[p] : 0.0;
}

bool gridPoint(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

// The cell with the largest continuity defect, for the debug letter D.
void reportDefectCell() {
    const int d = DefMaxCell;
    if (!isCell(d)) return;
    zlog("Max. water defect in cell %d\n", d);
    // Each figure is an upper corner less the lower corner beneath it, so a value near 0 or below
    // shows a cell that has collapsed along that edge.
    zlog("Corner heights Pz(1-4): %lf %lf %lf %lf\n\n", pointZ(Cpoint5, d) - pointZ(Cpoint1, d),
         pointZ(Cpoint6, d) - pointZ(Cpoint2, d), pointZ(Cpoint7, d) - pointZ(Cpoint3, d),
         pointZ(Cpoint8, d) - pointZ(Cpoint4, d));
    const int b = Cbedcell ? Cbedcell[d] : 0;
    if (b >= 1 && b <= NoBedCells && Bkooi && Bkooj && zval) {
        const int i = Bkooi[b], j = Bkooj[b];
        // The bed cell (i, j) lies between grid points i - 1 to i and j - 1 to j, taken in order
        // around it: cell (3, 5) has the corners (2, 4), (3, 4), (3, 5) and (2, 5).
        const int ci[4] = {i - 1, i, i, i - 1}, cj[4] = {j - 1, j - 1, j, j};
        double bed[4] = {}, water[4] = {}, lowest[4] = {};
        for (int k = 0; k < 4; ++k) {
            if (!gridPoint(ci[k], cj[k])) continue;
            bed[k] = zval[ci[k]][cj[k]][1];
            water[k] = zval[ci[k]][cj[k]][znumber];
            if (koominLevel) lowest[k] = koominLevel[3][ci[k]][cj[k]];
        }
        zlog("Corner zval[1]:       %lf %lf %lf %lf\n", bed[0], bed[1], bed[2], bed[3]);
        zlog("Corner zval[znumber]: %lf %lf %lf %lf\n", water[0], water[1], water[2], water[3]);
        zlog("Corner Surfaces[LB]:  %lf %lf %lf %lf\n", lowest[0], lowest[1], lowest[2], lowest[3]);
    }
    zlog("Epsilon = %lf, Source = %lf, Cap = %lf, S/Cap = %lf\n", Cepsilon[d], Csource[d], Cap[d],
         Csource[d] / Cap[d]);
}

// Set through setOuterIterationOfCall and used for the multilevel message and the convergence
// record.
int outerIterationOfCall = 0;
// The value 0 means that no convergence is recorded; checkConvergence stores at least 1 for this
// reason.
int convergedOuter = 0;

// Reports the reason, sets the flags that end the run as failed, and returns the 1 that
// checkConvergence passes on. The grid is not touched, so the report shows the state that
// diverged.
int stopDiverged(int innerIteration) {
    // The line names what crossed the limit, as the run's end shows it.
    char why[96];
    if (std::isnan(ResMax))
        std::snprintf(why, sizeof why, "a residual is not a number");
    else
        std::snprintf(why, sizeof why, "the largest residual %.3g is above the limit of F 301 (%g)", ResMax, F301);
    if (F152 > 0)
        zlog("Solution diverged on level %d of the multilevel water flow (F 152 = %d) after %d inner and %d outer "
             "iterations of cycle %d: %s\n",
             CurrentLevel, F152, innerIteration, outerIterationOfCall, Iter.load(), why);
    else
        zlog("Solution diverged after %d inner and %d outer iterations: %s\n", innerIteration, Iter.load(), why);
    zlog("Max residual is %le\n", ResMax);
    if (F1 == 'D') reportDefectCell();
    // Only a grid read from "unstruc" can be of an older version.
    if (GridFromUnstruc == 1 && UnstrucVersion <= 1)
        zlog("A possible reason is that an older version of the unstruc file is used\n"
             "and the corresponding koordina file is not read or the G 1 data set is changed\n\n");
    setStatusText("Solution diverged  ");
    ErrorBreak = 1;
    WaterFlowRunning = 0;
    reportDivergence();
    return 1;
}

}  // namespace

void setOuterIterationOfCall(int outerIteration) { outerIterationOfCall = outerIteration; }
int convergedOuterIteration() { return convergedOuter; }
void clearConvergenceRecord() { convergedOuter = 0; }

// Returns 1 when the iterations must end and 0 when they go on. The tests run in order:
// convergence, restart, divergence, continuity error, debug stop. ErrorBreak separates the
// failures and the debug stop from convergence, which also returns 1 but leaves it alone.
int checkConvergence(int innerIteration) {
    const int equation = reduceResiduals();
    requireRecentlyWritableLog();  // a run whose log cannot be written stops here

    const bool lastInner = lastInnerIterationOfStep(innerIteration);
    const bool transientReport = transient() && ResMax < F54 && F308 == 0;
    if (Quiet == 0 && (lastInner || transientReport)) reportResiduals(innerIteration);
    setStatusTextF("%d ResMax: %8.2e for eq: %d", Iter.load(), ResMax, equation);

    // A small residual ends the run only when it is steady or F 221 is 1, and no surface work
    // remains. A ResMax that is not a number fails the comparison and cannot pass as converged.
    if (ResMax < 0.001 && (F17 < 1e-8 || F221 == 1) && F308 == 0 && !surfaceStillToRun()) {
        zlog("Solution converged\n");
        convergedOuter = std::max(outerIterationOfCall, 1);
        setStatusText("Solution converged  ");
        noteFlowConverged();
        setWrittenFrom("Written from watersolver due to convergence");
        WaterFlowRunning = 0;
        writeOutputFiles();
        return 1;
    }

    bool flushed = false;
    // A restart needs a residual that is both huge and still growing, so a solution that is
    // recovering from a peak is left alone. A ResMax that is not a number fails these comparisons
    // and goes on to the divergence stop.
    if (F219 > 0 && ResMax > 5e8 && ResMax > ResMaxOld && Flushings < F219) {
        ++Flushings;
        ++TotalFlushings;
        zlog("Solution flushed at Iter=%d, InnerIter=%d, Residual=%lf, relax=%lf, TotalFlushings = %d\n", Iter.load(),
             innerIteration, ResMax, RelaxPressure, TotalFlushings);
        // The count is already raised, so the first restart passes 1, and each further one selects
        // the next measure.
        flushSolution(Flushings);
        flushed = true;
        // A grid that the restart could not build again stops the
        // computation; the generator or the metrics have said why.
        if (gridGenerationFailed() || metricFailed()) {
            ErrorBreak = 1;
            WaterFlowRunning = 0;
            return 1;
        }
    }
    // ResMax still holds the value from before a restart. Without the flushed test, the last
    // permitted restart would be stopped at once: with F 219 at 1, Flushings is already 1 after
    // the first. While restarts remain, a residual above F 301 alone does not stop the run.
    if (!flushed && (std::isnan(ResMax) || (ResMax > F301 && Flushings >= F219))) return stopDiverged(innerIteration);

    // The defect is judged relative to the pressure equation's residual scale: with a scale of
    // 1000, a Cont of 0.002 gives 2e-6 and stops the run. F 36 and F 85 must both be 0 for the
    // test to apply.
    if (std::fabs(Cont) / ResidualScale[EquationPressure] > 1e-6 && F36 == 0 && F85 == 0) {
        zlog("Error in continuity, WaterSolve. Defect = %lf l/s\n", Cont);
        setStatusText("Error in continuity  ");
        WaterFlowRunning = 0;
        ErrorBreak = 1;
        return 1;
    }
    if (F183 == 99) {
        // The files first: their writer leaves its own line on the status,
        // and the terminal must end with why the run stopped.
        writeOutputFiles();
        zlog("Stopped for debug info (F 183 1): the pressure-correction dump of the cells above is in \"zidido\"\n");
        setStatusText(" Stopped for debug info (F 183 1); the dump is in zidido ");
        WaterFlowRunning = 0;
        ErrorBreak = 1;
        return 1;
    }
    return 0;
}

namespace {

double clampTo(double value, double limit) { return std::clamp(value, -limit, limit); }

// The value a restarted cell starts from: its old value where the run keeps
// one (transient), else its current value.
const double* previous(const double* old, const double* current) { return old ? old : current; }

// Gives the cells of the current range a mild state to restart from. F 168 above 1 starts from
// rest; otherwise the old or current field is kept within limits.
void resetSolution() {
    const int first = FirstCell, last = LastCell;
    if (F168 > 1) {
        for (int c = first; c <= last; ++c) {
            Pres[c] = Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            // Kept above 0, since the k-epsilon model divides by epsilon.
            Ckinen[c] = Cepsilon[c] = 1e-4;
            // The old values are reset as well, or the time term would pull the cells back towards
            // the discarded solution.
            if (Cxvel_old) Cxvel_old[c] = 0.0;
            if (Cyvel_old) Cyvel_old[c] = 0.0;
            if (Czvel_old) Czvel_old[c] = 0.0;
            if (Ckinen_old) Ckinen_old[c] = 1e-4;
            if (Cepsilon_old) Cepsilon_old[c] = 1e-4;
        }
        return;
    }
    const double* u = previous(Cxvel_old, Cxvel);
    const double* v = previous(Cyvel_old, Cyvel);
    const double* w = previous(Czvel_old, Czvel);
    const double* k = previous(Ckinen_old, Ckinen);
    const double* e = previous(Cepsilon_old, Cepsilon);
    // Without old arrays the pointers are the current fields themselves; this works in place
    // because each cell reads and writes only its own values. Vertical velocities get a limit ten
    // times tighter, and k and epsilon are taken over unlimited.
    for (int c = first; c <= last; ++c) {
        Cxvel[c] = clampTo(u[c], 1.0);
        Cyvel[c] = clampTo(v[c], 1.0);
        Czvel[c] = clampTo(w[c], 0.1);
        Ckinen[c] = k[c];
        Cepsilon[c] = e[c];
        Pres[c] = 0.0;
    }
}

// The changes add up over repeated restarts: three calls take a relaxation of 0.8 down to 0.1 and
// a RhieChowFactor of 1 up to 8.
void halveRelaxation() {
    RelaxPressure *= 0.5;
    MomentumRelaxation *= 0.5;
    RelaxKinen *= 0.5;
    RelaxEpsilon *= 0.5;
    RhieChowFactor *= 2.0;
}

}  // namespace

// Resets the fields, then changes one measure chosen by count: 1 and anything above 5 halve the
// relaxation, 2 and 3 change the F 159 settings and rebuild the grid, 4 switches F 113, and 5
// lowers F 168 or halves. The fields are reset first, over the cell range of the grid in use at
// that moment.
void flushSolution(int count) {
    resetSolution();
    bool halve = false;
    switch (count) {
        case 2:
            // Only one setting changes: F159_2 is tried only when F159_5 already has the value 2.
            if (F159_5 != 2)
                F159_5 = 2;
            else if (F159_2 != 9)
                F159_2 = 9;
            break;
        case 3:
            if (F159_2 == 0) F159_2 = 9;
            break;
        case 4: F113 = F113 == 0 ? 7 : 0; break;
        case 5:
            if (F168 > 1)
                F168 = 1;
            else
                halve = true;
            break;
        default: halve = true; break;
    }
    if (halve) halveRelaxation();

    if (count == 2 || count == 3) {
        // A failed rebuild leaves at once, before the later steps can use an incomplete grid;
        // checkConvergence then tests the failure flags and stops the run.
        if (Unstructure() < 0) return;
        if (metric() == MetricStopped) return;
        BedMake();
        checkRegeneration("the grid regeneration of a flushed solution");
    }
    if (F549 == 1) {
        const int saved = F128;
        // F 128 is set to 3 for this one call and put back, so the case's own choice holds again
        // afterwards.
        F128 = 3;
        adjustSurfacePressure();
        F128 = saved;
    }
    // A changed F159_2 serves this one rebuild, which is why it is put back only after the grid
    // has been made.
    if (F159_2 != F159copy2) {
        F159_2 = F159copy2;
        F159_5 = F159copy5;
    }
}
