// Pressure-gradient source terms of the momentum equations.
#include "engine/flow/pressure_gradients.h"

#include "engine/flow/level_pressure_forces.h"

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/sediment.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Weight of water per metre of height (Pa/m): the piezometric head term.
constexpr double RhoG = 9810.0;

// A neighbour number below 1 means "no neighbour".
inline int nb(const int* list, int c) { return list ? (list[c] > 0 ? list[c] : 0) : 0; }

// Central difference inside, one-sided at an edge, 0 with no neighbour.
inline double basic(const double* v, int c, int m, int p) {
    if (m > 0 && p > 0) return (v[p] - v[m]) * 0.5;
    if (p > 0) return v[p] - v[c];
    if (m > 0) return v[c] - v[m];
    return 0.0;
}

// As `basic`, but at an edge with a second cell on the open side the
// one-sided difference is second order. mm is the far neighbour behind m,
// pp the one behind p.
double secondOrderEdges(const double* v, int c, int m, int p, int mm, int pp) {
    if (m > 0 && p > 0) return (v[p] - v[m]) * 0.5;
    if (p > 0) return pp > 0 ? (4 * v[p] - 3 * v[c] - v[pp]) * 0.5 : v[p] - v[c];
    if (m > 0) return mm > 0 ? (3 * v[c] - 4 * v[m] + v[mm]) * 0.5 : v[c] - v[m];
    return 0.0;
}

// Pressure plus 9810 times the level: the pressure differences and the level
// differences share their stencil, so the sum is taken term by term.
// `weight` is 9810 for p + 9810 z; 0 takes the pressure alone.
double piezometric(int c, int m, int p, double weight = RhoG) {
    const double dp = basic(Pres, c, m, p);
    return weight != 0.0 ? dp + weight * basic(Cz, c, m, p) : dp;
}
double piezometricSecondOrder(int c, int m, int p, int mm, int pp, double weight = RhoG) {
    const double dp = secondOrderEdges(Pres, c, m, p, mm, pp);
    return weight != 0.0 ? dp + weight * secondOrderEdges(Cz, c, m, p, mm, pp) : dp;
}

inline double vec(const double* a, int f) { return f > 0 ? a[f] : 0.0; }

// Applies the three differences to Csource of c. The horizontal form drops
// the vertical term of the U and V equations.
[[gnu::always_inline]] inline void apply(int c, double di, double dj, double dk, bool full) {
    if (Equation == EquationU || Equation == EquationV) {
        const double* v = Equation == EquationU ? FvecX : FvecY;
        double s = (vec(v, Csurfe[c]) + vec(v, Csurfw[c])) * di + (vec(v, Csurfn[c]) + vec(v, Csurfs[c])) * dj;
        if (full) s += (vec(v, Csurft[c]) + vec(v, Csurfb[c])) * dk;
        Csource[c] -= 0.5 * s;
    } else {
        Csource[c] -= dk * vec(FvecZ, Csurft[c]);
    }
}

// The height of water whose weight the cell weights of F 181 give the W
// equation of cell c (source_terms.cpp): its own height with 2, and with 1
// between the ends of its column; at the ends of a column with 1 and 3 the
// mean of its own and its neighbour's height; between the ends with 3 the
// mean of its own and the half heights of the cells above and below.
double weightHeight(int c) {
    const int t = nb(Ccellt, c), b = nb(Ccellb, c);
    const double own = 2.0 * Ckdist[c];
    if (F181 == 2 || (t == 0 && b == 0)) return own;
    if (t > 0 && b > 0) return F181 == 3 ? Ckdist[c] + 0.5 * (Ckdist[t] + Ckdist[b]) : own;
    return Ckdist[c] + Ckdist[t > 0 ? t : b];
}

// The vertical difference that the U and V equations of the methods along
// grid lines take with the inclination of the cell's top and bottom faces.
// For a cell alone in its column it is the same bed-to-surface difference
// as in its W equation: without it the plain horizontal difference between
// the centres of neighbouring one-cell columns over a sloping bed (the
// coarse level of the multilevel driver, a shallow bank) is the weight of
// the water between their levels, and nothing balances it.
inline double verticalDifference(int c, int b, int t) {
    if (b == 0 && t == 0 && Equation != EquationW && loneCellsTakeTheirHeight()) return -2.0 * Pres[c];
    if (Equation == EquationW) return weightBalancedVertical(c, basic(Pres, c, b, t), basic(Cz, c, b, t));
    return basic(Pres, c, b, t);
}

