// The water balance of a run with a time step finds its reach between the
// discharge groups whichever way the channel runs on its grid: along the
// lines i (groups on the first and last lines i) or along the lines j
// (groups on the first and last lines j, a channel flowing north on a grid
// whose lines i run across it). The same channel either way holds the same
// water, books the same flow across its ends and moves its levels alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>

#include "engine/flow/pressure_correction.h"
#include "engine/flow/water_balance.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/example_case.h"

namespace {

// 8 columns of 2.5 m along the channel, 3 across its 4 m, 1 m deep.
ChannelCase smallChannel() {
    ChannelCase channel;
    channel.columnsI = 8;
    channel.columnsJ = 3;
    channel.levels = 6;
    return channel;
}

// The channel's grid in memory. `alongJ`: its "koosurf" with i and j
// exchanged, and x and y with them, so that the channel runs north along the
// lines j; its groups are then set on the first and last lines j (the south
// faces of the first columns, the north faces of the last), as the discharge
// editor would give them.
void generate(const CaseDir& dir, bool alongJ) {
    const ChannelCase channel = smallChannel();
    writeChannelCase(dir, channel);
    if (alongJ) {
        dir.write("koosurf", movedKoosurf(dir.read("koosurf"), [](int& i, int& j, double& x, double& y, double&,
                                                                   double&) {
                      std::swap(i, j);
                      std::swap(x, y);
                  }));
        std::string control = dir.read("control");
        char from[40], to[40];
        std::snprintf(from, sizeof from, "G 1 %d %d ", channel.columnsI + 3, channel.columnsJ + 3);
        std::snprintf(to, sizeof to, "G 1 %d %d ", channel.columnsJ + 3, channel.columnsI + 3);
        control.replace(control.find(from), std::string(from).size(), to);
        dir.write("control", control);
    }
    resetArrayPointers();
    kread();
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "Y");
    RunRepeats = 1;
    runLetters();
    ASSERT_EQ(metric(), 0);
    BedMake();
    if (!alongJ) return;
    const GridBlock& block = Blocks[1];
    for (int g = 1; g <= 2; ++g) {
        DischargeGroup& group = DischargeGroups[g];
        group.xyno = 0;
        group.surfno = 0;
        const int j = g == 1 ? block.jfirst : block.jlast;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            forEachCellOfColumn(i, j, [&](int c) { group.surf[group.surfno++] = g == 1 ? Csurfs[c] : Csurfn[c]; });
    }
}

// Every face between two columns along the channel carries 1 m3/s
// downstream, and the inflow group is given what they carry; the count of
// such faces on one line.
int flowDownstream(bool alongJ) {
    const GridBlock& block = Blocks[1];
    int perLine = 0;
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j)
            forEachCellOfColumn(i, j, [&](int c) {
                const int f = alongJ ? Csurfn[c] : Csurfe[c];
                if (f < 1 || f > NoSurfaces || Fcell1[f] < 1 || Fcell2[f] < 1) return;
                Fflux[f] = 1000.0;
                if ((alongJ ? j : i) == (alongJ ? block.jfirst : block.ifirst)) ++perLine;
            });
    GroupDischarge[1] = 1000.0 * perLine;  // kg/s
    return perLine;
}

TEST(WaterBalanceDirection, AChannelAlongTheLinesJIsWeighedAsOneAlongTheLinesI) {
    const ChannelCase channel = smallChannel();
    // The reach lies between the groups' column lines: 6 of the 8 columns.
    const double reach = channel.length * (channel.columnsI - 2) / channel.columnsI * channel.width * channel.depth;
    double heldAlongI = -1.0;
    for (const bool alongJ : {false, true}) {
        SCOPED_TRACE(alongJ ? "along the lines j" : "along the lines i");
        CaseDir dir;
        generate(dir, alongJ);
        const double held = heldWater();
        ASSERT_GE(held, 0.0) << "the reach is not weighed";
        EXPECT_NEAR(held, reach, 1e-9 * reach);
        if (!alongJ) heldAlongI = held;
        EXPECT_NEAR(held, heldAlongI, 1e-9 * reach);

        // One step of 2 s with 1 m3/s through every face along the channel:
        // what enters the reach leaves it, and its water stays.
        startWaterBalance();
        const int perLine = flowDownstream(alongJ);
        ASSERT_EQ(perLine, channel.columnsJ * channel.levels);
        bookWaterBalanceStep(2.0);
        weighWaterBalanceStep(2.0);
        const WaterBalance b = takeWaterBalance();
        ASSERT_TRUE(b.measured);
        EXPECT_NEAR(b.entered, 2.0 * perLine, 1e-9);
        EXPECT_NEAR(b.left, 2.0 * perLine, 1e-9);
        EXPECT_EQ(b.early, 0);
        // The inflow column line ahead of the reach, whichever way it lies.
        EXPECT_TRUE(b.inletWeighed);

        // The level shift that holds a given volume moves the reach's own
        // points, not those of the group lines.
        ASSERT_TRUE(shiftReachLevelsToHold(held + 5.0));
        EXPECT_NEAR(heldWater(), held + 5.0, 1e-9 * reach);

        // The inflow column line takes what it is given on its own two point
        // lines, whichever way it lies (the tracking variants with a time
        // step raise it so).
        const double inlet = inflowColumnWater();
        ASSERT_GT(inlet, 0.0);
        ASSERT_TRUE(shiftInflowColumnToHold(inlet + 2.0));
        EXPECT_NEAR(inflowColumnWater(), inlet + 2.0, 1e-9 * reach);
    }
}

