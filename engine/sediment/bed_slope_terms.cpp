// Downslope transport of sediment in the concentration equations: sediment on
// a sloping bed drifts towards the lower neighbour. The first three routines
// work on the coefficients and sources of the equations before they are
// solved; bedSlope2D moves solved concentrations between columns along j.
// Every one of them moves sediment between cells and creates none.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>

#include "engine/sediment/option_effects.h"
#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

int sizeCount() { return F79_2; }

// Shields number of size s for the turbulent kinetic energy k: the bed shear
// 300 k (none without turbulence) over the submerged weight of the grain.
double shieldsNumber(double k, int s) {
    const double tau = k > 0 ? 300.0 * k : 0.0;
    return tau / ((F11 - 1.0) * S_3[s] * 9810.0);
}

// 1/sqrt(phi) of the slope factor, phi chosen by `form`; 0 where phi is not
// positive, so that a place without shear stress moves nothing instead of
// getting an unbounded coefficient.
enum class Phi { Floored, Quadratic, Plain };
double slopeFactor(double theta, Phi form) {
    double phi = theta;
    if (form == Phi::Floored) phi = std::max(theta, 0.02);
    if (form == Phi::Quadratic) phi = 0.4 * theta * theta + 0.06;
    if (!(phi > 0) || !std::isfinite(phi)) return 0.0;
    return 1.0 / std::sqrt(phi);
}

double speed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// Bottom cell of grid column (i, j); 0 for a dry column.
int columnCell(int i, int j) {
    const int c = storedCellIndex(zval[i][j][0]);
    return c > 0 ? c : 0;
}

double cornerMeanBed(int i, int j) {
    return 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
}

// The drops from the bed under c to the tops of its side neighbours, in the
// order west, east, south, north.
struct Drops {
    int cell[4];
    double drop[4];
};
Drops sideDrops(int c) {
    Drops d{};
    const int sides[4] = {Ccellw[c], Ccelle[c], Ccells[c], Ccelln[c]};
    const double bed = Cz[c] - Ckdist[c];
    for (int k = 0; k < 4; ++k) {
        d.cell[k] = sides[k] > 0 ? sides[k] : 0;
        d.drop[k] = d.cell[k] > 0 ? bed - (Cz[d.cell[k]] + Ckdist[d.cell[k]]) : 0.0;
    }
    return d;
}

// The largest positive drop; with `below` set, the largest that is smaller
// than it. A tie goes to the earlier side.
void largestDrop(const Drops& d, double below, double& value, int& cell) {
    value = 0.0;
    cell = 0;
    for (int k = 0; k < 4; ++k)
        if (d.cell[k] > 0 && d.drop[k] > 0 && d.drop[k] > value && d.drop[k] < below) {
            value = d.drop[k];
            cell = d.cell[k];
        }
}

template <class Body>
void forBlockOneColumns(Body&& body) {
    if (NoBlocks < 1) return;
    const GridBlock& g = Blocks[1];
    for (int i = g.ifirst; i <= g.ilast; ++i)
        for (int j = g.jfirst; j <= g.jlast; ++j) {
            const int c = columnCell(i, j);
            const int b = pointbed ? pointbed[i][j] : 0;
            if (c > 0 && b > 0) body(i, j, c, b);
        }
}

// Moves the fraction of size s's concentration that the bed slope S (positive
// when `from` lies higher) carries from cell `from` to cell `to`, keeping the
// mass Cconc x Cvol of the two.
void moveDownslope(int s, int from, int to, double slope) {
    const double theta = 300.0 * Ckinen[from] / (9810.0 * S_3[s]);
    const double a = std::min(F78_2 * slope / std::sqrt(0.4 * theta * theta + 0.06), 0.5);
    const double m = a * Cconc[s][from];
    if (m > 0.0) markOptionActed(OptionEffect::DownSlope78);
    const double gained = m * Cvol[from] / Cvol[to];
    Cconc[s][from] -= m;
    Cconc[s][to] += gained;
    // Row 0 holds the sum over the sizes; it follows the move.
    if (sizeCount() > 1) {
        Cconc[0][from] -= m;
        Cconc[0][to] += gained;
    }
}

void bedSlopePair(int i, int j) {
    const int c = columnCell(i, j), cp = columnCell(i, j - 1);
    if (c <= 0 || cp <= 0 || !(Cvol[c] > 0) || !(Cvol[cp] > 0)) return;
    const double dx = xval[i][j] + xval[i - 1][j] - xval[i][j - 2] - xval[i - 1][j - 2];
    const double dy = yval[i][j] + yval[i - 1][j] - yval[i][j - 2] - yval[i - 1][j - 2];
    const double d = 0.5 * std::sqrt(dx * dx + dy * dy);
    if (!(d > 0)) return;
    const double slope = (cornerMeanBed(i, j) - cornerMeanBed(i, j - 1)) / d;
    for (int s = 1; s <= sizeCount(); ++s) {
        if (slope > 0.02)
            moveDownslope(s, c, cp, slope);
        else if (slope < -0.02)
            moveDownslope(s, cp, c, -slope);
    }
}

}  // namespace

