// The equilibrium bed concentration per bed column and grain size (Bconc),
// with the grain diameters, bed-form height and bed roughness of the top bed
// layer that the transport formulas need.
#include "engine/sediment/bed_concentration.h"

#include "engine/setup/checked_int.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/platform/c_file.h"
#include "engine/sediment/option_effects.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

// Turns the threshold angles F214_2, F216_2 and F217_3 from degrees into radians in bankFactors.
constexpr double PiBank = 3.141592652;

// A bed column is stagnant when the water its bed cell carries per metre of
// width is this small: formulas that turn a transport rate into a
// concentration by dividing by that flux have nothing to divide by there.
constexpr double StagnantFlux = 1e-20;

// The F 84 values that share the power 1.5 formula in concRijn. They need the column's velocity
// ratio, and 9 and 11 are rescaled once more after the size loop.
bool engelundHansenFamily(int f84) { return f84 == 6 || f84 == 8 || f84 == 9 || f84 == 11 || f84 == 12; }

// The per-bed-column quantities the sizes share.
struct BedColumn {
    // `c` is the water cell on bed cell `b`, and (i, j) their grid column. `layer` is the bed
    // layer whose fractions the formulas read.
    int b = 0, c = 0, i = 0, j = 0, layer = 0;
    // Side neighbours inside the block that have no cell; a neighbour beyond the block's edge is
    // not counted.
    int dryNeighbours = 0;
    double depth = 0.0;
    double d90 = 0.0, d50 = 0.0, dm = 0.0;
    // `tau` is the bed shear after the options F 279, F 459 and F 507. The F 172 and F 90
    // corrections go into `tauEffective` alone, so the bed-form stage still works from `tau`.
    double tau = 0.0, tauEffective = 0.0;
    double ub = 0.0, vb = 0.0, speed = 0.0;
    // Angle between the bed face's normal and the vertical in radians, 0 on a flat bed.
    double slopeAngle = 0.0;
    int bedFace = 0;
    // Mean speed of the column over the speed of its bed cell, held within 0.01 to 20; it stays 1
    // when no chosen option needs it.
    double velocityRatio = 1.0;
    // The values 1, 1 and 0 are neutral: two factors and one added concentration.
    double bankShear = 1.0, bankConc = 1.0, bankSource = 0.0;
    // Sum over the sizes of (tau - tauc) / tauc where that is positive. Divided by the number of
    // sizes it drives the bed-form height.
    double stageSum = 0.0;
    double layerThickness = 0.0, layer0Thickness = 0.0;
    std::vector<double> fractions;  // 1..n of layer `layer`
    bool wetEdge() const { return dryNeighbours > 0; }
};

// Slot 0 of the size index holds the layer's thickness, so the sizes count from 1.
double fractionOf(int layer, int s, int b) { return BSedDistrib[layer][s][b]; }
double thicknessOf(int layer, int b) { return BSedDistrib[layer][0][b]; }

// Climbs until there is no cell above; a cell that is already the top one returns itself.
int topCellOf(int c) {
    while (Ccellt[c] > 0) c = Ccellt[c];
    return c;
}

// Water density 1000 times 0.3 k, the near-wall balance of turbulence: k = 0.01 m2/s2 gives 3
// N/m2.
double kShear(int cell) { return 300.0 * Ckinen[cell]; }

// The bed shear of a column whose velocity follows the log law over its
// depth h with the bed's roughness ks: the column's mean speed U gives
// u* = kappa U / (ln(h / z0) - 1 + z0 / h), z0 = ks / 30, the depth mean of
// the law. It does not depend on how many cells the column has, where the
// turbulent energy of the bed cell (300 k) rose from 1.0 to 2.4 N/m2 from 2
// to 20 levels in the same flume. The law is held at u+ >= 1 over a column
// barely deeper than its roughness.
double columnLogLawShear(double h, double meanSpeed, double ks) {
    // The negated comparisons also turn a NaN depth or roughness away.
    if (!(h > 0.0) || !(ks > 0.0)) return 0.0;
    const double z0 = ks / 30.0;
    // With h = 1, ks = 0.3 and a mean speed of 1, z0 is 0.01, the law gives 3.615, u* is 0.111 and
    // the shear 12.2 N/m2. The floor of 0.4 equals kappa, so u* cannot exceed the mean speed.
    const double law = std::max(std::log(h / z0) - 1.0 + z0 / h, 0.4);
    const double ustar = 0.4 * meanSpeed / law;
    return 1000.0 * ustar * ustar;
}

// The fraction checks only report: the column is computed as usual.
void checkFractions(const BedColumn& col, int n) {
    const int b = col.b, L = col.layer;
    double sum = 0.0;
    for (int s = 1; s <= n; ++s) {
        const double f = fractionOf(L, s, b);
        sum += f;
        // One per cent of tolerance, so that rounding in the stored fractions raises no message.
        if (f > 1.01) {
            zlog("Error 1 in concRijn: One size fraction is above unity\n");
            zlog("At iteration %d, bed cell %d, cell %d, size %d, 2d index (%d,%d), Top=%d\n", Iter.load(), b, col.c, s,
                 col.i, col.j, L);
            zlog("BSedDistrib[%d,%d] = %lf %lf %lf %lf\n", s, b, f, thicknessOf(L, b), fractionOf(0, s, b),
                 thicknessOf(0, b));
        }
    }
    // A layer of practically no thickness has no meaningful fractions, so a wrong sum there is not
    // reported.
    if ((sum < 0.99 || sum > 1.01) && thicknessOf(L, b) > 1e-15) {
        zlog("Error 2 in concRijn. Fractions do not sum up to unity but to %lf\n", sum);
        zlog("At iteration %d, bed cell %d, cell no %d, 2d cell no (%d,%d)\n", Iter.load(), b, col.c, col.i, col.j);
        for (int k = 1; k <= n; ++k)
            zlog("BSedDistrib[%d], size[%d] = %lf %lf %lf %lf\n", b, k, fractionOf(L, k, b), thicknessOf(L, b),
                 fractionOf(0, k, b), thicknessOf(0, b));
    }
}

