// The surface tracking algorithm on a converged channel flow: its call
// regenerates the grid under the moved levels and carries the flow over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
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

namespace {

struct TrackingRun {
    double logLawDepth;
    Reach reach;
    std::string log;
};

// The small channel (40 m x 6 m, 20 x 3 columns of 5 levels, 1.2 m2/s) run as
// a transient flow with the outlet level held at the log-law depth by a
// one-row level series, and `options`; with `strickler` W 1 gives the
// Strickler coefficient whose normal depth is that depth.
TrackingRun runTrackingChannel(const CaseDir& dir, const std::string& options, bool strickler = false) {
    SlopedChannel channel{.columnsI = 20, .columnsJ = 3, .levels = 5, .length = 40.0, .width = 6.0, .discharge = 7.2,
                          .extra = ""};
    const double h = logLawDepth(1.2, channel.slope, channel.ks);
    channel.outletLevel = channel.outletBed + h;
    channel.extra = "F 24 0\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\n" + options;
    if (strickler) {
        char w1[100];
        std::snprintf(w1, sizeof w1, "W 1 %.4f %.4f %.6f\n", 1.2 / (std::pow(h, 5.0 / 3.0) * std::sqrt(channel.slope)),
                      channel.discharge, channel.outletLevel);
        channel.extra += w1;
    }
    char row[100];
    std::snprintf(row, sizeof row, "H 0 -1 %.6f\n", channel.outletLevel);
    dir.write("timei", row);
    writeSlopedChannel(dir, channel);
    runGridAndWaterFlow();
    return {h, measureReach(0.35 * channel.length, 0.7 * channel.length), dir.read("zidido")};
}

}  // namespace

// Transient runs of the level-change variants from the net inflow of the top
// cells, their velocity through the surface and blends of both: steps of
// 0.2 s (a surface wave crosses a column in about a step), the level changes
// spread with a base weight over all four corners (F 179 1 1) and the inflow
// levels copied from the first inner points and the outflow level held
// (F 353 5). Over 2000 steps the runs hold
// together and the middle reach stays at the log-law depth. 11 needs W 1 with
// a time step (it is refused without).
TEST(SurfaceTrackingChannel, TransientVariantsKeepTheLogLawDepth) {
    for (const char* variant : {"F 36 11\n", "F 36 15\n", "F 36 17\nF 254 0.8\n"}) {
        SCOPED_TRACE(variant);
        CaseDir dir;
        const TrackingRun run = runTrackingChannel(
            dir, std::string(variant) + "F 33 0.2 5\nK 1 2000 2000\nF 353 5\nF 179 1 1\n",
            std::string(variant) == "F 36 11\n");
        ASSERT_NE(run.log.find("Iter: 2000,"), std::string::npos) << run.log.substr(run.log.size() - 2000);
        std::printf("%s log-law depth %.4f m, computed %.4f m; surface slope %.6f, bed slope %.6f\n", variant,
                    run.logLawDepth, run.reach.depth, run.reach.surfaceSlope, run.reach.bedSlope);
        EXPECT_GT(run.reach.points, 3);
        EXPECT_NEAR(run.reach.depth / run.logLawDepth, 1.0, 0.05);
    }
}

