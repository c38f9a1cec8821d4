// Pressure-gradient sources against fields whose gradient is known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/flow/pressure_gradients.h"
#include "engine/grid/metric.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

const std::vector<int> BuiltMethods{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20};

struct PressureGradientBox : testing::Test {
    CaseDir dir;
    BoxGridShape shape = [] {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{5, 4}};
        s.cellsPerColumn = 4;
        s.dx = 2.0;
        s.dy = 1.5;
        s.water = 2.0;
        return s;
    }();
    std::unique_ptr<BoxGrid> grid;

    void build() {
        grid = std::make_unique<BoxGrid>(shape);
        ASSERT_EQ(metric(), 0);
    }
    void setPressure(const std::function<double(int)>& p) {
        for (int c = 1; c <= NoCells; ++c) Pres[c] = p(c);
    }
    // Csource after one call of the method for the equation, from zero.
    void run(int method, int equation) {
        F114 = method;
        Equation = equation;
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
        pressureGradients(1, NoCells);
    }
    bool interior(int c) const {
        return Ccelle[c] > 0 && Ccellw[c] > 0 && Ccelln[c] > 0 && Ccells[c] > 0 && Ccellt[c] > 0 && Ccellb[c] > 0;
    }
};

TEST_F(PressureGradientBox, LinearPressureGivesMinusGradientTimesVolumeInInteriorCells) {
    build();
    const double a = 120.0, b = -45.0, g = -9810.0;
    setPressure([&](int c) { return 1000.0 + a * Cx[c] + b * Cy[c] + g * Cz[c]; });
    const double grad[4] = {0, a, b, g};
    int interiorCells = 0;
    for (int method : BuiltMethods) {
        for (int eq : {EquationU, EquationV, EquationW}) {
            run(method, eq);
            for (int c = 1; c <= NoCells; ++c) {
                if (!interior(c)) continue;
                if (method == 0 && eq == EquationU) ++interiorCells;
                EXPECT_NEAR(Csource[c], -grad[eq] * Cvol[c], 1e-9 * std::fabs(g) * Cvol[c])
                    << "method " << method << " equation " << eq << " cell " << c;
            }
        }
    }
    EXPECT_EQ(interiorCells, 3 * 2 * 2);
    // The one-sided and second-order edge differences are exact for a
    // linear field too: every cell of methods 0 and 3 gets the full source.
    for (int method : {0, 3}) {
        run(method, EquationU);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], -a * Cvol[c], 1e-9 * a * Cvol[c]) << c;
    }
}

TEST_F(PressureGradientBox, UniformPressureGivesNoSourceAnywhere) {
    build();
    setPressure([](int) { return 54321.0; });
    for (int method : BuiltMethods)
        for (int eq : {EquationU, EquationV, EquationW}) {
            run(method, eq);
            for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0) << method << " " << eq << " " << c;
        }
}

TEST_F(PressureGradientBox, HydrostaticPressureOnFlatGridHasNoHorizontalSource) {
    build();
    setPressure([&](int c) { return 9810.0 * (shape.water - Cz[c]); });
    for (int method : BuiltMethods) {
        for (int eq : {EquationU, EquationV}) {
            run(method, eq);
            for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], 0.0, 1e-9) << method << " " << eq << " " << c;
        }
        // The vertical equation carries the weight of the water.
        run(method, EquationW);
        for (int c = 1; c <= NoCells; ++c) {
            if (interior(c)) {
                EXPECT_NEAR(Csource[c], 9810.0 * Cvol[c], 1e-6) << method << " " << c;
            }
        }
    }
}

TEST_F(PressureGradientBox, PiezometricMethodsBalanceHydrostaticPressureOverSlopingBed) {
    shape.bedSlopeX = 0.05;
    build();
    setPressure([&](int c) { return 9810.0 * (shape.water - Cz[c]); });
    for (int method : {1, 2}) {
        run(method, EquationU);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], 0.0, 1e-6) << method << " " << c;
    }
    // The full form balances it through the inclined bed and top faces; the
    // horizontal form of the plain differences sees the level change of the
    // cell centres as a force.
    run(0, EquationU);
    EXPECT_NEAR(Csource[grid->cell(4, 3, 2)], 0.0, 1e-6);
    run(5, EquationU);
    EXPECT_GT(std::fabs(Csource[grid->cell(4, 3, 2)]), 1.0);
}

