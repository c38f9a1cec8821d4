// Pressure forces with the neighbours' pressures taken at the cell's level.
#include "engine/flow/level_pressure_forces.h"

#include "engine/flow/pressure_gradients.h"

#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// A neighbour number below 1 means "no neighbour".
inline int nb(const int* list, int c) { return (c > 0 && list) ? std::max(list[c], 0) : 0; }
inline double vec(const double* a, int f) { return f > 0 ? a[f] : 0.0; }

int bottomOf(int c) {
    while (nb(Ccellb, c) > 0) c = Ccellb[c];
    return c;
}

// Linear weight r of `upper` between the centres of `lower` and `upper` for
// the level z (0 at lower's centre, 1 at upper's; beyond them it
// extrapolates). Cells of no height give the lower cell's value.
double between(int lower, int upper, double z) {
    const double d = Ckdist[lower] + Ckdist[upper];
    if (!(d > 0.0)) return 0.0;
    return (z - Cz[lower]) / d;
}

// The basic vertical difference of a cell value: half the difference of the
// cells above and below, one-sided when one is missing, 0 when both are.
double verticalDifferenceOf(const double* value, int c) {
    const int t = nb(Ccellt, c), b = nb(Ccellb, c);
    if (t > 0 && b > 0) return (value[t] - value[b]) * 0.5;
    if (t > 0) return value[t] - value[c];
    if (b > 0) return value[c] - value[b];
    return 0.0;
}

// The pressure difference, and the level difference in the same stencil.
double verticalDifference(int c) { return verticalDifferenceOf(Pres, c); }
double verticalLevelDifference(int c) { return verticalDifferenceOf(Cz, c); }

// The pressure of neighbour m at the level of c's centre, plus `weight`
// times that level: with 9810 the piezometric pressure there, which in still
// water is one value however the columns end, so the level of the
// neighbour's own centre is taken (beyond the end of its column) without
// bringing back the hydrostatic part.
double atLevel(int c, int m, double weight) {
    const auto value = [weight](int k) { return weight != 0.0 ? Pres[k] + weight * Cz[k] : Pres[k]; };
    const double z = Cz[c];
    if (z < Cz[m] && nb(Ccellb, m) > 0) {
        int q = m;
        while (nb(Ccellb, q) > 0 && z <= Cz[q]) q = Ccellb[q];
        const int u = nb(Ccellt, q) > 0 ? Ccellt[q] : q;
        const double r = between(q, u, z);
        return r * value(u) + (1.0 - r) * value(q);
    }
    if (z > Cz[m]) {
        if (nb(Ccellt, m) == 0) {
            // Above the centre of a top cell of a pressure without the
            // weight of the water: that pressure is the part beyond the
            // hydrostatic one, which does not fall to 0 at the surface (taken
            // so, it pushed a lake at rest over an uneven bed at 1 mm/s), and
            // the top cell's own value holds.
            if (weight == 0.0 && !pressureTakenWithWeight()) return Pres[m];
            // Above the centre of a top cell: towards 0 at its top face.
            if (!(Ckdist[m] > 0.0)) return weight != 0.0 ? weight * z : 0.0;
            const double p = std::max(0.0, Ckdist[m] - (z - Cz[m])) / Ckdist[m] * Pres[m];
            return weight != 0.0 ? p + weight * z : p;
        }
        int q = m;
        while (nb(Ccellt, q) > 0 && z >= Cz[q]) q = Ccellt[q];
        const int u = nb(Ccellb, q) > 0 ? Ccellb[q] : bottomOf(q);
        // The weight of the lower cell u, measured down from q's centre.
        const double d = Ckdist[q] + Ckdist[u];
        const double w = d > 0.0 ? (Cz[q] - z) / d : 0.0;
        return w * value(u) + (1.0 - w) * value(q);
    }
    return value(m);
}

// The horizontal difference of the interpolated pressures of the minus (m)
// and plus (p) neighbours (piezometric with `weight` 9810).
double levelDifference(int c, int m, int p, double weight = 0.0) {
    const double own = weight != 0.0 ? Pres[c] + weight * Cz[c] : Pres[c];
    if (m > 0 && p > 0) return 0.5 * (atLevel(c, p, weight) - atLevel(c, m, weight));
    if (p > 0) return atLevel(c, p, weight) - own;
    if (m > 0) return own - atLevel(c, m, weight);
    return 0.0;
}

// The side neighbours of c; `aboveBedNeighbour` picks how a missing one is
// replaced for a cell that has a cell below: by the cell above the bottom
// cell's neighbour on that side (true) or by that neighbour itself (false).
struct Sides {
    int e, w, n, s;
};

int substitute(const int* list, int c, int bottom, bool above) {
    int m = nb(list, c);
    if (m > 0 || nb(Ccellb, c) == 0) return m;
    m = nb(list, bottom);
    return above ? nb(Ccellt, m) : m;
}