// The vertical difference d of the W equation over the span of its stencil,
// balanced against the cell's weight; the U and V equations take it as it is.
inline double balancedForW(int c, double d, double span) {
    return Equation == EquationW ? weightBalancedVertical(c, d, span) : d;
}

// Where the pressure holds the weight of the water (F 181 1 to 3, without
// soil blocks), its hydrostatic part changes by 9810 Pa per metre of height
// along every grid line that an uneven bed bends. The methods that take the
// pressure differences along the grid lines and turn them into a horizontal
// force with the face area vectors balance that part only where the grid's
// metric closes exactly; elsewhere the rest drove currents of up to 0.9 m/s
// in a still lake, even under a rigid lid. Gravity has no horizontal part, so
// the U and V equations may take the differences of p + 9810 z instead, which
// are zero in still water whatever the grid. The W equation keeps the plain
// pressure: it balances the weight of its cells. Without the weight the
// pressure is the piezometric one already.
bool horizontalTakesPiezometric() { return Equation != EquationW && loneCellsTakeTheirHeight(); }

// The level difference in the stencil of `verticalDifference`: a cell alone
// in its column spans its own height, bed to surface.
double verticalLevelDifference(int c, int b, int t) {
    if (b == 0 && t == 0) return 2.0 * Ckdist[c];
    return basic(Cz, c, b, t);
}

double verticalPiezometric(int c, int b, int t) {
    return verticalDifference(c, b, t) + RhoG * verticalLevelDifference(c, b, t);
}

// Height measure of a side face: its area over the cell's width along it.
// A cell of no width has no measurable face height; the face then counts as
// not thin.
bool thinFace(int c, int f, double width) {
    if (f <= 0 || !(width > 0.0)) return false;
    const double h = 0.5 * Farea[f] / width;
    return h < 0.2 * Ckdist[c] && h < 0.1 * F86;
}

// One-sided difference across a thin face, else the basic difference.
double thinDifference(int c, int m, int p, int fm, int fp, double width) {
    if (p > 0 && (m == 0 || thinFace(c, fm, width))) return Pres[p] - Pres[c];
    if (m > 0 && (p == 0 || thinFace(c, fp, width))) return Pres[c] - Pres[m];
    if (m > 0 && p > 0) return (Pres[p] - Pres[m]) * 0.5;
    return 0.0;
}

void thinFaceCell(int c, bool substitutes) {
    int e = nb(Ccelle, c), w = nb(Ccellw, c), n = nb(Ccelln, c), s = nb(Ccells, c);
    if (substitutes) {
        if (e == 0) e = nb(CcelleBottom, c);
        if (w == 0) w = nb(CcellwBottom, c);
        if (n == 0) n = nb(CcellnBottom, c);
        if (s == 0) s = nb(CcellsBottom, c);
    }
    double di = 0.0, dj = 0.0;
    const bool corner = (e == 0 || w == 0) && (n == 0 || s == 0);
    if (!corner) {
        di = thinDifference(c, w, e, Csurfw[c], Csurfe[c], Cjdist[c]);
        dj = thinDifference(c, s, n, Csurfs[c], Csurfn[c], Cidist[c]);
    }
    const double dk = verticalDifference(c, nb(Ccellb, c), nb(Ccellt, c));
    apply(c, di, dj, dk, true);
}

// The vertical difference V over its vertical distance R.
struct Vertical {
    double V;
    double R;
};

Vertical vertical(int c, int t, int b) {
    if (t > 0 && b > 0) return {(Pres[t] - Pres[b]) * 0.5, (2 * Ckdist[c] + Ckdist[t] + Ckdist[b]) * 0.5};
    if (t > 0) return {Pres[t] - Pres[c], Ckdist[t] + Ckdist[c]};
    if (b > 0) return {Pres[c] - Pres[b], Ckdist[c] + Ckdist[b]};
    return {0.0, 1e-20};
}