void bedSlopeEffect() {
    if (!CapOfSize || !Csourcem || !Cconc_old) return;
    const Phi form = F78 == 2 ? Phi::Floored : F78 == 3 ? Phi::Quadratic : Phi::Plain;
    forBlockOneColumns([&](int i, int j, int c, int b) {
        if (!(Barea[b] > 0)) return;
        const double corners[4] = {zval[i][j][1], zval[i - 1][j][1], zval[i - 1][j - 1][1], zval[i][j - 1][1]};
        const double relief =
            (*std::max_element(corners, corners + 4) - *std::min_element(corners, corners + 4)) / std::sqrt(Barea[b]);
        if (!(relief > 0.02)) return;
        const Drops drops = sideDrops(c);
        double q = 0.0, o = 0.0;
        int p = 0, second = 0;
        largestDrop(drops, HUGE_VAL, q, p);
        if (!(q > 1e-6)) return;
        largestDrop(drops, q, o, second);
        const double wP = q / (q + o), wC = o / (q + o);
        const double u = speed(c), k = Ckdist[c];
        // The cell gives its neighbours down the slope what the source
        // there receives: both from the concentration at the start of the
        // step. A sink on the new concentration against a source on the old
        // one made or lost sediment every step (all of the moved mass at a
        // clear-water start). The cell gives at most what it held.
        for (int s = 1; s <= sizeCount(); ++s) {
            const double x = F78_2 * slopeFactor(shieldsNumber(Ckinen[c], s), form) * relief * 2.0 * k * u * 1000.0;
            const double moved = std::min(Cconc_old[s][c] * x, std::max(Csourcem[s][c], 0.0));
            Csourcem[s][c] -= moved;
            Csourcem[s][p] += moved * wP;
            if (second > 0) Csourcem[s][second] += moved * wC;
        }
    });
}

void lateralBedExchange() {
    const int n = sizeCount();
    // One size solved by the single-size equation keeps its source in Csource;
    // the per-size rows exist only otherwise.
    const bool single = n == 1 && FlagTSC <= 2;
    if (single ? !Csource : !Csourcem) return;
    if (!Cconc || !Fcell1 || !Fcell2) return;
    const Phi form = F78 == 22 ? Phi::Plain : Phi::Quadratic;
    for (int f = FirstSurface; f <= LastSurface; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0 || Ccellb[c1] != 0 || Ccellb[c2] != 0) continue;
        if (F78 == 21 && FfarCell1 && FfarCell2 && FfarCell1[f] != 0 && FfarCell2[f] != 0) continue;
        const double span = Fdist1[f] + Fdist2[f];
        if (!(span > 0) || !(Farea[f] > 0)) continue;
        const double g = ((Cz[c2] - Ckdist[c2]) - (Cz[c1] - Ckdist[c1])) / span;
        if (!(std::fabs(g) > 0.01)) continue;
        const double um = 0.5 * (Cxvel[c1] + Cxvel[c2]), vm = 0.5 * (Cyvel[c1] + Cyvel[c2]);
        const double u = std::sqrt(um * um + vm * vm);
        // Still water carries nothing along the face.
        if (!(u > 0)) continue;
        const double e = std::max(0.0, 1.0 - std::fabs(Fflux[f] / Farea[f] * 0.001) / u);
        const double kMean = 0.5 * (Ckinen[c1] + Ckinen[c2]);
        for (int s = 1; s <= n; ++s) {
            const double a = std::clamp(F78_2 * slopeFactor(shieldsNumber(kMean, s), form) * g, -1.0, 1.0);
            const double q = -Farea[f] * 1000.0 * u * a * e;
            double* source = single ? Csource : Csourcem[s];
            if (q > 0) {
                const double m = std::min(q * Cconc[s][c1], source[c1]);
                source[c1] -= m;
                source[c2] += m;
            } else {
                const double m = std::min(-q * Cconc[s][c2], source[c2]);
                source[c2] -= m;
                source[c1] += m;
            }
        }
    }
}

void bankSlopeErosion() {
    if (!CapOfSize || !Csourcem || !Cconc_old || !Csurfb || !FnormZ) return;
    const Phi form = F78 == 32 ? Phi::Floored : F78 == 33 ? Phi::Quadratic : Phi::Plain;
    forBlockOneColumns([&](int, int, int c, int b) {
        const int face = Csurfb[c];
        if (face <= 0 || !(Barea[b] > 0)) return;
        // The bed's tangent, whichever way its face normal points.
        const double nz = std::min(std::fabs(FnormZ[face]), 1.0);
        if (!(nz > 0)) return;
        const double t = std::sqrt(1.0 - nz * nz) / nz;
        if (!(t > 0.1)) return;
        if (Ccelle[c] > 0 && Ccelln[c] > 0 && Ccellw[c] > 0 && Ccells[c] > 0) return;
        double p = 0.0;
        int lower = 0;
        largestDrop(sideDrops(c), HUGE_VAL, p, lower);
        if (!(p > 1e-6)) return;
        const double u = speed(c), k = Ckdist[c], side = std::sqrt(Barea[b]);
        for (int s = 1; s <= sizeCount(); ++s) {
            double x = F78_2 * slopeFactor(shieldsNumber(Ckinen[c], s), form) * t * 2.0 * k * u * F17 * side * 1e6;
            x = std::min(x, 0.2 * CapOfSize[s][lower]);
            if (!(x > 0)) continue;
            // The cell gives the lower cell what the source there receives:
            // both from the concentration at the start of the step, at most
            // what the cell held. A sink X C on the new concentration
            // against a source on the old one lost sediment every step (all
            // of the moved mass at a clear-water start).
            const double moved = std::min(Cconc_old[s][c] * x, std::max(Csourcem[s][c], 0.0));
            Csourcem[s][c] -= moved;
            Csourcem[s][lower] += moved;
        }
    });
}

void bedSlope2D() {
    if (!Cconc || NoBlocks < 1) return;
    const GridBlock& g = Blocks[1];
    for (int i = g.ifirst; i <= g.ilast; ++i) {
        for (int j = g.jfirst + 1; j <= g.jlast; ++j) bedSlopePair(i, j);
        for (int j = g.jlast; j >= g.jfirst + 1; --j) bedSlopePair(i, j);
    }
}
