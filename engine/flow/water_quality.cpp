// The light-dependent and kinetic processes of the Q data sets: growth
// limited by light and nutrients, losses, cell states that follow the light,
// buoyant rise and Stokes settling, light-seeking migration and a scalar
// fixed to the local light.
#include <algorithm>
#include <cmath>

#include "engine/flow/pressure_correction.h"
#include "engine/flow/scalar_step.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_q.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/timei_arrays.h"
#include "engine/state/water_flow.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool validScalar(int x) { return x >= 0 && x < F50 && x < ScalarNameCount; }
// A scalar number that is out of range, or a scalar without an array, reads as 0. The cases below
// can therefore look up all their partners without testing them first.
double conc(int x, int c) { return validScalar(x) && Ccomp && Ccomp[x] ? Ccomp[x][c] : 0.0; }
double topArea(int c) {
    const int f = Csurft[c];
    return f >= 1 && f <= NoSurfaces ? Farea[f] : 0.0;
}

double michaelis(double x, double k) { return x / (k + x); }
// The upper limit is applied last, so hi wins if lo is greater than hi. A NaN passes through and
// is left for the finiteness tests further on.
double bounded(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }
// Saturation of a light I, or of a scalar in its place, with constant k.
double saturation(double x, double k) { return 1.0 - std::exp(-x / (k + 1e-30)); }

// Scalar 0 is read as the temperature. The factor is 1 at 20 degrees; theta = 1.08 at 22 degrees
// gives 1.08^2 = 1.166.
double temperatureFactor(double theta, int c) { return F67 == 1 ? std::pow(theta, conc(0, c) - 20.0) : 1.0; }

// Kinematic viscosity of water at t degrees for the Stokes velocities.
double stokesViscosity(double t) { return std::exp(0.55234 - 0.026668 * t) * 1e-6; }

// Depth of the cell centre below the top of its column: half the cell's own
// height plus the full heights of the cells above it.
double depthBelowTop(int c) {
    // With half heights of 0.1 in this cell and in two cells above it, the depth is 0.1 + 0.2 +
    // 0.2 = 0.5.
    double z = Ckdist[c];
    int above = Ccellt[c];
    // The guard ends the walk after NoCells steps, so links that form a ring cannot hang the run.
    for (int guard = 0; isCell(above) && guard < NoCells; ++guard) {
        z += 2.0 * Ckdist[above];
        above = Ccellt[above];
    }
    return z;
}

// The irradiance at the water surface now: the "timei" series at the
// current time; one row is a constant; without the series the light is 0.
double surfaceIrradiance() {
    if (TimeiIrradiance && TimeiCount == 1) return TimeiIrradiance[0];
    // The weight w belongs to the earlier row: with w = 0.25, rows of 100 and 200 give 25 + 150 =
    // 175.
    int row = 0;
    double w = 0.0;
    if (TimeiIrradiance && TimeiCount >= 2 && timeiInterpolation(stimet(), row, w))
        return w * TimeiIrradiance[row - 1] + (1.0 - w) * TimeiIrradiance[row];
    zlogOnce("no irradiance series",
             "Warning: no irradiance series in \"timei\": the light processes of the Q data sets take a "
             "surface irradiance of 0\n");
    return 0.0;
}

double localIrradiance(double i0, double extinction, int c) {
    // The cap at 1 keeps a negative extinction from making the light stronger than at the surface.
    // An extinction of 0.5 at depth 2 leaves exp(-1) = 0.37 of i0.
    return std::max(i0 * std::min(std::exp(-extinction * depthBelowTop(c)), 1.0), 0.0);
}

// Terms add up over the records of a scalar. A NaN or infinite term is dropped, because it would
// spoil the cell's source for good.
void addFinite(int c, double term) {
    if (std::isfinite(term)) Csource[c] += term;
}

