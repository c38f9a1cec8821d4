// The level equations the surface computation assembles itself (F 36 4, 21,
// 7, 8 and 9): one row per water column at its bottom cell, coupled to the
// four side neighbours (4, 21) or to all eight (7, 8, 9), fixed at the
// reference columns, solved by the surface block solver and carried to the
// grid points.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/surface/backwater.h"
#include "engine/surface/neighbour_equations.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

constexpr double Fixed = 1e20;


// Water at rest has no flow direction to weigh the neighbours by: the
// direction weights of the eight-neighbour equations are all 0 there, every
// row kept its column's level, and a tilted lake stayed tilted. Below
// StillSpeed each neighbour gets a weight growing to 1 at rest, so that the
// levels of still water settle on each other; flowing water (the example
// channel runs at 0.3 to 1.1 m/s) keeps its weights untouched. (The
// four-neighbour rows of F 36 4 and 21 keep their own handling of a row
// without weights, F 246 value 2.)
constexpr double StillSpeed = 0.01;
double stillWaterWeight(double speed) { return std::max(0.0, 1.0 - speed / StillSpeed); }

double columnMeanPressure(int c) { return BmeanPressure ? BmeanPressure[bedColumnOfCell(c)] : 0.0; }


// Calls visit(i, j, bottom) for every column with cells of every moved block,
// over the point range of the block as these equations have always walked it
// (the columns of the first point line have no cells on a regular grid).
template <class Visit>
void forEachColumnOfPoints(Visit visit) {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = pointRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j)
                if (const int bottom = bottomCell(i, j)) visit(i, j, bottom);
    }
}

// Every row of the solver range starts as "no neighbours, small diagonal".
void clearRows() {
    const bool diagonals = eightNeighbourArrays();
    for (int c = std::max(FirstCell, 0); c <= LastCell && c <= NoCells; ++c) {
        Caw[c] = Cae[c] = Cas[c] = Can[c] = Cat[c] = Cab[c] = Csource[c] = Cf[c] = 0.0;
        if (diagonals) Caww[c] = Cass[c] = Cann[c] = Caee[c] = 0.0;
        Cap[c] = 1e-4;
    }
}

// The row of bed cell b fixes the change of its column so that the column's
// top meets z.
void fixChange(int b, double z) {
    if (!isCell(b)) return;
    Csource[b] = (z - cellTop(topOf(b))) * Fixed;
    Cap[b] = Fixed;
}

// Calls fix(c) for the bottom cells behind the faces of group g.
template <class Fix>
void forGroupBottomCells(int g, Fix fix) {
    if (g < 1 || g >= DischargeGroupCount) return;
    const DischargeGroup& group = DischargeGroups[g];
    if (group.surfno <= 0 || !group.surf) return;
    for (int k = 0; k < group.surfno; ++k) {
        const int c = faceCell(group.surf[k]);
        if (c && Ccellb[c] == 0) fix(c);
    }
}

// The inflow group F 250 holds its columns at ZRef2 only when the datum
// found a level for it: one of its faces lies on a top cell (or the level
// series gave one). Otherwise ZRef2 is 0 and would pull the inflow to 0 m.
bool inflowLevelFound() {
    if (ZRef2 != 0.0) return true;
    if (F250 < 1 || F250 >= DischargeGroupCount) return false;
    const DischargeGroup& group = DischargeGroups[F250];
    if (!group.surf) return false;
    for (int k = 0; k < group.surfno; ++k) {
        const int c = faceCell(group.surf[k]);
        if (c && Ccellt[c] == 0) return true;
    }
    return false;
}

// The reference rows of the correction equations: the reference column, the
// bottom cells of the faces of group G 6 value 3 and, when asked for, of
// the inflow group F 250.
void fixReferenceRows(bool westOfGroupFree, bool inflowGroup) {
    fixChange(bottomCell(iPres, jPres), GlobZRef);
    if (G6_3 > 0)
        forGroupBottomCells(G6_3, [westOfGroupFree](int c) {
            fixChange(c, GlobZRef);
            if (westOfGroupFree) {
                const int w = link(Ccellw, c);
                if (w) Csource[w] = 0.0;
            }
        });
    if (inflowGroup && F250 > 0 && inflowLevelFound()) forGroupBottomCells(F250, [](int c) { fixChange(c, ZRef2); });
}