// Horizontal difference along a grid line that may be inclined: the pressure
// change along the line (G over the length L) less the part the vertical
// gradient (V / R) explains, projected on the horizontal (H). The angle form
// tan f = (G R / (L V) - cos a) / sin a, Di = V / R tan f H is the same
// quantity; it is evaluated without dividing by V, which would lose the whole
// horizontal force wherever the vertical difference is zero or tiny and give
// a division by zero when V is -1e-20; the 1e-20 that guarded it is not
// added to V either, so a uniform pressure gives no vertical force.
double inclined(int c, int m, int p, const Vertical& v) {
    if (m <= 0 && p <= 0) return 0.0;
    const int lo = m > 0 ? m : c, hi = p > 0 ? p : c;
    const double half = (m > 0 && p > 0) ? 0.5 : 1.0;
    const double G = (Pres[hi] - Pres[lo]) * half;
    const double dx = Cx[hi] - Cx[lo], dy = Cy[hi] - Cy[lo], dz = Cz[hi] - Cz[lo];
    const double full = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double horizontal = std::sqrt(dx * dx + dy * dy);
    // Coincident or vertically stacked centres: no horizontal difference.
    if (!(full > 0.0) || !(horizontal > 0.0) || !(v.R > 0.0)) return 0.0;
    const double L = full * half, H = horizontal * half;
    const double sinS = std::clamp(dz / full, -1.0, 1.0);
    const double cosS = horizontal / full;
    return H * (G / L - v.V / v.R * sinS) / cosS;
}

// Method 7: in a cell of sliding soil above a cell that is not sliding, the
// vertical difference leans towards the one-sided difference upwards.
void slideBlend(int c, int t, int b, Vertical& v) {
    if (!CslideRatio || t <= 0 || b <= 0) return;
    if (!(CslideRatio[c] > 1.0 && CslideRatio[b] < 1.0)) return;
    const double q = std::min(CslideRatio[c] - CslideRatio[b], 1.0);
    v.V = v.V * (1 - q) + (Pres[t] - Pres[c]) * q;
    v.R = v.R * (1 - q) + (Ckdist[c] + Ckdist[t]) * q;
}

// r^a for the level-ratio corrections. The ratio is negative wherever the
// line falls; a fractional power of it would be NaN and poison the solution,
// so the power keeps the sign of the ratio.
double signedPower(double r, double a) {
    return r < 0 ? -std::pow(-r, a) : std::pow(r, a);
}

// One side's level difference in the stencil of `basic` (not halved).
double levelDifference(int c, int m, int p) {
    if (m > 0 && p > 0) return Cz[p] - Cz[m];
    if (p > 0) return Cz[p] - Cz[c];
    if (m > 0) return Cz[c] - Cz[m];
    return 0.0;
}

// The Froude number of the cell's column as the column hydraulics last left
// it (0 before they ran, or without bed columns).
double columnFroude(int c) {
    if (!BFroude || !Cbedcell) return 0.0;
    const int b = Cbedcell[c];
    return b >= 1 && b <= NoBedCells ? BFroude[b] : 0.0;
}

