// The coefficient assemblies beside the main one: fixed-weight second-order
// upwind on a line by hand, against the main second-order mode on a uniform
// box, its folding, its wrong-side exits and its chunks; the checked power
// law against the main assembly and its reports; the soil-displacement forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/solver/coefficients.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

void prepare(double nuH = 0.5, double nuV = 0.2) {
    ASSERT_EQ(metric(), 0);
    makeSecondNeighbourArrays();
    for (int c = 1; c <= NoCells; ++c) {
        CnutH[c] = nuH;
        CnutV[c] = nuV;
    }
    Equation = EquationU;
}

using Snapshot = std::vector<std::vector<double>>;

Snapshot snapshot() {
    Snapshot s;
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb})
        s.emplace_back(a, a + NoCells + 1);
    return s;
}

void clearCoefficients(double value = 0.0) {
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb})
        std::fill(a, a + NoCells + 1, value);
}

// A uniform box (unit cells) with random viscosities and fluxes of both signs.
struct RandomBox {
    BoxGrid grid{{.blocks = {{5, 4}}, .cellsPerColumn = 4, .water = 4.0}};
    RandomBox() {
        prepare();
        std::mt19937 random(11);
        std::uniform_real_distribution<double> flux(-2.0, 2.0), nu(0.01, 1.0);
        for (int c = 1; c <= NoCells; ++c) {
            CnutH[c] = nu(random);
            CnutV[c] = nu(random);
        }
        for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = flux(random);
    }
};

// --- Fixed-weight second-order upwind ---------------------------------------------

struct LineCase {
    const char* name;
    bool vertical;
    double flux;  // > 0: from cell 1 towards cell 5
    double** upstream;
    double** upstreamSecond;
    double** downstream;
};

const LineCase lineCases[] = {
    {"eastward", false, 0.3, &Caw, &Caww, &Cae},
    {"westward", false, -0.3, &Cae, &Caee, &Caw},
    {"upward", true, 0.3, &Cab, &Cabb, &Cat},
    {"downward", true, -0.3, &Cat, &Catt, &Cab},
};

TEST(CoefficientVariants, FixedWeightSecondOrderOnALineByHand) {
    for (const LineCase& k : lineCases) {
        CaseDir dir;
        BoxGrid grid(k.vertical ? BoxGridShape{.blocks = {{1, 1}}, .cellsPerColumn = 5, .water = 5.0}
                                : BoxGridShape{.blocks = {{5, 1}}, .cellsPerColumn = 1, .water = 1.0});
        prepare();
        for (int c = 1; c <= 4; ++c) Fflux[k.vertical ? Csurft[c] : Csurfe[c]] = k.flux;
        computeCoefficientsSOU(FirstSurface, LastSurface);
        // Cell p counted from the upstream end. An interior cell: D + 1.5 F
        // from its upstream face and 0.5 F as upwind cell of its downstream
        // face; -0.5 F towards the cell two upstream; D downstream. The second
        // cell's upstream neighbour has nothing beyond: D + F + 0.5 F and 0.
        // The last cell has no downstream face: D + 1.5 F. The first cell's
        // upstream side and the last cell's downstream side face the boundary.
        const double d = k.vertical ? 0.2 : 0.5;
        const double f = std::fabs(k.flux);
        const double up[6] = {0, 0, d + 1.5 * f, d + 2 * f, d + 2 * f, d + 1.5 * f};
        const double second[6] = {0, 0, 0, -0.5 * f, -0.5 * f, -0.5 * f};
        const double down[6] = {0, d, d, d, d, 0};
        for (int p = 1; p <= 5; ++p) {
            const int c = k.flux > 0 ? p : 6 - p;
            EXPECT_NEAR((*k.upstream)[c], up[p], 1e-15) << k.name << ", cell " << p;
            EXPECT_NEAR((*k.upstreamSecond)[c], second[p], 1e-15) << k.name << ", cell " << p;
            EXPECT_NEAR((*k.downstream)[c], down[p], 1e-15) << k.name << ", cell " << p;
        }
    }
}