// A row without a positive diagonal would divide 0 by 0 in the solve; it
// becomes "keep `keep`" and "zidido" names it.
void settleRows(const std::vector<double>* keep) {
    const bool diagonals = eightNeighbourArrays();
    int changed = 0;
    forEachColumnOfPoints([&](int i, int j, int b) {
        if (Cap[b] > 0.0 && std::isfinite(Cap[b])) return;
        if (changed < 20)
            zlog("Warning, surface equation of column %d %d (cell %d) has Cap = %lf; the column keeps its level\n", i,
                 j, b, Cap[b]);
        ++changed;
        Caw[b] = Cae[b] = Cas[b] = Can[b] = 0.0;
        if (diagonals) Caww[b] = Cass[b] = Cann[b] = Caee[b] = 0.0;
        Cap[b] = 1.0;
        Csource[b] = keep ? (*keep)[b] : 0.0;
    });
}

// Carries the solved changes to the grid points (the update step of the
// four- and eight-neighbour paths).
void carryChanges(bool upwindChoice) {
    Cf[0] = 0.0;
    if (upwindChoice && F282 != 0)
        surfaceUpdateUpwind();
    else
        surfaceUpdate();
}

// --- Side neighbours (F 36 4 and 21) -------------------------------------------

// Side k in the order w, s, e, n: the neighbour link, the face of a cell on
// that side, and the sign of the direction.
struct SideOf {
    const int* link;
    const int* face;
    double sign;
};
SideOf sideOf(int k) {
    switch (k) {
        case 0: return {Ccellw, Csurfw, -1.0};
        case 1: return {Ccells, Csurfs, -1.0};
        case 2: return {Ccelle, Csurfe, 1.0};
        default: return {Ccelln, Csurfn, 1.0};
    }
}
double* sideCoefficient(int k) {
    double* const arrays[4] = {Caw, Cas, Cae, Can};
    return arrays[k];
}

int faceOn(const int* faces, int c) {
    if (!faces || !isCell(c)) return 0;
    const int f = faces[c];
    return f >= 1 && f <= NoSurfaces ? f : 0;
}

// The face of the top cell t on a side, or of the bottom cell b when t has
// none there.
int sideFace(const int* faces, int t, int b) {
    const int f = faceOn(faces, t);
    return f ? f : faceOn(faces, b);
}
double sideFlux(const int* faces, int t, int b) {
    const int f = sideFace(faces, t, b);
    return f && Fflux ? Fflux[f] : 0.0;
}

// The depth-averaged values of the column above bed cell b.
struct ColumnFlow {
    double h;   // depth
    double ua;  // depth-averaged speed
    double fr;  // Froude number
};
ColumnFlow columnFlow(int b) {
    double hs = 0.0, u2 = 0.0;
    for (int c = b, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
        hs += Ckdist[c];
        u2 += (Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]) * Ckdist[c];
    }
    const double ua = hs > 0.0 ? std::sqrt(u2 / hs) : 0.0;
    const double h = 2.0 * hs;
    return {h, ua, h > 0.0 ? ua / std::sqrt(9.81 * h) : 0.0};
}


// The two corner points of the face of column (i, j) on side k.
double smallerFaceDepth(int k, int i, int j) {
    switch (k) {
        case 0: return std::min(pointDepth(i - 1, j - 1), pointDepth(i - 1, j));
        case 1: return std::min(pointDepth(i - 1, j - 1), pointDepth(i, j - 1));
        case 2: return std::min(pointDepth(i, j - 1), pointDepth(i, j));
        default: return std::min(pointDepth(i - 1, j), pointDepth(i, j));
    }
}

// The neighbour column on side k had cells before the last regeneration.
bool hadCellsBefore(int k, int i, int j) {
    const int di[4] = {-1, 0, 1, 0}, dj[4] = {0, -1, 0, 1};
    const int ni = i + di[k], nj = j + dj[k];
    if (!oldbottomcell || !pointInArrays(ni, nj)) return false;
    return oldbottomcell[ni][nj] != 0;
}

bool hasAllSides(int t) {
    return link(Ccellw, t) && link(Ccells, t) && link(Ccelle, t) && link(Ccelln, t);
}

double residualOf(int c) { return Cpres_res ? std::fabs(Cpres_res[c]) : 0.0; }

