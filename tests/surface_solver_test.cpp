// The surface solver stage: still water stays flat, the explicit update
// agrees with the one of the surface computation, a channel reaches uniform
// flow, the source sums of F 36 5 against a hand-solved fixture, and the
// options this build cannot run end the job.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
#include "tests/support/sloped_channel.h"
#include "tests/support/surface_basin.h"

namespace {

double unevenBed(double x, double y) { return 0.3 * std::sin(x) + 0.1 * y; }

void setUniformPressure(double p) {
    for (int c = 0; c <= NoCells; ++c) Pres[c] = p;
}

// The largest distance of the levels of the basin's points from z.
double largestDeparture(double z) {
    double worst = 0.0;
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 5; ++j) worst = std::max(worst, std::fabs(SurfaceBasin::level(i, j) - z));
    return worst;
}

std::vector<double> pointLevels() {
    std::vector<double> z;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) z.push_back(zval[i][j][znumber]);
    return z;
}

// Still water over an uneven bed in a closed basin: five surface computations
// leave the surface where it is, for every algorithm of the stage that this
// build runs, and for the source sums of the surface computation. F 36 1 has
// no algorithm in the stage: the grid is still regenerated.
TEST(SurfaceSolver, StillWaterInAClosedBasinStaysFlat) {
    struct Case {
        int f323, f36;
    };
    for (const Case& c : {Case{1, 0}, Case{1, 1}, Case{1, 2}, Case{1, 3}, Case{1, 5}, Case{0, 5}}) {
        SurfaceBasin basin(6, 4, unevenBed, SurfaceBasin::flat(3.0));
        F323 = c.f323;
        F36 = c.f36;
        G6 = 1;  // F 36 0 moves the levels with a reference cell
        G6_4 = 1.0;
        for (int round = 0; round < 5; ++round) {
            setUniformPressure(1234.0);
            surface();
            ASSERT_EQ(ErrorBreak.load(), 0) << "F 323 " << c.f323 << ", F 36 " << c.f36;
        }
        EXPECT_EQ(SurfaceUpdateCount, 5);
        EXPECT_EQ(ReinitFlow, 1) << "F 323 " << c.f323 << ", F 36 " << c.f36;
        EXPECT_LT(largestDeparture(3.0), 1e-6) << "F 323 " << c.f323 << ", F 36 " << c.f36;
        if (c.f323 == 1) {
            EXPECT_EQ(routineText(), "End Surface ");
        }
    }
}

// Without a relaxation by F 477, F 517, F 143 or F 480 the explicit update
// of the stage and that of the surface computation are the same update.
TEST(SurfaceSolver, TheExplicitUpdateMatchesTheSurfaceComputation) {
    std::vector<std::vector<double>> levels[2];
    for (int f323 : {0, 1}) {
        SurfaceBasin basin(6, 4, unevenBed, [](double x, double) { return 3.0 - 0.02 * x; });
        F323 = f323;
        F36 = 2;
        G6_4 = 0.5;
        F132 = 0.8;
        F148 = 0.05;
        for (int round = 0; round < 3; ++round) {
            for (int c = 1; c <= NoCells; ++c) {
                Pres[c] = 9810.0 * (3.05 - Cz[c]) + 40.0 * Cx[c] - 25.0 * Cy[c];
                Cxvel[c] = 0.3 + 0.1 * Cy[c];
                Cyvel[c] = 0.05;
            }
            surface();
            ASSERT_EQ(ErrorBreak.load(), 0);
            levels[f323].push_back(pointLevels());
        }
    }
    ASSERT_EQ(levels[0].size(), levels[1].size());
    bool moved = false;
    for (size_t round = 0; round < levels[0].size(); ++round)
        for (size_t k = 0; k < levels[0][round].size(); ++k) {
            ASSERT_NEAR(levels[1][round][k], levels[0][round][k], 1e-12) << "computation " << round << ", point " << k;
            moved = moved || std::fabs(levels[0][round][k] - levels[0][0][k]) > 1e-4;
        }
    EXPECT_TRUE(moved);
}

