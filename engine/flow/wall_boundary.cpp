#include "engine/flow/wall_boundary.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/flow/wall_laws.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/sediment.h"

namespace {

std::atomic<bool> negativeWarned{false};
std::atomic<bool> divisorWarned{false};

// The wall cells the caller keeps (useWallCells), or nullptr.
const unsigned char* keptWallCells = nullptr;

// The roughness height of the side walls and the lid (F 16 raised to 1e-6),
// as this thread's call of wallLaws read it.
thread_local double sideRoughness = 1e-6;

// k as the wall terms take it where they use it unfloored: a negative or
// undefined value would make roots and differences NaN.
double kOrZero(int c) {
    if (Ckinen[c] >= 0.0) return Ckinen[c];  // false for NaN
    if (!negativeWarned.exchange(true)) zlog("Negative or undefined k taken as 0 in the wall boundary terms\n");
    return 0.0;
}

// A wall law value used as a divisor: never 0, negative or NaN.
double divisor(double u) {
    if (u >= MinWallUPlus) return u;
    if (!divisorWarned.exchange(true))
        zlog("Wall-law value below %g raised to it in the wall boundary terms\n", MinWallUPlus);
    return MinWallUPlus;
}

inline bool isWall(int face) { return face > 0 && FaceKind[face] == -1; }
double speed2(int c) { return Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c]; }
double concentration(int c) { return Cconc && Cconc[0] ? Cconc[0][c] : 0.0; }
double concentrationFactor(int c) {
    const double C = concentration(c);
    return F494 == 1 && C > 0.0 ? 1.0 + 2.5 * C : 1.0;
}

enum Group { GroupI, GroupJ, GroupK };
bool hasGroup(int c, Group g) {
    switch (g) {
    case GroupI: return isWall(Csurfe[c]) || isWall(Csurfw[c]);
    case GroupJ: return isWall(Csurfn[c]) || isWall(Csurfs[c]);
    default: return isWall(Csurft[c]) || isWall(Csurfb[c]);
    }
}
[[gnu::always_inline]] inline bool hasAnyWall(int c) {
    return isWall(Csurfe[c]) || isWall(Csurfw[c]) || isWall(Csurfn[c]) || isWall(Csurfs[c]) || isWall(Csurft[c]) ||
           isWall(Csurfb[c]);
}

// The pressure difference between the along-wall neighbours of a side group
// and their spacing d'; false when one of them is missing.
struct AlongWall {
    bool both = false;
    double dp = 0.0;      // Pres[P1] - Pres[P2]
    double spacing = 0.0;  // d'
};
AlongWall alongWall(int c, Group g) {
    const int p1 = g == GroupI ? Ccelln[c] : Ccelle[c];
    const int p2 = g == GroupI ? Ccells[c] : Ccellw[c];
    AlongWall a;
    if (p1 == 0 || p2 == 0 || !Pres) return a;
    a.both = true;
    a.dp = Pres[p1] - Pres[p2];
    a.spacing = g == GroupI ? Cjdist[c] : Cidist[c];
    return a;
}
double groupDistance(int c, Group g) {
    return wallDistance(g == GroupI ? Cidist[c] : (g == GroupJ ? Cjdist[c] : Ckdist[c]));
}

// u+ of a side group of the k equation by F 397 value 2 = 3 and slope a.
double sideKUPlus(int c, double y, double slope) {
    const double yplus = wallYPlus(c, y);
    if (F397_2 == 3 && yplus < 11.63) return yplus;
    return std::max(F139_3, slope * std::log(30.0 * y / sideRoughness));
}

// ---- k equation -------------------------------------------------------
void kRoughWall(int c, const WallConstants& w) {
    const double kf = wallKf(c);
    const double s1 = std::sqrt(w.N * kf);
    for (Group g : {GroupI, GroupJ}) {
        if (!hasGroup(c, g)) continue;
        const double y = groupDistance(c, g);
        const AlongWall a = alongWall(c, g);
        const double gradient = a.both ? std::fabs(a.dp) / (4.0 * a.spacing) : 0.0;
        double slope = 2.5;
        if (F273 == 4 && a.both) {
            const double pplus = 3.16228e-5 / (s1 * s1 * s1) * gradient;
            if (std::isfinite(pplus)) slope = (1.0 + pplus) / (0.6 * pplus + 0.4);
        }
        const double uplus = divisor(sideKUPlus(c, y, slope));
        double production = 31.62 * s1 / uplus;
        if (F273 == 1 && a.both) production += gradient * y;
        Cap[c] += w.O * std::sqrt(kf) * uplus / y * Cvol[c];
        Csource[c] += speed2(c) * production / y * Cvol[c];
    }
    if (hasGroup(c, GroupK)) {
        const double y = groupDistance(c, GroupK);
        const double ks = Croughness[c];
        double uplus = std::max(F139_3, 2.5 * std::log(30.0 * y / ks));
        const double yplus = wallYPlus(c, y);
        if ((F397_2 == 3 || F397_2 == 5) && yplus < 11.63) {
            uplus = yplus;
        } else if (F397_2 == 6) {
            if (y < 0.5 * ks) uplus = std::max(uplus, 11.5 * y / ks + 1.0);
        } else if (F397_2 == 1) {
            if (Ccellt[c] == 0 && y < F397_4 * ks) uplus = std::max(uplus, W1 * std::pow(2.0 * y, 1.0 / 6.0) * 0.31927);
        } else if (F397_2 == 2) {
            if (y < F397_4 * ks) {
                const double depth = ColumnDepth && Cbedcell ? ColumnDepth[Cbedcell[c]] : 2.0 * y;
                uplus = std::max(uplus, W1 * std::pow(std::max(depth, 0.0), 1.0 / 6.0) * 0.31927);
            }
        }
        uplus *= concentrationFactor(c);
        addWallKTerms(c, divisor(uplus), y);
    }
}

