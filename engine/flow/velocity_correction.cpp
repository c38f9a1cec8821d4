// Correction of the cell velocities from the gradient of the pressure
// correction p' (Cf), in the variants of F 157.
#include <algorithm>
#include <cmath>

#include "engine/flow/pressure_correction.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"

namespace {

// Cell indices of the six neighbours. Real cells are numbered from 1, and 0 stands for no
// neighbour, which the tests below rely on.
struct Neighbours {
    int e, w, n, s, t, b;
};

[[gnu::always_inline]] inline Neighbours neighboursOf(int c) {
    return {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c], Ccellt[c], Ccellb[c]};
}

// Central difference, or one-sided where one neighbour is missing; 0 when
// both are.
[[gnu::always_inline]] inline double difference(int c, int plus, int minus) {
    // The result is a change per index step, so the central form halves a span of two cells. With
    // 4 at plus, 1 at c and 0 at minus it gives 2; without minus it gives 3.
    const double* p = Cf;
    if (plus >= 1 && minus >= 1) return (p[plus] - p[minus]) / 2.0;
    if (plus >= 1) return p[plus] - p[c];
    if (minus >= 1) return p[c] - p[minus];
    return 0.0;
}

bool singleLayer(int c) { return Ccellb[c] == 0 && Ccellt[c] == 0; }

bool allSides(const Neighbours& nb) { return nb.e >= 1 && nb.w >= 1 && nb.n >= 1 && nb.s >= 1; }

// True when a single-layer cell lacks a neighbour in both horizontal directions, for example no n
// and no e. Lacking both n and s but having e and w does not count.
bool cornerCell(int c, const Neighbours& nb) {
    return singleLayer(c) && (nb.n == 0 || nb.s == 0) && (nb.e == 0 || nb.w == 0);
}

int sideCount(int c) { return (Ccelle[c] > 0) + (Ccellw[c] > 0) + (Ccelln[c] > 0) + (Ccells[c] > 0); }

// Follows the links downwards until a cell has none below, so a bed cell returns itself.
int columnBottom(int c) {
    while (Ccellb[c] > 0) c = Ccellb[c];
    return c;
}

struct Decrement {
    double u, v, w;
};

// The base decrements with factor phi and the differences given.
[[gnu::always_inline]] inline Decrement base(int c, double phi, double di, double dj, double dk) {
    // Each direction is weighted by the inverse coefficient times its area squared, and the metric
    // terms turn index differences into x, y and z. Only w receives dk.
    const double inv = correctionInvAp()[c];
    const double ai = inv * Careax[c] * Careax[c];
    const double aj = inv * Careay[c] * Careay[c];
    const double ak = inv * Careaz[c] * Careaz[c];
    return {phi * (ai * Cdxdi[c] * di + aj * Cdxdj[c] * dj), phi * (ai * Cdydi[c] * di + aj * Cdydj[c] * dj),
            phi * (ai * Cdzdi[c] * di + aj * Cdzdj[c] * dj + ak * Cdzdk[c] * dk)};
}

[[gnu::always_inline]] inline void apply(int c, const Decrement& d, bool withW) {
    Cxvel[c] -= d.u;
    Cyvel[c] -= d.v;
    if (withW) Czvel[c] -= d.w;
}

// Corrects W only when F 69 value 3 is 0.
bool wRule() { return F69_3 == 0; }

[[gnu::always_inline]] inline void baseCorrection(int c, double phi, bool withW) {
    const Neighbours nb = neighboursOf(c);
    apply(c, base(c, phi, difference(c, nb.e, nb.w), difference(c, nb.n, nb.s), difference(c, nb.t, nb.b)),
          withW);
}

// Height of a side face: area over the cell's width along it.
bool thinFace(int c, int face, double width) {
    if (face < 1) return false;
    // The width passed in is a half width, hence the doubling, and 1e-30 avoids division by zero.
    // Area 0.02 and half width 0.5 give h = 0.02, which is thin for Ckdist 0.2 and F86 0.3 (limits
    // 0.04 and 0.03).
    const double h = Farea[face] / (2.0 * width + 1e-30);
    return h < 0.2 * Ckdist[c] && h < 0.1 * F86;
}