// Method 8: the basic differences less the part the vertical pressure
// difference explains along the level change of the line (options F 355 for
// i, F 496 for j, F 487 for the vertical term of U and V). Returns false when
// the j option is not one of the coded ones.
// With `piezo` the U and V equations take every difference of p + 9810 z, the
// vertical one that the corrections scale included.
bool levelCorrectedCell(int c, int e, int w, int n, int s, int t, int b, bool piezo) {
    Vertical v = vertical(c, t, b);
    if (piezo) v.V += RhoG * basic(Cz, c, b, t);
    const double a = F355_2;
    const bool vertical3 = Equation == EquationW;
    double di = piezo ? piezometric(c, w, e) : basic(Pres, c, w, e);
    if ((e > 0 || w > 0) && v.V != 0.0) {
        // Every correction is proportional to V: without a vertical
        // difference there is nothing to correct (and R may be the 1e-20 of a
        // cell without vertical neighbours).
        const double r = levelDifference(c, w, e) / v.R;
        const double V = v.V;
        switch (F355) {
        case 0: di -= r * V * a; break;
        case 1: di -= signedPower(r, a) * V * 0.5; break;
        case 2: di -= signedPower(r, a) * V * std::pow(0.5, 1.0 / a); break;
        case 3:
        case 6: di -= V * std::clamp(0.5 * r, -std::fabs(a), std::fabs(a)); break;
        case 7:
            di -= 0.5 * r * V;
            if (!vertical3) v.V *= a;
            break;
        case 8: di -= std::min(r, a) * V; break;
        case 9:
            di -= 0.5 * r * V;
            di = std::min(di, RhoG * Cidist[c] * 4 * a);
            break;
        case 10: di -= 0.5 * r * std::max(V, -RhoG * v.R); break;
        case 11: di -= 0.5 * r * V * std::min(1.0, -V / v.R / RhoG); break;
        case 14: di -= r * V * a * std::clamp(4.0 * columnFroude(c), 0.0, 1.0); break;
        case 4:
        case 5:
            if (!vertical3) {
                di -= 0.5 * r * V;
                double q = 0.0;
                if (F355 == 4) {
                    q = 2 * (-a - vec(FnormX, Csurft[c]));
                } else {
                    const double side = vec(Fflux, Csurfw[c]) + vec(Fflux, Csurfe[c]) + 1e-20;
                    // Side fluxes that cancel exactly leave no ratio to form.
                    q = side != 0.0 ? std::fabs(2 * vec(Fflux, Csurfb[c]) / side) - a : 0.0;
                }
                v.V *= std::clamp(q, 0.0, 1.0);
            }
            break;
        default: break;
        }
    }
    double dj = piezo ? piezometric(c, s, n) : basic(Pres, c, s, n);
    bool coded = true;
    if ((n > 0 || s > 0) && v.V != 0.0) {
        const double r = levelDifference(c, s, n) / v.R;
        if (F496 == 0) dj -= r * v.V * a;
        else if (F496 == 1) dj -= signedPower(r, a) * v.V * 0.5;
        else coded = false;
    }
    if (!vertical3) {
        if (F487 == 1) v.V = 0.0;
        else if (F487 == 2) v.V *= std::max(0.0, 1.0 - vec(FnormZ, Csurft[c]) - 0.1);
    }
    apply(c, di, dj, balancedForW(c, v.V, v.R), true);
    return coded;
}

// The W equation of a cell alone in its column: no cell above or below gives
// it a vertical difference, yet the cell weights give it the weight of its
// water, and nothing held that weight: the water of a one-cell column at the
// edge of a lake fell through the bed in the equation and the run diverged.
// Its vertical difference is taken from its bed, where the pressure is twice
// that at the centre, to the water surface at zero pressure, which in still
// water is exactly the weight. Only where the cell weights apply: without
// them the pressure is no hydrostatic one to take the difference of.
bool loneCellsCarryWeight() { return Equation == EquationW && F236 == 0 && F181 >= 1 && F181 <= 3; }

void loneCellVertical(int c) {
    if (nb(Ccellt, c) == 0 && nb(Ccellb, c) == 0) Csource[c] += 2.0 * Pres[c] * vec(FvecZ, Csurft[c]);
}

}  // namespace

bool loneCellsTakeTheirHeight() { return pressureHoldsWeight(); }

bool pressureHoldsWeight() { return F236 == 0 && F181 >= 1 && F181 <= 3; }

bool hydrostaticStartHeld() { return F181 > 0 && (F236 > 0 || pressureHoldsWeight()); }

double weightBalancedVertical(int c, double difference, double span) {
    if (!pressureHoldsWeight() || !(span > 0.0)) return difference;
    const double height = weightHeight(c);
    if (std::fabs(span - height) <= 1e-9 * span) return difference;
    return difference * (height / span);
}