TEST_F(PressureGradientBox, InclinedLineMethodsGiveTheHorizontalGradientOverASlopingBed) {
    shape.bedSlopeX = 0.1;
    shape.bedSlopeY = -0.05;
    build();
    const double a = 80.0, b = 30.0, g = -9810.0;
    setPressure([&](int c) { return a * Cx[c] + b * Cy[c] + g * Cz[c]; });
    for (int method : {4, 7}) {
        for (int eq : {EquationU, EquationV}) {
            run(method, eq);
            const double grad = eq == EquationU ? a : b;
            for (int c = 1; c <= NoCells; ++c) {
                if (!interior(c)) continue;
                // The horizontal form: half the sum of the side-face vectors
                // times the horizontal difference.
                const double* v = eq == EquationU ? FvecX : FvecY;
                const int fm = eq == EquationU ? Csurfw[c] : Csurfs[c], fp = eq == EquationU ? Csurfe[c] : Csurfn[c];
                const double span = eq == EquationU ? shape.dx : shape.dy;
                EXPECT_NEAR(Csource[c], -0.5 * (v[fm] + v[fp]) * grad * span, 1e-7) << method << " " << c;
            }
        }
    }
}

TEST_F(PressureGradientBox, InclinedLineMethodKeepsAPurelyHorizontalGradient) {
    // No vertical pressure difference at all: the horizontal force must not
    // vanish with it.
    build();
    setPressure([](int c) { return 250.0 * Cx[c]; });
    run(4, EquationU);
    for (int c = 1; c <= NoCells; ++c) {
        if (interior(c)) {
            EXPECT_NEAR(Csource[c], -250.0 * Cvol[c], 1e-9) << c;
        }
    }
    // Nor may a vertical difference of exactly -1e-20 break it.
    setPressure([](int c) { return 250.0 * Cx[c] - 1e-20 * 2.0 * Cz[c]; });
    run(4, EquationU);
    for (int c = 1; c <= NoCells; ++c) ASSERT_TRUE(std::isfinite(Csource[c])) << c;
}

TEST_F(PressureGradientBox, SlideBlendLeansTheVerticalDifferenceUpwards) {
    build();
    setPressure([](int c) { return Cz[c] * Cz[c]; });
    std::vector<double> ratio(NoCells + 1, 0.0);
    const int c = grid->cell(3, 3, 2), b = Ccellb[c], t = Ccellt[c];
    ratio[c] = 1.4;
    ratio[b] = 0.9;
    CslideRatio = ratio.data();
    run(7, EquationW);
    const double central = (Pres[t] - Pres[b]) * 0.5, upward = Pres[t] - Pres[c];
    EXPECT_NEAR(Csource[c], -(0.5 * central + 0.5 * upward) * FvecZ[Csurft[c]], 1e-12);
    run(4, EquationW);
    EXPECT_NEAR(Csource[c], -central * FvecZ[Csurft[c]], 1e-12);
    CslideRatio = nullptr;
}

TEST_F(PressureGradientBox, LevelCorrectedOptionsRemoveTheVerticalPartOverASlopingBed) {
    // Over a bed rising eastwards the central difference of a linear field
    // holds px dx plus half the level change times dp/dz; each option below,
    // with its factor, takes exactly that half away, and F 487 = 1 leaves the
    // U equation no vertical term.
    shape.bedSlopeX = 0.1;
    build();
    const double px = 60.0, pz = -9810.0;
    setPressure([&](int c) { return px * Cx[c] + pz * Cz[c]; });
    F487 = 1;
    F496 = 0;
    struct Row {
        int option;
        double a;
    };
    const std::vector<Row> rows{{0, 0.5}, {1, 1.0}, {2, 1.0}, {3, 100.0}, {6, 100.0}, {7, 1.0},
                                {9, 1e6}, {10, 0.5}, {11, 0.5}, {4, 0.5}, {5, 0.5}};
    for (const Row& row : rows) {
        F355 = row.option;
        F355_2 = row.a;
        run(8, EquationU);
        for (int c = 1; c <= NoCells; ++c) {
            if (!interior(c)) continue;
            const double expected = -0.5 * (FvecX[Csurfe[c]] + FvecX[Csurfw[c]]) * px * shape.dx;
            EXPECT_NEAR(Csource[c], expected, 1e-7) << "F 355 " << row.option << " cell " << c;
        }
    }
    // An option without a correction keeps the plain difference.
    F355 = 12;
    run(8, EquationU);
    const int c = grid->cell(4, 3, 2);
    EXPECT_GT(std::fabs(Csource[c] + 0.5 * (FvecX[Csurfe[c]] + FvecX[Csurfw[c]]) * px * shape.dx), 1.0);
}