// One inner iteration's share of the exponential change of `amount` by
// `rate` per day; in a steady case its limit for a vanishing time step.
double dayRateTerm(double rate, double amount, int c) {
    const double n = std::max(F33_2, 1);
    const double mass = Cvol[c] * 1000.0;
    // expm1 stays accurate for the very small exponents of short steps, where exp(x) - 1 would
    // lose digits. Dividing by F17 turns the change over the step into a source per second.
    if (F17 > 1e-8) return std::expm1(rate * ScalarRatePerDay * F17 / n) * amount * mass / F17;
    return rate * ScalarRatePerDay / n * amount * mass;
}

// The relaxation towards `target` with time constant tau: a share
// min(dt / tau, 1) of the difference per time step, or the rate 1 / tau in a
// steady case.
void relax(int c, double target, double tau) {
    const double mass = Cvol[c] * 1000.0;
    const double cs = conc(Equation - 8, c);
    if (F17 > 1e-8) {
        // The cap stops the value from overshooting the target when the step is longer than tau:
        // F17 = 10 with tau = 40 takes a quarter of the difference, with tau = 5 all of it. A tau
        // of 0 or less also takes all of it.
        const double a = tau > 0.0 ? std::min(F17 / tau, 1.0) : 1.0;
        addFinite(c, (target - cs) * a * mass / F17);
    } else if (tau > 0.0) {
        addFinite(c, (target - cs) * mass / tau);
    }
}

// The huge coefficient outweighs the ordinary terms of the cell's equation, so its solution is
// value * 1e30 / 1e30. Cap and Csource are overwritten, which discards what earlier records added
// to the source; ordinary terms added later are too small to count. A non-finite value leaves the
// equation as it was.
void fix(int c, double value) {
    if (!std::isfinite(value)) return;
    Cap[c] = 1e30;
    Csource[c] = value * 1e30;
}

void moveWithVelocity(int c, double w) {
    // A negative concentration counts as 0, as it would otherwise turn the direction of the
    // transfer round.
    const double d = w * topArea(c) * 1000.0 * std::max(conc(Equation - 8, c), 0.0);
    if (std::isfinite(d)) transferVertically(c, d);
}

