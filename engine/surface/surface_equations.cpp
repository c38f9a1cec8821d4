// The implicit surface equations of F 36 4, 7, 8 and 9: one row per water
// column at its bed cell, the rows that fix the datum, and the guard that keeps
// a row without a diagonal out of the solve.
#include <algorithm>
#include <cmath>

#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

constexpr double Fixed = 1e20;


// Twice the summed half heights of the cells from c upward: the water depth.
double depthAbove(int c) {
    double h = 0.0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) h += 2.0 * Ckdist[c];
    return h;
}



// Every row of the solver range starts as "no neighbours, tiny diagonal".
void clearSurfaceSystem(double cap) {
    const bool diagonals = eightNeighbourArrays();
    for (int c = std::max(FirstCell, 0); c <= LastCell && c <= NoCells; ++c) {
        Caw[c] = Cae[c] = Cas[c] = Can[c] = Cat[c] = Cab[c] = Csource[c] = Cf[c] = 0.0;
        if (diagonals) Caww[c] = Cass[c] = Cann[c] = Caee[c] = 0.0;
        Cap[c] = cap;
    }
}

// The four corner points of column (i, j).
double smallestCornerDepth(int i, int j) {
    double d = 1e30;
    for (auto [pi, pj] : {std::pair{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}})
        if (pointInArrays(pi, pj)) d = std::min(d, level(pi, pj) - bedLevel(pi, pj));
    return d;
}


// F 246 value 2 options 2, 4 and 5 (shared by F 36 4 and 7).
void diagonalFloor(int b, double fr, double depth) {
    if (F246_2 == 2) Cap[b] = std::max(Cap[b], 1.0);
    if ((F246_2 == 4 || F246_2 == 5) && Cap[b] < 0.01) {
        Cap[b] = 1.0;
        Csource[b] = F246_2 == 4 ? std::pow(fr * fr, 1.0 / 3.0) * depth - depth : 0.0;
    }
}

// Fixes the change (or with F 36 9 the level) of the column of bed cell b so
// that its top meets `z`.
void fixColumn(int b, double z) {
    if (!isCell(b)) return;
    const double v = F36 == 9 ? z : z - cellTop(topOf(b));
    Csource[b] = v * Fixed;
    Cap[b] = Fixed;
}

// The bed cells of the faces of group g fixed at level z.
void fixGroup(int g, double z) {
    if (g < 1 || g >= DischargeGroupCount) return;
    const DischargeGroup& group = DischargeGroups[g];
    if (group.surfno <= 0 || !group.surf) return;
    for (int k = 0; k < group.surfno; ++k) {
        const int c = faceCell(group.surf[k]);
        if (c && Ccellb[c] == 0) fixColumn(c, z);
    }
}

// The inflow group F 250 gives a second datum only when one of its faces has a
// top cell, or another source (the level series, F 439) set one.
bool inflowGroupLevelFound() {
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

double bottomFaceZ(int c) {
    const int f = Csurfb ? Csurfb[c] : 0;
    return f >= 1 && f <= NoSurfaces ? std::fabs(FvecZ[f]) : 0.0;
}

// F 36 9: the discharge of every group enters (or leaves) the columns behind
// its faces.
void addGroupSources() {
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf) continue;
        const double q = 0.001 * group.discharge / (group.area + 1e-30);
        for (int k = 0; k < group.surfno; ++k) {
            const int f = group.surf[k];
            const int c = bottomOf(faceCell(f));
            const double az = c ? bottomFaceZ(c) : 0.0;
            if (az <= 0.0) continue;
            const double s = Farea[f] * q / az;
            Csource[c] += group.type == 1 ? s : -s;
        }
    }
}

// --- F 36 4 -------------------------------------------------------------------