// The stage entered before any surface computation set the datum (the
// groundwater computation may): the datum is found first, so the levels are
// not moved towards -1e20. F 1 'P' adds the timing line.
TEST(SurfaceSolver, TheDatumIsFoundBeforeTheFirstMove) {
    for (int f36 : {2, 3}) {
        SurfaceBasin basin(6, 4, unevenBed, SurfaceBasin::flat(3.0));
        F36 = f36;
        F1 = 'P';
        GlobZRef = -1e20;
        setUniformPressure(500.0);
        surfaceSolver();
        ASSERT_EQ(ErrorBreak.load(), 0);
        EXPECT_EQ(SurfaceUpdateCount, 1) << f36;
        EXPECT_NEAR(GlobZRef, 3.0, 1e-9) << f36;
        EXPECT_LT(largestDeparture(3.0), 1e-9) << f36;
        EXPECT_EQ(basin.logCount("Surface genereation time: "), 1);
        EXPECT_GE(SurfaceTimeTotal, 0.0);
    }
}

// F 36 3 moves the whole surface by one constant so that the reference point
// meets the datum; with F 236 it makes it flat at the datum.
TEST(SurfaceSolver, TheShiftAndTheFlatDatum) {
    for (int f236 : {0, 1}) {
        SurfaceBasin basin(6, 4, SurfaceBasin::flat(0.0), [](double x, double) { return 3.0 - 0.02 * x; });
        F36 = 3;
        F236 = f236;
        const double before = SurfaceBasin::level(4, 3);
        const double shift = 3.2 - SurfaceBasin::level(iPres, jPres);
        GlobZRef = 3.2;
        surfaceSolver();
        ASSERT_EQ(ErrorBreak.load(), 0) << f236;
        EXPECT_NEAR(SurfaceBasin::level(iPres, jPres), 3.2, 1e-12) << f236;
        EXPECT_NEAR(SurfaceBasin::level(4, 3), f236 ? 3.2 : before + shift, 1e-12) << f236;
        EXPECT_EQ(zval[4][3][znumber + 1], SurfaceBasin::level(4, 3));
    }
}

// The implicit level equations and the reference-level equation are solved
// and move the levels: the job goes on, and no level is left not a number.
TEST(SurfaceSolver, ImplicitLevelEquationsMoveTheLevels) {
    struct Case {
        int f36;
        int ratingCurves;
        int f323;
    };
    const Case cases[] = {{4, 0, 1}, {7, 0, 1}, {8, 0, 1}, {9, 0, 1}, {9, 1, 1}, {10, 0, 1}, {10, 0, 0}};
    for (const Case& c : cases) {
        SurfaceBasin basin(6, 4, unevenBed, [](double x, double) { return 3.0 - 0.02 * x; });
        DiagonalCoefficients diagonals;
        F323 = c.f323;
        F36 = c.f36;
        F17 = 10.0;
        NoRatingCurves = c.ratingCurves;
        for (int cell = 1; cell <= NoCells; ++cell) Pres[cell] = 9810.0 * (3.1 - Cz[cell]);
        const std::vector<double> before = pointLevels();
        surface();
        EXPECT_EQ(ErrorBreak.load(), 0) << c.f36;
        const std::vector<double> after = pointLevels();
        for (const double z : after) EXPECT_TRUE(std::isfinite(z)) << c.f36;
        // The change equations (4, 7, 8) are driven by the flux imbalance of
        // the columns, which is 0 in this basin; the level equations pull the
        // surface towards the pressure field.
        if (c.f36 == 9 || c.f36 == 10) {
            EXPECT_NE(after, before) << c.f36;
        }
    }
}

// ---------------------------------------------------------------------------
// The source sums of F 36 5.

// Three columns A, B, C in a row, 3 m deep; only their top cells carry flux
// (kg/s): 1000 into A from the west, 800 from A to B, 700 from B to C and
// `out` out of C. Solved by hand: A has the source 0.2 and the outflow side
// 800/6, so its change is 0.2 / (800/6) = 0.0015; B takes 800/6 of A's
// change plus 0.1 over 700/6: 0.3 / (700/6); C likewise (0.3 + 0.1) / 100.
struct ThreeColumns {
    SurfaceBasin basin{3, 1};
    int top[3];
    explicit ThreeColumns(double out) {
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        for (int k = 0; k < 3; ++k) {
            int c = static_cast<int>(zval[2 + k][2][0]);
            while (Ccellt[c] > 0) c = Ccellt[c];
            top[k] = c;
        }
        Fflux[Csurfw[top[0]]] = 1000.0;
        Fflux[Csurfe[top[0]]] = 800.0;
        Fflux[Csurfe[top[1]]] = 700.0;
        Fflux[Csurfe[top[2]]] = out;
    }
};

