// The slope-failure ratio of the soil block while it flows: per cell, the
// shear that the pressure field puts on the soil above the cell over the
// Mohr-Coulomb strength at the cell. From it the failure level of each column
// moves and the cells of the sliding mass are marked in CslideState.
//
// Three forms: a relaxed explicit ratio with state counters, the ratio solved
// as a smoothed field through the equation machinery, and a relaxed ratio
// with vertical differences over two cells.
#include <algorithm>
#include <cmath>

#include "engine/sediment/slopes/slope_failure.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"

namespace {

enum class Form { Relaxed, Implicit, TwoCell };

struct Range {
    int first = 0, last = 0;
    bool has(int c) const { return c >= first && c <= last && c >= 1; }
};

bool usable(int block, Range& r) {
    if (block < 1 || block > NoBlocks || block > MaxBlocks || !CslideRatio || !CslideState || !Pres || !Bthixo ||
        !Cbedcell || !Bcell)
        return false;
    r.first = std::max(Blocks[block].cellstart, 1);
    r.last = std::min(Blocks[block].cellend, NoCells);
    return r.first <= r.last;
}

// The cell above c inside the block, 0 when c is the block's top cell there.
int above(const Range& r, int c) { return r.has(Ccellt[c]) ? Ccellt[c] : 0; }
int below(const Range& r, int c) { return r.has(Ccellb[c]) ? Ccellb[c] : 0; }

// Calls f(c, T) for every cell of every column of the block from the top
// down, T the shear force on the column down to c.
template <class F>
void walkColumns(const Range& r, Form form, F&& f) {
    const double* P = Pres;
    for (int top = r.first; top <= r.last; ++top) {
        if (r.has(Ccellt[top])) continue;  // not the top cell of its column in the block
        double S = 0.0;
        for (int c = top, steps = 0; c != 0 && steps <= r.last - r.first; c = below(r, c), ++steps) {
            double a = 4.0 * Ckdist[c] * Cjdist[c];
            if (Ccellt[c] == 0) a *= 0.5;
            const int u = Ccellt[c], l = Ccellb[c], F0 = r.first;
            double dp = 0.0, dz = 1e-20;
            if (u > F0 && l >= 1) {
                dp = P[u] - P[l];
                dz = Cz[u] - Cz[l];
                if (form == Form::TwoCell) {
                    if (const int l2 = Ccellb[l]; l2 >= 1) {
                        dp = 0.67 * dp + 0.33 * (P[u] - P[l2]);
                        dz = 0.67 * dz + 0.33 * (Cz[u] - Cz[l2]);
                    }
                    if (const int u2 = Ccellt[u]; u2 >= 1) {
                        dp = 0.67 * dp + 0.33 * (P[u2] - P[l]);
                        dz = 0.67 * dz + 0.33 * (Cz[u2] - Cz[l]);
                    }
                }
            } else if (l == 0 && u > F0) {
                dp = P[u] - P[c];
                dz = Cz[u] - Cz[c];
            } else if (u < F0 && l >= 1) {
                dp = P[c] - P[l];
                dz = Cz[c] - Cz[l];
            }
            const int e = Ccelle[c], w = Ccellw[c];
            double tau = 0.0;
            if (e > 0 || w > 0) {
                const int from = w > 0 ? w : c, to = e > 0 ? e : c;
                const double hx = Cx[to] - Cx[from], hy = Cy[to] - Cy[from], hz = Cz[to] - Cz[from];
                const double horizontal = std::hypot(hx, hy);
                const double lh = e > 0 && w > 0 ? 0.5 * horizontal : horizontal;
                const double D = std::sqrt(hx * hx + hy * hy + hz * hz);
                const double dpx = P[to] - P[from];
                const double alpha = std::asin(hz / D);
                const double beta = 1.570796326 - alpha;
                const double gamma = std::atan(((dpx * dz) / (D * (dp + 1e-20)) - std::cos(beta)) / std::sin(beta));
                tau = (dp + 1e-20) / (dz * std::cos(gamma)) * std::sin(gamma) * lh;
            }
            S += tau * a;
            f(c, std::fabs(S));
        }
    }
}

double strength(int c) { return Pres[c] * F236_4 + F236_3 + 1e-20; }

double shearPerArea(int c, double T) {
    const double fz = FvecZ[Csurfb[c]];
    return fz != 0.0 ? T / fz : 0.0;
}

void smoothAcross(int c) {
    const int e = Ccelle[c], w = Ccellw[c];
    double& r = CslideRatio[c];
    if (e > 0 && w > 0)
        r = 0.75 * r + 0.125 * CslideRatio[e] + 0.125 * CslideRatio[w];
    else if (e > 0)
        r = 0.875 * r + 0.125 * CslideRatio[e];
    else if (w > 0)
        r = 0.875 * r + 0.125 * CslideRatio[w];
}

double cellTop(int c) { return Cz[c] + Ckdist[c]; }

// No failure level above both its neighbours in the row, none deeper than one
// bottom-cell height below the lower one. The neighbours b - 1 and b + 1 are
// taken only inside a row, never across its ends.
void smoothFailureLevels(int block) {
    const GridBlock& g = Blocks[block];
    const int first = std::max(g.firstbedcell, 1) + 1, last = std::min(g.lastbedcell, NoBedCells) - 1;
    auto interior = [&](int b) { return Bkooj[b] > g.jfirst && Bkooj[b] < g.jlast; };
    for (int b = first; b <= last; ++b)
        if (interior(b)) Bthixo[b] = std::min(Bthixo[b], std::max(Bthixo[b - 1], Bthixo[b + 1]));
    for (int b = first; b <= last; ++b)
        if (interior(b) && Bcell[b] > 0)
            Bthixo[b] = std::max(Bthixo[b], std::min(Bthixo[b - 1], Bthixo[b + 1]) - 2.0 * Ckdist[Bcell[b]]);
}

// The failure level and state of the implicit and two-cell forms.
void levelsFromRatio(int block, const Range& r, Form form) {
    if (form == Form::TwoCell)
        for (int bottom = r.first; bottom <= r.last; ++bottom) {
            if (below(r, bottom) != 0) continue;
            for (int c = bottom; c != 0; c = above(r, c)) {
                const int e = Ccelle[c], w = Ccellw[c];
                if (e > 0 && w > 0 && CslideRatio[e] < CslideRatio[c] && CslideRatio[w] < CslideRatio[c])
                    CslideRatio[c] = std::min(CslideRatio[c], 0.525 * (CslideRatio[e] + CslideRatio[w]));
            }
        }
    for (int bottom = r.first; bottom <= r.last; ++bottom) {
        if (below(r, bottom) != 0) continue;
        for (int c = above(r, bottom), lower = bottom; c != 0; lower = c, c = above(r, c))
            CslideRatio[c] = std::max(CslideRatio[c], CslideRatio[lower]);
    }
    CslideRatio[0] = 0.0;
    for (int c = r.first; c <= r.last; ++c) {
        const double ratio = CslideRatio[c];
        if (ratio >= 1.0) continue;
        double& level = Bthixo[Cbedcell[c]];
        const int u = above(r, c);
        if (u == 0) {
            level = 0.9 * level + 0.1 * cellTop(c);
        } else if (CslideRatio[u] > 1.0) {
            const double t = (1.0 - ratio) / (CslideRatio[u] - ratio);
            level = 0.9 * level + 0.1 * ((1.0 - t) * Cz[c] + t * Cz[u]);
        }
    }
    smoothFailureLevels(block);
    for (int c = r.first; c <= r.last; ++c) CslideState[c] = Bthixo[Cbedcell[c]] <= Cz[c] ? 2 : 0;
}

}  // namespace