void assembleColumn4(int i, int j, int b) {
    const int g = topOf(b);
    const int start = F64flag == 1 ? topOf(b) : b;
    double sumK = 0.0, sumU2 = 0.0;
    for (int c = b, steps = 0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
        sumK += Ckdist[c];
        sumU2 += (Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]) * Ckdist[c];
    }
    const double vm = std::sqrt(sumU2 / (sumK + 1e-20));
    const double h = 2.0 * sumK;
    const double fr = vm / std::sqrt(9.81 * h + 1e-20);
    const double u = Cxvel[g], v = Cyvel[g];
    const double vt = std::sqrt(u * u + v * v + 1e-20);

    const int bottomFace = Csurfb ? Csurfb[b] : 0;
    const double nz = bottomFace >= 1 && bottomFace <= NoSurfaces ? FnormZ[bottomFace] : 1.0;
    double hn = 0.0;
    if (nz < 0.9 && fr > 1.0)
        hn = std::pow(vm * h / (26.0 / std::pow(Croughness[b], 1.0 / 6.0) * std::sqrt(std::acos(nz)) + 1e-20), 0.6);
    else if (nz > 0.9 && fr > 1.0)
        hn = std::pow(vm * h / 3.132091952673165, 0.666666666667);
    const double dh = hn - h;

    const int* const sides[4] = {Ccellw, Ccelle, Ccells, Ccelln};
    double* const coefficients[4] = {Caw, Cae, Cas, Can};
    double sum = 0.0;
    Csource[b] = 0.0;
    for (int k = 0; k < 4; ++k) {
        coefficients[k][b] = 0.0;
        const int n = topOf(link(sides[k], start));
        if (!n) continue;
        const double dist = planDistance(n, g);
        double l = limitedLevelDifference(n, g, dist);
        const double cosine = (u * (Cx[n] - Cx[g]) + v * (Cy[n] - Cy[g])) / vt / (dist + 1e-20);
        if (F246 == 2 || (F246 == 1 && cosine < 0.0)) l = std::max(l, dh);
        const double w = computeFroudeWeight(cosine, fr, l) / (dist + 1e-20);
        coefficients[k][b] = w;
        Csource[b] += w * l;
        sum += w;
    }
    Cap[b] = sum + 1e-20;
    diagonalFloor(b, fr, ColumnDepth && pointbed ? ColumnDepth[pointbed[i][j]] : 0.0);
    if (F246_2 == 7) Csource[b] += 0.05;
    if (F322 > 0) Cap[b] += F322 * fr;
}

// --- F 36 8 -------------------------------------------------------------------

void assembleColumn8(int, int, int b) {
    const int t = topOf(b);
    const EightNeighbours around = eightNeighbours(b);
    const double fr = columnFroudeOf(b);
    const double u = Cxvel[t], v = Cyvel[t];
    const double speed = std::sqrt(u * u + v * v + 1e-20);
    const double h = depthAbove(b);
    Cap[b] = 1e-20;
    Csource[b] = 0.0;
    for (int k = 0; k < 8; ++k) {
        eightNeighbourCoefficients(k)[b] = 0.0;
        const int n = topOf(around.c[k]);
        if (!n) continue;
        const double dx = Cx[n] - Cx[t], dy = Cy[n] - Cy[t];
        const double d = std::sqrt(dx * dx + dy * dy + 1e-20);
        const double cosine = (dx * u + dy * v) / (d * speed);
        double l = std::clamp((Pres[t] - Pres[n]) / d / 9810.0, -F246_4, F246_4) * d - (cellTop(t) - cellTop(n));
        if (cosine < 0.0) l = std::max(l, -h);
        const double w = computeFroudeWeight(cosine, fr, -F246_4) * d;
        eightNeighbourCoefficients(k)[b] = w;
        Csource[b] += l * w;
        Cap[b] += w;
    }
}

// --- F 36 7 -------------------------------------------------------------------