int countDryNeighbours(const GridBlock& block, int i, int j) {
    int count = 0;
    // Plane 0 of zval stores a cell index; 0 means the column holds no cell.
    auto dry = [](int ii, int jj) { return storedCellIndex(zval[ii][jj][0]) == 0; };
    // The test against the block's edge comes first, so that `dry` is not asked about columns
    // outside the block. A block one column wide finds no dry neighbour in that direction.
    if (i != block.ifirst && dry(i - 1, j)) ++count;
    if (i != block.ilast && dry(i + 1, j)) ++count;
    if (j != block.jfirst && dry(i, j - 1)) ++count;
    if (j != block.jlast && dry(i, j + 1)) ++count;
    return count;
}

// Corner and wall corrections of the bed shear (F 279).
double cornerShear(const BedColumn& col, double tau) {
    const int c = col.c;
    // `raise` and `lower` skip cell 0, a missing neighbour, so a column without the neighbour
    // asked for keeps its shear.
    auto raise = [&](int cell) {
        if (cell > 0) tau = std::max(tau, kShear(cell));
    };
    auto lower = [&](int cell) {
        if (cell > 0) tau = std::min(tau, kShear(cell));
    };
    switch (F279) {
        case 1: raise(Ccellt[c]); break;
        case 2:
            // Only where FvecZ of the bed face is below 95 % of the bed column's area; there the
            // column takes the largest shear among itself and its four side neighbours.
            if (FvecZ[col.bedFace] < 0.95 * Barea[col.b]) {
                raise(Ccellw[c]);
                raise(Ccelle[c]);
                raise(Ccelln[c]);
                raise(Ccells[c]);
            }
            break;
        case 4: {
            const int t = topCellOf(c);
            const int f = Csurft[t];
            const double ut = Cxvel[t], vt = Cyvel[t];
            // Depth times slope: the component of the surface normal along the surface velocity
            // stands for the slope. A depth of 2 m and a component of 0.001 give 19.6 N/m2. The
            // 1e-10 keeps resting water from dividing by zero.
            tau = std::max(tau, ColumnDepth[col.b] * 9810.0 * (FnormX[f] * ut + FnormY[f] * vt) /
                                    std::sqrt(ut * ut + vt * vt + 1e-10));
            break;
        }
        case 5:
            // A column open on one side only in the north-south direction takes the shear of the
            // neighbour it has, if that is smaller. East and west play no part.
            if (Ccelln[c] <= 0) lower(Ccells[c]);
            if (Ccells[c] <= 0) lower(Ccelln[c]);
            break;
        case 6:
            if (col.wetEdge()) {
                // Each pair is the side that must be missing and the side opposite it. The
                // opposite cell lowers the shear only if its column is deeper than this one.
                const int pairs[4][2] = {{Ccelle[c], Ccellw[c]}, {Ccellw[c], Ccelle[c]}, {Ccells[c], Ccelln[c]},
                                         {Ccelln[c], Ccells[c]}};
                for (const auto& p : pairs) {
                    const int other = p[1];
                    if (p[0] > 0 || other <= 0) continue;
                    const int ob = Cbedcell[other];
                    if (ob > 0 && ColumnDepth[ob] > ColumnDepth[col.b]) tau = std::min(tau, kShear(other));
                }
            }
            break;
        default: break;
    }
    return tau;
}

// Blending with the neighbours' k (F 459).
double blendedShear(int c, double tau) {
    // Any other F 459 leaves the shear as it came in.
    if (F459 < 1 || F459 > 5) return tau;
    double sum = 0.0, largest = 0.0;
    int count = 0;
    for (int nb : {Ccellw[c], Ccells[c], Ccelln[c], Ccelle[c]}) {
        if (nb <= 0) continue;
        sum += Ckinen[nb];
        // The first neighbour found seeds the maximum, so the result does not depend on a starting
        // value.
        largest = count == 0 ? Ckinen[nb] : std::max(largest, Ckinen[nb]);
        ++count;
    }
    // Without neighbours the mean is 0, so modes 1 to 3 keep just their own share of `tau`, while
    // modes 4 and 5 keep all of it. With tau = 3 and a mean k of 0.02 the neighbours stand for 6
    // N/m2: mode 1 gives 4.5 and mode 4 gives 6.
    const double mean = sum / (count + 1e-20);
    switch (F459) {
        case 1: return 0.5 * tau + 0.5 * 300.0 * mean;
        case 2: return 0.333 * tau + 0.667 * 300.0 * mean;
        case 3: return 0.2 * tau + 0.8 * 300.0 * mean;
        case 4: return std::max(tau, 300.0 * mean);
        default: return std::max(tau, 300.0 * largest);
    }
}

