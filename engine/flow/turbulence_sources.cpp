// Production and dissipation terms of the k and epsilon equations.
#include "engine/flow/turbulence_sources.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <vector>

#include <omp.h>

#include "engine/flow/wall_laws.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isWall(int f) { return f >= 1 && f <= NoSurfaces && FaceKind[f] == -1; }
bool hasWall(int c) {
    return isWall(Csurfe[c]) || isWall(Csurfw[c]) || isWall(Csurfn[c]) || isWall(Csurfs[c]) || isWall(Csurft[c]) ||
           isWall(Csurfb[c]);
}

// The value of phi on the face between c and its neighbour nb, interpolated
// by the half widths; a missing neighbour gives the cell's own value.
double faceValue(const double* phi, int c, int nb, const double* half) {
    if (!isCell(nb)) return phi[c];
    const double hc = half[c], hn = half[nb];
    const double sum = hc + hn;
    if (!(sum > 0.0)) return 0.5 * (phi[c] + phi[nb]);
    return phi[c] + (phi[nb] - phi[c]) * hc / sum;
}

// Component `axis` of the area vector of face f, turned to point in the grid
// direction from the minus side to the plus side of cell c. The face is on
// c's plus side when `plus`.
double orientedVector(int f, int c, bool plus, int axis) {
    if (f < 1 || f > NoSurfaces) return 0.0;
    const double v = axis == 0 ? FvecX[f] : axis == 1 ? FvecY[f] : FvecZ[f];
    // A face's vector points from Fcell1 to Fcell2.
    const bool outOfCell = Fcell1[f] == c;
    return (plus == outOfCell) ? v : -v;
}

struct Direction {
    const int* plusCell;
    const int* minusCell;
    const int* plusFace;
    const int* minusFace;
    const double* half;
};

Direction direction(int d) {
    if (d == 0) return {Ccelle, Ccellw, Csurfe, Csurfw, Cidist};
    if (d == 1) return {Ccelln, Ccells, Csurfn, Csurfs, Cjdist};
    return {Ccellt, Ccellb, Csurft, Csurfb, Ckdist};
}

double directionDifference(const double* phi, int c, const Direction& dir) {
    return faceValue(phi, c, dir.plusCell[c], dir.half) - faceValue(phi, c, dir.minusCell[c], dir.half);
}

double meanVector(int c, const Direction& dir, int axis) {
    return 0.5 * (orientedVector(dir.plusFace[c], c, true, axis) + orientedVector(dir.minusFace[c], c, false, axis));
}

// Two doubles operated on together; each element takes the operations of a
// scalar double in the same order, so a pair gives the bits of two scalars.
typedef double Pair __attribute__((vector_size(16)));

struct Gradients {
    double g[3][3];  // g[a][b] = G(velocity a, axis b)
};

// What a cell's velocity gradients take from the grid alone: the mean face
// vectors of its three directions (mean[d][axis]; the vertical axis takes
// only direction 2, so [0][2] and [1][2] are not kept) and how the face value
// towards each neighbour is formed (0 the cell's own value, no neighbour; 1
// the plain mean, no positive half widths; 2 weighted by the cell's half
// width hc over the sum of both). Neighbour k is the plus side of direction
// k / 2 for even k, the minus side for odd k.
// The half widths themselves and their sums are not kept: they are read
// from the grid's half-width arrays and added as the forming adds them, so
// that a cell's kept geometry is 88 bytes instead of 160 (the production
// reads every cell's geometry in each k assembly).
struct GradientGeometry {
    double mean[7];  // [0][0], [0][1], [1][0], [1][1], [2][0], [2][1], [2][2]
    int nb[6];
    unsigned char form[6];
    unsigned char wall;  // a wall on any side (no production)
    // Bit k set where neighbour k is weighted (form 2); bit 6 where no
    // neighbour takes the plain mean (form 1), the forms that
    // weightedCellStrain takes. It fills the struct's last byte.
    unsigned char weighted;
};
static_assert(sizeof(GradientGeometry) == 88, "a cell's kept geometry stays 88 bytes");

// The half widths of the three directions (Cidist, Cjdist, Ckdist).
struct HalfWidths {
    const double* half[3];
};
HalfWidths halfWidths() { return {{Cidist, Cjdist, Ckdist}}; }

