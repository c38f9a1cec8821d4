// The free-surface computation: preparation, datum, trace record, pause
// points, relaxation and the choice of the algorithm that moves the levels.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/state/surface_state.h"
#include "engine/flow/kernels/pressure_limiters.h"
#include "engine/solver/concentration.h"
#include "engine/setup/case_files.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/surface/backwater.h"
#include "engine/surface/neighbour_equations.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

// Set when a halt or a refusal ended the job inside the running surface
// computation; the steps after it are not made.
bool jobEnded = false;

double wallClockSeconds() {
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

// The level algorithms read a column's level from its pressure beyond the
// hydrostatic pressure under the present surface: the pressure of the flow
// without the weight of the water. Where the pressure holds the weight (F 181
// 1 to 3), they are shown p + 9810 z for the time of the surface computation,
// taken relative to the last cell as the pressure without the weight is;
// the weight under the new levels is put back afterwards, so the pressure's
// piezometric part is what the levels moved by. Read as it is, the top
// cells' pressure is only the weight of their half heights, and the default
// algorithm and the neighbour equations ran the channel to a flat surface.
class PressureWithoutWeight {
public:
    // The cell weights of the W equation, without soil blocks (the flow's
    // pressureHoldsWeight).
    PressureWithoutWeight() : on_(F236 == 0 && F181 >= 1 && F181 <= 3 && Pres && Cz && NoCells >= 1) {
        if (!on_) return;
        datum_ = Pres[NoCells] + 9810.0 * Cz[NoCells];
        for (int c = 1; c <= NoCells; ++c) Pres[c] += 9810.0 * Cz[c] - datum_;
    }
    ~PressureWithoutWeight() {
        if (!on_ || !Pres || !Cz) return;
        for (int c = 1; c <= NoCells; ++c) Pres[c] -= 9810.0 * Cz[c] - datum_;
    }
    PressureWithoutWeight(const PressureWithoutWeight&) = delete;
    PressureWithoutWeight& operator=(const PressureWithoutWeight&) = delete;

private:
    bool on_;
    double datum_ = 0.0;
};

bool traceLetter() { return F1 == 'C' || F1 == 'D' || F1 == 'E'; }

// Every point of every block with bed columns and no auxiliary role moves by
// the same amount, so that the reference point's level meets GlobZRef.
void shiftWholeSurface() {
    if (!pointInArrays(iPres, jPres)) return;
    const double d = GlobZRef - level(iPres, jPres);
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.noColumns != 0 || block.auxKind != 0) continue;
        const PointRange r = pointRange(block);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                zval[i][j][znumber] += d;
                zval[i][j][znumber + 1] += d;
            }
    }
}

// The first part of the trace record: 13 values, no line end.
void traceFirstPart(int c) {
    const bool every = traceLetter();
    const bool notHundred = F1 == 'J' && std::fabs(std::fmod(static_cast<double>(Iter.load()), 100.0)) > 0.001;
    if (!every && !notHundred) return;
    const double z = pointInArrays(iPres, jPres) ? level(iPres, jPres) : 0.0;
    const double bi1 = countChannels();
    const double dep1 = averagePositiveDepth();
    appendSurfaceTrace("%lf %lf %lf %lf %d %d %d %lf %lf %lf %lf %lf %lf ", stimet(), GlobZRef - z,
                       isCell(c) ? Cz[c] : 0.0, isCell(c) ? Ckdist[c] : 0.0, c, iPres, jPres, z, GlobZRef, GlobPresRef,
                       maxResidual(4), bi1, dep1);
    if (bi1 < 0.1 && F389 < 0 && Iter > 1000) writeAlldata();
}

