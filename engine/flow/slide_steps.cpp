// The slide routines of the water-flow drivers: the column form of the
// slide-stability ratio and the slide plane it smooths, the reduced time step
// while the solver range lies beyond block 1, the drag of the soil block on
// the water above it and the velocity limit on the slide columns. They run in
// the engine thread.
#include <algorithm>
#include <cmath>

#include "engine/flow/flow.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/water_flow.h"

namespace {

bool isCellNumber(int c) { return c > 0 && c <= NoCells; }

// The cell above x inside f..l, 0 when x is the top cell of its column there.
int cellAboveIn(int x, int f, int l) {
    const int t = Ccellt[x];
    return t >= f && t <= l ? t : 0;
}

int cellBelowIn(int x, int f, int l) {
    const int b = Ccellb[x];
    return b >= f && b <= l ? b : 0;
}

double slideRatio(int x, int top) {
    const double z = Cz[x];
    const int w = Ccellw[top], e = Ccelle[top];
    const bool hasW = isCellNumber(w), hasE = isCellNumber(e);
    double o = 0.0;
    if (hasW && hasE)
        o = columnPressureAbove(w, z) - columnPressureAbove(e, z);
    else if (hasW)
        o = 2.0 * (columnPressureAbove(w, z) - columnPressureAbove(top, z));
    else if (hasE)
        o = 2.0 * (columnPressureAbove(top, z) - columnPressureAbove(e, z));
    const double fz = FvecZ[Csurfb[x]];
    const double drive = fz != 0.0 ? std::fabs(o) * Cjdist[x] / fz : 0.0;
    // A steady run has no inertia term: dividing by its zero time step would
    // make every ratio infinite.
    const double inertia = F17 > 1e-8 && Cxvel_old ? 2.0 * Cxvel_old[x] * Ckdist[x] * 1000.0 / F17 : 0.0;
    return (drive + inertia) / (Pres[x] * F236_4 + F236_3 + 1e-20);
}

}  // namespace

double columnPressureAbove(int cell, double z) {
    double sum = 0.0;
    for (int x = cell; isCellNumber(x); x = Ccellb[x]) {
        const double c = Cz[x], d = Ckdist[x];
        if (c - d > W1_3) {
            sum += Pres[x] * 2.0 * d;
        } else if (c + d > W1_3) {
            // Only the part of the cell above z counts, and never more than
            // the whole cell nor less than none of it.
            sum += Pres[x] * std::clamp(c + d - z, 0.0, 2.0 * d);
        } else {
            break;
        }
    }
    return sum;
}

