// The grain-fraction updates: the two-layer model against hand computations,
// the per-size bed change of the multi-layer model, the top-layer adjustment,
// the extra-connection form, and the parallel multi-layer loop against the
// serial one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/sediment/bed_layers.h"
#include "engine/sediment/grain_fractions.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grain_fractions.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "tests/support/bed_fixture.h"
#include "tests/support/case_dir.h"

namespace {

double thick(int L, int b = 1) { return BSedDistrib[L][0][b]; }
double frac(int L, int s, int b = 1) { return BSedDistrib[L][s][b]; }

// Sets the bed source of each size so that the two-layer balance of bed
// column 1 asks for the thickness change dz[s] (no concentration in the cell).
void askForChange(bool neighbourForm, const std::vector<double>& dz) {
    for (std::size_t s = 0; s < dz.size(); ++s) {
        const double litresPerSecond = dz[s] * F26 * Barea[1] / F17 * 1000.0;
        Bsource[s + 1][1] = neighbourForm ? litresPerSecond : -litresPerSecond;
    }
}

TEST(GrainFractions, TwoLayerDepositionFillsTheActiveLayerFirst) {
    // 0.3 m onto an active layer of 0.05 m over an empty inactive layer, with a
    // nominal active-layer thickness of 0.1 m: the active layer fills to 0.1 m
    // and the other 0.25 m become the inactive layer.
    for (bool neighbourForm : {true, false}) {
        for (int sizes : {1, 2}) {
            BedFixture bed(1, sizes, 2);
            for (double& total : SizeBedChange) total = 0.0;
            if (sizes == 1)
                bed.setStack(1, {{0.0, {1.0}, 0.6}, {0.05, {1.0}, 0.6}});
            else
                bed.setStack(1, {{0.0, {0.5, 0.5}, 0.6}, {0.05, {0.5, 0.5}, 0.6}});
            askForChange(neighbourForm, std::vector<double>(sizes, 0.3 / sizes));
            if (neighbourForm)
                morphology1_fractions(0.1);
            else
                morphology2_fractions(0.1);
            const std::string what = std::string(neighbourForm ? "F 37 = 1" : "F 37 = 2") + ", sizes " +
                                     std::to_string(sizes);
            EXPECT_NEAR(thick(1), 0.1, 1e-12) << what;
            EXPECT_NEAR(thick(0), 0.25, 1e-12) << what;
            EXPECT_NEAR(Bedmove[1], 0.3, 1e-12) << what;
            for (int s = 1; s <= sizes; ++s) {
                EXPECT_NEAR(frac(1, s), 1.0 / sizes, 1e-12) << what;
                EXPECT_NEAR(frac(0, s), 1.0 / sizes, 1e-12) << what;
            }
            // Per size: area x change x 1000 x F 26.
            EXPECT_NEAR(SizeBedChange[1], 0.3 / sizes * 1000.0 * F26, 1e-9) << what;
        }
    }
}

TEST(GrainFractions, TwoLayerOneSizeThicknesses) {
    struct Case {
        double hA, hI, dz, newHA, newHI;
    };
    const std::vector<Case> cases = {
        {0.1, 0.02, -0.01, 0.1, 0.01},  // the inactive layer carries the change
        {0.1, 0.02, -0.05, 0.07, 0.0},  // beyond it: the active layer loses the rest
        {0.1, 0.0, -0.15, 0.0, 0.0},    // nothing below: the active layer ends at the fixed bed
        {0.04, 0.0, 0.03, 0.07, 0.0},   // room in the active layer
        {0.1, 0.2, 0.03, 0.1, 0.23},    // onto the inactive layer
    };
    for (const Case& k : cases) {
        BedFixture bed(1, 1, 2);
        bed.setStack(1, {{k.hI, {1.0}, 0.6}, {k.hA, {1.0}, 0.6}});
        askForChange(true, {k.dz});
        morphology1_fractions(0.1);
        EXPECT_NEAR(thick(1), k.newHA, 1e-12) << k.hA << " " << k.hI << " " << k.dz;
        EXPECT_NEAR(thick(0), k.newHI, 1e-12) << k.hA << " " << k.hI << " " << k.dz;
        EXPECT_NEAR(Bedmove[1], k.dz, 1e-12);
    }
}

TEST(GrainFractions, TwoLayerSeveralSizesCases) {
    struct Case {
        const char* what;
        double hA, hI;
        std::vector<double> pA, pI, dz;
        double newHA, newHI;
        std::vector<double> newPA;
        double defect;                  // kg added to ErosionBelowFixedBed
        std::vector<double> newPI = {};  // checked when given
    };
    const double kgPerMetre = 1000.0 * 2.65 * 0.6;
    const std::vector<Case> cases = {
        // Replaced from the inactive layer: 0.04 m of it mixes into the active layer.
        {"inactive layer replaces", 0.1, 0.2, {0.5, 0.5}, {0.2, 0.8}, {-0.03, -0.01}, 0.1, 0.16, {0.28, 0.72}, 0.0},
        // More than the inactive layer: the active layer loses the rest.
        {"inactive layer used up", 0.1, 0.02, {0.5, 0.5}, {0.2, 0.8}, {-0.04, -0.04}, 0.04, 0.0, {0.35, 0.65}, 0.0},
        // Size 1 eroded beyond what the active layer holds: clipped, the
        // excess counted as a defect, the other size renormalised.
        {"size clipped", 0.1, 0.0, {0.5, 0.5}, {0.0, 0.0}, {-0.08, 0.0}, 0.05, 0.0, {0.0, 1.0}, -0.03 * kgPerMetre},
        // No net change: both thicknesses stay, and the active layer holds
        // the sizes as they traded places (0.06 and 0.04 m of 0.1 m).
        {"no net change", 0.1, 0.2, {0.5, 0.5}, {0.2, 0.8}, {0.01, -0.01}, 0.1, 0.2, {0.6, 0.4}, 0.0},
        // A small deposit onto a full active layer: the active layer keeps
        // its thickness and takes the deposit, the inactive layer grows with
        // the old active composition.
        {"small deposit", 0.1, 0.2, {0.5, 0.5}, {0.2, 0.8}, {0.02, 0.0}, 0.1, 0.22, {0.6, 0.4}, 0.0,
         {0.05 / 0.22, 0.17 / 0.22}},
        // A deposit that reaches below the nominal thickness (counting the
        // depth that the eroded size stirs): the active layer takes the mixed
        // composition and passes it to the inactive layer.
        {"deep deposit", 0.1, 0.2, {0.5, 0.5}, {0.2, 0.8}, {0.15, -0.02}, 0.1, 0.33, {0.2 / 0.23, 0.03 / 0.23}, 0.0,
         {(0.2 / 0.23 * 0.13 + 0.04) / 0.33, (0.03 / 0.23 * 0.13 + 0.16) / 0.33}},
    };
    for (const Case& k : cases) {
        BedFixture bed(1, 2, 2);
        bed.setStack(1, {{k.hI, k.pI, 0.6}, {k.hA, k.pA, 0.6}});
        ErosionBelowFixedBed = 0.0;
        askForChange(true, k.dz);
        morphology1_fractions(0.1);
        EXPECT_NEAR(thick(1), k.newHA, 1e-12) << k.what;
        EXPECT_NEAR(thick(0), k.newHI, 1e-12) << k.what;
        for (int s = 1; s <= 2; ++s) EXPECT_NEAR(frac(1, s), k.newPA[s - 1], 1e-9) << k.what << " size " << s;
        for (std::size_t s = 0; s < k.newPI.size(); ++s) EXPECT_NEAR(frac(0, s + 1), k.newPI[s], 1e-9) << k.what;
        EXPECT_NEAR(ErosionBelowFixedBed, k.defect, 1e-9) << k.what;
    }
}

// The grains of each size that the two layers hold, per unit area.
double layerVolume(int s) { return thick(0) * frac(0, s) + thick(1) * frac(1, s); }

TEST(GrainFractions, TwoLayerStepsKeepEveryBookedChange) {
    // A bed that moves slowly changes by less than a nanometre in a step at
    // some columns. Each step books its change per size (SizeBedChange); the
    // two layers must hold the same change, however small, or the sediment
    // balance of the run drifts (the erosion flume with F 71 3 lost 1.9e-6 kg
    // in ten steps). Twenty steps per case; the reference is the sum of the
    // asked changes, and the layers' grains per size must follow it.
    struct Case {
        const char* what;
        std::vector<double> dz;  // per step and size (m)
        double hI;               // start of the inactive layer (m)
    };
    const std::vector<Case> cases = {
        {"one size, small deposits", {4e-10}, 0.2},
        {"one size, small erosion", {-4e-10}, 0.2},
        {"one size, small deposits on an active layer alone", {4e-10}, 0.0},
        {"one size, small erosion of an active layer alone", {-4e-10}, 0.0},
        {"two sizes, small deposit", {3e-10, 2e-10}, 0.2},
        {"two sizes, small erosion", {-3e-10, -2e-10}, 0.2},
        {"two sizes trade places", {7e-10, -7e-10}, 0.2},
        {"two sizes, small net erosion of an active layer alone", {5e-10, -8e-10}, 0.0},
    };
    for (bool neighbourForm : {true, false}) {
        for (const Case& k : cases) {
            const int sizes = static_cast<int>(k.dz.size());
            BedFixture bed(1, sizes, 2);
            const std::vector<double> half(sizes, 1.0 / sizes);
            bed.setStack(1, {{k.hI, half, 0.6}, {0.05, half, 0.6}});
            for (double& total : SizeBedChange) total = 0.0;
            std::vector<double> start(sizes + 1);
            for (int s = 1; s <= sizes; ++s) start[s] = layerVolume(s);
            const int steps = 20;
            for (int step = 0; step < steps; ++step) {
                askForChange(neighbourForm, k.dz);
                if (neighbourForm)
                    morphology1_fractions(0.05);
                else
                    morphology2_fractions(0.05);
            }
            const std::string what = std::string(neighbourForm ? "F 37 = 1, " : "F 37 = 2, ") + k.what;
            for (int s = 1; s <= sizes; ++s) {
                const double asked = steps * k.dz[s - 1];
                // The booked change (area 1 m2, kg of the solid fraction).
                EXPECT_NEAR(SizeBedChange[s], asked * 1000.0 * F26, 1e-15) << what << ", size " << s;
                // The layers hold it to the round-off of their thicknesses
                // and the 1e-15 m guard of a division by the active layer's
                // (together some 5e-16 m a step; the change is 1e-8 m).
                EXPECT_NEAR(layerVolume(s) - start[s], asked, 5e-14) << what << ", size " << s;
            }
        }
    }
}

TEST(GrainFractions, BadFractionSumIsReportedAndTheRunGoesOn) {
    CaseDir dir;
    BedFixture bed(1, 2, 2);
    // An inactive layer whose fractions add up to 0.5 (as a broken restart
    // file could leave it) takes a deposit: its new fractions miss 1.
    bed.setStack(1, {{0.2, {0.25, 0.25}, 0.6}, {0.1, {0.5, 0.5}, 0.6}});
    askForChange(false, {0.01, 0.01});
    morphology2_fractions(0.1);
    const std::vector<std::string> lines = dir.lines("zidido");
    ASSERT_EQ(lines.size(), 2u);
    // The inactive fractions become (0.5 x 0.02 + 0.25 x 0.2) / 0.22 each.
    EXPECT_EQ(lines[0], "Warning, SumG = 0.545455 at i,j=2 2");
    EXPECT_EQ(lines[1], "Bedmove = 0.020000, bedmove = 0.020000, InactiveThickness = 0.220000");
}

TEST(GrainFractions, ActiveFractionAboveOneIsReported) {
    CaseDir dir;
    BedFixture bed(1, 2, 2);
    // An active layer thinner than the nominal thickness over an inactive
    // layer: the deposit of size 1 is spread as if the layer were full.
    bed.setStack(1, {{0.2, {0.5, 0.5}, 0.6}, {0.05, {0.5, 0.5}, 0.6}});
    askForChange(true, {0.02, 0.0});
    morphology1_fractions(0.1);
    EXPECT_NEAR(frac(1, 1), 1.2, 1e-12);
    const std::vector<std::string> lines = dir.lines("zidido");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Warning, SumG = 2.000000 at i,j=2 2");
    EXPECT_EQ(lines[2], "TSC error, fractions: Iter=0, b=1, c=1, l=1, i=2, j=2");
    EXPECT_EQ(lines[3], "BSedDistrib[l=1,b=1] = 1.200000 0.050000 0.500000 0.220000");
    EXPECT_EQ(lines[4], "bedmove = 0.02, thick2=0, SumG=2, midA[1]=0.045");
}

TEST(GrainFractions, ComputeBedmoveFromSettlingAndPickUp) {
    BedFixture bed(2, 2, 4);
    bed.setStack(1, {{0.1, {0.5, 0.5}, 0.5}});
    bed.setStack(2, {{0.1, {0.5, 0.5}, 0.5}});
    F17 = 10.0;
    Barea[1] = 4.0;
    FvecZ[1] = 2.0;
    Cconc[1][1] = 0.002;
    Cconc[2][1] = 0.001;
    Bupflux[1][1] = 0.5;
    Bupflux[2][1] = 0.0;
    Bcell[2] = 0;
    Bbedchange[1][2] = Bbedchange[2][2] = 0.7;
    BedChangeMassIter = 0.0;
    computeBedmove(1);
    computeBedmove(2);
    // (C x face area x fall velocity - pick-up / 1000) x dt / (area x solid fraction)
    const double dz1 = (0.002 * 2.0 * 0.1 - 0.0005) * 10.0 / (4.0 * 0.5);
    const double dz2 = 0.001 * 2.0 * 0.05 * 10.0 / (4.0 * 0.5);
    EXPECT_NEAR(Bbedchange[1][1], dz1, 1e-15);
    EXPECT_NEAR(Bbedchange[2][1], dz2, 1e-15);
    EXPECT_NEAR(Bedmove[1], dz1 + dz2, 1e-15);
    EXPECT_NEAR(BedChangeMassIter, (dz1 + dz2) * 4.0 * 1000.0 * 2.65 * 0.5, 1e-9);
    // A bed column without a cell above it changes nothing.
    EXPECT_EQ(Bedmove[2], 0.0);
    EXPECT_EQ(Bbedchange[1][2], 0.0);
    EXPECT_EQ(Bbedchange[2][2], 0.0);
    Morphology_fractions(0.1);
    EXPECT_EQ(BlayerTop[2], 0);
    EXPECT_EQ(thick(0, 2), 0.1);
}

TEST(GrainFractions, TopLayerHeldAtTheActiveThickness) {
    const double g = 0.1;
    struct Case {
        const char* what;
        std::vector<BedFixture::Layer> stack;
        std::vector<double> expected;  // thicknesses from the bottom up
    };
    const std::vector<Case> cases = {
        {"thick top gives to the layer below", {{0.3, {1.0, 0.0}, 0.5}, {0.25, {0.0, 1.0}, 0.7}}, {0.45, g}},
        {"thin top draws from below", {{0.3, {1.0, 0.0}, 0.5}, {0.04, {0.0, 1.0}, 0.7}}, {0.24, g}},
        {"stack thinner than the active thickness", {{0.03, {1.0, 0.0}, 0.5}, {0.04, {0.0, 1.0}, 0.7}}, {0.03, 0.04}},
        {"single layer", {{0.3, {0.5, 0.5}, 0.5}}, {0.3}},
        // Layer 1 holds less than the top needs: it gives what it has and is
        // merged away rather than left with a negative thickness.
        {"draw bounded by the layer below",
         {{0.3, {1.0, 0.0}, 0.5}, {0.02, {0.5, 0.5}, 0.6}, {0.04, {0.0, 1.0}, 0.7}},
         {0.3, 0.06}},
    };
    for (const Case& k : cases) {
        BedFixture bed(1, 2, 5);
        F264 = 1;
        bed.setStack(1, k.stack);
        const double size1 = BedFixture::solidVolume(1, 1), size2 = BedFixture::solidVolume(1, 2);
        Bedmove[1] = 0.0;
        Bbedchange[1][1] = Bbedchange[2][1] = 0.0;
        morphology3_fractions(1, g);
        ASSERT_EQ(BlayerTop[1] + 1, static_cast<int>(k.expected.size())) << k.what;
        for (std::size_t L = 0; L < k.expected.size(); ++L) EXPECT_NEAR(thick(L), k.expected[L], 1e-14) << k.what;
        // Moving material between layers keeps the grains of every size.
        EXPECT_NEAR(BedFixture::solidVolume(1, 1), size1, 1e-14) << k.what;
        EXPECT_NEAR(BedFixture::solidVolume(1, 2), size2, 1e-14) << k.what;
        EXPECT_EQ(bedLayerInvariantViolation(1), "") << k.what;
        EXPECT_NEAR(Bedmove[1], 0.0, 1e-15) << k.what;
    }
}

TEST(GrainFractions, ExtraConnectionsAddToTheBalance) {
    for (int layers : {2, 4}) {
        BedFixture bed(2, 2, layers);
        Bcell[2] = 0;  // cell 2 only serves as the connected cell
        std::vector<int> count = {0, 1, 0};
        std::vector<int> cellsOf1 = {2};
        std::vector<double> coefsOf1 = {5.0};
        std::vector<int*> cells = {nullptr, cellsOf1.data(), nullptr};
        std::vector<double*> coefs = {nullptr, coefsOf1.data(), nullptr};
        CmultiCountE = count.data();
        CmultiCellE = cells.data();
        CmultiAnbE = coefs.data();
        Cconc[1][2] = 0.01;
        Cconc[2][2] = 0.03;
        Bsource[1][1] = 0.012;
        bed.setStack(1, {{0.2, {0.5, 0.5}, 0.6}, {0.1, {0.5, 0.5}, 0.6}});
        const double size1 = BedFixture::solidVolume(1, 1), size2 = BedFixture::solidVolume(1, 2);
        TSC1(0.1);
        // Litres per second to metres of bed over one second on 1 m2.
        const double dz1 = (5.0 * 0.01 + 0.012) * 0.001 / F26, dz2 = 5.0 * 0.03 * 0.001 / F26;
        EXPECT_NEAR(Bedmove[1], dz1 + dz2, 1e-15) << layers;
        EXPECT_NEAR(BedFixture::stackThickness(1), 0.3 + dz1 + dz2, 1e-14) << layers;
        EXPECT_NEAR(BedFixture::solidVolume(1, 1), size1 + dz1 * F26, 1e-14) << layers;
        EXPECT_NEAR(BedFixture::solidVolume(1, 2), size2 + dz2 * F26, 1e-14) << layers;
        EXPECT_NEAR(thick(1), 0.1, 1e-14) << layers;  // full active layer: the deposit goes beneath it
        EXPECT_EQ(bedLayerInvariantViolation(1), "") << layers;
        CmultiCountE = nullptr;
        CmultiCellE = nullptr;
        CmultiAnbE = nullptr;
    }
}

// A multi-layer sediment step over many bed columns with random stacks and
// changes, some eroding deeper than their stack; every array the update
// writes is captured afterwards.
std::vector<double> multiLayerStep(int threads, int f264) {
    const int cells = 301, sizes = 3, layers = 7;
    BedFixture bed(cells, sizes, layers);
    F206 = threads;
    F264 = f264;
    F434 = 1;
    F106 = 0.02;
    for (double& total : Bvollefttot) total = 0.0;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int b = 1; b <= cells; ++b) {
        Barea[b] = 0.5 + unit(random);
        std::vector<BedFixture::Layer> stack;
        const int count = 1 + static_cast<int>(unit(random) * 5);
        for (int L = 0; L < count; ++L) {
            const double a = unit(random), c = unit(random);
            stack.push_back({0.005 + 0.05 * unit(random), {a / (a + c + 0.5), c / (a + c + 0.5), 0.5 / (a + c + 0.5)},
                             0.5 + 0.2 * unit(random)});
        }
        bed.setStack(b, stack);
        Bedmove[b] = 0.0;
        for (int s = 1; s <= sizes; ++s) {
            Bbedchange[s][b] = 0.08 * unit(random) - 0.05;
            Bedmove[b] += Bbedchange[s][b];
        }
        if (b % 50 == 0) Bcell[b] = 0;
    }
    Morphology_fractions(0.02);
    std::vector<double> out;
    for (int b = 1; b <= cells; ++b) {
        out.push_back(Bedmove[b]);
        out.push_back(BlayerTop[b]);
        for (int L = 0; L <= layers; ++L) {
            out.push_back(Bsolidfraction[L][b]);
            for (int s = 0; s <= sizes; ++s) out.push_back(BSedDistrib[L][s][b]);
        }
        for (int s = 1; s <= sizes; ++s) out.push_back(Bvolleft[s][b]);
    }
    for (int s = 1; s <= sizes; ++s) out.push_back(Bvollefttot[s]);
    return out;
}

