// Pressure-gradient sources against fields whose gradient is known exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/flow/level_pressure_forces.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/source_terms.h"
#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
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

// Still water in columns whose layers differ in height (a thin layer between
// thicker ones, as where a layer of fixed levels ends in a wedge over a
// sloping bed): the pressure force of the W equation and the cell weights of
// F 181 cancel in every cell, for every method. With the weights of 1 and 2 a
// cell between two others weighs its own height of water, while the plain
// difference spans half the distance between the centres above and below:
// the thin cell of the flat box was pushed up by 9810 Pa/m times 0.22 m
// (nearly twice its own weight) and the cells beside it down, which kept a
// vertical jet alternating from cell to cell in the bottom cells of a
// channel. The
// weights of 3 take the stencil's height and balance it as they stand.
TEST_F(PressureGradientBox, StillWaterBalancesTheCellWeightsInLayersOfUnequalHeight) {
    shape.cellsPerColumn = 5;
    // The layer boundaries at these shares of the depth instead of every
    // fifth: heights 0.3, 0.06, 0.26, 0.18 and 0.2 of it.
    const double shares[] = {0.0, 0.3, 0.36, 0.62, 0.8, 1.0};
    for (double slope : {0.0, 0.05}) {
        SCOPED_TRACE("bed slope " + std::to_string(slope));
        shape.bedSlopeX = slope;
        build();
        for (int p = 1; p <= NoPoints; ++p) {
            const double bed = shape.bed + slope * PointX[p];
            const double depth = shape.water - bed;
            PointZ[p] = bed + shares[std::lround(5.0 * (PointZ[p] - bed) / depth)] * depth;
        }
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        ASSERT_NEAR(Ckdist[2] / Ckdist[1], 0.2, 1e-12);
        setPressure([&](int c) { return 9810.0 * (shape.water - Cz[c]); });
        for (int weights : {1, 2, 3})
            for (int method : BuiltMethods) {
                F181 = weights;
                run(method, EquationW);
                addGravitySource(EquationW, 1, NoCells);
                for (int c = 1; c <= NoCells; ++c)
                    EXPECT_NEAR(Csource[c], 0.0, 1e-9 * 9810.0 * Cvol[c])
                        << "F 181 " << weights << ", method " << method << ", cell " << c << " of height "
                        << 2.0 * Ckdist[c];
            }
        F181 = 0;
    }
}

