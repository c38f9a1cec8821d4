// How strongly a neighbour column pulls on a column's water level, and the
// bounded level differences the surface equations are built from.
#include <algorithm>
#include <cmath>

#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/surface_state.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

// Bounds a slope to plus or minus F246_4, which must not be negative, as std::clamp needs its
// lower bound at or below the upper.
double clampSlope(double s) { return std::clamp(s, -F246_4, F246_4); }

// Flow away from the neighbour (a < 0) in supercritical flow: the upstream
// neighbour controls.
double awayTerm(double a) { return a > -0.2 ? 5.0 * a * a : -a; }
// Flow towards the neighbour (a > 0) in subcritical flow: the downstream one.
double towardsTerm(double a) { return a < 0.1 ? 10.0 * a * a : a; }

double builtInWeight(double a, double F) {
    // Here the pull of supercritical flow grows from 0 at F = 1 to its full value at F = 2, and
    // that of subcritical flow rises from F = 0.75 down to four times at rest. With a = 0.5 and F
    // = 0.5 the weight is 0.5 * 2 + 0.03 = 1.03.
    if (F36 == 7) {
        if (F > 1.0 && a < 0.0) return F < 2.0 ? awayTerm(a) * (F - 1.0) : awayTerm(a);
        if (F < 1.0 && a > 0.0) {
            double d = towardsTerm(a);
            if (F < 0.75) d *= 4.0 - 4.0 * F;
            return d + 0.03;
        }
        return 0.0;
    }
    if (F > 1.0 && a < 0.0) return awayTerm(a) * F;
    // A column at rest has F = 0; the guard keeps the weight finite.
    if (F < 1.0 && a > 0.0) return towardsTerm(a) / (F + 1e-20) + 0.03;
    // F = 1 exactly, or a sign of a that does not fit the regime, gives no pull.
    return 0.0;
}

double tableWeight(double a, double F, double c) {
    // A smooth switch on the sign of a: near 1 for a well below 0, 0.5 at a = 0, near 0 above.
    const double t = (1.0 + std::tanh(-20.0 * a)) * 0.5;
    const double d1 = std::clamp(10.0 * (F - 0.2), 0.0, 10.0);
    const double d2 = std::clamp(100.0 * (F - 1.0), 0.0, 100.0);
    // 1 wherever a <= 0 or F <= 1, falling to 0 once a >= 0.2 and F >= 1.2; a = 0.1 with F = 1.1
    // gives 0.5.
    const double w19 = std::clamp(5.0 * std::max(0.2 - a, 1.2 - F), 0.0, 1.0);
    switch (F278) {
        case 1: return std::max((1.0 - F) * a, 0.0);
        case 2: {
            const double x = (1.0 - F) * a;
            return x > 0.0 ? x + 0.1 : 0.1;
        }
        case 3: return std::max((1.3 - F) * a, 0.0);
        case 4: return std::max((2.0 - F) * a, 0.0);
        case 5:
        case 9: return 1.0;
        case 6: return a < -0.1 ? 0.0 : 1.0;
        case 7:
            if (a > -0.1 && F < 2.0) return std::min(2.0 - F, 1.0);
            if (a < -0.5 && F > 2.0) return a * a * (F - 1.0);
            return 0.0;
        case 8: return (F > 1.0 && a < 0.0) || (F < 1.0 && a > 0.0) ? 1.0 : 0.0;
        case 10: return std::max(a, 0.0) + d1;
        case 11: return std::max(a, 0.0) + d1 + std::max(-a, 0.0) * d2;
        case 12: return F > 1.0 && a < 0.0 ? 0.0 : std::max(a, 0.0) + d1;
        case 13:
            if (F > 0.9 && F < 1.1 && a > 0.0) return std::max(t, 5.0 * (1.1 - F));
            if (F < 0.9 && a > 0.0) return std::max(t, 1.0 / (F + 0.1));
            return t;
        case 14: return std::max(t, 1.0 / (F + 0.1));
        case 15: {
            // F351_2 is the Froude number at which the ramp, starting from 1 just above F = 1,
            // reaches 0.
            const double m = F351_2;
            if (F > 1.0 && F < m && a > 0.0) return std::max(t, (m - F) / (m - 1.0 + 1e-8));
            if (F < 1.0 && a > 0.0) return std::max(t, 1.1 / (F + 0.1));
            return t;
        }
        case 16:
        case 18: {
            const double tt = F278 == 18 ? (1.0 + std::tanh(10.0 * (-a - 0.1))) * 0.5 : t;
            if (F > 1.0 && F < 1.1 && a > 0.0) return std::max(tt, 10.0 * (1.1 - F));
            if (F < 1.0 && a > 0.0) return std::max(tt, 1.1 / (F + 0.1));
            return tt;
        }
        case 17: return F < 1.0 && a > 0.0 ? std::max(t, 1.1 / (F + 0.1)) : t;
        case 19: return w19;
        case 20:
            // The last factor fades the subcritical pull in from 0 at a = -0.1 to full at a = 0.1.
            if (F < 1.0 && a > -0.1) return std::max(w19, 1.1 / (F + 0.1) * std::min(1.0, 5.0 * (a + 0.1)));
            return w19;
        case 21: return std::max(a, 0.0);
        default: return c;  // the control reader refuses values above 21
    }
}

double levelDifference(int g, int n) { return cellTop(g) - cellTop(n); }

}  // namespace

double computeFroudeWeight(double a, double F, double c) {
    double w;
    if (F278 == 0)
        w = builtInWeight(a, F);
    else if (F36 == 0)
        w = c;
    else
        w = tableWeight(a, F, c);
    // Both offsets come after the choice, so they also lift a weight of 0.
    if (F154 == 5) w += F154_2;
    return w + F406;
}

// Turns the pressure difference into a level difference of at most F246_4 * K. With 981 Pa over K
// = 10 the slope is 0.01 and the result 0.1; K = 0 gives 0.
double limitedPressureSlope(int n, int g, double K) {
    return clampSlope((Pres[g] - Pres[n]) / (9810.0 * K + 1e-20)) * K;
}

// The change still to be made: the bounded difference the pressures ask for, less the one the cell
// tops already have.
double limitedLevelDifference(int n, int g, double K) {
    double slope = (Pres[g] - Pres[n]) / (9810.0 * K + 1e-20);
    // Relaxed before the clamp, so the bound applies to the reduced slope.
    if (F477 > 2) slope *= SurfaceRelaxation;
    return clampSlope(slope) * K - levelDifference(g, n);
}

double manningFaceFlux(int c1, int c2, int f, double sign, double K, double M) {
    const double area = (Farea[Csurft[c2]] + Farea[Csurft[c1]]) * 0.5;
    const double q = 0.001 * Fflux[f] / (area + 1e-20);
    const double h = Ckdist[c2] + Ckdist[c1];
    // Manning's friction slope; fabs(q) * q keeps the flow direction, which sign turns to the c1
    // to c2 sense of the level difference.
    const double slope = std::fabs(q) * q / (M * M * std::pow(h, 1.33333) + 1e-20) * sign;
    return clampSlope(slope) * K - levelDifference(c2, c1);
}