TEST(CoefficientVariants, FixedWeightsAgreeWithTheMainSecondOrderModeOnAUniformGrid) {
    // With equal extents the main mode's weights are 1.5 and -0.5 too, and its
    // outflow correction lands on the same coefficient. The fixed weights also
    // count outflow through a boundary face as second order, which the main
    // mode leaves first order: the box is closed here.
    CaseDir dir;
    RandomBox box;
    for (int s = 1; s <= NoSurfaces; ++s)
        if (Fcell1[s] <= 0 || Fcell2[s] <= 0) Fflux[s] = 0.0;
    K6[EquationU] = 1;
    clearCoefficients();
    computeCoefficients(FirstSurface, LastSurface);
    const Snapshot main = snapshot();
    clearCoefficients(-10.0);
    computeCoefficientsSOU(FirstSurface, LastSurface);
    const Snapshot sou = snapshot();
    for (size_t a = 0; a < main.size(); ++a)
        for (int c = 1; c <= NoCells; ++c)
            EXPECT_NEAR(sou[a][c], main[a][c], 1e-13 * (1.0 + std::fabs(main[a][c]))) << "array " << a << ", cell " << c;
}

TEST(CoefficientVariants, FixedWeightChunksGiveTheSerialBits) {
    for (int extra : {0, 2}) {
        CaseDir dir;
        RandomBox box;
        F176 = extra;  // mode 2 reads Cab: the faces with a vertical normal go first
        F176_2 = 0.05;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.1 * c;
        F206 = 0;
        clearCoefficients();
        computeCoefficientsSOU(FirstSurface, LastSurface);
        const Snapshot serial = snapshot();
        for (int chunks : {1, 2, 4, 7})
            for (int run = 0; run < 2; ++run) {
                F206 = chunks;
                clearCoefficients();
                computeCoefficientsSOU(FirstSurface, LastSurface);
                EXPECT_TRUE(snapshot() == serial) << "F 176 = " << extra << ", F 206 = " << chunks;
            }
    }
}

TEST(CoefficientVariants, FixedWeightPlainRulesGiveTheBitsOfTheGeneralFaceLoop) {
    // Without Richardson damping and extra diffusion the faces take a loop of
    // their own; extra diffusion of mode 1 with a factor of 0 adds exactly 0
    // and sends the same faces through the general loop, the reference here.
    // Unequal centre distances and areas, so that the weights of the two
    // cells' viscosities differ.
    struct Rules {
        const char* name;
        int model;     // F 24 (6: constant viscosity)
        int f71;       // 3: the minimum viscosity across levels
        double nuMin;  // F 72
        double sideFactor, verticalFactor;  // F 76
        int folding;   // F 362
    };
    const Rules rules[] = {
        {"default", 0, 0, 0.0, 1.0, 1.0, 0},
        {"minimum viscosity above some cells' values", 0, 0, 0.3, 1.0, 1.0, 0},
        {"factors below 1 with a minimum", 0, 0, 0.3, 0.5, 0.25, 0},
        {"negative minimum", 0, 0, -1.0, 0.5, 2.0, 0},
        {"minimum across levels", 0, 3, 0.05, 1.0, 0.7, 3},
        {"constant viscosity, folded sides", 6, 0, 0.1, 0.8, 1.0, 1},
    };
    for (const Rules& k : rules) {
        CaseDir dir;
        RandomBox box;
        std::mt19937 random(5);
        std::uniform_real_distribution<double> length(0.05, 2.0);
        for (int s = 1; s <= NoSurfaces; ++s) {
            Fdist1[s] = length(random);
            Fdist2[s] = length(random);
            Farea[s] = length(random);
        }
        TurbulenceModel = k.model;
        F77 = 0.4;
        F77_2 = 0.02;
        F71 = k.f71;
        F72 = k.nuMin;
        F76 = k.sideFactor;
        F76_2 = k.verticalFactor;
        F362 = k.folding;
        F176 = 1;
        F176_2 = 0.0;
        for (int chunks : {0, 3}) {
            F206 = chunks;
            clearCoefficients(-10.0);
            computeCoefficientsSOU(FirstSurface, LastSurface);
            const Snapshot general = snapshot();
            F176 = 0;
            clearCoefficients(-10.0);
            computeCoefficientsSOU(FirstSurface, LastSurface);
            EXPECT_TRUE(snapshot() == general) << k.name << ", F 206 = " << chunks;
            F176 = 1;
        }
    }
}