GradientGeometry geometryOf(int c) {
    const double* const half[3] = {Cidist, Cjdist, Ckdist};
    const int plusCell[3] = {Ccelle[c], Ccelln[c], Ccellt[c]};
    const int minusCell[3] = {Ccellw[c], Ccells[c], Ccellb[c]};
    const int plusFace[3] = {Csurfe[c], Csurfn[c], Csurft[c]};
    const int minusFace[3] = {Csurfw[c], Csurfs[c], Csurfb[c]};

    GradientGeometry g{};
    g.wall = hasWall(c) ? 1 : 0;
    double mean[3][3] = {};
    for (int d = 0; d < 3; ++d) {
        const int fp = plusFace[d], fm = minusFace[d];
        const bool plusValid = fp >= 1 && fp <= NoSurfaces, minusValid = fm >= 1 && fm <= NoSurfaces;
        // The plus face keeps its vector when it points out of c, the minus
        // face when it points into c; a missing face gives 0.
        const bool plusKeeps = plusValid && Fcell1[fp] == c;
        const bool minusKeeps = minusValid && Fcell1[fm] != c;
        auto meanOf = [&](const double* v) {
            const double op = plusValid ? (plusKeeps ? v[fp] : -v[fp]) : 0.0;
            const double om = minusValid ? (minusKeeps ? v[fm] : -v[fm]) : 0.0;
            return 0.5 * (op + om);
        };
        mean[d][0] = meanOf(FvecX);
        mean[d][1] = meanOf(FvecY);
        if (d == 2) mean[d][2] = meanOf(FvecZ);
    }
    const double packed[7] = {mean[0][0], mean[0][1], mean[1][0], mean[1][1], mean[2][0], mean[2][1], mean[2][2]};
    for (int k = 0; k < 7; ++k) g.mean[k] = packed[k];

    for (int d = 0; d < 3; ++d) {
        const double hc = half[d][c];
        const int nbs[2] = {plusCell[d], minusCell[d]};
        for (int side = 0; side < 2; ++side) {
            const int k = 2 * d + side, nb = nbs[side];
            g.nb[k] = nb;
            if (!isCell(nb)) continue;  // form 0
            const double sum = hc + half[d][nb];
            g.form[k] = sum > 0.0 ? 2 : 1;
        }
    }
    g.weighted = 1 << 6;
    for (int k = 0; k < 6; ++k) {
        if (g.form[k] == 2) g.weighted |= static_cast<unsigned char>(1 << k);
        if (g.form[k] == 1) g.weighted &= static_cast<unsigned char>(~(1 << 6));
    }
    return g;
}

// All nine volumeGradient values of the velocities at once, from the cell's
// grid geometry. The difference of a velocity across a direction and the
// cell's mean face vectors serve every axis, and a neighbour's interpolation
// weights and a face's orientation serve every velocity, so each is formed
// once here instead of once per velocity and axis (the faces' interpolation
// was a tenth of an outer iteration); every value is formed with faceValue's,
// orientedVector's and meanVector's operations in their order, and the
// products are summed in volumeGradient's order, which keeps their bits.
Gradients gradientsFrom(int c, const GradientGeometry& g, const HalfWidths& w) {
    const double* vel[3] = {Cxvel, Cyvel, Czvel};
    // The sum of the half widths of c and neighbour k, formed as
    // geometryOf finds the form from it.
    auto sumOf = [&](int k, double hc) { return hc + w.half[k / 2][g.nb[k]]; };
    // The face values of the three velocities at neighbour k.
    auto values = [&](int k, double hc, double out[3]) {
        const int nb = g.nb[k];
        if (g.form[k] == 0) {
            for (int a = 0; a < 3; ++a) out[a] = vel[a][c];
        } else if (g.form[k] == 1) {
            for (int a = 0; a < 3; ++a) out[a] = 0.5 * (vel[a][c] + vel[a][nb]);
        } else {
            const double sum = sumOf(k, hc);
            for (int a = 0; a < 3; ++a) out[a] = vel[a][c] + (vel[a][nb] - vel[a][c]) * hc / sum;
        }
    };
    double diff[3][3];  // diff[a][d]
    for (int d = 0; d < 3; ++d) {
        const int p = 2 * d, m = 2 * d + 1;
        const double hc = w.half[d][c];
        if (g.form[p] == 2 && g.form[m] == 2) {
            // Both neighbours weighted (inside the grid): the same operations
            // on pairs, U and V of one neighbour together and W of both, so
            // that each of the divisions, the slowest step, serves two values.
            const int pn = g.nb[p], mn = g.nb[m];
            const double ps = sumOf(p, hc), ms = sumOf(m, hc);
            const Pair c01{vel[0][c], vel[1][c]};
            const Pair up01 = c01 + (Pair{vel[0][pn], vel[1][pn]} - c01) * hc / ps;
            const Pair down01 = c01 + (Pair{vel[0][mn], vel[1][mn]} - c01) * hc / ms;
            const Pair c2{vel[2][c], vel[2][c]};
            const Pair w2 = c2 + (Pair{vel[2][pn], vel[2][mn]} - c2) * Pair{hc, hc} / Pair{ps, ms};
            diff[0][d] = up01[0] - down01[0];
            diff[1][d] = up01[1] - down01[1];
            diff[2][d] = w2[0] - w2[1];
            continue;
        }
        double up[3], down[3];
        values(p, hc, up);
        values(m, hc, down);
        for (int a = 0; a < 3; ++a) diff[a][d] = up[a] - down[a];
    }

    const double mean[3][2] = {{g.mean[0], g.mean[1]}, {g.mean[2], g.mean[3]}, {g.mean[4], g.mean[5]}};
    Gradients out{};
    for (int a = 0; a < 3; ++a) {
        for (int axis = 0; axis < 2; ++axis) {
            double sum = 0.0;
            for (int d = 0; d < 3; ++d) sum += diff[a][d] * mean[d][axis];
            out.g[a][axis] = sum;
        }
        out.g[a][2] = diff[a][2] * g.mean[6];
    }
    return out;
}