void assembleColumn4(int i, int j, int b) {
    Csource[b] = 0.0;
    const int t = topOf(b);
    const int k0 = F64flag == 1 ? t : b;
    const ColumnFlow col = columnFlow(b);
    const double ut = Cxvel[t], vt = Cyvel[t];
    const double um = 0.5 * (Cxvel[t] + Cxvel[b]), vm = 0.5 * (Cyvel[t] + Cyvel[b]);

    double q = 0.0;
    if (F438 == 0) q = 1.0 / std::sqrt(ut * ut + vt * vt + 1e-20);
    if (F438 == 1) q = 1.0 / std::sqrt(um * um + vm * vm + 1e-20);
    if (F438 == 2) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += std::fabs(sideFlux(sideOf(k).face, t, b));
        q = 2.0 / (sum + 1e-20);
    }
    const double hc = computeCriticalDepth(b, col.fr, col.ua);

    int neighbours[4];
    double meanDistance = 0.0, counted = 0.0;
    for (int k = 0; k < 4; ++k) {
        neighbours[k] = topOf(link(sideOf(k).link, k0));
        if (neighbours[k]) {
            meanDistance += planDistance(t, neighbours[k]);
            counted += 1.0;
        }
    }
    meanDistance /= counted + 1e-20;

    const bool singleCell = !isCell(Ccellt[b]);
    const double kst = Croughness ? 26.0 / std::pow(0.33333 * Croughness[b], 0.16666666666666666) : 0.0;
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        double* const coefficient = sideCoefficient(k);
        coefficient[b] = 0.0;
        const int n = neighbours[k];
        if (!n) continue;
        const SideOf side = sideOf(k);
        const double d = planDistance(t, n);
        const double dx = Cx[n] - Cx[t], dy = Cy[n] - Cy[t];
        double a = 0.0;
        if (F438 == 0) a = (ut * dx + vt * dy) * q / (d + 1e-20);
        if (F438 == 1) a = (um * dx + vm * dy) * q / (d + 1e-20);
        if (F438 == 2) {
            const double f = sideFlux(side.face, t, b);
            a = (k < 2 ? std::max(f, 0.0) : std::max(-f, 0.0)) * q;
        }
        double w = computeFroudeWeight(a, col.fr, 0.0);
        if (F431 == 1) w += std::clamp(15.0 - col.h / F94_2 * F431_2, 0.0, 10.0);
        if (F422 == 1) w *= meanDistance / (d + 1e-20);

        double s;
        if ((F246 == 3 && (singleCell || col.fr > 1.0)) || (F246 == 4 && (singleCell || Ccellb[n] == 0))) {
            s = manningFaceFlux(n, t, faceOn(side.face, t), side.sign, d, kst);
        } else {
            s = limitedLevelDifference(n, t, d) * BackwaterFactor;
            const double residuals = residualOf(t) + residualOf(n);
            if (F427 == 4 && residuals > 0.005) s = 0.0;
            if (F427 == 5 && residuals > PressureResidualLimit) s = 0.0;
            if (F427 == 6 && !hasAllSides(t)) s = 0.0;
        }
        if (F246 == 1 && a < 0.0) s = std::max(s, hc - col.h);
        if (F246 == 2) s = std::max(s, hc - col.h);
        if (F246 == 5) {
            const double m = std::max(s, hc - col.h);
            if (a < -0.4)
                s = m;
            else if (a < 0.0)
                s = s + 2.5 * (s - m) * a;
        }
        if (F427 == 1 || F427 == 3) s *= std::clamp(smallerFaceDepth(k, i, j) / F94 - F94, 0.0, 1.0);
        if ((F427 == 2 || F427 == 3) && !hadCellsBefore(k, i, j)) s = 0.0;
        Csource[b] += s * w;
        coefficient[b] = w;
        sum += w;
    }
    Cap[b] = sum + 1e-20;

    if (F246 == 6 || F246 == 7 || F246 == 8) {
        Csource[b] = std::max(Csource[b], (0.5 * col.ua * col.ua / 9.81 - col.h) * Cap[b]);
        if (F246 == 6) Csource[b] = std::min(Csource[b], 3.0 * Cap[b] * F94_2);
        if (F246 == 8) Cap[b] += 0.1;
    }
    if (F246_2 == 2) Cap[b] = std::max(Cap[b], 1.0);
    if ((F246_2 == 4 || F246_2 == 5) && Cap[b] < 0.01) {
        Cap[b] = 1.0;
        const double depth = ColumnDepth && pointbed ? ColumnDepth[pointbed[i][j]] : 0.0;
        Csource[b] = F246_2 == 4 ? std::pow(col.fr * col.fr, 0.3333333) * depth - depth : 0.0;
    }
    if (F246_2 == 7) Csource[b] += 0.05;
    if (F322 == 1) Cap[b] += col.fr;
    if (F322 == 4) Cap[b] += 4.0 * col.fr;
    if (F322 == 5) Cap[b] += 1.0;
    if (F322 == 6 && Barea) Cap[b] += std::sqrt(Barea[bedColumnOfCell(b)]) / F17;
    if (F322 == 7) Cap[b] += 1.0 / F17;
}

