// The classic total-load and bed-load formulas as alternatives to the default
// bed concentration. Each formula gives a transport rate per unit width; the
// rate becomes the equilibrium bed concentration Bconc by dividing it by the
// water flux that a unit concentration at the bed would carry through the
// column along a Rouse profile (the bed-load formula of Einstein by the flux
// of the bed cell alone, since bed load moves in the bed cell only).
#include "engine/sediment/transport_formulas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/sediment/bed_concentration.h"
#include "engine/sediment/option_effects.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

constexpr double Nu = 1e-6;  // kinematic viscosity of water, m2/s
constexpr double Kappa = 0.4;
constexpr double G = 9.81;
constexpr double RhoG = 9810.0;
// Fluxes below these carry nothing: the column's profile flux, and for
// Einstein's bed load the flux of the bed cell (a stagnant bed cell).
constexpr double NoColumnFlux = 1e-10;
constexpr double StagnantFlux = 1e-20;
// Shen and Hung's regression is a cubic whose terms cancel to a few units out
// of 1e5: its coefficients are needed in full, since rounding them to one
// decimal shifts log C by about 0.07 (some 15 % in C).
constexpr double ShenHung[4] = {-107404.45938164, 324214.74734085, -326309.58908739, 109503.87232539};
constexpr double ShenHungExponent = 0.00750189;
constexpr double FeetPerMetre = 1.0 / 0.3048;

double horizontalSpeed(int c) { return std::hypot(Cxvel[c], Cyvel[c]); }

// What the sizes of one bed column share.
struct FlowColumn {
    int b = 0, c = 0;
    double h = 0.0;      // water depth, m
    double U = 0.0;      // depth-mean horizontal speed, m/s
    double tau = 0.0;    // bed shear, N/m2 (reduced to the grain part by F 90 4 and 5)
    double ustar = 0.0;  // shear velocity of the unreduced bed shear, m/s
    double slope = 0.0;  // energy slope
};

// The water flux per unit width that a unit concentration at the bed cell
// carries through the column when the concentration follows a Rouse profile
// with reference level at the bed cell's centre.
double unitConcentrationFlux(const FlowColumn& col, double fallVelocity) {
    const double zb = Ckdist[col.c];
    const double rouse = fallVelocity / (Kappa * col.ustar);
    const double reference = zb / (col.h - zb);
    double z = 0.0, flux = 0.0;
    for (int k = col.c; k > 0; k = Ccellt[k]) {
        z += Ckdist[k];  // the centre of cell k
        const double profile = std::pow(((col.h - z) / z) * reference, rouse);
        z += Ckdist[k];  // its top
        flux += horizontalSpeed(k) * 2.0 * profile * Ckdist[k];
    }
    return flux;
}

// --- The formulas: transport rate of solids per unit width, m2/s -----------
// s is the relative density, d the grain diameter (m), w its fall velocity
// (m/s) and theta the Shields number of the bed shear.

double engelundHansen(const FlowColumn& col, double s, double d, double theta) {
    return 0.05 * col.U * col.U * std::sqrt(d / ((s - 1.0) * G)) * std::pow(theta, 1.5);
}

// A concentration by weight in parts per million, as the regression formulas
// give it, carried by the whole column's discharge.
double rateOfWeightConcentration(const FlowColumn& col, double s, double ppm) { return ppm * 1e-6 * col.U * col.h / s; }

double ackersWhite(const FlowColumn& col, double s, double d) {
    const double grainNumber = d * std::cbrt((s - 1.0) * G / (Nu * Nu));
    const AckersWhiteCoefficients k = ackersWhiteCoefficients(grainNumber);
    if (grainNumber < 1.0) zlog("Ackers/White formula not valid for this situation\n");
    const double mobility = std::pow(col.ustar, k.n) / std::sqrt(G * d * (s - 1.0)) *
                            std::pow(col.U / (std::sqrt(32.0) * std::log10(10.0 * col.h / d)), 1.0 - k.n);
    const double excess = mobility / k.A - 1.0;
    if (!(excess >= 0.0)) return 0.0;
    const double weightFraction = k.C * std::pow(excess, k.m) * s * d * std::pow(col.U / col.ustar, k.n) / col.h;
    return rateOfWeightConcentration(col, s, weightFraction * 1e6);
}