void slopeFailureRatio(int block) {
    Range r;
    if (!usable(block, r)) return;
    // A steady run has no time step: the inertia term is left out there.
    const bool inertia = F17 > 1e-8 && Cxvel_old;
    walkColumns(r, Form::Relaxed, [&](int c, double T) {
        const double extra = inertia ? 2.0 * Cxvel_old[c] * Ckdist[c] * 1000.0 / F17 : 0.0;
        CslideRatio[c] = 0.9 * CslideRatio[c] + 0.1 * (shearPerArea(c, T) + extra) / strength(c);
        smoothAcross(c);
    });

    // 1. The state counters, from the top of each column down.
    for (int top = r.first; top <= r.last; ++top) {
        if (r.has(Ccellt[top])) continue;
        for (int c = top, steps = 0; c != 0 && steps <= r.last - r.first; c = below(r, c), ++steps) {
            const double ratio = CslideRatio[c];
            const int u = above(r, c);
            if (Ccellb[c] == 0)
                CslideState[c] = 0;
            else if (ratio > 1.1 && (u == 0 || Cz[u] > Bthixo[Cbedcell[c]]))
                CslideState[c] += 1;
            else if (ratio < 0.9)
                CslideState[c] -= 1;
        }
    }
    // 2. A sliding cell carries the cells above it.
    for (int bottom = r.first; bottom <= r.last; ++bottom) {
        if (below(r, bottom) != 0) continue;
        for (int c = above(r, bottom), lower = bottom; c != 0; lower = c, c = above(r, c))
            if (CslideState[c] < 2 && CslideState[lower] > 1) CslideState[c] = 2;
    }
    // 3. The failure level follows the stable cells.
    CslideState[0] = 0;
    for (int c = r.first; c <= r.last; ++c) {
        if (CslideState[c] >= 2) continue;
        double& level = Bthixo[Cbedcell[c]];
        const int u = above(r, c);
        if (u == 0)
            level = 0.9 * level + 0.1 * cellTop(c);
        else if (CslideState[u] >= 2)
            level = 0.9 * level + 0.05 * (Cz[c] + Cz[u]);
    }
    smoothFailureLevels(block);
    // 5. Cells above the failure level count up, cells below count down.
    for (int c = r.first; c <= r.last; ++c) {
        const double level = Bthixo[Cbedcell[c]];
        if (Cz[c] > level && CslideState[c] <= 1)
            CslideState[c] += 1;
        else if (Cz[c] < level && CslideState[c] > 0)
            CslideState[c] -= 1;
    }
}

void slopeFailureRatioImplicit(int block) {
    Range r;
    if (!usable(block, r) || !Cap || !Csource) return;
    computeCoefficients(Blocks[block].firstsurface, Blocks[block].lastsurface);
    walkColumns(r, Form::Implicit, [&](int c, double T) {
        Cap[c] = Caw[c] + Cae[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        Csource[c] = (shearPerArea(c, T) / strength(c) - 1.0) * (Cap[c] + 1e-20);
    });
    double* kept = Cf;
    Cf = CslideRatio;
    solveEquation();
    Cf = kept;
    levelsFromRatio(block, r, Form::Implicit);
}

void slopeFailureRatioTwoCell(int block) {
    Range r;
    if (!usable(block, r)) return;
    walkColumns(r, Form::TwoCell, [&](int c, double T) {
        CslideRatio[c] = 0.95 * CslideRatio[c] + 0.05 * shearPerArea(c, T) / strength(c);
        smoothAcross(c);
    });
    levelsFromRatio(block, r, Form::TwoCell);
}
