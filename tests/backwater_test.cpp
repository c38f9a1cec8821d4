// One-dimensional hydraulics of the free surface: critical and normal depth,
// rating-curve rows of the level equation, the Froude number of a
// cross-section, the standard-step backwater levels checked against steps
// computed here, the relaxation factors, and the median group pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "engine/state/surface_state.h"
#include "engine/surface/backwater.h"
#include "engine/surface/surface.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/surface_basin.h"

namespace {

constexpr double g = 9.81;

int topOfColumn(int i, int j) {
    int c = static_cast<int>(zval[i][j][0]);
    while (c > 0 && Ccellt[c] > 0) c = Ccellt[c];
    return c;
}

// A face whose own cell (as a group list reads it) is c.
int ownFace(int c) {
    for (const int* side : {Csurft, Csurfe, Csurfw, Csurfn, Csurfs, Csurfb}) {
        const int f = side[c];
        if (f >= 1 && f <= NoSurfaces && (Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f]) == c) return f;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Critical and normal depth.

TEST(CriticalDepth, LevelBedGivesTheCriticalDepthOfTheUnitDischarge) {
    SurfaceBasin basin;
    const int c = static_cast<int>(zval[2][2][0]);
    ASSERT_GT(FnormZ[Csurfb[c]], 0.9);
    F246_3 = 0;
    for (auto [V, F] : {std::pair{1.0, 1.0}, {2.0, 1.5}, {3.0, 2.5}}) {
        const double q = V * V * V / (g * F * F);
        const double hc = std::cbrt(q * q / g);
        EXPECT_NEAR(computeCriticalDepth(c, F, V), hc, 1e-9 * hc) << V << " " << F;
    }
    EXPECT_EQ(computeCriticalDepth(c, 0.99, 2.0), 0.0);
}

// On a bed steeper than about 26 degrees (0.5 rad here) the law gives the
// Strickler depth with a third of the cell's roughness, the bed angle
// standing for the slope: 26 / k^(1/6) * sqrt(angle) * h^(2/3) = V.
TEST(CriticalDepth, SlopingBedGivesTheStricklerDepth) {
    SurfaceBasin basin;
    const int c = static_cast<int>(zval[2][2][0]);
    FnormZ[Csurfb[c]] = std::cos(0.5);
    Croughness[c] = 0.3;
    F246_3 = 0;
    const double V = 2.0, k = 0.3333 * 0.3;
    const double strickler = 26.0 / std::pow(k, 1.0 / 6.0) * std::sqrt(0.5);
    const double h = std::pow(V / strickler, 1.5);
    EXPECT_NEAR(computeCriticalDepth(c, 1.5, V), h, 1e-9 * h);
    EXPECT_NEAR(h, 0.02018, 1e-5);  // by hand: (2 / (26 / 0.6812 * 0.7071))^1.5
}

TEST(CriticalDepth, LawsWithoutDepthAndTheEarlyLaw) {
    SurfaceBasin basin;
    const int c = static_cast<int>(zval[2][2][0]);
    Croughness[c] = 0.3;
    F246_3 = 10;
    EXPECT_EQ(computeCriticalDepth(c, 0.89, 2.0), 0.0);
    EXPECT_GT(computeCriticalDepth(c, 0.95, 2.0), 0.0);
    for (int law : {1, 3, 4, 6, 7, 8, 12}) {
        F246_3 = law;
        EXPECT_EQ(computeCriticalDepth(c, 3.0, 2.0), 0.0) << law;
    }
}

// Law 2: W = 0.25 g V^2, nothing below F = 1, W (F - 1) up to F = 2 and W
// from there on. With V = 2: W = 0.25 * 9.81 * 4 = 9.81.
TEST(CriticalDepth, DepthLawTwoRisesWithTheFroudeNumberToAQuarterOfGVSquared) {
    SurfaceBasin basin;
    const int c = static_cast<int>(zval[2][2][0]);
    F246_3 = 2;
    struct Case {
        double F, expected;
    };
    for (const Case& k : {Case{0.99, 0.0}, Case{1.0, 0.0}, Case{1.5, 4.905}, Case{1.9, 8.829}, Case{2.0, 9.81},
                          Case{3.5, 9.81}})
        EXPECT_NEAR(computeCriticalDepth(c, k.F, 2.0), k.expected, 1e-12) << k.F;
    // A steep bed does not change the law.
    FnormZ[Csurfb[c]] = std::cos(0.5);
    EXPECT_NEAR(computeCriticalDepth(c, 1.5, 2.0), 4.905, 1e-12);
}

// The control file may ask for it now.
TEST(CriticalDepth, DepthLawTwoIsReadFromTheControlFile) {
    CaseDir dir;
    zididoStartFresh();
    setFDefaults();
    auto readF = [](const char* text) {
        std::FILE* in = fmemopen(const_cast<char*>(text), std::strlen(text), "r");
        readFDataSet(in);
        std::fclose(in);
    };
    readF(" 246 0 0 2 100\n");
    EXPECT_EQ(F246_3, 2);
    EXPECT_EQ(dir.read("zidido").find("Error for F 246"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Rating curves.

struct RatingBasin {
    SurfaceBasin basin{6, 4};  // columns i 2..7, j 2..5, 3 m deep on a level bed
    explicit RatingBasin(double u, double v) {
        for (int c = 0; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
            Cap[c] = 123.0;
            Csource[c] = -5.0;
        }
        setFluxes(u, v);
        NoRatingCurves = 0;
    }
    // The face fluxes (kg/s) of the uniform flow (u, v).
    static void setFluxes(double u, double v) {
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 1000.0 * (u * FvecX[f] + v * FvecY[f]);
    }
    static void add(int i1, int i2, int j1, int j2, double z0, double a, double b) {
        RatingCurves[NoRatingCurves++] = RatingCurve{i1, i2, j1, j2, z0, a, b};
    }
    static double fixedLevel(int i, int j) {
        const int c = static_cast<int>(zval[i][j][0]);
        return Csource[c] / Cap[c];
    }
};

// The discharge over the line is the flow through it: across the outlet line
// (constant i) the x velocity times the 4 m x 3 m section, across a line of
// constant j the y velocity times 5 m x 3 m. The velocity along the line
// carries nothing over it.
TEST(RatingCurve, FixedRowsCarryTheLevelOfTheDischargeOverTheLine) {
    for (double u : {0.5, 2.0}) {
        RatingBasin rating(u, 0.3);
        RatingBasin::add(7, 7, 2, 5, 1.0, 2.0, 1.5);
        RatingBasin::add(2, 6, 3, 3, 0.5, 1.5, 2.0);
        setRatingCurveLevels();
        const double outlet = 1.0 + std::pow(12.0 * u / 2.0, 1.0 / 1.5);
        const double side = 0.5 + std::pow(15.0 * 0.3 / 1.5, 0.5);
        for (int j = 2; j <= 5; ++j) EXPECT_NEAR(RatingBasin::fixedLevel(7, j), outlet, 1e-12 * outlet) << u;
        for (int i = 2; i <= 6; ++i) EXPECT_NEAR(RatingBasin::fixedLevel(i, 3), side, 1e-12 * side) << u;
        EXPECT_EQ(Cap[static_cast<int>(zval[6][2][0])], 123.0);  // off both lines
    }
}

// The discharge over the line is that of the face fluxes, which carry the
// water that crosses exactly, not that of the cell velocities, which on a
// collocated grid wiggle along the flow: here the cells say 1.0 m/s and the
// faces 1.01 m/s. On the outlet column the boundary faces carry no flux: the
// faces towards the cells upstream count alone.
TEST(RatingCurve, TheDischargeIsThatOfTheFaceFluxes) {
    RatingBasin rating(1.0, 0.0);
    RatingBasin::setFluxes(1.01, 0.0);
    RatingBasin::add(7, 7, 2, 5, 1.0, 2.0, 1.5);
    RatingBasin::add(4, 4, 2, 5, 1.0, 2.0, 1.5);
    setRatingCurveLevels();
    const double z = 1.0 + std::pow(12.0 * 1.01 / 2.0, 1.0 / 1.5);
    EXPECT_NEAR(RatingBasin::fixedLevel(7, 3), z, 1e-12 * z);
    EXPECT_NEAR(RatingBasin::fixedLevel(4, 3), z, 1e-12 * z);
}

// Water flowing back over the line gives the curve's lowest level z0, and the
// log says so once; a record that is no line fixes nothing and is named once.
TEST(RatingCurve, BackflowAndRecordsThatAreNoLine) {
    RatingBasin rating(-0.5, 0.0);
    RatingBasin::add(7, 7, 2, 5, 1.0, 2.0, 1.5);
    RatingBasin::add(2, 3, 2, 3, 1.0, 2.0, 1.5);
    for (int round = 0; round < 2; ++round) {
        setRatingCurveLevels();
        EXPECT_NEAR(RatingBasin::fixedLevel(7, 3), 1.0, 1e-12);
        for (int c = 0; c <= NoCells; ++c) Cap[c] = 123.0;
    }
    EXPECT_EQ(Cap[static_cast<int>(zval[2][2][0])], 123.0);
    EXPECT_EQ(rating.basin.logCount("the discharge over the line is negative"), 1);
    EXPECT_EQ(rating.basin.logCount("is neither a line of constant i nor of constant j"), 1);
}

// The level equation with rating curves runs through the block solver: the
// curves fix their columns and the job goes on.
TEST(RatingCurve, TheLevelEquationWithCurvesRunsThroughTheBlockSolver) {
    RatingBasin rating(0.5, 0.0);
    RatingBasin::add(7, 7, 2, 5, 1.0, 2.0, 1.5);
    for (int c = 1; c <= NoCells; ++c) Pres[c] = 9810.0 * (3.0 - Cz[c]);
    F323 = 1;
    F36 = 9;
    surface();
    EXPECT_EQ(ErrorBreak.load(), 0);
    EXPECT_EQ(rating.basin.logCount("rating-curve"), 0);
    const double z = 1.0 + std::pow(12.0 * 0.5 / 2.0, 1.0 / 1.5);
    EXPECT_NEAR(RatingBasin::fixedLevel(7, 4), z, 1e-9);
}

// ---------------------------------------------------------------------------
// Cross-section Froude number.

// A grid line of block 1 (columns i 2..3, j 2..1+nj of width dy) with the bed
// of points j given; only levels and plan positions.
struct Section {
    CaseDir dir;
    KernelGrid grid;
    Section(int nj, double dy, const std::function<double(int)>& bed) : grid(size()) {
        const GridBlock block = KernelGrid::block(2, 3, 2, 1 + nj);
        KernelGrid::placeBlock(block, 0.0, 0.0, 5.0, dy);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 1 + nj; ++j) KernelGrid::setLevels(i, j, bed(j - 1), 10.0);
        appendBlock(block);
    }
    static KernelGridSize size() {
        KernelGridSize s;
        s.ni = 6;
        s.nj = 8;
        return s;
    }
};

TEST(CrossSectionFroude, RectangularAndHalfWetVSections) {
    {
        Section rect(3, 2.0, [](int) { return 0.0; });
        const double A = 6.0 * 1.5, B = 6.0;
        EXPECT_NEAR(crossSectionFroude(2, 10.0, 1.5), 10.0 / (A * std::sqrt(g * A / B)), 1e-9);
    }
    {
        // Beds 2, 1, 0, 1, 2 across, level 1: wet from the second to the
        // fourth point, two triangles of 1 m x 1 m: A = 1, B = 2.
        Section vee(4, 1.0, [](int k) { return std::fabs(k - 2.0); });
        EXPECT_NEAR(crossSectionFroude(2, 3.0, 1.0), 3.0 / (1.0 * std::sqrt(g * 1.0 / 2.0)), 1e-9);
    }
}

// ---------------------------------------------------------------------------
// Backwater levels.

// A rectangular channel 4 km long in 800 steps of 5 m (grid lines 1..801),
// three columns of 10 m across, bed slope 0.001 falling towards i = 801; one
// cell per column. No discharge groups: the discharge is W 1 value 2.
struct LongChannel {
    static constexpr int Lines = 801, First = 1, Last = 801;
    static constexpr double Dx = 5.0, Slope = 0.001, Width = 30.0;
    CaseDir dir;
    KernelGrid grid;
    explicit LongChannel(double depth) : grid(size()) {
        const GridBlock block = KernelGrid::block(2, Last, 2, 4);
        KernelGrid::placeBlock(block, 0.0, 0.0, Dx, 10.0);
        for (int i = First; i <= Last; ++i)
            for (int j = 1; j <= 4; ++j) KernelGrid::setLevels(i, j, bed(i), bed(i) + depth);
        KernelGrid::buildBlock(block, 1);
        F36 = 30;
        F343 = 0;
        F351 = 0;
        F475 = 0;
        F477 = 0;
        W1 = 40.0;
        W1_2 = Width * 1.0;  // q = 1 m2/s
    }
    static double bed(int i) { return Slope * Dx * (Last - i); }
    static KernelGridSize size() {
        KernelGridSize s;
        s.ni = 803;
        s.nj = 5;
        s.znumber = 4;
        s.cells = 2500;
        s.faces = 12000;
        s.points = 8000;
        return s;
    }
    static double level(int i) { return zval[i][3][znumber]; }
};

double frictionSlope(double h, double q, double K) {
    const double V = q / h;
    return V * V / (K * K * std::pow(h, 4.0 / 3.0));
}

// Levels from the downstream end up, line by line (index i - 1), by three
// balances of the same reach: the explicit step that takes the section at
// the downstream level, the trapezoidal step, and the full energy balance.
struct StepLevels {
    std::vector<double> explicitStep, trapezoidal, energy;
};
StepLevels stepLevels(double zDown, double q, double K) {
    const int n = LongChannel::Lines;
    StepLevels s{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    s.explicitStep[n - 1] = s.trapezoidal[n - 1] = s.energy[n - 1] = zDown;
    for (int k = n - 2; k >= 0; --k) {
        const double b = LongChannel::bed(k + 1), bDown = LongChannel::bed(k + 2);
        const double dx = LongChannel::Dx;
        const double ze = s.explicitStep[k + 1];
        s.explicitStep[k] = ze + frictionSlope(ze - b, q, K) * dx;

        const double zt = s.trapezoidal[k + 1];
        const double sfDown = frictionSlope(zt - bDown, q, K);
        double z = zt + sfDown * dx;
        for (int it = 0; it < 100; ++it) z = zt + 0.5 * (sfDown + frictionSlope(z - b, q, K)) * dx;
        s.trapezoidal[k] = z;

        const double zn = s.energy[k + 1], hDown = zn - bDown;
        const double headDown = zn + q * q / (2.0 * g * hDown * hDown);
        const double sfE = frictionSlope(hDown, q, K);
        z = zn + sfE * dx;
        for (int it = 0; it < 200; ++it) {
            const double h = z - b;
            z = headDown + 0.5 * (sfE + frictionSlope(h, q, K)) * dx - q * q / (2.0 * g * h * h);
        }
        s.energy[k] = z;
    }
    return s;
}

// The M1 curve behind a downstream depth of 2.5 m: every line against the
// step computed here, the trapezoidal step and the energy balance; the
// upstream end reaches the normal depth (q / (W1 sqrt S))^(3/5).
TEST(BackwaterLevels, TheM1CurveFollowsAStandardStep) {
    LongChannel channel(2.5);
    GlobZRef = LongChannel::bed(LongChannel::Last) + 2.5;
    ASSERT_EQ(computeBackwaterLevels(), 0);
    const StepLevels ref = stepLevels(GlobZRef, 1.0, 40.0);
    double worstExplicit = 0.0, worstTrapezoidal = 0.0, worstEnergy = 0.0;
    for (int i = LongChannel::First; i <= LongChannel::Last; ++i) {
        worstExplicit = std::max(worstExplicit, std::fabs(LongChannel::level(i) - ref.explicitStep[i - 1]));
        worstTrapezoidal = std::max(worstTrapezoidal, std::fabs(LongChannel::level(i) - ref.trapezoidal[i - 1]));
        worstEnergy = std::max(worstEnergy, std::fabs(LongChannel::level(i) - ref.energy[i - 1]));
        for (int j = 1; j <= 4; ++j) ASSERT_EQ(zval[i][j][znumber], zval[i][j][znumber + 1]);
    }
    // The march is the trapezoidal step: the explicit one, taking each line
    // at the level of the line below, ends about the bed's rise over a
    // reach higher.
    EXPECT_LT(worstTrapezoidal, 0.001);
    EXPECT_GT(worstExplicit, 0.5 * LongChannel::Slope * LongChannel::Dx);
    EXPECT_LT(worstEnergy, 0.03);
    const double normal = std::pow(1.0 / (40.0 * std::sqrt(LongChannel::Slope)), 0.6);
    EXPECT_NEAR(normal, 0.868, 0.0005);
    EXPECT_NEAR(LongChannel::level(LongChannel::First) - LongChannel::bed(LongChannel::First), normal, 0.001);
    EXPECT_NEAR(BackwaterDrop, LongChannel::level(LongChannel::First) - GlobZRef, 1e-12);
    // Every column starts from the mean of its corner levels.
    const int c = static_cast<int>(zval[400][3][0]);
    EXPECT_NEAR(Cf[c], 0.5 * (LongChannel::level(399) + LongChannel::level(400)), 1e-12);
}

// Started at the normal depth the levels keep it; still water (no groups,
// W 1 discharge 1e-10) gets the datum everywhere; without F 36 or F 343 30
// only the downstream line moves.
TEST(BackwaterLevels, UniformFlowStillWaterAndTheDownstreamLineOnly) {
    const double normal = std::pow(1.0 / (40.0 * std::sqrt(LongChannel::Slope)), 0.6);
    {
        LongChannel channel(normal);
        GlobZRef = LongChannel::bed(LongChannel::Last) + normal;
        ASSERT_EQ(computeBackwaterLevels(), 0);
        double worst = 0.0;
        for (int i = LongChannel::First; i <= LongChannel::Last; ++i)
            worst = std::max(worst, std::fabs(LongChannel::level(i) - LongChannel::bed(i) - normal));
        EXPECT_LT(worst, LongChannel::Slope * LongChannel::Dx + 0.001);
    }
    {
        LongChannel channel(2.0);
        W1_2 = 1e-10;
        GlobZRef = 6.5;  // above the highest bed, 4 m
        ASSERT_EQ(computeBackwaterLevels(), 0);
        for (int i = LongChannel::First; i <= LongChannel::Last; ++i) ASSERT_NEAR(LongChannel::level(i), 6.5, 1e-6) << i;
        EXPECT_NEAR(BackwaterDrop, 0.0, 1e-6);
    }
    {
        LongChannel channel(2.5);
        F36 = 2;
        GlobZRef = 2.7;
        const double upstream = LongChannel::level(LongChannel::First);
        ASSERT_EQ(computeBackwaterLevels(), 0);
        EXPECT_EQ(LongChannel::level(LongChannel::Last), 2.7);
        EXPECT_EQ(LongChannel::level(LongChannel::Last - 1), LongChannel::bed(LongChannel::Last - 1) + 2.5);
        EXPECT_EQ(LongChannel::level(LongChannel::First), upstream);
        EXPECT_GT(BackwaterDrop, 0.0);
    }
}

// With grain roughness (F 475 1) the Strickler coefficient comes from the
// coarsest of the sizes and the columns' D90 (which never exceeds it):
// 26 / 0.05^(1/6). Without sediment sizes the option is refused.
TEST(BackwaterLevels, GrainRoughnessSetsTheStricklerCoefficient) {
    LongChannel channel(2.5);
    GlobZRef = 2.5;
    F475 = 1;
    F79_2 = 0;
    EXPECT_EQ(computeBackwaterLevels(), -1);
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(channel.grid.logCount("grain roughness of the backwater computation (F 475 1) needs the sediment"), 1);
    if (!BSedDistrib || !BlayerTop) GTEST_SKIP() << "the kernel grid keeps no bed layers";
    ErrorBreak = 0;
    F79_2 = 2;
    S_3[1] = 0.002;
    S_3[2] = 0.05;
    ASSERT_EQ(computeBackwaterLevels(), 0);
    const StepLevels ref = stepLevels(GlobZRef, 1.0, 26.0 / std::pow(0.05, 1.0 / 6.0));
    for (int i = LongChannel::First; i <= LongChannel::Last; ++i)
        ASSERT_NEAR(LongChannel::level(i), ref.trapezoidal[i - 1], 0.001) << i;
}

// With a Froude limit (F 351) a section whose Froude number stays above the
// limit even half a hydraulic radius higher is raised by that half radius.
// The first step by hand: the trapezoidal step from the outlet level (the
// outlet line 2.5 m deep), then half the section's depth at that level.
TEST(BackwaterLevels, TheFroudeLimitRaisesBySteps) {
    LongChannel channel(2.5);
    GlobZRef = 2.5;
    F351 = 1;
    F351_2 = 0.01;
    ASSERT_EQ(computeBackwaterLevels(), 0);
    const int i = LongChannel::Last - 1;
    const double below = frictionSlope(2.5 - LongChannel::bed(LongChannel::Last), 1.0, 40.0);
    double z = 2.5;
    for (int it = 0; it < 100; ++it)
        z = 2.5 + 0.5 * (below + frictionSlope(z - LongChannel::bed(i), 1.0, 40.0)) * LongChannel::Dx;
    EXPECT_NEAR(LongChannel::level(i), z + 0.5 * (z - LongChannel::bed(i)), 1e-9);
}

// A reach steeper than its friction slope leaves the upstream sections above
// the level carried up from downstream: such a section gets its lowest bed
// plus the critical depth over its width, the levels above it stay finite,
// and the log names the section once.
TEST(BackwaterLevels, ADrySectionTakesTheCriticalDepth) {
    LongChannel channel(2.5);
    // Raise the bed 4 m from line 400 up: the level 2.5 m above the outlet
    // bed cannot reach it.
    for (int i = LongChannel::First; i <= 400; ++i)
        for (int j = 1; j <= 4; ++j) zval[i][j][1] += 4.0;
    GlobZRef = 2.5;
    for (int round = 0; round < 2; ++round) ASSERT_EQ(computeBackwaterLevels(), 0);
    const double hc = std::cbrt(1.0 / g);  // q = 1 m2/s
    EXPECT_NEAR(LongChannel::level(400), LongChannel::bed(400) + 4.0 + hc, 1e-9);
    for (int i = LongChannel::First; i <= LongChannel::Last; ++i) ASSERT_TRUE(std::isfinite(LongChannel::level(i))) << i;
    EXPECT_GT(LongChannel::level(LongChannel::First) - zval[LongChannel::First][3][1], hc);
    EXPECT_EQ(channel.grid.logCount("cross-section i = 400 is dry"), 1);
    EXPECT_EQ(channel.grid.logCount("is dry at the level from downstream"), 1);
}

// Letter Q of the run sequence on a case without a grid says so and ends
// the job instead of reading cell arrays that do not exist.
TEST(BackwaterLevels, WithoutAGridTheJobEnds) {
    CaseDir dir;
    KernelGrid grid;
    ErrorBreak = 0;
    EXPECT_EQ(computeBackwaterLevels(), -1);
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(grid.logCount("there is no grid for the backwater computation"), 1);
}

// F 36 30 in the surface computation and in the solver stage: the levels
// become the backwater levels and the grid is regenerated under them.
TEST(BackwaterLevels, TheSurfaceComputationRunsThemAndRegenerates) {
    for (int stage : {0, 1}) {
        SurfaceBasin basin(6, 4, [](double x, double) { return 0.01 * (8.0 - x); }, SurfaceBasin::flat(3.0));
        F36 = 30;
        F323 = stage;
        W1 = 30.0;
        W1_2 = 20.0;
        for (int c = 0; c <= NoCells; ++c) Pres[c] = 0.0;
        surface();
        ASSERT_EQ(ErrorBreak.load(), 0) << stage;
        EXPECT_EQ(ReinitFlow, 1) << stage;
        EXPECT_GT(BackwaterDrop, 0.0) << stage;
        EXPECT_NEAR(SurfaceBasin::level(1, 3) - SurfaceBasin::level(7, 3), BackwaterDrop, 1e-12) << stage;
        const int top = topOfColumn(2, 3);
        const double corners = 0.25 * (SurfaceBasin::level(1, 2) + SurfaceBasin::level(2, 2) + SurfaceBasin::level(1, 3) +
                                       SurfaceBasin::level(2, 3));
        EXPECT_NEAR(Cz[top] + Ckdist[top], corners, 1e-6) << stage;
    }
}

// Start values per cross-section from the top-cell pressures: the pressure
// head difference to the section downstream less the height of the present
// surface above the downstream level. A section without cells keeps 0, and
// the next one compares with the last section that had cells.
TEST(LevelsFromPressure, HeadDifferencesPerSection) {
    SurfaceBasin basin;  // sections i = 2..7, the water 3 m above a level bed
    GlobZRef = 2.9;
    F477 = 0;
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 5; ++j) Pres[topOfColumn(i, j)] = 100.0 * (8 - i) * (8 - i);
    const int gone = static_cast<int>(zval[5][3][0]);
    for (int j = 2; j <= 5; ++j) zval[5][j][0] = 0.0;  // section 5 without cells
    for (int c = 0; c <= NoCells; ++c) Cf[c] = -7.0;
    levelsFromPressure();
    const int top = topOfColumn(2, 2);
    const double rise = Cz[top] + Ckdist[top] - 2.9;
    auto head = [](int i) { return 100.0 * (8 - i) * (8 - i) / 9810.0; };
    EXPECT_EQ(Cf[static_cast<int>(zval[7][3][0])], 0.0);
    EXPECT_NEAR(Cf[static_cast<int>(zval[6][3][0])], head(6) - head(7) - rise, 1e-9);
    EXPECT_EQ(Cf[gone], -7.0);
    EXPECT_NEAR(Cf[static_cast<int>(zval[4][3][0])], head(4) - head(6) - rise, 1e-9);
    EXPECT_NEAR(Cf[static_cast<int>(zval[2][5][0])], head(2) - head(3) - rise, 1e-9);
    F477 = 3;
    SurfaceRelaxation = 0.5;
    levelsFromPressure();
    EXPECT_NEAR(Cf[static_cast<int>(zval[6][3][0])], 0.5 * (head(6) - head(7)) - rise, 1e-9);
}

// ---------------------------------------------------------------------------
// Relaxation.

TEST(Relaxation, FactorsByHand) {
    struct Case {
        int mode;
        double drop, p1, p2, dz, factor;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {1, 0.5, 19620.0, 0.0, 0.0, 0.25},          // drop over a 2 m head difference
        {1, 3.0, 9810.0, 0.0, 0.0, 3.0},            // the caller limits it to 1
        {1, nan, 9810.0, 0.0, 0.0, 1.0},
        {2, 0.5, 19620.0, 0.0, 0.1, 0.4 / 1.9},     // (drop - dz) / (head - dz)
        {2, 3.0, 9810.0, 0.0, 0.0, 1.0},
        {2, -1.0, 9810.0, 0.0, 0.0, 0.0},
        {2, nan, 9810.0, 0.0, 0.0, 1.0},
        {3, 0.5, 19620.0, 0.0, 0.0, 0.25},
        {3, 2.0, 9810.0, 0.0, 0.0, 1.0},
        {3, 0.5, 0.0, 9810.0, 0.0, 0.0},
        {3, 0.5, nan, 0.0, 0.0, 1.0},
        {0, 0.5, 19620.0, 0.0, 0.0, 1.0},
        {4, 0.5, 19620.0, 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(relaxationFactor(c.mode, c.drop, c.p1, c.p2, c.dz), c.factor, 1e-6)
            << c.mode << " " << c.drop << " " << c.p1 << " " << c.p2;
    EXPECT_NEAR(backwaterWeight(0.5, 19620.0, 0.0), 0.25, 1e-6);  // drop over the larger head
    EXPECT_NEAR(backwaterWeight(3.0, 9810.0, 0.0), 1.0, 1e-6);    // the drop is the larger
    EXPECT_NEAR(backwaterWeight(1.0, 0.0, 4.0 * 9810.0), 0.25, 1e-6);
}

// Discharge groups 1 (upstream column line) and 2 (outlet column line), each
// listing a face of every top cell of its line, with the pressures given.
void placeGroups(double p1, double p2) {
    requireDischargeGroupLists();
    for (int gi = 1; gi <= 2; ++gi) {
        DischargeGroup& group = DischargeGroups[gi];
        group.type = gi == 1 ? 1 : 0;
        group.discharge = 0.0;
        group.surfno = 0;
        const int i = gi == 1 ? 2 : 7;
        for (int j = 2; j <= 5; ++j) {
            const int top = topOfColumn(i, j);
            Pres[top] = gi == 1 ? p1 : p2;
            group.surf[group.surfno++] = ownFace(top);
        }
    }
}

// F 477 1 with a relaxation below F 479: no level moves, nothing is
// regenerated, and every trace record is one complete line of 14 values.
TEST(Relaxation, BelowTheThresholdTheSurfaceStaysAndTheTraceLineIsClosed) {
    SurfaceBasin basin;
    F1 = 'C';
    F477 = 1;
    W1_2 = 1e-10;  // still water: the backwater drop is 0
    for (int round = 0; round < 2; ++round) {
        for (int c = 0; c <= NoCells; ++c) Pres[c] = 0.0;
        placeGroups(9810.0, 0.0);
        std::vector<double> before;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) before.push_back(SurfaceBasin::level(i, j));
        surface();
        ASSERT_EQ(ErrorBreak.load(), 0);
        std::vector<double> after;
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 5; ++j) after.push_back(SurfaceBasin::level(i, j));
        EXPECT_EQ(after, before);
        EXPECT_EQ(ReinitFlow, 0);
    }
    EXPECT_NEAR(MedianPressure1, 9810.0, 1e-9);
    EXPECT_NEAR(MedianPressure2, 0.0, 1e-9);
    const auto lines = basin.dir.lines("zidido-t");
    ASSERT_EQ(lines.size(), 3u);
    for (int k = 1; k <= 2; ++k) {
        std::istringstream in(lines[k]);
        std::string token;
        int values = 0;
        while (in >> token) ++values;
        EXPECT_EQ(values, 14) << lines[k];
    }
}

// A group without a face on a top cell: both factors stay 1, the surface
// moves as without relaxation, and the log says why.
TEST(Relaxation, AGroupWithoutTopCellsLeavesTheFactorsAtOne) {
    SurfaceBasin basin;
    F477 = 3;
    W1_2 = 1e-10;
    for (int c = 0; c <= NoCells; ++c) Pres[c] = 0.0;
    placeGroups(9810.0, 0.0);
    DischargeGroups[2].surfno = 0;
    surface();
    ASSERT_EQ(ErrorBreak.load(), 0);
    EXPECT_EQ(SurfaceRelaxation, 1.0);
    EXPECT_EQ(BackwaterFactor, 1.0);
    EXPECT_EQ(basin.logCount("discharge group 2 has no face on a top cell"), 1);
    EXPECT_EQ(ReinitFlow, 1);
}

// ---------------------------------------------------------------------------
// Median group pressure.

// Groups of 1, 2, 3 and 60 top-cell faces, each with a face of a cell below
// the top that must not count: the true median of what was collected.
TEST(MedianGroupPressure, TrueMedianOfTheTopCells) {
    SurfaceBasin basin(10, 8);
    std::vector<int> tops;
    for (int i = 2; i <= 11; ++i)
        for (int j = 2; j <= 9; ++j) tops.push_back(topOfColumn(i, j));
    const int bottom = static_cast<int>(zval[2][2][0]);
    ASSERT_NE(bottom, tops[0]);
    requireDischargeGroupLists();
    DischargeGroup& group = DischargeGroups[3];
    auto fill = [&](const std::vector<double>& pressures) {
        group.surfno = 0;
        group.surf[group.surfno++] = ownFace(bottom);
        Pres[bottom] = 1e9;
        for (size_t k = 0; k < pressures.size(); ++k) {
            Pres[tops[k]] = pressures[k];
            group.surf[group.surfno++] = ownFace(tops[k]);
        }
    };
    fill({5.0});
    EXPECT_DOUBLE_EQ(medianGroupPressure(3), 5.0);
    fill({9.0, 5.0});
    EXPECT_DOUBLE_EQ(medianGroupPressure(3), 7.0);
    fill({9.0, 5.0, 7.0});
    EXPECT_DOUBLE_EQ(medianGroupPressure(3), 7.0);
    // 0..59 in a shuffled order, times 7, plus 1000: the middle is 29.5.
    std::vector<double> sixty;
    for (int k = 0; k < 60; ++k) sixty.push_back(1000.0 + 7.0 * ((k * 37) % 60));
    fill(sixty);
    EXPECT_DOUBLE_EQ(medianGroupPressure(3), 1000.0 + 7.0 * 29.5);
    fill({});
    EXPECT_TRUE(std::isnan(medianGroupPressure(3)));
}

}  // namespace
