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
// negligible part of the discharge. Not yet: the horizontal fluxes of the
// 3-D phase (momentum under the fixed 2-D pressure, no correction) do not
// add up to the 2-D block's discharge in every column, and the spread
// column defect is left in every cell of the column (up to 3.5 % of the
// discharge per cell at the inflow).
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