double headDifference(int b, int t, int nb, int nt) {
    const double k = HeadFactor;
    const double dz = cellTop(t) - cellTop(nt);
    const double meanOwn = BmeanPressure ? BmeanPressure[bedColumnOfCell(b)] : 0.0;
    const double meanNb = BmeanPressure ? BmeanPressure[bedColumnOfCell(nb)] : 0.0;
    if (F233 == 6) return (meanOwn - meanNb) * k - dz;
    if (F233 == 7) {
        const double j = (meanOwn - meanNb) * k;
        double highOwn = -1e30, lowOwn = 1e30, highNb = -1e30, lowNb = 1e30;
        for (const int* p : {Cpoint5, Cpoint6, Cpoint7, Cpoint8}) {
            highOwn = std::max(highOwn, PointZ[p[t]]);
            lowOwn = std::min(lowOwn, PointZ[p[t]]);
            highNb = std::max(highNb, PointZ[p[nt]]);
            lowNb = std::min(lowNb, PointZ[p[nt]]);
        }
        return j > 0.0 ? std::max(j - (highOwn - lowNb), 0.0) : std::min(j - (lowOwn - highNb), 0.0);
    }
    if (F233 == 5) return ((Pres[t] + Pres[b]) - (Pres[nt] + Pres[nb])) * 0.5 * k - dz;
    const double top = (Pres[t] - Pres[nt]) * k;
    double j = top;
    if (F233 == 1) j = (Pres[b] - Pres[nb]) * k;
    if (F233 == 2) j = 2.0 * top - (Pres[b] - Pres[nb]) * k;
    if ((F233 == 3 || F233 == 4) && t != b && nt != nb) {
        const double below = (Pres[link(Ccellb, t)] - Pres[link(Ccellb, nt)]) * k;
        j = F233 == 3 ? below : 2.0 * top - below;
    }
    return j - dz;
}

double supercriticalDepth(double fr, double depth) {
    switch (F246_3) {
        case -7: return fr > 1.0 ? std::pow(fr, 0.66666667) * depth : 0.0;
        case -6: return fr > 0.5 ? depth : 0.0;
        case -5:
        case -3: return fr > 1.0 ? depth * fr : 0.0;
        case -4: return fr > 0.9 ? depth : 0.0;
        case -2: return fr > 1.0 ? 1.1 * depth : 0.0;
        case -1: return fr > 1.0 ? depth : 0.0;
        default: return 0.0;
    }
}

void assembleColumn7(int i, int j, int b) {
    const int t = topOf(b);
    const EightNeighbours around = eightNeighbours(b);
    double fr = columnFroudeOf(b);
    const double depth = columnDepthOf(b);
    double cosine[8] = {}, dist[8] = {};
    double s = 0.0;
    int existing = 0;
    for (int k = 0; k < 8; ++k) {
        const int nb = around.c[k];
        if (!nb) continue;
        ++existing;
        const int nt = topOf(nb);
        const double dx = Cx[nb] - Cx[b], dy = Cy[nb] - Cy[b];
        dist[k] = std::hypot(dx, dy);
        const double u = Cxvel[b] + Cxvel[t] + Cxvel[nt] + Cxvel[nb];
        const double v = Cyvel[b] + Cyvel[t] + Cyvel[nt] + Cyvel[nb];
        // At rest the direction is undefined; the guard makes it 0.
        cosine[k] = (u * dx + v * dy) / (std::hypot(u, v) * dist[k] + 1e-20);
        s += std::fabs(cosine[k]);
        if (F246_3 == -5) fr = std::max(fr, columnFroudeOf(nb));
    }
    s *= 0.5;
    const double e = supercriticalDepth(fr, depth);

    Cap[b] = 1e-20;
    Csource[b] = 0.0;
    for (int k = 0; k < 8; ++k) {
        eightNeighbourCoefficients(k)[b] = 0.0;
        const int nb = around.c[k];
        if (!nb) continue;
        const int nt = topOf(nb);
        double l = std::clamp(headDifference(b, t, nb, nt) / (dist[k] + 1e-20), -F246_4, F246_4) * dist[k];
        if (F246 == 2 || (F246 == 1 && cosine[k] < 0.0)) l = std::max(l, e - depth);
        const double frNb = columnFroudeOf(nb);
        double w = computeFroudeWeight(cosine[k], F352 != 0 ? frNb : fr, -F246_4);
        const bool towardsSupercritical = cosine[k] > 0.0 && fr < 1.0 && frNb > 1.0;
        const bool fromSupercritical = cosine[k] < 0.0 && fr > 1.0 && frNb < 1.0;
        if ((F352_2 == 1 || F352_2 == 3) && towardsSupercritical) w = 0.0;
        if ((F352_2 == 2 || F352_2 == 3) && fromSupercritical) w = 0.0;
        eightNeighbourCoefficients(k)[b] = w;
        Csource[b] += l * w;
        Cap[b] += w;
        if (F283 == 1 && fr > 1.0 && cosine[k] > 0.0 && cellTop(t) > cellTop(nt)) Cap[b] += fr;
    }
    const double f10 = 10.0 * fr;
    if (F246_2 == 1) Cap[b] += (fr <= 1.0 ? std::max(f10 - 9.0, 0.0) : std::max(11.0 - f10, 0.0)) * s;
    if (F246_2 == 3)
        Cap[b] += (fr <= 1.0 ? std::max((f10 - 5.0) * 0.2, 0.0) : std::max((15.0 - f10) * 0.2, 0.0)) * s;
    diagonalFloor(b, fr, depth);
    if (F283 == 2 && smallestCornerDepth(i, j) < F94) {
        // A nearly dry column follows the mean of its neighbours.
        Cap[b] = existing;
        Csource[b] = 0.0;
        for (int k = 0; k < 8; ++k) eightNeighbourCoefficients(k)[b] = around.c[k] ? 1.0 : 0.0;
    }
    if (F322 > 0) Cap[b] += F322 * fr;
}

