// Whole runs of the implicit level equations solved by the surface block
// solver: uniform flow on the long sloped channel, still water in a flat
// basin run through the water-flow driver, and a rating curve holding the
// outlet of the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/state/contact.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/grid.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
#include "engine/state/water_flow.h"
#include "engine/flow/water_solve.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/sloped_channel.h"
#include "tests/support/still_lake.h"
#include "tests/support/surface_basin.h"

namespace {

// Strickler normal depth of a wide channel: q = W1 h^(5/3) sqrt(S).
double stricklerDepth(double q, double w1, double s) { return std::pow(q / (w1 * std::sqrt(s)), 0.6); }

// The long channel under the implicit level equations: the middle reach has
// the uniform depth of its friction law and a surface parallel to the bed,
// and no line of points from the inlet to the outlet has a step across the
// channel of 1 mm or more (the eight-neighbour equations left 8 to 16 mm
// across the outlet while the outflow columns beside the reference column
// followed no datum).
struct UniformCase {
    const char* name;
    std::string options;
    bool strickler;  // true: a Strickler flow with W 1 = 26 / ks^(1/6)
};

// The largest difference of the water level across the channel, over every
// line of grid points from the inlet to the outlet.
double largestStepAcross() {
    double largest = 0.0;
    for (int i = 0; i <= G1 + 1; ++i) {
        double lo = 1e300, hi = -1e300;
        for (int j = 0; j <= G1_2 + 1; ++j) {
            if (zval[i][j][1] <= 0.0) continue;
            lo = std::min(lo, zval[i][j][znumber]);
            hi = std::max(hi, zval[i][j][znumber]);
        }
        if (hi >= lo) largest = std::max(largest, hi - lo);
    }
    return largest;
}

void expectUniformFlow(const UniformCase& c) {
    SCOPED_TRACE(c.name);
    const SlopedChannel channel;
    const double q = channel.discharge / channel.width;
    CaseDir dir;
    const LongChannelRun run = runLongChannel(dir, c.options);
    const double expected = c.strickler ? stricklerDepth(q, 42.8, channel.slope) : run.logLawDepth;
    const double across = largestStepAcross();
    std::printf("%s: depth %.4f m (expected %.4f m), surface slope %.6f, %d points, %.5f m across\n", c.name,
                run.reach.depth, expected, run.reach.surfaceSlope, run.reach.points, across);
    ASSERT_GT(run.reach.points, 3);
    EXPECT_NEAR(run.reach.depth / expected, 1.0, 0.05);
    EXPECT_NEAR(run.reach.surfaceSlope / channel.slope, 1.0, 0.05);
    EXPECT_LT(across, 0.001);
}

// F 36 7 and 8 reach the log-law depth of the channel's roughness.
TEST(SurfaceRuns, LongChannelReachesUniformFlowWithTheImplicitLevelEquations) {
    const UniformCase cases[] = {
        {"F 36 7", "F 323 1\nF 36 7\n", false},
        {"F 36 8", "F 323 1\nF 36 8\n", false},
    };
    for (const UniformCase& c : cases) expectUniformFlow(c);
}

// The same equations assembled inside the surface computation (F 323 0):
// F 36 4, 7, 8 and 9 there all solve for a change of level from the pressure
// field and reach the log-law depth.
// One test per level equation, so that each long run is a test of its own.
class SurfaceRunsEquation : public ::testing::TestWithParam<int> {};

TEST_P(SurfaceRunsEquation, LongChannelReachesUniformFlowWithTheEquationOfTheSurfaceComputation) {
    const std::string name = "F 36 " + std::to_string(GetParam()) + " in the surface computation";
    // F 36 9 solves each column from its own row: the outflow columns beside
    // the reference column followed no datum, stood 1.6 cm above it and
    // backed the water up the channel (its reach ended 5.1 % below the bed
    // slope, the depth rising towards the outlet).
    expectUniformFlow({name.c_str(), "F 36 " + std::to_string(GetParam()) + "\n", false});
}

INSTANTIATE_TEST_SUITE_P(SurfaceRuns, SurfaceRunsEquation, ::testing::Values(4, 7, 8, 9),
                         [](const ::testing::TestParamInfo<int>& info) { return "F36_" + std::to_string(info.param); });

// F 36 9 solves a Strickler flow of its own: with W 1 = 26 / ks^(1/6) = 42.8
// the normal depth is (q / (W1 sqrt(S)))^(3/5) = 0.930 m. Without F 343 the
// line-sum correction carries the discharge down the channel; the point
// iterations alone stop at once on the stiff couplings across it, and the
// surface stayed flat at its start.
TEST(SurfaceRuns, LongChannelReachesStricklerFlowWithTheAbsoluteLevelEquation) {
    const SlopedChannel channel;
    ASSERT_NEAR(26.0 / std::pow(channel.ks, 1.0 / 6.0), 42.8, 0.05);
    ASSERT_NEAR(stricklerDepth(channel.discharge / channel.width, 42.8, channel.slope), 0.930, 0.001);
    expectUniformFlow({"F 36 9", "F 323 1\nF 36 9\nW 1 42.8 12 11\n", true});
}

// The level of column (i, j): the mean of its four corner points.
double columnLevel(int i, int j) {
    return 0.25 * (zval[i - 1][j - 1][znumber] + zval[i][j - 1][znumber] + zval[i - 1][j][znumber] +
                   zval[i][j][znumber]);
}

// The default algorithm moved by the pressure statistics of F 143 (1: the
// trend of the samples, 2: their mean) on the reduced channel, with and
// without the weight of the water in the pressure (F 181 1 and 0). The
// statistics are of the pressure beyond that weight either way: sampled from
// the converged flow, each column's mean pressure over that of the reference
// column is its level over the reference column's (1 mm of head), and the two
// runs agree with each other. The surface is the uniform channel's all over,
// the inflow line and the side line of the first point column too. With the
// weight the statistics held the top cells' half heights, every column read
// the reference level and the slope fell to 40 % of the bed's; the first
// point line and column kept their start level, 4 cm below the rest.
TEST(SurfaceRuns, PressureStatisticsAreOfThePressureBeyondTheWeightOfTheWater) {
    for (const int f143 : {1, 2}) {
        std::vector<std::vector<double>> heads[2];
        Reach reaches[2];
        for (const int f181 : {0, 1}) {
            const std::string name = "F 143 " + std::to_string(f143) + ", F 181 " + std::to_string(f181);
            SCOPED_TRACE(name);
            CaseDir dir;
            SlopedChannel channel =
                smallConvergingChannel("F 143 " + std::to_string(f143) + "\nF 181 " + std::to_string(f181) + "\n");
            channel.letters = "YW";
            writeSlopedChannel(dir, channel);
            runGridAndWaterFlow();
            EXPECT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
            const Reach reach = measureReach(0.35 * channel.length, 0.7 * channel.length);
            const double held = channel.outletLevel - channel.outletBed;
            const double across = largestStepAcross();
            std::printf("%s: depth %.4f m (held %.4f m), slope %.6f, %.5f m across\n", name.c_str(), reach.depth, held,
                        reach.surfaceSlope, across);
            ASSERT_GT(reach.points, 3);
            EXPECT_NEAR(reach.depth / held, 1.0, 0.02);
            EXPECT_NEAR(reach.surfaceSlope / channel.slope, 1.0, 0.05);
            EXPECT_LT(across, 0.001);
            reaches[f181] = reach;

            // One sample of the converged flow.
            for (int i = 0; i <= G1 + 1; ++i)
                for (int j = 0; j <= G1_2 + 1; ++j) {
                    SurfaceStatCount[i][j] = SurfaceStatSumN[i][j] = SurfaceStatSumN2[i][j] = 0;
                    SurfaceStatSumP[i][j] = SurfaceStatSumNP[i][j] = 0.0;
                }
            SurfaceStatSample = 0;
            sampleSurfacePressure();
            ASSERT_EQ(SurfaceStatCount[iPres][jPres], 1);
            double worst = 0.0;
            std::vector<std::vector<double>>& head = heads[f181];
            for (int i = 2; i <= channel.columnsI + 1; ++i) {
                head.emplace_back();
                for (int j = 2; j <= channel.columnsJ + 1; ++j) {
                    ASSERT_EQ(SurfaceStatCount[i][j], 1) << i << " " << j;
                    const double h = (SurfaceStatSumP[i][j] - SurfaceStatSumP[iPres][jPres]) / 9810.0;
                    head.back().push_back(h);
                    // The inflow columns' pressure holds the inflow's push
                    // as well (1 mm at the corner).
                    if (i == 2) continue;
                    const double rise = columnLevel(i, j) - columnLevel(iPres, jPres);
                    worst = std::max(worst, std::fabs(h - rise));
                }
            }
            std::printf("%s: column heads over the reference column within %.2g m of the levels\n", name.c_str(), worst);
            EXPECT_LT(worst, 0.001);
        }
        SCOPED_TRACE("F 143 " + std::to_string(f143) + ": F 181 1 against F 181 0");
        EXPECT_NEAR(reaches[1].depth, reaches[0].depth, 0.001);
        EXPECT_NEAR(reaches[1].surfaceSlope / reaches[0].surfaceSlope, 1.0, 0.02);
        ASSERT_EQ(heads[0].size(), heads[1].size());
        for (size_t i = 0; i < heads[0].size(); ++i)
            for (size_t j = 0; j < heads[0][i].size(); ++j)
                EXPECT_NEAR(heads[1][i][j], heads[0][i][j], 0.001) << i << " " << j;
    }
}

// The values of the previous time step, which the basin's allocation (made
// for a steady run) leaves out.
struct OldValues {
    std::vector<double> u, v, w, k, e, p;
    OldValues() : u(MaxCeller + 1), v(MaxCeller + 1), w(MaxCeller + 1), k(MaxCeller + 1), e(MaxCeller + 1), p(MaxCeller + 1) {
        Cxvel_old = u.data();
        Cyvel_old = v.data();
        Czvel_old = w.data();
        Ckinen_old = k.data();
        Cepsilon_old = e.data();
        Pres_old = p.data();
    }
    ~OldValues() { Cxvel_old = Cyvel_old = Czvel_old = Ckinen_old = Cepsilon_old = Pres_old = nullptr; }
};

// A flat-bed basin at rest run through the water-flow driver with a surface
// computation in every outer iteration: the level stays flat and finite, for
// the level equations of the solver stage and of the surface computation,
// also with the first weight table (F 278 1) and the diagonal option F 246
// value 2 = 1. The run takes time steps (F 17 1): a steady run of still
// water converges in its first inner iteration and the driver returns before
// any surface computation.
TEST(SurfaceRuns, StillBasinStaysFlatThroughTheDriver) {
    struct Case {
        int f323, f36, f278, f246_2;
    };
    std::vector<Case> cases;
    for (const int f36 : {4, 7, 8, 9}) cases.push_back({1, f36, 0, 0});
    for (const int f36 : {4, 21, 7, 8, 9})
        for (const auto& [f278, f246_2] : {std::pair{0, 0}, {1, 0}, {0, 1}}) cases.push_back({0, f36, f278, f246_2});
    for (const Case& c : cases) {
        const std::string name = "F 323 " + std::to_string(c.f323) + ", F 36 " + std::to_string(c.f36) + ", F 278 " +
                                 std::to_string(c.f278) + ", F 246 value 2 " + std::to_string(c.f246_2);
        SCOPED_TRACE(name);
        SurfaceBasin basin;
        DiagonalCoefficients diagonals;
        OldValues old;
        F323 = c.f323;
        F36 = c.f36;
        F278 = c.f278;
        F246_2 = c.f246_2;
        F105 = 1;
        F432 = 0;
        K2_2 = 1;
        F224 = 1e30;
        F17 = 1.0;
        GlobZRef = -1e20;  // no datum yet: the first surface computation sets it
        SurfaceSkipCount = 0;
        SurfaceUpdateCount = 0;
        const StillLake s = runStillLake(1, 5);
        EXPECT_EQ(SurfaceSkipCount, 0);
        EXPECT_EQ(SurfaceUpdateCount, 5);
        EXPECT_NEAR(GlobZRef, 3.0, 1e-6);
        EXPECT_EQ(ErrorBreak.load(), 0) << basin.dir.read("zidido");
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) {
                ASSERT_TRUE(std::isfinite(SurfaceBasin::level(i, j)));
                EXPECT_NEAR(SurfaceBasin::level(i, j), 3.0, 1e-6) << i << " " << j;
            }
        std::printf("%s: %d calls, fastest %.3g m/s\n", name.c_str(), s.calls, s.fastest);
    }
}

