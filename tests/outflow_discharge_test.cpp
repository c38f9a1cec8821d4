// Whole channel cases whose outflow discharge is not given as such: the
// outflow carries the inflow (or what an F 287 mode makes of it), in the
// momentum equations and in the continuity defect alike, and the run goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"

namespace {

// Runs the plug-flow channel (frictionless walls, 2 m3/s) with F 237 given for
// the inflow group only, plus `outflowLines`; each case runs in a process of
// its own, as the engine's globals need.
void runChannelWithOutflow(const std::string& outflowLines) {
    CaseDir dir;
    ChannelCase channel;  // 20 m x 4 m, 1 m deep
    channel.levels = 4;
    channel.outflowDischarge = false;
    channel.extra = "F 15 2\nK 1 400 400\n" + outflowLines;
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    const std::string log = dir.read("zidido");
    EXPECT_EQ(log.find("Error in continuity"), std::string::npos) << log;
    EXPECT_TRUE(logHas(dir, "Solution converged")) << log;
    EXPECT_EQ(ErrorBreak.load(), 0);

    // Every cross-section between two columns carries the inflow.
    const double inflow = 1000.0 * channel.discharge;
    std::vector<double> section(channel.columnsI + 1, 0.0);
    for (int c = 1; c <= NoCells; ++c) {
        const int i = static_cast<int>(Cx[c] / (channel.length / channel.columnsI));
        section[i] += Fflux[Csurfe[c]];
    }
    for (int i = 0; i + 1 < channel.columnsI; ++i) EXPECT_NEAR(section[i], inflow, 1e-3 * inflow) << "section " << i;
    EXPECT_LT(std::fabs(Cont) / inflow, 1e-6);
}

}  // namespace

TEST(OutflowDischarge, ChannelRunsWithOnlyTheInflowGiven) { runChannelWithOutflow(""); }

// Set above the inflow, the outflow is held to the continuity value.
TEST(OutflowDischarge, ModeFourHoldsAnOutflowAboveTheInflowToIt) { runChannelWithOutflow("F 237 2 3.0\nF 287 4\n"); }

// Set below the inflow, the outflow is raised to it.
TEST(OutflowDischarge, ModeThreeRaisesAnOutflowBelowTheInflowToIt) { runChannelWithOutflow("F 237 2 1.0\nF 287 3\n"); }

// The outlet's boundary faces carry no face flux after the water flow: the
// outflow leaves the cells behind them as the continuity sink. What each
// outlet cell passes on is then the water that flows into it through its
// other faces, and that is the share the outflow rule gives its face; the
// sediment booking relies on those shares.
TEST(OutflowDischarge, OutletFacesHaveNoFluxAndEachCellPassesOnItsShare) {
    CaseDir dir;
    ChannelCase channel;
    channel.levels = 4;
    channel.outflowDischarge = false;
    channel.extra = "F 15 2\nK 1 400 400\n";
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");

    const DischargeGroup& out = DischargeGroups[2];
    ASSERT_GT(out.surfno, 0);
    std::vector<double> share;
    outflowFaceDischarges(2, GroupDischarge[2], 0.0, share);
    auto flux = [](const int* faces, int c) { return faces[c] > 0 ? Fflux[faces[c]] : 0.0; };
    double total = 0.0;
    for (int k = 0; k < out.surfno; ++k) {
        const int f = out.surf[k];
        EXPECT_EQ(Fflux[f], 0.0) << "face " << f;
        const int c = groupFaceCell(f);
        const double in = flux(Csurfw, c) - flux(Csurfe, c) + flux(Csurfs, c) - flux(Csurfn, c) + flux(Csurfb, c) -
                          flux(Csurft, c);
        EXPECT_NEAR(in, share[k], 1e-3 * share[k]) << "cell " << c;
        total += share[k];
    }
    EXPECT_NEAR(total, 1000.0 * channel.discharge, 1e-9 * total);
}