// The algorithm of F 36 (after F 323 did not hand the work over). False when
// the job ended.
bool moveLevels(int c, int c2) {
    switch (F36) {
        case 3: shiftWholeSurface(); return true;
        case 5:
        case 6: sumSurfaceSources(); return !jobEnded;
        case 30: return computeBackwaterLevels() == 0;
        case 4:
        case 21:
        case 7:
        case 8:
        case 9: return moveLevelsByNeighbourEquations();
        case 10: {
            // The points take the solved level plus their pressure head, so
            // the reference column is solved at the datum less its own head.
            // The datum itself stays: lowering it on every call drained the
            // surface by the head of each call.
            const int b = bottomCell(iPres, jPres);
            assembleAndSolveSurfaceBlock(b, GlobZRef - (isCell(b) ? Pres[b] * HeadFactor : 0.0));
            return !jobEnded;
        }
        default: updateLevelsFromPressureField(c, c2); return !jobEnded;
    }
}

// The median pressures of groups 1 and 2, stored for "timeo". False (with one
// line in "zidido") when a group has no face on a top cell.
bool groupPressures(double& p1, double& p2) {
    p1 = MedianPressure1 = medianGroupPressure(1);
    p2 = MedianPressure2 = medianGroupPressure(2);
    if (std::isfinite(p1) && std::isfinite(p2)) return true;
    zlog("Surface computation: discharge group %d has no face on a top cell; the backwater weight and the "
         "relaxation stay 1\n",
         std::isfinite(p1) ? 2 : 1);
    return false;
}

// The present level drop along the middle line of block 1.
double middleLineDrop() {
    if (NoBlocks < 1) return 0.0;
    const GridBlock& block = Blocks[1];
    const int jm = block.jlast / 2 + 1;
    if (!pointInArrays(block.ifirst - 1, jm) || !pointInArrays(block.ilast, jm)) return 0.0;
    return level(block.ifirst - 1, jm) - level(block.ilast, jm);
}

// The backwater weight and the relaxation factor of F 477. False when F 477 1
// finds the pressure field too far from the backwater levels to move them.
bool setRelaxation() {
    BackwaterFactor = 1.0;
    SurfaceRelaxation = 1.0;
    const bool weight = F343 == 30 && F36 == 4;
    const bool relax = F477 >= 1 && F477 <= 3;
    if (!weight && !relax) return true;
    double p1 = 0.0, p2 = 0.0;
    if (!groupPressures(p1, p2)) return true;
    if (weight) BackwaterFactor = backwaterWeight(BackwaterDrop, p1, p2);
    if (!relax) return true;
    const double f = relaxationFactor(F477, BackwaterDrop, p1, p2, F477 == 2 ? middleLineDrop() : 0.0);
    if (F477 == 1 && F479 > f) return false;
    SurfaceRelaxation = std::min(f, 1.0);
    return true;
}

}  // namespace

void haltSurfaceComputation(int code, const char* status) {
    haltPoint(code, status);
    ErrorBreak = 1;
    setStatusText(status);
    jobEnded = true;
}

void refuseSurfaceStep(const char* what) {
    zlog("Error: %s: the arrays were not made; the surface computation ends\n", what);
    setStatusTextF("%s: arrays missing  ", what);
    ErrorBreak = 1;
    jobEnded = true;
}

bool surfaceJobEnded() { return jobEnded; }

void startSurfaceJob() { jobEnded = false; }

double meanAbsTimesThree() {
    if (!Cpres_res || NoCells < 1) return 0.0;
    double sum = 0.0;
    for (int c = 1; c <= NoCells; ++c) sum += std::fabs(Cpres_res[c]);
    return 3.0 * sum / NoCells;
}

void matchNestedBlockPressure() {
    if (!Cparent || !Pres) return;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.level <= 0) continue;
        const int first = block.cellstart < 1 ? 1 : block.cellstart;
        const int last = block.cellend > NoCells ? NoCells : block.cellend;
        double parents = 0.0, own = 0.0;
        int n = 0;
        for (int c = first; c <= last; ++c) {
            const int p = Cparent[c];
            if (!isCell(p)) continue;
            parents += Pres[p];
            own += Pres[c];
            ++n;
        }
        const double count = n > 0 ? n : 1;
        const double d = parents / count - own / count;
        for (int c = first; c <= last; ++c) Pres[c] += d;
    }
}

