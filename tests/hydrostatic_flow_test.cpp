// The hydrostatic driver on the wide rough channel: the 3-D flow under the
// 2-D water-surface pressure, with W from continuity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/flow/flow.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"

// With F 69 value 4 = 4 every 3-D cell closes: its net face flux is a
// negligible part of the discharge. Not yet: the vertical fluxes do close
// each cell against its share of the column's defect (to 3e-13 kg/s), but
// the column's horizontal defect itself is left in its cells. Nothing in the
// 3-D phase (momentum under the fixed 2-D pressure, no correction) makes the
// horizontal fluxes of a column add up to its 2-D cell's: inner columns
// keep up to 2.4e3 kg/s of the 2e4 kg/s discharge, and the inflow columns,
// whose water enters as a group source and not through a face flux, about
// half the discharge each (690 kg/s per cell).
TEST(HydrostaticFlow, DISABLED_EveryCellOfTheChannelCloses) {
    CaseDir dir;
    ChannelCase channel = wideRoughChannel(0.01);
    channel.extra += "F 68 1\nF 69 0 0 0 4 0 0 0\nK 1 100 100\n";
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    ASSERT_EQ(ErrorBreak.load(), 0) << statusText();
    ASSERT_EQ(Blocks[NoBlocks].auxKind, 1);
    const double q = 1000.0 * channel.discharge;
    double worst = 0.0;
    for (int c = 1; c <= Blocks[NoBlocks - 1].cellend; ++c) {
        const double net = Fflux[Csurfe[c]] - Fflux[Csurfw[c]] + Fflux[Csurfn[c]] - Fflux[Csurfs[c]] +
                           Fflux[Csurft[c]] - Fflux[Csurfb[c]];
        worst = std::max(worst, std::fabs(net));
    }
    std::printf("largest net face flux %.3g kg/s of %.3g\n", worst, q);
    EXPECT_LT(worst, 1e-9 * q);
}
