// The weights that couple a water column to its neighbours, and the bounded
// level differences the surface equations are built from, against hand
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/setup/control_reader.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/surface_state.h"
#include "engine/surface/surface_equations.h"
#include "tests/support/case_dir.h"

namespace {

// (1 + tanh(-20 a)) / 2 for the a of the table, worked out separately.
constexpr double T005 = 0.11920292202211757;  // a = 0.05
constexpr double T015 = 0.9975273768433652;   // a = -0.15
constexpr double T05 = 2.0611536366565986e-09;

struct WeightCase {
    int f36, f278;
    double a, fr, expected;
};

// Every formula over the hand-picked points of its branches. The strict
// comparisons: F 278 13 at F = 0.9 and 16 at F = 1.0 are neither branch.
TEST(SurfaceWeights, EveryFormulaGivesItsHandValue) {
    const double c = -7.0;
    const WeightCase cases[] = {
        // built-in, F 36 other than 7
        {4, 0, -0.6, 2.5, 0.6 * 2.5},
        {4, 0, -0.15, 1.05, 5 * 0.0225 * 1.05},
        {4, 0, 0.05, 0.5, 0.025 / 0.5 + 0.03},
        {4, 0, 0.5, 0.9, 0.5 / 0.9 + 0.03},
        {4, 0, 0.0, 0.5, 0.0},
        {4, 0, 0.0, 2.5, 0.0},
        {4, 0, 0.5, 1.0, 0.0},
        {4, 0, -0.6, 0.5, 0.0},
        {0, 0, 0.5, 0.5, 1.03},
        // built-in, F 36 7
        {7, 0, -0.6, 1.05, 0.6 * 0.05},
        {7, 0, -0.6, 2.5, 0.6},
        {7, 0, -0.15, 1.05, 0.1125 * 0.05},
        {7, 0, 0.5, 0.5, 0.5 * 2.0 + 0.03},
        {7, 0, 0.05, 0.9, 0.025 + 0.03},
        {7, 0, 0.0, 0.5, 0.0},
        // F 36 0 with a table passes the third argument through
        {0, 5, 0.5, 0.5, c},
        {0, 13, 0.05, 0.5, c},
        // the table, under F 36 4 and under F 36 7
        {4, 1, 0.5, 0.5, 0.25},
        {4, 1, -0.6, 0.5, 0.0},
        {4, 2, 0.5, 0.9, 0.15},
        {4, 2, -0.15, 0.5, 0.1},
        {4, 3, 0.5, 0.9, 0.2},
        {4, 4, 0.5, 2.5, 0.0},
        {4, 4, 0.05, 1.0, 0.05},
        {4, 5, -0.6, 2.5, 1.0},
        {7, 9, 0.0, 0.5, 1.0},
        {4, 6, -0.15, 0.5, 0.0},
        {4, 6, 0.0, 2.5, 1.0},
        {4, 7, 0.0, 0.5, 1.0},
        {4, 7, 0.5, 1.05, 0.95},
        {4, 7, -0.6, 2.5, 0.36 * 1.5},
        {4, 7, -0.15, 2.5, 0.0},
        {4, 8, 0.5, 0.5, 1.0},
        {4, 8, -0.6, 2.5, 1.0},
        {4, 8, 0.5, 2.5, 0.0},
        {4, 8, 0.0, 0.5, 0.0},
        {4, 10, 0.5, 0.5, 3.5},
        {4, 10, -0.6, 2.5, 10.0},
        {4, 11, -0.6, 1.05, 8.5 + 0.6 * 5.0},
        {4, 12, -0.6, 2.5, 0.0},
        {4, 12, 0.5, 2.5, 10.5},
        {4, 13, 0.5, 1.0, 0.5},
        {4, 13, 0.05, 0.9, T005},
        {4, 13, 0.05, 0.5, 1.0 / 0.6},
        {7, 13, -0.15, 0.5, T015},
        {4, 14, 0.5, 2.5, 1.0 / 2.6},
        {4, 16, 0.05, 1.0, T005},
        {4, 16, 0.5, 1.05, 0.5},
        {4, 16, 0.05, 0.5, 1.1 / 0.6},
        {4, 17, 0.5, 0.9, 1.1},
        {4, 17, -0.15, 0.9, T015},
        {4, 17, 0.5, 2.5, T05},
        {4, 18, -0.15, 2.5, 0.7310585786300049},
        {4, 18, 0.5, 1.05, 0.5},
        {4, 19, 0.5, 0.5, 1.0},
        {4, 19, 0.5, 1.05, 0.75},
        {4, 19, 0.05, 2.5, 0.75},
        {4, 20, 0.05, 0.5, 1.1 / 0.6 * 0.75},
        {4, 20, 0.5, 2.5, 0.0},
        {4, 21, 0.5, 0.9, 0.5},
        {4, 21, -0.6, 0.9, 0.0},
        // beyond the table (the control reader refuses it): the third argument
        {4, 22, 0.5, 0.5, c},
    };
    for (const WeightCase& w : cases) {
        F36 = w.f36;
        F278 = w.f278;
        EXPECT_NEAR(computeFroudeWeight(w.a, w.fr, c), w.expected, 1e-12)
            << "F 36 " << w.f36 << ", F 278 " << w.f278 << ", a " << w.a << ", F " << w.fr;
    }
}

// Weight 15 reads its upper Froude bound from F 351 value 2.
TEST(SurfaceWeights, FormulaFifteenUsesItsFroudeBound) {
    F36 = 4;
    F278 = 15;
    F351_2 = 2.0;
    EXPECT_NEAR(computeFroudeWeight(0.5, 1.05, 0.0), 0.95 / (1.0 + 1e-8), 1e-12);
    EXPECT_NEAR(computeFroudeWeight(0.5, 0.5, 0.0), 1.1 / 0.6, 1e-12);
    EXPECT_NEAR(computeFroudeWeight(0.5, 2.5, 0.0), T05, 1e-15);
}

// F 406 is added to every weight, and F 154 5 adds its value 2 as well; a
// neighbour at rest (F = 0) gives a large but finite weight.
TEST(SurfaceWeights, AdditionsAndAColumnAtRest) {
    F406 = 0.5;
    const WeightCase cases[] = {
        {4, 0, 0.0, 0.5, 0.5}, {7, 0, 0.5, 0.5, 1.03 + 0.5}, {0, 5, 0.5, 0.5, -7.0 + 0.5}, {4, 5, 0.5, 0.5, 1.5}};
    for (const WeightCase& w : cases) {
        F36 = w.f36;
        F278 = w.f278;
        EXPECT_NEAR(computeFroudeWeight(w.a, w.fr, -7.0), w.expected, 1e-12) << w.f36 << " " << w.f278;
    }
    F154 = 5;
    F154_2 = 0.25;
    F36 = 4;
    F278 = 5;
    EXPECT_NEAR(computeFroudeWeight(0.5, 0.5, -7.0), 1.75, 1e-12);
    F154 = 4;
    EXPECT_NEAR(computeFroudeWeight(0.5, 0.5, -7.0), 1.5, 1e-12);

    F154 = 0;
    F406 = 0.0;
    F278 = 0;
    const double w = computeFroudeWeight(0.5, 0.0, 0.0);
    EXPECT_TRUE(std::isfinite(w));
    EXPECT_GT(w, 1e10);
}

// Three cells: 1 and 2 side by side, 3 a top cell for the face areas.
struct Cells {
    std::vector<double> pres{0, 9810.0, 0.0, 0}, cz{0, 10.0, 9.9, 0}, kdist{0, 0.3, 0.2, 0};
    std::vector<double> flux{0, 2000.0, 0, 0}, area{0, 0, 4.0, 6.0};
    std::vector<int> top{0, 2, 3, 0};
    Cells() {
        Pres = pres.data();
        Cz = cz.data();
        Ckdist = kdist.data();
        Fflux = flux.data();
        Farea = area.data();
        Csurft = top.data();
        NoCells = 3;
        NoSurfaces = 3;
    }
};

// 9810 Pa over 10 m is a slope of 0.1; F 246 value 4 = 0.05 bounds it to
// 0.5 m; the tops are 10.3 and 10.1 m.
TEST(SurfaceWeights, LimitedDifferencesAreBoundedAndAntisymmetric) {
    Cells cells;
    F246_4 = 0.05;
    EXPECT_NEAR(limitedLevelDifference(2, 1, 10.0), 0.5 - 0.2, 1e-12);
    EXPECT_NEAR(limitedLevelDifference(1, 2, 10.0), -0.5 + 0.2, 1e-12);
    EXPECT_NEAR(limitedPressureSlope(2, 1, 10.0), 0.5, 1e-12);
    EXPECT_NEAR(limitedPressureSlope(1, 2, 10.0), -0.5, 1e-12);
    // Unbounded, the full head of 1 m.
    F246_4 = 100.0;
    EXPECT_NEAR(limitedLevelDifference(2, 1, 10.0), 1.0 - 0.2, 1e-12);
    // F 477 above 2 relaxes the slope of the level difference only.
    F477 = 3;
    SurfaceRelaxation = 0.2;
    F246_4 = 0.05;
    EXPECT_NEAR(limitedLevelDifference(2, 1, 10.0), 0.2 - 0.2, 1e-12);
    EXPECT_NEAR(limitedPressureSlope(2, 1, 10.0), 0.5, 1e-12);
}

// 2 m3/s through faces of mean top area 5 m2 (q = 0.4), h = 0.2 + 0.3 m,
// M = 40, over 10 m.
TEST(SurfaceWeights, ManningFaceFluxFollowsTheFlux) {
    Cells cells;
    F246_4 = 100.0;
    const double slope = 0.4 * 0.4 / (1600.0 * std::pow(0.5, 1.33333));
    EXPECT_NEAR(slope, 2.51983627777e-4, 1e-13);
    // The level difference is top of c2 minus top of c1: 10.1 - 10.3.
    EXPECT_NEAR(manningFaceFlux(1, 2, 1, 1.0, 10.0, 40.0), slope * 10.0 + 0.2, 1e-12);
    EXPECT_NEAR(manningFaceFlux(2, 1, 1, -1.0, 10.0, 40.0), -slope * 10.0 - 0.2, 1e-12);
    F246_4 = 1e-5;
    EXPECT_NEAR(manningFaceFlux(1, 2, 1, 1.0, 10.0, 40.0), 1e-4 + 0.2, 1e-12);
}

// A weight formula beyond the table would hand the equations the negative
// default and a negative diagonal: the control file is refused.
TEST(SurfaceWeights, TheControlReaderRefusesAnUnknownFormula) {
    CaseDir dir;
    dir.write("control", "F 278 22\n");
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(1)), "");
    EXPECT_NE(dir.read("zidido").find("Error for F 278 in control"), std::string::npos);
    dir.write("control", "F 278 21\n");
    kread();
    EXPECT_EQ(F278, 21);
}

// An F 438 beyond 2 leaves the direction term undefined: the control file is
// refused.
TEST(SurfaceWeights, TheControlReaderRefusesAnUnknownDirectionScale) {
    CaseDir dir;
    dir.write("control", "F 438 3\n");
    EXPECT_EXIT(kread(), testing::ExitedWithCode(shellExitCode(1)), "");
    EXPECT_NE(dir.read("zidido").find("Error for F 438 in control"), std::string::npos);
    dir.write("control", "F 438 2\n");
    kread();
    EXPECT_EQ(F438, 2);
}

}  // namespace