Gradients velocityGradientsOf(int c) { return gradientsFrom(c, geometryOf(c), halfWidths()); }

// The geometry of every cell's gradients, kept while the grid stays: while
// the grid generation, the cell and face counts and the arrays it was formed
// from are the same. Formed outside parallel regions (useVelocityStrain).
struct KeptGeometry {
    GridStamp<20> grid;
    std::vector<GradientGeometry> cell;
    // The cells' wall sides again, apart from the rest: the wall laws read
    // them in a pass of their own.
    std::vector<unsigned char> anyWall;
};
KeptGeometry keptGeometry;

std::array<const void*, 20> geometryArrays() {
    return {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb, Csurfe, Csurfw, Csurfn, Csurfs,
            Csurft, Csurfb, Cidist, Cjdist, Ckdist, Fcell1, FvecX, FvecY, FvecZ, FaceKind};
}

// True when the kept geometry is that of the present grid, forming it anew
// where it is not.
bool keepGradientGeometry() {
    KeptGeometry& k = keptGeometry;
    const std::array<const void*, 20> arrays = geometryArrays();
    if (k.grid.current(NoCells, NoSurfaces, arrays)) return true;
    k.grid.formed = false;
    for (const void* a : arrays)
        if (!a) return false;
    if (NoCells < 1) return false;
    k.cell.resize(static_cast<std::size_t>(NoCells) + 1);
    k.anyWall.assign(static_cast<std::size_t>(NoCells) + 1, 0);
    for (int c = 1; c <= NoCells; ++c) {
        k.cell[static_cast<std::size_t>(c)] = geometryOf(c);
        k.anyWall[static_cast<std::size_t>(c)] = k.cell[static_cast<std::size_t>(c)].wall;
    }
    k.grid.stamp(NoCells, NoSurfaces, arrays);
    return true;
}

#ifndef NDEBUG
// The checked builds form the geometry again and compare: a grid written
// without markGridChanged() stops the run here instead of giving gradients of
// the old grid.
void checkKeptGeometry(int c, const GradientGeometry& kept) {
    const GradientGeometry now = geometryOf(c);
    const bool same = std::memcmp(now.mean, kept.mean, sizeof now.mean) == 0 &&
                      std::memcmp(now.nb, kept.nb, sizeof now.nb) == 0 &&
                      std::memcmp(now.form, kept.form, sizeof now.form) == 0 && now.wall == kept.wall &&
                      now.weighted == kept.weighted;
    if (same && keptGeometry.anyWall[static_cast<std::size_t>(c)] == kept.wall) return;
    std::fprintf(stderr, "The grid of cell %d changed without markGridChanged(): its kept gradient geometry is stale\n",
                 c);
    std::abort();
}
#endif

double strainSquared(const Gradients& G) {
    const auto& g = G.g;
    return 2.0 * (g[0][0] * g[0][0] + g[1][1] * g[1][1] + g[2][2] * g[2][2]) + (g[0][1] + g[1][0]) * (g[0][1] + g[1][0]) +
           (g[0][2] + g[2][0]) * (g[0][2] + g[2][0]) + (g[1][2] + g[2][1]) * (g[1][2] + g[2][1]);
}

double vorticitySquared(const Gradients& G) {
    const auto& g = G.g;
    return (g[0][1] - g[1][0]) * (g[0][1] - g[1][0]) + (g[0][2] - g[2][0]) * (g[0][2] - g[2][0]) +
           (g[1][2] - g[2][1]) * (g[1][2] - g[2][1]);
}

double buoyancyOf(int c) {
    const int below = isCell(Ccellb[c]) ? Ccellb[c] : c;
    const int above = isCell(Ccellt[c]) ? Ccellt[c] : c;
    return buoyancyFrequency(below, above) * Cvol[c];
}