// --- F 36 9 -------------------------------------------------------------------

double totalInflow() {
    double q = 0.0;
    for (int g = 1; g < DischargeGroupCount; ++g)
        if (DischargeGroups[g].type == 1) q += DischargeGroups[g].discharge;
    return q;
}

double columnAreaOf(int bed, int i, int j) {
    const int col = bedColumnOfCell(bed);
    if (col && Bkooi && Bkooj) {
        i = Bkooi[col];
        j = Bkooj[col];
    }
    if (!ColumnArea || !pointInArrays(i, j)) return 0.0;
    return ColumnArea[i][j];
}

// The side coupling of the F 36 9 level equation between the column of bed
// cell c and the one behind its `side` face: Manning's law linearised about
// the present side velocity.
struct Side {
    const int* neighbour;  // Ccellw or Ccells
    const int* face;       // Csurfw or Csurfs
    const double* across;  // half size across the side
    const double* along;   // half size along the flow through it
    double* own;           // coefficient at c (Caw or Cas)
    double* opposite;      // coefficient at the neighbour (Cae or Can)
    int di, dj;            // where the neighbour column lies
    bool floorG;
    bool cap;
};

void coupleSide(const Side& side, int i, int j, int c, double g) {
    const int cn = link(side.neighbour, c);
    if (!cn) return;
    double q = 0.0, hm = 0.0;
    for (int k = c, steps = 0; isCell(k) && steps < NoCells; k = Ccellt[k], ++steps) {
        const int f = side.face[k];
        if (f >= 1 && f <= NoSurfaces) q += Fflux[f];
        hm += Ckdist[k] + Ckdist[link(side.neighbour, k)];
    }
    const double a = (side.across[c] + side.across[cn]) * hm;
    double u = std::fabs(0.001 * q / (a + 1e-20));
    u = std::max(u, side.floorG ? g : 0.0001);
    if (side.cap) u = std::min(u, 2.0 * std::sqrt(9.81 * hm));
    const double coupling = a * W1 * W1 * std::pow(hm, 1.33333) / ((side.along[c] + side.along[cn]) * u);
    const double ownArea = columnAreaOf(c, i, j);
    const int bn = bottomOf(cn);
    const double nbArea = columnAreaOf(bn, i + side.di, j + side.dj);
    if (ownArea > 0.0) side.own[c] = coupling / ownArea;
    if (nbArea > 0.0) side.opposite[bn] = coupling / nbArea;
}

double timeTerm() {
    if (F322 == 4) return 1.0 / (10.0 * F17);
    if (F322 == 2) return 1.0 / F292_2;
    if (F322 == 3) return 1.0 / std::sqrt(F17 * F292_2);
    return 1.0 / F17;
}