TEST(CoefficientVariants, KeptFaceDataFollowTheGridAndWriteEveryCoefficient) {
    // The plain face loop keeps what it takes from the grid alone while the
    // grid stays. After each change (and markGridChanged) it must give the
    // bits of the general loop (extra diffusion of mode 1 with a factor of
    // 0), and where it says every coefficient is written, coefficients that
    // held NaN before must all be written.
    struct Change {
        const char* name;
        void (*apply)();
        bool everyCoefficient;
    };
    const Change changes[] = {
        {"unchanged", [] {}, true},
        {"new distances and areas",
         [] {
             std::mt19937 random(3);
             std::uniform_real_distribution<double> length(0.05, 2.0);
             for (int s = 1; s <= NoSurfaces; ++s) {
                 Fdist1[s] = length(random);
                 Fdist2[s] = length(random);
                 Farea[s] = length(random);
             }
         },
         true},
        {"an interior face without its second cell",
         [] {
             Fcell2[Csurfe[1]] = 0;
             Ccellw[Ccelle[1]] = 0;
         },
         false},
        {"a cell without its neighbour beyond",
         [] { Ccelle[Ccelle[1]] = 0; }, true},
    };
    for (const Change& k : changes) {
        CaseDir dir;
        RandomBox box;
        F206 = 0;
        computeCoefficientsSOU(FirstSurface, LastSurface);
        k.apply();
        markGridChanged();
        F176 = 1;
        F176_2 = 0.0;
        clearCoefficients();
        computeCoefficientsSOU(FirstSurface, LastSurface);
        const Snapshot general = snapshot();
        F176 = 0;
        const bool every = fixedWeightFacesWriteEveryCoefficient(1, NoCells, 1, NoSurfaces);
        EXPECT_EQ(every, k.everyCoefficient) << k.name;
        for (int chunks : {0, 3}) {
            F206 = chunks;
            // Element 0 stands for a missing neighbour; the cells' own
            // coefficients are what a caller would leave uncleared.
            clearCoefficients();
            if (every)
                for (double* a : {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb})
                    std::fill(a + 1, a + NoCells + 1, std::nan(""));
            computeCoefficientsSOU(FirstSurface, LastSurface);
            EXPECT_TRUE(snapshot() == general) << k.name << ", F 206 = " << chunks;
        }
    }
}