double thinDifference(int c, int plus, int minus, bool plusThin, bool minusThin) {
    const double* p = Cf;
    if (plus == 0 && minus == 0) return 0.0;
    // A thin face drops its neighbour from the difference only if the opposite neighbour exists.
    // This test comes first, so with both faces thin the plus side is used.
    if (plus >= 1 && (minus == 0 || minusThin)) return p[plus] - p[c];
    if (minus >= 1 && (plus == 0 || plusThin)) return p[c] - p[minus];
    return (p[plus] - p[minus]) / 2.0;
}

void thinFaceCorrection(int c, bool bedSubstitutes) {
    Neighbours nb = neighboursOf(c);
    // Must run before the differences, which then use the substituted cells. A missing side is
    // replaced only in cells with another cell below, and each substitute array may be null.
    if (bedSubstitutes && nb.b >= 1) {
        if (nb.e == 0 && CcelleBottom != nullptr && CcelleBottom[c] != 0) nb.e = CcelleBottom[c];
        if (nb.w == 0 && CcellwBottom != nullptr && CcellwBottom[c] != 0) nb.w = CcellwBottom[c];
        if (nb.n == 0 && CcellnBottom != nullptr && CcellnBottom[c] != 0) nb.n = CcellnBottom[c];
        if (nb.s == 0 && CcellsBottom != nullptr && CcellsBottom[c] != 0) nb.s = CcellsBottom[c];
    }
    double di = thinDifference(c, nb.e, nb.w, thinFace(c, Csurfe[c], Cjdist[c]), thinFace(c, Csurfw[c], Cjdist[c]));
    double dj = thinDifference(c, nb.n, nb.s, thinFace(c, Csurfn[c], Cidist[c]), thinFace(c, Csurfs[c], Cidist[c]));
    // Tested after the substitution. A cell still lacking a side in both directions keeps only its
    // vertical difference.
    if ((nb.e == 0 || nb.w == 0) && (nb.n == 0 || nb.s == 0)) di = dj = 0.0;
    apply(c, base(c, 1.0 / Cvol[c], di, dj, difference(c, nb.t, nb.b)), wRule());
}

// One-sided differences halved where the face towards the missing neighbour
// is closed (F 157 = 8 and 9).
double closedFaceDifference(int c, int plus, int minus, int plusFace, int minusFace) {
    double d = difference(c, plus, minus);
    // Halving acts as if the missing neighbour had the cell's own value: with 3 at plus and 1 at
    // c, the difference 2 becomes 1, the same as (3 - 1) / 2.
    if (plus >= 1 && minus == 0 && minusFace >= 1 && Farea[minusFace] < 1e-10) d *= 0.5;
    if (minus >= 1 && plus == 0 && plusFace >= 1 && Farea[plusFace] < 1e-10) d *= 0.5;
    return d;
}

// Sums half heights over the whole column, whichever of its cells is given; the caller doubles the
// result.
double columnHalfHeights(int c) {
    double h = 0.0;
    for (int k = columnBottom(c); k > 0; k = Ccellt[k]) h += Ckdist[k];
    return h;
}

// F 157 = 3: the decision taken at a column's bed cell holds for the column.
double columnLimit(int bedCell, bool& limited) {
    double h = 0.0;
    for (int k = bedCell; k > 0 && Ccellt[k] > 0; k = Ccellt[k]) h += Ckdist[k];
    h *= 2.0;
    const int bottomFace = Csurfb[bedCell];
    const double size = bottomFace >= 1 ? std::sqrt(Farea[bottomFace]) : 0.0;
    // Half heights summing to 0.25 give h = 0.5; with a bottom face of 100 the size is 10 and the
    // ratio 0.05, so the column is limited. Without a bottom face it never is.
    limited = size > 0.0 && h / size <= 0.1;
    if (!limited) return 0.0;
    // The small term guards against zero roughness, and the max keeps a negative Ckinen out of the
    // square root.
    return std::pow(h / (1e-20 + Croughness[bedCell]), 0.166667) * 4.54 * std::sqrt(std::max(0.0, Ckinen[bedCell]));
}

