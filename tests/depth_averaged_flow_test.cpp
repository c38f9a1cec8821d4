// The depth-averaged driver on the wide rough channel: the 2-D block carries
// the discharge with the friction of the log law, and the 3-D columns take
// its solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/discharge_boundary_state.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"

namespace {

// The 2-D cell of the 3-D column nearest (x, y).
int twoDimensionalCellNear(double x, double y) {
    const GridBlock& block = Blocks[NoBlocks];
    int best = 0;
    double distance = 1e30;
    for (int c = block.cellstart; c <= block.cellend; ++c) {
        const double d = std::hypot(Cx[c] - x, Cy[c] - y);
        if (d < distance) {
            distance = d;
            best = c;
        }
    }
    return best;
}

// The friction slope of the 3-D solution of the same channel, from the
// piezometric pressure between x = 75 and 155 m.
double threeDimensionalSlope(double ks) {
    CaseDir dir;
    resetEngineState();
    const ChannelCase channel = wideRoughChannel(ks);
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    const double y = 0.25 * channel.width;
    const std::vector<int> a = columnNear(75.0, y), b = columnNear(155.0, y);
    return (meanPressure(a) - meanPressure(b)) / (1000.0 * 9.81 * (Cx[b[0]] - Cx[a[0]]));
}

}  // namespace

// The 2-D cell's wall law sits at half the depth: ln(15 h / ks) / ln(11 h /
// ks) - 1 = +4.4 % for h / ks = 100, within the 6 % allowed.
TEST(DepthAveragedFlow, WideRoughChannelFollowsTheLogLaw) {
    const double ks = 0.01;
    const double slope3d = threeDimensionalSlope(ks);
    ASSERT_GT(slope3d, 0.0);
    CaseDir dir;
    resetEngineState();
    ChannelCase channel = wideRoughChannel(ks);
    channel.extra += "F 68 3\nK 1 400 400\n";
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << statusText() << "\n" << dir.read("zidido").substr(0, 4000);
    ASSERT_EQ(Blocks[NoBlocks].auxKind, 1);

    const double h = channel.depth, g = 9.81, y = 0.25 * channel.width;
    const int a = twoDimensionalCellNear(75.0, y), b = twoDimensionalCellNear(155.0, y);
    const double slope = (Pres[a] - Pres[b]) / (1000.0 * g * (Cx[b] - Cx[a]));
    std::printf("slope %.4g, u %.4g at x = %.1f\n", slope, Cxvel[b], Cx[b]);
    ASSERT_GT(slope, 0.0);
    const double ustar = std::sqrt(g * h * slope);
    EXPECT_NEAR(Cxvel[b] / (ustar / 0.4 * std::log(11.0 * h / ks)), 1.0, 0.06);
    EXPECT_NEAR(slope / slope3d, 1.0, 0.10) << "3-D slope " << slope3d;

    // Every 3-D cell holds its 2-D cell's solution; W comes from continuity,
    // which on the uniform channel leaves only rounding.
    const std::vector<int> column = columnNear(155.0, y);
    ASSERT_FALSE(column.empty());
    for (int c : column) {
        EXPECT_EQ(Cxvel[c], Cxvel[b]);
        EXPECT_EQ(Cyvel[c], Cyvel[b]);
        EXPECT_EQ(Ckinen[c], Ckinen[b]);
        EXPECT_EQ(Cepsilon[c], Cepsilon[b]);
        EXPECT_EQ(CnutH[c], CnutH[b]);
        EXPECT_NEAR(Czvel[c], 0.0, 1e-12);
    }
}

