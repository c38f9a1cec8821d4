#include "engine/flow/wall_laws.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/setup/zidido_log.h"

#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

double squaredSpeed(int c) { return Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c]; }

// k of a cell as the square roots of the wall terms take it: a negative or
// undefined k would make them NaN.
std::atomic<bool> negativeKWarned{false};
double nonNegativeK(int c) {
    if (Ckinen[c] >= 0.0) return Ckinen[c];  // false for NaN
    if (!negativeKWarned.exchange(true)) zlog("Negative or undefined k taken as 0 in the wall laws\n");
    return 0.0;
}

// u+ of the indexed loops (fixed c_mu = 0.09). Options without a law of
// their own take the rough-wall law.
double indexedUPlus(int c, double y) {
    const double yplus = std::sqrt(0.3 * nonNegativeK(c)) * y * 1e6;
    const double ratio = y / (1e-20 + Croughness[c]);
    const double rough = std::max(2.5 * std::log(30.0 * ratio), F139);
    return std::max(MinWallUPlus, wallLaw(yplus, ratio, rough));
}

}  // namespace

namespace {
WallConstants wallConstantsOf(double cmu) { return {cmu, 0.4, 1000.0 * std::sqrt(cmu), 1000.0 * std::pow(cmu, 0.75)}; }
}  // namespace

WallConstants wallConstants() {
    // Formed once: the wall terms of every wall cell ask for them, and the
    // root and the power cost more than the terms.
    static const WallConstants standard = wallConstantsOf(0.09), rng = wallConstantsOf(0.0845);
    return TurbulenceModel == 1 ? rng : standard;
}

void resetWallLawWarnings() { negativeKWarned = false; }

double wallKf(int cell) {
    const double k = Ckinen[cell];
    return k > F138 ? k : F138;  // NaN gives the floor
}

bool wallKHeld() { return TurbulenceModel >= 4 && TurbulenceModel <= 7; }

double wallFrictionRoot(int cell, double fromK, double law) {
    const double speed = std::sqrt(squaredSpeed(cell));
    // An undefined velocity is left to the residuals, which end the run as
    // diverged; the coefficient stays finite.
    if (!wallKHeld() || !std::isfinite(speed)) return fromK;
    return 31.62 * speed / std::max(law, MinWallUPlus);
}

double wallDistance(double halfWidth) { return std::min(halfWidth, 1000.0); }

double wallYPlus(int cell, double y) {
    return std::sqrt(0.001 * wallConstants().N * nonNegativeK(cell)) * y * 1e6;
}

namespace {
// The height of a cell's centre above the bed of its column.
double heightAboveBed(int c) {
    double z = Ckdist[c];
    for (int b = Ccellb[c]; b > 0; b = Ccellb[b]) z += 2.0 * Ckdist[b];
    return z;
}
}  // namespace

// A cell beside a side wall whose centre lies 2.5 m from the wall but 5 cm
// above the bed took the length scale of the 2.5 m, so the whole wall column
// was mixed as a pool (its eddy viscosity ten times the channel's) and carried
// its discharge near the bed, where the bed law's friction grows as the bed
// cell thins: the example channel's wall columns fell from 94 % to 67 % of the
// mean discharge per width from 2 to 20 levels, and its slope rose by 27 %.
double sideEpsilonDistance(int cell, double y, bool acrossJ) {
    if (F409 == 2) return std::max(std::min(y, heightAboveBed(cell)), F409_2);
    if (F409 == 1 && acrossJ) return std::max(y, F409_2);
    return y;
}

bool inBedShearLayer(int cell) {
    if (F409 != 2) return false;
    auto wall = [](int f) { return f >= 1 && f <= NoSurfaces && FaceKind[f] == -1; };
    if (wall(Csurft[cell]) || wall(Csurfb[cell])) return false;
    const bool acrossI = wall(Csurfe[cell]) || wall(Csurfw[cell]);
    const bool acrossJ = wall(Csurfn[cell]) || wall(Csurfs[cell]);
    if (!acrossI && !acrossJ) return false;
    const double z = heightAboveBed(cell);
    return (!acrossI || z < wallDistance(Cidist[cell])) && (!acrossJ || z < wallDistance(Cjdist[cell]));
}