namespace {

// The differences of the momentum step that keeps them (see
// SharedPressureDifferences): three per cell in a row, with the step in which
// U formed each cell's. Step 0 keeps nothing.
struct KeptDifferences {
    unsigned step = 0;
    unsigned lastStep = 0;
    std::vector<double> d;
    std::vector<unsigned> formedIn;
};
KeptDifferences kept;

// What `apply` takes from the grid alone, per cell: the sums of FvecX over
// the e and w, the n and s and the t and b faces (U), the same of FvecY (V),
// and FvecZ of the top face (W), each sum formed as `apply` forms it. Kept
// while the grid generation, the counts and the arrays stay; formed when a
// momentum step opens its shared differences, outside parallel regions.
// Looking up six faces and their vectors per cell and component cost more
// than the rest of the shared differences.
struct KeptFaceVectorSums {
    GridStamp<9> grid;
    std::vector<double> x, y, zTop;  // three per cell, three per cell, one per cell
};
KeptFaceVectorSums keptSums;

std::array<const void*, 9> faceVectorArrays() {
    return {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb, FvecX, FvecY, FvecZ};
}

bool faceVectorSumsCurrent() {
    const KeptFaceVectorSums& k = keptSums;
    return k.grid.current(NoCells, NoSurfaces, faceVectorArrays());
}

void faceVectorSumsOf(int c, double* x, double* y, double* zTop) {
    for (int a = 0; a < 2; ++a) {
        const double* v = a == 0 ? FvecX : FvecY;
        double* out = a == 0 ? x : y;
        out[0] = vec(v, Csurfe[c]) + vec(v, Csurfw[c]);
        out[1] = vec(v, Csurfn[c]) + vec(v, Csurfs[c]);
        out[2] = vec(v, Csurft[c]) + vec(v, Csurfb[c]);
    }
    *zTop = vec(FvecZ, Csurft[c]);
}

void keepFaceVectorSums() {
    if (faceVectorSumsCurrent()) {
#ifndef NDEBUG
        // The checked builds compare with the sums formed anew: a grid
        // written without markGridChanged() stops the run here.
        for (int c = 1; c <= NoCells; ++c) {
            double x[3], y[3], z;
            faceVectorSumsOf(c, x, y, &z);
            const std::size_t i = 3 * static_cast<std::size_t>(c);
            if (std::memcmp(x, &keptSums.x[i], sizeof x) != 0 || std::memcmp(y, &keptSums.y[i], sizeof y) != 0 ||
                std::memcmp(&z, &keptSums.zTop[static_cast<std::size_t>(c)], sizeof z) != 0) {
                std::fprintf(stderr,
                             "The grid of cell %d changed without markGridChanged(): its kept face vector sums are "
                             "stale\n",
                             c);
                std::abort();
            }
        }
#endif
        return;
    }
    KeptFaceVectorSums& k = keptSums;
    k.grid.formed = false;
    const std::array<const void*, 9> arrays = faceVectorArrays();
    if (omp_in_parallel() || NoCells < 1) return;
    for (const void* a : arrays)
        if (!a) return;
    const std::size_t cells = static_cast<std::size_t>(NoCells) + 1;
    k.x.assign(3 * cells, 0.0);
    k.y.assign(3 * cells, 0.0);
    k.zTop.assign(cells, 0.0);
    for (int c = 1; c <= NoCells; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        faceVectorSumsOf(c, &k.x[3 * i], &k.y[3 * i], &k.zTop[i]);
    }
    k.grid.stamp(NoCells, NoSurfaces, arrays);
}

// `apply` with the kept sums of the cell: the same products and sums in the
// same order.
[[gnu::always_inline]] inline void applyWithSums(int c, double di, double dj, double dk, bool full) {
    if (Equation == EquationU || Equation == EquationV) {
        const double* sum = (Equation == EquationU ? keptSums.x.data() : keptSums.y.data()) + 3 * std::size_t(c);
        double s = sum[0] * di + sum[1] * dj;
        if (full) s += sum[2] * dk;
        Csource[c] -= 0.5 * s;
    } else {
        Csource[c] -= dk * keptSums.zTop[static_cast<std::size_t>(c)];
    }
}

// The plain differences of cells first..last, Equation-independent here (the
// pressure without the weight of the water): formed and kept by U, taken over
// by V and W where U formed them in this step.
// With `Sums` the face vectors come from the kept sums.
template <bool Sums>
void sharedPlainDifferencesOf(int first, int last, bool full) {
    double* const d = kept.d.data();
    unsigned* const formedIn = kept.formedIn.data();
    const unsigned step = kept.step;
    const bool forms = Equation == EquationU;
    for (int c = first; c <= last; ++c) {
        double di, dj, dk;
        double* const own = d + 3 * static_cast<std::size_t>(c);
        if (!forms && formedIn[c] == step) {
            di = own[0];
            dj = own[1];
            dk = own[2];
        } else {
            const int e = nb(Ccelle, c), w = nb(Ccellw, c), n = nb(Ccelln, c), s = nb(Ccells, c);
            const int t = nb(Ccellt, c), b = nb(Ccellb, c);
            di = basic(Pres, c, w, e);
            dj = basic(Pres, c, s, n);
            dk = verticalDifference(c, b, t);
            if (forms) {
                own[0] = di;
                own[1] = dj;
                own[2] = dk;
                formedIn[c] = step;
            }
        }
        if constexpr (Sums)
            applyWithSums(c, di, dj, dk, full);
        else
            apply(c, di, dj, dk, full);
    }
}

void sharedPlainDifferences(int first, int last, bool full) {
    if (faceVectorSumsCurrent() && last <= keptSums.grid.cells)
        sharedPlainDifferencesOf<true>(first, last, full);
    else
        sharedPlainDifferencesOf<false>(first, last, full);
}

bool sharesDifferences(int first, int last) {
    return kept.step != 0 && first >= 1 && last < static_cast<int>(kept.formedIn.size()) && F236 == 0 &&
           !loneCellsTakeTheirHeight() && Equation >= EquationU && Equation <= EquationW;
}

// The methods that add the level to the pressure differences (1 and 2) add
// it only where the pressure holds the weight of the water (`withWeight`).
// Without the weight the pressure is the part beyond the hydrostatic one,
// p + 9810 z less a constant already: adding the level again counted the
// weight twice, and over an uneven bed the horizontal differences between
// cell centres at different levels moved a lake at rest.
void gradientsOfMethod(int method, int first, int last, bool withWeight) {
    if (method < 0) return;
    bool uncodedJ = false;
    const bool piezo = horizontalTakesPiezometric();
    const double levelWeight = withWeight ? RhoG : 0.0;
    if (method == 0 || method == 5) {
        // The plain differences (the default) in a loop of their own: with no
        // call of another method's helpers in it, the compiler keeps the
        // arrays' addresses instead of reading them again for every cell.
        const bool lone = loneCellsCarryWeight();
        if (!piezo && !lone && sharesDifferences(first, last)) {
            sharedPlainDifferences(first, last, method == 0);
            return;
        }
        for (int c = first; c <= last; ++c) {
            const int e = nb(Ccelle, c), w = nb(Ccellw, c), n = nb(Ccelln, c), s = nb(Ccells, c);
            const int t = nb(Ccellt, c), b = nb(Ccellb, c);
            if (piezo)
                apply(c, piezometric(c, w, e), piezometric(c, s, n), verticalPiezometric(c, b, t), method == 0);
            else
                apply(c, basic(Pres, c, w, e), basic(Pres, c, s, n), verticalDifference(c, b, t), method == 0);
            if (lone) loneCellVertical(c);
        }
        return;
    }
    for (int c = first; c <= last; ++c) {
        const int e = nb(Ccelle, c), w = nb(Ccellw, c), n = nb(Ccelln, c), s = nb(Ccells, c);
        const int t = nb(Ccellt, c), b = nb(Ccellb, c);
        switch (method) {
        case 0:
        case 5:
            if (piezo)
                apply(c, piezometric(c, w, e), piezometric(c, s, n), verticalPiezometric(c, b, t), method == 0);
            else
                apply(c, basic(Pres, c, w, e), basic(Pres, c, s, n), verticalDifference(c, b, t), method == 0);
            break;
        case 1:
            apply(c, piezometric(c, w, e, levelWeight), piezometric(c, s, n, levelWeight),
                  balancedForW(c, basic(Pres, c, b, t), basic(Cz, c, b, t)), false);
            break;
        case 2: {
            const int ww = w > 0 ? nb(Ccellw, w) : 0, ee = e > 0 ? nb(Ccelle, e) : 0;
            const int bb = b > 0 ? nb(Ccellb, b) : 0, tt = t > 0 ? nb(Ccellt, t) : 0;
            apply(c, piezometricSecondOrder(c, w, e, ww, ee, levelWeight), piezometric(c, s, n, levelWeight),
                  balancedForW(c, secondOrderEdges(Pres, c, b, t, bb, tt), secondOrderEdges(Cz, c, b, t, bb, tt)),
                  false);
            break;
        }
        case 3: {
            const int ww = w > 0 ? nb(Ccellw, w) : 0, ee = e > 0 ? nb(Ccelle, e) : 0;
            const int ss = s > 0 ? nb(Ccells, s) : 0, nn = n > 0 ? nb(Ccelln, n) : 0;
            if (piezo)
                apply(c, piezometricSecondOrder(c, w, e, ww, ee), piezometricSecondOrder(c, s, n, ss, nn),
                      verticalPiezometric(c, b, t), true);
            else
                apply(c, secondOrderEdges(Pres, c, w, e, ww, ee), secondOrderEdges(Pres, c, s, n, ss, nn),
                      verticalDifference(c, b, t), true);
            break;
        }
        case 4:
        case 7: {
            Vertical v = vertical(c, t, b);
            if (method == 7) slideBlend(c, t, b, v);
            const double di = inclined(c, w, e, v);
            const double dj = inclined(c, s, n, v);
            apply(c, di, dj, balancedForW(c, v.V, v.R), false);
            break;
        }
        case 6:
            // The interpolation does not reach below a neighbour column's
            // bottom centre, where a bottom cell over a sloping bed lies; its
            // horizontal difference would keep the hydrostatic part, so the
            // bottom cells get no horizontal force from this method. Their
            // vertical force stays: without it nothing holds the bottom
            // cells' water up against its weight.
            if (b > 0 || Equation == EquationW) Csource[c] -= levelPressureForce(Equation, c);
            break;
        case 8:
            if (!levelCorrectedCell(c, e, w, n, s, t, b, piezo)) uncodedJ = true;
            break;
        case 9: Csource[c] -= bedSlopePressureForce(Equation, c, piezo); break;
        case 10: Csource[c] -= topSlopePressureForce(Equation, c, piezo); break;
        default:
            thinFaceCell(c, method >= 20);
            break;
        }
        if (method != 6 && method != 9 && method != 10 && loneCellsCarryWeight()) loneCellVertical(c);
    }
    // One report per call rather than one per cell: the log would otherwise
    // grow by a line for every cell in every iteration.
    if (uncodedJ) zlog("Error for gradients in j-direction: not coded yet\n\n");
}

// An inflow that brings no momentum (F 366 1) leaves the water entering at
// rest to be accelerated in the inflow cell, by the pressure that falls
// across that cell from the inflow face to the face with its downstream
// neighbour: a step of about rho u^2 / 2 between the two cells' centres. The
// plain differences did not hold that step. The inflow cell took the
// difference to its neighbour's centre, so the step had to be rho u^2, and
// the neighbour's central difference spanned it and took half of it as a
// force, which the Rhie-Chow term of the next face took again: the cell
// velocities of the first two columns of the channel carried 88 % and 112 %
// of the inflow while the face fluxes carried all of it. Here the pressure of
// the face between the two cells is the neighbour's side of the step (its
// centre and the next cell's, extrapolated), the pressure falls linearly
// across the inflow cell to it, and the neighbour takes the one-sided
// difference away from the inflow cell, as beside a wall. For the methods
// whose horizontal differences are the plain ones along the grid lines (0, 1
// and 5); the U and V equations only.
struct ZeroMomentumLine {
    int inflow = 0, next = 0, beyond = 0;  // the inflow cell, its neighbour, the neighbour's far neighbour
    bool nextIsPlus = true;                // the neighbour lies on the e (n) side of the inflow cell
};

bool zeroMomentumLine(const ZeroMomentumInflowNeighbour& z, ZeroMomentumLine& line) {
    const int* minus = z.alongI ? Ccellw : Ccells;
    const int* plus = z.alongI ? Ccelle : Ccelln;
    const int c = z.inflowCell, d = z.cell;
    line.inflow = c;
    line.next = d;
    if (nb(plus, c) == d && nb(minus, c) == 0 && nb(minus, d) == c) {
        line.nextIsPlus = true;
        line.beyond = nb(plus, d);
    } else if (nb(minus, c) == d && nb(plus, c) == 0 && nb(plus, d) == c) {
        line.nextIsPlus = false;
        line.beyond = nb(minus, d);
    } else {
        return false;
    }
    return line.beyond > 0 && line.beyond != c;
}

// The three-point differences of the line on v (pressure or level).
double inflowCellDifference(const double* v, const ZeroMomentumLine& l) {
    // The face pressure 1.5 v[next] - 0.5 v[beyond], twice its distance
    // from the inflow cell's centre, oriented along the grid line.
    const double twice = 3.0 * v[l.next] - v[l.beyond] - 2.0 * v[l.inflow];
    return l.nextIsPlus ? twice : -twice;
}
double nextCellDifference(const double* v, const ZeroMomentumLine& l) {
    return l.nextIsPlus ? v[l.beyond] - v[l.next] : v[l.next] - v[l.beyond];
}

void zeroMomentumInflowDifferences(int first, int last) {
    if (ZeroMomentumInflowNeighbours.empty() || CurrentLevel > 1) return;
    if (Equation != EquationU && Equation != EquationV) return;
    if (F114 != 0 && F114 != 1 && F114 != 5) return;
    // The weight the plain methods add to the U and V differences.
    const double weight = pressureHoldsWeight() ? RhoG : 0.0;
    const double* v = Equation == EquationU ? FvecX : FvecY;
    auto replace = [&](int c, bool alongI, double used, double wanted) {
        const double faces = alongI ? vec(v, Csurfe[c]) + vec(v, Csurfw[c]) : vec(v, Csurfn[c]) + vec(v, Csurfs[c]);
        Csource[c] -= 0.5 * faces * (wanted - used);
    };
    for (const ZeroMomentumInflowNeighbour& z : ZeroMomentumInflowNeighbours) {
        ZeroMomentumLine l;
        if (!zeroMomentumLine(z, l)) continue;
        const int* minus = z.alongI ? Ccellw : Ccells;
        const int* plus = z.alongI ? Ccelle : Ccelln;
        if (l.inflow >= first && l.inflow <= last) {
            const int c = l.inflow;
            double wanted = inflowCellDifference(Pres, l);
            if (weight != 0.0) wanted += weight * inflowCellDifference(Cz, l);
            replace(c, z.alongI, piezometric(c, nb(minus, c), nb(plus, c), weight), wanted);
        }
        if (l.next >= first && l.next <= last) {
            const int c = l.next;
            double wanted = nextCellDifference(Pres, l);
            if (weight != 0.0) wanted += weight * nextCellDifference(Cz, l);
            replace(c, z.alongI, piezometric(c, nb(minus, c), nb(plus, c), weight), wanted);
        }
    }
}

}  // namespace