// The second-neighbour coefficients of the fixed weights come from the face
// fluxes and the grid alone: an assembly with other viscosities that leaves
// them standing (the face loop's form for a caller's region, in any chunks)
// must give the bits of one that writes every coefficient anew. Whether they
// stand follows the grid and what the caller noted.
TEST(CoefficientVariants, SecondNeighboursLeftStandingAreThoseOfAnyViscosity) {
    CaseDir dir;
    RandomBox box;
    F206 = 0;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> nu(0.01, 1.0);
    std::vector<double> otherH(CnutH, CnutH + NoCells + 1), otherV(CnutV, CnutV + NoCells + 1);
    for (int c = 1; c <= NoCells; ++c) {
        otherH[c] = nu(random);
        otherV[c] = nu(random);
    }
    auto useOtherViscosities = [&] {
        std::copy(otherH.begin(), otherH.end(), CnutH);
        std::copy(otherV.begin(), otherV.end(), CnutV);
    };
    const std::vector<double> firstH(CnutH, CnutH + NoCells + 1), firstV(CnutV, CnutV + NoCells + 1);
    useOtherViscosities();
    clearCoefficients();
    computeCoefficientsSOU(FirstSurface, LastSurface);
    const Snapshot fresh = snapshot();
    ASSERT_TRUE(fixedWeightFacesWriteEveryCoefficient(1, NoCells, 1, NoSurfaces));

    for (int chunks : {1, 3}) {
        std::copy(firstH.begin(), firstH.end(), CnutH);
        std::copy(firstV.begin(), firstV.end(), CnutV);
        clearCoefficients();
        ASSERT_TRUE(prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, chunks));
        for (int k = 1; k <= chunks; ++k) fixedWeightFacesOfChunk(k, true);
        noteFixedWeightSeconds(true);
        EXPECT_FALSE(snapshot() == fresh) << "the viscosities must change the first neighbours";
        // Every first-neighbour coefficient written again, every second one
        // left as it stands.
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a + 1, a + NoCells + 1, std::nan(""));
        useOtherViscosities();
        ASSERT_TRUE(prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, chunks));
        EXPECT_TRUE(fixedWeightSecondsStand());
        for (int k = 1; k <= chunks; ++k) fixedWeightFacesOfChunk(k, false);
        EXPECT_TRUE(snapshot() == fresh) << "F 206 = " << chunks;
    }
    // A new grid, or an assembly noted as not writing them: they no longer
    // stand.
    markGridChanged();
    ASSERT_TRUE(prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, 1));
    EXPECT_FALSE(fixedWeightSecondsStand());
    fixedWeightFacesOfChunk(1, true);
    noteFixedWeightSeconds(true);
    ASSERT_TRUE(prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, 1));
    EXPECT_TRUE(fixedWeightSecondsStand());
    noteFixedWeightSeconds(false);
    EXPECT_FALSE(fixedWeightSecondsStand());
    // Folding moves the second neighbours into the first: no form for a region.
    F362 = 3;
    EXPECT_FALSE(prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, 1));
    F362 = 0;
}

TEST(CoefficientVariants, FoldingMovesTheSecondNeighbourTermsIntoTheFirst) {
    struct Fold {
        int code;
        bool vertical;
        double** first1;
        double** second1;
        double** first2;
        double** second2;
    };
    // Flow against the face orientation, so that both cells of an interior face
    // carry second-neighbour terms.
    for (const Fold& k : {Fold{1, false, &Cae, &Caee, &Caw, &Caww}, Fold{3, true, &Cat, &Catt, &Cab, &Cabb}}) {
        CaseDir dir;
        BoxGrid grid(k.vertical ? BoxGridShape{.blocks = {{1, 1}}, .cellsPerColumn = 5, .water = 5.0}
                                : BoxGridShape{.blocks = {{5, 1}}, .cellsPerColumn = 1, .water = 1.0});
        prepare();
        for (int c = 1; c <= 4; ++c) Fflux[k.vertical ? Csurft[c] : Csurfe[c]] = c % 2 ? -0.4 : 0.4;
        computeCoefficientsSOU(FirstSurface, LastSurface);
        const Snapshot plain = snapshot();
        F362 = k.code;
        computeCoefficientsSOU(FirstSurface, LastSurface);
        const int c1 = 3, c2 = 4;  // the face between cells 3 and 4
        const auto index = [](double** a) {
            const double* order[] = {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb};
            return static_cast<size_t>(std::find(std::begin(order), std::end(order), *a) - std::begin(order));
        };
        ASSERT_NE(plain[index(k.second1)][c1], 0.0);
        EXPECT_EQ((*k.second1)[c1], 0.0) << "F 362 = " << k.code;
        EXPECT_DOUBLE_EQ((*k.first1)[c1], plain[index(k.first1)][c1] + plain[index(k.second1)][c1]);
        EXPECT_EQ((*k.second2)[c2], 0.0) << "F 362 = " << k.code;
        EXPECT_DOUBLE_EQ((*k.first2)[c2], plain[index(k.first2)][c2] + plain[index(k.second2)][c2]);
    }
}