void surface() {
    startSurfaceJob();
    noteSurfaceAlgorithmRan();
    if (!zval || !Pres || !Ccellt || NoCells < 1) {
        zlog("Error in surface computation: there is no grid or flow field\n");
        ErrorBreak = 1;
        return;
    }
    const PressureWithoutWeight plainPressure;
    setRoutineText(" Surface ");
    if (F1 == 'P') SurfaceStartTime = wallClockSeconds();
    if (F371 > 0) {
        computeF371Levels();
        if (jobEnded) return;
    }
    if (Ccells) Ccells[0] = 0;
    if (Ccellw) Ccellw[0] = 0;
    if (Ccelln) Ccelln[0] = 0;
    if (Ccelle) Ccelle[0] = 0;
    Pres[0] = 0.0;
    if (Fflux) Fflux[0] = 0.0;
    if (BmeanPressure) BmeanPressure[0] = 0.0;
    ZRef2 = 0.0;
    if (F287 > 0) GroupDepthSum = sumColumnDepthWeighted();
    // Kept for the Froude-weighted equations, which scale their limiter by it.
    if (F427 == 5) PressureResidualLimit = meanAbsTimesThree();
    if (F238 == 4) matchNestedBlockPressure();
    // The column means of the pressure (F 233 6 and 7) and the Froude
    // numbers of the surface algorithms that read them.
    if (F36 == 4 || (F36 >= 7 && F36 <= 9) || ((F233 == 6 || F233 == 7) && BmeanPressure))
        for (int b = 1; b <= NoBlocks; ++b)
            if (Blocks[b].noColumns == 0) computeColumnHydraulics(Blocks[b].firstbedcell, Blocks[b].lastbedcell);
    if (F316 == 8) clampPressure();

    const int s = checkReferenceCell();
    if (s == ReferenceHalted || jobEnded) return;
    int c = bottomCell(iPres, jPres);
    if (c == 0) c = bottomOf(s);
    if (c == 0) {
        // Going on without a reference column would move every level against
        // the pressure of cell 0: this stops as a dry reference does.
        zlog("Error 9 in surface computation, reference cell is zero. iPres=%d, jPres=%d, i=%d\n\n\n", iPres, jPres, s);
        haltDryReference();
        return;
    }
    const int c2 = G6_2 != 0 ? bottomCell(iPres2, jPres2) : 0;

    traceFirstPart(c);
    if (std::isnan(GlobPresRef)) {
        zlog("Stopped after %lf seconds due to NAN value for pressure reference\n\n", stimet());
        haltSurfaceComputation(311, "PauseFlag = 311");
        return;
    }
    pausePoint(311, "Start surface(), PauseFlag == 311");

    // Only the drop is wanted here (for the weight and the relaxation): the
    // levels stay for the algorithm to move.
    if ((F36 == 4 && F343 == 30 && BackwaterDrop < 0) || F477 > 0) {
        if ((F36 == 30 ? computeBackwaterLevels() : computeBackwaterDrop()) != 0) return;
    }
    if (!setRelaxation()) {
        // The surface stays as it is for this call; the trace line is closed
        // so that the next record starts a line of its own.
        if (traceLetter()) appendSurfaceTrace("%lf\n", averagePositiveDepth());
        return;
    }

    if (F323 == 1) {
        surfaceSolver();
        return;
    }
    if (F323 == 2) {
        surface3();
        return;
    }
    if (!moveLevels(c, c2)) return;

    pausePoint(303, "End surface, PauseFlag = 303");
    if (!regridAfterSurfaceChange()) return;
    pausePoint(304, "End surface, PauseFlag = 304");
}
