// The slide movement drivers. `slideMovement` lets the soil of the soil block
// flow as a viscous fluid: the water-flow solver runs on that block alone with
// the slide time step and iteration count, the block's surface follows, and
// the slides may be located again. `slideMovement3` sets the velocities of the
// slide cells directly from each slide's net driving force instead.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/flow/flow.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/slopes/slide_location.h"
#include "engine/solver/parallel/solver_range.h"
#include "engine/setup/result_check.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/case_text.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_jobs.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/surface/surface.h"

namespace {

// The last block whose soilBlock is positive; 0 when there is none.
int slideBlock() {
    int found = 0;
    for (int k = 1; k <= NoBlocks && k <= MaxBlocks; ++k)
        if (Blocks[k].soilBlock > 0) found = k;
    return found;
}

// What the slide flow changes of the block selection and the solver range,
// kept to be put back afterwards: a later water-flow job must compute the
// grid it computed before, not the soil block alone.
struct RangeKept {
    int g25 = 0;
    int g25Flags[G25Capacity + 1] = {};
    int firstCell = 0, lastCell = 0, firstSurface = 0, lastSurface = 0;

    RangeKept() {
        g25 = G25;
        std::copy(G25_3, G25_3 + G25Capacity + 1, g25Flags);
        firstCell = FirstCell;
        lastCell = LastCell;
        firstSurface = FirstSurface;
        lastSurface = LastSurface;
    }
    // Without sediment the slide flow selected its block through G 25, and
    // the solve and the surface update after it set the range from that
    // selection (on a grid the update may have rebuilt): the range is formed
    // again from the user's selection on the grid as it now is.
    void restore() const {
        if (FlagTSC == 0) {
            G25 = g25;
            std::copy(g25Flags, g25Flags + G25Capacity + 1, G25_3);
            setSolverRange();
        } else {
            FirstCell = firstCell;
            LastCell = lastCell;
            FirstSurface = firstSurface;
            LastSurface = lastSurface;
        }
    }
};

}  // namespace

void slideMovement() {
    const double t0 = wallSeconds();
    setRoutineText("Slide movement");
    const int sb = slideBlock();
    if (sb == 0) {
        zlog("Error: Tried to compute sand slide in block %d, which is not prepared for slides\n\n", 0);
        ErrorBreak = 1;
        return;
    }
    const double keptTime = stimet(), keptStep = F17;
    const int keptInner = F33_2;
    if (F326_2 > 0) {
        F33_2 = F326_2;
        F17 = F326;
    }
    const RangeKept kept;
    if (FlagTSC == 0) {
        G25 = std::min(sb, G25Capacity);
        G25_3[1] = 0;
        if (sb <= G25Capacity) G25_3[sb] = 1;
    } else {
        setSlideSubgridRange();
    }

    SlideSubgrid = 1;
    runJobs().WaterSolve();
    const double t1 = wallSeconds();
    surface_tfs(0, sb);
    const double t2 = wallSeconds();
    SlideSubgrid = 0;
    double t3 = t2, t4 = t2;
    if (F289 == 4) {
        if (F262 == 2) runJobs().Groundwater();
        t3 = wallSeconds();
        runJobs().ComputeSlideLocation();
        t4 = wallSeconds();
    }

    // The slide step does not advance the model time.
    F17 = keptStep;
    F33_2 = keptInner;
    setStimet(keptTime);
    kept.restore();

    if (F1 == 'P')
        zlog("Slides time: WaterSolve: %lf, SurfceTFS: %lf, Groundwater: %lf, SlideLocation: %lf seconds\n", t1 - t0,
             t2 - t1, t3 - t2, t4 - t3);
    if (ErrorBreak == 1) {
        std::snprintf(WrittenFrom, WrittenFromSize, "%s", "Written from morphology due to error");
        runJobs().writeOutputFiles();
        return;
    }
    setRoutineText("End slide movement");
}