// F 15 = 11: k of each wall group fixed at (V / u+)^2 / 0.3.
void kFixedFromLogLaw(int c) {
    const double v2 = speed2(c);
    for (Group g : {GroupI, GroupJ, GroupK}) {
        if (!hasGroup(c, g)) continue;
        const double y = groupDistance(c, g);
        double uplus;
        if (g == GroupK) {
            const double yplus = wallYPlus(c, y);
            uplus = (F397_2 == 3 || F397_2 == 5) && yplus < 11.63 ? yplus : 2.5 * std::log(30.0 * y / Croughness[c]);
            uplus *= concentrationFactor(c);
            uplus = std::max(F139_3, uplus);
        } else {
            uplus = sideKUPlus(c, y, 2.5);
        }
        uplus = divisor(uplus);
        Cap[c] += 1e20;
        Csource[c] += 3.33333 * (v2 / (uplus * uplus)) * 1e20;
    }
}

// ---- epsilon equation ---------------------------------------------------
// kappa' of a side group under the pressure-gradient modifications of F 273.
double sideKappa(int c, Group g, double y, double kappa) {
    const AlongWall a = alongWall(c, g);
    if (!a.both) return kappa;
    if (F273 == 2) {
        double G = a.dp * y / (2.0 * a.spacing) * 300.0 * kOrZero(c);
        const int f1 = g == GroupI ? Csurfn[c] : Csurfw[c];
        const int f2 = g == GroupI ? Csurfs[c] : Csurfe[c];
        const double vn = (FnormX[f1] + FnormX[f2]) * Cxvel[c] + (FnormY[f1] + FnormY[f2]) * Cyvel[c];
        G = vn > 0.0 ? std::max(G, 0.0) : std::max(-G, 0.0);
        return kappa / (1.0 + F273_3 * G);
    }
    if (F273 == 4 || F273 == 5) {
        const double pplus =
            3.16228e-5 * std::fabs(a.dp) / (4.0 * a.spacing) / (5196.1 * std::pow(wallKf(c), 1.5));
        if (!std::isfinite(pplus)) return kappa;
        return (0.6 * pplus + 0.4) / (1.0 + pplus);
    }
    return kappa;
}

double sideEpsilonDistance(int c, Group g) { return ::sideEpsilonDistance(c, groupDistance(c, g), g == GroupJ); }

void epsilonGroups(int c, const WallConstants& w) {
    const double kf15 = std::pow(wallKf(c), 1.5);
    const double cmu75 = std::pow(w.cmu, 0.75);
    if (TurbulenceModel == 16) {
        for (Group g : {GroupK, GroupI, GroupJ}) {
            if (!hasGroup(c, g)) continue;
            const double F = g == GroupK ? 1.0 + 2.5 * concentration(c) : 1.0;
            const double y = g == GroupK ? groupDistance(c, g) : sideEpsilonDistance(c, g);
            addEpsilonFixing(c, kf15 * F / (0.21908 * y + 1e-20));
        }
        return;
    }
    if (hasGroup(c, GroupI)) {
        const double y = sideEpsilonDistance(c, GroupI);
        addEpsilonFixing(c, cmu75 * kf15 / (sideKappa(c, GroupI, y, w.kappa) * y));
    }
    if (hasGroup(c, GroupJ)) {
        const double y = sideEpsilonDistance(c, GroupJ);
        const double E = cmu75 * kf15 / (sideKappa(c, GroupJ, y, w.kappa) * y);
        if (F546 != 0 && isWall(Csurfb[c]))
            Csource[c] += 1e30 * E;
        else
            addEpsilonFixing(c, E);
    }
    if (hasGroup(c, GroupK)) {
        const double F = F494 == 1 ? 1.0 + 2.5 * concentration(c) : 1.0;
        addEpsilonFixing(c, cmu75 * kf15 * F / (w.kappa * groupDistance(c, GroupK)));
    }
}

// Free-surface epsilon of a top cell (F 185 = 1 depth law, 3 flux law).
void epsilonSurface(int c, bool fluxLaw) {
    if (Ccellt[c] != 0) return;
    if (F185 == 1) {
        double h = 0.0;
        for (int cc = c; cc != 0; cc = Ccellb[cc]) h += 2.0 * Ckdist[cc];
        addEpsilonFixing(c, std::pow(wallKf(c), 1.5) / (F185_2 * h + 1e-20));
    } else if (F185 == 3 && fluxLaw && CnutV) {
        const int b = Ccellb[c];
        const int bb = b ? Ccellb[b] : 0;
        if (bb == 0) return;
        const double kc = kOrZero(c), kb = kOrZero(b), kbb = kOrZero(bb);
        const double G = 0.5 * ((kc - kb) * (CnutV[c] + CnutV[b]) - (kb - kbb) * (CnutV[b] + CnutV[bb]));
        // The law gives the dissipation that takes up the k diffusion brings
        // up to the surface. Where it brings none (G not above 0, or NaN) the
        // law has no value to give, and the cell keeps its own equation:
        // fixed at 0, turbulence at the surface did not dissipate at all,
        // the viscosity k^2/epsilon jumped to its cap F 88 there and spread
        // down the column (on the example channel 191 to 236 of 320 top
        // cells, the residuals swinging between 2e1 and 6e2 for 5,000
        // iterations). Once the flow has developed, diffusion brings k up in
        // every column and the law fixes every top cell (on the channel from
        // the 100th outer iteration on).
        if (G > 0.0) {
            Csource[c] += G * 1e30;
            Cap[c] += 1e30;
        }
    }
}