TEST(CoefficientVariants, FaceOnTheWrongSideOfItsCellEndsTheRunWithItsLine) {
    struct Wrong {
        int side;        // the side code that breaks the rule
        bool firstCell;  // on Fcell1 (else Fcell2)
        int code;
    };
    for (const Wrong& k : {Wrong{5, true, -77}, Wrong{6, false, -78}}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{1, 1}}, .cellsPerColumn = 3, .water = 3.0});
        prepare();
        const int s = Csurft[1];
        (k.firstCell ? Ftype1 : Ftype2)[s] = k.side;
        EXPECT_EXIT(computeCoefficientsSOU(FirstSurface, LastSurface), testing::ExitedWithCode(shellExitCode(k.code)),
                    "");
        const std::vector<std::string> lines = dir.lines("zidido");
        ASSERT_EQ(lines.size(), 1u);
        const std::string expected = "surface " + std::to_string(s) + " (cells 1 2) lies on side " +
                                     std::to_string(k.side) + " of its " + (k.firstCell ? "first" : "second");
        EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    }
}

// --- Checked power law ------------------------------------------------------------

TEST(CoefficientVariants, ReportingAssemblyGivesTheMainCoefficientsInAnyChunks) {
    struct Mode {
        const char* name;
        void (*setUp)();
    };
    const Mode modes[] = {
        {"plain", [] {}},
        // f = 0.5 on every face: the conductance is D0 / 2 in both.
        {"F 76 = 0.5", [] { F76 = F76_2 = 0.5; }},
        {"transient with F 61", [] {
             F17 = 1.0;
             F61 = 0.3;
         }},
    };
    for (const Mode& m : modes) {
        CaseDir dir;
        RandomBox box;
        Equation = EquationK;
        m.setUp();
        clearCoefficients();
        computeCoefficientsInChunks(FirstSurface, LastSurface, 0);
        const Snapshot main = snapshot();
        for (int chunks : {0, 1, 2, 4}) {
            clearCoefficients();
            computeCoefficientsReportedInChunks(FirstSurface, LastSurface, chunks);
            EXPECT_TRUE(snapshot() == main) << m.name << ", " << chunks << " chunks";
        }
        EXPECT_FALSE(dir.exists("zidido") && !dir.read("zidido").empty()) << m.name;
    }
}

TEST(CoefficientVariants, ReportingAssemblyReportsAFaceWithASwappedSideAndGoesOn) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 1}}, .cellsPerColumn = 1, .water = 1.0});
    prepare();
    Fflux[Csurfe[2]] = 0.25;
    clearCoefficients();
    computeCoefficients(FirstSurface, LastSurface);
    const Snapshot main = snapshot();
    // The face between cells 2 and 3 claims the w side of cell 2 and the e
    // side of cell 3.
    const int s = Csurfe[2];
    Ftype1[s] = SideW;
    Ftype2[s] = SideE;
    clearCoefficients(-10.0);
    Caw[2] = main[1][2];
    Cae[3] = main[0][3];
    computeCoefficientsReportedInChunks(FirstSurface, LastSurface, 0);
    // The two sides the face claims keep what they held; every other
    // coefficient is the main assembly's.
    EXPECT_EQ(Caw[2], main[1][2]);
    EXPECT_EQ(Cae[3], main[0][3]);
    EXPECT_EQ(Cae[2], -10.0);
    EXPECT_EQ(Caw[3], -10.0);
    const std::vector<std::string> lines = dir.lines("zidido");
    char line1[160], line2[160];
    std::snprintf(line1, sizeof line1, "Error in coefficient1 computation, surface %d, cells 2 3, type 4, area %lf", s,
                  Farea[s]);
    std::snprintf(line2, sizeof line2, "Error in coefficient2 computation, surface %d, cells 2 3, type 2, area %lf", s,
                  Farea[s]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], line1);
    EXPECT_EQ(lines[1], line2);
}