// The shear, concentration and source factors at a wet edge where the
// secondary flow drives sediment up the bank.
void bankFactors(BedColumn& col) {
    // Set before anything else, because the return further down must leave neutral factors behind.
    col.bankShear = col.bankConc = 1.0;
    col.bankSource = 0.0;
    const int c = col.c;
    const int s = Ccells[c], e = Ccelle[c], n = Ccelln[c], w = Ccellw[c];
    // A diagonal neighbour is looked up by both ways round the corner, here east of the south
    // cell, then south of the east cell. One missing side cell therefore does not hide an existing
    // diagonal one.
    int se = s > 0 ? Ccelle[s] : 0;
    if (se <= 0) se = e > 0 ? Ccells[e] : 0;
    int ne = e > 0 ? Ccelln[e] : 0;
    if (ne <= 0) ne = n > 0 ? Ccelle[n] : 0;
    int nw = n > 0 ? Ccellw[n] : 0;
    if (nw <= 0) nw = w > 0 ? Ccelln[w] : 0;
    int sw = w > 0 ? Ccells[w] : 0;
    if (sw <= 0) sw = s > 0 ? Ccellw[s] : 0;
    const int cells[9] = {c, s, e, n, w, se, ne, nw, sw};
    int neighbours = 0;
    for (int k = 1; k < 9; ++k)
        if (cells[k] > 0) ++neighbours;

    double dx = 0, dy = 0, sumU = 0, sumV = 0, sumQ = 0, angleSum = 0, qc = 0;
    int tops = 0;
    for (int x : cells) {
        if (x <= 0) continue;
        // The offsets run from each neighbour to `c`, so their sum points away from the side where
        // the neighbours lie, towards the side where they are missing. In a full regular ring they
        // cancel.
        dx += Cx[c] - Cx[x];
        dy += Cy[c] - Cy[x];
        double u = Cxvel[x], v = Cyvel[x];
        double q = std::sqrt(u * u + v * v);
        // A cell with nothing above it has no separate surface velocity. It adds to the speed sums
        // but not to the mean turning angle.
        if (Ccellt[x] > 0) {
            const int t = topCellOf(x);
            ++tops;
            const double ut = Cxvel[t], vt = Cyvel[t];
            const double qt = std::sqrt(ut * ut + vt * vt);
            q = 0.5 * q + 0.5 * qt;
            // Cross product over the product of the speeds: the sine of the angle from the bed
            // velocity to the surface velocity. It must be formed before `u` and `v` are replaced
            // by the mean of the two.
            const double ratio = (u * vt - v * ut) / std::sqrt((u * u + v * v) * qt * qt + 1e-20);
            // Rounding can push the ratio just past 1, where asin would give NaN.
            angleSum += std::asin(std::clamp(ratio, -1.0, 1.0));
            u = 0.5 * (u + ut);
            v = 0.5 * (v + vt);
        }
        sumU += u;
        sumV += v;
        sumQ += q;
        if (x == c) qc = q;
    }
    const double phi = tops > 0 ? angleSum / tops : 0.0;
    const double sinBeta =
        (sumU * dy - sumV * dx) / (std::sqrt((dx * dx + dy * dy) * (sumU * sumU + sumV * sumV)) + 1e-30);
    // The turning of the flow over the depth and the direction of the missing side must have the
    // same sign. Otherwise, and when either is zero, as in columns of one cell, the factors stay
    // neutral.
    if (sinBeta * phi <= 0.0) return;

    const double h = col.depth;
    const double spiral = (std::fabs(phi) / 30.0) * std::fabs(sinBeta);
    const double area = Farea[col.bedFace];
    if (F214 >= 1) {
        // Only the part of the slope angle above the threshold counts; a flatter bed gives t = 0
        // and so G = 1.
        const double t = std::tan(std::max(0.0, col.slopeAngle - F214_2 * PiBank / 180.0));
        // Treats the cell as a square: its side times `t` is the rise of the bank over the cell.
        // An area of 4 m2, t = 0.5 and a depth of 1 m give a rise of 1 and G = 2.
        double G = (std::sqrt(area) * t + h) / (h + 1e-30);
        double R = neighbours > 0 ? (sumQ / neighbours) / (qc + 1e-30) : 0.0;
        if (F214 == 2) {
            G *= spiral;
            R *= spiral;
        }
        col.bankConc = 1.0 + R * F214_5;
        col.bankShear = (1.0 + F214_4 * R * R) * (1.0 + G * F214_3);
    }
    if (F215 == 1) col.bankShear *= 1.0 + std::fabs(std::sin(phi)) * F215_2;
    if (F215 == 2) col.bankShear *= 1.0 + std::fabs(std::cos(sinBeta)) * F215_2;
    if (F216 > 0) {
        const double t = std::tan(std::max(0.0, col.slopeAngle - F216_2 * PiBank / 180.0));
        double V = std::sqrt(area) * t * area * 0.5 / F26;
        if (F216 == 2) V *= spiral;
        col.bankSource = V / Cvol[c];
    }
    if (F217 > 0) {
        const double t = std::tan(std::max(0.0, col.slopeAngle - F217_3 * PiBank / 180.0));
        double V = t * F217_2 * F17 * area / F26;
        if (F216 == 5) V *= spiral;
        // Added to what F 216 may have set, so both options can act on one column.
        col.bankSource += V / Cvol[c];
    }
}

// Mean FnormZ of the bed faces met walking from `start` along `next`, each
// cell weighted by `weight`, until the walked distance reaches `reach`.
void walkSlope(int start, const int* next, const double* weight, double reach, double& sumZ, double& sumW) {
    // Adds to the caller's sums without clearing them, so that several walks form one mean. A
    // start of 0 adds nothing.
    double walked = 0.0;
    for (int x = start; x > 0; x = next[x]) {
        sumZ += FnormZ[Csurfb[x]] * weight[x];
        sumW += weight[x];
        // The weight is half a cell length, hence the factor 2. The cell in which the reach is
        // passed still counts in full.
        walked += 2.0 * weight[x];
        if (walked >= reach) break;
    }
}

// Slope factor K on the critical shear (F 182), or 1 where no option applies.
// `up`, `down`, `least` are the three slope coefficients of the column.
bool slopeFactor(const BedColumn& col, double up, double down, double least, double& K) {
    // Every early return leaves K at 1 and reports false, which tells concRijn to keep its
    // critical shear as it is.
    K = 1.0;
    if (F182 < 1 || F182 > 10) return false;
    // No slope effect where the two bed layers together are no thicker than one grain of size 1.
    if (thicknessOf(1, col.b) + thicknessOf(0, col.b) <= S_3[1]) return false;
    // The even options act at wet edges only, the odd ones in every column.
    if (F182 % 2 == 0 && !col.wetEdge()) return false;
    const double nx = FnormX[col.bedFace], ny = FnormY[col.bedFace];
    // On a flat bed the horizontal normal is zero and cosAngle2D returns 0, so the two slope
    // coefficients are then averaged.
    const double cosPsi = cosAngle2D(nx, ny, col.ub, col.vb);
    const double w = (1.0 + cosPsi) / 2.0;
    // The weight `w` goes from 0 for flow straight up the slope to 1 for flow straight down it. A
    // cosine of 0.5 gives w = 0.75, three parts `down` to one part `up`.
    const double F = (1.0 - w) * up + w * down;
    const double alpha = col.slopeAngle;
    switch (F182) {
        case 1:
        case 2: {
            double a;
            if (F204 < 1e-7) {
                // With no averaging length, the slope angle is reduced to its part across the
                // flow.
                a = std::fabs(cosAngle2D(ny, -nx, col.ub, col.vb)) * alpha;
            } else {
                double sumZ = 0.0, sumW = 0.0;
                const int c = col.c;
                // The west and south walks start at the column's own cell, the east and north
                // walks at the neighbour, so the own cell counts once per direction.
                walkSlope(c, Ccellw, Cidist, F204, sumZ, sumW);
                walkSlope(Ccelle[c], Ccelle, Cidist, F204, sumZ, sumW);
                walkSlope(c, Ccells, Cjdist, F204, sumZ, sumW);
                walkSlope(Ccelln[c], Ccelln, Cjdist, F204, sumZ, sumW);
                a = std::acos(std::clamp(sumZ / (sumW + 1e-30), -1.0, 1.0));
            }
            const double sinPsi = std::sin(std::acos(std::clamp(cosPsi, -1.0, 1.0)));
            const double B = -std::fabs(sinPsi) * std::sin(a) * F;
            const double ca = std::cos(a), ta = std::tan(a) * F;
            // The floor of 0.01 keeps the square root real on slopes steeper than the formula can
            // carry.
            K = std::sqrt(std::max(0.01, B * B + ca * ca * (1.0 - ta * ta))) + B;
            break;
        }
        case 3:
        case 4: {
            const double B = -std::sin(alpha) * cosPsi * F;
            const double ca = std::cos(alpha), ta = std::tan(alpha) * F;
            // For tan(alpha) = 0.3 and F = 1.5, flow straight down the slope gives K = 0.527 and
            // flow straight up it 1.389. On a flat bed K is 1.
            K = std::sqrt(std::max(0.01, B * B + ca * ca * (1.0 - ta * ta))) + B;
            break;
        }
        case 5:
        case 6: {
            // F acts as the reciprocal of the tangent of the angle of repose. The zero floors
            // below keep the fractional powers from a negative base once the slope passes that
            // angle.
            const double repose = std::atan(1.0 / F);
            K = 0.954 * std::pow(std::max(0.0, 1.0 - alpha * cosPsi / repose), 0.745) *
                std::pow(std::max(0.0, 1.0 - (1.0 - std::fabs(cosPsi)) * alpha / repose), 0.372);
            break;
        }
        case 7:
        case 8: K = std::cos(alpha) * std::sqrt(std::max(0.0, 1.0 - std::tan(alpha) * F)); break;
        default:
            K = std::min(1.0, std::max(least, std::pow(std::max(0.0, 1.0 - alpha / std::atan(up)), 0.372)));
            break;
    }
    // Options 9 and 10 have applied this floor already, together with an upper limit of 1; the
    // others may exceed 1.
    if (F182 <= 8) K = std::max(K, least);
    if (K != 1.0) markOptionActed(OptionEffect::SlopeFactor182);
    return true;
}

