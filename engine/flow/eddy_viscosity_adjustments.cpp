// Optional increases and factors of the eddy viscosities, and the viscosity
// of sliding soil blocks.
#include "engine/flow/eddy_viscosity_adjustments.h"

#include <algorithm>
#include <cmath>

#include "engine/solver/concentration.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/option_marks.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"

namespace {

// The adjustments guarded by this leave the viscosity alone while an equation outside EquationU to
// EquationW is being solved.
bool momentum() { return Equation >= EquationU && Equation <= EquationW; }
// Factors within 1 percent of 1 change nothing.
bool changes(double f) { return f > 1.01 || f < 0.99; }
double speed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Follows the downward links until link 0, which marks the bottom. The cap of NoCells steps ends
// the walk even if the links form a ring. c must already be a valid cell, since it is used as an
// index before any check.
int bottomOf(int c) {
    for (int steps = 0; Ccellb[c] != 0 && steps < NoCells; ++steps) c = Ccellb[c];
    return c;
}

// Calls visit(c) for c0 and every cell above it.
template <class Visit>
void forColumn(int c0, Visit visit) {
    // Link 0 at the top ends the walk, and an invalid c0 gives no visit at all, so callers need
    // not check it first.
    for (int c = c0, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) visit(c);
}

// Runs op(c0, b) for every bottom cell c0 of the range, b its bed column.
template <class Op>
void forBottomCells(int first, int last, Op op) {
    // A column belongs to the range that holds its bottom cell. One whose bottom lies before
    // `first` is skipped, while one that starts inside is handled whole, even above `last`.
    // Without Cbedcell, b is 0, which validBed rejects.
    for (int c = first; c <= last; ++c)
        if (Ccellb[c] == 0) op(c, Cbedcell ? Cbedcell[c] : 0);
}

// Each cell counts once whatever its height: speeds of 1 and 3 give 2, even if one cell is much
// thicker.
double meanColumnSpeed(int c0) {
    double sum = 0.0;
    int n = 0;
    forColumn(c0, [&](int c) {
        sum += speed(c);
        ++n;
    });
    return n ? sum / n : 0.0;
}

bool validBed(int b) { return b >= 1 && b <= NoBedCells; }

void cornerColumns(int first, int last) {
    forBottomCells(first, last, [](int c0, int) {
        // A corner lacks a neighbour (link 0) in both horizontal directions; a plain side wall has
        // only one such end. The test is made at the bottom cell and decides for the whole column.
        const bool endI = Ccelle[c0] == 0 || Ccellw[c0] == 0;
        const bool endJ = Ccelln[c0] == 0 || Ccells[c0] == 0;
        if (endI && endJ) forColumn(c0, [](int c) { CnutH[c] *= F440; });
    });
}

void bedFormFactor(int first, int last) {
    // Each cell takes the factor of its own column, also in a range that
    // starts above a bottom cell.
    int column = -1;
    double g = 1.0;
    for (int c = first; c <= last; ++c) {
        const int c0 = bottomOf(c);
        if (c0 != column) {
            // Neighbouring cells of the same column reuse g. The start value -1 matches no cell,
            // so the first cell computes its own.
            column = c0;
            const int b = Cbedcell[c0];
            // The floor of 1 means the factor can only increase the viscosity. With F290 = 10, a
            // height of 0.2 and a depth of 1 the factor is 2; with F290 = 3 the product is 0.6 and
            // the factor stays 1. The tiny addend avoids dividing by a zero depth.
            g = validBed(b) ? std::max(1.0, F290 * BbedformHeight[b] / (ColumnDepth[b] + 1e-20)) : 1.0;
            if (g > 1.0) markOptionActed(OptionEffect::EddyFactor290);
        }
        CnutV[c] *= g;
    }
}

void bedFormViscosity(int first, int last) {
    const double w = F281_2;
    const bool froude = BFroude && BbedformHeight && ColumnDepth;
    // Cases 3 to 6 add nothing while SlideSubgrid is set.
    const bool free = SlideSubgrid == 0;
    // One addition is formed per column, from bed values and the bottom cell, and then given
    // equally to each cell of it. Missing arrays leave the addition at 0.
    forBottomCells(first, last, [&](int c0, int b) {
        if (!validBed(b)) return;
        const double h = ColumnDepth ? ColumnDepth[b] : 0.0;
        const double D = BbedformHeight ? BbedformHeight[b] : 0.0;
        const double Fr = BFroude ? BFroude[b] : 0.0;
        const double kb = Ckdist[c0];
        double add = 0.0;
        bool both = false;
        switch (F281) {
        case 1:
            // Fr times sqrt(9.81 h) turns the Froude number back into a speed. With D = 0.2, h =
            // 1, Fr = 0.3, kb = 0.1 and w = 1 the addition is about 1.34.
            if (froude && momentum() && h > 0.0) add = D * 1000.0 * std::sqrt(9.81 * h) * Fr * kb / (14.0 * h) * w;
            break;
        case 2:
            // Here kb divides instead of multiplying, hence the extra test that it is positive.
            // This case acts for the turbulence equations as well.
            if (froude && h > 0.0 && kb > 0.0) add = D * 1000.0 * std::sqrt(9.81 * h) * Fr / (28.8 * h * kb) * w;
            both = true;
            break;
        case 3:
            if (froude && free && h > 0.0) add = w * 1000.0 * D * std::sqrt(9.81 * h) * Fr;
            both = true;
            break;
        case 4:
            if (BbedformHeight && free && momentum()) add = w * 1000.0 * D * meanColumnSpeed(c0);
            break;
        case 5:
            if (ColumnDepth && free && momentum()) add = w * 1000.0 * 0.5 * h * meanColumnSpeed(c0);
            break;
        case 6:
            if (ColumnDepth && free) {
                add = w * 1000.0 * 0.5 * h * meanColumnSpeed(c0);
                // 0.7692 is 1/1.3, the same reduction the epsilon equation applies to its own
                // diffusivity, so the addition stays in proportion.
                if (Equation == EquationEpsilon) add *= 0.7692;
            }
            break;
        default: return;
        }
        if (add == 0.0) return;
        forColumn(c0, [&](int c) {
            CnutV[c] += add;
            if (both) CnutH[c] += add;
        });
    });
}

void velocityViscosity(int first, int last) {
    const double C = F144_2;
    if (F144 == 2 || F144 == 4) {
        forBottomCells(first, last, [&](int c0, int) {
            const int f = Csurfb[c0];
            // The area test is written negated so that a value that is not a number is skipped
            // too.
            if (f < 1 || f > NoSurfaces || !(Farea[f] > 0.0)) return;
            // Only the bottom cell receives this. C = 0.1, an area of 25 and a speed of 2 give
            // 0.04.
            const double add = C / std::sqrt(Farea[f]) * speed(c0);
            CnutH[c0] += add;
            if (F144 == 4) CnutV[c0] += add;
        });
    } else if (F144 == 7 || (F144 == 8 && BFroude)) {
        for (int c = first; c <= last; ++c) {
            // Twice Ckdist is the cell height, so thick or fast cells get more: C = 0.01, Ckdist =
            // 0.25 and speed 2 give 10.
            double a = 2.0 * C * Ckdist[c] * 1000.0 * speed(c);
            if (F144 == 8) {
                const int b = Cbedcell[c];
                // Fades the addition in with the Froude number: nothing up to 0.2, half at 0.4
                // (the root of 0.25), all of it from 1 on. A cell without a valid bed column
                // counts as 0 and gets nothing.
                const double fr = std::clamp(validBed(b) ? BFroude[b] : 0.0, 0.2, 1.0);
                a *= std::sqrt((fr - 0.2) / 0.8);
            }
            CnutH[c] += a;
            CnutV[c] += a;
        }
    }
}

void nearBed(int first, int last) {
    const double v = F189_2;
    // Option 14 acts on exactly the cells of the range, whereas 12 and 13 below work up from the
    // bed through whole columns.
    if (F189 == 14) {
        for (int c = first; c <= last; ++c) {
            CnutH[c] += v;
            CnutV[c] += v;
        }
        return;
    }
    if ((F189 != 12 && F189 != 13) || !BbedformHeight) return;
    forBottomCells(first, last, [&](int c0, int b) {
        if (!validBed(b)) return;
        const double D = BbedformHeight[b];
        double s = 0.0;
        for (int c = c0, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
            // s is the height of the cell's underside, so the test is on its centre. With D = 0.4
            // and cells 0.2 high, the centres at 0.1 and 0.3 are changed and the one at 0.5 ends
            // the walk.
            if (s + Ckdist[c] > D) break;
            if (F189 == 12) {
                CnutH[c] *= v;
                CnutV[c] *= v;
            } else {
                CnutH[c] += v;
                CnutV[c] += v;
            }
            s += 2.0 * Ckdist[c];
        }
    });
}

// The viscosity V of soil block k.
double slideValue(const GridBlock& blk) {
    // A positive F236_2 is the viscosity itself; otherwise it is computed from the block's
    // geometry, velocities and water level.
    if (F236_2 > 0.0) return F236_2;
    const int cells = blk.cellend - blk.cellstart + 1;
    const int columns = blk.lastbedcell - blk.firstbedcell + 1;
    // One cell per column leaves no second cell to take the values below from.
    if (cells == columns) return 1e7;
    int n = 0;
    double sK = 0.0, sU = 0.0, T = 0.0, S = 0.0;
    for (int b = std::max(blk.firstbedcell, 1); b <= std::min(blk.lastbedcell, NoBedCells); ++b) {
        const int c0 = Bcell[b];
        if (!isCell(c0)) continue;
        // Thickness, velocity and surface face are taken from the second cell up; columns without
        // one do not count in n.
        const int c1 = Ccellt[c0];
        if (!isCell(c1)) continue;
        ++n;
        sK += Ckdist[c1];
        sU += std::fabs(Cxvel[c1]);
        double H = 0.0;
        forColumn(c1, [&](int c) { H += Ckdist[c]; });
        H *= 2.0;
        // Without a groundwater computation the soil is taken as saturated.
        const double d = (GroundwaterLevel && SlideBedLevel) ? std::max(0.0, SlideBedLevel[b] - GroundwaterLevel[b]) : 0.0;
        const double s = std::max(0.0, H - d);
        const int f = Csurfb[c1];
        const double a = (f >= 1 && f <= NoSurfaces) ? FvecZ[f] : 0.0;
        T += ((0.825 * s + 1.36 * d) * 9810.0 * F236_4 + F236_3) * a;
        S += a * 9810.0 * (1.825 * s + 1.36 * d);
    }
    // F236_2 is zero or negative here, so its magnitude serves as the fallback when no column
    // could be used.
    if (n == 0) return std::fabs(F236_2);
    // Thickness and velocity enter as means over the n columns, T and S as sums. The small addends
    // keep both divisors from vanishing: for a block at rest with F334 not above SlideSf[0], only
    // 1e-8 is left and the value becomes very large.
    return (sK / n) * T / (sU / n + std::max(0.0, F334 - SlideSf[0]) * F17 * T / (S + 1e-8) + 1e-8) + F338;
}

}  // namespace