void correctCell(int c, double cap) {
    const Neighbours nb = neighboursOf(c);
    const double phi = 1.0 / Cvol[c];
    if (F69_3 == 0 && F157 == 0) {
        baseCorrection(c, F388 / Cvol[c], true);
        return;
    }
    // This and the next two tests take precedence over the switch. If Ctrekant is null, value 50
    // goes on to the F291_3 test.
    if (F157 == 50 && Ctrekant != nullptr) {
        const double f = (singleLayer(c) && !allSides(nb)) ? 0.5 * phi : phi;
        baseCorrection(c, f, true);
        return;
    }
    // The cap acts only in this variant: volume 0.01 gives 100, which a cap of 50 reduces to 50.
    if (F157 == 51) {
        baseCorrection(c, std::min(phi, cap), true);
        return;
    }
    if (F291_3 > 0) {
        double f = phi;
        const int bed = Cbedcell[c];
        const int bottomFace = Csurfb[c];
        // Both indices are checked before the areas are read. With F291_3 = 2 the factor falls to
        // a quarter of 1 / volume.
        if (bed >= 1 && bottomFace >= 1 && Barea[bed] > 1.1 * FvecZ[bottomFace]) f *= 0.5 / F291_3;
        baseCorrection(c, f, true);
        return;
    }
    switch (F157) {
    case 0:
        if (F69_3 != 2) baseCorrection(c, phi, wRule());
        return;
    case 10: thinFaceCorrection(c, false); return;
    case 20: thinFaceCorrection(c, true); return;
    case 1:
    case 2: {
        // Only shallow single-layer cells with a missing side are left uncorrected.
        const bool ok = Ckdist[c] > 0.5 * F86 || !singleLayer(c) || allSides(nb);
        if (!ok) return;
        // Variant 2 also needs at least two side neighbours at the column's bed cell, so the whole
        // column shares the outcome.
        if (F157 == 2 && sideCount(columnBottom(c)) <= 1) return;
        baseCorrection(c, phi, wRule());
        return;
    }
    case 4:
    case 5: {
        if (!cornerCell(c, nb)) {
            baseCorrection(c, phi, wRule());
            return;
        }
        const double di = difference(c, nb.e, nb.w);
        const double dj = difference(c, nb.n, nb.s);
        const double inv = correctionInvAp()[c];
        // Corner cells use one common coefficient for u and v, and their W stays unchanged.
        const double a = F157 == 4 ? inv * Careax[c] * Careay[c] : inv * Careax[c] * Careax[c];
        double du = phi * a * (Cdxdi[c] * di + Cdxdj[c] * dj);
        const double dv = phi * a * (Cdydi[c] * di + Cdydj[c] * dj);
        if (F157 == 5) {
            // Taken from u before the update: u = 0.5 allows a change of at most 0.1, and u = 0
            // stays 0.
            const double bound = 0.2 * std::fabs(Cxvel[c]);
            du = std::clamp(du, -bound, bound);
        }
        Cxvel[c] -= du;
        Cyvel[c] -= dv;
        return;
    }
    case 6: {
        // Half heights summing to 0.1 with F86 = 0.4 give s = 0.5 and a quarter of the full
        // factor. The min keeps deep columns at the full factor.
        const double s = std::min(1.0, 2.0 * columnHalfHeights(c) / (F86 + 1e-20));
        baseCorrection(c, s * s / Cvol[c], true);
        return;
    }
    case 7: {
        // The index tests must come before the area tests, since a face index below 1 must not be
        // used to read Farea.
        const bool openSides = Csurfe[c] >= 1 && Csurfw[c] >= 1 && Csurfn[c] >= 1 && Csurfs[c] >= 1 &&
                               Farea[Csurfe[c]] > 1e-10 && Farea[Csurfw[c]] > 1e-10 &&
                               Farea[Csurfn[c]] > 1e-10 && Farea[Csurfs[c]] > 1e-10;
        if (!singleLayer(c) || Ckdist[c] > 0.5 * F94 || openSides) baseCorrection(c, phi, true);
        return;
    }
    case 8:
    case 9: {
        double f = phi;
        if (F157 == 9) {
            // Without the ratio array the factor equals that of variant 8. A ratio of 0.5 gives
            // 0.125 / volume.
            const double r = CslideRatio != nullptr ? std::min(1.0, CslideRatio[c]) : 1.0;
            f = r * r * r / Cvol[c];
        }
        const double di = closedFaceDifference(c, nb.e, nb.w, Csurfe[c], Csurfw[c]);
        const double dj = closedFaceDifference(c, nb.n, nb.s, Csurfn[c], Csurfs[c]);
        apply(c, base(c, f, di, dj, difference(c, nb.t, nb.b)), true);
        return;
    }
    case 11: {
        const Decrement d = base(c, phi, difference(c, nb.e, nb.w), difference(c, nb.n, nb.s), 0.0);
        Cxvel[c] -= d.u;
        Cyvel[c] -= d.v;
        // W takes only the vertical term here, so the horizontal differences in d.w are
        // deliberately not applied.
        Czvel[c] -= phi * correctionInvAp()[c] * Careaz[c] * Careaz[c] * Cdzdk[c] * difference(c, nb.t, nb.b);
        return;
    }
    case 30: {
        // Cells with none above them, such as the top of a column, keep their velocities.
        if (F36 != 11 || nb.t < 1) return;
        const double dk = nb.b >= 1 ? (Cf[nb.t] - Cf[nb.b]) / 2.0 : Cf[nb.t] - Cf[c];
        apply(c, base(c, phi, difference(c, nb.e, nb.w), difference(c, nb.n, nb.s), dk), wRule());
        return;
    }
    default: return;  // no velocity correction
    }
}

}  // namespace

