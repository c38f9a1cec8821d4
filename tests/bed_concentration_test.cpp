// The bed concentration: the van Rijn reference concentration and bed load
// against the published formulas written out here, the Shields curve and its
// switches, d50 and d90 of a mixture by hand, the upper limit of every
// formula, stagnant bed cells, the fraction checks, the shear reduction below
// the critical value, the roughness smoothing and the bed-shear adjustments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/sediment/bed_concentration.h"
#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_bed.h"

namespace {

constexpr double Rho = 1000.0, G = 9.81, Nu = 1e-6, Delta = 1.65;  // s = 2.65

// A 3 x 3 box of three cells a column over a flat bed, water 3 m deep: the
// bed cell is 1 m high (reference level a = 0.5 m at its centre).
SedimentBedShape channel(std::vector<double> diameters = {0.0005}, std::vector<double> fractions = {1.0}) {
    SedimentBedShape shape;
    shape.grid.blocks = {BoxBlockShape{3, 3}};
    shape.grid.cellsPerColumn = 3;
    shape.grid.water = 3.0;
    shape.diameters = diameters;
    shape.fallVelocities.assign(diameters.size(), 0.02);
    shape.fractions = fractions;
    return shape;
}

int countOf(const CaseDir& dir, const std::string& text) {
    int count = 0;
    for (const std::string& line : dir.lines("zidido"))
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

// --- The default formula against the published one --------------------------

// Van Rijn (1984): reference concentration c_a = 0.015 (d/a) T^1.5 / D*^0.3
// and bed load q_b = 0.053 sqrt(Delta g) d^1.5 T^2.1 / D*^0.3, with
// D* = d (Delta g / nu^2)^(1/3), T = (tau - tau_cr) / tau_cr and
// tau_cr = theta_cr (rho_s - rho) g d. The bed load is carried by the bed
// cell's water, so as a concentration it is q_b / (u h_cell).
struct VanRijn {
    double ca, qb;
};
VanRijn vanRijn1984(double tau, double d, double a, double thetaCr) {
    const double tauCr = thetaCr * Delta * Rho * G * d;
    const double T = (tau - tauCr) / tauCr;
    const double dstar = d * std::cbrt(Delta * G / (Nu * Nu));
    return {0.015 * (d / a) * std::pow(T, 1.5) / std::pow(dstar, 0.3),
            0.053 * std::sqrt(Delta * G) * std::pow(d, 1.5) * std::pow(T, 2.1) / std::pow(dstar, 0.3)};
}

TEST(BedConcentration, VanRijnReferenceConcentrationAndBedLoadMatchThePublishedFormula) {
    struct State {
        double tau, u, d, shields;  // shields > 0: constant; < 0: the curve (d coarse enough for its plateau)
    };
    const std::vector<State> states = {
        {0.6, 0.4, 0.0005, 0.047}, {1.2, 0.7, 0.0005, 0.047}, {2.0, 1.0, 0.0005, 0.047},
        // Re* = sqrt(tau / rho) d / nu = 0.141 x 0.01 / 1e-6 = 1414: the curve gives 0.0624927.
        {20.0, 1.5, 0.01, -0.047}};
    for (const State& st : states) {
        for (int formula : {0, 1, 2}) {
            CaseDir dir;
            SedimentBed bed(channel({st.d}));
            F11_2 = st.shields;
            F84 = formula;
            bed.setFlow(st.u, 0.0, st.tau / 300.0);
            concRijn();
            const VanRijn expected = vanRijn1984(st.tau, st.d, 0.5, st.shields > 0 ? st.shields : 0.0624927);
            const double bedLoad = expected.qb / (st.u * 1.0);
            const double want = formula == 0 ? expected.ca : formula == 1 ? bedLoad : expected.ca + bedLoad;
            ASSERT_LT(want, F256);
            const int b = bed.bedColumn(3, 3);
            // The code takes D* with the exponent 0.3333, a few parts in 1e4 off 1/3.
            EXPECT_NEAR(Bconc[1][b], want, 2e-3 * want) << "tau " << st.tau << ", formula " << formula;
        }
    }
}

TEST(BedConcentration, ShieldsCurveSwitchesAtItsEnds) {
    auto curve = [](double re) {
        const double x = std::log10(re);
        return std::pow(10.0, -0.99863612 - 0.92539586 * x + 0.54283631 * x * x - 0.084544063 * x * x * x);
    };
    EXPECT_DOUBLE_EQ(shieldsParameter(500.0, 0), curve(500.0));
    EXPECT_NE(shieldsParameter(500.0, 0), 0.0624927);
    EXPECT_DOUBLE_EQ(shieldsParameter(500.0001, 0), 0.0624927);
    EXPECT_DOUBLE_EQ(shieldsParameter(0.2, 0), curve(0.2));
    EXPECT_DOUBLE_EQ(shieldsParameter(0.19999, 0), 0.6);
    // The plateau joins the curve; the laminar end does not.
    EXPECT_NEAR(curve(500.0), 0.0624927, 2e-4);
    // The other curves hold Re* within [0.01, 100000].
    for (int c : {1, 2, 3}) {
        EXPECT_DOUBLE_EQ(shieldsParameter(1e-5, c), shieldsParameter(0.01, c)) << c;
        EXPECT_DOUBLE_EQ(shieldsParameter(1e7, c), shieldsParameter(100000.0, c)) << c;
    }
}

// --- Grain diameters ----------------------------------------------------------

TEST(BedConcentration, D50AndD90OfThreeSizesByHand) {
    // Sizes 4, 2 and 1 mm. Cumulative fractions from the finest up at the
    // class midpoints, interpolated between midpoints:
    //  {0.1, 0.3, 0.6}: midpoints 1 mm at 0.3, 2 mm at 0.75, 4 mm at 0.95, so
    //     d50 = 1 + (0.5 - 0.3) / 0.45 x 1 mm and d90 = 2 + (0.9 - 0.75) / 0.2 x 2 mm;
    //  {0.2, 0.5, 0.3}: midpoints 0.15, 0.55, 0.9: d50 = 1 + 0.35 / 0.4 mm, and
    //     0.9 is reached only at the coarsest midpoint, so d90 = 4 mm.
    struct Case {
        std::vector<double> f;
        double d50, d90;
    };
    const std::vector<Case> cases = {{{0.1, 0.3, 0.6}, 1.0 + 0.2 / 0.45, 2.0 + 0.15 / 0.2 * 2.0},
                                     {{0.2, 0.5, 0.3}, 1.0 + 0.35 / 0.4, 4.0},
                                     {{1.0, 0.0, 0.0}, 4.0, 4.0}};
    for (const Case& k : cases) {
        CaseDir dir;
        SedimentBed bed(channel({0.004, 0.002, 0.001}, k.f));
        concRijn();
        const int b = bed.bedColumn(2, 2);
        EXPECT_NEAR(Bd50[b] * 1000.0, k.d50, 1e-9) << k.f[0] << " " << k.f[1] << " " << k.f[2];
        EXPECT_NEAR(Bd90[b] * 1000.0, k.d90, 1e-9) << k.f[0] << " " << k.f[1] << " " << k.f[2];
    }
    // One size: both are its diameter.
    CaseDir dir;
    SedimentBed single(channel({0.003}));
    concRijn();
    EXPECT_DOUBLE_EQ(Bd50[1], 0.003);
    EXPECT_DOUBLE_EQ(Bd90[1], 0.003);
}

// --- Limits and stagnant cells ---------------------------------------------------

TEST(BedConcentration, NoFormulaExceedsTheUpperLimit) {
    for (int formula : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}) {
        CaseDir dir;
        SedimentBed bed(channel({0.002, 0.0002}, {0.5, 0.5}));
        F84 = formula;
        F256 = 0.03;
        F11_2 = 0.047;
        // Strong shear over slow water: rates per unit flux become large.
        bed.setFlow(0.01, 0.0, 200.0 / 300.0);
        bed.setColumnFlow(3, 3, 3.0, 0.0, 200.0 / 300.0);
        concRijn();
        double largest = 0.0;
        for (int b = 1; b <= NoBedCells; ++b)
            for (int s = 1; s <= 2; ++s) {
                ASSERT_TRUE(std::isfinite(Bconc[s][b])) << formula;
                EXPECT_GE(Bconc[s][b], 0.0) << formula;
                EXPECT_LE(Bconc[s][b], 0.03) << "formula " << formula << ", size " << s << ", bed cell " << b;
                largest = std::max(largest, Bconc[s][b]);
            }
        EXPECT_DOUBLE_EQ(largest, 0.03) << "formula " << formula << " should reach the limit here";
    }
}

TEST(BedConcentration, StagnantBedCellGetsZeroFromEveryRateFormula) {
    // Column (2, 2) has no velocity but k well above critical: the formulas
    // that turn a rate into a concentration by the bed cell's water flux have
    // nothing to divide by there. The run goes on; the column gets 0.
    for (int formula : {1, 2, 3, 5, 6, 8, 9, 11, 12}) {
        CaseDir dir;
        SedimentBed bed(channel({0.001, 0.0005}, {0.5, 0.5}));
        F84 = formula;
        F11_2 = 0.047;
        bed.setFlow(0.8, 0.0, 2.0 / 300.0);
        bed.setColumnFlow(2, 2, 0.0, 0.0, 2.0 / 300.0);
        concRijn();
        const int still = bed.bedColumn(2, 2), moving = bed.bedColumn(3, 3);
        for (int s = 1; s <= 2; ++s) {
            EXPECT_GT(Bconc[s][moving], 0.0) << "formula " << formula;
            if (formula == 2) continue;  // checked below: the suspended part stays
            EXPECT_EQ(Bconc[s][still], 0.0) << "formula " << formula << ", size " << s;
        }
        if (formula == 2) {
            const double combined = Bconc[1][still];
            F84 = 0;
            concRijn();
            EXPECT_DOUBLE_EQ(combined, Bconc[1][still]) << "the reference concentration needs no velocity";
            EXPECT_GT(combined, 0.0);
        }
    }
    // A column of still water without any shear: every formula gives 0.
    CaseDir dir;
    SedimentBed bed(channel());
    for (int formula = 0; formula <= 12; ++formula) {
        F84 = formula;
        concRijn();
        EXPECT_EQ(Bconc[1][1], 0.0) << formula;
        EXPECT_TRUE(std::isfinite(BbedformHeight[1])) << formula;
    }
}

// --- Fraction checks ---------------------------------------------------------------

TEST(BedConcentration, FractionChecksReportAndComputeOn) {
    struct Case {
        std::vector<double> f;
        int error1, error2;
    };
    const std::vector<Case> cases = {
        {{1.005, 0.0}, 0, 0}, {{1.02, 0.0}, 1, 1}, {{0.45, 0.45}, 0, 1}, {{0.5, 0.5}, 0, 0}};
    for (const Case& k : cases) {
        CaseDir dir;
        SedimentBedShape shape = channel({0.001, 0.0005}, k.f);
        shape.grid.blocks = {BoxBlockShape{1, 1}};
        SedimentBed bed(shape);
        F11_2 = 0.047;
        bed.setFlow(0.8, 0.0, 2.0 / 300.0);
        concRijn();
        EXPECT_EQ(countOf(dir, "Error 1 in concRijn: One size fraction is above unity"), k.error1) << k.f[0];
        EXPECT_EQ(countOf(dir, "Error 2 in concRijn. Fractions do not sum up to unity"), k.error2) << k.f[0];
        EXPECT_GT(Bconc[1][1], 0.0) << "the bed cell is computed anyway";
    }
    CaseDir dir;
    SedimentBedShape shape = channel({0.001, 0.0005}, {1.02, 0.0});
    shape.grid.blocks = {BoxBlockShape{1, 1}};
    SedimentBed bed(shape);
    concRijn();
    const std::vector<std::string> lines = dir.lines("zidido");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "At iteration 0, bed cell 1, cell 1, size 1, 2d index (2,2), Top=1");
    EXPECT_EQ(lines[2], "BSedDistrib[1,1] = 1.020000 0.500000 1.020000 0.500000");
}