double shenHung(const FlowColumn& col, double s, double w) {
    const double x = FeetPerMetre * col.U * std::pow(col.slope, 0.57) / std::pow(FeetPerMetre * w, 0.32);
    const double Y = std::pow(x, ShenHungExponent);
    const double logC = ShenHung[0] + Y * (ShenHung[1] + Y * (ShenHung[2] + Y * ShenHung[3]));
    return rateOfWeightConcentration(col, s, std::pow(10.0, logC));
}

// Yang's stream-power formula for sand. Below the critical velocity there is
// no transport, and so neither where the critical-velocity curve of the
// smooth regime has passed its pole (grain Reynolds number at or below
// 10^0.06), where it would give a negative critical velocity.
double yang(const FlowColumn& col, double s, double d, double w) {
    const double reynolds = d * col.ustar / Nu;
    const double pole = std::log10(reynolds) - 0.06;
    if (reynolds < 70.0 && !(pole > 0.0)) return 0.0;
    const double critical = reynolds < 70.0 ? (2.5 / pole + 0.66) * w : 2.05 * w;
    if (!(col.U > critical)) return 0.0;
    const double a = std::log10(w * d / Nu);
    const double b = std::log10(col.ustar / w);
    const double c = std::log10((col.U - critical) * col.slope / w);
    const double logC = 5.435 - 0.286 * a - 0.457 * b + (1.799 - 0.409 * a - 0.314 * b) * c;
    return rateOfWeightConcentration(col, s, std::pow(10.0, logC));
}

// Einstein and Brown's bed load with Rubey's fall-velocity factor F1.
double einsteinBrown(double s, double d, double theta) {
    const double scale = std::sqrt((s - 1.0) * G * d * d * d);
    const double viscous = 36.0 * Nu * Nu / ((s - 1.0) * G * d * d * d);
    const double F1 = std::sqrt(2.0 / 3.0 + viscous) - std::sqrt(viscous);
    return 40.0 * F1 * theta * theta * theta * scale;
}

// Meyer-Peter and Mueller's bed load; `excess` is the bed shear above the
// critical one, N/m2.
double meyerPeterMueller(double s, double d, double excess) {
    if (!(excess > 0.0)) return 0.0;
    const double thetaExcess = excess / ((s - 1.0) * RhoG * d);
    return 8.0 * std::sqrt((s - 1.0) * G * d * d * d) * std::pow(thetaExcess, 1.5);
}

bool hasFormula(char letter) {
    return letter == 'A' || letter == 'E' || letter == 'I' || letter == 'M' || letter == 'S' || letter == 'Y';
}

// Bed-form height from the mean transport stage, limited by the sediment in
// the top layers and by the depth.
double bedFormHeight(double h, double dm, double meanStage, double layers) {
    double delta = 0.0;
    if (meanStage <= 25.0)
        delta = 0.11 * h * std::pow(dm / h, 0.3) * (1.0 - std::exp(-0.5 * meanStage)) * (25.0 - meanStage);
    return std::min({delta, 0.5 * layers, 3.0 * h});
}

// Bed roughness by F 90 and F 103: grain roughness (F 90 = 2) or grain and
// bed forms (F 90 = 3..6) where the bed holds more than d90; a bed nearly
// bare of sediment keeps the fixed roughness F 16 (at least F 398 times what
// is left unless F 103 = 1). False leaves the roughness as it is.
bool bedRoughness(double h, double d90, double delta, double layers, double& ks) {
    double covered;
    if (F90 == 2)
        covered = F398 * d90;
    else if (F90 >= 3 && F90 <= 6)
        covered = 1.1 * delta * (1.0 - std::exp(-25.0 * delta / (7.3 * h))) + F398 * d90;
    else
        return false;
    const bool bare = layers <= d90;
    switch (F103) {
        case 0: ks = bare ? std::max(F16, F398 * layers) : covered; return true;
        case 1: ks = bare ? F16 : covered; return true;
        default: return false;
    }
}

}  // namespace