void correctCellVelocities(int firstCell, int lastCell, double cap) {
    // Handled here because the decision is kept from cell to cell. A positive F291_3 overrides it
    // and sends the cells to correctCell.
    if (F157 == 3 && F291_3 <= 0) {
        // The column decision is made at the column's bed cell, also when the
        // range starts inside a column.
        int decidedBed = 0;
        bool limited = false;
        double bound = 0.0;
        for (int c = firstCell; c <= lastCell; ++c) {
            const int bed = columnBottom(c);
            // Bed cells are numbered from 1, so the initial 0 forces a decision at the first cell.
            // Later cells reuse it until the column changes.
            if (bed != decidedBed) {
                bound = columnLimit(bed, limited);
                decidedBed = bed;
            }
            const Neighbours nb = neighboursOf(c);
            const Decrement d = base(c, 1.0 / Cvol[c], difference(c, nb.e, nb.w), difference(c, nb.n, nb.s),
                                     difference(c, nb.t, nb.b));
            // In a limited column W is left alone, and u and v change by at most bound: a
            // decrement of 0.3 with bound 0.2 becomes 0.2.
            if (limited) {
                Cxvel[c] -= std::clamp(d.u, -bound, bound);
                Cyvel[c] -= std::clamp(d.v, -bound, bound);
            } else {
                apply(c, d, true);
            }
        }
        return;
    }
    if (F69_3 == 0 && F157 == 0) {
        // The default: every cell corrects all three components with the
        // factor F 388 / volume, the choice made once for the range.
        const double factor = F388;
        for (int c = firstCell; c <= lastCell; ++c) baseCorrection(c, factor / Cvol[c], true);
        return;
    }
    // The range includes lastCell. Each cell reads Cf and changes only its own velocities, so the
    // result does not depend on the order of the cells.
    for (int c = firstCell; c <= lastCell; ++c) correctCell(c, cap);
}