// ---- momentum equations ----------------------------------------------------
void sideFriction(int c, int face, Group g, const WallConstants& w) {
    const double y = groupDistance(c, g);
    const AlongWall a = alongWall(c, g);
    const double gradient = a.both ? std::fabs(a.dp) / (4.0 * a.spacing) : 0.0;
    double q = w.N * wallKf(c);
    if (F273 == 1 && a.both) q += gradient * y;
    const double s = std::sqrt(q);
    double kappa = w.kappa;
    if (F273 == 4 && a.both) {
        const double pplus = 3.16228e-5 / (s * s * s) * gradient;
        if (std::isfinite(pplus)) kappa = (0.6 * pplus + 0.4) / (1.0 + pplus);
    }
    const double yplus = wallYPlus(c, y);
    const double law = F397 == 3 && yplus < 11.63 ? yplus : std::max(F139, std::log(30.0 * y / sideRoughness) / kappa);
    addWallFriction(c, 31.62 * wallFrictionRoot(c, s, law) * Farea[face] / divisor(law), FnormX[face], FnormY[face], 0.0);
}

void lidFriction(int c, const WallConstants& w) {
    const int face = Csurft[c];
    const double y = groupDistance(c, GroupK);
    const double s1 = std::sqrt(w.N * wallKf(c));
    const double A = Farea[face];
    const double yplus = wallYPlus(c, y);
    double f;
    if (F397 == 3 && yplus < 11.63)
        f = 31.62 * s1 * A / divisor(yplus);
    else if (F397 == 5 && CnutH && CnutH[c] < 0.0011)
        f = 0.001 * A / y;
    else {
        const double law = std::max(F139, std::log(30.0 * y / sideRoughness) / w.kappa);
        f = 31.62 * wallFrictionRoot(c, s1, law) * A / divisor(law);
    }
    addWallFriction(c, f, FnormX[face], FnormY[face], FnormZ[face]);
}

void bedFriction(int c, const WallConstants& w) {
    const int face = Csurfb[c];
    const double y = groupDistance(c, GroupK);
    const double ks = Croughness[c];
    const double s1 = std::sqrt(w.N * wallKf(c));
    const double A = Farea[face];
    double uplus = std::max(std::log(30.0 * y / ks) / w.kappa, F139);
    if (F397 == 4 && y < F397_3 * ks) uplus = y / (F397_3 * ks) * std::log(30.0 * F397_3);
    if (F397 == 6 && y < 0.5 * ks) uplus = std::max(uplus, 11.5 * y / ks + 1.0);
    uplus *= concentrationFactor(c);
    const double yplus = wallYPlus(c, y);
    const double law = F397 == 3 && yplus < 11.63 ? yplus : uplus;
    addWallFriction(c, 31.62 * wallFrictionRoot(c, s1, law) * A / divisor(law), FnormX[face], FnormY[face], FnormZ[face]);
    if (F397 == 1 && Ccellt[c] == 0 && y < F397_3 * ks) Cap[c] += 1e7 * A * y * std::min(1.0, 0.01 * ks / y);
}

void momentumWalls(int c, const WallConstants& w) {
    if (isWall(Csurfe[c])) sideFriction(c, Csurfe[c], GroupI, w);
    if (isWall(Csurfw[c])) sideFriction(c, Csurfw[c], GroupI, w);
    if (isWall(Csurfn[c])) sideFriction(c, Csurfn[c], GroupJ, w);
    if (isWall(Csurfs[c])) sideFriction(c, Csurfs[c], GroupJ, w);
    if (isWall(Csurft[c])) lidFriction(c, w);
    if (isWall(Csurfb[c])) bedFriction(c, w);
}

// ---- thin columns ----------------------------------------------------------
int bottomOf(int c) {
    while (Ccellb[c] != 0) c = Ccellb[c];
    return c;
}
double columnHalfSum(int bed) {
    double h = 0.0;
    for (int c = bed; c != 0; c = Ccellt[c]) h += Ckdist[c];
    return h;
}

// Cell cc of a thin column with bed cell b: treated as a bed cell at the
// height z of its own centre.
void thinColumnCell(int cc, int b, double z, const WallConstants& w) {
    const double ks = Croughness[b];
    const double C = concentration(b);
    const double factor = F494 == 1 && C > 0.0 ? 1.0 + 2.5 * C : 1.0;
    const double kf = wallKf(cc);
    const double yplus = wallYPlus(cc, z);
    if (Equation == EquationK) {
        double uplus = F397 == 3 && yplus < 11.63 ? yplus : 2.5 * std::log(30.0 * z / ks);
        uplus = std::max(uplus * factor, F139_3);
        addWallKTerms(cc, divisor(uplus), z);
    } else if (Equation == EquationEpsilon) {
        addEpsilonFixing(cc, std::pow(w.cmu, 0.75) * std::pow(kf, 1.5) * (1.0 + 2.5 * C) / (w.kappa * z));
    } else {
        const int face = Csurfb[cc];
        const double s1 = std::sqrt(w.N * kf);
        const double law = F397 == 3 && yplus < 11.63 ? yplus : std::max(F139, std::log(30.0 * z / ks) / w.kappa);
        addWallFriction(cc, 31.62 * wallFrictionRoot(cc, s1, law) * Farea[face] / divisor(law), FnormX[face], FnormY[face],
                        FnormZ[face]);
    }
}

void thinColumns(int first, int last, const WallConstants& w) {
    if (inTeamRegion()) {
        // Each cell of the chunk from its own column: nothing outside the chunk.
        for (int cc = first; cc <= last; ++cc) {
            const int b = bottomOf(cc);
            if (columnHalfSum(b) >= F86) continue;
            double below = 0.0;
            for (int c = Ccellb[cc]; c != 0; c = Ccellb[c]) below += Ckdist[c];
            thinColumnCell(cc, b, Ckdist[cc] + 2.0 * below, w);
        }
        return;
    }
    for (int b = first; b <= last; ++b) {
        if (Ccellb[b] != 0 || columnHalfSum(b) >= F86) continue;
        double below = 0.0;
        for (int cc = b; cc != 0; cc = Ccellt[cc]) {
            thinColumnCell(cc, b, Ckdist[cc] + 2.0 * below, w);
            below += Ckdist[cc];
        }
    }
}