void assembleColumn21(int i, int j, int b) {
    Csource[b] = 0.0;
    Cf[b] = meanCornerLevel(i, j);
    const int t = topOf(b);
    const int k0 = F64flag == 1 ? t : b;
    const ColumnFlow col = columnFlow(b);
    const double um = 0.5 * (Cxvel[t] + Cxvel[b]), vm = 0.5 * (Cyvel[t] + Cyvel[b]);
    const double inv = 1.0 / std::sqrt(um * um + vm * vm + 1e-20);
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        double* const coefficient = sideCoefficient(k);
        coefficient[b] = 0.0;
        const int n = topOf(link(sideOf(k).link, k0));
        if (!n) continue;
        const double d = planDistance(n, t);
        const double a = (Cxvel[t] * (Cx[n] - Cx[t]) + Cyvel[t] * (Cy[n] - Cy[t])) * inv / (d + 1e-20);
        const double w = computeFroudeWeight(a, col.fr, d);
        Csource[b] += limitedPressureSlope(n, t, d) * BackwaterFactor * w;
        coefficient[b] = w;
        sum += w;
    }
    // The small diagonal ties the level to its start: a column that no
    // neighbour weighs (water at rest) keeps its level instead of going to 0.
    Cap[b] = sum + 1e-20;
    Csource[b] += 1e-20 * Cf[b];
}

// --- EightNeighbours neighbours (F 36 7, 8 and 9) ----------------------------------------

bool diagonal(int k) { return k % 2 == 1; }

void startEightRows() {
    clearRows();
    if (Ckdist) Ckdist[0] = 0.0;
    if (pointInArrays(iPres, jPres)) zval[iPres][jPres][znumber + 1] = GlobZRef;
}

void assembleColumn8(int, int, int b) {
    const int t = topOf(b);
    const EightNeighbours around = eightNeighbours(b);
    const double ut = Cxvel[t], vt = Cyvel[t];
    const double q = 1.0 / std::sqrt(ut * ut + vt * vt + 1e-20);
    double g[8] = {}, a[8] = {};
    int tops[8] = {};
    for (int k = 0; k < 8; ++k) {
        tops[k] = topOf(around.c[k]);
        if (!tops[k]) continue;
        const double dx = Cx[tops[k]] - Cx[t], dy = Cy[tops[k]] - Cy[t];
        g[k] = 1.0 / std::sqrt(dx * dx + dy * dy + 1e-20);
        a[k] = (ut * dx + vt * dy) * g[k] * q;
    }
    double h = 0.0;
    for (int c = b, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) h += Ckdist[c];
    h *= 2.0;
    Cap[b] = 1e-20;
    Csource[b] = 0.0;
    const double fr = columnFroudeOf(b);
    for (int k = 0; k < 8; ++k) {
        eightNeighbourCoefficients(k)[b] = 0.0;
        const int n = tops[k];
        if (!n) continue;
        const double d = 1.0 / (g[k] + 1e-20);
        double s = std::clamp((Pres[t] - Pres[n]) * g[k] / 9810.0, -F246_4, F246_4) * d - (cellTop(t) - cellTop(n));
        if (a[k] < 0.0) s = std::max(s, -h);
        const double w = (computeFroudeWeight(a[k], fr, -F246_4) + stillWaterWeight(std::hypot(ut, vt))) * d;
        Csource[b] += s * w;
        Cap[b] += w;
        eightNeighbourCoefficients(k)[b] = w;
    }
}