// The strain (and, for F 272 = 1, the rotation) of the velocities, kept by
// the k assembly for the epsilon assembly that follows it on the same
// velocities: forming the nine gradients of a cell reads its six neighbours
// and faces, more than the rest of the production.
// Which cells have a wall side is kept with it: finding out reads the six
// faces of a cell and their kinds, and the epsilon assembly asks again.
struct StrainStore {
    VelocityStrainUse use = VelocityStrainUse::Form;
    bool vorticity = false;
    std::vector<double> strain, rotation;
    std::vector<unsigned char> walled;
    // The gradients of a Keep call take the kept grid geometry.
    bool geometryKept = false;
};
StrainStore store;

// S2 (and the squared rotation where wanted) of cell c: formed, formed and
// kept, or taken from the store.
double cellStrain(int c, bool wantRotation, double& rotation) {
    if (store.use == VelocityStrainUse::Reuse) {
        if (wantRotation) rotation = store.rotation[c];
        return store.strain[c];
    }
    Gradients G;
    if (store.use == VelocityStrainUse::Keep && store.geometryKept) {
        const GradientGeometry& kept = keptGeometry.cell[static_cast<std::size_t>(c)];
#ifndef NDEBUG
        checkKeptGeometry(c, kept);
#endif
        G = gradientsFrom(c, kept, halfWidths());
    } else {
        G = velocityGradientsOf(c);
    }
    const double S2 = strainSquared(G);
    if (wantRotation) rotation = vorticitySquared(G);
    if (store.use == VelocityStrainUse::Keep) {
        store.strain[c] = S2;
        if (store.vorticity) store.rotation[c] = wantRotation ? rotation : vorticitySquared(G);
    }
    return S2;
}

// Whether cell c takes no production from the strain: a cell with a wall
// side, whose k the wall laws give, unless it lies in the bed's shear layer
// beside a side wall. Found, found and kept, or taken from the store.
bool withoutStrainProduction(int c) {
    if (store.use == VelocityStrainUse::Reuse) return store.walled[c] != 0;
    if (store.use != VelocityStrainUse::Keep) return hasWall(c) && !inBedShearLayer(c);
    bool wall;
    if (store.geometryKept) {
        const GradientGeometry& kept = keptGeometry.cell[static_cast<std::size_t>(c)];
#ifndef NDEBUG
        checkKeptGeometry(c, kept);
#endif
        wall = kept.wall != 0;
    } else {
        wall = hasWall(c);
    }
    wall = wall && !inBedShearLayer(c);
    store.walled[c] = wall ? 1 : 0;
    return wall;
}

void production(int c) {
    if (withoutStrainProduction(c)) {
        Csource[c] = 0.0;
        return;
    }
    const bool rotationTerm = F71 < 1 && F272 == 1;
    double rotation = 0.0;
    const double S2 = cellStrain(c, rotationTerm, rotation);
    if (F71 < 1) {
        if (F272 == 0)
            Csource[c] = CnutH[c] * S2 / Cvol[c];
        else if (F272 == 1)
            Csource[c] = CnutH[c] * std::sqrt(std::fabs(S2 * rotation)) / Cvol[c];
        return;
    }
    double P = S2 / Cvol[c];
    const double B = buoyancyOf(c);
    if (Equation == EquationK && (F71 == 4 || F71 == 6))
        P += std::max({std::min(B, 0.0), -F525 * P, -0.001 * P});
    if (Equation == EquationEpsilon && F71 == 6) P += std::min(B, 0.0) * F534;
    if (Equation == EquationK && F71 == 5 && Cdamping) {
        const double Bn = B <= 0.0 ? B : 0.0;
        const double top = std::max(1e-20, P + Bn);
        const double bottom = std::max(1e-40, std::max(1e-20, P + F534 * Bn) * std::max(P, 1e-20));
        Cdamping[c] = std::max(0.001, std::pow(top * top / bottom, F525));
    }
    Csource[c] = P * CnutH[c];
}

// The loops of the usual cases below take the same operations as
// production, kDissipation and epsilonTerms per cell, with the branches on
// the model and options taken once per range: same bits.

// Whether each neighbour of a cell's kept geometry is weighted by the half
// widths or missing (forms 2 and 0): every cell but those with a neighbour
// whose half width and the cell's sum to zero.
inline bool noPlainMean(const GradientGeometry& g) { return (g.weighted & 0x40) != 0; }

// The velocities of the three components, read through local pointers.
struct Velocities {
    const double* u;
    const double* v;
    const double* w;
};