// The local-length model (F 24 = 3): k and epsilon of every cell from half
// its horizontal size.
void localLengthModel(int first, int last, const WallConstants& w) {
    for (int c = first; c <= last; ++c) {
        const double l = std::min(0.5 * std::sqrt(Cvol[c] / (2.0 * Ckdist[c] + 1e-20)), 1000.0);
        const double kf = wallKf(c);
        if (Equation == EquationK) {
            const double yplus = wallYPlus(c, l);
            const double uplus =
                divisor(F397 == 3 && yplus < 11.63 ? yplus : std::max(F139_3, 2.5 * std::log(30.0 * l / sideRoughness)));
            Cap[c] = w.O * std::sqrt(kf) * uplus / l * Cvol[c];
            Csource[c] = 31.62 * std::sqrt(w.N * kf) / uplus * speed2(c) / l * Cvol[c];
        } else {
            Cap[c] = 1e30;
            Csource[c] = 1e30 * std::pow(w.cmu, 0.75) * std::pow(kf, 1.5) / (w.kappa * l);
        }
    }
}


// ---- wall-law options 5, 8, 9 and 19 -------------------------------------------

// The half width of a wall face's direction, without the 1000 m cap.
double rawDistance(int c, Group g) { return g == GroupI ? Cidist[c] : (g == GroupJ ? Cjdist[c] : Ckdist[c]); }

// The smooth law S(a).
double smoothLaw(double yplus, double a) { return yplus < 11.63 ? yplus : a * std::log(9.0 * yplus); }

// The friction velocity of the transitional laws (k floored).
double floorFrictionVelocity(int c) { return std::sqrt(0.001 * wallConstants().N * wallKf(c)); }

// The transitional law T(kap) before its final floor of 0.025.
double transitionalRaw(int c, double yplus, double kap) {
    const double ustar = floorFrictionVelocity(c);
    const double ks = Croughness[c];
    const double ksplus = ks * ustar * 1e6;
    const double yt = std::max(yplus, 11.7);
    double u;
    if (ksplus < 2.25)
        u = std::log(9.0 * yt) / kap;
    else if (ksplus > 90.0)
        u = std::log(1e-6 * yt / ustar * 30.0 / ks) / kap;
    else
        u = std::log(yt) / kap + 5.5 + std::sin(0.4258 * (std::log(ksplus) - 0.811)) * (3.0 - std::log(ksplus) / kap);
    if (yplus < 11.7) u *= yplus / 11.7;
    return u;
}

double transitional(int c, double yplus, double kap) { return std::max(0.025, transitionalRaw(c, yplus, kap)); }

// The transitional law of the bed corrected for the flow through it (option
// 9): r = Vn / u*, limited to -0.1 .. 0.4.
double throughBed(int c, double yplus, double kap) {
    const int f = Csurfb[c];
    const double raw = transitionalRaw(c, yplus, kap);
    const double vn = Cxvel[c] * FnormX[f] + Cyvel[c] * FnormY[f] + Czvel[c] * FnormZ[f];
    const double r = std::clamp(vn / floorFrictionVelocity(c), -0.1, 0.4);
    const double u = raw + 0.25 * r * raw * raw;
    return u >= 0.025 ? u : 0.025;  // NaN gives the floor
}

// kappa / (1 + 2.5 C) of the bed under F 494.
double bedKappa(int c, double kappa) {
    return F494 == 1 ? kappa / (1.0 + 2.5 * concentration(c)) : kappa;
}

// k wall terms with a production factor g of the caller's own.
void addKTermsWithProduction(int c, double uplus, double g, double y, const WallConstants& w) {
    Cap[c] += w.O * std::sqrt(wallKf(c)) * uplus / y * Cvol[c];
    Csource[c] += speed2(c) * g / y * Cvol[c];
}

double alongWallGradient(const AlongWall& a) { return a.both ? std::fabs(a.dp) / (4.0 * a.spacing) : 0.0; }

// Epsilon of the wall groups for the smooth and transitional options:
// I and J at the standard value, K times 1 + 2.5 C whatever F 494.
void epsilonOtherOptions(int c, const WallConstants& w, bool surfaceRuleForModel16) {
    if (TurbulenceModel == 14 || TurbulenceModel == 15) return;
    if (TurbulenceModel == 16) {
        epsilonGroups(c, w);
        if (surfaceRuleForModel16 && F185 == 1) epsilonSurface(c, false);
        return;
    }
    // E x y: the standard wall value without its distance.
    const double Ey = std::pow(w.cmu, 0.75) * std::pow(wallKf(c), 1.5) / w.kappa;
    for (Group g : {GroupI, GroupJ})
        if (hasGroup(c, g)) addEpsilonFixing(c, Ey / sideEpsilonDistance(c, g));
    if (hasGroup(c, GroupK)) addEpsilonFixing(c, Ey * (1.0 + 2.5 * concentration(c)) / groupDistance(c, GroupK));
}

// Friction of one wall face with the law value u+ (side faces with the
// horizontal normal).
void frictionWithLaw(int c, int face, bool side, double s1, double law) {
    addWallFriction(c, 31.62 * wallFrictionRoot(c, s1, law) * Farea[face] / divisor(law), FnormX[face], FnormY[face],
                    side ? 0.0 : FnormZ[face]);
}

struct WallFace {
    int face;
    Group group;
    bool side;
    bool bed;
};

template <class Visit>
void forEachWallFace(int c, Visit&& visit) {
    const WallFace faces[] = {{Csurfe[c], GroupI, true, false}, {Csurfw[c], GroupI, true, false},
                              {Csurfn[c], GroupJ, true, false}, {Csurfs[c], GroupJ, true, false},
                              {Csurft[c], GroupK, false, false}, {Csurfb[c], GroupK, false, true}};
    for (const WallFace& f : faces)
        if (isWall(f.face)) visit(f);
}