// --- Engelund-Hansen below the critical shear ----------------------------------

TEST(BedConcentration, EngelundHansenFadesBelowCriticalShearTowardsZeroShear) {
    // d = 1 mm: tau_cr = 0.047 x 1.65 x 9810 x 0.001 = 0.761 N/m2.
    const double tauCr = 0.047 * 1.65 * 9810.0 * 0.001;
    auto eh = [](double tau, int f536) {
        CaseDir dir;
        SedimentBed bed(channel({0.001}));
        F84 = 6;
        F11_2 = 0.047;
        F536 = f536;
        F536_2 = 2.0;
        bed.setFlow(0.5, 0.0, tau / 300.0);
        concRijn();
        return Bconc[1][bed.bedColumn(3, 3)];
    };
    for (double ratio : {0.1, 0.5, 0.9}) {
        const double tau = ratio * tauCr;
        const double full = eh(tau, 0);
        ASSERT_GT(full, 0.0);
        EXPECT_EQ(eh(tau, 1), 0.0) << ratio;
        EXPECT_NEAR(eh(tau, 2), full * std::sqrt(ratio), 1e-9 * full) << ratio;
    }
    // Above the critical shear nothing is reduced.
    EXPECT_DOUBLE_EQ(eh(1.5 * tauCr, 2), eh(1.5 * tauCr, 0));
}

