// The hydrostatic driver on the wide rough channel: the 3-D flow under the
// 2-D water-surface pressure, with W from continuity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"

// With F 69 value 4 = 4 every 3-D cell closes: its net face flux, less the
// water a discharge group brings in or takes out as its source, is a
// negligible part of the discharge. The momentum under the fixed 2-D pressure
// alone left the columns' horizontal fluxes up to 8e3 kg/s of the 2e4 kg/s
// discharge away from their 2-D cells' (577 kg/s in a cell after the
// spreading), and the inflow columns' water, which enters as a group source,
// was counted as lost (about 690 kg/s per cell).
TEST(HydrostaticFlow, EveryCellOfTheChannelCloses) {
    // Mode 4 spreads what is left of a column's defect; with the columns
    // closed, modes 0 (from the surface down) and 1 (from the bed up) leave
    // nothing in the bed or the top cell either.
    for (int mode : {4, 0, 1}) {
        CaseDir dir;
        ChannelCase channel = wideRoughChannel(0.01);
        channel.extra += "F 68 1\nF 69 0 0 0 " + std::to_string(mode) + " 0 0 0\nK 1 100 100\n";
        writeChannelCase(dir, channel);
        runGridAndWaterFlow();
        ASSERT_EQ(ErrorBreak.load(), 0) << statusText();
        ASSERT_EQ(Blocks[NoBlocks].auxKind, 1);
        ASSERT_EQ(F69_4, mode);
        const double q = 1000.0 * channel.discharge;
        // The groups' water enters and leaves the cells behind their faces as
        // sources: a cell's balance is its net outflow through its faces less
        // its group source, the water the flow's continuity took out there.
        const int last = Blocks[NoBlocks - 1].cellend;
        for (int c = 1; c <= last; ++c) Csource[c] = 0.0;
        addDischargeGroupSources(0.0, GroupSourcePass::Balance);
        double worst = 0.0, worstColumn = 0.0, fastestW = 0.0;
        int worstCell = 0;
        for (int c = 1; c <= last; ++c) {
            const double net = Fflux[Csurfe[c]] - Fflux[Csurfw[c]] + Fflux[Csurfn[c]] - Fflux[Csurfs[c]] +
                               Fflux[Csurft[c]] - Fflux[Csurfb[c]] - Csource[c];
            if (std::fabs(net) > worst) worst = std::fabs(net), worstCell = c;
            fastestW = std::max(fastestW, std::fabs(Czvel[c]));
            if (Ccellt[c] == 0) {
                double column = 0.0;
                for (int x = c; x > 0; x = Ccellb[x])
                    column += Fflux[Csurfe[x]] - Fflux[Csurfw[x]] + Fflux[Csurfn[x]] - Fflux[Csurfs[x]] - Csource[x];
                worstColumn = std::max(worstColumn, std::fabs(column));
            }
        }
        std::printf("mode %d: largest net face flux %.3g kg/s (cell %d) of %.3g; largest horizontal column defect "
                    "%.3g; largest W %.3g m/s\n",
                    mode, worst, worstCell, q, worstColumn, fastestW);
        EXPECT_LT(worst, 1e-9 * q) << "mode " << mode;
        // The vertical fluxes do carry water: the closure is not an empty
        // field's.
        EXPECT_GT(fastestW, 1e-6) << "mode " << mode;
    }
}