// One record over all cells.
void apply(const QRecord& r, double i0) {
    // The caller passes only records whose k is Equation - 8, so cs here is the same value that
    // relax and moveWithVelocity look up for themselves.
    const int s = r.k;
    const double* p = r.values;
    const double dt = F17;
    for (int c = 1; c <= NoCells; ++c) {
        const double cs = conc(s, c), c1 = conc(r.ints[0], c), c2 = conc(r.ints[1], c), c3 = conc(r.ints[2], c);
        // The concentration in the cell itself stands for all the water above it when the light is
        // attenuated.
        const double ownExtinction = p[0] * cs + p[1];
        const double otherExtinction = p[0] * c1 + p[1];
        switch (r.n) {
            case 152: {
                const double i = localIrradiance(i0, p[0], c);
                addFinite(c, dayRateTerm(bounded(p[1] * saturation(i, p[2]), p[3], p[4]), cs, c));
                break;
            }
            case 162: {
                const double i = localIrradiance(i0, otherExtinction, c);
                addFinite(c, dayRateTerm(bounded(p[2] * saturation(i, p[3]), p[4], p[5]), cs, c));
                break;
            }
            case 42: {
                const double i = localIrradiance(i0, ownExtinction, c);
                addFinite(c, dayRateTerm(p[2] * saturation(i, p[3]), cs, c));
                break;
            }
            case 6100: {
                // The clamp keeps the loop below within ints[1] to ints[5] and p[0] to p[9]. Here
                // ints[0] is a count and not a scalar, so c1 has no meaning in this case.
                const int absorbers = std::clamp(r.ints[0], 0, 5);
                const double z = depthBelowTop(c);
                double light = 1.0;
                for (int m = 1; m <= absorbers; ++m)
                    light = std::min(light * std::exp(-(p[2 * m - 2] * conc(r.ints[m], c) + p[2 * m - 1]) * z), 1.0);
                const double value = std::max(i0 * light, 0.0);
                if (std::isfinite(value)) {
                    // Added, not set as in fix: two such records on one scalar give the mean of
                    // their values, 20 and 40 becoming 60e30 / 2e30 = 30.
                    Cap[c] += 1e30;
                    Csource[c] += value * 1e30;
                }
                break;
            }
            case 281: {
                const double i = localIrradiance(i0, ownExtinction, c);
                // The scarcest resource alone sets the rate: limits of 1.2, 0.8 and 1.5 give 0.8
                // before the temperature factor.
                const double rate = std::min({p[2] * saturation(i, p[3]), p[4] * michaelis(c1, p[5]),
                                              p[4] * michaelis(c2, p[6])}) *
                                    temperatureFactor(p[7], c);
                addFinite(c, dayRateTerm(rate, cs, c));
                break;
            }
            case 361: {
                // Scalar c1 takes the place of the light, so this case needs no surface
                // irradiance.
                const double rate = std::min({p[0] * saturation(c1, p[1]), p[2] * michaelis(c2, p[3]),
                                              p[2] * michaelis(c3, p[4])}) *
                                    temperatureFactor(p[5], c);
                addFinite(c, dayRateTerm(rate, cs, c));
                break;
            }
            case 252: {
                const double rate = std::min(p[0] * saturation(c1, p[1]), p[2] * michaelis(c2, p[3])) *
                                    temperatureFactor(p[4], c);
                addFinite(c, dayRateTerm(rate, cs, c));
                break;
            }
            case 291: {
                // The counterpart of case 281 for a scalar that is used up: cs stands in the first
                // nutrient limit, and c1 shades the light.
                const double i = localIrradiance(i0, otherExtinction, c);
                const double rate = std::min({p[2] * saturation(i, p[3]), p[4] * michaelis(cs, p[5]),
                                              p[4] * michaelis(c2, p[6])}) *
                                    temperatureFactor(p[7], c);
                addFinite(c, -dayRateTerm(rate * p[8], cs, c));
                break;
            }
            case 371: {
                const double rate = std::min({p[0] * saturation(c1, p[1]), p[2] * michaelis(cs, p[3]),
                                              p[2] * michaelis(c2, p[4])}) *
                                    temperatureFactor(p[5], c);
                addFinite(c, -dayRateTerm(rate * p[6], cs, c));
                break;
            }
            case 261: {
                const double rate = std::min(p[0] * saturation(c1, p[1]), p[2] * michaelis(cs, p[3])) *
                                    temperatureFactor(p[4], c);
                addFinite(c, -dayRateTerm(rate * p[5], cs, c));
                break;
            }
            case 121:
                // A production of C_i1 * C_s per day; no temperature factor
                // (its line carries no coefficient for one).
                addFinite(c, dayRateTerm(p[0] * c1 * cs, 1.0, c));
                break;
            case 272: {
                const double i = localIrradiance(i0, otherExtinction, c);
                // The 1e-30 avoids 0 / 0 when p[4] and c2 are both 0. The lower bound p[5] comes
                // after the minimum, so it holds even without light or nutrient.
                const double rate = bounded(std::min(p[2] * saturation(i, p[3]), c2 / (p[4] + c2 + 1e-30)), p[5], p[6]);
                addFinite(c, dayRateTerm(rate, cs, c));
                break;
            }
            case 151: {
                const double i = localIrradiance(i0, p[0], c);
                // An explicit step from cs, then held by fix: 1.0 with a net rate of 0.01 over 10
                // s becomes 1.1, and a rate of 0.1 stops at 1.5.
                fix(c, bounded(cs + dt * (p[1] * i / (p[4] + i + 1e-30) - p[2] * i - p[3]), 0.7, 1.5));
                break;
            }
            case 161: {
                const double i = localIrradiance(i0, otherExtinction, c);
                fix(c, bounded(cs + dt * (p[2] * i / (p[5] + i + 1e-30) - p[3] * i - p[4]), 0.7, 1.5));
                break;
            }
            case 282: {
                const double i = localIrradiance(i0, otherExtinction, c);
                fix(c, bounded(cs + dt * (p[2] * i / (p[5] + i + 1e-30) - p[3] * c2 - p[4]), p[6], p[7]));
                break;
            }
            case 132: {
                const double i = localIrradiance(i0, otherExtinction, c);
                // With dt = 10 and p[2] = 40 the share is 0.25, so a cell at 60 under a light of
                // 100 is fixed to 70.
                const double a = p[2] > 0.0 ? std::min(dt / p[2], 1.0) : 1.0;
                fix(c, i * a + cs * (1.0 - a));
                break;
            }
            // The same target as case 132, but as a source term, so the exchange with neighbouring
            // cells still counts.
            case 133: relax(c, localIrradiance(i0, otherExtinction, c), p[2]); break;
            case 113: relax(c, c1, p[0]); break;
            case 81: {
                const double i = localIrradiance(i0, ownExtinction, c);
                // This density only sets the velocity and is not stored. Below 1 it gives a
                // positive velocity, above 1 a negative one.
                const double rho = bounded(cs + dt * (p[2] * i / (p[5] + i + 1e-30) - p[3] * i - p[4]), 0.7, 1.5);
                const double nu = F67 == 1 ? stokesViscosity(conc(0, c)) : 1e-6;
                moveWithVelocity(c, p[6] * p[6] / p[7] * (1.0 - rho) * 0.545 / nu);
                break;
            }
            case 221:
                moveWithVelocity(c, p[0] * p[0] / p[1] * (1.0 - c1) * 0.545 / stokesViscosity(c2));
                break;
            case 131: {
                // One full cell height per time step, so that nothing crosses more than one cell:
                // a half height of 0.1 and dt = 10 allow 0.02. With dt = 0 the limit becomes
                // practically infinite.
                const double limit = 2.0 * Ckdist[c] / (dt + 1e-30);
                const double w = p[0] * p[0] / p[1] * (1.0 - c1) * 0.545 / stokesViscosity(p[2]);
                moveWithVelocity(c, bounded(w, -limit, limit));
                break;
            }
            case 51: {
                const double i = localIrradiance(i0, ownExtinction, c);
                // Full speed p[3] is reached once the light is p[4] away from p[2]. With p[2] = 50
                // and p[4] = 20, a light of 40 gives half speed and 100 gives full speed the other
                // way.
                moveWithVelocity(c, p[3] * bounded((p[2] - i) / p[4], -1.0, 1.0));
                break;
            }
            default: break;
        }
    }
}

// This list must match the cases of apply that use i0: one left out would be computed with a light
// of 0. The other codes skip the lookup and its warning.
bool usesLight(int code) {
    switch (code) {
        case 42: case 51: case 81: case 132: case 133: case 151: case 152: case 161: case 162: case 272:
        case 281: case 282: case 291: case 6100:
            return true;
        default: return false;
    }
}

}  // namespace

void waterQualityGrowth() {
    // Records run in this order of codes, not in the order they are stored, and the order matters
    // because fix discards the sources added before it. A code missing here never runs, even if
    // apply has a case for it.
    static constexpr int Order[] = {152, 162, 81, 42, 6100, 281, 361, 252, 291, 371, 261,
                                    121, 272, 151, 161, 282, 132, 133, 113, 221, 131, 51};
    const int s = Equation - 8;
    if (!validScalar(s) || !Cap || !Csource) return;
    for (int code : Order)
        for (int q = 0; q < NoQRecords; ++q) {
            const QRecord& r = QRecords[q];
            if (r.k != s || r.n != code) continue;
            apply(r, usesLight(code) ? surfaceIrradiance() : 0.0);
        }
}