// strainSquared(gradientsFrom(c, g, w)) of a cell whose neighbours are each
// weighted or missing (noPlainMean), with every value formed by the same
// operations in the same order: the face values and differences as
// gradientsFrom forms them (U and V of a neighbour as a pair, and W of both
// neighbours of a direction as a pair where both are weighted), and each
// gradient as the sum of its three products. Two things are done
// differently, neither of which changes a bit of S2:
// - the gradients of one velocity along x and y are formed as a pair from
//   the kept mean vectors, which lie side by side;
// - each sum starts from its first product instead of adding it to 0.0. The
//   two differ only where the sum is a zero, in its sign, and S2 takes every
//   gradient squared, or added to another and the sum squared, where a zero
//   of either sign gives the same bits.
inline double weightedCellStrain(int c, const GradientGeometry& g, const HalfWidths& w, const Velocities& vel) {
    const double wc = vel.w[c];
    const Pair c01{vel.u[c], vel.v[c]};
    const Pair c2{wc, wc};
    Pair diff01[3];  // {diff[0][d], diff[1][d]}
    double diff2[3];
#pragma GCC unroll 3
    for (int d = 0; d < 3; ++d) {
        const double* const half = w.half[d];
        const double hc = half[c];
        const int pn = g.nb[2 * d], mn = g.nb[2 * d + 1];
        const bool plus = (g.weighted >> (2 * d)) & 1, minus = (g.weighted >> (2 * d + 1)) & 1;
        if (plus && minus) {
            const double ps = hc + half[pn], ms = hc + half[mn];
            const Pair up01 = c01 + (Pair{vel.u[pn], vel.v[pn]} - c01) * hc / ps;
            const Pair down01 = c01 + (Pair{vel.u[mn], vel.v[mn]} - c01) * hc / ms;
            const Pair w2 = c2 + (Pair{vel.w[pn], vel.w[mn]} - c2) * Pair{hc, hc} / Pair{ps, ms};
            diff01[d] = up01 - down01;
            diff2[d] = w2[0] - w2[1];
            continue;
        }
        // A missing neighbour's face value is the cell's own.
        Pair up01 = c01, down01 = c01;
        double up2 = wc, down2 = wc;
        if (plus) {
            const double ps = hc + half[pn];
            up01 = c01 + (Pair{vel.u[pn], vel.v[pn]} - c01) * hc / ps;
            up2 = wc + (vel.w[pn] - wc) * hc / ps;
        }
        if (minus) {
            const double ms = hc + half[mn];
            down01 = c01 + (Pair{vel.u[mn], vel.v[mn]} - c01) * hc / ms;
            down2 = wc + (vel.w[mn] - wc) * hc / ms;
        }
        diff01[d] = up01 - down01;
        diff2[d] = up2 - down2;
    }
    // {mean[d][0], mean[d][1]} of the three directions.
    const Pair m[3] = {{g.mean[0], g.mean[1]}, {g.mean[2], g.mean[3]}, {g.mean[4], g.mean[5]}};
    auto along = [&](double d0, double d1, double d2) {
        return Pair{d0, d0} * m[0] + Pair{d1, d1} * m[1] + Pair{d2, d2} * m[2];
    };
    const Pair gu = along(diff01[0][0], diff01[1][0], diff01[2][0]);  // {g[0][0], g[0][1]}
    const Pair gv = along(diff01[0][1], diff01[1][1], diff01[2][1]);  // {g[1][0], g[1][1]}
    const Pair gw = along(diff2[0], diff2[1], diff2[2]);              // {g[2][0], g[2][1]}
    const double g02 = diff01[2][0] * g.mean[6], g12 = diff01[2][1] * g.mean[6], g22 = diff2[2] * g.mean[6];
    const double xy = gu[1] + gv[0], xz = g02 + gw[0], yz = g12 + gw[1];
    return 2.0 * (gu[0] * gu[0] + gv[1] * gv[1] + g22 * g22) + xy * xy + xz * xz + yz * yz;
}

// The production of the standard form (F 71 below 1, F 272 0) formed from
// the kept grid geometry and kept for the epsilon assembly, as production
// takes it per cell with the store keeping: the wall cells get none, the
// others CnutH S2 / Cvol.
void keptGeometryProduction(int first, int last) {
    const GradientGeometry* const geometry = keptGeometry.cell.data();
    unsigned char* const walled = store.walled.data();
    double* const strain = store.strain.data();
    const double* const nu = CnutH;
    const double* const volume = Cvol;
    double* const source = Csource;
    const HalfWidths widths = halfWidths();
    const Velocities vel{Cxvel, Cyvel, Czvel};
    for (int c = first; c <= last; ++c) {
        const GradientGeometry& kept = geometry[c];
#ifndef NDEBUG
        checkKeptGeometry(c, kept);
#endif
        walled[c] = kept.wall != 0 && !inBedShearLayer(c) ? 1 : 0;
        if (walled[c] != 0) {
            source[c] = 0.0;
            continue;
        }
        const double S2 = noPlainMean(kept) ? weightedCellStrain(c, kept, widths, vel)
                                            : strainSquared(gradientsFrom(c, kept, widths));
        strain[c] = S2;
        source[c] = nu[c] * S2 / volume[c];
    }
}

