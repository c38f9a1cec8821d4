// Whole channel cases whose outflow discharge is not given as such: the
// outflow carries the inflow (or what an F 287 mode makes of it), in the
// momentum equations and in the continuity defect alike, and the run goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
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
    channel.frictionless = true;
    channel.extra = "K 1 400 400\n" + outflowLines;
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
    channel.frictionless = true;
    channel.extra = "K 1 400 400\n";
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

// The outflow rules that let each outlet face out the larger (or smaller) of
// its own outflow and its share by area: over a rough bed the outlet's
// velocities are not uniform, and the faces still let out the group's
// discharge together, so the flow converges with every section carrying it.
TEST(OutflowDischarge, CriticalDepthAndLevelRulesLetOutTheDischargeOverARoughBed) {
    for (const char* rule : {"F 234 3\n", "F 234 4\n"}) {
        SCOPED_TRACE(rule);
        CaseDir dir;
        ChannelCase channel;
        channel.levels = 4;
        channel.extra = std::string("K 1 600 600\nF 16 0.05\n") + rule;
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        const std::string log = dir.read("zidido");
        EXPECT_TRUE(logHas(dir, "Solution converged")) << log;
        const DischargeGroup& out = DischargeGroups[2];
        ASSERT_GT(out.surfno, 1);
        std::vector<double> share;
        outflowFaceDischarges(2, GroupDischarge[2], 0.0, share);
        double total = 0.0, low = 1e300, high = 0.0;
        for (std::size_t k = 0; k < share.size(); ++k) {
            total += share[k];
            low = std::min(low, share[k] / Farea[out.surf[k]]);
            high = std::max(high, share[k] / Farea[out.surf[k]]);
        }
        // The rule has something to choose: the faces do not all let out the same per area.
        EXPECT_GT(high - low, 1e-3 * high);
        EXPECT_NEAR(total, 1000.0 * channel.discharge, 1e-9 * total);
    }
}

namespace {

// The example channel reduced to 20 x 4 columns of 5 m (100 m x 20 m) with
// 20 m3/s: the example's control (ten levels, bed slope 0.00068, rough bed
// and side walls, free surface, relaxation) and its outlet 1 m deep, so the
// flow is uniform, about 1 m/s, over the whole length. `extra` lines go
// before the run letters.
constexpr int OutletColumnsI = ReducedChannelColumnsI, OutletColumnsJ = ReducedChannelColumnsJ;
constexpr double OutletDx = ReducedChannelDx, OutletDy = ReducedChannelDy, OutletDischarge = ReducedChannelDischarge;

void writeReducedExampleChannel(const CaseDir& dir, const std::string& extra) {
    ASSERT_TRUE(::writeReducedExampleChannel(dir, 10.068, extra, "YW")) << "examples/channel/control";
}

// The flow near the outlet after a run, from the engine's own arrays.
struct OutletFlow {
    double meanVelocity = 0.0;     // discharge / mean section area
    double bedAcross = 0.0;        // largest |V| of the bed cells of the last two lines of columns
    double outletW = 0.0;          // largest |W| of the outlet line
    double reachW = 0.0;           // largest |W| of the middle reach (lines 8 to 12)
    std::vector<double> sections;  // kg/s through the east faces of each line but the last
};

OutletFlow measureOutletFlow() {
    OutletFlow m;
    const double length = OutletColumnsI * OutletDx;
    double volume = 0.0;
    m.sections.assign(OutletColumnsI - 1, 0.0);
    // The 3-D cells of the channel's block (the hydrostatic driver appends a
    // block of depth-averaged cells behind it).
    for (int c = Blocks[1].cellstart; c <= Blocks[1].cellend; ++c) {
        volume += Cvol[c];
        const int line = std::clamp(static_cast<int>(Cx[c] / OutletDx), 0, OutletColumnsI - 1);
        if (line >= OutletColumnsI - 2 && Ccellb[c] == 0) m.bedAcross = std::max(m.bedAcross, std::fabs(Cyvel[c]));
        if (line == OutletColumnsI - 1) m.outletW = std::max(m.outletW, std::fabs(Czvel[c]));
        if (line >= 8 && line <= 12) m.reachW = std::max(m.reachW, std::fabs(Czvel[c]));
        if (line < OutletColumnsI - 1) m.sections[line] += Fflux[Csurfe[c]];
    }
    m.meanVelocity = OutletDischarge * length / volume;
    return m;
}

}  // namespace

// A uniform channel stays uniform up to its outlet: with the outflow of the
// channel example as it comes (the zero-gradient condition, no F 263) the
// bed cells of the last two lines of columns carry less than 1 % of the mean
// velocity across the channel, and every section carries the inflow. The
// by-area outflow used before forced one velocity over the outlet section
// and turned the flow there towards the side walls at up to 16 % of it.
// The hydrostatic driver (W from continuity) leaves no more W in the outlet
// column than the uniform flow has in the middle of the channel.
TEST(OutflowDischarge, UniformChannelStaysUniformToTheOutlet) {
    const struct Row {
        const char* name;
        std::string extra;
    } rows[] = {
        {"main driver", ""},
        // Under a rigid lid, which the driver needs, with the pressure
        // relaxation at which it settles; its W is settled long before 100
        // outer iterations.
        {"hydrostatic driver", "F 68 1\nF 36 0\nK 1 100 100\nK 3 0.9 0.9 0.9 0.2 0.8 0.8\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CaseDir dir;
        writeReducedExampleChannel(dir, row.extra);
        runGridAndWaterFlow();
        ASSERT_EQ(ErrorBreak.load(), 0) << statusText();
        EXPECT_EQ(DischargeGroups[2].zeroGradient, 1);
        const OutletFlow m = measureOutletFlow();
        std::printf("%s: mean velocity %.4f m/s, bed cells' |V| in the last two lines %.4f m/s, |W| outlet line "
                    "%.5f m/s, middle reach %.5f m/s\n",
                    row.name, m.meanVelocity, m.bedAcross, m.outletW, m.reachW);
        EXPECT_LT(m.bedAcross, 0.01 * m.meanVelocity);
        const double inflow = 1000.0 * OutletDischarge;
        for (std::size_t i = 0; i < m.sections.size(); ++i)
            EXPECT_NEAR(m.sections[i], inflow, 0.005 * inflow) << "east faces of line " << i;
        EXPECT_LT(m.outletW, std::max(2.0 * m.reachW, 1e-3 * m.meanVelocity));
    }
}