// Option 5: smooth walls everywhere.
void smoothWalls(int c, const WallConstants& w) {
    const double kf = wallKf(c), s1 = std::sqrt(w.N * kf);
    if (Equation == EquationK) {
        for (Group g : {GroupI, GroupJ, GroupK}) {
            if (!hasGroup(c, g)) continue;
            const double y = groupDistance(c, g);
            const double uplus = divisor(smoothLaw(wallYPlus(c, y), 2.5));
            double production = 31.62 * s1 / uplus;
            const AlongWall a = alongWall(c, g);
            if (g == GroupJ && F273 == 1 && a.both) production += alongWallGradient(a) * y;
            addKTermsWithProduction(c, uplus, production, y, w);
        }
    } else if (Equation == EquationEpsilon) {
        epsilonOtherOptions(c, w, true);
    } else {
        forEachWallFace(c, [&](const WallFace& f) {
            const double yplus = wallYPlus(c, groupDistance(c, f.group));
            const double law = yplus < 11.626 ? yplus : std::log(9.0 * yplus) / w.kappa;
            frictionWithLaw(c, f.face, f.side, s1, law);
        });
    }
}

// Options 8 and 9: transitional roughness from Croughness; 9 also corrects
// the bed law for the flow through the bed and treats the lid and the bed as
// separate k groups.
void transitionalWalls(int c, const WallConstants& w, bool throughFlow) {
    const double kf = wallKf(c), s1 = std::sqrt(w.N * kf);
    if (Equation == EquationK) {
        const double ustar = floorFrictionVelocity(c);
        auto kTerms = [&](double y, double uplus) { addWallKTerms(c, divisor(uplus), y); };
        for (Group g : {GroupI, GroupJ}) {
            if (!hasGroup(c, g)) continue;
            const double y = rawDistance(c, g);
            kTerms(y, transitional(c, y * 1e6 * ustar, w.kappa));
        }
        const double y = rawDistance(c, GroupK);
        const double yplus = y * 1e6 * ustar;
        const bool bedWall = isWall(Csurfb[c]);
        const double bedKap = bedWall && F494 == 1 ? w.kappa / (1.0 + 2.5 * concentration(c)) : w.kappa;
        if (!throughFlow) {
            if (hasGroup(c, GroupK)) kTerms(y, transitional(c, yplus, bedKap));
        } else {
            if (isWall(Csurft[c])) kTerms(y, transitional(c, yplus, w.kappa));
            if (bedWall) kTerms(y, throughBed(c, yplus, bedKap));
        }
    } else if (Equation == EquationEpsilon) {
        epsilonOtherOptions(c, w, false);
    } else {
        forEachWallFace(c, [&](const WallFace& f) {
            const double yplus = wallYPlus(c, rawDistance(c, f.group));
            double law;
            if (!f.bed)
                law = transitional(c, yplus, w.kappa);
            else if (throughFlow)
                law = throughBed(c, yplus, bedKappa(c, w.kappa));
            else
                law = transitional(c, yplus, bedKappa(c, w.kappa));
            frictionWithLaw(c, f.face, f.side, s1, law);
        });
    }
}

// Option 19: epsilon of a side group, with the wall distance stretched in
// recirculation (F 312) where the neighbour flows against the cell.
void epsilonSmoothSide(int c, Group g, const WallConstants& w) {
    double y = sideEpsilonDistance(c, g);
    const AlongWall a = alongWall(c, g);
    double kap = w.kappa;
    if ((F273 == 4 || F273 == 5) && a.both) {
        const double pplus = alongWallGradient(a) * 3.16228e-5 / (std::pow(wallKf(c), 1.5) * 5196.1);
        if (std::isfinite(pplus)) kap = (0.6 * pplus + 0.4) / (pplus + 1.0);
    }
    if (F312 > 0) {
        int m = g == GroupI ? Ccelle[c] : Ccells[c];
        if (m == 0) m = g == GroupI ? Ccellw[c] : Ccelln[c];
        if (m != 0) {
            const double t = Cxvel[c] * Cxvel[m] + Cyvel[c] * Cyvel[m];
            const double norms = std::sqrt((Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]) *
                                           (Cxvel[m] * Cxvel[m] + Cyvel[m] * Cyvel[m]));
            if (t < 0.0 && norms > 0.0) {
                const double cosine = t / norms;
                if (cosine < -0.7) y *= 1.1 - cosine;
            }
        }
    }
    addEpsilonFixing(c, std::pow(w.cmu, 0.75) * std::pow(wallKf(c), 1.5) / (y * kap));
}