TEST(SurfaceSolver, SourceSumsMatchTheHandSolvedRows) {
    ThreeColumns columns(600.0);
    // Positive fluxes run towards +i through these faces.
    ASSERT_EQ(Csurfe[columns.top[0]], Csurfw[columns.top[1]]);
    ASSERT_EQ(Fcell1[Csurfe[columns.top[0]]], columns.top[0]);
    sumSurfaceSources();
    const double a = 0.0015, b = 0.3 / (700.0 / 6.0), c = 0.004;
    EXPECT_NEAR(Cf[static_cast<int>(zval[2][2][0])], a, 1e-12);
    EXPECT_NEAR(Cf[static_cast<int>(zval[3][2][0])], b, 1e-12);
    EXPECT_NEAR(Cf[static_cast<int>(zval[4][2][0])], c, 1e-12);
    for (int j : {1, 2}) {
        EXPECT_NEAR(SurfaceBasin::level(1, j), 3.0 + a, 1e-12) << j;
        EXPECT_NEAR(SurfaceBasin::level(2, j), 3.0 + 0.5 * (a + b), 1e-12) << j;
        EXPECT_NEAR(SurfaceBasin::level(3, j), 3.0 + 0.5 * (b + c), 1e-12) << j;
        EXPECT_NEAR(SurfaceBasin::level(4, j), 3.0 + c, 1e-12) << j;
        EXPECT_EQ(zval[4][j][znumber + 1], SurfaceBasin::level(4, j));
    }
}

// In a steady run the time term is 1e-20 times the area: a column that water
// enters but does not leave would rise by about 1e19 m. It keeps its level.
TEST(SurfaceSolver, SourceSumsKeepAColumnWithoutOutflow) {
    ThreeColumns columns(0.0);
    ASSERT_LT(F17, 1e-8);
    sumSurfaceSources();
    const double a = 0.0015, b = 0.3 / (700.0 / 6.0);
    EXPECT_NEAR(SurfaceBasin::level(3, 1), 3.0 + 0.5 * b, 1e-12);
    EXPECT_NEAR(SurfaceBasin::level(4, 1), 3.0, 1e-12);
    EXPECT_NEAR(SurfaceBasin::level(1, 1), 3.0 + a, 1e-12);
}

// A converged channel flow has no top-cell imbalance to speak of: ten surface
// computations with the source sums keep its levels within 1 mm. The water
// of the inflow and outflow groups enters and leaves through their faces;
// counted as missing, it would lower the whole channel by about 0.35 mm per
// computation.
TEST(SurfaceSolver, SourceSumsKeepAConvergedChannel) {
    CaseDir dir;
    writeSlopedChannel(dir, shortChannelWithoutSurfaceSteps());
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    const std::vector<double> before = pointLevels();
    F36 = 5;
    for (int call = 0; call < 10; ++call) {
        surface();
        ASSERT_EQ(ErrorBreak.load(), 0);
    }
    const std::vector<double> after = pointLevels();
    for (size_t k = 0; k < before.size(); ++k) ASSERT_NEAR(after[k], before[k], 0.001) << "point " << k;
}

// ---------------------------------------------------------------------------
// A real flow.

// The stage's explicit update on the long sloped channel: the depth and the
// water-surface slope of the middle reach are those of uniform flow.
TEST(SurfaceSolver, LongChannelReachesUniformFlow) {
    CaseDir dir;
    const LongChannelRun run = runLongChannel(dir, "F 323 1\nF 36 2\n");
    ASSERT_TRUE(run.converged) << dir.read("zidido");
    ASSERT_EQ(F323, 1);
    ASSERT_GT(run.reach.points, 3);
    EXPECT_NEAR(run.reach.depth / run.logLawDepth, 1.0, 0.05);
    EXPECT_NEAR(run.reach.surfaceSlope / SlopedChannel{}.slope, 1.0, 0.05);
}

// The implicit level-change equation solved by the point sweeps on the same
// channel reaches uniform flow as well. The run's residuals keep falling but
// do not all reach the stop criterion within the 3000 iterations, so only
// the depth and the slope of the reach are checked.
TEST(SurfaceSolver, LongChannelReachesUniformFlowWithTheLevelChangeEquation) {
    CaseDir dir;
    const LongChannelRun run = runLongChannel(dir, "F 323 1\nF 36 4\n");
    ASSERT_GT(run.reach.points, 3);
    EXPECT_NEAR(run.reach.depth / run.logLawDepth, 1.0, 0.05);
    EXPECT_NEAR(run.reach.surfaceSlope / SlopedChannel{}.slope, 1.0, 0.05);
}

}  // namespace