double wallLaw(double yplus, double ratio, double other) {
    switch (F15) {
    case 0: return std::max(2.5 * std::log(30.0 * ratio), F139);
    case 5: return yplus < 11.63 ? yplus : 2.5 * std::log(9.0 * yplus);
    case 8: {
        const double ksplus = yplus / ratio;
        double u;
        if (ksplus < 2.25)
            u = 2.5 * std::log(9.0 * yplus);
        else if (ksplus > 90.0)
            u = 2.5 * std::log(30.0 * ratio);
        else
            u = 2.5 * std::log(yplus) + 5.5 +
                (3.0 - 2.5 * std::log(ksplus)) * std::sin(0.4258 * (std::log(ksplus) - 0.811));
        if (yplus < 11.7) u *= yplus / 11.7;
        return std::max(0.025, u);
    }
    default: return other;
    }
}

namespace {
// A cell alone in its column (a film of a few centimetres over a bar or a
// bank) has no vertical neighbour whose pressure or continuity would hold its
// vertical velocity: the bed friction handed back the part across the bed,
// the thin-cell and relaxation terms are deferred, and its side neighbours'
// coefficients are tiny. Its W equation then integrated any small leftover
// source from one iteration to the next: over a just-overtopped bar such
// films rose to 4 m/s upwards and their shear kept k from converging. The
// bed and the surface bound such a cell, so no water crosses the bed there.
bool aloneInColumn(int cell) {
    return Ccellt && Ccellb && Ccellt[cell] <= 0 && Ccellb[cell] <= 0;
}
}  // namespace

void addWallFriction(int cell, double f, double nx, double ny, double nz) {
    Cap[cell] += f;
    // The W equation of a cell alone in its column takes the friction on its
    // whole vertical velocity: the part along the wall as before, and the
    // part across it held with the same coefficient.
    if (Equation == EquationW && aloneInColumn(cell)) return;
    const double normal = nx * Cxvel[cell] + ny * Cyvel[cell] + nz * Czvel[cell];
    const double ne = Equation == EquationU ? nx : (Equation == EquationV ? ny : nz);
    Csource[cell] += f * normal * ne;
}

void addWallKTerms(int cell, double uplus, double y) {
    const WallConstants w = wallConstants();
    const double kf = wallKf(cell);
    Cap[cell] += w.O * std::sqrt(kf) * uplus / y * Cvol[cell];
    Csource[cell] += 31.62 * std::sqrt(w.N * kf) / uplus * squaredSpeed(cell) / y * Cvol[cell];
}

void addEpsilonFixing(int cell, double wallValue) {
    Cap[cell] += 1e30;
    Csource[cell] += 1e30 * wallValue;
}

void wallFrictionCell(int cell, const int* sideFaces, const double* sideDist) {
    const int face = sideFaces[cell];
    const double y = wallDistance(sideDist[cell]);
    const double uplus = indexedUPlus(cell, y);
    const double s1 = wallFrictionRoot(cell, std::sqrt(300.0 * wallKf(cell)), uplus);
    const double f = 31.62 * s1 * Farea[face] / uplus;
    addWallFriction(cell, f, FnormX[face], FnormY[face], FnormZ[face]);
}

void wallKSourceCell(int cell, const double* sideDist) {
    const double y = wallDistance(sideDist[cell]);
    const double kf = wallKf(cell);
    const double uplus = indexedUPlus(cell, y);
    Cap[cell] += 1000.0 * std::pow(0.09, 0.75) * std::sqrt(kf) * uplus / y * Cvol[cell];
    Csource[cell] += 31.62 * std::sqrt(300.0 * kf) / uplus * squaredSpeed(cell) / y * Cvol[cell];
}

void fixWallEpsilon(int cell, const double* sideDist) {
    const double half = wallDistance(sideDist[cell]);
    const double y = sideDist == Ckdist ? half : sideEpsilonDistance(cell, half, sideDist == Cjdist);
    const double kf15 = std::pow(wallKf(cell), 1.5);
    if (TurbulenceModel == 14 || TurbulenceModel == 15) return;
    if (TurbulenceModel == 16) {
        Cap[cell] += 1e30;
        Csource[cell] += 1e30 * kf15 / (0.21908 * y + 1e-20);
        return;
    }
    Cap[cell] += 1e30;
    Csource[cell] += 1.643e29 * kf15 / (0.4 * y);
}