// The head difference S between the column of b (top t) and the neighbour
// n (top nt) by F 233.
double headDifference(int b, int t, int n, int nt) {
    constexpr double c = 0.000101937;
    const double dz = cellTop(t) - cellTop(nt);
    switch (F233) {
        case 5: return 0.5 * c * (Pres[t] + Pres[b] - Pres[nt] - Pres[n]) - dz;
        case 6: return c * (columnMeanPressure(b) - columnMeanPressure(n)) - dz;
        case 7: {
            const double s0 = c * (columnMeanPressure(b) - columnMeanPressure(n));
            double highOwn = -1e30, lowOwn = 1e30, highNb = -1e30, lowNb = 1e30;
            if (Cpoint5 && Cpoint6 && Cpoint7 && Cpoint8 && PointZ)
                for (const int* p : {Cpoint5, Cpoint6, Cpoint7, Cpoint8}) {
                    highOwn = std::max(highOwn, PointZ[p[t]]);
                    lowOwn = std::min(lowOwn, PointZ[p[t]]);
                    highNb = std::max(highNb, PointZ[p[nt]]);
                    lowNb = std::min(lowNb, PointZ[p[nt]]);
                }
            if (s0 > 0.0) return std::max(0.0, s0 - (highOwn - lowNb));
            return std::min(0.0, s0 - (lowOwn - highNb));
        }
        case 1:
        case 2: {
            const double correction = c * (Pres[t] - Pres[b] - Pres[nt] + Pres[n]);
            return c * (Pres[t] - Pres[nt]) + (F233 == 1 ? -correction : correction) - dz;
        }
        case 3:
        case 4: {
            // The cells numbered one below the tops, where both columns have them.
            double correction = 0.0;
            if (t != b && nt != n) correction = c * (Pres[t] - Pres[t - 1] - Pres[nt] + Pres[nt - 1]);
            return c * (Pres[t] - Pres[nt]) + (F233 == 3 ? -correction : correction) - dz;
        }
        default: return c * (Pres[t] - Pres[nt]) - dz;
    }
}

double bedFaceZ(int b) {
    const int f = Csurfb ? Csurfb[b] : 0;
    return f >= 1 && f <= NoSurfaces && FnormZ ? FnormZ[f] : 1.0;
}

// The critical-depth bound of F 246 value 3 for the eight-neighbour rows.
double criticalBound(int b, double f, double h) {
    switch (F246_3) {
        case -1: return f > 1.0 ? h : 0.0;
        case -2: return f > 1.0 ? 1.1 * h : 0.0;
        case -3:
        case -5: return f > 1.0 ? f * h : 0.0;
        case -4: return f > 0.9 ? h : 0.0;
        case -6: return f > 0.5 ? h : 0.0;
        case -7: return f > 1.0 ? h * std::pow(f, 0.66666667) : 0.0;
        case -8: {
            if (f < 1.0) return 0.0;
            const double nz = bedFaceZ(b);
            const double v = std::sqrt(9.81 * h) * f;
            if (nz < 0.9) {
                const double kst = Croughness ? 26.0 / std::pow(0.3333 * Croughness[b], 0.16666666666666666) : 0.0;
                return std::pow(v / (kst * std::sqrt(std::acos(nz)) + 1e-20), 1.5);
            }
            return v * v / 9.81;
        }
        default: return 0.0;
    }
}

