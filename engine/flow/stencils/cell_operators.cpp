// Values, differences and gradients of any per-cell variable, on the same
// stencils as the pressure gradients: horizontal differences between the
// neighbours' values at the cell's own level, vertical ones along the column.
#include "engine/flow/stencils/cell_operators.h"

#include "engine/state/bed_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
int below(int c) { return isCell(c) ? Ccellb[c] : 0; }
int above(int c) { return isCell(c) ? Ccellt[c] : 0; }

// The walk along q's column to the two cells around level z; see the header.
double valueAtLevel(const double* v, double z, int m) {
    if (!isCell(m)) return 0.0;
    if (z < Cz[m] && isCell(below(m))) {
        int q = m;
        // A column holds at most NoCells cells: the bound guards a broken link.
        for (int n = 0; n < NoCells && isCell(below(q)) && z <= Cz[q]; ++n) q = below(q);
        const int up = above(q);
        if (!isCell(up)) return v[q];
        const double r = (z - Cz[q]) / (Ckdist[q] + Ckdist[up]);
        return r * v[up] + (1.0 - r) * v[q];
    }
    if (z > Cz[m] && isCell(above(m))) {
        int q = m;
        for (int n = 0; n < NoCells && isCell(above(q)) && z >= Cz[q]; ++n) q = above(q);
        const int down = below(q);
        if (!isCell(down)) return v[q];
        const double r = (Cz[q] - z) / (Ckdist[q] + Ckdist[down]);
        return r * v[down] + (1.0 - r) * v[q];
    }
    return v[m];
}

// The side neighbour of c, or where c has none, the same side's neighbour of
// the bottom cell of c's column (a cell above a lower neighbouring column).
int sideNeighbour(const int* link, int c) {
    const int n = link[c];
    if (n != 0) return n;
    if (!Cbedcell || !Bcell) return 0;
    const int b = Cbedcell[c];
    if (b < 1 || b > NoBedCells) return 0;
    const int bottom = Bcell[b];
    return isCell(bottom) ? link[bottom] : 0;
}

// Central, one-sided or no difference from the values on the two sides.
double difference(const double* v, int c, int plus, int minus, bool atLevel) {
    const bool p = isCell(plus), m = isCell(minus);
    auto at = [&](int n) { return atLevel ? valueAtLevel(v, Cz[c], n) : v[n]; };
    if (p && m) return 0.5 * (at(plus) - at(minus));
    if (p) return at(plus) - v[c];
    if (m) return v[c] - at(minus);
    return 0.0;
}

struct Horizontal {
    double di = 0.0;
    double dj = 0.0;
};

// Di and Dj of the horizontal operators. `plainDj` takes Dj from the cell's own
// n and s neighbours at their own centres (the metric form at a column end).
Horizontal horizontalDifferences(const double* v, int c, bool plainDj) {
    Horizontal h;
    h.di = difference(v, c, sideNeighbour(Ccelle, c), sideNeighbour(Ccellw, c), true);
    if (plainDj)
        h.dj = difference(v, c, Ccelln[c], Ccells[c], false);
    else
        h.dj = difference(v, c, sideNeighbour(Ccelln, c), sideNeighbour(Ccells, c), true);
    return h;
}

double faceComponent(const double* component, int f) { return f >= 1 && f <= NoSurfaces ? component[f] : 0.0; }

// 0.5 ((A_e + A_w) Di + (A_n + A_s) Dj) with A the given face component.
double projected(const double* component, int c, const Horizontal& h) {
    return 0.5 * ((faceComponent(component, Csurfe[c]) + faceComponent(component, Csurfw[c])) * h.di +
                  (faceComponent(component, Csurfn[c]) + faceComponent(component, Csurfs[c])) * h.dj);
}

double verticalDifference(const double* v, int c) {
    const int t = above(c), b = below(c);
    const bool ht = isCell(t), hb = isCell(b);
    if (ht && hb) return 0.5 * (v[t] - v[b]);
    if (ht) return v[t] - v[c];
    if (hb) return v[c] - v[b];
    return 0.0;
}

bool usable(const double* v, int c) { return v != nullptr && isCell(c); }

}  // namespace

double interpolateAtLevel(const double* v, int c, int m) {
    if (!usable(v, c) || !isCell(m)) return 0.0;
    return valueAtLevel(v, Cz[c], m);
}

double interpolateAtZ(const double* v, double z, int c) {
    if (!usable(v, c)) return 0.0;
    return valueAtLevel(v, z, c);
}

double cellGradient(const double* v, int direction, int c) {
    if (!usable(v, c)) return 0.0;
    if (direction == 1 || direction == 2) {
        const double volume = Cvol[c];
        if (volume == 0.0) return 0.0;
        return projected(direction == 1 ? FvecX : FvecY, c, horizontalDifferences(v, c, false)) / volume;
    }
    if (direction != 3) return 0.0;
    const int t = above(c), b = below(c);
    const bool ht = isCell(t), hb = isCell(b);
    if (ht && hb) return (v[t] - v[b]) / (Ckdist[t] + Ckdist[b] + 2.0 * Ckdist[c]);
    if (ht) return (v[t] - v[c]) / (Ckdist[t] + Ckdist[c]);
    if (hb) return (v[c] - v[b]) / (Ckdist[b] + Ckdist[c]);
    return 0.0;
}

double cellDifference(const double* v, int direction, int c) {
    if (!usable(v, c)) return 0.0;
    if (direction == 1 || direction == 2)
        return projected(direction == 1 ? FnormX : FnormY, c, horizontalDifferences(v, c, false));
    if (direction != 3) return 0.0;
    return verticalDifference(v, c);
}

double cellGradientMetric(const double* v, int direction, int c) {
    if (!usable(v, c)) return 0.0;
    if (direction == 1 || direction == 2) {
        const bool columnEnd = !isCell(above(c)) || !isCell(below(c));
        return projected(direction == 1 ? FvecX : FvecY, c, horizontalDifferences(v, c, columnEnd));
    }
    if (direction != 3) return 0.0;
    return verticalDifference(v, c) * faceComponent(FvecZ, Csurft[c]);
}
