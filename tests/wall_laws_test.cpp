// Wall laws and the per-cell wall terms, against the formulas evaluated here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/flow/wall_laws.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

TEST(WallLaw, TableOfUPlusAgainstTheLogLaws) {
    CaseDir dir;
    F139 = 1.0;
    struct Row {
        int option;
        double yplus, ratio, other, expected;
    };
    const double e = std::exp(1.0);
    auto transitional = [](double yplus, double ratio) {
        const double ks = yplus / ratio;
        return 2.5 * std::log(yplus) + 5.5 + (3 - 2.5 * std::log(ks)) * std::sin(0.4258 * (std::log(ks) - 0.811));
    };
    const std::vector<Row> rows{
        // Rough wall: 2.5 ln(30 y/ks), never below F 139.
        {0, 500, 10.0, -1, 2.5 * std::log(300.0)},
        {0, 500, 1000.0, -1, 2.5 * std::log(30000.0)},
        {0, 500, std::exp(0.3) / 30, -1, 1.0},  // 30 y/ks below e^(F139/2.5)
        {0, 500, e / 30.0, -1, 2.5},
        // Smooth wall: linear below 11.63, else 2.5 ln(9 y+).
        {5, 11.62, 1, -1, 11.62},
        {5, 11.63, 1, -1, 2.5 * std::log(9 * 11.63)},
        {5, 1000, 1, -1, 2.5 * std::log(9000.0)},
        // Transitional: smooth below ks+ 2.25, rough above 90, blend between.
        {8, 1000, 1000, -1, 2.5 * std::log(9000.0)},       // ks+ = 1
        {8, 1000, 10, -1, 2.5 * std::log(300.0)},          // ks+ = 100
        {8, 1000, 100, -1, transitional(1000, 100)},       // ks+ = 10
        {8, 5.85, 0.585, -1, std::max(0.025, 0.5 * transitional(5.85, 0.585))},
        {8, 0.01, 0.1, -1, 0.025},                          // the floor
        // Options without a law of their own.
        {7, 500, 10, 3.25, 3.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("F15 " + std::to_string(r.option) + " y+ " + std::to_string(r.yplus) + " y/ks " +
                     std::to_string(r.ratio));
        F15 = r.option;
        EXPECT_NEAR(wallLaw(r.yplus, r.ratio, r.other), r.expected, 1e-12 * std::fabs(r.expected) + 1e-14);
    }
}

struct WallCell : ::testing::Test {
    CaseDir dir;
    BoxGrid grid{};
    int c = 0;
    int face = 0;
    void SetUp() override {
        F15 = 0;
        F138 = 1e-20;
        F139 = 1.0;
        TurbulenceModel = 0;
        c = grid.cell(2, 2, 1);
        face = Csurfw[c];
        Ckinen[c] = 0.004;
        Croughness[c] = 0.05;
        Cidist[c] = 0.5;
        Cvol[c] = 1.0;
        Farea[face] = 2.0;
        Cxvel[c] = 0.3;
        Cyvel[c] = 0.8;
        Czvel[c] = -0.1;
    }
    void clear() { Cap[c] = Csource[c] = 0.0; }
};

// The friction rows of the three momentum equations, f U - f (n.U) n, are f
// times the tangential velocity: nothing acts along the normal.
TEST_F(WallCell, FrictionActsOnTheTangentialVelocityOnly) {
    const double n[3] = {0.6, 0.0, 0.8};
    FnormX[face] = n[0];
    FnormY[face] = n[1];
    FnormZ[face] = n[2];
    const double u[3] = {Cxvel[c], Cyvel[c], Czvel[c]};
    const double y = 0.5;
    const double f = 31.62 * std::sqrt(300 * 0.004) * 2.0 / (2.5 * std::log(30 * y / 0.05));
    double residual[3];
    for (int eq = 1; eq <= 3; ++eq) {
        Equation = eq;
        clear();
        wallFrictionCell(c, Csurfw, Cidist);
        EXPECT_NEAR(Cap[c], f, 1e-12 * f);
        residual[eq - 1] = Cap[c] * u[eq - 1] - Csource[c];
    }
    const double un = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(residual[i], f * (u[i] - un * n[i]), 1e-12 * f);
    EXPECT_NEAR(residual[0] * n[0] + residual[1] * n[1] + residual[2] * n[2], 0.0, 1e-12 * f);

    // A vertical side wall damps w in full.
    FnormX[face] = 1.0;
    FnormZ[face] = 0.0;
    Equation = EquationW;
    clear();
    wallFrictionCell(c, Csurfw, Cidist);
    EXPECT_NEAR(Cap[c], f, 1e-12 * f);
    EXPECT_EQ(Csource[c], 0.0);
}

TEST_F(WallCell, KWallTermsAndDistanceCap) {
    Cidist[c] = 2000.0;  // y is capped at 1000 m
    Croughness[c] = 1.0;
    Equation = EquationK;
    wallKSourceCell(c, Cidist);
    const double up = 2.5 * std::log(30.0 * 1000.0 / (1.0 + 1e-20));
    const double u2 = 0.09 + 0.64 + 0.01;
    EXPECT_NEAR(Cap[c], 1000 * std::pow(0.09, 0.75) * std::sqrt(0.004) * up / 1000.0, 1e-12);
    EXPECT_NEAR(Csource[c], 31.62 * std::sqrt(300 * 0.004) / up * u2 / 1000.0, 1e-12);
}

TEST_F(WallCell, EpsilonWallValueAndTheMeanOfTwoWalls) {
    Equation = EquationEpsilon;
    const double kf15 = std::pow(0.004, 1.5);
    fixWallEpsilon(c, Cidist);
    // E = c_mu^0.75 kf^1.5 / (kappa y), with c_mu^0.75 = 0.1643 (c_mu 0.09).
    EXPECT_NEAR(std::pow(0.09, 0.75), 0.1643, 1e-4);
    const double e1 = 0.1643 * kf15 / (0.4 * 0.5);
    EXPECT_NEAR(Csource[c] / Cap[c], e1, 1e-12 * e1);
    Cjdist[c] = 0.2;
    fixWallEpsilon(c, Cjdist);
    const double e2 = 0.1643 * kf15 / (0.4 * 0.2);
    EXPECT_NEAR(Csource[c] / Cap[c], 0.5 * (e1 + e2), 1e-12 * e2);

    clear();
    TurbulenceModel = 16;
    fixWallEpsilon(c, Cidist);
    EXPECT_NEAR(Csource[c] / Cap[c], kf15 / (0.21908 * 0.5), 1e-12);
    clear();
    TurbulenceModel = 15;
    fixWallEpsilon(c, Cidist);
    EXPECT_EQ(Cap[c], 0.0);
    EXPECT_EQ(Csource[c], 0.0);
}

// A wall closer than ks/30 with the F 139 floor at 0 gives a law value of 0
// or less; the wall terms stay finite and resist the flow.
TEST_F(WallCell, WallInsideTheRoughnessKeepsFiniteResistingTerms) {
    F139 = 0.0;
    Croughness[c] = 100.0;
    FnormX[face] = 1.0;
    FnormY[face] = 0.0;
    FnormZ[face] = 0.0;
    Equation = EquationV;
    wallFrictionCell(c, Csurfw, Cidist);
    EXPECT_TRUE(std::isfinite(Cap[c]) && Cap[c] > 0);
    EXPECT_NEAR(Cap[c], 31.62 * std::sqrt(1.2) * 2.0 / MinWallUPlus, 1e-9);
    clear();
    Equation = EquationK;
    Ckinen[c] = -1.0;  // a negative k gets the F 138 floor
    wallKSourceCell(c, Cidist);
    wallKSourceCell(c, Cidist);
    EXPECT_TRUE(std::isfinite(Cap[c]) && std::isfinite(Csource[c]));
    EXPECT_GE(Cap[c], 0.0);
    int warnings = 0;
    for (const std::string& l : dir.lines("zidido"))
        if (l.find("Negative or undefined k taken as 0 in the wall laws") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