// A grid found free of swapped sides is not looked through again while it
// stays, but a side swapped afterwards (and said so) is reported at the next
// assembly, on one thread and on chunks alike, as often as it is assembled.
TEST(CoefficientVariants, ReportingAssemblyFindsASideSwappedAfterACleanAssembly) {
    for (int chunks : {0, 3}) {
        SCOPED_TRACE(chunks);
        CaseDir dir;
        BoxGrid grid({.blocks = {{4, 2}}, .cellsPerColumn = 2, .water = 1.0});
        prepare();
        for (int pass = 0; pass < 2; ++pass) computeCoefficientsReportedInChunks(FirstSurface, LastSurface, chunks);
        EXPECT_FALSE(dir.exists("zidido") && !dir.read("zidido").empty());
        const int s = Csurfe[2];
        ASSERT_EQ(Fcell1[s], 2);
        Ftype1[s] = SideW;
        markGridChanged();
        for (int pass = 0; pass < 2; ++pass) computeCoefficientsReportedInChunks(FirstSurface, LastSurface, chunks);
        const std::vector<std::string> lines = dir.lines("zidido");
        ASSERT_EQ(lines.size(), 2u);
        char line[160];
        std::snprintf(line, sizeof line, "Error in coefficient1 computation, surface %d, cells 2 %d, type 4, area %lf",
                      s, Fcell2[s], Farea[s]);
        EXPECT_EQ(lines[0], line);
        EXPECT_EQ(lines[1], line);
        // Mended again, the grid is clean once more.
        Ftype1[s] = SideE;
        markGridChanged();
        computeCoefficientsReportedInChunks(FirstSurface, LastSurface, chunks);
        EXPECT_EQ(dir.lines("zidido").size(), 2u);
    }
}

// Three unit cells in a row (one cell per column, 1 m of water): each side
// face has area 1 and centre distance 1, so D0 = nu = 0.5 there. With f =
// F 76 = 0.5 and F 72 = 0.001 the checked conductance is max(0.5, 0.002) *
// 0.5 * 0.5 = 0.125, a quarter of D0; with F 72 = 0.4 it is max(0.5, 0.8) *
// 0.5 * 0.5 = 0.2. Cell 2's east face carries F = 0.3 (from 2 to 3), so Cae[2]
// = D and Caw[3] = D + 0.3. Cell 1's west face, a boundary with 0.7 flowing
// in, gives Caw[1] = 0 where the main assembly gives the inflow 0.7. Neither
// the second-order code (K 6 = 1) nor the F 61 time weighting changes them.
TEST(CoefficientVariants, CheckedPowerLawAgainstItsOwnFormula) {
    struct Mode {
        const char* name;
        double f72, d;
        void (*setUp)();
    };
    const Mode modes[] = {
        {"plain", 0.001, 0.125, [] {}},
        {"F 72 above f nu", 0.4, 0.2, [] {}},
        {"second-order code", 0.001, 0.125, [] { K6[EquationU] = 1; }},
        {"F 61 time weighting", 0.001, 0.125, [] {
             F17 = 1.0;
             F61 = 0.3;
         }},
    };
    for (const Mode& m : modes) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 1}}, .cellsPerColumn = 1, .water = 1.0});
        prepare();
        F76 = 0.5;
        F72 = m.f72;
        m.setUp();
        for (int s = 1; s <= NoSurfaces; ++s) Fflux[s] = 0.0;
        ASSERT_EQ(Fcell1[Csurfe[2]], 2);
        Fflux[Csurfe[2]] = 0.3;
        const int west = Csurfw[1];
        ASSERT_EQ(Fcell1[west], 0);
        Fflux[west] = 0.7;
        clearCoefficients(-10.0);
        computeCoefficientsChecked(FirstSurface, LastSurface);
        EXPECT_NEAR(Cae[2], m.d, 1e-12) << m.name;
        EXPECT_NEAR(Caw[3], m.d + 0.3, 1e-12) << m.name;
        EXPECT_NEAR(Cae[1], m.d, 1e-12) << m.name;
        EXPECT_NEAR(Caw[2], m.d, 1e-12) << m.name;
        // Faces with a missing cell: both sides 0, inflow or not.
        EXPECT_EQ(Caw[1], 0.0) << m.name;
        EXPECT_EQ(Cae[3], 0.0) << m.name;
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(Cas[c], 0.0) << m.name << " cell " << c;
            EXPECT_EQ(Can[c], 0.0) << m.name << " cell " << c;
            EXPECT_EQ(Cat[c], 0.0) << m.name << " cell " << c;
            EXPECT_EQ(Cab[c], 0.0) << m.name << " cell " << c;
            // The second-neighbour coefficients are not the power law's.
            EXPECT_EQ(Caww[c], -10.0) << m.name << " cell " << c;
        }
        if (std::string(m.name) == "plain") {
            clearCoefficients();
            computeCoefficients(FirstSurface, LastSurface);
            EXPECT_NEAR(Cae[2], 0.25, 1e-12);  // the main assembly: f D0
            EXPECT_NEAR(Caw[1], 0.7, 1e-12);
        }
        EXPECT_FALSE(dir.exists("zidido") && !dir.read("zidido").empty()) << m.name;
    }
}