// The production of the standard form from the strain that the k assembly
// kept.
void reusedProduction(int first, int last) {
    const unsigned char* const walled = store.walled.data();
    const double* const strain = store.strain.data();
    const double* const nu = CnutH;
    const double* const volume = Cvol;
    double* const source = Csource;
    for (int c = first; c <= last; ++c) source[c] = walled[c] != 0 ? 0.0 : nu[c] * strain[c] / volume[c];
}

void kDissipation(int first, int last) {
    const double* __restrict const volume = Cvol;
    const double* __restrict const epsilon = Cepsilon;
    const double* __restrict const kinen = Ckinen;
    double* __restrict const central = Cap;
    // Cell by cell, no sum: the lanes of a vector take each cell's
    // operations as the scalar loop does, so the same bits.
#pragma omp simd
    for (int c = first; c <= last; ++c) central[c] = 1000.0 * volume[c] * epsilon[c] / (kinen[c] + 1e-20);
}

void epsilonTerms(int first, int last) {
    const double* __restrict const volume = Cvol;
    const double* __restrict const epsilon = Cepsilon;
    const double* __restrict const kinen = Ckinen;
    double* __restrict const central = Cap;
    double* __restrict const source = Csource;
    const double c1 = F275, c2 = F275_2;
    // As kDissipation: one cell per lane, no sum.
#pragma omp simd
    for (int c = first; c <= last; ++c) {
        const double r = epsilon[c] / (kinen[c] + 1e-20);
        source[c] = c1 * 1.3 * r * source[c];
        central[c] = c2 * 1000.0 * volume[c] * r;
    }
}

// The strain term of the RNG epsilon equation of cell c with the k
// production `production` (the viscosity times the squared strain over the
// volume): a destruction below eta = 4.38, a production above.
double rngEpsilonTerm(int c, double production) {
    const double strain =
        Cvol[c] * CnutH[c] > 0.0 ? std::sqrt(std::max(0.0, production) / (Cvol[c] * CnutH[c])) : 0.0;
    const double eta = strain * Ckinen[c] / (Cepsilon[c] + 1e-20);
    const double eta3 = eta * eta * eta;
    return 0.0845 * eta3 * (1.0 - eta / 4.38) / (1.0 + 0.012 * eta3);
}

// The RNG epsilon equation of cell c with r = epsilon / k and the k
// production `production`: its central coefficient and source. Above
// eta = 4.38 the RNG term turns from a destruction into a production; kept
// in the central coefficient it would make that coefficient negative at
// large strain, so it goes to the source. `source` may be `production`.
void rngEpsilonCoefficients(int c, double r, double production, double& central, double& source) {
    const double rng = rngEpsilonTerm(c, production);
    const double unit = 1000.0 * Cvol[c] * r;
    source = 1.42 * r * production;
    if (rng >= 0.0) {
        central = (rng + 1.68) * unit;
    } else {
        central = 1.68 * unit;
        source -= rng * unit * std::max(Cepsilon[c], 0.0);
    }
}

void kDissipation(int c) {
    if (TurbulenceModel == 16)
        Cap[c] = 1000.0 * 0.09 * Cvol[c] * Cepsilon[c];
    else
        Cap[c] = 1000.0 * Cvol[c] * Cepsilon[c] / (Ckinen[c] + 1e-20);
}

void epsilonTerms(int c) {
    const double r = Cepsilon[c] / (Ckinen[c] + 1e-20);
    const int m = TurbulenceModel;
    if (m == 15 || m == 16) {
        Cap[c] = 1000.0 * 0.072 * Cvol[c] * Cepsilon[c];
        Csource[c] = 0.52 * r * Csource[c];
    } else if (m == 1) {
        rngEpsilonCoefficients(c, r, Csource[c], Cap[c], Csource[c]);
    } else {
        Csource[c] = F275 * 1.3 * r * Csource[c];
        Cap[c] = F275_2 * 1000.0 * Cvol[c] * r;
    }
}

}  // namespace

void useVelocityStrain(VelocityStrainUse use) {
    if (use == VelocityStrainUse::Keep) {
        const std::size_t n = static_cast<std::size_t>(std::max(NoCells, 0)) + 1;
        store.vorticity = F71 < 1 && F272 == 1;
        // Every entry that a Reuse call reads is written by the Keep call first.
        store.strain.resize(n);
        store.rotation.resize(store.vorticity ? n : 0);
        store.walled.resize(n);
        store.geometryKept = keepGradientGeometry();
    }
    store.use = use;
}

