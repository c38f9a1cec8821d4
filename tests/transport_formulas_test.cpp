// The classic transport formulas (F 10 A, E, I, M, S, Y): each formula's
// bed concentration times the unit-concentration flux of the column is the
// rate per unit width that the published formula gives, worked out here by
// hand; the stagnant and out-of-range columns give nothing instead of
// stopping the run or growing without bound; every result obeys F 256; and
// the bed-form height and roughness of a column follow from its transport
// stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/sediment/sediment.h"
#include "engine/sediment/transport_formulas.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_bed.h"

namespace {

constexpr double Rho = 1000.0, G = 9.81, Nu = 1e-6, Kappa = 0.4;

// One column of water `depth` deep in `levels` equal cells over a bed of one
// size: the column (2, 2) of a one-column box.
SedimentBedShape oneColumn(double depth, int levels) {
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{1, 1}};
    shape.grid.cellsPerColumn = levels;
    shape.grid.water = depth;
    return shape;
}

// The flow and the grain of a case, as the hand computation sees them.
struct Flow {
    double U, h, tau;
    int levels;
    double ustar() const { return std::sqrt(tau / Rho); }
    double slope() const { return tau / (Rho * G * h); }
    double cellHeight() const { return h / levels; }
};
struct Grain {
    double d, w, s;
    double shields;  // > 0: constant critical Shields number; otherwise the Shields curve
};

// The fitted Shields curve of the grain Reynolds number.
double shieldsCurve(double re) {
    if (re > 500.0) return 0.0624927;
    if (re < 0.2) return 0.6;
    const double x = std::log10(re);
    return std::pow(10.0, -0.99863612 - 0.92539586 * x + 0.54283631 * x * x - 0.084544063 * x * x * x);
}
double criticalShields(const Flow& f, const Grain& g) {
    return g.shields > 0.0 ? g.shields : shieldsCurve(f.ustar() * g.d / Nu);
}
double shieldsNumber(const Flow& f, const Grain& g) { return f.tau / ((g.s - 1.0) * Rho * G * g.d); }

// The water flux per unit width of a unit concentration at the bed cell's
// centre a, spread by the Rouse profile c/ca = [((h - z)/z) (a/(h - a))]^Z
// with Z = w / (kappa u*) over the cells of the column, each cell carrying the
// concentration at its centre.
double rouseFlux(const Flow& f, double w) {
    const double dz = f.cellHeight(), a = 0.5 * dz;
    const double Z = w / (Kappa * f.ustar());
    double q = 0.0;
    for (int level = 1; level <= f.levels; ++level) {
        const double z = (level - 0.5) * dz;
        q += f.U * dz * std::pow(((f.h - z) / z) * (a / (f.h - a)), Z);
    }
    return q;
}

// --- The published formulas: rate of solids per unit width, m2/s -------------

// Engelund and Hansen (1967): q = 0.05 U^2 sqrt(d / ((s - 1) g)) theta^1.5.
double engelundHansen(const Flow& f, const Grain& g) {
    return 0.05 * f.U * f.U * std::sqrt(g.d / ((g.s - 1.0) * G)) * std::pow(shieldsNumber(f, g), 1.5);
}

// Meyer-Peter and Mueller (1948): q = 8 sqrt((s - 1) g d^3) (theta - theta_c)^1.5.
double meyerPeterMueller(const Flow& f, const Grain& g) {
    const double excess = shieldsNumber(f, g) - criticalShields(f, g);
    return excess > 0.0 ? 8.0 * std::sqrt((g.s - 1.0) * G * std::pow(g.d, 3)) * std::pow(excess, 1.5) : 0.0;
}