TEST(GrainFractions, ParallelMultiLayerUpdateEqualsTheSerialOne) {
    for (int f264 : {0, -1, 1}) {
        const std::vector<double> serial = multiLayerStep(0, f264);
        // Something was eroded that was not there, so the totals are tested too.
        EXPECT_LT(serial.back(), 0.0);
        for (int threads : {1, 3, 8}) {
            const std::vector<double> parallel = multiLayerStep(threads, f264);
            ASSERT_EQ(parallel.size(), serial.size());
            EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), serial.size() * sizeof(double)), 0)
                << "F 206 " << threads << ", F 264 " << f264;
        }
    }
}

TEST(GrainFractions, MultiLayerStepKeepsTheGrainsAndReportsWhatWasMissing) {
    BedFixture bed(1, 2, 5);
    Barea[1] = 2.0;
    bed.setStack(1, {{0.05, {0.5, 0.5}, 0.6}, {0.02, {1.0, 0.0}, 0.6}});
    for (double& total : Bvollefttot) total = 0.0;
    // Size 2 asks for 0.05 m of erosion, more than the 0.025 m the stack holds.
    Bbedchange[1][1] = 0.01;
    Bbedchange[2][1] = -0.05;
    Bedmove[1] = -0.04;
    Morphology_fractions(0.01);
    EXPECT_NEAR(Bvolleft[2][1], -0.025 * 0.6, 1e-15);
    EXPECT_NEAR(Bvollefttot[2], -0.025 * 0.6 * 2.0 * 1000.0 * F11, 1e-9);
    EXPECT_EQ(Bvolleft[1][1], 0.0);
    // Bedmove holds the change actually made.
    EXPECT_NEAR(Bedmove[1], BedFixture::stackThickness(1) - 0.07, 1e-15);
    EXPECT_NEAR(BedFixture::solidVolume(1, 1), (0.025 + 0.02 + 0.01) * 0.6, 1e-14);
    EXPECT_NEAR(BedFixture::solidVolume(1, 2), 0.0, 1e-15);
}

}  // namespace