Sides sides(int c, bool aboveInI) {
    const int bottom = bottomOf(c);
    return {substitute(Ccelle, c, bottom, aboveInI), substitute(Ccellw, c, bottom, aboveInI),
            substitute(Ccelln, c, bottom, true), substitute(Ccells, c, bottom, true)};
}

const double* horizontalVectors(int equation) {
    return equation == EquationU ? FvecX : equation == EquationV ? FvecY : nullptr;
}

double fullForm(const double* v, int c, double di, double dj, double dk) {
    return 0.5 * ((vec(v, Csurfe[c]) + vec(v, Csurfw[c])) * di + (vec(v, Csurfn[c]) + vec(v, Csurfs[c])) * dj +
                  (vec(v, Csurft[c]) + vec(v, Csurfb[c])) * dk);
}

// Shared by the bed-slope and top-slope forces: the i difference and the
// factor on Dk come from `blend` when both i neighbours exist. `weight` is
// 9810 where every difference is one of p + 9810 z, else 0.
template <class Blend>
double slopeForce(int equation, int c, double weight, Blend blend) {
    if (equation == EquationW)
        return weightBalancedVertical(c, verticalDifference(c), verticalLevelDifference(c)) * vec(FvecZ, Csurft[c]);
    const double* v = horizontalVectors(equation);
    if (!v) return 0.0;
    const Sides sd = sides(c, false);
    double dk = verticalDifference(c) + weight * verticalLevelDifference(c);
    double di = 0.0;
    if (sd.e > 0 && sd.w > 0) {
        double kFactor = 1.0;
        di = blend(sd.e, sd.w, kFactor);
        dk *= kFactor;
    } else if (sd.e > 0) {
        di = Pres[sd.e] - Pres[c] + weight * (Cz[sd.e] - Cz[c]);
    } else if (sd.w > 0) {
        di = Pres[c] - Pres[sd.w] + weight * (Cz[c] - Cz[sd.w]);
    }
    const double dj = levelDifference(c, sd.s, sd.n, weight);
    return fullForm(v, c, di, dj, dk);
}

}  // namespace

double pressureAtLevel(int c, int m) { return atLevel(c, m, 0.0); }

double levelPressureForce(int equation, int c) {
    if (equation == EquationW)
        return weightBalancedVertical(c, verticalDifference(c), verticalLevelDifference(c)) * vec(FvecZ, Csurft[c]);
    const double* v = horizontalVectors(equation);
    if (!v) return 0.0;
    const Sides sd = sides(c, true);
    const double di = levelDifference(c, sd.w, sd.e);
    const double dj = levelDifference(c, sd.s, sd.n);
    return 0.5 * ((vec(v, Csurfe[c]) + vec(v, Csurfw[c])) * di + (vec(v, Csurfn[c]) + vec(v, Csurfs[c])) * dj);
}

double bedSlopePressureForce(int equation, int c, bool piezometric) {
    const double weight = piezometric ? 9810.0 : 0.0;
    return slopeForce(equation, c, weight, [c, weight](int e, int w, double& kFactor) {
        const double a = F355_2;
        const int bottom = bottomOf(c);
        const double rise = std::fabs(Cz[bottomOf(e)] - Cz[bottomOf(w)]);
        // The weight of the level interpolation falls from 1 on a level bed
        // to 0 where the bed slope reaches a. Without a positive factor, or
        // with a bottom cell of no width, only a level bed can be measured.
        double v = 0.0;
        const double width = 4.0 * Cidist[bottom];
        if (a > 0.0) {
            if (width > 0.0) v = std::max(0.0, (a - rise / width) / a);
            else if (rise == 0.0) v = 1.0;
        }
        const double plain = Pres[e] - Pres[w] + weight * (Cz[e] - Cz[w]);
        double h = atLevel(c, e, weight) - atLevel(c, w, weight);
        if (F355 == 10) h = 0.5 * h + 0.5 * plain;
        switch (F355) {
            case 10: kFactor = 1.0; break;
            case 11: kFactor = 1.0 - v; break;
            case 12: kFactor = std::clamp(2.0 * (-0.7 - vec(FnormX, Csurft[c])), 0.0, 1.0); break;
            default: kFactor = 0.0; break;
        }
        return ((1.0 - v) * plain + v * h) * 0.5;
    });
}

double topSlopePressureForce(int equation, int c, bool piezometric) {
    const double weight = piezometric ? 9810.0 : 0.0;
    return slopeForce(equation, c, weight, [c, weight](int e, int w, double& kFactor) {
        const double a = F355_2;
        double l = -vec(FnormX, Csurft[c]);
        switch (F355) {
            case 20: l = std::clamp(2.0 * (l - a), 0.0, 1.0); break;
            case 21: l = std::max(l, 0.0); break;
            case 22: break;
            default: l = std::fabs(l); break;
        }
        kFactor = std::fabs(l);
        const double h = atLevel(c, e, weight) - atLevel(c, w, weight);
        return ((1.0 - l) * h + l * (Pres[e] - Pres[w] + weight * (Cz[e] - Cz[w]))) * 0.5;
    });
}
