// The bed-layer stacks: deposition and erosion through ChangeLayers keep the
// grains of every size (or account for them in Bvolleft) and the stack
// invariants; full stacks merge before they grow; thick layers split; thin
// layers are merged away; the volume queries.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/sediment/bed_layers.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "tests/support/bed_fixture.h"
#include "tests/support/case_dir.h"

namespace {

using Layer = BedFixture::Layer;

double thick(int L, int b = 1) { return BSedDistrib[L][0][b]; }
double frac(int L, int s, int b = 1) { return BSedDistrib[L][s][b]; }

void setChange(int b, const std::vector<double>& change) {
    for (std::size_t s = 0; s < change.size(); ++s) Bbedchange[s + 1][b] = change[s];
}
double sumOf(const std::vector<double>& v) {
    double t = 0.0;
    for (double x : v) t += x;
    return t;
}

// Applies one change and checks that every size's solid volume plus what was
// not found equals the volume before plus the change asked for.
void applyAndCheckBalance(const BedFixture& bed, int b, const std::vector<double>& change, const std::string& where) {
    const double movement = sumOf(change);
    const int n = bed.sizes;
    std::vector<double> before(n + 1);
    for (int s = 1; s <= n; ++s) {
        before[s] = BedFixture::solidVolume(b, s);
        Bvolleft[s][b] = 0.0;
    }
    // Deposits and the eroded sizes of a deposit count with F 26, an erosion
    // with the solid fraction of the old top layer.
    const double sf = movement > 0.0 ? F26 : Bsolidfraction[BlayerTop[b]][b];
    setChange(b, change);
    ChangeLayers(b, movement);
    for (int s = 1; s <= n; ++s)
        ASSERT_NEAR(BedFixture::solidVolume(b, s) + Bvolleft[s][b], before[s] + change[s - 1] * sf, 1e-12)
            << where << ", size " << s;
    ASSERT_EQ(bedLayerInvariantViolation(b), "") << where;
}

TEST(BedLayers, RandomDepositionAndErosionKeepEverySizeAndTheInvariants) {
    struct Case {
        int layers;
        int f412;
        unsigned seed;
    };
    for (const Case& k : {Case{6, 1, 1u}, Case{6, 0, 2u}, Case{6, 2, 3u}, Case{3, 1, 4u}, Case{12, 1, 5u}}) {
        BedFixture bed(1, 3, k.layers);
        F412 = k.f412;
        F434 = 1;
        F106 = 0.01;
        std::mt19937 random(k.seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        bed.setStack(1, {{0.03, {0.2, 0.3, 0.5}, 0.55}, {0.01, {0.6, 0.4, 0.0}, 0.7}, {0.004, {0.0, 0.0, 1.0}, 0.6}});
        for (int step = 0; step < 400; ++step) {
            BerosionLayer[1] = static_cast<int>(unit(random) * (BlayerTop[1] + 1));
            // Mostly erosion with every third step a deposit, some sizes going
            // the other way, so that stacks are built up, exhausted and rebuilt.
            const bool depositing = step % 3 == 0;
            std::vector<double> change(3);
            for (double& c : change) c = depositing ? 0.04 * unit(random) - 0.01 : 0.012 * unit(random) - 0.01;
            applyAndCheckBalance(bed, 1, change,
                                 "seed " + std::to_string(k.seed) + " step " + std::to_string(step));
        }
    }
}

TEST(BedLayers, FullStackMergesBeforeItGrows) {
    for (int layers : {2, 3, 5, 8}) {
        BedFixture bed(1, 2, layers);
        F106 = 0.01;
        std::vector<Layer> stack;
        for (int L = 0; L < layers; ++L) stack.push_back({0.02 + 0.001 * L, {L % 2 ? 0.3 : 0.8, L % 2 ? 0.7 : 0.2}, 0.6});
        bed.setStack(1, stack);
        for (int step = 0; step < 6; ++step) {
            applyAndCheckBalance(bed, 1, {0.004, 0.002 * step}, "F 134 " + std::to_string(layers));
            EXPECT_EQ(BlayerTop[1], layers - 1) << "F 134 " << layers << " step " << step;
        }
    }
}

TEST(BedLayers, ThickLayerSplitsByTheChosenRule) {
    const double g = 0.1;  // nominal active-layer thickness (F 106)
    struct Case {
        int f434;
        int layers;              // F 134
        bool direct;             // splitThickLayer on its own instead of through ChangeLayers
        std::vector<double> expected;  // thicknesses from the bottom up
    };
    const std::vector<Case> cases = {
        {1, 5, false, {2.5 * g, 1.0 * g, 0.5 * g}},
        {2, 5, false, {1.75 * g, 1.75 * g, 0.5 * g}},
        {3, 5, false, {3.5 * g, 0.5 * g}},  // no rule for values above 2: left as it is
        {1, 3, false, {3.5 * g, 0.5 * g}},  // ChangeLayers splits only with room for two more layers
        {1, 3, true, {2.5 * g, 1.0 * g, 0.5 * g}},
        {1, 2, true, {3.5 * g, 0.5 * g}},  // a full stack has no room
    };
    for (const Case& k : cases) {
        BedFixture bed(1, 2, k.layers);
        F106 = g;
        F434 = k.f434;
        bed.setStack(1, {{3.5 * g, {0.25, 0.75}, 0.55}, {0.5 * g, {1.0, 0.0}, 0.6}});
        if (k.direct) {
            splitThickLayer(1);
        } else {
            setChange(1, {0.0, 0.0});
            ChangeLayers(1, 0.0);
        }
        const std::string what = "F 434 " + std::to_string(k.f434) + ", F 134 " + std::to_string(k.layers);
        ASSERT_EQ(BlayerTop[1] + 1, static_cast<int>(k.expected.size())) << what;
        for (std::size_t L = 0; L < k.expected.size(); ++L) EXPECT_NEAR(thick(L), k.expected[L], 1e-15) << what;
        EXPECT_EQ(bedLayerInvariantViolation(1), "") << what;
        if (k.expected.size() == 3) {
            for (int L : {0, 1}) {
                EXPECT_EQ(frac(L, 1), 0.25);
                EXPECT_EQ(frac(L, 2), 0.75);
                EXPECT_EQ(Bsolidfraction[L][1], 0.55);
            }
            EXPECT_EQ(frac(2, 1), 1.0);
            EXPECT_EQ(Bsolidfraction[2][1], 0.6);
        }
    }
}

TEST(BedLayers, ErosionWalksTheStack) {
    struct Case {
        const char* what;
        int f412;
        std::vector<double> change;
        int top;                   // BlayerTop afterwards
        double keptThickness;      // of the top layer afterwards
        std::vector<double> left;  // Bvolleft per size
    };
    // Stack: layer 0 0.1 m of size 2, layer 1 0.05 m of size 1, layer 2 0.02 m
    // half and half; solid fraction 0.5 everywhere.
    const std::vector<Case> cases = {
        // Exactly the top layer: the walk goes on into layer 1, which keeps
        // the rest (0.05 m).
        {"top layer exactly", 1, {-0.01, -0.01}, 1, 0.05, {0.0, 0.0}},
        // Everything and more: layer 0 keeps nothing, the missing solid volume
        // of each size stays in Bvolleft.
        {"deeper than the stack", 1, {-0.09, -0.12}, 0, 0.0, {-0.5 * 0.09 + 0.5 * 0.06, -0.5 * 0.12 + 0.5 * 0.11}},
        // Size 2 missing in layers 2 and 1 is taken from layer 0 with F 412 = 1
        // but left in Bvolleft with F 412 = 0.
        {"F 412 1", 1, {0.0, -0.03}, 1, 0.05 + 0.01, {0.0, 0.0}},
        {"F 412 0", 0, {0.0, -0.03}, 1, 0.05 + 0.01, {0.0, -0.5 * 0.02}},
    };
    for (const Case& k : cases) {
        BedFixture bed(1, 2, 5);
        F412 = k.f412;
        bed.setStack(1, {{0.1, {0.0, 1.0}, 0.5}, {0.05, {1.0, 0.0}, 0.5}, {0.02, {0.5, 0.5}, 0.5}});
        applyAndCheckBalance(bed, 1, k.change, k.what);
        EXPECT_EQ(BlayerTop[1], k.top) << k.what;
        EXPECT_NEAR(thick(BlayerTop[1]), k.keptThickness, 1e-14) << k.what;
        for (int s = 1; s <= 2; ++s) EXPECT_NEAR(Bvolleft[s][1], k.left[s - 1], 1e-14) << k.what << " size " << s;
    }
}

TEST(BedLayers, DepositErodingOneSizeTakesItFromTheStack) {
    BedFixture bed(1, 2, 5);
    F26 = 0.5;
    bed.setStack(1, {{0.1, {0.5, 0.5}, 0.5}, {0.01, {0.0, 1.0}, 0.5}});
    // Size 1 is eroded (0.03 m, more than the top layer holds of it) while
    // size 2 deposits 0.05 m.
    applyAndCheckBalance(bed, 1, {-0.03, 0.05}, "mixed deposit");
    EXPECT_EQ(BlayerTop[1], 2);
    EXPECT_NEAR(thick(2), 0.05, 1e-15);
    EXPECT_EQ(frac(2, 1), 0.0);
    EXPECT_EQ(frac(2, 2), 1.0);
    EXPECT_EQ(Bvolleft[1][1], 0.0);  // found in layer 0
    EXPECT_NEAR(thick(0), 0.1 - 0.03, 1e-15);

    // Not found anywhere: kept as missing.
    applyAndCheckBalance(bed, 1, {-0.2, 0.25}, "size 1 exhausted");
    EXPECT_NEAR(Bvolleft[1][1], -0.5 * (0.2 - 0.02), 1e-14);
}

TEST(BedLayers, ThinLayersAreMergedAway) {
    BedFixture bed(1, 2, 6);
    bed.setStack(1, {{0.1, {0.0, 1.0}, 0.5}, {1e-12, {1.0, 0.0}, 0.5}, {0.02, {1.0, 0.0}, 0.5}, {0.0, {0.0, 0.0}, 0.5},
                     {0.03, {0.5, 0.5}, 0.5}});
    EXPECT_EQ(removeEmptyLayers(1), 2);
    EXPECT_EQ(BlayerTop[1], 2);
    EXPECT_NEAR(thick(0), 0.1 + 1e-12, 1e-17);
    EXPECT_EQ(thick(1), 0.02);
    EXPECT_EQ(thick(2), 0.03);
    EXPECT_EQ(frac(2, 1), 0.5);
    EXPECT_EQ(bedLayerInvariantViolation(1), "");

    // An empty layer 0 is taken over by layer 1, which is not counted.
    bed.setStack(1, {{0.0, {0.0, 0.0}, 0.5}, {0.04, {0.3, 0.7}, 0.6}});
    EXPECT_EQ(removeEmptyLayers(1), 0);
    EXPECT_EQ(BlayerTop[1], 0);
    EXPECT_EQ(thick(0), 0.04);
    EXPECT_NEAR(frac(0, 2), 0.7, 1e-15);
    EXPECT_NEAR(Bsolidfraction[0][1], 0.6, 1e-15);
}

TEST(BedLayers, MergingLayersOfDifferentSolidFractionKeepsEverySize) {
    BedFixture bed(1, 2, 4);
    bed.setStack(1, {{0.1, {1.0, 0.0}, 0.4}, {0.1, {0.0, 1.0}, 0.8}});
    const double size1 = BedFixture::solidVolume(1, 1), size2 = BedFixture::solidVolume(1, 2);
    mergeLayers(1, 1);
    EXPECT_EQ(BlayerTop[1], 0);
    EXPECT_NEAR(BedFixture::solidVolume(1, 1), size1, 1e-15);
    EXPECT_NEAR(BedFixture::solidVolume(1, 2), size2, 1e-15);
    EXPECT_NEAR(thick(0), 0.2, 1e-15);

    // A single layer has nothing to merge with: the stack stays.
    mergeLayers(1, 1);
    EXPECT_EQ(BlayerTop[1], 0);
    EXPECT_NEAR(thick(0), 0.2, 1e-15);
}

TEST(BedLayers, SelectMergeLayerRules) {
    BedFixture bed(1, 2, 5);
    F106 = 0.01;
    // The layer under the top is thin: the top joins it.
    bed.setStack(1, {{0.1, {1.0, 0.0}, 0.5}, {0.012, {0.5, 0.5}, 0.5}, {0.05, {0.0, 1.0}, 0.5}});
    EXPECT_EQ(selectMergeLayer(1), 2);
    // Otherwise the pair of most alike fractions.
    bed.setStack(1, {{0.1, {1.0, 0.0}, 0.5}, {0.05, {0.9, 0.1}, 0.5}, {0.05, {0.0, 1.0}, 0.5}});
    EXPECT_EQ(selectMergeLayer(1), 1);
}

TEST(BedLayers, ExchangeWithoutNetChangeIsApplied) {
    BedFixture bed(1, 2, 5);
    bed.setStack(1, {{0.1, {0.5, 0.5}, 0.6}});
    // Size 1 gains what size 2 loses: the movement is exactly zero.
    applyAndCheckBalance(bed, 1, {0.01, -0.01}, "exchange");
    EXPECT_NEAR(BedFixture::solidVolume(1, 1), 0.6 * 0.06, 1e-15);
    EXPECT_NEAR(BedFixture::solidVolume(1, 2), 0.6 * 0.04, 1e-15);
}

TEST(BedLayers, VolumesToDepth) {
    BedFixture bed(1, 2, 4);
    bed.setStack(1, {{0.1, {0.0, 1.0}, 0.5}, {0.02, {0.25, 0.75}, 0.8}});
    double v[3];
    struct Case {
        double depth, f445;
        bool solid;
        double size1, size2;
    };
    const std::vector<Case> cases = {
        {0.01, 1.0, false, 0.0, 0.0},                            // a positive depth asks for nothing
        {-0.01, 1.0, false, 0.0025, 0.0075},                     // inside the top layer
        {-0.05, 1.0, false, 0.005, 0.015 + 0.03},                // into layer 0
        {-0.05, 0.5, false, 0.0025, 0.0225},                     // scaled by F 445
        {-0.05, 1.0, true, 0.005 * 0.8, 0.015 * 0.8 + 0.015},    // solid volumes
        {-1.0, 1.0, false, 0.005, 0.115},                        // the whole stack
    };
    for (const Case& k : cases) {
        F445 = k.f445;
        if (k.solid)
            sizeVolumesToDepthSolid(1, v, k.depth);
        else
            sizeVolumesToDepth(1, v, k.depth);
        EXPECT_NEAR(v[1], k.size1, 1e-15) << k.depth;
        EXPECT_NEAR(v[2], k.size2, 1e-15) << k.depth;
    }
}

TEST(BedLayers, BadStackEndsTheRunWithItsReport) {
    CaseDir dir;
    BedFixture bed(1, 2, 4);
    // A layer whose fractions add up to 0.5 cannot come out of ChangeLayers.
    bed.setStack(1, {{0.1, {0.25, 0.25}, 0.6}});
    setChange(1, {0.0, 0.0});
    EXPECT_EXIT(ChangeLayers(1, 0.0), testing::ExitedWithCode(shellExitCode(-4)), "");
    const std::vector<std::string> lines = dir.lines("zidido");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Error in function ChangeLayers: sum of grain sizes layer 0 = 0.500000 for bedcell 1");
    EXPECT_EQ(lines[1], "size=1, fraction=0.25");
    EXPECT_EQ(lines[3], "Thickness of active layer: 0.1 meters, movement = 0 meters.");
    EXPECT_EQ(lines[4], "Number of top layer: 0, removed layers = 0");
}

TEST(BedLayers, ErosionIntoALayerWithoutGrainsEndsTheRun) {
    CaseDir dir;
    BedFixture bed(1, 2, 4);
    // The walk stops in layer 1, which holds no grains, while size 2 is left
    // to be stored in it: its thickness would be infinite.
    bed.setStack(1, {{0.1, {0.5, 0.5}, 0.6}, {0.05, {0.5, 0.5}, 0.0}, {0.02, {0.5, 0.5}, 0.6}});
    setChange(1, {-0.04, 0.01});
    EXPECT_EXIT(ChangeLayers(1, -0.03), testing::ExitedWithCode(shellExitCode(-4)), "");
    EXPECT_NE(dir.read("zidido").find("solid fraction 0 of layer 1 is not positive for bedcell 1"), std::string::npos);
}

}  // namespace