double sideVelocity(int c, int f) {
    if (!isCell(c) || f < 1 || f > NoSurfaces) return 0.0;
    return Cxvel[c] * FnormX[f] + Cyvel[c] * FnormY[f];
}

// The exchange through one side: the difference of the velocities normal to
// the side in the two columns, each averaged over the levels at which the
// other column has a cell.
void exchangeSide(int b, int nb, const int* faceOf, const double* along, double depth) {
    const int f = faceOf[b];
    double area = 0.0;
    for (int k = b, steps = 0; isCell(k) && steps < NoCells; k = Ccellt[k], ++steps) {
        const int fk = faceOf[k];
        if (fk >= 1 && fk <= NoSurfaces) area += Farea[fk];
    }
    double uo = 0.0, uw = 0.0;
    int no = 0, nw = 0;
    int k = b, kn = nb;
    for (int steps = 0; (isCell(k) || isCell(kn)) && steps < NoCells; ++steps) {
        if (isCell(kn)) {
            uo += sideVelocity(k, f);
            ++no;
        }
        if (isCell(k)) {
            uw += sideVelocity(kn, f);
            ++nw;
        }
        k = link(Ccellt, k);
        kn = link(Ccellt, kn);
    }
    uo /= std::max(no, 1);
    uw /= std::max(nw, 1);
    const double flux = depth * area * (uo - uw) / (along[b] + along[nb]);
    const double zb = bottomFaceZ(b), zn = bottomFaceZ(nb);
    if (zb > 0.0) Csource[b] -= flux / zb;
    if (zn > 0.0) Csource[nb] += flux / zn;
}


}  // namespace

void assembleSurfaceEquation4() {
    clearSurfaceSystem(1e-4);
    forEachMovedColumn(assembleColumn4);
    setReferenceLevel();
}

void assembleSurfaceEquation8() {
    clearSurfaceSystem(1e-4);
    if (pointInArrays(iPres, jPres)) zval[iPres][jPres][znumber + 1] = GlobZRef;
    forEachMovedColumn(assembleColumn8);
    setReferenceLevel();
}

void assembleSurfaceEquation7() {
    clearSurfaceSystem(1e-4);
    if (pointInArrays(iPres, jPres)) zval[iPres][jPres][znumber + 1] = GlobZRef;
    forEachMovedColumn(assembleColumn7);
    if (F405 >= 1) forEachMovedColumn([](int, int, int b) { Cap[b] += F405 / F17; });
}

void assembleSurfaceEquation9() {
    // The equation lives at the bed cell whatever F 64 says: the block solver
    // and the surface update read the bed cells only.
    clearSurfaceSystem(0.0);
    const double discharge = totalInflow();
    for (int bl = 1; bl <= NoBlocks; ++bl) {
        if (!movedBlock(bl)) continue;
        const PointRange r = columnRange(Blocks[bl]);
        for (int i = r.i0; i <= r.i1; ++i) {
            double area = 0.0;
            for (int j = r.j0; j <= r.j1; ++j)
                for (int k = bottomCell(i, j), steps = 0; isCell(k) && steps < NoCells; k = Ccellt[k], ++steps) {
                    const int f = Csurfw[k];
                    if (f >= 1 && f <= NoSurfaces) area += Farea[f];
                }
            const double g = 0.2 * std::max(0.001, 0.001 * discharge / (area + 1e-30));
            const Side west{Ccellw, Csurfw, Cjdist, Cidist, Caw, Cae, -1, 0, F470 >= 1, F473 > 0};
            const Side south{Ccells, Csurfs, Cidist, Cjdist, Cas, Can, 0, -1, F470 >= 2, false};
            for (int j = r.j0; j <= r.j1; ++j) {
                const int c = bottomCell(i, j);
                if (!c) continue;
                coupleSide(west, i, j, c, g);
                coupleSide(south, i, j, c, g);
            }
        }
    }
    const double d = timeTerm();
    forEachMovedColumn([d](int i, int j, int c) {
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c];
        const double z = meanCornerLevel(i, j);
        Cf[c] = z;
        if (F322 == 5) {
            const double y = std::max(columnFroudeOf(c) - 0.1, 0.0) + d;
            Csource[c] += z * y;
            Cap[c] += y;
        } else if (F322 > 0) {
            Csource[c] += z * d;
            Cap[c] += d;
        }
    });
}