// Option 19: smooth side walls, a rough bed (Croughness) and a rough lid
// (F 16).
void smoothSidesRoughBed(int c, const WallConstants& w) {
    const double kf = wallKf(c), s1 = std::sqrt(w.N * kf);
    if (Equation == EquationK) {
        for (Group g : {GroupI, GroupJ}) {
            if (!hasGroup(c, g)) continue;
            const double y = groupDistance(c, g);
            const AlongWall a = alongWall(c, g);
            double slope = 2.5;
            if (F273 == 4 && a.both) {
                const double pplus = 3.16228e-5 / (s1 * s1 * s1) * alongWallGradient(a);
                if (std::isfinite(pplus)) slope = (1.0 + pplus) / (0.6 * pplus + 0.4);
            }
            const double yplus = wallYPlus(c, y);
            const double uplus = divisor(yplus < 11.63 ? yplus : std::max(F139_3, slope * std::log(9.0 * yplus)));
            double production = 31.62 * s1 / uplus;
            if (F273 == 1 && a.both) production += alongWallGradient(a) * y;
            addKTermsWithProduction(c, uplus, production, y, w);
        }
        if (hasGroup(c, GroupK)) {
            const double y = groupDistance(c, GroupK);
            const double yplus = wallYPlus(c, y);
            double uplus = (F397 == 3 || F397 == 5) && yplus < 11.63 ? yplus : 2.5 * std::log(30.0 * y / Croughness[c]);
            uplus = std::max(F139_3, uplus * concentrationFactor(c));
            addWallKTerms(c, divisor(uplus), y);
        }
    } else if (Equation == EquationEpsilon) {
        if (TurbulenceModel == 14 || TurbulenceModel == 15) return;
        if (TurbulenceModel == 16) {
            epsilonGroups(c, w);
            if (F185 == 1) epsilonSurface(c, false);
            return;
        }
        for (Group g : {GroupI, GroupJ})
            if (hasGroup(c, g)) epsilonSmoothSide(c, g, w);
        if (hasGroup(c, GroupK)) {
            const double F = F494 == 1 ? 1.0 + 2.5 * concentration(c) : 1.0;
            addEpsilonFixing(c, std::pow(w.cmu, 0.75) * std::pow(kf, 1.5) * F / (w.kappa * groupDistance(c, GroupK)));
        }
    } else {
        forEachWallFace(c, [&](const WallFace& f) {
            const double y = groupDistance(c, f.group);
            const double yplus = wallYPlus(c, y);
            if (f.side) {
                const AlongWall a = alongWall(c, f.group);
                double q = w.N * kf;
                if (F273 == 1 && a.both) q += alongWallGradient(a) * y;
                const double s = std::sqrt(q);
                double kap = w.kappa;
                if (F273 == 4 && a.both) {
                    const double pplus = 3.16228e-5 / (s * s * s) * alongWallGradient(a);
                    if (std::isfinite(pplus)) kap = (0.6 * pplus + 0.4) / (pplus + 1.0);
                }
                const double law = yplus < 11.63 ? yplus : std::log(9.0 * yplus) / kap;
                frictionWithLaw(c, f.face, true, s, law);
            } else if (!f.bed) {
                const bool viscous = (F397 == 3 && yplus < 11.63) || (F397 == 5 && CnutH && CnutH[c] < 0.0011);
                const double law = viscous ? yplus : std::max(F139, std::log(30.0 * y / sideRoughness) / w.kappa);
                frictionWithLaw(c, f.face, false, s1, law);
            } else {
                const double law = F397 == 3 && yplus < 11.63
                                       ? yplus
                                       : std::max(F139, std::log(30.0 * y / Croughness[c]) / w.kappa);
                frictionWithLaw(c, f.face, false, s1, law);
            }
        });
    }
}

// A cell of the bed's shear layer beside a side wall keeps the k terms of an
// interior cell (F 409 2): the side wall's law at the side distance would hold
// its k at the side wall's equilibrium whatever the bed's shear, and a smooth
// wall's beside a rough bed starved the wall columns' mixing.
bool interiorK(int c) { return Equation == EquationK && inBedShearLayer(c); }

// The dissipation of such a cell linearised in k: its epsilon is fixed from
// its own k (as k^1.5 over the height above the bed), so the sink grows as
// k^1.5, not as k; taken as k times epsilon / k alone it left the cell's k to
// the neighbours' lag, and the coupled driver's k cycled at 1e-2 under the
// example's relaxation. The converged k is unchanged.
void bedShearLayerSink(int c, double& central, double& source) {
    if (TurbulenceModel == 16 || F121 > 0) return;
    const double half = 500.0 * Cvol[c] * Cepsilon[c] / (Ckinen[c] + 1e-20);
    central += half;
    source += half * Ckinen[c];
}

void otherWallOptions(int first, int last, const WallConstants& w) {
    for (int c = first; c <= last; ++c) {
        if (interiorK(c)) {
            bedShearLayerSink(c, Cap[c], Csource[c]);
            continue;
        }
        if (F15 == 5)
            smoothWalls(c, w);
        else if (F15 == 8 || F15 == 9)
            transitionalWalls(c, w, F15 == 9);
        else
            smoothSidesRoughBed(c, w);
    }
}

// ---- indexed wall loops (F 305) ----------------------------------------------------

void wallLawsIndexed(int first, int last) {
    for (int c = first; c <= last; ++c)
        if (hasAnyWall(c) && !interiorK(c)) Cap[c] = Csource[c] = 0.0;
    const bool momentum = Equation >= EquationU && Equation <= EquationW;
    for (int c = first; c <= last; ++c) {
        if (momentum) {
            if (isWall(Csurfe[c])) wallFrictionCell(c, Csurfe, Cidist);
            if (isWall(Csurfw[c])) wallFrictionCell(c, Csurfw, Cidist);
            if (isWall(Csurfs[c])) wallFrictionCell(c, Csurfs, Cjdist);
            if (isWall(Csurfn[c])) wallFrictionCell(c, Csurfn, Cjdist);
            if (isWall(Csurft[c])) wallFrictionCell(c, Csurft, Ckdist);
            if (isWall(Csurfb[c])) wallFrictionCell(c, Csurfb, Ckdist);
        } else if (interiorK(c)) {
            bedShearLayerSink(c, Cap[c], Csource[c]);
        } else if (Equation == EquationK || Equation == EquationEpsilon) {
            auto terms = Equation == EquationK ? wallKSourceCell : fixWallEpsilon;
            if (hasGroup(c, GroupI)) terms(c, Cidist);
            if (hasGroup(c, GroupJ)) terms(c, Cjdist);
            if (hasGroup(c, GroupK)) terms(c, Ckdist);
        }
    }
}