void assembleColumn79(int, int, int b) {
    double f = columnFroudeOf(b);
    const EightNeighbours around = eightNeighbours(b);
    const double h = columnDepthOf(b);
    const int t = topOf(b);
    int tops[8] = {};
    double d[8] = {}, a[8] = {};
    double sumA = 0.0, sumD = 0.0;
    int m = 0;
    for (int k = 0; k < 8; ++k) {
        const int n = around.c[k];
        if (!n) continue;
        tops[k] = topOf(n);
        ++m;
        const double dx = Cx[n] - Cx[b], dy = Cy[n] - Cy[b];
        d[k] = std::hypot(dx, dy);
        const double us = Cxvel[b] + Cxvel[tops[k]], vs = Cyvel[b] + Cyvel[tops[k]];
        // At rest the direction is 0/0; the guard makes it 0 there.
        a[k] = (us * dx + vs * dy) / (std::hypot(us, vs) * d[k] + 1e-20);
        sumA += std::fabs(a[k]);
        sumD += d[k];
        if (F246_3 == -5) f = std::max(f, columnFroudeOf(n));
    }
    sumA *= 0.5;
    const double meanD = sumD / (m + 1e-20);
    Cap[b] = 1e-20;
    Csource[b] = 0.0;
    const double hc = criticalBound(b, f, h);

    double w[8] = {}, still[8] = {};
    for (int k = 0; k < 8; ++k) {
        const int n = around.c[k], nt = tops[k];
        if (!nt) continue;
        double s = headDifference(b, t, n, nt);
        s = std::clamp(s / (d[k] + 1e-20), -F246_4, F246_4) * d[k];
        if ((F246 == 1 && a[k] < 0.0) || F246 == 2) s = std::max(s, hc - h);
        still[k] = stillWaterWeight(0.5 * std::hypot(Cxvel[b] + Cxvel[nt], Cyvel[b] + Cyvel[nt]));
        w[k] = computeFroudeWeight(a[k], columnFroudeOf(n), -F246_4) + still[k];
        if (F422 == 1) w[k] *= meanD / (d[k] + 1e-20);
        if (F428 > -0.1 && diagonal(k)) w[k] *= F428;
        Csource[b] += s * w[k];
        Cap[b] += w[k];
        if (F283 == 1 && f > 1.0 && a[k] > 0.0 && cellTop(t) > cellTop(nt)) Cap[b] += f;
    }
    switch (F246_2) {
        case 1: Cap[b] += sumA * (f > 1.0 ? std::max(11.0 - 10.0 * f, 0.0) : std::max(10.0 * f - 9.0, 0.0)); break;
        case 2: Cap[b] = std::max(Cap[b], 1.0); break;
        case 3:
            Cap[b] += sumA * (f > 1.0 ? std::max(0.2 * (15.0 - 10.0 * f), 0.0) : std::max(0.2 * (10.0 * f - 5.0), 0.0));
            break;
        case 4:
            if (Cap[b] < 0.01) {
                Cap[b] = 1.0;
                Csource[b] = std::pow(f * f, 0.3333333) * h - h;
            }
            break;
        case 5:
            for (double& wk : w) wk *= std::max(1.0 - f, 0.0);
            break;
        case 6: Csource[b] *= 0.3; break;
        default: break;
    }
    // F 36 9 solves each column from its own row, except where the water is
    // still: there the columns settle on each other as a lake does.
    for (int k = 0; k < 8; ++k) eightNeighbourCoefficients(k)[b] = F36 == 9 ? still[k] : w[k];
    if (F322 > 0) Cap[b] += F322 * f;
}

// The rows solve one change per column and each grid point takes the mean
// change of the columns around it; a column sees only the mean of its four
// corners. A point pattern that alternates from point to point along a grid
// line has a mean of 0 over every column: no row sees it, nothing removes
// it, and every carry whose changes differ between neighbouring columns
// (an uneven start settling, the edges, where a point has one column) adds
// to it. From a start with a 5 cm step of the level (F 36 4, steady) the
// example channel kept a sawtooth of 4 to 5 mm at the inlet and 1 mm along
// the first half and never converged. After each carry the pattern is taken
// out of every grid line of wet points, along i and along j: the fourth
// difference removes an alternating pattern whole and leaves any cubic
// unchanged; the two points at each end of a line take the third difference
// of the four nearest, which leaves a quadratic unchanged.
void removeAlternatingPattern(const std::vector<std::pair<int, int>>& line, std::vector<double>& correction) {
    const std::size_t n = line.size();
    correction.assign(n, 0.0);
    if (n < 5) return;
    std::vector<double> z(n);
    for (std::size_t k = 0; k < n; ++k) z[k] = level(line[k].first, line[k].second);
    for (std::size_t k = 2; k + 2 < n; ++k)
        correction[k] = -(z[k - 2] - 4.0 * z[k - 1] + 6.0 * z[k] - 4.0 * z[k + 1] + z[k + 2]) / 16.0;
    const double first = (z[0] - 3.0 * z[1] + 3.0 * z[2] - z[3]) / 8.0;
    const double last = (z[n - 1] - 3.0 * z[n - 2] + 3.0 * z[n - 3] - z[n - 4]) / 8.0;
    correction[0] = -first;
    correction[1] = first;
    correction[n - 1] = -last;
    correction[n - 2] = last;
}

bool wetPoint(int i, int j) { return pointInArrays(i, j) && pointColumns(i, j).sum() > 0; }