void addColumnFluxDifference() {
    forEachMovedColumn([](int i, int j, int b) {
        const int w = bottomOf(link(Ccellw, b));
        if (w) exchangeSide(b, w, Csurfw, Cidist, 0.5 * (pointDepth(i - 1, j - 1) + pointDepth(i - 1, j)));
        const int s = bottomOf(link(Ccells, b));
        if (s) exchangeSide(b, s, Csurfs, Cjdist, 0.5 * (pointDepth(i - 1, j - 1) + pointDepth(i, j - 1)));
    });
}

int referenceOutflowGroup() {
    const int b0 = bottomCell(iPres, jPres);
    if (G6_3 > 0 || !isCell(b0)) return 0;
    for (int g = 1; g < DischargeGroupCount; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.type != 0 || group.surfno <= 0 || !group.surf) continue;
        for (int k = 0; k < group.surfno; ++k)
            if (faceCell(group.surf[k]) == b0) return g;
    }
    return 0;
}

double referenceOutflowLevel(int b) {
    const int reference = topOf(bottomCell(iPres, jPres)), t = topOf(b);
    if (!isCell(reference) || !isCell(t) || t == reference) return GlobZRef;
    return GlobZRef + limitedPressureSlope(reference, t, planDistance(reference, t));
}

void setReferenceLevel() {
    const int b0 = bottomCell(iPres, jPres);
    fixColumn(b0, GlobZRef);
    // A dry second reference column gives no level to fix.
    if (G6_2 > 0) fixColumn(bottomCell(iPres2, jPres2), ZRef2);
    if (G6_3 > 0) fixGroup(G6_3, GlobZRef);
    // The correction equation of F 36 4 ties a column only to the neighbours
    // its flow runs to: the other columns along an outflow beside the
    // reference column have none, keep whatever level they drift to and
    // leave a step across the channel. They are held with it, each at the
    // level its pressure gives relative to the reference column. Held at the
    // datum itself, the lower pressure of the outflow columns along walls
    // with friction was carried up the whole channel as a step across it.
    // The eight-neighbour equations (F 36 7 and 8) left a step of 8 to 12 mm
    // across the outlet of a long channel the same way.
    if (F36 == 4 || F36 == 7 || F36 == 8)
        if (const int g = referenceOutflowGroup()) {
            const DischargeGroup& group = DischargeGroups[g];
            for (int k = 0; k < group.surfno; ++k) {
                const int c = faceCell(group.surf[k]);
                if (c && Ccellb[c] == 0) fixColumn(c, referenceOutflowLevel(c));
            }
        }
    if (F250 > 0 && inflowGroupLevelFound()) fixGroup(F250, ZRef2);
    if (F36 != 9) return;
    addGroupSources();
    if (b0 && G6_2 == 0) forEachMovedColumn([](int, int, int b) { Cf[b] = std::max(Cf[b], GlobZRef); });
}

int settleSingularSurfaceRows() {
    int changed = 0;
    const bool diagonals = eightNeighbourArrays();
    forEachMovedColumn([&](int i, int j, int b) {
        if (Cap[b] > 0.0) return;
        if (changed < 20)
            zlog("Warning, surface equation of column %d %d (cell %d) has Cap = %lf; the column keeps its level\n", i,
                 j, b, Cap[b]);
        ++changed;
        Caw[b] = Cae[b] = Cas[b] = Can[b] = 0.0;
        if (diagonals) Caww[b] = Cass[b] = Cann[b] = Caee[b] = 0.0;
        Cap[b] = 1.0;
        Csource[b] = F36 == 9 ? Cf[b] : 0.0;
    });
    if (changed > 20) zlog("Warning, %d surface equations in all had no diagonal\n", changed);
    return changed;
}