// --- Corrections of the bed shear ---------------------------------------------------

TEST(BedConcentration, BedShearCorrectionsFromTheColumnAndItsNeighbours) {
    // The bed cell of the middle column has 300 k = 1 N/m2, the cell above it
    // 2, the bed cells of the four neighbouring columns 3. Under F 84 = 4 the
    // concentration 0.053 (tau - tau_c) / tau_c gives the shear back.
    struct Case {
        int f279, f459;
        double f507, tau;
    };
    const std::vector<Case> cases = {
        {0, 0, 1.0, 1.0},
        {1, 0, 1.0, 2.0},           // the larger shear of the cell above
        {0, 1, 1.0, 0.5 + 0.5 * 3.0},
        {0, 3, 1.0, 0.2 + 0.8 * 3.0},
        {0, 4, 1.0, 3.0},
        {0, 0, 1.5, 1.5},           // three cells: the third multiplier
    };
    const double tauC = 0.047 * 1.65 * 9810.0 * 0.0005;
    for (const Case& k : cases) {
        CaseDir dir;
        SedimentBed bed(channel());
        F84 = 4;
        F11_2 = 0.047;
        F256 = 1.0;  // room for the stronger shears
        F279 = k.f279;
        F459 = k.f459;
        if (k.f507 > 1.0) {
            F507[1] = 2.0;
            F507[3] = k.f507;
        }
        bed.setFlow(0.5, 0.0, 1.0 / 300.0);
        const int c = bed.bedCell(3, 3);
        Ckinen[c + 1] = 2.0 / 300.0;
        for (const auto& [i, j] : {std::pair{2, 3}, {4, 3}, {3, 2}, {3, 4}}) Ckinen[bed.bedCell(i, j)] = 3.0 / 300.0;
        concRijn();
        EXPECT_NEAR(tauC * (1.0 + Bconc[1][bed.bedColumn(3, 3)] / 0.053), k.tau, 1e-9)
            << "F 279 " << k.f279 << ", F 459 " << k.f459 << ", F 507 " << k.f507;
    }
}