void smoothAlternatingLevels() {
    if (!zval) return;
    double** change = koominLevel ? koominLevel[4] : nullptr;
    std::vector<std::pair<int, int>> line;
    std::vector<double> correction;
    auto apply = [&] {
        removeAlternatingPattern(line, correction);
        for (std::size_t k = 0; k < line.size(); ++k) {
            const auto [i, j] = line[k];
            const double z = level(i, j) + correction[k];
            if (z <= bedLevel(i, j)) continue;
            setLevelBoth(i, j, z);
            if (change) change[i][j] += correction[k];
        }
        line.clear();
    };
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = pointRange(Blocks[b]);
        for (int j = r.j0; j <= r.j1; ++j) {
            for (int i = r.i0; i <= r.i1; ++i) {
                if (wetPoint(i, j))
                    line.emplace_back(i, j);
                else
                    apply();
            }
            apply();
        }
        for (int i = r.i0; i <= r.i1; ++i) {
            for (int j = r.j0; j <= r.j1; ++j) {
                if (wetPoint(i, j))
                    line.emplace_back(i, j);
                else
                    apply();
            }
            apply();
        }
    }
}

bool debugLetter() { return F1 == 'D' || F1 == 'E'; }

bool solve(int mode, const std::vector<double>* keep) {
    settleRows(keep);
    solveSurfaceBlock(mode);
    return !surfaceJobEnded();
}

// The levels before the solve of the corner-level equation, one per bed cell.
std::vector<double> startLevels() {
    std::vector<double> start(static_cast<std::size_t>(NoCells) + 1, 0.0);
    forEachColumnOfPoints([&](int, int, int b) { start[b] = Cf[b]; });
    return start;
}

// The backwater seed of F 343 30 is the start value of the iterative solve,
// which stops at its limit (F 345) or after F 239 value 2 sweeps: what it
// leaves of the seed stays in the answer. In a steady run the levels then
// settled where that remainder cancelled the equations' own change, not
// where the equations put them: on the example channel (with F 168 1) an
// odd-even sawtooth of 1.1 to 2.3 mm stood along the last 35 m, against
// 0.2 mm without the seed. A run takes the seed in its first solve, where
// it moves the flat start towards the backwater curve at once; the later
// solves start from no change. With a time step every solve took it as well,
// and the same remainder stood in every step: after 300 s in steps of 0.5 s
// the example channel kept a sawtooth of 1.9 mm at x 195 m (0.4 mm with the
// seed in the first solve only, at the same depth and slope).
int seededAt = -1;  // the outer iteration whose solve took the seed; -1 before
bool seedThisSolve() {
    const int iteration = Iter;
    if (seededAt > iteration) seededAt = -1;  // a new run counts its iterations from 1 again
    if (seededAt >= 0 && seededAt != iteration) return false;
    seededAt = iteration;
    return true;
}

}  // namespace

void assembleNeighbourRows4() {
    clearRows();
    forEachColumnOfPoints(assembleColumn4);
    fixReferenceRows(F474 == 1, true);
    // The equation ties a column only to the neighbours its flow runs to: the
    // other columns along an outflow beside the reference column have none,
    // keep whatever level they drift to and leave a step across the channel.
    // They are held with it, each at the level its pressure gives relative to
    // the reference column (held at the datum itself, the lower pressure of
    // the outflow columns along walls with friction went up the whole
    // channel as a step across it).
    if (const int g = referenceOutflowGroup())
        forGroupBottomCells(g, [](int c) { fixChange(c, referenceOutflowLevel(c)); });
    for (int c = 0; c <= NoCells; ++c) Cf[c] = 0.0;
}

// The corner-level rows solve for levels, not changes: a fixed row holds its
// column at the level itself.
void holdLevel(int b, double z) {
    if (!isCell(b)) return;
    Csource[b] = z * Fixed;
    Cap[b] = Fixed;
}

void assembleNeighbourRows21() {
    forEachColumnOfPoints(assembleColumn21);
    if (G6_3 > 0) {
        forGroupBottomCells(G6_3, [](int c) { holdLevel(c, GlobZRef); });
        return;
    }
    // Without an outflow group as the datum (G 6 value 3) no row was held:
    // the levels kept the datum they started with, and a run with a time
    // step never took the outlet level of "timei" (a channel started 0.3 m
    // low stayed there, twice as steep as its bed). The reference column is
    // held at the datum, and the other columns of its outflow group each at
    // the level its pressure gives relative to it, as the four-neighbour
    // equations of F 36 4 hold them.
    holdLevel(bottomCell(iPres, jPres), GlobZRef);
    if (const int g = referenceOutflowGroup())
        forGroupBottomCells(g, [](int c) { holdLevel(c, referenceOutflowLevel(c)); });
}