// Hiding factor of a grain of diameter d in the mixture (F 169), 1 without.
double hidingFactor(const BedColumn& col, double d, int n) {
    const int b = col.b;
    if (F169 == 2 && n > 1) {
        // With an exponent of -0.5 a grain twice as large as d50 gets 0.71 and moves more easily;
        // one half as large gets 1.41.
        if (F134 == 2) return std::pow(d / col.d50, F169_2);
        if (F134 > 2) {
            double sum = 0.0, thick = 0.0;
            // The reference diameter is the thickness-weighted mean from the top layer downwards.
            // The layer that takes the sum past F 106 is still included.
            for (int L = BlayerTop[b]; L >= 1; --L) {
                const double t = thicknessOf(L, b);
                for (int k = 1; k <= n; ++k) sum += t * fractionOf(L, k, b) * S_3[k];
                thick += t;
                if (thick > F106) break;
            }
            return std::pow(d / (sum / (thick + 1e-30)), F169_2);
        }
    }
    if (F169 == 4) {
        if (n > 1 && F134 == 2) {
            double ph = 0.0, pe = 0.0;
            for (int k = 1; k <= n; ++k) {
                // `ph` and `pe` weigh how far the grain is hidden behind, or exposed above, the
                // other sizes. For equal parts of 1 and 3 mm the ratio pe / ph is 1.67 for the
                // coarse grain and 0.6 for the fine one; for a single size it is 1.
                ph += col.fractions[k] * S_3[k] / (S_3[k] + d);
                pe += col.fractions[k] * d / (S_3[k] + d);
            }
            return std::pow(pe / ph, F169_2);
        }
        if (F134 > 2) {
            double ph = 0.0, pe = 0.0, thick = 0.0;
            for (int L = BlayerTop[b]; L >= 1; --L) {
                const double t = thicknessOf(L, b);
                for (int k = 1; k <= n; ++k) {
                    const double f = t * fractionOf(L, k, b);
                    ph += f * S_3[k] / (S_3[k] + d);
                    pe += f * d / (S_3[k] + d);
                }
                thick += t;
                if (thick > F106) break;
            }
            return std::pow(pe / (ph + 1e-30), F169_2);
        }
    }
    return 1.0;
}

// Bed-form height of the column from the mean transport stage (F 476).
double bedFormHeight(const BedColumn& col, double meanStage) {
    const double h = col.depth;
    double delta = 0.0;
    if (F476 == 0 || F476 == 1) {
        // Bed forms vanish at both ends: no excess shear gives zero through the exponential, and
        // above a stage of 25 the height stays 0. With h = 1, dm = 0.001 and a stage of 5 the
        // height is 0.254.
        if (meanStage <= 25.0)
            delta = 0.11 * h * std::pow(col.dm / h, 0.3) * (1.0 - std::exp(-0.5 * meanStage)) * (25.0 - meanStage);
        // Option 0 also limits the height to half the sediment that lies in the two layers and to
        // three depths; option 1 has no such limit.
        if (F476 == 0)
            delta = std::min({delta, 0.5 * (col.layerThickness + col.layer0Thickness), 3.0 * h});
    } else if (F476 == 2 || F476 == 3) {
        const double fr = col.velocityRatio / std::sqrt(9.81 * h);
        const double fr2 = fr * fr;
        const double y = col.tau / (9810.0 * h) - 0.0168 * std::pow(col.dm / h, 0.33) * fr2;
        const double inner = std::pow(6.28 * fr2, 1.2) * std::max(0.0, y) / (F476value * fr2);
        delta = h * std::min(2.0, std::pow(inner, 0.73));
    }
    return delta;
}

// Bed roughness from grain and bed forms (F 90, F 103); false leaves it.
bool bedRoughness(const BedColumn& col, double delta, double& ks) {
    const double h = col.depth;
    const double theta = col.layerThickness + col.layer0Thickness;
    const double grain = F398 * col.d90;
    // The exponential compares the height with a bed-form length of 7.3 depths. A height of 0.2 in
    // a depth of 1 adds 0.109 to the grain roughness.
    const double form = 1.1 * delta * (1.0 - std::exp(-25.0 * delta / (7.3 * h))) + grain;
    // False where the sediment is no thicker than its d90. The bed then counts as uncovered, and F
    // 103 picks the roughness from F 16 and the thickness left.
    const bool fine = col.d90 < theta;
    double covered;
    if (F90 == 2)
        covered = grain;
    else if (F90 >= 3 && F90 <= 6)
        covered = form;
    else
        return false;
    switch (F103) {
        case 0:
        case 2: ks = fine ? covered : std::max(std::min(col.d90, F16), F398 * theta); return true;
        case 1: ks = fine ? covered : F16; return true;
        case 3: ks = fine ? covered : std::max(F16, F398 * theta); return true;
        default: return false;
    }
}