const unsigned char* keptWallCells() {
    if (store.use == VelocityStrainUse::Form || !store.geometryKept) return nullptr;
    return keptGeometry.anyWall.data();
}

double volumeGradient(const double* phi, int c, int axis) {
    if (axis == 2) {
        const Direction k = direction(2);
        return directionDifference(phi, c, k) * meanVector(c, k, 2);
    }
    double sum = 0.0;
    for (int d = 0; d < 3; ++d) {
        const Direction dir = direction(d);
        sum += directionDifference(phi, c, dir) * meanVector(c, dir, axis);
    }
    return sum;
}

void velocityGradients(int first, int last) {
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    for (int c = first; c <= last; ++c) {
        const Gradients G = velocityGradientsOf(c);
        const auto& g = G.g;
        const double V = Cvol[c];
        const double k = Ckinen[c] > 0.0 ? Ckinen[c] : 0.0;  // also NaN to 0
        const double e = Cepsilon[c] > 0.0 ? Cepsilon[c] : 0.0;
        double S[3][3];
        double st2 = 0.0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                S[a][b] = (g[a][b] + g[b][a]) / (2.0 * V);
                st2 += S[a][b] * S[a][b];
            }
        const double st = std::sqrt(st2);
        // Without strain W is undefined, and without dissipation the ratio
        // k/e is: such cells take the equilibrium value.
        double cmu = 0.09;
        if (st > 0.0 && e > 0.0 && std::isfinite(st)) {
            const double ust = std::sqrt(st2 + 0.25 * vorticitySquared(G) / (V * V));
            // W is the third invariant of the strain tensor scaled to unit
            // size: forming it from S / St keeps it finite where St^3
            // underflows to 0 (the near-rest start field).
            double n[3][3];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) n[a][b] = S[a][b] / st;
            double w = 0.0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    for (int d = 0; d < 3; ++d) w += n[a][b] * n[b][d] * n[d][a];
            const double wl = std::clamp(2.54 * w, -1.0, 1.0);
            const double phi = std::acos(wl) * 0.333333;
            const double as = 2.54 * std::cos(phi);
            cmu = std::min(1.0 / (as * k * ust / e + 4.04), 0.09);
        }
        double value = cmu * 1000.0 * k * k / (e + 1e-20);
        // No dissipation with turbulent energy: the upper limit of the
        // k-epsilon models.
        if (!(e > 0.0)) value = std::min(value, F88);
        CnutH[c] = value;
    }
}

void turbulenceSources(int first, int last) {
    if (TurbulenceModel >= 2 && TurbulenceModel <= 7) return;
    if (Equation != EquationK && Equation != EquationEpsilon) return;
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    if (store.use == VelocityStrainUse::Reuse && F71 < 1 && F272 == 0)
        reusedProduction(first, last);
    else if (store.use == VelocityStrainUse::Keep && store.geometryKept && F71 < 1 && F272 == 0)
        keptGeometryProduction(first, last);
    else
        for (int c = first; c <= last; ++c) production(c);
    if (F121 > 0) return;
    const int m = TurbulenceModel;
    if (Equation == EquationK && m != 16)
        kDissipation(first, last);
    else if (Equation == EquationEpsilon && m != 15 && m != 16 && m != 1)
        epsilonTerms(first, last);
    else if (Equation == EquationK)
        for (int c = first; c <= last; ++c) kDissipation(c);
    else
        for (int c = first; c <= last; ++c) epsilonTerms(c);
}

bool turbulenceSourcesSetEveryCell() {
    if (TurbulenceModel >= 2 && TurbulenceModel <= 7) return false;
    if (Equation != EquationK && Equation != EquationEpsilon) return false;
    // Without the dissipation terms Cap stays as it was; the production
    // leaves Csource alone for a rotation form other than 0 and 1.
    if (F121 > 0) return false;
    return F71 >= 1 || F272 == 0 || F272 == 1;
}