// --- Bank erosion at the wet edge ------------------------------------------------------

// The bank source of the bed cell of column (3, 3), whose east neighbour is
// dry, on a bed rising by 0.1 towards +y, with a secondary current: the bed
// cells flow towards -y, the top cells towards +y. Without a formula
// (F 84 = 10) the bed concentration is the bank source alone.
double bankSource(int f216, int f217) {
    CaseDir dir;
    SedimentBedShape shape = channel();
    shape.grid.blocks = {BoxBlockShape{4, 3}};
    shape.grid.bedSlopeY = 0.1;
    SedimentBed bed(shape);
    unlinkColumnSide(bed.grid(), 3, 3, BoxSide::East);
    zval[4][3][0] = 0;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) {
            const int c = bed.bedCell(i, j);
            Cxvel[c] = Cxvel[c + 1] = Cxvel[c + 2] = 1.0;
            Cyvel[c] = -0.2;
            Cyvel[c + 2] = 0.1;
        }
    F84 = 10;
    F256 = 1e9;
    F216 = f216;
    F217 = f217;
    F217_2 = 0.01;
    F17 = 10.0;
    concRijn();
    return Bconc[1][bed.bedColumn(3, 3)];
}

TEST(BedConcentration, BankSourcesAtTheWetEdge) {
    const double plain = bankSource(1, 0), spiralOnly = bankSource(2, 0), fromF217 = bankSource(0, 1);
    ASSERT_GT(plain, 0.0);
    ASSERT_GT(fromF217, 0.0);
    const double spiral = spiralOnly / plain;  // the spiral-angle factor
    EXPECT_GT(spiral, 0.0);
    EXPECT_LT(spiral, 1.0);
    // F 216 = 5 adds its own source without the factor, but scales the F 217
    // source by it.
    EXPECT_DOUBLE_EQ(bankSource(5, 0), plain);
    EXPECT_NEAR(bankSource(5, 1), plain + fromF217 * spiral, 1e-12 * plain);
    EXPECT_NEAR(bankSource(1, 1), plain + fromF217, 1e-12 * plain);
    // Away from the wet edge there is no bank source.
    CaseDir dir;
    SedimentBed bed(channel());
    F84 = 10;
    F216 = 1;
    concRijn();
    EXPECT_EQ(Bconc[1][bed.bedColumn(3, 3)], 0.0);
}