// --- Soil displacement ------------------------------------------------------------

TEST(CoefficientVariants, SoilCoefficientsOfForm9) {
    // Two columns of two cells, dx = 2: the side face between cells 1 and 3
    // has area 1 and d = 2, the vertical face between 1 and 2 area 2 and d = 1.
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 2.0, .dy = 1.0, .water = 2.0});
    prepare();
    F259 = 9;
    F247 = 1.0e6;
    F247_2 = 0.4;
    const double e = 1.0e6;
    for (int equation : {1, 2, 3}) {
        clearCoefficients();
        computeCoefficientsConstantViscosity(equation, FirstSurface, LastSurface);
        const double side = e * 1.0 / ((equation == 3 ? 2.4 : 0.84) * 2.0);
        const double vertical = e * 2.0 / ((equation == 3 ? 0.84 : 2.4) * 1.0);
        EXPECT_DOUBLE_EQ(Cae[1], side) << "equation " << equation;
        EXPECT_DOUBLE_EQ(Caw[3], side) << "equation " << equation;
        EXPECT_DOUBLE_EQ(Cat[1], vertical) << "equation " << equation;
        EXPECT_DOUBLE_EQ(Cab[2], vertical) << "equation " << equation;
        EXPECT_EQ(Caw[1], 0.0) << "boundary face, equation " << equation;
        EXPECT_EQ(Cat[2], 0.0) << "surface face, equation " << equation;
    }
}

TEST(CoefficientVariants, SoilCoefficientsOfForms2And5) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 1}}, .cellsPerColumn = 2, .dx = 2.0, .dy = 1.0, .water = 2.0});
    prepare();
    F247 = 1.0e6;
    F247_2 = 0.25;
    const int s = Csurfe[1];  // cells 1 and 3, area 1, 1 m to each centre
    F259 = 2;
    // Only the cell the flux flows into is coupled, towards its upstream side:
    // G / Fdist = 0.5 E x 1 / 1.
    for (double flux : {0.7, -0.7}) {
        clearCoefficients(-10.0);
        Fflux[s] = flux;
        computeCoefficientsConstantViscosity(1, FirstSurface, LastSurface);
        EXPECT_DOUBLE_EQ(Caw[3], flux > 0 ? 5.0e5 : 0.0) << "flux " << flux;
        EXPECT_DOUBLE_EQ(Cae[1], flux < 0 ? 5.0e5 : 0.0) << "flux " << flux;
    }
    // Vertical face of equation 3: E FvecZ / (Ckdist(1) + Ckdist(2)).
    clearCoefficients();
    computeCoefficientsConstantViscosity(3, FirstSurface, LastSurface);
    EXPECT_DOUBLE_EQ(Cat[1], 1.0e6 * FvecZ[Csurft[1]] / (Ckdist[1] + Ckdist[2]));
    EXPECT_EQ(Cab[2], 0.0);
    // Form 5: G = FvecZ E / (1 + nu), G / d on the vertical sides.
    F259 = 5;
    clearCoefficients();
    computeCoefficientsConstantViscosity(3, FirstSurface, LastSurface);
    const int t = Csurft[1];
    const double g = FvecZ[t] * 1.0e6 / 1.25;
    EXPECT_DOUBLE_EQ(Cat[1], g / (Fdist1[t] + Fdist2[t]));
    EXPECT_DOUBLE_EQ(Cab[2], g / (Fdist1[t] + Fdist2[t]));
    // Any other form sets nothing.
    F259 = 4;
    clearCoefficients(-10.0);
    computeCoefficientsConstantViscosity(3, FirstSurface, LastSurface);
    for (const std::vector<double>& a : snapshot())
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(a[c], -10.0);
}

}  // namespace
