// Limits on the pressure, the pressure correction and the vertical flow, and
// the pressure sources of the coupled driver.
#include "engine/flow/kernels/pressure_limiters.h"

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double RhoG = 9810.0;

inline int nb(const int* list, int c) { return (c > 0 && list) ? std::max(list[c], 0) : 0; }
inline double vec(const double* a, int f) { return f > 0 ? a[f] : 0.0; }

// The bed (bottom) cell of grid column (i, j); 0 when the structured grid
// does not hold the column or the column has no cell.
int columnBedCell(int i, int j) {
    if (!zval || i < 0 || i > G1 || j < 0 || j > G1_2) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return c >= 1 && c <= NoCells ? c : 0;
}

// Step 1: a cell alone in its column with at most two side neighbours takes
// its pressure within a hydrostatic band of the neighbour closest in
// pressure. Of neighbours equally close the first in the order e, w, n, s
// limits it: with equal neighbour pressures the band is the same either way.
void limitCorners() {
    for (int c = FirstCell; c <= LastCell; ++c) {
        if (nb(Ccellb, c) > 0 || nb(Ccellt, c) > 0) continue;
        const int side[4] = {nb(Ccelle, c), nb(Ccellw, c), nb(Ccelln, c), nb(Ccells, c)};
        const int present = (side[0] > 0) + (side[1] > 0) + (side[2] > 0) + (side[3] > 0);
        if (present == 0 || present > 2) continue;
        int best = -1;
        double smallest = 0.0;
        for (int k = 0; k < 4; ++k) {
            if (side[k] == 0) continue;
            const double d = std::fabs(Pres[side[k]] - Pres[c]);
            if (best < 0 || d < smallest) best = k, smallest = d;
        }
        const int m = side[best];
        const double half = best < 2 ? Cidist[c] + Cidist[m] : Cjdist[c] + Cjdist[m];
        const double w = F136 * RhoG * half;
        Pres[c] = std::clamp(Pres[c], Pres[m] - std::fabs(w), Pres[m] + std::fabs(w));
    }
}

double horizontalSpeed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// Step 2: the vertical velocity and flux between stacked cells bounded by a
// share of the horizontal speed. A face whose cells have no horizontal size
// cannot be measured and is left alone.
void limitVertical() {
    for (int f = FirstSurface; f <= LastSurface; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 < 1 || c2 < 1) continue;
        if (Ftype1[f] != SideT && Ftype2[f] != SideT) continue;
        const double speed = 0.5 * (horizontalSpeed(c1) + horizontalSpeed(c2));
        double limit = 0.0;
        if (F203 == 1) {
            limit = 0.1 * speed;
        } else if (F203 == 2) {
            if (!(Cidist[c1] > 0.0)) continue;
            limit = speed * Ckdist[c1] / Cidist[c1];
        } else {
            const double size = Cidist[c1] + Cidist[c2] + Cjdist[c1] + Cjdist[c2];
            if (!(size > 0.0)) continue;
            const double r = (Ckdist[c1] + Ckdist[c2]) / size;
            if (!(r < 0.01)) continue;
            limit = speed * r;
        }
        limit = std::fabs(limit);
        Czvel[c1] = std::clamp(Czvel[c1], -limit, limit);
        Czvel[c2] = std::clamp(Czvel[c2], -limit, limit);
        const double q = 1000.0 * std::fabs(Farea[f]) * limit;
        Fflux[f] = std::clamp(Fflux[f], -q, q);
    }
}

// Step 3: a cell off the discharge groups from which water only leaves gets
// the flow on its first open side turned into a small inflow.
void reverseOutflowOnlyCells(int innerIteration) {
    if (!CdischargeGroup) return;
    for (int c = FirstCell; c <= LastCell; ++c) {
        if (CdischargeGroup[c] != 0) continue;
        const int fs = Csurfs[c], fw = Csurfw[c], fn = Csurfn[c], fe = Csurfe[c], fb = Csurfb[c], ft = Csurft[c];
        const bool outOnly = vec(Fflux, fb) <= 0.0 && vec(Fflux, fs) <= 0.0 && vec(Fflux, fw) <= 0.0 &&
                             vec(Fflux, ft) >= 0.0 && vec(Fflux, fn) >= 0.0 && vec(Fflux, fe) >= 0.0;
        if (!outOnly) continue;
        const struct {
            int neighbour, face;
            char letter;
        } order[6] = {{nb(Ccells, c), fs, 's'}, {nb(Ccellw, c), fw, 'w'}, {nb(Ccelln, c), fn, 'n'},
                      {nb(Ccelle, c), fe, 'e'}, {nb(Ccellb, c), fb, 'b'}, {nb(Ccellt, c), ft, 't'}};
        for (const auto& side : order) {
            if (side.neighbour == 0) continue;
            if (side.face > 0) Fflux[side.face] *= -0.01;
            if (innerIteration == F33_2 && F1 == 'K') {
                const int bed = Cbedcell ? Cbedcell[c] : 0;
                const int bi = bed > 0 && Bkooi ? Bkooi[bed] : 0, bj = bed > 0 && Bkooj ? Bkooj[bed] : 0;
                zlog("WarningSC, Iter %d, [%d,%d], corrected direction of flow%c(%d)\n", Iter.load(), bi, bj,
                     side.letter, c);
            }
            break;
        }
    }
}