// A rating curve across the outlet line of the long channel under F 36 9:
// after convergence the outlet carries the curve's level for the discharge
// that crosses it, z0 + (Q/a)^(1/b), for two discharges of the same curve.
// The discharge is that of the face fluxes: the cell velocities of the last
// column said 12.059 m3/s, which put the outlet 2.6 mm high. The k-epsilon
// residuals fall below the convergence limit after some 3500 iterations.
TEST(SurfaceRuns, RatingCurveHoldsTheOutletLevelOfTheDischarge) {
    // The curve puts the outlet a little above the normal depth of either
    // discharge (0.93 m and 0.73 m over the outlet bed at 10 m); the reader
    // takes a and b between 1 and 3.
    const double z0 = 9.4, a = 3.0, b = 3.0;
    for (const double discharge : {12.0, 8.0}) {
        SCOPED_TRACE(discharge);
        CaseDir dir;
        SlopedChannel channel;
        channel.discharge = discharge;
        char curve[128];
        std::snprintf(curve, sizeof curve, "G 28 61 61 2 6 %.10g %.10g %.10g\n", z0, a, b);
        channel.extra = "K 1 6000 6000\nK 3 0.5 0.5 0.5 0.5 0.5 0.5\nK 4 2 2 2 40 2 2\nF 323 1\nF 36 9\nW 1 42.8 " +
                        std::to_string(discharge) + " 11\n" + curve;
        writeSlopedChannel(dir, channel);
        runGridAndWaterFlow();
        EXPECT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
        const double expected = z0 + std::pow(discharge / a, 1.0 / b);
        for (int j = 2; j <= 6; ++j) {
            std::printf("Q %.1f: outlet level at j %d: %.5f m (curve %.5f m)\n", discharge, j, zval[61][j][znumber],
                        expected);
            EXPECT_NEAR(zval[61][j][znumber], expected, 1e-3) << j;
        }
    }
}

}  // namespace