void turbulenceSourcesStd() {
    if (TurbulenceModel >= 2 && TurbulenceModel <= 7) return;
    if (!Csourcem || !FiveInvCap) return;
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    double* kSource = Csourcem[3];
    double* epsilonSource = Csourcem[4];
    double* kCentral = FiveInvCap[3];
    double* epsilonCentral = FiveInvCap[4];
    // A missing neighbour reads the cell's own values through the gradient
    // rule itself, so element 0 of the neighbour arrays is neither written
    // nor read here. The viscosity is that of the momentum equations, not the
    // epsilon equation's (divided by 1.3), so the epsilon source is C1 = 1.44
    // times (e/k) times the production, as in the separate epsilon equation.
    for (int c = first; c <= last; ++c)
        if (!hasWall(c) || inBedShearLayer(c))
            kSource[c] = CnutH[c] * strainSquared(velocityGradientsOf(c)) / Cvol[c];
    if (TurbulenceModel == 1) {
        // The RNG model takes its own epsilon terms here too, as the
        // epsilon equation of the other drivers forms them (epsilonTerms),
        // and the whole production of k. Its k production was once scaled by
        // 0.719 with the standard epsilon terms: on the example channel the
        // surface converged at 64 % of the bed slope, the same model with the
        // main driver at 96 %.
        for (int c = first; c <= last; ++c) {
            const double r = Cepsilon[c] / (Ckinen[c] + 1e-20);
            kCentral[c] = 1000.0 * Cvol[c] * r;
            rngEpsilonCoefficients(c, r, kSource[c], epsilonCentral[c], epsilonSource[c]);
        }
        return;
    }
    for (int c = first; c <= last; ++c) {
        const double r = Cepsilon[c] / (Ckinen[c] + 1e-20);
        kCentral[c] = 1000.0 * Cvol[c] * r;
        epsilonSource[c] = kSource[c] * r * 1.44;
        epsilonCentral[c] = 1920.0 * Cvol[c] * r;
    }
}

namespace {
// The sink's multiple of the ties from which Newton's form is blended in; it
// is whole from twice this. The example channel's free cells reach 2.6 once
// settled (its inlet); the swinging film cells 4 to 34.
constexpr double kLocalSinkStart = 3.0;

// Only a cell of a film: its column's depth below this share of the deepest
// of its four side neighbours' columns (the film over a bar's tip and crest,
// 0.6 to 3 cm of water beside 70 cm: 0.01 to 0.04). Other cells keep the plain
// form in every iteration: in the first outer iterations of a start from
// rest the sink of ordinary cells outweighs their ties 30 times over, and
// Newton's form there, which lowers epsilon by at most a half per step, let k
// collapse and banked channels and trapezoids diverge.
constexpr double kFilmShare = 0.1;

// The share of epsilon below which the plain form's next value counts as a
// deep fall (the swing's falls are to 0.18 to 0.2 of the value before).
constexpr double kDeepFall = 0.1;

double columnDepth(int c) {
    if (c < 1 || c > NoCells) return 0.0;
    while (Ccellb[c] >= 1 && Ccellb[c] <= NoCells) c = Ccellb[c];
    double h = 0.0;
    for (; c >= 1 && c <= NoCells; c = Ccellt[c]) h += 2.0 * Ckdist[c];
    return h;
}

double deepestSideColumn(int c) {
    double h = 0.0;
    for (int nb : {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]}) h = std::max(h, columnDepth(nb));
    return h;
}
}  // namespace

void newtonEpsilonSinkWhereLocal(int first, int last) {
    if (TurbulenceModel >= 2 && TurbulenceModel <= 7) return;
    if (F121 > 0 || TurbulenceModel == 1 || TurbulenceModel == 15 || TurbulenceModel == 16) return;
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    const double c2 = F275_2;
    const int chunks = parallelChunks();
    // Each cell on its own: the chunks give the bits of the serial loop.
#pragma omp parallel for num_threads(chunks) schedule(static) if (chunks > 1 && !omp_in_parallel())
    for (int c = first; c <= last; ++c) {
        if (!(Cap[c] < 1e20)) continue;  // a value fixed by a wall law
        const double ties = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        const double sink = c2 * 1000.0 * Cvol[c] * Cepsilon[c] / (Ckinen[c] + 1e-20);
        const double excess = sink - kLocalSinkStart * ties;
        if (!(excess > 0.0)) continue;
        if (!(columnDepth(c) < kFilmShare * deepestSideColumn(c))) continue;
        // Newton's form lowers epsilon by at most a half per step: where the
        // plain form asks for a fall to a tenth or less (a start from rest,
        // a column just wetted), it is kept, and blended in up to a fifth.
        const double plain = (Cae[c] * Cepsilon[Ccelle[c]] + Caw[c] * Cepsilon[Ccellw[c]] +
                              Can[c] * Cepsilon[Ccelln[c]] + Cas[c] * Cepsilon[Ccells[c]] +
                              Cat[c] * Cepsilon[Ccellt[c]] + Cab[c] * Cepsilon[Ccellb[c]] + Csource[c]) /
                             Cap[c];
        const double fall = plain / (Cepsilon[c] + 1e-30);
        if (!(fall > kDeepFall)) continue;
        const double w = std::min(1.0, excess / (kLocalSinkStart * ties)) * std::min(1.0, (fall - kDeepFall) / kDeepFall);
        Cap[c] += w * sink;
        Csource[c] += w * sink * Cepsilon[c];
    }
}