// Central difference, one-sided at an edge, 0 without neighbours.
double difference(int c, int m, int p) {
    if (m > 0 && p > 0) return 0.5 * (Pres[p] - Pres[m]);
    if (p > 0) return Pres[p] - Pres[c];
    if (m > 0) return Pres[c] - Pres[m];
    return 0.0;
}

// As `difference`, but at a missing side neighbour second order when the
// cell beyond the present one exists (a negative number there gives no
// difference at all).
double secondOrderAtEdge(int c, int m, int p, const int* minusList, const int* plusList) {
    const int mi = m > 0 ? m : 0, pi = p > 0 ? p : 0;
    if (mi > 0 && pi > 0) return 0.5 * (Pres[pi] - Pres[mi]);
    if (pi > 0) {
        const int pp = plusList[pi];
        if (pp >= 1) return 0.5 * (4.0 * Pres[pi] - 3.0 * Pres[c] - Pres[pp]);
        return pp == 0 ? Pres[pi] - Pres[c] : 0.0;
    }
    if (mi > 0) {
        const int mm = minusList[mi];
        if (mm >= 1) return 0.5 * (3.0 * Pres[c] - 4.0 * Pres[mi] + Pres[mm]);
        return mm == 0 ? Pres[c] - Pres[mi] : 0.0;
    }
    return 0.0;
}

}  // namespace

void limitCornerPressures(int innerIteration) {
    if (F136 > 1e-20) limitCorners();
    if (F203 >= 1 && F203 <= 3) limitVertical();
    if (F550 == 1) reverseOutflowOnlyCells(innerIteration);
}

void clampPressure() {
    if (F317[1] == 0 || NoBlocks < 1) return;
    const int ref = columnBedCell(Blocks[1].ifirst, F317[1]);
    if (ref == 0) {
        // A reference column outside the grid has no pressure to cap with.
        zlog("The pressure is not capped: grid column (%d,%d) of the F 317 reference holds no cell\n",
             Blocks[1].ifirst, F317[1]);
        return;
    }
    const double pref = Pres[ref];
    for (int c = FirstCell; c <= LastCell; ++c)
        if (Pres[c] > pref + RhoG) Pres[c] = pref;
}

void neighbourMinMax() {
    if (NoBlocks < 1 || !Cf) return;
    const GridBlock& blk = Blocks[1];
    for (int i = blk.ifirst; i <= blk.ilast; ++i)
        for (int j = blk.jfirst; j <= blk.jlast; ++j) {
            for (int c = columnBedCell(i, j); c > 0; c = nb(Ccellt, c)) {
                double lo = 0.0, hi = 0.0;
                int count = 0;
                for (int m : {nb(Ccelle, c), nb(Ccellw, c), nb(Ccelln, c), nb(Ccells, c)}) {
                    if (m == 0) continue;
                    lo = count == 0 ? Cf[m] : std::min(lo, Cf[m]);
                    hi = count == 0 ? Cf[m] : std::max(hi, Cf[m]);
                    ++count;
                }
                if (count < 1 || count > 3) continue;
                const int bed = Cbedcell ? Cbedcell[c] : 0;
                const double area = bed > 0 && Barea ? std::max(Barea[bed], 0.0) : 0.0;
                const double s = 981.0 * std::sqrt(area);
                Cf[c] = std::clamp(Cf[c], lo - s, hi + s);
            }
        }
}

void addPressureGradientSources() {
    if (!Csourcem || !Csourcem[0] || !Csourcem[1] || !Csourcem[2]) {
        logMissingArraysOnce("The pressure sources of the coupled solver");
        return;
    }
    for (int c = FirstCell; c <= LastCell; ++c) {
        const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
        double di, dj;
        if (F69_5 != 0) {
            di = secondOrderAtEdge(c, w, e, Ccellw, Ccelle);
            dj = secondOrderAtEdge(c, s, n, Ccells, Ccelln);
        } else {
            di = difference(c, std::max(w, 0), std::max(e, 0));
            dj = difference(c, std::max(s, 0), std::max(n, 0));
        }
        const double dk = difference(c, nb(Ccellb, c), nb(Ccellt, c));
        const int fe = Csurfe[c], fw = Csurfw[c], fn = Csurfn[c], fs = Csurfs[c], ft = Csurft[c], fb = Csurfb[c];
        for (int row = 0; row < 2; ++row) {
            const double* v = row == 0 ? FvecX : FvecY;
            Csourcem[row][c] -= 0.5 * ((vec(v, fe) + vec(v, fw)) * di + (vec(v, fn) + vec(v, fs)) * dj +
                                       (vec(v, ft) + vec(v, fb)) * dk);
        }
        Csourcem[2][c] -= dk * vec(FvecZ, ft);
    }
}