// A step that leaves the reach holding less than its faces brought is found
// at that step, though the water comes back before the end: weighed against
// the limit of the end (1 % of the water the run passed), the balance says
// when, by how much, and against what.
TEST(WaterBalanceDirection, AStepThatLosesWaterIsFoundThoughTheEndCloses) {
    CaseDir dir;
    generate(dir, true);
    const double held = heldWater();
    ASSERT_GE(held, 0.0);
    startWaterBalance();
    const int perLine = flowDownstream(true);
    bookWaterBalanceStep(1.0);
    // 1 % of the water held (0.6 m3) goes missing in the first step; the two
    // steps pass 36 m3, of which the limit allows 0.36 m3.
    ASSERT_TRUE(shiftReachLevelsToHold(held - 0.01 * held));
    weighWaterBalanceStep(1.0);
    ASSERT_TRUE(shiftReachLevelsToHold(held));
    bookWaterBalanceStep(1.0);
    weighWaterBalanceStep(2.0);
    const WaterBalance b = takeWaterBalance();
    ASSERT_TRUE(b.measured);
    EXPECT_NEAR(b.defect(), 0.0, 1e-9 * held) << "the end closes";
    EXPECT_EQ(b.early, 1);
    EXPECT_EQ(b.earlyTime, 1.0);
    EXPECT_NEAR(b.earlyDefect, -0.01 * held, 1e-9 * held);
    EXPECT_NEAR(b.earlyReference, 2.0 * perLine, 1e-9 * held);
}

// The inflow column line passes on what crosses its own faces into the
// reach, nothing else. A channel filled from rest sends a surge to its held
// outlet, and water runs back into the reach across the outlet line; booked
// as the inflow column's, it was taken from that column (15 on the example
// channel lost 8.7 m3 in its first 25 s), while both books closed by the
// same figure.
TEST(WaterBalanceDirection, WaterRunningBackAcrossTheOutletIsNotTheInflowColumns) {
    CaseDir dir;
    generate(dir, false);
    ASSERT_GE(heldWater(), 0.0);
    startWaterBalance();
    const int perLine = flowDownstream(false);
    // 1 m3/s through each face of the outlet line runs back into the reach.
    const GridBlock& block = Blocks[1];
    int back = 0;
    for (int j = block.jfirst; j <= block.jlast; ++j)
        forEachCellOfColumn(block.ilast - 1, j, [&](int c) {
            const int f = Csurfe[c];
            if (f < 1 || f > NoSurfaces || Fcell1[f] < 1 || Fcell2[f] < 1) return;
            Fflux[f] = -1000.0;
            ++back;
        });
    ASSERT_EQ(back, perLine);
    bookWaterBalanceStep(1.0);
    // The inflow column was given what it passed on: it keeps nothing.
    EXPECT_NEAR(lastBookedStepInflowColumnWater(), 0.0, 1e-9);
    // The reach took both the inflow and the water that ran back.
    EXPECT_NEAR(lastBookedStepNetWater(), 2.0 * perLine, 1e-9);
    weighWaterBalanceStep(1.0);
    const WaterBalance b = takeWaterBalance();
    ASSERT_TRUE(b.inletWeighed);
    EXPECT_NEAR(b.entered, 2.0 * perLine, 1e-9);
    EXPECT_NEAR(b.passedOn, perLine, 1e-9);
    EXPECT_NEAR(b.inletDefect(), 0.0, 1e-9) << "the inflow column line's levels did not move";
}

}  // namespace
