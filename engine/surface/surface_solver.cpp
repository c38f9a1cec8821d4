// The compact free-surface stage (F 323 1, and the groundwater computation):
// one choice by F 36 of how the levels move, then the regeneration.
#include <chrono>

#include "engine/flow/kernels/solve_timing.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/state/water_flow.h"
#include "engine/surface/backwater.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {


// F 36 3: the whole surface moves by one constant so that the reference point
// meets the datum, or with F 236 becomes flat at the datum.
void shiftOrFlatten() {
    if (!pointInArrays(iPres, jPres)) return;
    const double d = GlobZRef - level(iPres, jPres);
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.noColumns != 0 || block.auxKind != 0 || block.soilBlock != 0) continue;
        const PointRange r = pointRange(block);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) setLevelBoth(i, j, F236 != 0 ? GlobZRef : level(i, j) + d);
    }
}

void zeroSolution(int first, int last) {
    for (int c = first < 0 ? 0 : first; c <= last && c <= NoCells; ++c) Cf[c] = 0.0;
}

bool debugLetter() { return F1 == 'D' || F1 == 'E'; }

// A row of the assembled system is held at a level (the reference column, an
// outflow group, a rating curve).
bool hasFixedRow() {
    bool fixed = false;
    forEachMovedColumn([&](int, int, int b) { fixed = fixed || Cap[b] >= 1e15; });
    return fixed;
}

// Solves the assembled system; false when the job ended on the way.
bool solve(int mode) {
    settleSingularSurfaceRows();
    solveSurfaceBlock(mode);
    return !surfaceJobEnded();
}

// The algorithm of F 36; false when the job ended.
bool moveLevels() {
    switch (F36) {
        case 3: shiftOrFlatten(); return true;
        case 5:
        case 6: sumSurfaceSources(); return !surfaceJobEnded();
        case 30: return computeBackwaterLevels() == 0;
        case 4:
            assembleSurfaceEquation4();
            zeroSolution(0, NoCells);
            if (!solve(4)) return false;
            if (debugLetter()) warnStrangeSurfaceValues(5);
            Cf[0] = 0.0;
            surfaceUpdate();
            return true;
        case 8:
            assembleSurfaceEquation8();
            zeroSolution(FirstCell, LastCell);
            if (!solve(8)) return false;
            if (F1 == 'E') warnStrangeSurfaceValues(6);
            Cf[0] = 0.0;
            surfaceUpdate();
            return true;
        case 9:
            assembleSurfaceEquation9();
            if (F322_2 == 1) addColumnFluxDifference();
            setReferenceLevel();
            if (NoRatingCurves > 0) setRatingCurveLevels();
            settleSingularSurfaceRows();
            setRoutineText("Surface block solver");
            stampWaterSolveTime(28);
            if (F343 == 1) coarsenSurfaceBlock();
            // The side couplings across the flow are floored at a velocity of
            // 0.0001 m/s, which makes them some 1e4 times stiffer than those
            // along it: the point iterations then change each level so little
            // that they stop at once and the levels stay where they start. The
            // line-sum correction along i carries the discharge down the river
            // first, so it runs unless the multigrid line solve is chosen. It
            // needs a level to carry from: a fixed row or the time term.
            if (F343 == 2 || (F343 == 0 && (F322 > 0 || hasFixedRow()))) sweepSurfaceTdmaI();
            if (surfaceJobEnded()) return false;
            stampWaterSolveTime(29);
            setRoutineText("Surface solver");
            solveSurfaceBlock(F351 != 0 ? 43 : 4);
            if (surfaceJobEnded()) return false;
            stampWaterSolveTime(30);
            setRoutineText("End surface solver");
            if (debugLetter()) warnStrangeSurfaceValues(1);
            Cf[0] = 0.0;
            surfaceUpdate();
            return true;
        case 10: {
            // The reference column is solved at the datum less its own
            // pressure head (the points add it back); the datum stays.
            const int b = bottomCell(iPres, jPres);
            assembleAndSolveSurfaceBlock(b, GlobZRef - (b ? Pres[b] * HeadFactor : 0.0));
            return !surfaceJobEnded();
        }
        case 7:
            assembleSurfaceEquation7();
            setReferenceLevel();
            zeroSolution(FirstCell, LastCell);
            if (!solve(F351 != 0 ? 83 : 8)) return false;
            if (F1 == 'E') warnStrangeSurfaceValues(7);
            Cf[0] = 0.0;
            if (F282 == 0)
                surfaceUpdate();
            else
                surfaceUpdateUpwind();
            if (F229 != 0) raiseEdgeLevels();
            if (F271 == 3 || F271 == 4) copyColumnSurfaceValues();
            return true;
        case 0:
        case 2: updateLevelsFromPressure(); return true;
        default: return true;
    }
}


}  // namespace

void surfaceSolver() {
    startSurfaceJob();
    if (!zval || !Pres || !Cf || !Cap || !Ccellt || NoCells < 1) {
        zlog("Error in the surface solver stage: there is no grid or flow field\n");
        ErrorBreak = 1;
        return;
    }
    if ((F36 == 7 || F36 == 8) && !eightNeighbourArrays()) {
        refuseSurfaceStep("The eight-neighbour surface equations (F 36 7 and 8, diagonal coefficients)");
        return;
    }
    // Called before any surface computation set the datum (the groundwater
    // computation may): every level would be moved towards -1e20.
    if (GlobZRef < -1e10) {
        const int s = checkReferenceCell();
        if (s == ReferenceHalted || surfaceJobEnded()) return;
    }
    if (!moveLevels()) return;
    if (!regridAfterSurfaceChange()) return;
    if (F1 == 'P') {
        const double spent = systemSeconds() - SurfaceStartTime;
        zlog("Surface genereation time: %lf seconds at %lf seconds\n", spent, steadySeconds() - OmpTimes[0]);
        SurfaceTimeTotal += spent;
    }
    setRoutineText("End Surface ");
}