// Must be kept in step with applyEddyViscosityAdjustments: a step added there without its
// condition here would be reported as inactive. A false answer only means a step may act, since
// missing arrays can still stop it.
bool eddyViscosityAdjustmentsChangeNothing() {
    // Each condition is the negation of one step below being taken; the
    // depth and Froude update goes with the options that read them.
    if (F14 > 0.001 || changes(F149) || changes(F149_2)) return false;
    if (F544 < 0.99 || (F544 > 1.01 && momentum())) return false;
    if (F544_2 < 0.99 || (F544_2 > 1.01 && momentum())) return false;
    if (momentum() && F548 >= 1 && F548 <= 3) return false;
    if (F440 > 1e-20) return false;
    if (F290 > 1e-10 && momentum()) return false;
    if (F281 >= 1 && F281 <= 6) return false;
    if (F144 == 2 || F144 == 4 || F144 == 7 || F144 == 8) return false;
    if (Equation <= EquationEpsilon && (F189 == 12 || F189 == 13 || F189 == 14)) return false;
    return true;
}

// The order matters, as each step works on the result of the previous one: viscosity 2 with F14 =
// 1 and F149 = 3 gives (2 + 1) * 3 = 9, while later additions escape that factor. A second call on
// the same cells would apply everything again.
void applyEddyViscosityAdjustments(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    if (last < first) return;

    if (F14 > 0.001)
        for (int c = first; c <= last; ++c) {
            CnutH[c] += F14;
            CnutV[c] += F14;
        }
    if (changes(F149))
        for (int c = first; c <= last; ++c) CnutV[c] *= F149;
    if (changes(F149_2))
        for (int c = first; c <= last; ++c) CnutH[c] *= F149_2;
    // A reduction holds for every equation, an increase only for the momentum equations: 0.5 also
    // halves the value for k, 2 does not double it.
    if (F544 < 0.99 || (F544 > 1.01 && momentum()))
        for (int c = first; c <= last; ++c) CnutV[c] *= F544;
    if (F544_2 < 0.99 || (F544_2 > 1.01 && momentum()))
        for (int c = first; c <= last; ++c) CnutH[c] *= F544_2;
    // Bed columns count from 1, so element 0 is free to serve as the switch for the whole array.
    if (momentum() && F548 >= 1 && F548 <= 3 && CthinNeighbour && CthinNeighbour[0] == 1 && Cbedcell) {
        const double factor = F548 == 1 ? 100.0 : F548 == 2 ? 20.0 : 5.0;
        for (int c = first; c <= last; ++c) {
            const int b = Cbedcell[c];
            if (validBed(b) && CthinNeighbour[b] > 0) CnutV[c] *= factor;
        }
    }
    if (F440 > 1e-20) cornerColumns(first, last);

    const bool formFactor = F290 > 1e-10 && momentum() && ColumnDepth && BbedformHeight && Cbedcell;
    // Case 4 is absent because it uses only the bed form height and the velocities.
    const bool readsDepth = F281 == 1 || F281 == 2 || F281 == 3 || F281 == 5 || F281 == 6;
    // Depth and Froude number are otherwise filled only by the surface and
    // sediment steps: a water-flow run would read zeros.
    if ((formFactor || readsDepth) && Cbedcell && (ColumnDepth || BFroude)) {
        // A serial range may start above its column's bottom cell; the
        // factor of those cells is taken from their column too.
        if (Ccellb[first] != 0 && validBed(Cbedcell[first])) updateColumnDepthAndFroude(Cbedcell[first]);
        // Has to run before the two bed form steps below, which read the refreshed values.
        forBottomCells(first, last, [](int, int b) {
            if (validBed(b)) updateColumnDepthAndFroude(b);
        });
    }
    if (formFactor) bedFormFactor(first, last);
    if (F281 >= 1 && F281 <= 6 && Cbedcell) bedFormViscosity(first, last);
    if (F144 == 2 || F144 == 4 || F144 == 7 || (F144 == 8 && Cbedcell)) velocityViscosity(first, last);
    if (Equation <= EquationEpsilon && Cbedcell) nearBed(first, last);
}

bool slideViscosityApplies() { return F236 > 0 && CnutH && CnutV && Bcell; }

void applySlideViscosity() {
    if (!slideViscosityApplies()) return;
    for (int k = 1; k <= std::min(NoBlocks, MaxBlocks); ++k) {
        const GridBlock& blk = Blocks[k];
        if (blk.soilBlock != 1) continue;
        // Found before the block's cells are written; it does not depend on the viscosity they
        // hold.
        const double V = slideValue(blk);
        for (int b = std::max(blk.firstbedcell, 1); b <= std::min(blk.lastbedcell, NoBedCells); ++b) {
            const int c0 = Bcell[b];
            int level = 0;
            forColumn(c0, [&](int c) {
                // Replaces whatever the cells held, earlier adjustments included. The two lowest
                // cells get V and those above ten times as much: V = 50 gives 50, 50, 500, 500
                // from the bed up.
                CnutH[c] = CnutV[c] = level < 2 ? V : 10.0 * V;
                ++level;
            });
        }
        // The near-bed option acts on the slide value too, as it follows it.
        if (Equation <= EquationEpsilon && Cbedcell) nearBed(blk.cellstart, blk.cellend);
    }
}