AckersWhiteCoefficients ackersWhiteCoefficients(double grainNumber) {
    if (grainNumber > 60.0) return {0.0, 0.17, 1.5, 0.025};
    const double x = std::log10(grainNumber);
    AckersWhiteCoefficients k;
    k.n = grainNumber < 1.0 ? 1.0 : 1.0 - 0.56 * x;
    k.A = 0.23 / std::sqrt(grainNumber) + 0.14;
    k.m = 9.66 / grainNumber + 1.34;
    k.C = std::pow(10.0, 2.86 * x - x * x - 3.53);
    return k;
}

void transportFormulas() {
    const int n = F79_2;
    const char formula = F10;
    if (!Bconc || !BSedDistrib || !Bcell || n < 1 || !hasFormula(formula)) return;
    const double s = F11;
    const double* D = S_3;
    std::vector<double> fractions(n + 1, 0.0);

    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int c = Bcell[b];
        if (c <= 0) continue;
        const int L = F134 == 2 ? 1 : BlayerTop[b];

        FlowColumn col;
        col.b = b;
        col.c = c;
        double kdistSum = 0.0, speedSum = 0.0;
        for (int k = c; k > 0; k = Ccellt[k]) {
            kdistSum += Ckdist[k];
            speedSum += horizontalSpeed(k) * Ckdist[k];
        }
        col.h = 2.0 * kdistSum;
        col.U = kdistSum > 0.0 ? speedSum / kdistSum : 0.0;
        col.tau = 300.0 * Ckinen[c] + 1e-20;
        col.ustar = std::sqrt(0.001 * col.tau);
        col.slope = col.tau / (RhoG * col.h + 1e-20);

        for (int k = 1; k <= n; ++k) fractions[k] = BSedDistrib[L][k][b];
        const double d90 = grainDiameterAt(0.9, fractions.data(), D, n);
        Bd90[b] = d90;
        if (F90 == 4 || F90 == 5) col.tau *= std::pow(std::min(1.0, 3.0 * d90 / Croughness[c]), 0.25);

        double stageSum = 0.0;
        for (int size = 1; size <= n; ++size) {
            const double d = D[size], w = S_4[size];
            const double thetaC = F11_2 > 0.0 ? F11_2 : shieldsParameter(col.ustar * d / Nu, 0);
            const double tauc = thetaC * (s - 1.0) * RhoG * d + 1e-20;
            const double excess = col.tau - tauc;
            stageSum += std::max(excess / tauc, 0.0);

            const double flux = unitConcentrationFlux(col, w);
            double conc = 0.0;
            if (flux >= NoColumnFlux) {
                const double theta = col.tau / ((s - 1.0) * RhoG * d);
                switch (formula) {
                    case 'E': {
                        const double rate = engelundHansen(col, s, d, theta);
                        conc = rate / flux;
                        if (conc > 2.65) {
                            zlog("Error Engelund Bconc(%d,%d) = %e\n", size, b, conc);
                            zlog("  engelund,konc,eqshear = %e %e %e\n", rate, flux, tauc);
                            zlog("  velocity,slope,partfroude = %e %e %e\n", col.U, col.slope, theta);
                        }
                        break;
                    }
                    case 'A': conc = ackersWhite(col, s, d) / flux; break;
                    case 'S': conc = shenHung(col, s, w) / flux; break;
                    case 'Y': conc = yang(col, s, d, w) / flux; break;
                    case 'I': {
                        const double bedFlux = 2.0 * Ckdist[c] * horizontalSpeed(c);
                        conc = bedFlux > StagnantFlux ? einsteinBrown(s, d, theta) / bedFlux : 0.0;
                        break;
                    }
                    default: conc = meyerPeterMueller(s, d, excess) / flux; break;
                }
            }
            // Every formula obeys the same upper limit as the default one.
            if (conc > F256) markOptionActed(OptionEffect::ConcentrationCap256);
            Bconc[size][b] = conc >= 0.0 ? std::min(conc, F256) : 0.0;
        }

        double dm = 0.0;
        for (int k = 1; k <= n; ++k) dm += D[k] * fractions[k];
        const double layers = BSedDistrib[L][0][b] + BSedDistrib[0][0][b];
        const double delta = bedFormHeight(col.h, dm, stageSum / n, layers);
        BbedformHeight[b] = delta;
        double ks = 0.0;
        if (bedRoughness(col.h, d90, delta, layers, ks)) Broughness[b] = ks;
    }
}