TEST_F(PressureGradientBox, PiezometricMethodsBalanceHydrostaticPressureOverSlopingBed) {
    shape.bedSlopeX = 0.05;
    build();
    // Still water: with the weight of the water in the W equation (F 181 3)
    // its pressure is hydrostatic, without it (F 181 0) one value. Methods 1
    // and 2 add the level to the differences of the first only; added to the
    // second, 9810 times the level change of the centres over the sloping bed
    // pushed the water (about 490 Pa per metre in this box).
    const struct {
        int weights;
        std::function<double(int)> pressure;
    } stillWater[] = {{3, [&](int c) { return 9810.0 * (shape.water - Cz[c]); }}, {0, [](int) { return 2500.0; }}};
    for (const auto& row : stillWater) {
        F181 = row.weights;
        setPressure(row.pressure);
        for (int method : {1, 2})
            for (int eq : {EquationU, EquationV}) {
                run(method, eq);
                for (int c = 1; c <= NoCells; ++c)
                    EXPECT_NEAR(Csource[c], 0.0, 1e-6) << "F 181 " << row.weights << " method " << method << " " << c;
            }
    }
    F181 = 0;
    setPressure([&](int c) { return 9810.0 * (shape.water - Cz[c]); });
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
    // Option 14 scales the correction with four times the column's Froude
    // number, at most 1: at Froude number 0.125 the factor 1 takes half.
    BedMake();
    ASSERT_GT(NoBedCells, 0);
    std::vector<double> froude(NoBedCells + 1, 0.125);
    double* const keptFroude = BFroude;
    BFroude = froude.data();
    F355 = 14;
    for (const double a : {1.0, 0.5}) {
        F355_2 = a;
        run(8, EquationU);
        const int c = grid->cell(4, 3, 2);
        const double expected = -0.5 * (FvecX[Csurfe[c]] + FvecX[Csurfw[c]]) * px * shape.dx;
        if (a == 1.0)
            EXPECT_NEAR(Csource[c], expected, 1e-7);
        else
            EXPECT_GT(std::fabs(Csource[c] - expected), 1.0) << "a quarter left in";
    }
    BFroude = keptFroude;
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

// Within one momentum step V and W take the plain differences U formed, bit
// for bit what they form themselves, while the pressure stays; a cell U did
// not form, and every cell in the next step, is formed anew. Where the
// pressure holds the weight of the water (F 181 1) the components' vertical
// differences differ and nothing is kept.
TEST_F(PressureGradientBox, MomentumStepKeepsTheDifferencesOfUForVAndW) {
    build();
    auto first = [](int c) { return 1000.0 + 37.0 * Cx[c] * Cx[c] - 11.0 * Cx[c] * Cy[c] + 450.0 * Cz[c]; };
    // A pressure whose differences differ from the first one's.
    auto second = [&](int c) { return 1.5 * first(c) + 3.0 * Cy[c]; };
    auto sources = [&](int method, int equation, int last) {
        F114 = method;
        Equation = equation;
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
        pressureGradients(1, last);
        return std::vector<double>(Csource + 1, Csource + NoCells + 1);
    };
    auto sameBits = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    struct Case {
        int method, weights;
        bool uOverHalf;  // U forms the first half of the cells only
        bool kept;       // V and W take U's differences
    };
    const Case cases[] = {{0, 0, false, true}, {5, 0, false, true}, {0, 0, true, true}, {0, 1, false, false}};
    for (const Case& k : cases) {
        F181 = k.weights;
        const int half = NoCells / 2;
        setPressure(first);
        std::vector<double> before[4], after[4];
        for (int e : {EquationU, EquationV, EquationW}) before[e] = sources(k.method, e, NoCells);
        setPressure(second);
        for (int e : {EquationU, EquationV, EquationW}) after[e] = sources(k.method, e, NoCells);
        setPressure(first);
        {
            const SharedPressureDifferences step;
            const std::vector<double> u = sources(k.method, EquationU, k.uOverHalf ? half : NoCells);
            if (!k.uOverHalf) {
                EXPECT_TRUE(sameBits(u, before[EquationU])) << k.method << " " << k.weights;
            }
            // Changed within the step (which a step never does): the kept
            // differences show.
            setPressure(second);
            for (int e : {EquationV, EquationW}) {
                const std::vector<double> got = sources(k.method, e, NoCells);
                for (int c = 1; c <= NoCells; ++c) {
                    const bool fromU = k.kept && (!k.uOverHalf || c <= half);
                    const double expected = (fromU ? before : after)[e][static_cast<size_t>(c - 1)];
                    ASSERT_EQ(std::memcmp(&got[static_cast<size_t>(c - 1)], &expected, sizeof(double)), 0)
                        << "method " << k.method << ", F 181 " << k.weights << ", equation " << e << ", cell " << c;
                }
            }
        }
        // The next step forms every cell anew.
        const SharedPressureDifferences next;
        for (int e : {EquationV, EquationW}) {
            EXPECT_TRUE(sameBits(sources(k.method, e, NoCells), after[e])) << k.method << " " << k.weights << " " << e;
        }
    }
    F181 = 0;
}

// A momentum step takes the face vectors of each cell's opposite faces as sums
// kept while the grid stays. After the grid's face vectors change (and
// markGridChanged) the next step must give the bits of the plain loop for the
// new vectors, for U, V and W and both plain methods.
TEST_F(PressureGradientBox, MomentumStepFollowsTheFaceVectorsWhenTheGridChanges) {
    build();
    setPressure([](int c) { return 1000.0 + 37.0 * Cx[c] * Cx[c] - 11.0 * Cx[c] * Cy[c] + 450.0 * Cz[c]; });
    auto sources = [&](int method, int equation) {
        run(method, equation);
        return std::vector<double>(Csource + 1, Csource + NoCells + 1);
    };
    for (int method : {0, 5}) {
        {
            const SharedPressureDifferences step;
            for (int e : {EquationU, EquationV, EquationW}) sources(method, e);
        }
        for (int s = 1; s <= NoSurfaces; ++s) {
            FvecX[s] *= 1.0 + 0.01 * (s % 7);
            FvecY[s] *= 1.0 - 0.02 * (s % 5);
            FvecZ[s] *= 1.0 + 0.03 * (s % 3);
        }
        markGridChanged();
        std::vector<double> plain[4];
        for (int e : {EquationU, EquationV, EquationW}) plain[e] = sources(method, e);
        const SharedPressureDifferences step;
        for (int e : {EquationU, EquationV, EquationW}) {
            const std::vector<double> got = sources(method, e);
            EXPECT_EQ(std::memcmp(got.data(), plain[e].data(), got.size() * sizeof(double)), 0)
                << "method " << method << ", equation " << e;
        }
    }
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

namespace {

// A lake at rest over a bed that slopes in both directions, on a grid whose
// layers follow the bed: every grid line is inclined, the surface is level
// and the pressure hydrostatic.
struct LakeAtRest : PressureGradientBox {
    void build(double slopeX) {
        shape.blocks = {BoxBlockShape{6, 5}};
        shape.water = 3.0;
        shape.bedSlopeX = slopeX;
        shape.bedSlopeY = 0.04;
        PressureGradientBox::build();
        setPressure([&](int c) { return 9810.0 * (shape.water - Cz[c]); });
    }
    bool allSides(int c) const { return Ccelle[c] > 0 && Ccellw[c] > 0 && Ccelln[c] > 0 && Ccells[c] > 0; }
};

struct LakeMethod {
    int method;
    int option;     // F 355
    double factor;  // F 355 value 2
    bool wholeArea; // false: only cells with all four side neighbours
};

}  // namespace

TEST_F(LakeAtRest, HydrostaticPressureGivesNoHorizontalForceAndTheLakeStaysAtRest) {
    // The methods that correct for inclined grid lines: piezometric
    // differences (1, 2), the full form whose inclined top and bottom faces
    // carry the level change (0, 3), the inclined-line correction (4, 7), the
    // level interpolation (6); the level-corrected differences (8) and the
    // thin-face differences (11, 20) only away from the edge of the area.
    // With the weight in the pressure the horizontal form (5), the level
    // corrections (8) and the slope blends (9, 10) take the differences of
    // p + 9810 z and balance it everywhere.
    const std::vector<LakeMethod> methods{{0, 0, 0.5, true},  {1, 0, 0.5, true},  {2, 0, 0.5, true},
                                          {3, 0, 0.5, true},  {4, 0, 0.5, true},  {6, 0, 0.5, true},
                                          {7, 0, 0.5, true},  {8, 0, 0.5, false}, {11, 0, 0.5, false},
                                          {20, 0, 0.5, false}, {5, 0, 0.5, true}, {8, 0, 0.5, true},
                                          {9, 0, 0.5, true},  {10, 0, 0.5, true}};
    for (double slopeX : {0.1, -0.1}) {
        build(slopeX);
        std::vector<double> pressure(Pres, Pres + NoCells + 1);
        // The hydrostatic pressure is that of the cell weights in the W
        // equation.
        F181 = 3;
        for (const LakeMethod& m : methods) {
            F355 = m.option;
            F355_2 = m.factor;
            F487 = 1;
            F496 = 0;
            // Explicit momentum steps of 1 s with the sources of each step:
            // any force left over accelerates the water.
            std::vector<double> u(NoCells + 1, 0.0), v(NoCells + 1, 0.0);
            double largestForce = 0.0;
            for (int it = 0; it < 1000; ++it) {
                for (int eq : {EquationU, EquationV}) {
                    run(m.method, eq);
                    std::vector<double>& vel = eq == EquationU ? u : v;
                    for (int c = 1; c <= NoCells; ++c) {
                        if (!m.wholeArea && !allSides(c)) continue;
                        if (it == 0) largestForce = std::max(largestForce, std::fabs(Csource[c]));
                        vel[c] += Csource[c] / (1000.0 * Cvol[c]);
                    }
                }
            }
            EXPECT_LT(largestForce, 1e-8) << "method " << m.method << " slope " << slopeX;
            double fastest = 0.0;
            for (int c = 1; c <= NoCells; ++c) fastest = std::max({fastest, std::fabs(u[c]), std::fabs(v[c])});
            EXPECT_LT(fastest, 1e-5) << "method " << m.method << " slope " << slopeX;
            // The sources leave the pressure alone: the piezometric pressure
            // is still one value.
            for (int c = 1; c <= NoCells; ++c) {
                ASSERT_EQ(Pres[c], pressure[c]);
                EXPECT_NEAR(Pres[c] + 9810.0 * Cz[c], 9810.0 * shape.water, 1e-9);
            }
        }
        // The plain horizontal differences of a pressure taken as one
        // without the weight see the level change of the centres as a force:
        // the fixture does show a lake that would move.
        F181 = 0;
        run(5, EquationU);
        double largest = 0.0;
        for (int c = 1; c <= NoCells; ++c) largest = std::max(largest, std::fabs(Csource[c]));
        EXPECT_GT(largest, 100.0);
    }
}

TEST_F(PressureGradientBox, LevelMethodsOnALevelGridTakeTheNeighboursOwnPressures) {
    // Layers at one level: interpolation at the cell's level returns the
    // neighbour's own pressure, so 6, 9 and 10 give the horizontal form of
    // the central differences; 6 leaves every bottom cell alone.
    build();
    setPressure([](int c) { return 50.0 * Cx[c] * Cx[c] - 70.0 * Cy[c] * Cx[c] + 9810.0 * (3.0 - Cz[c]); });
    for (int c = 1; c <= NoCells; ++c)
        for (int m : {Ccelle[c], Ccelln[c]})
            if (m > 0) {
                EXPECT_EQ(pressureAtLevel(c, m), Pres[m]) << c << " " << m;
            }
    for (int eq : {EquationU, EquationV}) {
        run(5, eq);
        const std::vector<double> central(Csource, Csource + NoCells + 1);
        for (int method : {6, 9, 10}) {
            run(method, eq);
            for (int c = 1; c <= NoCells; ++c) {
                const double expected = method == 6 && Ccellb[c] == 0 ? 0.0 : central[c];
                EXPECT_NEAR(Csource[c], expected, 1e-9) << method << " " << eq << " " << c;
            }
        }
    }
    // Only the momentum equations have a pressure force.
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(levelPressureForce(EquationK, c), 0.0);
        EXPECT_EQ(bedSlopePressureForce(EquationK, c), 0.0);
        EXPECT_EQ(topSlopePressureForce(EquationPressure, c), 0.0);
    }
}

TEST_F(PressureGradientBox, PressureAtLevelFollowsTheNeighbourColumn) {
    // Columns one layer apart in height: a field linear in the level is
    // interpolated exactly within a column and beyond its end centres where
    // the column continues; above a top cell the pressure falls to 0 at its
    // top face (the pressure holds the weight of the water, F 181 3); below a
    // bottom cell the bottom cell's own pressure holds.
    shape.bedSlopeX = 0.1;
    build();
    F181 = 3;
    setPressure([](int c) { return 1000.0 - 400.0 * Cz[c]; });
    const int c = grid->cell(4, 3, 2), e = Ccelle[c], w = Ccellw[c];
    ASSERT_LT(Cz[c], Cz[e]);
    EXPECT_NEAR(pressureAtLevel(c, e), 1000.0 - 400.0 * Cz[c], 1e-9);
    EXPECT_NEAR(pressureAtLevel(c, w), 1000.0 - 400.0 * Cz[c], 1e-9);
    // The bed cell of the higher column sits above this bottom cell's level.
    const int bed = grid->cell(4, 3, 1), eastBed = Ccelle[bed];
    ASSERT_LT(Cz[bed], Cz[eastBed]);
    EXPECT_EQ(pressureAtLevel(bed, eastBed), Pres[eastBed]);
    // The top cell of the lower column lies below the level of this top cell.
    const int top = grid->topCell(4, 3), westTop = Ccellw[top];
    ASSERT_GT(Cz[top], Cz[westTop]);
    const double rise = Cz[top] - Cz[westTop], half = Ckdist[westTop];
    EXPECT_NEAR(pressureAtLevel(top, westTop), std::max(0.0, half - rise) / half * Pres[westTop], 1e-9);
    setPressure([&](int k) { return 9810.0 * (shape.water - Cz[k]); });
    EXPECT_NEAR(pressureAtLevel(top, westTop), 9810.0 * (shape.water - Cz[top]), 1e-9);
    // Without the weight the pressure does not fall to 0 at the surface: the
    // top cell's own pressure holds above its centre, and still water, whose
    // pressure is one value, gets no horizontal force from methods 6, 9, 10.
    F181 = 0;
    setPressure([](int) { return 2500.0; });
    EXPECT_EQ(pressureAtLevel(top, westTop), 2500.0);
    for (int method : {6, 9, 10})
        for (int eq : {EquationU, EquationV}) {
            run(method, eq);
            for (int k = 1; k <= NoCells; ++k) EXPECT_NEAR(Csource[k], 0.0, 1e-9) << method << " " << eq << " " << k;
        }
}

TEST_F(PressureGradientBox, BedSlopeBlendTurnsToThePlainDifferencesOnASteepBed) {
    // Bed rise over the i stencil / (4 x half width) = 0.15 x 4 / 4: the
    // weight of the level interpolation (a - 0.15) / a is 0 for a = 0.1, and
    // with F 355 = 10 the vertical term is kept: the full form of method 0.
    shape.bedSlopeX = 0.15;
    shape.water = 4.0;
    build();
    setPressure([](int c) { return 3.0 * Cx[c] * Cx[c] + 9810.0 * (3.0 - Cz[c]); });
    run(0, EquationU);
    const std::vector<double> plain(Csource, Csource + NoCells + 1);
    F355 = 10;
    F355_2 = 0.1;
    run(9, EquationU);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], plain[c], 1e-8) << c;
    // A factor of 0 cannot weigh the slope: the plain difference, nothing
    // undefined.
    F355_2 = 0.0;
    run(9, EquationU);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], plain[c], 1e-8) << c;
}

TEST_F(PressureGradientBox, TopSlopeBlendBalancesAHydrostaticFieldWhenItsWeightsAgree) {
    // Layers falling eastwards tilt the top faces' normals east (l < 0). The
    // options that weigh the plain difference and the vertical term alike
    // (|l| by default, max(l, 0) for 21) leave a hydrostatic field without
    // force in the cells above the bottom layer; 22 weighs the plain
    // difference by l but the vertical term by |l|.
    // The pressure holds the weight of the water, handed to the plain
    // differences as the hydrostatic phase of the depth-averaged driver does.
    shape.bedSlopeX = -0.15;
    build();
    setPressure([&](int c) { return 9810.0 * (shape.water - Cz[c]); });
    F355_2 = 0.5;
    for (int option : {0, 21, 22}) {
        F355 = option;
        F114 = 10;
        Equation = EquationU;
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
        pressureGradientsWithWeight(1, NoCells);
        if (option == 22) {
            // Below the level surface, between two columns.
            EXPECT_GT(std::fabs(Csource[grid->cell(4, 3, 2)]), 1.0);
            continue;
        }
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellb[c] > 0) {
                EXPECT_NEAR(Csource[c], 0.0, 1e-8) << option << " " << c;
            }
    }
}
