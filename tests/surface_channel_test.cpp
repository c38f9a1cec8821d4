// The default free surface on a real flow: a long straight channel with a
// sloping rough bed, a given discharge and the outlet level held by the
// reference column reaches uniform flow in its middle reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/sloped_channel.h"


// 60 x 5 columns of 2 m, bed slope 0.001, ks 0.05 m, 1.2 m2/s: the depth
// and the water-surface slope between 35 % and 70 % of the length.
TEST(SurfaceChannel, LongChannelReachesUniformFlow) {
    CaseDir dir;
    const LongChannelRun run = runLongChannel(dir, "");
    ASSERT_TRUE(run.converged) << dir.read("zidido");
    const SlopedChannel channel;
    const double h = run.logLawDepth;
    const Reach& reach = run.reach;
    EXPECT_GT(reach.points, 3);
    std::printf("log-law depth %.4f m, computed %.4f m (%+.2f %%); surface slope %.6f, bed slope %.6f (%+.2f %%)\n",
                h, reach.depth, 100.0 * (reach.depth / h - 1.0), reach.surfaceSlope, reach.bedSlope,
                100.0 * (reach.surfaceSlope / reach.bedSlope - 1.0));
    EXPECT_NEAR(reach.bedSlope, channel.slope, 1e-6);
    EXPECT_NEAR(reach.depth / h, 1.0, 0.05);
    EXPECT_NEAR(reach.surfaceSlope / channel.slope, 1.0, 0.05);
    // The datum is the starting level of the reference column and stays
    // there: the outlet keeps the level it was given.
    const int jMid = (G1_2 + 1) / 2;
    for (int i = 0; i <= G1 + 1; ++i) {
        if (zval[i][jMid][1] > 0.0 && std::fabs(xval[i][jMid] - channel.length) < 1e-6) {
            EXPECT_NEAR(zval[i][jMid][znumber], run.outletLevel, 0.005);
        }
    }
}

// A regeneration of the grid on unchanged levels is no change at all: the
// face fluxes of a converged flow come out as they were. (They are
// recomputed from the cell velocities with the pressure coupling, which needs
// the inverse momentum diagonals carried over with the rest of the flow.)
TEST(SurfaceChannel, RegenerationOnUnchangedLevelsKeepsTheFlow) {
    CaseDir dir;
    writeSlopedChannel(dir, shortChannelWithoutSurfaceSteps());
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    const std::vector<double> flux(Fflux, Fflux + NoSurfaces + 1), u(Cxvel, Cxvel + NoCells + 1),
        inverse(CinvAp, CinvAp + NoCells + 1);
    const int cells = NoCells, faces = NoSurfaces;

    ASSERT_TRUE(regridAfterSurfaceChange());
    ASSERT_EQ(NoCells, cells);
    ASSERT_EQ(NoSurfaces, faces);
    double largestFlux = 0.0;
    for (int f = 1; f <= faces; ++f) largestFlux = std::max(largestFlux, std::fabs(flux[f]));
    for (int f = 1; f <= faces; ++f) ASSERT_NEAR(Fflux[f], flux[f], 1e-6 * largestFlux) << "face " << f;
    for (int c = 1; c <= cells; ++c) {
        ASSERT_NEAR(Cxvel[c], u[c], 1e-12) << "cell " << c;
        ASSERT_NEAR(CinvAp[c], inverse[c], 1e-12 * std::fabs(inverse[c])) << "cell " << c;
    }
}