// --- Slope factor on the critical shear ------------------------------------------

TEST(BedConcentration, SlopeFactorOnTheCriticalShearByOption) {
    // The bed rises by 0.1 towards +y, the flow runs along +x: the downslope
    // direction is at right angles to the flow (cos psi = 0, so the slope
    // coefficient is the mean of 1.23 and 0.78). Under F 84 = 4 the
    // concentration is 0.053 (tau - tau_c) / tau_c, which gives tau_c back.
    const double alpha = std::atan(0.1), coefficient = 0.5 * (1.23 + 0.78);
    struct Case {
        int f182;
        double K;
    };
    const std::vector<Case> cases = {
        {0, 1.0},
        {3, std::cos(alpha) * std::sqrt(1.0 - std::pow(std::tan(alpha) * coefficient, 2))},
        {7, std::cos(alpha) * std::sqrt(1.0 - std::tan(alpha) * coefficient)},
        {8, 1.0},  // the even options act at the wet edge only
        {9, std::pow(1.0 - alpha / std::atan(1.23), 0.372)},
    };
    const double tau = 1.2, tauC0 = 0.047 * 1.65 * 9810.0 * 0.001;
    for (const Case& k : cases) {
        CaseDir dir;
        SedimentBedShape shape = channel({0.001});
        shape.grid.bedSlopeY = 0.1;
        SedimentBed bed(shape);
        F84 = 4;
        F11_2 = 0.047;
        F182 = k.f182;
        bed.setFlow(0.5, 0.0, tau / 300.0);
        concRijn();
        const double c = Bconc[1][bed.bedColumn(3, 3)];
        ASSERT_GT(c, 0.0);
        EXPECT_NEAR(tau / (1.0 + c / 0.053), tauC0 * k.K, 1e-9) << "F 182 " << k.f182;
    }
}

TEST(BedConcentration, NormalDistributionOfTheGradedTransport) {
    struct Case {
        double x, phi;
    };
    for (const Case& k : std::vector<Case>{{0.0, 0.5}, {1.0, 0.8413447}, {2.0, 0.9772499}, {3.5, 0.9997674}})
        EXPECT_NEAR(normalCdf(k.x), k.phi, 1e-7) << k.x;
}

// --- Roughness --------------------------------------------------------------------------

TEST(BedConcentration, GrainRoughnessAndItsSmoothingAlongARow) {
    // One row of five columns; F 90 = 2: ks = F 398 d90 where the layers are
    // thicker than d90, else max(min(d90, F 16), F 398 x thickness).
    CaseDir dir;
    SedimentBedShape shape = channel({0.004});
    shape.grid.blocks = {BoxBlockShape{5, 1}};
    SedimentBed bed(shape);
    F90 = 2;
    const int thin = bed.bedColumn(4, 2);
    BSedDistrib[0][0][thin] = BSedDistrib[1][0][thin] = 0.001;
    concRijn();
    std::vector<double> expected(6, 3.0 * 0.004);
    expected[thin] = 3.0 * 0.002;
    for (int b = 1; b <= 5; ++b) EXPECT_DOUBLE_EQ(Broughness[b], expected[b]) << b;

    F460 = 1;
    concRijn();
    for (int b = 1; b <= 5; ++b) {
        const double want =
            (b == 1 || b == 5) ? expected[b] : (expected[b - 1] + expected[b] + expected[b + 1]) * 0.33333;
        EXPECT_DOUBLE_EQ(Broughness[b], want) << b;
    }
}