void slideMovement3() {
    const int sb = slideBlock();
    if (sb == 0) {
        zlogOnce("slide movement 3",
                 "Error: Tried to compute sand slide in block %d, which is not prepared for slides\n\n", 0);
        return;
    }
    constexpr int Capacity = SlideTableSize - 1;
    for (int k = 0; k < 1000 && k < Capacity && SlideLabel[k] > 0; ++k)
        SlideGravityX[k] = SlideGravityY[k] = SlideGroundwX[k] = SlideGroundwY[k] = 0.0;

    if (F262 == 2) runJobs().Groundwater();
    runJobs().ComputeSlideLocation();
    runJobs().Unstructure();
    // A grid whose metrics could not be made has nothing to move.
    if (metric() == MetricStopped) return;
    BedMake();
    if (!checkRegeneration("the slide regeneration")) return;

    const GridBlock& block = Blocks[sb];
    if (!Cxvel || !Cyvel || !Czvel || !SlideNo || !Bcell) return;
    for (int c = std::max(block.cellstart, 1); c <= std::min(block.cellend, NoCells); ++c)
        Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;

    const double infinity = std::numeric_limits<double>::infinity();
    // Velocity from a force term: without a slide viscosity the velocity is
    // only bounded by the limit, in the direction of the force.
    auto velocity = [&](double term) {
        if (term == 0.0) return 0.0;
        if (F236_2 > 0.0) return term / F236_2;
        return term > 0.0 ? infinity : -infinity;
    };
    auto inBlock = [&](int c) { return c >= block.cellstart && c <= block.cellend && c >= 1 && c <= NoCells; };
    for (int k = 0; k < Capacity && SlideLabel[k] > 0; ++k) {
        const double fx = SlideGravityX[k] + SlideGroundwX[k], fy = SlideGravityY[k] + SlideGroundwY[k];
        const double F = std::hypot(fx, fy), R = SlideFriction[k] + SlideCohesion[k];
        const double share = std::max(0.0, (F - R) / (F + 1e-20));
        const double nx = fx * share, ny = fy * share;
        const int label = SlideLabel[k];
        const int lc = label <= NoBedCells ? Bcell[label] : 0;
        const double reach = lc > 0 ? std::min({Cidist[lc], Cjdist[lc], SlideThickness[k]}) : SlideThickness[k];
        // A steady step has no time step to move in: no velocity limit then.
        const double vmax = F17 > 0.0 ? reach / F17 : infinity;
        const double h = SlideThickness[k];
        for (int b = std::max(block.firstbedcell, 1); b <= std::min(block.lastbedcell, NoBedCells); ++b) {
            if (SlideNo[b] != label) continue;
            const int c = Bcell[b];
            if (c < 1) continue;
            const int cu = inBlock(Ccellt[c]) ? Ccellt[c] : c;
            const int e = Csurfe[cu], w = Csurfw[cu], s = Csurfs[cu], n = Csurfn[cu];
            const double u = std::clamp(
                velocity(-0.5 * ((FnormX[e] + FnormX[w]) * nx + (FnormX[s] + FnormX[n]) * ny) * h), -vmax, vmax);
            const double v = std::clamp(
                velocity(-0.5 * ((FnormY[e] + FnormY[w]) * nx + (FnormY[s] + FnormY[n]) * ny) * h), -vmax, vmax);
            // Neither a viscosity nor a time step: nothing sets a speed.
            Cxvel[cu] = std::isfinite(u) ? u : 0.0;
            Cyvel[cu] = std::isfinite(v) ? v : 0.0;
            const int f = Csurfb[cu];
            Czvel[cu] = -0.5 * (FnormX[f] * Cxvel[cu] + FnormY[f] * Cyvel[cu]);
        }
    }

    // The face fluxes of these velocities alone, without the pressure term.
    const double keptF21 = F21;
    F21 = 0.0;
    computeSurfaceFluxes(block.firstsurface, block.lastsurface);
    F21 = keptF21;
    surface_tfs(0, sb);
}