// Einstein and Brown: q = 40 F1 theta^3 sqrt((s - 1) g d^3), with Rubey's
// F1 = sqrt(2/3 + 36 nu^2 / ((s - 1) g d^3)) - sqrt(36 nu^2 / ((s - 1) g d^3)).
double einsteinBrown(const Flow& f, const Grain& g) {
    const double gd3 = (g.s - 1.0) * G * std::pow(g.d, 3);
    const double F1 = std::sqrt(2.0 / 3.0 + 36.0 * Nu * Nu / gd3) - std::sqrt(36.0 * Nu * Nu / gd3);
    return 40.0 * F1 * std::pow(shieldsNumber(f, g), 3) * std::sqrt(gd3);
}

// The regression formulas give a concentration by weight C of the whole
// discharge: q = C U h / s.
double rateOfWeight(const Flow& f, const Grain& g, double C) { return C * f.U * f.h / g.s; }

// Ackers and White (1973), with D_gr = d ((s - 1) g / nu^2)^(1/3); `coarse`
// picks the constants of D_gr above 60.
double ackersWhite(const Flow& f, const Grain& g, bool coarse) {
    const double Dgr = g.d * std::cbrt((g.s - 1.0) * G / (Nu * Nu));
    const double lg = std::log10(Dgr);
    const double n = coarse ? 0.0 : Dgr < 1.0 ? 1.0 : 1.0 - 0.56 * lg;
    const double A = coarse ? 0.17 : 0.23 / std::sqrt(Dgr) + 0.14;
    const double m = coarse ? 1.5 : 9.66 / Dgr + 1.34;
    const double C = coarse ? 0.025 : std::pow(10.0, 2.86 * lg - lg * lg - 3.53);
    const double Fgr = std::pow(f.ustar(), n) / std::sqrt(G * g.d * (g.s - 1.0)) *
                       std::pow(f.U / (std::sqrt(32.0) * std::log10(10.0 * f.h / g.d)), 1.0 - n);
    if (Fgr <= A) return 0.0;
    const double Ggr = C * std::pow(Fgr / A - 1.0, m);
    const double X = Ggr * g.s * g.d / (f.h * std::pow(f.ustar() / f.U, n));
    return rateOfWeight(f, g, X);
}
double ackersWhite(const Flow& f, const Grain& g) {
    return ackersWhite(f, g, g.d * std::cbrt((g.s - 1.0) * G / (Nu * Nu)) > 60.0);
}

// Yang (1973), sand: log C_ppm = 5.435 - 0.286 log(w d/nu) - 0.457 log(u*/w)
// + (1.799 - 0.409 log(w d/nu) - 0.314 log(u*/w)) log((U - U_cr) S / w), with
// U_cr / w = 2.5 / (log(u* d/nu) - 0.06) + 0.66 below u* d/nu = 70, else 2.05.
double yang(const Flow& f, const Grain& g) {
    const double re = f.ustar() * g.d / Nu;
    const double critical = re < 70.0 ? (2.5 / (std::log10(re) - 0.06) + 0.66) * g.w : 2.05 * g.w;
    if (f.U <= critical) return 0.0;
    const double a = std::log10(g.w * g.d / Nu), b = std::log10(f.ustar() / g.w);
    const double logC =
        5.435 - 0.286 * a - 0.457 * b + (1.799 - 0.409 * a - 0.314 * b) * std::log10((f.U - critical) * f.slope() / g.w);
    return rateOfWeight(f, g, std::pow(10.0, logC) * 1e-6);
}

// Shen and Hung (1972), velocities in ft/s: log C_ppm = -107404.45938164
// + 324214.74734085 Y - 326309.58908739 Y^2 + 109503.87232539 Y^3 with
// Y = (U S^0.57 / w^0.32)^0.00750189.
double shenHung(const Flow& f, const Grain& g) {
    const double ft = 1.0 / 0.3048;
    const double Y = std::pow(f.U * ft * std::pow(f.slope(), 0.57) / std::pow(g.w * ft, 0.32), 0.00750189);
    const double logC = -107404.45938164 + 324214.74734085 * Y - 326309.58908739 * Y * Y + 109503.87232539 * Y * Y * Y;
    return rateOfWeight(f, g, std::pow(10.0, logC) * 1e-6);
}

