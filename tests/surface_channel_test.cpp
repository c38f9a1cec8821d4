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
#include "engine/setup/engine_start.h"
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
#include "tests/support/control_case.h"

namespace {

constexpr double G = 9.81;

// The depth h of uniform flow that carries the discharge per unit width q
// over a bed of slope s and roughness ks by the logarithmic law
// q = h (u* / 0.4) ln(11 h / ks), u* = sqrt(g h s).
double logLawDepth(double q, double s, double ks) {
    double lo = 2.0 * ks, hi = 100.0;
    for (int k = 0; k < 200; ++k) {
        const double h = 0.5 * (lo + hi);
        const double carried = h * std::sqrt(G * h * s) / 0.4 * std::log(11.0 * h / ks);
        (carried < q ? lo : hi) = h;
    }
    return 0.5 * (lo + hi);
}

struct SlopedChannel {
    int columnsI = 60, columnsJ = 5, levels = 10;
    double length = 120.0, width = 10.0;
    double slope = 0.001, ks = 0.05;
    double outletBed = 10.0, outletLevel = 11.0;
    double discharge = 12.0;
    std::string extra;
};

// The grid points of "koosurf": the bed falls along x with the slope, the
// water level starts flat at the outlet level. Inflow at the west end
// (group 1), outflow at the east end (group 2); the reference column is the
// outflow group's, so the outlet level stays where it starts.
void writeSlopedChannel(const CaseDir& dir, const SlopedChannel& ch) {
    std::string koosurf;
    char line[200];
    for (int i = 1; i <= ch.columnsI + 1; ++i)
        for (int j = 1; j <= ch.columnsJ + 1; ++j) {
            const double x = ch.length * (i - 1) / ch.columnsI;
            const double y = ch.width * (j - 1) / ch.columnsJ;
            std::snprintf(line, sizeof line, "%d %d %f %f %f %f\n", i, j, x, y,
                          ch.outletBed + ch.slope * (ch.length - x), ch.outletLevel);
            koosurf += line;
        }
    dir.write("koosurf", koosurf);

    std::string control = "T sloping channel with a free surface\n";
    std::snprintf(line, sizeof line, "G 1 %d %d %d 1\n", ch.columnsI + 3, ch.columnsJ + 3, ch.levels + 2);
    control += line;
    control += "F 64 11\nF 65 20000 60000 30000 100 100\nF 314 1 1\nF 70 1\n";
    std::snprintf(line, sizeof line, "F 237 1 %f\nF 237 2 %f\nF 16 %g\nF 202 1 %g\n", ch.discharge, ch.discharge,
                  ch.ks, ch.ks);
    control += line;
    // The reference column is the middle one at the outlet; without a level
    // series or a reference group its starting level is the datum for good.
    std::snprintf(line, sizeof line, "F 36 2\nF 105 10\nF 91 %d %d\nG 6 0 0 0 0.2 0.01\n", ch.columnsI + 1,
                  ch.columnsJ / 2 + 2);
    control += line;
    control += ch.extra;
    control += "F 2 YW\n";
    dir.write("control", control);
}

void runCase() {
    kread();
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "YW");
    RunRepeats = 1;
    runLetters();
}

struct Reach {
    double depth;         // mean depth over the reach
    double surfaceSlope;  // least-squares slope of the water level, falling along x
    double bedSlope;
};

// Depth and slopes from the grid points of the middle grid line between
// x0 and x1.
Reach measureReach(double x0, double x1) {
    double sx = 0, sz = 0, sxx = 0, sxz = 0, sb = 0, sxb = 0, depth = 0;
    int n = 0;
    const int jMid = (G1_2 + 1) / 2;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            if (j != jMid) continue;
            const double x = xval[i][j];
            if (x < x0 || x > x1 || zval[i][j][1] <= 0.0) continue;
            const double z = zval[i][j][znumber], bed = zval[i][j][1];
            sx += x;
            sz += z;
            sb += bed;
            sxx += x * x;
            sxz += x * z;
            sxb += x * bed;
            depth += z - bed;
            ++n;
        }
    EXPECT_GT(n, 3);
    const double d = n * sxx - sx * sx;
    return {depth / n, -(n * sxz - sx * sz) / d, -(n * sxb - sx * sb) / d};
}

}  // namespace

TEST(SurfaceChannel, LongChannelReachesUniformFlow) {
    CaseDir dir;
    SlopedChannel channel;
    const double q = channel.discharge / channel.width;
    const double h = logLawDepth(q, channel.slope, channel.ks);
    // The outlet holds about the uniform depth that k-epsilon gives, a little
    // below the log-law one; otherwise a backwater curve reaches far upstream.
    channel.outletLevel = channel.outletBed + 0.98 * h;
    channel.extra = "K 1 3000 3000\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\n";
    writeSlopedChannel(dir, channel);
    runCase();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");

    const Reach reach = measureReach(0.35 * channel.length, 0.7 * channel.length);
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
            EXPECT_NEAR(zval[i][jMid][znumber], channel.outletLevel, 0.005);
        }
    }
}

// A regeneration of the grid on unchanged levels is no change at all: the
// face fluxes of a converged flow come out as they were. (They are
// recomputed from the cell velocities with the pressure coupling, which needs
// the inverse momentum diagonals carried over with the rest of the flow.)
TEST(SurfaceChannel, RegenerationOnUnchangedLevelsKeepsTheFlow) {
    CaseDir dir;
    SlopedChannel channel;
    channel.columnsI = 20;
    channel.columnsJ = 2;
    channel.levels = 6;
    channel.length = 40.0;
    channel.width = 4.0;
    channel.discharge = 4.0;
    channel.outletLevel = 10.95;
    // No surface computation in the run itself.
    channel.extra = "K 1 1500 1500\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\nF 105 100000\n";
    writeSlopedChannel(dir, channel);
    runCase();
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