// Smoothing of the roughness along and across the sediment-active blocks.
void smoothRoughness() {
    for (int bl = 1; bl <= NoBlocks; ++bl) {
        const GridBlock& block = Blocks[bl];
        if (block.sedimentActive != 1) continue;
        const int first = block.firstbedcell, last = block.lastbedcell;
        if (block.jfirst == block.jlast) {
            if (F460 == 1) {
                // The copy makes every mean use values from before the smoothing; without it the
                // result would depend on the sweep's direction.
                std::vector<double> before(Broughness + first, Broughness + last + 1);
                for (int b = first + 1; b <= last - 1; ++b)
                    Broughness[b] = (before[b - 1 - first] + before[b - first] + before[b + 1 - first]) * 0.33333;
            } else if (F460 == 2) {
                // Here the sweep works in place, so each mean already contains the smoothed value
                // behind it. The sweep back works against the shift this causes.
                for (int b = first + 1; b <= last - 1; ++b)
                    Broughness[b] = (Broughness[b - 1] + Broughness[b] + Broughness[b + 1]) * 0.33333333;
                for (int b = last - 1; b >= first + 2; --b)
                    Broughness[b] = (Broughness[b - 1] + Broughness[b] + Broughness[b + 1]) * 0.33333333;
                if (last > first) Broughness[first] = Broughness[first + 1];
            }
        } else if (F460 == 2 && block.jfirst < block.jlast) {
            auto smooth = [](int i, int j) {
                const int b = pointbed[i][j];
                if (b <= 0) return;
                // The column's own value has weight 4 and its four sides 1 each, which together
                // make the 8 divided out below.
                double sum = 4.0 * Broughness[b];
                for (const auto& [ii, jj] : {std::pair{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}})
                    sum += Broughness[pointbed[ii][jj]];
                Broughness[b] = sum * 0.125;
            };
            // The outermost columns are left out, so the four neighbours asked for stay inside the
            // block.
            for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
                for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j) smooth(i, j);
            for (int i = block.ilast - 1; i >= block.ifirst + 1; --i)
                for (int j = block.jlast - 1; j >= block.jfirst + 1; --j) smooth(i, j);
        }
    }
}

}  // namespace

double cosAngle2D(double a, double b, double c, double d) {
    // The small addend makes a zero vector give 0 instead of NaN; slopeFactor relies on that for
    // flat beds and still water.
    return (a * c + b * d) / (std::sqrt((a * a + b * b) * (c * c + d * d)) + 1e-20);
}

double shieldsParameter(double reStar, int curve) {
    if (curve == 0) {
        // The polynomial reaches this same value at 500, so the curve has no step there. In
        // between, a grain Reynolds number of 10 gives 0.0342.
        if (reStar > 500.0) return 0.0624927;
        if (reStar < 0.2) return 0.6;
        const double x = std::log10(reStar);
        return std::pow(10.0, -0.99863612 - 0.92539586 * x + 0.54283631 * x * x - 0.084544063 * x * x * x);
    }
    const double R = std::clamp(reStar, 0.01, 100000.0);
    // The tail grows towards 1, so for large Reynolds numbers the curves level out at 0.03, 0.075
    // and 0.0475. The default curve gives 0.042 at 100.
    const double tail = 1.0 - 0.699 * std::exp(-0.015 * R);
    switch (curve) {
        case 1: return 0.075 / (R + 0.5) + 0.03 * tail;
        case 2: return 0.028 / (R + 1.2) + 0.075 * tail;
        default: return 0.188 / (R + 1.0) + 0.0475 * tail;
    }
}

// The polynomial holds for x of 0 and above, which is why concRijn passes an absolute value. At 0
// it gives 0.5.
double normalCdf(double x) {
    constexpr double p = 0.2316419;
    constexpr double b1 = 0.319381530, b2 = -0.356563782, b3 = 1.781477937, b4 = -1.821255978, b5 = 1.330274429;
    if (std::isinf(x)) return 1.0;
    const double t = 1.0 / (1.0 + p * x);
    const double pdf = std::exp(-0.5 * x * x) / std::sqrt(2.0 * 3.14159265358979323846);
    return 1.0 - pdf * t * (b1 + t * (b2 + t * (b3 + t * (b4 + t * b5))));
}

double concRijnMud(double tau, double tauc, double d, int f60, double f6a, double f6b, double f6c, double halfHeight,
                   double depth, double dstarFactor, double roughness, double fallVelocity, double d50,
                   double solidFraction, const double* fractions, const double* diameters, int n) {
    const double xiLog = std::log10(19.0 * d / d50);
    // The slightly negative start keeps rounding from lifting a sum that lies right on 0.05 or
    // 0.08 above the threshold.
    double fines = -1e-7;
    for (int k = 1; k <= n; ++k)
        if (diameters[k] <= 2e-6) fines += fractions[k];
    // Bulk density relative to water, with solids at 2.65: a solid fraction of 0.4 gives 1.66. The
    // upper limit is reached at about 0.485.
    const double bulk = std::min(1.0 - solidFraction + 2.65 * solidFraction, 1.8);
    const double tauMud = (51796.8 * d50 + std::pow(bulk / 1.8, 10.0) * 0.029 / d50) * 0.012903225806451613;
    const double mud = (tau / tauMud - 1.0) * 4e-6 / fallVelocity / 2650.0;

    double result = 0.0;
    int kind = 1;
    // The fines decide the law: above 0.08 the bed erodes as mud, up to 0.05 as sand, and in
    // between as a mixture of both.
    if (fines > 0.08) {
        result = tau < tauMud ? 0.0 : mud;
    } else {
        const double xiRatio = 1.2787536009528289 / xiLog;
        const double xi = xiRatio * xiRatio;
        const double q = d / d50;
        const double T = (tau - xi * q * tauc) / (q * tauc);
        const double tauGrain = tau / (T + 1.0);
        double sand = 0.0;
        // Together the two tests admit only a positive stage T, so that its fractional power is
        // defined.
        if (tau - tauGrain >= 1e-6 && tauGrain >= 0.0) {
            const double a = f60 == 1 ? std::max(roughness, 0.01 * depth) : halfHeight;
            sand = f6a * std::max(d, 0.001) * std::pow(T, f6b) / (std::pow(dstarFactor * d, f6c) * a);
        }
        if (fines > 0.05) {
            kind = 2;
            const double mudValue = tau < tauMud ? 0.0 : mud;
            // Runs from 0 at fines of 0.05 to 1 at 0.08, which makes the mixture meet the pure
            // laws at both ends; fines of 0.065 take half of each.
            const double I = fines / 0.03 - 1.6666666666666667;
            result = (1.0 - I) * sand + I * mudValue;
        } else {
            kind = 3;
            result = sand;
        }
    }
    // A negative result is noted in the file "test" with the branch that gave it, and 0 is
    // returned in its place.
    if (result < 0.0) {
        CFile test("test", "a");
        if (test.get()) std::fprintf(test.get(), "Achtung: konsform < 0: %.6f size %.6f Fall %i \n ", result, d, kind);
        return 0.0;
    }
    return result;
}