// The cells of the bed-form layer above bed cell c: c and the cells above it
// whose centres lie at most the bed-form height above c's bottom (at least c
// itself). A column whose every centre lies within the layer gives all of it.
int bedFormLayerCells(int c) {
    const double H = BbedformHeight && Cbedcell ? BbedformHeight[Cbedcell[c]] : 0.0;
    int n = 0;
    double below = 0.0;
    for (int cc = c; cc != 0 && n < NoCells; cc = Ccellt[cc]) {
        const double z = below + Ckdist[cc];
        if (z > H && cc != c) break;
        ++n;
        if (z > H) break;
        below += 2.0 * Ckdist[cc];
    }
    return n;
}

// The implicit bed friction of the wall at the bottom of bed cell c.
double bedFrictionFactor(int c) {
    const double y = wallDistance(Ckdist[c]);
    const double s1 = std::sqrt(300.0 * wallKf(c));
    const double ustar = std::sqrt(0.3 * kOrZero(c));
    const double ratio = y / (1e-20 + Croughness[c]);
    const double rough = std::max(2.5 * std::log(30.0 * ratio), F139);
    const double uplus = divisor(wallLaw(ustar * y * 1e6, ratio, rough));
    return 31.62 * wallFrictionRoot(c, s1, uplus) * Farea[Csurfb[c]] / uplus;
}

void wallLawsIndexed2(int first, int last) {
    const bool momentum = Equation >= EquationU && Equation <= EquationW;
    if (!momentum && Equation != EquationK && Equation != EquationEpsilon) return;
    auto bottomWall = [](int c) { return isWall(Csurfb[c]); };
    for (int c = first; c <= last; ++c)
        if ((isWall(Csurfe[c]) || isWall(Csurfw[c]) || isWall(Csurfs[c]) || isWall(Csurfn[c]) || bottomWall(c)) &&
            !interiorK(c))
            Cap[c] = Csource[c] = 0.0;
    for (int c = first; c <= last; ++c) {
        if (momentum) {
            if (isWall(Csurfe[c])) wallFrictionCell(c, Csurfe, Cidist);
            if (isWall(Csurfw[c])) wallFrictionCell(c, Csurfw, Cidist);
            if (isWall(Csurfs[c])) wallFrictionCell(c, Csurfs, Cjdist);
            if (isWall(Csurfn[c])) wallFrictionCell(c, Csurfn, Cjdist);
            if (bottomWall(c)) {
                const int f = Csurfb[c];
                const double fb = bedFrictionFactor(c);
                const double normal = FnormX[f] * Cxvel[c] + FnormY[f] * Cyvel[c] + FnormZ[f] * Czvel[c];
                const double ne = Equation == EquationU ? FnormX[f] : (Equation == EquationV ? FnormY[f] : FnormZ[f]);
                Csource[c] += fb * normal * ne;
            }
            // The implicit bed friction is spread over the bed-form layer.
            // Each cell takes its share from its own column's bed cell, so a
            // call writes only its own cells and chunks of a parallel region
            // give the result of one pass over the whole range.
            const int bed = bottomOf(c);
            if (!bottomWall(bed)) continue;
            const int n = bedFormLayerCells(bed);
            int position = 0;
            for (int cc = bed; cc != c && cc != 0; cc = Ccellt[cc]) ++position;
            if (position < n) Cap[c] += bedFrictionFactor(bed) / n;
        } else if (interiorK(c)) {
            bedShearLayerSink(c, Cap[c], Csource[c]);
        } else {
            auto terms = Equation == EquationK ? wallKSourceCell : fixWallEpsilon;
            if (hasGroup(c, GroupI)) terms(c, Cidist);
            if (hasGroup(c, GroupJ)) terms(c, Cjdist);
            if (bottomWall(c)) terms(c, Ckdist);
        }
    }
}

}  // namespace

void useWallCells(const unsigned char* walled) { keptWallCells = walled; }

namespace {

// The cells with a wall side, in ascending order, kept while the grid stays:
// while the grid generation, the cell and face counts and the arrays they
// were found from are the same. The momentum wall terms act on these cells
// only; finding them by a pass over every cell's six faces cost several times
// the terms themselves.
struct KeptWallList {
    GridStamp<7> grid;
    std::vector<int> list;
};
KeptWallList keptWallList;

std::array<const void*, 7> wallListArrays() { return {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb, FaceKind}; }

bool wallListCurrent() {
    const KeptWallList& k = keptWallList;
    return k.grid.current(NoCells, NoSurfaces, wallListArrays());
}

}  // namespace

void keepWallCellList() {
    if (omp_in_parallel() || wallListCurrent()) return;
    KeptWallList& k = keptWallList;
    k.grid.formed = false;
    k.list.clear();
    const std::array<const void*, 7> arrays = wallListArrays();
    for (const void* a : arrays)
        if (!a) return;
    for (int c = 1; c <= NoCells; ++c)
        if (hasAnyWall(c)) k.list.push_back(c);
    k.grid.stamp(NoCells, NoSurfaces, arrays);
}

void resetWallBoundaryWarnings() {
    negativeWarned = false;
    divisorWarned = false;
}

