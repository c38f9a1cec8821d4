// The main water-flow driver on whole cases made from a control file: plug
// flow between frictionless walls, and the fully developed flow of a wide
// channel over a rough bed against the logarithmic velocity law.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"

// Walls without friction (a wall-law code without a law applies none) and a
// uniform inflow: every cell carries the discharge over the cross-section,
// Q / (1000 A), and the water is conserved cell by cell. The control file
// refuses such a code, so the test sets it after reading the case.
TEST(FlowChannel, FrictionlessWallsGivePlugFlow) {
    CaseDir dir;
    ChannelCase channel;  // 20 m x 4 m, 1 m deep, 2 m3/s
    channel.levels = 4;
    channel.extra = "K 1 400 400\n";
    writeChannelCase(dir, channel);
    resetArrayPointers();
    kread();
    F15 = 2;
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "YW");
    RunRepeats = 1;
    runLetters();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");

    // Converged means a residual below 0.001; the driver's further outer
    // iterations carry the field on to the plug flow itself.
    const double inflow = 1000.0 * channel.discharge;
    const double plug = inflow / (1000.0 * channel.width * channel.depth);
    auto largestError = [plug] {
        double e = 0.0;
        for (int c = 1; c <= NoCells; ++c)
            e = std::max({e, std::fabs(Cxvel[c] - plug), std::fabs(Cyvel[c]), std::fabs(Czvel[c])});
        return e;
    };
    int calls = 0;
    for (; calls < 600 && largestError() >= 1e-6; ++calls) WaterSolve();
    std::printf("plug %.6f m/s, largest deviation %.3g after %d further outer iterations, |Cont| / inflow %.3g\n",
                plug, largestError(), calls, std::fabs(Cont) / inflow);
    EXPECT_LT(largestError(), 1e-6);
    EXPECT_LT(std::fabs(Cont) / inflow, 1e-6);
    EXPECT_EQ(ErrorBreak.load(), 0);
    // The flux through every cross-section between two columns is the
    // inflow (the faces of the outflow end carry it as the group's sink).
    std::vector<double> section(channel.columnsI + 1, 0.0);
    for (int c = 1; c <= NoCells; ++c) {
        const int i = static_cast<int>(Cx[c] / (channel.length / channel.columnsI));
        section[i] += Fflux[Csurfe[c]];
    }
    for (int i = 0; i + 1 < channel.columnsI; ++i) EXPECT_NEAR(section[i], inflow, 1e-5 * inflow) << "section " << i;
}

// A wide straight channel, 200 m long, 1 m deep, with frictionless side walls
// (F 70 1), a rough bed (ks 0.01 m), a rigid lid and the k-epsilon model.
// Far enough downstream the flow is uniform: with the shear velocity
// u* = sqrt(g h S) from the slope S of the piezometric pressure, the velocity
// follows u / u* = ln(30 z / ks) / 0.4 over the middle 80 % of the depth
// within 5 %, and the depth-mean velocity is (u* / 0.4) ln(11 h / ks) within
// 4 %. The inflow already has a logarithmic profile (F 202), so that the flow
// develops within the channel's length.
TEST(FlowChannel, WideChannelFollowsTheLogarithmicLaw) {
    CaseDir dir;
    const double ks = 0.01;
    const ChannelCase channel = wideRoughChannel(ks);
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");

    const double h = channel.depth, g = 9.81, y = 0.25 * channel.width;
    const double xa = 75.0, xb = 155.0;
    const std::vector<int> upstream = columnNear(xa, y), profile = columnNear(xb, y);
    ASSERT_EQ(static_cast<int>(profile.size()), channel.levels);
    const double drop = meanPressure(upstream) - meanPressure(profile);
    const double slope = drop / (1000.0 * g * (Cx[profile[0]] - Cx[upstream[0]]));
    ASSERT_GT(slope, 0.0);
    const double ustar = std::sqrt(g * h * slope);

    double mean = 0.0;
    std::printf("  z/h    u/u*  log law\n");
    for (int c : profile) {
        const double z = Cz[c] - ChannelBedLevel;
        const double computed = Cxvel[c] / ustar, law = std::log(30.0 * z / ks) / 0.4;
        std::printf("%6.3f %7.3f %7.3f\n", z / h, computed, law);
        mean += Cxvel[c] / static_cast<double>(profile.size());
        if (z / h < 0.1 || z / h > 0.9) continue;
        EXPECT_NEAR(computed / law, 1.0, 0.05) << "z/h = " << z / h;
    }
    EXPECT_NEAR(mean / (ustar / 0.4 * std::log(11.0 * h / ks)), 1.0, 0.04);
    EXPECT_NEAR(mean, 1.0, 0.01) << "the depth-mean velocity carries the discharge";
    // k and epsilon stay positive everywhere.
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_GT(Ckinen[c], 0.0) << c;
        EXPECT_GT(Cepsilon[c], 0.0) << c;
    }
}

// The flow enters a channel with rough side walls evenly across (the
// logarithmic profile of F 202 gives each face the same velocity at the same
// height), and beside the walls it slows down over the first metres. Under a
// rigid lid the top cells beside the walls there carry a higher pressure than
// those between them (on the example channel 2.3 mm of head in the inflow
// column, which every surface algorithm turns into a level 2 to 3 mm higher
// at the walls in the first 15 m). That rise is the flow's own: it vanishes
// without wall friction, dies out along the channel, and, the rough wall law
// being independent of the Reynolds number, scales with the velocity
// squared: half the discharge gives a quarter of it.
TEST(FlowChannel, TheEntranceRaisesThePressureBesideRoughSideWallsByTheVelocitySquared) {
    struct Rise {
        double entrance, downstream;  // head beside a wall over the middle, m
    };
    auto rise = [](double discharge, const char* walls) {
        CaseDir dir;
        ChannelCase channel;
        channel.columnsI = 20;
        channel.columnsJ = 5;
        channel.levels = 6;
        channel.length = 40.0;
        channel.width = 25.0;
        channel.discharge = discharge;
        channel.extra = std::string("F 16 0.05\nF 202 1 0.05\nF 24 0\n") + walls +
                        "K 1 3000 3000\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\n";
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        EXPECT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
        auto headDifference = [](double x) {
            const std::vector<int> wall = columnNear(x, 2.5), middle = columnNear(x, 12.5);
            return (Pres[wall.back()] - Pres[middle.back()]) / 9810.0;
        };
        return Rise{headDifference(1.0), headDifference(29.0)};
    };
    const Rise rough = rise(25.0, "F 70 0\n"), half = rise(12.5, "F 70 0\n"), slip = rise(25.0, "F 70 1\n");
    std::printf("head beside the wall over the middle, mm: rough walls %.3f (at x = 29 m %.3f), half the discharge "
                "%.3f, walls without friction %.4f\n",
                1000.0 * rough.entrance, 1000.0 * rough.downstream, 1000.0 * half.entrance, 1000.0 * slip.entrance);
    EXPECT_GT(rough.entrance, 0.0002);
    EXPECT_LT(std::fabs(rough.downstream), 0.5 * rough.entrance);
    EXPECT_NEAR(half.entrance / rough.entrance, 0.25, 0.03);
    EXPECT_LT(std::fabs(slip.entrance), 0.01 * rough.entrance);
}