namespace {

// Pressure heads across the channel under a fixed water surface parallel to
// the bed at the log-law depth: 20 x 5 columns of 2 m, rough bed and rough
// side walls (F 70 0), F 36 1 with the surface held (K 2 value 2 = 0), run
// steady to convergence with further control lines `options`.
struct FrozenSurfaceHeads {
    bool converged;
    double outflow;    // head of the wall column minus the middle one's in the outflow column, m
    double upstream;   // the same six columns upstream, m
    double bernoulli;  // (U^2 - u_wall^2) / 2g: U the section's mean velocity, u_wall the
                       // depth-averaged velocity of the wall column six columns upstream, m
};

FrozenSurfaceHeads runFrozenSurfaceChannel(const CaseDir& dir, const std::string& options) {
    SlopedChannel channel{.columnsI = 20, .columnsJ = 5, .levels = 5, .length = 40.0, .width = 10.0,
                          .discharge = 12.0, .extra = ""};
    const double h = logLawDepth(channel.discharge / channel.width, channel.slope, channel.ks);
    channel.outletLevel = channel.outletBed + h;
    channel.extra = "F 36 1\nF 70 0\nK 2 0 0\nF 24 0\nK 1 3000 3000\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\n"
                    "K 4 2 2 2 40 2 2\n" + options;
    writeSlopedChannel(dir, channel);
    // The water surface parallel to the bed.
    std::string koosurf;
    char line[200];
    for (int i = 1; i <= channel.columnsI + 1; ++i)
        for (int j = 1; j <= channel.columnsJ + 1; ++j) {
            const double x = channel.length * (i - 1) / channel.columnsI;
            const double y = channel.width * (j - 1) / channel.columnsJ;
            const double bed = channel.outletBed + channel.slope * (channel.length - x);
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y, bed, bed + h);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);
    runGridAndWaterFlow();

    const double dx = channel.length / channel.columnsI, dy = channel.width / channel.columnsJ;
    const double wallY = 0.5 * dy, middleY = 0.5 * channel.width;
    // The top cells of a column line lie at one level across the channel, so
    // their pressures compare as heads.
    auto headAcross = [&](double x) {
        return (Pres[columnNear(x, wallY).back()] - Pres[columnNear(x, middleY).back()]) / (1000.0 * Gravity);
    };
    const double xOut = channel.length - 0.5 * dx, xUp = xOut - 6.0 * dx;
    double uh = 0.0, height = 0.0;
    for (int c : columnNear(xUp, wallY)) uh += Cxvel[c] * Ckdist[c], height += Ckdist[c];
    const double uWall = uh / height, mean = channel.discharge / (channel.width * h);
    return {logHas(dir, "Solution converged"), headAcross(xOut), headAcross(xUp),
            (mean * mean - uWall * uWall) / (2.0 * Gravity)};
}

}  // namespace

// A uniform channel flow leaves its outlet with the pressure level across it
// as everywhere upstream: the outflow of F 36 1 passes on what reaches each
// outlet cell. Taken by area, it forced the section's mean velocity on the
// slow flow along the rough side walls, whose pressure then fell by about
// the head that speeds the wall column up to that velocity (18 mm on the
// example channel, in the outflow column only), and the levels of F 36 1,
// which follow the top cells' pressure, sank there.
TEST(SurfaceTrackingChannel, OutflowColumnKeepsThePressureLevelAcrossAlongRoughWalls) {
    const struct {
        const char* name;
        const char* options;
        bool byArea;
    } cases[] = {
        {"F 36 1 outflow", "", false},
        {"outflow by area (F 263 2 0)", "F 263 2 0\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        const FrozenSurfaceHeads heads = runFrozenSurfaceChannel(dir, c.options);
        std::printf("%s: head at the wall minus the middle %.2f mm in the outflow column, %.2f mm six columns "
                    "upstream; head to speed the wall column up to the mean velocity %.2f mm\n",
                    c.name, 1000.0 * heads.outflow, 1000.0 * heads.upstream, 1000.0 * heads.bernoulli);
        ASSERT_TRUE(heads.converged) << dir.read("zidido");
        // The wall column is markedly slower than the mean: the check below
        // can tell the two outflows apart.
        ASSERT_GT(heads.bernoulli, 0.005);
        if (c.byArea) {
            EXPECT_LT(heads.outflow, -0.5 * heads.bernoulli);
        } else {
            EXPECT_LT(std::fabs(heads.outflow - heads.upstream), 0.1 * heads.bernoulli);
            EXPECT_LT(std::fabs(heads.outflow), 0.001);
        }
    }
}