TEST_F(PressureGradientBox, LevelCorrectedPowerOfAFallingLineStaysFinite) {
    shape.bedSlopeX = -0.1;
    build();
    setPressure([&](int c) { return 9810.0 * (shape.water - Cz[c]); });
    F355 = 1;
    F355_2 = 0.5;
    F496 = 1;
    F487 = 1;
    run(8, EquationU);
    for (int c = 1; c <= NoCells; ++c) ASSERT_TRUE(std::isfinite(Csource[c])) << c;
}

TEST_F(PressureGradientBox, UncodedJOptionIsReportedOncePerCallAndLeavesTheDifference) {
    shape.bedSlopeY = 0.1;
    build();
    setPressure([](int c) { return 40.0 * Cy[c] - 9810.0 * Cz[c]; });
    F355 = 0;
    F355_2 = 0.5;
    F487 = 1;
    F496 = 0;
    run(8, EquationV);
    std::vector<double> corrected(Csource, Csource + NoCells + 1);
    F496 = 7;
    run(8, EquationV);
    run(8, EquationV);
    int reports = 0;
    for (const auto& l : dir.lines("zidido")) reports += l == "Error for gradients in j-direction: not coded yet";
    EXPECT_EQ(reports, 2);
    // The j difference keeps its level change: the force differs from the
    // corrected one.
    const int c = grid->cell(3, 3, 2);
    EXPECT_GT(std::fabs(Csource[c] - corrected[c]), 1.0);
}

TEST_F(PressureGradientBox, ThinFaceMethodsGiveNoHorizontalForceAtACorner) {
    build();
    setPressure([](int c) { return 300.0 * Cx[c] + 200.0 * Cy[c]; });
    const int corner = grid->cell(2, 2, 2);
    const int edge = grid->cell(2, 3, 2);  // no west neighbour only
    for (int method : {11, 20}) {
        for (int eq : {EquationU, EquationV}) {
            run(method, eq);
            EXPECT_EQ(Csource[corner], 0.0) << method << " " << eq;
            EXPECT_NE(Csource[edge], 0.0) << method << " " << eq;
        }
    }
    run(0, EquationU);
    EXPECT_NE(Csource[corner], 0.0);
}

TEST_F(PressureGradientBox, ThinFaceUsesTheOneSidedDifference) {
    build();
    F86 = 1.0;  // faces lower than 0.1 m are thin
    setPressure([](int c) { return Cx[c] * Cx[c]; });
    const int c = grid->cell(4, 3, 2);
    const int e = Ccelle[c], w = Ccellw[c];
    // A thin west face: only the east difference counts.
    Farea[Csurfw[c]] = 0.01;
    run(11, EquationU);
    const double fx = FvecX[Csurfe[c]] + FvecX[Csurfw[c]];
    EXPECT_NEAR(Csource[c], -0.5 * fx * (Pres[e] - Pres[c]), 1e-9);
    // A cell of no width has no measurable face height: the central
    // difference stays and nothing turns infinite.
    Cjdist[c] = 0.0;
    run(11, EquationU);
    EXPECT_NEAR(Csource[c], -0.5 * fx * 0.5 * (Pres[e] - Pres[w]), 1e-9);
}

TEST_F(PressureGradientBox, NegativeMethodsAddNothing) {
    build();
    setPressure([](int c) { return 100.0 * Cx[c]; });
    for (int method : {-1, -20}) {
        run(method, EquationU);
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0) << method << " " << c;
    }
    EXPECT_TRUE(dir.lines("zidido").empty());
}

TEST(PressureGradients, ACellWithoutNeighboursGetsNoSource) {
    CaseDir dir;
    buildSingleHexahedron(HexCorners{{0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}});
    ASSERT_EQ(metric(), 0);
    Pres[1] = 5000.0;
    for (int method : BuiltMethods)
        for (int eq : {EquationU, EquationV, EquationW}) {
            F114 = method;
            Equation = eq;
            Csource[1] = 0.0;
            pressureGradients(1, 1);
            EXPECT_EQ(Csource[1], 0.0) << method << " " << eq;
        }
}

}  // namespace
