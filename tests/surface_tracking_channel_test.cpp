// The surface tracking algorithm on a converged channel flow: its call
// regenerates the grid under the moved levels and carries the flow over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/sloped_channel.h"

// A steady run keeps no old arrays: the regeneration after the levels moved
// still carries the converged flow onto the new grid, and the face fluxes
// keep their pressure coupling, so the flow does not start again from rest.
TEST(SurfaceTrackingChannel, CallCarriesTheConvergedFlowOver) {
    CaseDir dir;
    writeSlopedChannel(dir, shortChannelWithoutSurfaceSteps());
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    const int cells = NoCells, faces = NoSurfaces;
    const std::vector<double> flux(Fflux, Fflux + NoSurfaces + 1), u(Cxvel, Cxvel + NoCells + 1);
    const std::vector<double> pressure(Pres, Pres + NoCells + 1);
    std::vector<double> levels;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) levels.push_back(zval[i][j][znumber]);

    F36 = 1;
    F175 = 0.001;
    ReinitFlow = 0;
    surface_tfs(0, 1);
    ASSERT_EQ(ReinitFlow, 1);
    ASSERT_EQ(NoCells, cells);
    ASSERT_EQ(NoSurfaces, faces);
    // The levels moved a little.
    double moved = 0.0;
    std::size_t n = 0;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j, ++n) moved = std::max(moved, std::fabs(zval[i][j][znumber] - levels[n]));
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(moved, 0.01);
    double largestFlux = 0.0, largestU = 0.0;
    for (int f = 1; f <= faces; ++f) largestFlux = std::max(largestFlux, std::fabs(flux[f]));
    for (int c = 1; c <= cells; ++c) largestU = std::max(largestU, std::fabs(u[c]));
    for (int f = 1; f <= faces; ++f) ASSERT_NEAR(Fflux[f], flux[f], 0.02 * largestFlux) << "face " << f;
    for (int c = 1; c <= cells; ++c) {
        ASSERT_NEAR(Cxvel[c], u[c], 0.02 * largestU) << "cell " << c;
        ASSERT_NEAR(Pres[c], pressure[c], 100.0) << "cell " << c;  // 1 cm of head
    }
}