void slopeFailureRatioColumns(int block) {
    if (block < 1 || block > NoBlocks || !CslideRatio || !CslideState || !Pres) return;
    const int f = Blocks[block].cellstart, l = std::min(Blocks[block].cellend, NoCells);
    if (f < 1 || l < f) return;
    CslideState[0] = 0;

    for (int top = f; top <= l; ++top) {
        if (cellAboveIn(top, f, l) != 0) continue;
        for (int x = top; x != 0; x = cellBelowIn(x, f, l)) CslideRatio[x] = slideRatio(x, top);
    }

    auto planeAt = [](int x) { return SlideBedLevel && Cbedcell ? SlideBedLevel[Cbedcell[x]] : 0.0; };
    for (int top = f; top <= l; ++top) {
        if (cellAboveIn(top, f, l) != 0) continue;
        for (int x = top; x != 0; x = cellBelowIn(x, f, l)) {
            const double e = CslideRatio[x];
            if (!isCellNumber(Ccellb[x])) {
                CslideState[x] = 0;
            } else if (e > 1.1) {
                if (x == top || (x + 1 <= NoCells && Cz[x + 1] > planeAt(x)))
                    CslideState[x] += static_cast<int>(e);
            } else if (e < 0.9) {
                CslideState[x] -= 1;
            }
        }
    }

    // A sliding cell carries the cells above it.
    for (int bottom = f; bottom <= l; ++bottom) {
        if (cellBelowIn(bottom, f, l) != 0) continue;
        for (int x = cellAboveIn(bottom, f, l); x != 0; x = cellAboveIn(x, f, l))
            if (CslideState[x] <= 1 && CslideState[x - 1] > 1) CslideState[x] = 2;
    }

    if (!SlideBedLevel || !Cbedcell) return;
    CslideState[0] = 0;
    for (int x = f; x <= l; ++x) {
        if (CslideState[x] > 1) continue;
        const int b = Cbedcell[x];
        const int t = cellAboveIn(x, f, l);
        if (t == 0)
            SlideBedLevel[b] = 0.1 * (Cz[x] + Ckdist[x]) + 0.9 * SlideBedLevel[b];
        else if (CslideState[t] > 0)
            SlideBedLevel[b] = 0.05 * (Cz[x] + Cz[t]) + 0.9 * SlideBedLevel[b];
    }

    const int first = Cbedcell[f], last = Cbedcell[l];
    for (int j = first + 1; j <= last - 1; ++j)
        SlideBedLevel[j] = std::min(SlideBedLevel[j], std::max(SlideBedLevel[j - 1], SlideBedLevel[j + 1]));
    for (int j = first + 1; j <= last - 1; ++j)
        SlideBedLevel[j] = std::max(SlideBedLevel[j], std::min(SlideBedLevel[j - 1], SlideBedLevel[j + 1]) -
                                                          2.0 * Ckdist[Bcell[j]]);
    for (int x = f; x <= l; ++x) {
        const double plane = SlideBedLevel[Cbedcell[x]];
        if (Cz[x] > plane && CslideState[x] <= 1) CslideState[x] += 1;
        if (Cz[x] < plane && CslideState[x] > 0) CslideState[x] -= 1;
    }
}

void slideTimeStep() {
    if (SlideKeptTimeStep < 0.0) SlideKeptTimeStep = F17;
    F17 = NoBlocks >= 1 && FirstCell > Blocks[1].cellend ? 0.1 * SlideKeptTimeStep : SlideKeptTimeStep;
}

void slideBlockDrag() {
    int soil = 0;
    for (int k = 1; k <= NoBlocks; ++k)
        if (Blocks[k].soilBlock == 1) soil = k;
    if (soil == 0 || Blocks[soil].lastbedcell <= 0 || !Bcell) return;
    for (int b = std::max(1, Blocks[soil].firstbedcell); b <= std::min(Blocks[soil].lastbedcell, NoBedCells); ++b) {
        if (!isCellNumber(Bcell[b])) continue;
        const int x = Ccellt[Bcell[b]];
        if (isCellNumber(x)) Cap[x] += Farea[Csurfb[x]] * F338 / Ckdist[x];
    }
}

void limitSlideVelocities() {
    if (NoBlocks < 2 || !SlideNo || !SlideBedLevel || !Bcell || F17 <= 0.0) return;
    const GridBlock& block = Blocks[2];
    for (int b = std::max(1, block.firstbedcell); b <= std::min(block.lastbedcell, NoBedCells); ++b) {
        const int c = Bcell[b];
        if (SlideNo[b] <= 0 || !isCellNumber(c)) continue;
        int t = c;
        while (isCellNumber(Ccellt[t])) t = Ccellt[t];
        const double l0 = std::min(Cidist[c], Cjdist[c]);
        const double depth = Cz[t] + Ckdist[t] - SlideBedLevel[b];
        const double length = Ckdist[t] <= depth ? std::min(l0, depth) : std::min(l0, Ckdist[t]);
        const double vmax = std::fabs(length) / F17;
        for (int x = c; isCellNumber(x); x = Ccellt[x]) {
            Cxvel[x] = std::clamp(Cxvel[x], -vmax, vmax);
            Cyvel[x] = std::clamp(Cyvel[x], -vmax, vmax);
            Czvel[x] = std::clamp(Czvel[x], -vmax, vmax);
        }
    }
}