// The other columns of the outflow group that holds the reference column
// follow no datum of their own rows: on a long channel they stood 1.6 cm
// above it (F 36 9, which solves each column from its own row alone), left a
// step of 1.2 cm across the outlet (F 36 7) and backed the water up the
// channel. They are held with the reference column, each at the level its
// pressure gives relative to it, as the four-neighbour equations hold them.
void holdOutflowBesideReference() {
    if (const int g = referenceOutflowGroup())
        forGroupBottomCells(g, [](int c) { fixChange(c, referenceOutflowLevel(c)); });
}

void assembleNeighbourRows8() {
    startEightRows();
    forEachColumnOfPoints(assembleColumn8);
    fixReferenceRows(false, false);
    holdOutflowBesideReference();
    for (int c = std::max(FirstCell, 0); c <= LastCell && c <= NoCells; ++c) Cf[c] = 0.0;
}

void assembleNeighbourRows79() {
    startEightRows();
    forEachColumnOfPoints(assembleColumn79);
    if (F405 > 0) forEachColumnOfPoints([](int, int, int b) { Cap[b] += F405 / F17; });
    fixReferenceRows(false, true);
    holdOutflowBesideReference();
    for (int c = std::max(FirstCell, 0); c <= LastCell && c <= NoCells; ++c) Cf[c] = 0.0;
}

bool moveLevelsByNeighbourEquations() {
    if (!Cf || !Cap || !Csource || !Caw || !Cae || !Cas || !Can) {
        refuseSurfaceStep("The surface equations (coefficients)");
        return false;
    }
    const bool eight = F36 == 7 || F36 == 8 || F36 == 9;
    if (eight && !eightNeighbourArrays()) {
        refuseSurfaceStep("The eight-neighbour surface equations (F 36 7, 8, 9, diagonal coefficients)");
        return false;
    }
    const int mode4 = F351 != 0 ? 43 : 4;
    switch (F36) {
        case 21: {
            assembleNeighbourRows21();
            const std::vector<double> start = startLevels();
            if (!solve(mode4, &start)) return false;
            // The solution is a level; the update takes a change.
            forEachColumnOfPoints([&](int, int, int b) { Cf[b] -= start[b]; });
            carryChanges(false);
            smoothAlternatingLevels();
            return true;
        }
        case 4:
            assembleNeighbourRows4();
            // The equation solves for changes: the backwater curve gives each
            // column's start value as a change from its present level and
            // leaves the levels themselves to the solution.
            if (F343 == 30 && seedThisSolve() && seedChangesFromBackwater() != 0) return false;
            if (F343 == 4) levelsFromPressure();
            if (!solve(mode4, nullptr)) return false;
            if (debugLetter()) warnStrangeSurfaceValues(2);
            carryChanges(false);
            smoothAlternatingLevels();
            return true;
        case 8:
            assembleNeighbourRows8();
            if (!solve(8, nullptr)) return false;
            if (F1 == 'E') warnStrangeSurfaceValues(3);
            carryChanges(false);
            smoothAlternatingLevels();
            return true;
        default:  // 7 and 9
            assembleNeighbourRows79();
            if (!solve(8, nullptr)) return false;
            if (F1 == 'E') warnStrangeSurfaceValues(4);
            // The rows give a change of level; the plain update reads an
            // F 36 9 solution as the level itself, the upwind update (F 282)
            // always as a change (given the level, it lifted every point by
            // its whole level times the relaxation).
            if (F36 == 9 && F282 == 0) {
                Cf[0] = 0.0;
                surfaceUpdate(true);
            } else {
                carryChanges(true);
            }
            if (F36 == 7) smoothAlternatingLevels();
            if (F229 != 0) raiseEdgeLevels();
            if ((F271 == 3 || F271 == 4) && Blevel)
                forEachColumnOfPoints([](int, int, int b) {
                    if (const int col = bedColumnOfCell(b)) Blevel[col] = F271 == 3 ? Cf[b] : 0.5 * Blevel[col] + 0.5 * Cf[b];
                });
            return true;
    }
}

void resetNeighbourEquationState() {
    // A case whose first solve comes at a later outer iteration than the
    // last case's seed would otherwise never take its own.
    seededAt = -1;
}