TEST(BedConcentration, CosineOfHorizontalVectors) {
    struct Case {
        double a, b, c, d, cosine;
    };
    for (const Case& k : std::vector<Case>{{1, 0, 2, 0, 1}, {1, 0, 0, 3, 0}, {1, 1, -2, -2, -1}, {0, 0, 1, 0, 0},
                                           {3, 4, 4, 3, 24.0 / 25.0}})
        EXPECT_NEAR(cosAngle2D(k.a, k.b, k.c, k.d), k.cosine, 1e-12) << k.a << " " << k.b << " " << k.c << " " << k.d;
}

// --- Bed-shear adjustments -------------------------------------------------------------

TEST(BedShear, NearBedShearTakesTheLargestKWithinTheRoughnessHeight) {
    CaseDir dir;
    SedimentBedShape shape = channel();
    shape.grid.cellsPerColumn = 4;  // cells of 0.75 m, half height 0.375
    shape.grid.blocks = {BoxBlockShape{2, 1}};
    SedimentBed bed(shape);
    const int c = bed.bedCell(2, 2);
    for (int level = 0; level < 4; ++level) Ckinen[c + level] = 0.01 * (level + 1);
    // Heights 0.375 (stop if above the roughness), then 0.75 + 0.375 = 1.125, ...
    struct Case {
        double roughness, k;
    };
    for (const Case& k : std::vector<Case>{{0.1, 0.01}, {0.5, 0.02}, {1.2, 0.03}, {100.0, 0.03}}) {
        Croughness[c] = k.roughness;
        nearBedShear();
        EXPECT_NEAR(BedShear[2][2], 300.0 * k.k, 1e-12) << k.roughness;
    }
    // A column of one cell has no cell above its bed cell.
    SedimentBedShape flat = channel();
    flat.grid.cellsPerColumn = 1;
    flat.grid.blocks = {BoxBlockShape{1, 1}};
    SedimentBed single(flat);
    Ckinen[1] = 1.0;
    nearBedShear();
    EXPECT_EQ(BedShear[2][2], 0.0);
}

TEST(BedShear, InflowFacesTakeKFromOneOrTwoCellsInward) {
    // Inflow group 1 on the west face of the bed cell of column (2, 2); its
    // inward neighbours are the bed cells of (3, 2) and (4, 2).
    for (int f320 : {1, 2, 12}) {
        CaseDir dir;
        SedimentBedShape shape = channel();
        shape.grid.blocks = {BoxBlockShape{3, 1}};
        SedimentBed bed(shape);
        requireDischargeGroupLists();
        const int x = bed.bedCell(2, 2), first = bed.bedCell(3, 2), second = bed.bedCell(4, 2);
        DischargeGroups[1].type = 1;
        DischargeGroups[1].surfno = 1;
        DischargeGroups[1].surf[0] = Csurfw[x];
        Ckinen[x] = 0.0;
        Ckinen[first] = 0.01;
        Ckinen[second] = 0.02;
        F320 = f320;
        adjustBoundaryBedK();
        EXPECT_DOUBLE_EQ(Ckinen[x], f320 == 1 ? 0.01 : 0.02) << f320;
    }
}

TEST(BedShear, OutflowGroupsRaiseTheBedShearOfShallowCells) {
    for (double depthLimit : {2.0, 4.0}) {
        CaseDir dir;
        SedimentBedShape shape = channel();
        shape.grid.blocks = {BoxBlockShape{2, 1}};
        SedimentBed bed(shape);
        requireDischargeGroupLists();
        const int x = bed.bedCell(3, 2);
        DischargeGroups[2].type = 0;
        DischargeGroups[2].surfno = 2;
        DischargeGroups[2].surf[0] = Csurfe[x];
        DischargeGroups[2].surf[1] = Csurfe[x + 1];  // a cell above the bed: left alone
        F512 = 6.0;
        F512_2 = depthLimit;
        Ckinen[x] = Ckinen[x + 1] = 0.01;
        addGroupBedShear();
        EXPECT_NEAR(300.0 * Ckinen[x], depthLimit > 3.0 ? 9.0 : 3.0, 1e-12) << depthLimit;
        EXPECT_DOUBLE_EQ(Ckinen[x + 1], 0.01);
    }
}

}  // namespace