// Works column by column: grain diameters and depth first, then the shear and its corrections, the
// concentration of each size, and last the bed-form height and roughness that follow from them.
// The order matters, as each step reads what the one before left in `col`. The return value is 0
// also when arrays or sizes are absent and nothing was computed.
int concRijn() {
    const int n = F79_2;
    if (!Bconc || !BSedDistrib || !Bcell || n < 1) return 0;
    const double s = F11;
    // The size of F11_2 is the Shields parameter and its sign the method: above 0 it is used as it
    // stands, otherwise the size loop takes a curve. With s = 2.65 and 0.047, a grain of 1 mm has
    // a critical shear of 0.76 N/m2.
    const double thetaTermConstant = std::fabs(F11_2) * (s - 1.0) * 9810.0;
    // Cube root of (s - 1) g over the viscosity 1e-6 squared, which makes a diameter
    // dimensionless: with s = 2.65 a grain of 0.2 mm gives about 5.05.
    const double dstarFactor = std::pow((s - 1.0) * 9.81e12, 0.3333);
    const double sqrtTerm = std::sqrt((s - 1.0) * 9.81);
    // The fading exponent is the reciprocal of F536_2. With F536_2 = 0.5 it is 2, so half the
    // critical shear carries a quarter of the transport.
    const double e536 = (F536 == 2 && F536_2 != 0.0) ? 1.0 / F536_2 : 1.0;
    const bool bankFlag = F214 > 0 || F215 > 0 || F216 > 0 || F217 > 0;
    const bool cohesionFlag = F411 > 1e-20 || F385 > 0;
    const bool addCohesion = (F385 > 0 || F330 > 0) && Bcohesion;

    // For F 60 2 the reference height is one mean over the bed cells of block 1, and the columns
    // of every active block use it.
    double aMean = 0.0;
    if (F60 == 2 && NoBlocks >= 1) {
        double sum = 0.0;
        int count = 0;
        for (int b = Blocks[1].firstbedcell; b <= Blocks[1].lastbedcell; ++b)
            if (Bcell[b] > 0) {
                sum += Ckdist[Bcell[b]];
                ++count;
            }
        aMean = count > 0 ? sum / count : 0.0;
    }

    if (F320 > 0) adjustBoundaryBedK();
    if (F499 > 0) bedShearFactor();
    if (F512 > 1e-20) addGroupBedShear();
    if (F189 > 0) nearBedShear();

    const double* D = S_3;
    // One object serves all columns and keeps its vector's storage. A field that a column reads
    // must therefore be set again for that column, or it holds the value of the one before.
    BedColumn col;
    col.fractions.assign(n + 1, 0.0);

    for (int bl = 1; bl <= NoBlocks; ++bl) {
        const GridBlock& block = Blocks[bl];
        if (block.sedimentActive != 1) continue;
        for (int b = block.firstbedcell; b <= block.lastbedcell; ++b) {
            const int c = Bcell[b];
            // A bed column without a water cell is passed over, and its stored concentration,
            // diameters and roughness are not rewritten here.
            if (c <= 0) continue;
            col.b = b;
            col.c = c;
            col.i = Bkooi[b];
            col.j = Bkooj[b];
            // The layer follows BlayerTop except for F 134 2, which reads layer 1 unless FlagTSC
            // is 3.
            col.layer = (F134 == 2 && FlagTSC != 3) ? 1 : BlayerTop[b];
            const int L = col.layer;
            checkFractions(col, n);
            col.dryNeighbours = countDryNeighbours(block, col.i, col.j);

            double kdistSum = 0.0, speedSum = 0.0;
            for (int x = c; x > 0; x = Ccellt[x]) {
                kdistSum += Ckdist[x];
                // Weighted with half heights, so the mean speed is this sum over half the depth.
                // Cells of half height 0.1 and 0.3 with speeds 0.5 and 1.0 give a depth of 0.8, a
                // sum of 0.35 and a mean of 0.875.
                speedSum += std::hypot(Cxvel[x], Cyvel[x]) * Ckdist[x];
            }
            const double h = 2.0 * kdistSum;
            col.depth = h;

            for (int k = 1; k <= n; ++k) col.fractions[k] = fractionOf(L, k, b);
            col.layerThickness = thicknessOf(L, b);
            col.layer0Thickness = thicknessOf(0, b);
            col.dm = 0.0;
            for (int k = 1; k <= n; ++k) col.dm += D[k] * col.fractions[k];
            if (n == 1) {
                col.d90 = col.d50 = col.dm = D[1];
            } else {
                col.d90 = grainDiameterAt(0.9, col.fractions.data(), D, n);
                col.d50 = grainDiameterAt(0.5, col.fractions.data(), D, n);
            }
            Bd90[b] = col.d90;
            Bd50[b] = col.d50;

            col.bedFace = Csurfb[c];
            col.slopeAngle = std::acos(std::clamp(FnormZ[col.bedFace], -1.0, 1.0));
            col.ub = Cxvel[c];
            col.vb = Cyvel[c];
            col.speed = std::hypot(col.ub, col.vb);
            // Water flux of the bed cell per metre of width: its full height times its speed.
            const double bedFlux = 2.0 * Ckdist[c] * col.speed;
            const bool stagnant = bedFlux <= StagnantFlux;

            double tau = (F499 < 1 || !BedShear) ? kShear(c) : BedShear[col.i][col.j];
            // F 60 3: the pick-up does not follow the bed cell's height, so
            // neither does the shear it is formed from (a table of F 499 wins).
            if (F60 == 3 && F499 < 1) tau = columnLogLawShear(h, speedSum / (0.5 * h), Croughness[c]);
            if (F279 != 0) {
                const double plain = tau;
                tau = cornerShear(col, tau);
                // The option is marked only if it changed the shear, not merely because it is
                // switched on.
                if (tau != plain) markOptionActed(OptionEffect::CornerShear279);
            }
            tau = blendedShear(c, tau);
            // The table acts only if its first factor is above 1; the class number is held within
            // 1 to 10 to stay inside the table.
            if (F507[1] > 1.0) tau *= F507[std::clamp(ant[col.i][col.j], 1, 10)];
            col.tau = tau;

            // The height stored by the previous pass over this column. It is read here because the
            // new one, written near the end of the loop, itself depends on the shear and the
            // concentrations.
            const double delta0 = BbedformHeight[b];
            double tauE = tau;
            // The depth is reduced by half the roughness elements: a height of 0.2 in a depth of 1
            // gives a ratio of about 1.11. F172_2 limits the ratio before the power is taken.
            if (F172 == 1) tauE = tau * std::pow(std::min(h / (h - 0.5 * (col.d90 + delta0)), F172_2), F172_3);
            if (F172 == 2) tauE = tauE * std::pow(std::min(h / (h - 0.5 * delta0), F172_2), F172_3);
            if (F172 == 3)
                tauE = tauE * std::pow(std::min(std::max(h / (h - 0.5 * delta0) - 0.25, 1.0), F172_2), F172_3);
            if (F172 >= 1 && F172 <= 3 && tauE != tau) markOptionActed(OptionEffect::BedFormShear172);
            if (F90 == 4 || F90 == 5) tauE *= std::pow(std::min(1.0, 3.0 * col.d90 / Croughness[c]), 0.25);
            col.tauEffective = tauE;

            col.bankShear = col.bankConc = 1.0;
            col.bankSource = 0.0;
            // Needs the depth, the bed face and the slope angle set above.
            if (bankFlag && col.wetEdge()) bankFactors(col);

            const double solid = (Bsolidfraction ? Bsolidfraction[L][b] : F26);

            col.velocityRatio = 1.0;
            if (engelundHansenFamily(F84) || F476 > 1) {
                const double mean = speedSum / (0.5 * h);
                // A still bed cell cannot be divided by. It takes the upper limit if the water
                // above it moves and the lower one if the whole column is at rest.
                const double r = col.speed > 0.0 ? mean / col.speed : (mean > 0.0 ? 20.0 : 0.01);
                col.velocityRatio = std::clamp(r, 0.01, 20.0);
            }
            const double r2 = col.velocityRatio * col.velocityRatio;

            // The per-column slope coefficients replace the control values for
            // this column only.
            double up = F109, down = F109_2, least = F109_3;
            if (F274 > 1 && BslopeUp && BslopeDown && BslopeMin) {
                up = BslopeUp[b];
                down = BslopeDown[b];
                least = BslopeMin[b];
            }
            const double g6 = F90 == 6 ? std::pow(std::min(1.0, 3.0 * col.d90 / Croughness[c]), 0.25) : 1.0;
            const double wetEdgeCohesion = (F411 > 1e-20 && col.wetEdge()) ? F411 : 0.0;
            const double cohesionC = (F385 > 0 && Bcohesion ? Bcohesion[1][b] : 0.0) + wetEdgeCohesion;

            col.stageSum = 0.0;
            // Declared outside the size loop because the rescaling for F 84 9 and 11 reads them
            // afterwards, with the values of the last size.
            double H = 1.0, K = 1.0;
            for (int size = 1; size <= n; ++size) {
                const double d = D[size];
                const double ws = S_4[size];
                double thetaTerm = thetaTermConstant;
                double tauc = thetaTerm * d + 1e-20;
                if (F11_2 <= 0.0) {
                    const double reStar = std::sqrt(0.001 * tau) * d / 1e-6;
                    thetaTerm = shieldsParameter(reStar, F251) * (s - 1.0) * 9810.0;
                    tauc = d * thetaTerm + 1e-20;
                }
                if (F84 == 7) {
                    const double reStar50 = std::sqrt(0.001 * tau) * col.d50 / 1e-6;
                    tauc = shieldsParameter(reStar50, 0) * col.d50 * (s - 1.0) * 9810.0;
                }
                H = hidingFactor(col, d, n);
                tauc *= H;
                // A true return rebuilds the critical shear with the slope factor in it. The
                // additions for size and cohesion follow afterwards, so neither hiding nor slope
                // scales them.
                if (slopeFactor(col, up, down, least, K)) tauc = thetaTerm * d * K * H + 1e-20;
                if (size < F131Size && F131_3[size] > 1e-10) tauc += F131_3[size];
                if (addCohesion) tauc += Bcohesion[L][b];
                tauc += wetEdgeCohesion;

                double conc = 0.0;
                if (engelundHansenFamily(F84)) {
                    double tauRef = H * K * d * (s - 1.0) * 1000.0 * 9.81;
                    if (cohesionFlag) tauRef += 21.3 * cohesionC;
                    // The transport grows with the square of the mean speed and is divided by the
                    // bed cell's flux. One power of the speed is cancelled beforehand, so a still
                    // cell gives 0 without a division by zero.
                    conc = F500 * s * 1000.0 * r2 * std::sqrt(d / ((s - 1.0) * 9.81)) * std::pow(tau / tauRef, 1.5) *
                           col.speed / (2.0 * s * 1000.0 * Ckdist[c]);
                    if (F84 == 12 && !(K <= tau / tauc)) conc = 0.0;
                    if (F536 == 1 && tau < tauc) conc = 0.0;
                    // Below the critical shear the transport fades out towards
                    // zero shear and joins the full value at the critical one.
                    if (F536 == 2 && tau < tauc) conc *= std::pow(std::max(tau, 0.0) / (tauc + 1e-20), e536);
                }
                if (F84 == 7)
                    conc = concRijnMud(tau, tauc, d, F60 == 3 ? 1 : F60, F6, F6_2, F6_3, Ckdist[c], h, dstarFactor,
                                       Croughness[c], ws, col.d50, solid, col.fractions.data(), D, n);

                // Taken from the shear without bed-form correction, as it feeds the bed-form
                // stage; the concentration uses `excess` below. A shear of 3 against a critical 1
                // adds 2 to the stage.
                double excess0 = tau - tauc;
                if (F90 == 6) excess0 *= g6;
                if (excess0 > 1e-6) col.stageSum += excess0 / tauc;
                double excess = (tauE - tauc) * (F90 == 6 ? g6 : 1.0);
                if (F214 > 0 || F215 > 0) excess = tauE * col.bankShear - tauc;

                if (excess <= 1e-6) {
                    // Of the formulas that already have a value here, only 8 and 9 are cut to zero
                    // below the critical shear.
                    if (F84 == 8 || F84 == 9) conc = 0.0;
                } else {
                    const double T = excess / tauc;
                    const double dstar = dstarFactor * d;
                    if (F84 == 0 || F84 == 2) {
                        double a = Ckdist[c];
                        // F 60 3 picks up at the reference level itself: the bed
                        // gives the fall velocity times the concentration there,
                        // whatever the height of the bed cell. Taken at the bed
                        // cell's centre (F 60 0) the pick-up of the erosion flume
                        // grew 17-fold from 2 to 20 levels, and moved there along
                        // the Rouse profile (F 60 1) more still.
                        if (F60 == 1 || F60 == 3) a = std::max({3.0 * col.d90, 0.5 * delta0, 0.01 * h});
                        if (F60 == 2) a = aMean;
                        // With F6 = 0.015, exponents 1.5 and 0.3, d = 0.0002, T = 4, a `dstar` of
                        // 5.05 and a = 0.05 this gives 2.95e-4.
                        const double ca = F6 * d * std::pow(T, F6_2) / (std::pow(dstar, F6_3) * a);
                        conc = ca;
                        if (F60 == 1) {
                            const double ustar = std::sqrt(0.001 * tau + 1e-20);
                            // Settling against turbulent mixing, the fall velocity over 0.4 u*; F
                            // 110 limits how steep the profile can become.
                            const double Z = std::min(2.5 * ws / ustar, F110);
                            const double z = Ckdist[c];
                            // A cell centre above the reference level gets less than `ca`, one
                            // below it more. With h = 1, a = 0.05, z = 0.1 and Z = 1 the factor is
                            // 0.474. Within 1e-5 of the level the value is kept.
                            if (z - a > 1e-5)
                                conc = ca * std::min(1.0, std::max(F110_2, std::pow(((h - z) / z) * (a / (h - a)), Z)));
                            else if (z - a < -1e-5)
                                conc = ca / std::min(1.0, std::max(F110_2, std::pow(((h - a) / a) * (z / (h - z)), Z)));
                        }
                    }
                    if (F84 == 1) conc = 0.0;
                    // Rates per unit width become concentrations by the water
                    // flux of the bed cell; a stagnant cell carries none.
                    if ((F84 == 1 || F84 == 2) && !stagnant)
                        conc += F83 * std::pow(d, F83_4) * std::pow(T, F83_2) * sqrtTerm /
                                (std::pow(dstar, F83_3) * bedFlux + 1e-20);
                    if (F84 == 3)
                        conc = stagnant ? 0.0 : 0.0053 * std::pow(T, 2.2) * std::sqrt(d * d * d * (s - 1.0) * 9.81) / bedFlux;
                    if (F84 == 4) conc = T * F83;
                    if (F84 == 5)
                        conc = stagnant ? 0.0
                                        : (std::pow(excess, 1.5) /
                                           (std::pow(10.0 * F442, 1.5) * ((s - 1.0) / s) * 9.81) / (s * 1000.0)) /
                                              bedFlux;
                    // The share of time the fluctuating shear exceeds the critical one: 0.5 where
                    // both are equal, rising to about 0.987 where the critical shear is
                    // negligible.
                    if (F90 == 5) conc *= normalCdf(std::fabs((tauc / (tau + 1e-20) - 1.0) / 0.45));
                }
                // Stands outside the excess test, so the bank source also feeds sizes that the
                // shear itself does not move.
                if (bankFlag) conc = conc * col.bankConc + col.bankSource;
                if (!(conc >= 0.0)) conc = 0.0;  // NaN or negative: nothing to carry
                if (conc > F256) markOptionActed(OptionEffect::ConcentrationCap256);
                Bconc[size][b] = std::min(conc, F256);
            }

            if (F84 == 9 || F84 == 11) {
                double tauRef50 = H * K * col.d50 * (s - 1.0) * 1000.0 * 9.81;
                if (cohesionFlag) tauRef50 += 21.3 * cohesionC;
                const double c50 = col.speed * s * 0.05 * 1000.0 * r2 * std::sqrt(col.d50 / ((s - 1.0) * 9.81)) *
                                   std::pow(tau / tauRef50, 1.5) / (2.0 * s * 1000.0 * Ckdist[c]);
                double total = 0.0;
                for (int size = 1; size <= n; ++size) total += Bconc[size][b] * col.fractions[size];
                // One factor for all sizes brings the fraction-weighted total to the value for d50
                // and keeps the proportions between the sizes. It is limited to 10, which also
                // covers a total near zero.
                const double factor = std::min(10.0, c50 / (total + 1e-20));
                // The rescaled values obey the same upper limit as the others.
                for (int size = 1; size <= n; ++size) {
                    const double v = Bconc[size][b] * factor;
                    if (v > F256) markOptionActed(OptionEffect::ConcentrationCap256);
                    Bconc[size][b] = v >= 0.0 ? std::min(v, F256) : 0.0;
                }
            }

            // Divided by all sizes, so those below their critical shear count as zero.
            double delta = bedFormHeight(col, col.stageSum / n);
            if (F103 == 2) {
                double carried = 0.0;
                for (int size = 1; size <= n; ++size) carried += Bconc[size][b] * col.fractions[size];
                const double denominator = delta * 7.3 * 0.5 * h;
                const double rho =
                    denominator > 0.0 ? std::min(1.0, 2.0 * Ckdist[c] * col.speed * F17 / denominator * carried) : 1.0;
                // Moves from the old height towards the new one by the share `rho`: from 0.1
                // towards 0.3 with rho = 0.25 gives 0.15. With rho = 1 the new height is taken at
                // once.
                delta = delta - (delta - delta0) * (1.0 - rho);
            }
            BbedformHeight[b] = delta;

            double ks = 0.0;
            // When no roughness option applies, the stored value stays as it was.
            if (bedRoughness(col, delta, ks)) Broughness[b] = ks;
        }
    }
    // Runs after the loop because each mean needs the new roughness of its neighbours.
    if (F90 > 1) smoothRoughness();
    return 0;
}