void wallLaws(int first, int last) {
    if (last < first) return;
    if (F305 == 1) {
        wallLawsIndexed(first, last);
        return;
    }
    if (F305 == 2) {
        wallLawsIndexed2(first, last);
        return;
    }

    const WallConstants w = wallConstants();
    // Threads of a region may store the same value together.
    std::atomic_ref<double> storedRoughness(F16);
    const double given = storedRoughness.load();
    sideRoughness = given >= 1e-6 ? given : 1e-6;  // NaN gives 1e-6
    if (!(storedRoughness.load() >= 1e-6)) storedRoughness.store(sideRoughness);

    const bool turbulence = Equation == EquationK || Equation == EquationEpsilon;
    const bool momentum = Equation >= EquationU && Equation <= EquationW;
    if (TurbulenceModel == 3 && turbulence) {
        localLengthModel(first, last, w);
        return;
    }
    if (!turbulence && !momentum) return;

    if (F92 == 1)
        for (int c = first; c <= last; ++c)
            if (Ckdist[c] < F86) Cap[c] = Csource[c] = 0.0;
    // The momentum terms of the kept wall cells of the range, in the order of
    // the pass below: first every wall cell cleared, then each one's terms.
    if (momentum && !keptWallCells && (F15 == 0 || F15 == 11)) {
        keepWallCellList();
        if (wallListCurrent()) {
            const std::vector<int>& list = keptWallList.list;
            const auto from = std::lower_bound(list.begin(), list.end(), first);
            const auto to = std::upper_bound(from, list.end(), last);
            for (auto c = from; c != to; ++c) Cap[*c] = Csource[*c] = 0.0;
            for (auto c = from; c != to; ++c) momentumWalls(*c, w);
            if (F92 == 1) thinColumns(first, last, w);
            return;
        }
    }
    // Which cells of the range have a wall side, found once: the terms below
    // only act on the wall groups of a cell, so a cell without one is passed
    // over (most cells: a wall law per cell cost more than its terms).
    // The caller may have them for the present grid already.
    thread_local std::vector<unsigned char> walled;
    const unsigned char* flags = keptWallCells;
    int offset = 0;
    if (flags) {
        for (int c = first; c <= last; ++c)
            if (flags[c] && !interiorK(c)) Cap[c] = Csource[c] = 0.0;
    } else {
        walled.assign(static_cast<std::size_t>(last - first + 1), 0);
        for (int c = first; c <= last; ++c)
            if (hasAnyWall(c)) {
                walled[static_cast<std::size_t>(c - first)] = 1;
                if (!interiorK(c)) Cap[c] = Csource[c] = 0.0;
            }
        flags = walled.data();
        offset = first;
    }
    auto hasWall = [flags, offset](int c) { return flags[c - offset] != 0; };

    if (F15 == 5 || F15 == 8 || F15 == 9 || F15 == 19) {
        otherWallOptions(first, last, w);
        return;
    }
    if (F15 != 0 && F15 != 11) return;

    if (Equation == EquationK) {
        for (int c = first; c <= last; ++c) {
            if (!hasWall(c)) continue;
            if (interiorK(c))
                bedShearLayerSink(c, Cap[c], Csource[c]);
            else if (F15 == 0)
                kRoughWall(c, w);
            else
                kFixedFromLogLaw(c);
        }
    } else if (Equation == EquationEpsilon) {
        if (TurbulenceModel != 14 && TurbulenceModel != 15)
            for (int c = first; c <= last; ++c) {
                if (hasWall(c)) epsilonGroups(c, w);
                epsilonSurface(c, TurbulenceModel != 16);
            }
    } else {
        for (int c = first; c <= last; ++c)
            if (hasWall(c)) momentumWalls(c, w);
    }

    if (F92 == 1) thinColumns(first, last, w);
}

void wallLawsFast() {
    if (!FiveInvCap || !Csourcem) return;
    const WallConstants w = wallConstants();
    if (!(F16 >= 1e-4)) F16 = 1e-4;  // NaN too
    const double sideKs = F16;
    const double epsilonFactor = std::pow(w.cmu, 0.75) / w.kappa;
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    for (int c = first; c <= last; ++c)
        if (hasAnyWall(c)) {
            // A cell of the bed's shear layer keeps its interior k terms.
            const bool interior = inBedShearLayer(c);
            for (int r = 0; r < 5; ++r)
                if (r != 3 || !interior) FiveInvCap[r][c] = Csourcem[r][c] = 0.0;
            if (interior) bedShearLayerSink(c, FiveInvCap[3][c], Csourcem[3][c]);
        }

    struct Side {
        const int* faces;
        const double* halfWidth;
        bool topOrBottom;
        bool bed;
    };
    const Side sides[6] = {{Csurfe, Cidist, false, false}, {Csurfw, Cidist, false, false},
                           {Csurfs, Cjdist, false, false}, {Csurfn, Cjdist, false, false},
                           {Csurft, Ckdist, true, false},  {Csurfb, Ckdist, true, true}};
    for (int c = first; c <= last; ++c) {
        const bool sideLawK = !inBedShearLayer(c);
        for (const Side& side : sides) {
            const int face = side.faces[c];
            if (!isWall(face)) continue;
            const double y = wallDistance(side.halfWidth[c]);
            const double ks = side.bed ? Croughness[c] : sideKs;
            const double yplus = wallYPlus(c, y);
            const double uplus =
                divisor(F397 == 3 && yplus < 11.63 ? yplus : std::max(F139, std::log(30.0 * y / ks) / w.kappa));
            const double kf = wallKf(c);
            const double s1 = std::sqrt(w.N * kf);
            // The side walls act on the horizontal velocity only.
            const double nx = FnormX[face], ny = FnormY[face], nz = side.topOrBottom ? FnormZ[face] : 0.0;
            const double f = 31.62 * wallFrictionRoot(c, s1, uplus) * Farea[face] / uplus;
            const double normal = nx * Cxvel[c] + ny * Cyvel[c] + nz * Czvel[c];
            for (int r = 0; r < 3; ++r) FiveInvCap[r][c] += f;
            Csourcem[0][c] += f * normal * nx;
            Csourcem[1][c] += f * normal * ny;
            if (side.topOrBottom) Csourcem[2][c] += f * normal * nz;
            if (sideLawK) {
                FiveInvCap[3][c] += w.O * std::sqrt(kf) * uplus / y * Cvol[c];
                Csourcem[3][c] += 31.62 * s1 / uplus * speed2(c) / y * Cvol[c];
            }
            const double yEpsilon = side.topOrBottom ? y : ::sideEpsilonDistance(c, y, side.halfWidth == Cjdist);
            FiveInvCap[4][c] += 1e30;
            Csourcem[4][c] += 1e30 * epsilonFactor * std::pow(kf, 1.5) / yEpsilon;
        }
    }
}