// On a coarse level the groups' water enters and leaves the coarse cells
// holding the faces' columns: each coarse cell takes Q times its column's
// share of the group's face area, and the fine cells get nothing. The
// outflow is given the by-area condition (F 263 2 0), which it shares with
// the inflow; the zero-gradient one has a test of its own.
TEST(MultilevelFlow, CoarseLevelTakesTheGroupsWater) {
    CaseDir dir;
    resetEngineState();
    ChannelCase channel = wideRoughChannel(0.01);
    channel.extra += "F 152 2\nK 1 1 1\nF 263 2 0\n";
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    // One outer iteration is no settled flow: the end gate may find its
    // sections off the inflow (2.6 %). What is checked here is where the
    // groups' water enters, which that iteration already shows.
    ASSERT_TRUE(ErrorBreak.load() == 0 || statusText().find("Failed result") != std::string::npos) << statusText();
    const GridBlock& level2 = Blocks[NoBlocks];
    ASSERT_EQ(level2.noColumns, 2);
    const int fineLast = Blocks[NoBlocks - 1].cellend;
    const double q = 1000.0 * channel.discharge;
    for (int g : {1, 2}) {
        const DischargeGroup& grp = DischargeGroups[g];
        ASSERT_GT(grp.surfno, 1);
        ASSERT_NEAR(GroupDischarge[g], q, 1e-9 * q);
        double area = 0.0;
        std::vector<double> expected(static_cast<std::size_t>(NoCells) + 1, 0.0);
        for (int s = 0; s < grp.surfno; ++s) area += Farea[grp.surf[s]];
        for (int s = 0; s < grp.surfno; ++s) {
            const int fine = groupFaceCell(grp.surf[s]);
            ASSERT_GE(fine, 1);
            ASSERT_LE(fine, fineLast);
            expected[CoarseCells[fine][0]] += (grp.type == 1 ? q : -q) * Farea[grp.surf[s]] / area;
        }
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
        CurrentLevel = 2;
        // Only this group.
        std::vector<int> kept(10);
        for (int h = 1; h <= 9; ++h) {
            kept[h] = DischargeGroups[h].surfno;
            if (h != g) DischargeGroups[h].surfno = 0;
        }
        addDischargeGroupSources(0.0);
        for (int h = 1; h <= 9; ++h) DischargeGroups[h].surfno = kept[h];
        CurrentLevel = 1;
        double total = 0.0;
        for (int c = 1; c <= fineLast; ++c) EXPECT_EQ(Csource[c], 0.0) << c;
        for (int c = level2.cellstart; c <= level2.cellend; ++c) {
            EXPECT_NEAR(Csource[c], expected[c], 1e-9 * q) << "group " << g << " cell " << c;
            total += Csource[c];
        }
        EXPECT_NEAR(total, grp.type == 1 ? q : -q, 1e-9 * q) << "group " << g;
    }
}

// Two and three levels on the wide rough channel: the fine-level solution is
// the one of the main driver alone. A coarse level (one cell per column, then
// four of those) is a discretisation of its own: what it hands down is the
// change of its solution in the cycle, so that once the levels have
// converged the cycle leaves the fine solution alone. Handing down the
// coarse solution less the finer mean instead moved the fine solution by the
// difference between the two discretisations in every cycle: with two
// levels the slope came out 1.9 % above the main driver's and cell
// velocities differed by up to 3.5 % of the largest.
TEST(MultilevelFlow, WideRoughChannelAgreesWithTheMainDriver) {
    const double ks = 0.01;
    const double slope3d = threeDimensionalSlope(ks);
    const std::vector<double> u(Cxvel + 1, Cxvel + NoCells + 1);
    double largest = 0.0;
    for (double v : u) largest = std::max(largest, std::fabs(v));

    for (int levels : {2, 3}) {
        SCOPED_TRACE("F 152 = " + std::to_string(levels));
        CaseDir dir;
        resetEngineState();
        ChannelCase channel = wideRoughChannel(ks);
        channel.extra += "F 152 " + std::to_string(levels) + "\nK 1 20 20\n";
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        ASSERT_EQ(ErrorBreak.load(), 0) << statusText() << dir.read("zidido").substr(0, 6000);
        ASSERT_EQ(Blocks[NoBlocks - levels + 1].cellend, static_cast<int>(u.size()));
        const double y = 0.25 * channel.width;
        const std::vector<int> a = columnNear(75.0, y), b = columnNear(155.0, y);
        const double slope = (meanPressure(a) - meanPressure(b)) / (1000.0 * 9.81 * (Cx[b[0]] - Cx[a[0]]));
        double worst = 0.0;
        for (std::size_t c = 0; c < u.size(); ++c) worst = std::max(worst, std::fabs(Cxvel[c + 1] - u[c]));
        std::printf("%d levels: slope %.5g (main driver %.5g); largest velocity difference %.3g of %.3g m/s\n",
                    levels, slope, slope3d, worst, largest);
        EXPECT_NEAR(slope / slope3d, 1.0, 0.01);
        EXPECT_LT(worst, 0.01 * largest);
    }
}