void pressureGradients(int first, int last) {
    gradientsOfMethod(F114, first, last, pressureHoldsWeight());
    zeroMomentumInflowDifferences(first, last);
}

SharedPressureDifferences::SharedPressureDifferences() {
    if (kept.step != 0 || NoCells < 1) return;
    const std::size_t cells = static_cast<std::size_t>(NoCells) + 1;
    if (kept.formedIn.size() != cells) {
        kept.formedIn.assign(cells, 0);
        kept.d.assign(3 * cells, 0.0);
    }
    if (++kept.lastStep == 0) {
        // The step numbers wrapped: no cell may look formed in the new one.
        std::fill(kept.formedIn.begin(), kept.formedIn.end(), 0u);
        kept.lastStep = 1;
    }
    kept.step = kept.lastStep;
    keepFaceVectorSums();
    opened_ = true;
}

SharedPressureDifferences::~SharedPressureDifferences() {
    if (opened_) kept.step = 0;
}

namespace {
// Set while pressureGradientsWithWeight runs (serially, in the hydrostatic
// phase of the depth-averaged driver).
bool weightGiven = false;
}  // namespace

bool pressureTakenWithWeight() { return weightGiven || pressureHoldsWeight(); }

void pressureGradientsWithWeight(int first, int last) {
    weightGiven = true;
    const int method = F114;
    const bool alongLines = method == 0 || method == 1 || method == 2 || method == 3 || method == 5;
    gradientsOfMethod(alongLines ? (method == 2 ? 2 : 1) : method, first, last, true);
    weightGiven = false;
}