struct Formula {
    char letter;
    double (*rate)(const Flow&, const Grain&);
};
const std::vector<Formula> formulas = {{'E', engelundHansen},    {'M', meyerPeterMueller}, {'I', einsteinBrown},
                                       {'A', ackersWhite},       {'Y', yang},              {'S', shenHung}};

// The flux a unit bed concentration stands for: Einstein's bed load moves in
// the bed cell (2 Ckdist |u| of it), the others through the whole column.
double unitFlux(char letter, const Flow& f, const Grain& g) {
    return letter == 'I' ? f.U * f.cellHeight() : rouseFlux(f, g.w);
}

// Runs the formula of `letter` on the bed of `bed` for one size and returns
// Bconc of the column (2, 2).
double bedConcentration(const SedimentBed& bed, char letter, const Flow& f, const Grain& g) {
    S_3[1] = g.d;
    S_4[1] = g.w;
    F11 = g.s;
    F11_2 = g.shields;
    F10 = letter;
    bed.setFlow(f.U, 0.0, f.tau / 300.0);
    const int b = bed.bedColumn(2, 2);
    Bconc[1][b] = -1.0;  // shows a column that was left out
    transportFormulas();
    return Bconc[1][b];
}

int countOf(const CaseDir& dir, const std::string& text) {
    int count = 0;
    for (const std::string& line : dir.lines("zidido"))
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

// --- Each formula against its published form ---------------------------------

// Fine sand to fine gravel, from below the critical shear to well above it,
// quartz and a light material, with a constant critical Shields number and
// with the Shields curve.
TEST(TransportFormulas, BedConcentrationTimesProfileFluxIsThePublishedRate) {
    CaseDir dir;
    const int levels = 4;
    const double depth = 2.0;
    SedimentBed bed(oneColumn(depth, levels));
    F256 = 1e30;  // the limit has its own test
    struct Size {
        double d, w;
    };
    const std::vector<Size> sizes = {{0.0002, 0.025}, {0.001, 0.1}, {0.004, 0.3}};
    int belowCritical = 0;
    std::string nonzero;
    for (const Size& size : sizes)
        for (double tau : {0.5, 2.0, 8.0})
            for (double s : {2.65, 2.0})
                for (double shields : {0.047, -0.047}) {
                    const Flow f{1.0, depth, tau, levels};
                    const Grain g{size.d, size.w, s, shields};
                    const bool below = shieldsNumber(f, g) < criticalShields(f, g);
                    if (below) ++belowCritical;
                    for (const Formula& formula : formulas) {
                        const double conc = bedConcentration(bed, formula.letter, f, g);
                        const double want = formula.rate(f, g);
                        SCOPED_TRACE(std::string("F 10 ") + formula.letter + ", d " + std::to_string(g.d) +
                                     ", tau " + std::to_string(tau) + ", s " + std::to_string(s) + ", shields " +
                                     std::to_string(shields));
                        if (want == 0.0) {
                            EXPECT_EQ(conc, 0.0);
                            continue;
                        }
                        nonzero += formula.letter;
                        EXPECT_NEAR(conc * unitFlux(formula.letter, f, g), want, 1e-3 * want);
                        // Below the critical shear only the threshold formula is silent.
                        if (below) {
                            EXPECT_NE(formula.letter, 'M');
                        }
                    }
                }
    EXPECT_GT(belowCritical, 0) << "the table has no case below the critical shear";
    for (const Formula& formula : formulas)
        EXPECT_NE(nonzero.find(formula.letter), std::string::npos) << formula.letter << " gave nothing anywhere";
}

// A bed cell at the water surface is the whole column: its profile factor is
// 1 and the flux 2 Ckdist |u|, with |u| the horizontal speed.
TEST(TransportFormulas, SingleCellColumnCarriesTheBedCellFlux) {
    CaseDir dir;
    SedimentBed bed(oneColumn(0.5, 1));
    F256 = 1e30;
    const Grain g{0.001, 0.1, 2.65, 0.047};
    const double tau = 4.0;
    const Flow f{1.0, 0.5, tau, 1};
    F11_2 = g.shields;
    for (const Formula& formula : formulas) {
        S_3[1] = g.d;
        S_4[1] = g.w;
        F10 = formula.letter;
        bed.setFlow(0.6, 0.8, tau / 300.0);
        transportFormulas();
        const double want = formula.rate(f, g);
        ASSERT_GT(want, 0.0) << formula.letter;
        EXPECT_NEAR(Bconc[1][bed.bedColumn(2, 2)] * 1.0 * 0.5, want, 1e-3 * want) << formula.letter;
    }
}

// The fitted coefficients hold up to D_gr = 60 inclusive and the constants
// above it; the two differ by a few per cent in the result.
TEST(TransportFormulas, AckersWhiteSwitchesToTheCoarseConstantsAbove60) {
    const AckersWhiteCoefficients at60 = ackersWhiteCoefficients(60.0);
    const double lg = std::log10(60.0);
    EXPECT_NEAR(at60.n, 1.0 - 0.56 * lg, 1e-12);
    EXPECT_NEAR(at60.A, 0.23 / std::sqrt(60.0) + 0.14, 1e-12);
    EXPECT_NEAR(at60.m, 9.66 / 60.0 + 1.34, 1e-12);
    EXPECT_NEAR(at60.C, std::pow(10.0, 2.86 * lg - lg * lg - 3.53), 1e-12);
    const AckersWhiteCoefficients above = ackersWhiteCoefficients(60.0001);
    EXPECT_EQ(above.n, 0.0);
    EXPECT_EQ(above.A, 0.17);
    EXPECT_EQ(above.m, 1.5);
    EXPECT_EQ(above.C, 0.025);

    CaseDir dir;
    SedimentBed bed(oneColumn(2.0, 4));
    F256 = 1e30;
    const Flow f{1.5, 2.0, 8.0, 4};
    const double perDiameter = std::cbrt(1.65 * G / (Nu * Nu));
    for (double Dgr : {59.9999, 60.0001}) {
        const Grain g{Dgr / perDiameter, 0.3, 2.65, 0.047};
        const double fitted = ackersWhite(f, g, false), constants = ackersWhite(f, g, true);
        ASSERT_GT(std::fabs(fitted - constants), 0.01 * constants) << "the two sides cannot be told apart";
        const double want = Dgr > 60.0 ? constants : fitted;
        EXPECT_NEAR(bedConcentration(bed, 'A', f, g) * rouseFlux(f, g.w), want, 1e-3 * want) << Dgr;
    }
}

// Below D_gr = 1 each size of each column is reported and computed with n = 1.
TEST(TransportFormulas, AckersWhiteReportsGrainsBelowItsRange) {
    CaseDir dir;
    SedimentBedShape shape = oneColumn(2.0, 4);
    shape.grid.blocks = {BoxBlockShape{2, 1}};
    shape.diameters = {0.001, 0.00003};  // D_gr 25 and 0.76
    shape.fallVelocities = {0.1, 0.001};
    shape.fractions = {0.5, 0.5};
    SedimentBed bed(shape);
    F256 = 1e30;
    F10 = 'A';
    const Flow f{2.0, 2.0, 8.0, 4};
    bed.setFlow(f.U, 0.0, f.tau / 300.0);
    transportFormulas();
    EXPECT_EQ(countOf(dir, "Ackers/White formula not valid for this situation"), 2) << "one line per column";
    const Grain fine{0.00003, 0.001, 2.65, -0.047};
    const double want = ackersWhite(f, fine);
    ASSERT_GT(want, 0.0);
    EXPECT_NEAR(Bconc[2][bed.bedColumn(2, 2)] * rouseFlux(f, fine.w), want, 1e-3 * want);
}

// --- Where the formulas have nothing to divide by or are out of range --------

TEST(TransportFormulas, StagnantOrOutOfRangeColumnsCarryNothing) {
    CaseDir dir;
    SedimentBed bed(oneColumn(2.0, 4));
    const int b = bed.bedColumn(2, 2);
    const Grain g{0.0005, 0.05, 2.65, 0.047};

    // Einstein's bed load moves in the bed cell: a still bed cell under
    // moving water carries none, and the run goes on.
    bed.setFlow(1.0, 0.0, 5.0 / 300.0);
    Cxvel[bed.bedCell(2, 2)] = 0.0;
    for (char letter : {'I', 'E'}) {
        F10 = letter;
        Bconc[1][b] = -1.0;
        transportFormulas();
        if (letter == 'I')
            EXPECT_EQ(Bconc[1][b], 0.0);
        else
            EXPECT_GT(Bconc[1][b], 0.0) << "the column as a whole still carries sediment";
    }

    // Still water everywhere: no formula has a flux to carry its rate.
    for (const Formula& formula : formulas)
        EXPECT_EQ(bedConcentration(bed, formula.letter, Flow{0.0, 2.0, 5.0, 4}, g), 0.0) << formula.letter;

    // Yang below the critical velocity (0.143 m/s at u* d / nu = 15.8), and
    // for grains so fine that the critical-velocity curve has passed its pole
    // (u* d / nu = 0.32 here, which would make the critical velocity negative
    // and the load large).
    EXPECT_EQ(bedConcentration(bed, 'Y', Flow{0.14, 2.0, 1.0, 4}, g), 0.0);
    EXPECT_GT(bedConcentration(bed, 'Y', Flow{0.15, 2.0, 1.0, 4}, g), 0.0);
    EXPECT_EQ(bedConcentration(bed, 'Y', Flow{1.0, 2.0, 0.01, 4}, Grain{0.0001, 0.005, 2.65, 0.047}), 0.0);
}

// Every formula's bed concentration obeys F 256 as the default formula does;
// Engelund-Hansen reports a value above 2.65 before it is limited.
TEST(TransportFormulas, EveryResultIsLimitedAndEngelundHansenExcessIsReported) {
    CaseDir dir;
    SedimentBed bed(oneColumn(2.0, 4));
    const int b = bed.bedColumn(2, 2);
    F256 = 0.1;
    const Grain g{0.0002, 0.025, 2.65, 0.047};
    const Flow flood{3.0, 2.0, 4000.0, 4};
    for (const Formula& formula : formulas) {
        const double unlimited = formula.rate(flood, g) / unitFlux(formula.letter, flood, g);
        ASSERT_GT(unlimited, 0.1) << formula.letter;
        EXPECT_EQ(bedConcentration(bed, formula.letter, flood, g), 0.1) << formula.letter;
    }
    const double engelund = engelundHansen(flood, g) / rouseFlux(flood, g.w);
    ASSERT_GT(engelund, 2.65);
    const std::vector<std::string> log = dir.lines("zidido");
    ASSERT_EQ(log.size(), 3u);
    double value = 0.0;
    int size = 0, column = 0;
    ASSERT_EQ(std::sscanf(log[0].c_str(), "Error Engelund Bconc(%d,%d) = %le", &size, &column, &value), 3) << log[0];
    EXPECT_EQ(size, 1);
    EXPECT_EQ(column, b);
    EXPECT_NEAR(value, engelund, 1e-3 * engelund);
    EXPECT_EQ(log[1].rfind("  engelund,konc,eqshear = ", 0), 0u);
    EXPECT_EQ(log[2].rfind("  velocity,slope,partfroude = ", 0), 0u);

    // A value below 2.65 is not reported.
    bedConcentration(bed, 'E', Flow{1.0, 2.0, 2.0, 4}, g);
    EXPECT_EQ(dir.lines("zidido").size(), 3u);
}

// --- Bed forms and roughness ---------------------------------------------------

// One size of 1 mm under 2 Pa in 2 m of water. The transport stage
// T = (tau - tau_c) / tau_c (tau reduced by (3 d90 / k_cell)^0.25 for F 90 4)
// gives the bed-form height 0.11 h (d/h)^0.3 (1 - e^(-T/2)) (25 - T), at most
// half the sediment of the top layers; the roughness is the grain roughness
// F 398 d90 (F 90 2) or adds 1.1 Delta (1 - e^(-25 Delta / (7.3 h))) for bed
// forms (F 90 4); a bed with no more sediment than d90 keeps F 16.
TEST(TransportFormulas, BedFormHeightAndRoughnessByHand) {
    const double h = 2.0, d = 0.001, tau = 2.0, cellRoughness = 0.01, F16value = 0.001;
    const double tauc = 0.047 * 1.65 * Rho * G * d;
    struct Case {
        int f90, f103;
        double layer;  // thickness of layers 0 and 1
    };
    const std::vector<Case> cases = {{2, 0, 0.5}, {2, 1, 0.5}, {4, 0, 0.5},    {4, 1, 0.5},
                                     {2, 0, 0.0003}, {2, 1, 0.0003}, {4, 0, 0.0003}, {4, 1, 0.0003}};
    for (const Case& k : cases) {
        SCOPED_TRACE("F 90 " + std::to_string(k.f90) + ", F 103 " + std::to_string(k.f103) + ", layers " +
                     std::to_string(k.layer));
        CaseDir dir;
        SedimentBedShape shape = oneColumn(h, 4);
        shape.diameters = {d};
        shape.fallVelocities = {0.1};
        shape.layerThickness = k.layer;
        SedimentBed bed(shape);
        F10 = 'E';
        F90 = k.f90;
        F103 = k.f103;
        F16 = F16value;
        F11_2 = 0.047;
        bed.setFlow(1.0, 0.0, tau / 300.0);
        transportFormulas();
        const int b = bed.bedColumn(2, 2);

        const double grainTau = k.f90 == 4 ? tau * std::pow(3.0 * d / cellRoughness, 0.25) : tau;
        const double T = (grainTau - tauc) / tauc;
        const double sediment = 2.0 * k.layer;
        const double delta = std::min(0.11 * h * std::pow(d / h, 0.3) * (1.0 - std::exp(-0.5 * T)) * (25.0 - T),
                                      0.5 * sediment);
        const double grain = 3.0 * d;
        const double covered = k.f90 == 2 ? grain : 1.1 * delta * (1.0 - std::exp(-25.0 * delta / (7.3 * h))) + grain;
        const double bare = k.f103 == 0 ? std::max(F16value, 3.0 * sediment) : F16value;
        EXPECT_DOUBLE_EQ(Bd90[b], d);
        EXPECT_NEAR(BbedformHeight[b], delta, 1e-9 * delta);
        EXPECT_NEAR(Broughness[b], sediment <= d ? bare : covered, 1e-12);
    }
}

TEST(TransportFormulas, OtherRoughnessOptionsLeaveTheRoughness) {
    for (const auto& [f90, f103] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {7, 0}, {2, 2}, {4, 3}}) {
        CaseDir dir;
        SedimentBed bed(oneColumn(2.0, 4));
        F10 = 'M';
        F90 = f90;
        F103 = f103;
        const int b = bed.bedColumn(2, 2);
        Broughness[b] = 0.123;
        bed.setFlow(1.0, 0.0, 2.0 / 300.0);
        transportFormulas();
        EXPECT_EQ(Broughness[b], 0.123) << "F 90 " << f90 << ", F 103 " << f103;
        EXPECT_GT(BbedformHeight[b], 0.0);
    }
}

}  // namespace
