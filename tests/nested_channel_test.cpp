// A nested block across the straight channel, computed with the channel: its
// edge cells fed from the channel grid, its mass balance kept by the pressure
// correction, and the channel grid blended with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_editor_ops.h"
#include "engine/grid/koosurf_blocks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"

namespace {

// The channel (20 m x 4 m, 1 m deep, 2 m3/s, columns of 2 m) with a nested
// block of 1 m columns over the whole width from x = 6 m to x = 14 m.
TEST(NestedChannel, TheNestedBlockKeepsItsBalanceAndCarriesTheDischarge) {
    CaseDir dir;
    ChannelCase channel;
    channel.levels = 4;
    channel.extra = "K 1 400 400\nF 261 1 0.5\nF 65 20000 60000 30000 400 100\nG 1 13 16 6 1\n";
    writeChannelCase(dir, channel);
    std::string nes = "999999\n0 0 0 0 1 1 6.0 0.0 1 0 11.0\n";
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 5; ++j) {
            char line[120];
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, i - 1.0, j - 1.0, ChannelBedLevel,
                          ChannelBedLevel + channel.depth);
            nes += line;
        }
    dir.write("koosurf.nes", nes);

    // The grid with both blocks, kept as "unstruc" for the run.
    resetArrayPointers();
    kread();
    F15 = 2;  // walls without friction: a code without a wall law, which the control file refuses
    ASSERT_GE(allocateUnstructuredArrays(), 0);
    readKoosurf();
    addNestedBlock();
    ASSERT_EQ(NoBlocks, 2);
    ASSERT_EQ(Blocks[2].level, 1);
    ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
    ASSERT_EQ(metric(), 0);
    BedMake();
    ASSERT_GT(NoListedCells, 0);
    ASSERT_EQ(writeUnstruc(), 0);

    resetArrayPointers();
    kread();
    F15 = 2;
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "UW");
    RunRepeats = 1;
    runLetters();
    ASSERT_EQ(NoBlocks, 2) << dir.read("zidido");
    EXPECT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");

    const double inflow = channel.discharge;  // m3/s
    // The edge fluxes of the nested block as a pressure step leaves them on
    // the converged field (the momentum and k steps after it replace them by
    // the donors' interpolated fluxes).
    Equation = EquationPressure;
    updateListedBoundaryCells();
    double in = 0.0, out = 0.0;
    for (int e = 1; e <= NoListedCells; ++e) (ListedFlux[e] > 0 ? in : out) += ListedFlux[e];
    std::printf("nested block: edge inflow %.9f, outflow %.9f m3/s\n", in, out);
    EXPECT_NEAR(in + out, 0.0, 1e-9 * inflow);
    EXPECT_NEAR(in, inflow, 0.01 * inflow);

    // Every cell of the nested block has its parent in the channel grid, at
    // its own level (both grids have four layers over the same depth), so the
    // blending reaches the channel cells under the block.
    const GridBlock& nested = Blocks[2];
    for (int c = nested.cellstart; c <= nested.cellend; ++c) {
        ASSERT_GE(Cparent[c], Blocks[1].cellstart) << c;
        ASSERT_LE(Cparent[c], Blocks[1].cellend) << c;
        EXPECT_NEAR(Cz[Cparent[c]], Cz[c], 1e-6) << c;
    }

    // Every cross-section between two columns of the nested block.
    std::vector<double> section(nested.ilast + 1, 0.0);
    for (int c = nested.cellstart; c <= nested.cellend; ++c) {
        if (Ccelle[c] == 0) continue;
        const int i = static_cast<int>(std::floor(Cx[c] - 6.0)) + nested.ifirst;
        section[i] += Fflux[Csurfe[c]] / 1000.0;
    }
    for (int i = nested.ifirst; i < nested.ilast; ++i)
        EXPECT_NEAR(section[i], inflow, 0.01 * inflow) << "section after column " << i;
}

}  // namespace
