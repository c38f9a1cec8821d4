// Production and dissipation of the k and epsilon equations on a box grid
// whose bed and sides are walls, against the velocity gradients of simple
// fields worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "engine/flow/turbulence_sources.h"
#include "engine/grid/metric.h"
#include "engine/state/arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct TurbulenceBox : ::testing::Test {
    CaseDir dir;
    BoxGrid grid{BoxGridShape{.blocks = {{5, 5}}, .cellsPerColumn = 5, .dx = 2.0, .dy = 1.5, .water = 2.5}};
    int inner = 0;  // a cell without a wall: the middle of the middle column
    int bed = 0;    // a bed cell
    void SetUp() override {
        F70 = 0;  // bed and side edges are walls, the surface is open
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        TurbulenceModel = 0;
        inner = grid.cell(4, 4, 3);
        bed = grid.bottomCell(4, 4);
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 0.004;
            Cepsilon[c] = 0.001;
            CnutH[c] = 2.5;
        }
    }
    // u = a z + b y, v = w = 0: the only strain components are du/dz and du/dy.
    void shear(double a, double b) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = a * Cz[c] + b * Cy[c];
            Cyvel[c] = Czvel[c] = 0.0;
        }
    }
    // mu_t 2 S_ij S_ij V from the single volume-weighted gradients, summed in
    // the order the assembly sums them, so that it must give the same bits.
    static double productionOfTheSingleGradients(int cell) {
        const double* vel[3] = {Cxvel, Cyvel, Czvel};
        double g[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) g[i][j] = volumeGradient(vel[i], cell, j);
        const double S2 = 2.0 * (g[0][0] * g[0][0] + g[1][1] * g[1][1] + g[2][2] * g[2][2]) +
                          (g[0][1] + g[1][0]) * (g[0][1] + g[1][0]) + (g[0][2] + g[2][0]) * (g[0][2] + g[2][0]) +
                          (g[1][2] + g[2][1]) * (g[1][2] + g[2][1]);
        return CnutH[cell] * S2 / Cvol[cell];
    }
    void run(int equation, double cap = 7.0, double source = 3.0) {
        Equation = equation;
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = cap;
            Csource[c] = source;
        }
        turbulenceSources(1, NoCells);
    }
};

// The volume-weighted gradients are the gradients times the cell volume, and
// the production of a shear flow is mu_t (du/dz^2 + du/dy^2) V.
TEST_F(TurbulenceBox, ProductionOfAShearFlow) {
    const double a = 0.3, b = -0.2;
    shear(a, b);
    EXPECT_NEAR(volumeGradient(Cxvel, inner, 2), a * Cvol[inner], 1e-12);
    EXPECT_NEAR(volumeGradient(Cxvel, inner, 1), b * Cvol[inner], 1e-12);
    EXPECT_NEAR(volumeGradient(Cxvel, inner, 0), 0.0, 1e-12);
    run(EquationK);
    const double production = 2.5 * (a * a + b * b) * Cvol[inner];
    EXPECT_NEAR(Csource[inner], production, 1e-9 * production);
    EXPECT_NEAR(Cap[inner], 1000.0 * Cvol[inner] * 0.001 / 0.004, 1e-9);
    // A wall cell gets no production here (the wall laws give its terms) but
    // keeps the dissipation.
    EXPECT_EQ(Csource[bed], 0.0);
    EXPECT_NEAR(Cap[bed], 1000.0 * Cvol[bed] * 0.001 / 0.004, 1e-9);

    run(EquationEpsilon);
    const double r = 0.001 / 0.004;
    EXPECT_NEAR(Csource[inner], 1.44 * 1.3 * r * production, 1e-9 * production);
    EXPECT_NEAR(Cap[inner], 1.92 * 1000.0 * Cvol[inner] * r, 1e-9);
}

// The production takes all nine velocity gradients in one pass over a cell's
// faces; it must give, bit for bit, what the gradients one by one give, for a
// flow whose every component varies in every direction.
TEST_F(TurbulenceBox, ProductionHasTheBitsOfTheSingleGradients) {
    for (int c = 1; c <= NoCells; ++c) {
        const double x = Cx[c], y = Cy[c], z = Cz[c];
        Cxvel[c] = 0.8 + 0.1 * std::sin(x) * z * z + 0.03 * y;
        Cyvel[c] = 0.05 * std::cos(0.7 * y) * x - 0.02 * z;
        Czvel[c] = 0.01 * x * y * z + 0.004 * std::sin(z);
        CnutH[c] = 1.0 + 0.1 * c;
    }
    run(EquationK);
    int compared = 0;
    for (int c = 1; c <= NoCells; ++c) {
        if (Csource[c] == 0.0) continue;  // wall cells
        EXPECT_EQ(Csource[c], productionOfTheSingleGradients(c)) << "cell " << c;
        ++compared;
    }
    EXPECT_GT(compared, 10);
    // The k assembly of the main driver forms it from the kept grid geometry
    // and keeps the strain: every cell's terms again, wall cells included.
    const std::vector<double> formed(Csource, Csource + NoCells + 1), central(Cap, Cap + NoCells + 1);
    useVelocityStrain(VelocityStrainUse::Keep);
    run(EquationK, -1.0, -1.0);
    useVelocityStrain(VelocityStrainUse::Form);
    EXPECT_TRUE(std::vector<double>(Csource, Csource + NoCells + 1) == formed);
    EXPECT_TRUE(std::vector<double>(Cap, Cap + NoCells + 1) == central);
}

// The same where the interpolation takes its other forms: neighbours whose
// half widths sum to zero (the plain mean), a cell side without a face (no
// face vector) and faces whose vector points into the cell on its plus side.
TEST_F(TurbulenceBox, ProductionHasTheBitsOfTheSingleGradientsAtDegenerateCells) {
    for (int c = 1; c <= NoCells; ++c) {
        const double x = Cx[c], y = Cy[c], z = Cz[c];
        Cxvel[c] = 0.7 + 0.2 * std::cos(y) * z + 0.05 * x;
        Cyvel[c] = -0.03 * x * z + 0.01 * y * y;
        Czvel[c] = 0.002 * x - 0.006 * std::sin(y * z);
        CnutH[c] = 0.5 + 0.01 * c;
    }
    const int a = grid.cell(3, 3, 2), b = grid.cell(3, 4, 2), c = grid.cell(4, 3, 3);
    Cjdist[a] = Cjdist[b] = 0.0;  // the face value between a and b is their plain mean
    Cidist[c] = 0.0;
    Cidist[grid.cell(5, 3, 3)] = 0.0;
    const int e = grid.cell(5, 5, 4);
    Csurfn[e] = 0;  // a side without a face
    // A face listed on the plus side of the cell it points into.
    const int d = grid.cell(4, 5, 4), f = Csurfe[d];
    ASSERT_GT(f, 0);
    std::swap(Fcell1[f], Fcell2[f]);
    run(EquationK);
    int compared = 0;
    for (int cell : {a, b, c, e, d, inner}) {
        ASSERT_NE(Csource[cell], 0.0) << "cell " << cell << " is a wall cell";
        EXPECT_EQ(Csource[cell], productionOfTheSingleGradients(cell)) << "cell " << cell;
        ++compared;
    }
    EXPECT_EQ(compared, 6);
}

// The k assembly forms the production from its kept grid geometry, the cells
// whose neighbours are each weighted or missing in a pass of their own. Every
// cell must have the bits of the gradients formed one by one: for flows whose
// gradients vanish in places (where a sum of zero products may be a zero of
// either sign), at cells where the interpolation takes its other forms, and
// with the cells in ranges as chunks take them.
TEST_F(TurbulenceBox, KeptProductionHasTheBitsOfTheSingleGradientsWhereGradientsVanishToo) {
    const std::pair<const char*, void (*)()> flows[] = {
        {"varying in every direction", [] {
             for (int c = 1; c <= NoCells; ++c) {
                 const double x = Cx[c], y = Cy[c], z = Cz[c];
                 Cxvel[c] = 0.8 + 0.1 * std::sin(x) * z * z + 0.03 * y;
                 Cyvel[c] = 0.05 * std::cos(0.7 * y) * x - 0.02 * z;
                 Czvel[c] = 0.01 * x * y * z + 0.004 * std::sin(z);
             }
         }},
        {"uniform, with a negative zero", [] {
             for (int c = 1; c <= NoCells; ++c) {
                 Cxvel[c] = 0.5;
                 Cyvel[c] = -0.0;
                 Czvel[c] = 0.0;
             }
         }},
        {"a shear along z alone", [] {
             for (int c = 1; c <= NoCells; ++c) {
                 Cxvel[c] = -0.3 * Cz[c];
                 Cyvel[c] = -0.0;
                 Czvel[c] = 0.0;
             }
         }},
    };
    auto walled = [](int c) {
        for (const int* side : {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb})
            if (side[c] >= 1 && side[c] <= NoSurfaces && FaceKind[side[c]] == -1) return true;
        return false;
    };
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = 1.0 + 0.1 * c;
    // Half widths unlike their neighbours': on a uniform box each face value
    // is an exact mean, and a changed order of its operations would not show.
    for (int c = 1; c <= NoCells; ++c) {
        Cidist[c] *= 1.0 + 0.1 * (c % 3);
        Cjdist[c] *= 1.0 + 0.07 * (c % 5);
        Ckdist[c] *= 1.0 + 0.13 * (c % 4);
    }
    markGridChanged();
    for (bool degenerate : {false, true}) {
        if (degenerate) {
            // As in the test above: plain means, a side without a face and a
            // face listed on the plus side of the cell it points into.
            Cjdist[grid.cell(3, 3, 2)] = Cjdist[grid.cell(3, 4, 2)] = 0.0;
            Cidist[grid.cell(4, 3, 3)] = Cidist[grid.cell(5, 3, 3)] = 0.0;
            Csurfn[grid.cell(5, 5, 4)] = 0;
            const int f = Csurfe[grid.cell(4, 5, 4)];
            std::swap(Fcell1[f], Fcell2[f]);
            markGridChanged();
        }
        for (const auto& [name, setFlow] : flows) {
            setFlow();
            useVelocityStrain(VelocityStrainUse::Keep);
            Equation = EquationK;
            for (int first = 1; first <= NoCells; first += 37) turbulenceSources(first, std::min(first + 36, NoCells));
            useVelocityStrain(VelocityStrainUse::Form);
            const std::string what = std::string(name) + (degenerate ? ", degenerate cells" : "");
            int compared = 0;
            for (int c = 1; c <= NoCells; ++c) {
                if (walled(c)) continue;
                EXPECT_EQ(bits(Csource[c]), bits(productionOfTheSingleGradients(c))) << what << ", cell " << c;
                ++compared;
            }
            EXPECT_EQ(compared, 3 * 3 * 4) << what;
        }
    }
}

// Epsilon may take the strain that the k assembly kept (same velocities):
// its terms must have the bits of an epsilon assembly that forms the strain
// itself, with the plain and the rotation (F 272 = 1) production, also when
// the k assembly kept it in pieces as chunks do. Once back to forming, a
// changed flow is seen again.
TEST_F(TurbulenceBox, EpsilonOnTheStrainKeptByKHasTheBitsOfItsOwn) {
    auto flow = [](double scale) {
        for (int c = 1; c <= NoCells; ++c) {
            const double x = Cx[c], y = Cy[c], z = Cz[c];
            Cxvel[c] = scale * (0.8 + 0.1 * std::sin(x) * z * z + 0.03 * y);
            Cyvel[c] = scale * (0.05 * std::cos(0.7 * y) * x - 0.02 * z);
            Czvel[c] = scale * (0.01 * x * y * z + 0.004 * std::sin(z));
        }
    };
    auto epsilonTerms = [] {
        return std::make_pair(std::vector<double>(Cap, Cap + NoCells + 1),
                              std::vector<double>(Csource, Csource + NoCells + 1));
    };
    for (int rotation : {0, 1}) {
        F272 = rotation;
        flow(1.0);
        run(EquationEpsilon);
        const auto own = epsilonTerms();

        useVelocityStrain(VelocityStrainUse::Keep);
        Equation = EquationK;
        const int half = NoCells / 2;
        turbulenceSources(1, half);
        turbulenceSources(half + 1, NoCells);
        useVelocityStrain(VelocityStrainUse::Reuse);
        run(EquationEpsilon);
        EXPECT_TRUE(epsilonTerms() == own) << "F 272 = " << rotation;

        useVelocityStrain(VelocityStrainUse::Form);
        flow(2.0);
        run(EquationEpsilon);
        const auto changed = epsilonTerms();
        EXPECT_FALSE(changed == own) << "F 272 = " << rotation;
        // Twice the velocities, four times the production.
        EXPECT_DOUBLE_EQ(changed.second[inner], 4.0 * own.second[inner]) << "F 272 = " << rotation;
    }
    F272 = 0;
}

// Where turbulenceSources says it sets Cap and Csource of every cell, the k
// and epsilon assemblies do not clear them first: whatever the two arrays
// held before (here a NaN) must then leave no trace, for every model, F 121
// and rotation form that says so, with the strain formed or reused.
TEST_F(TurbulenceBox, SourcesThatSetEveryCellLeaveNothingOfWhatTheArraysHeld) {
    shear(0.3, 0.1);
    const double nan = std::nan("");
    auto terms = [] {
        return std::make_pair(std::vector<double>(Cap + 1, Cap + NoCells + 1),
                              std::vector<double>(Csource + 1, Csource + NoCells + 1));
    };
    auto bitsEqual = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    int checked = 0;
    for (int model : {0, 1, 3, 5, 15, 16})
        for (int f121 : {0, 1})
            for (int f272 : {0, 1, 2})
                for (int equation : {EquationK, EquationEpsilon})
                    for (bool reuse : {false, true}) {
                        TurbulenceModel = model;
                        F121 = f121;
                        F272 = f272;
                        Equation = equation;
                        if (!turbulenceSourcesSetEveryCell()) continue;
                        ++checked;
                        if (reuse) {
                            useVelocityStrain(VelocityStrainUse::Keep);
                            run(EquationK);
                            useVelocityStrain(VelocityStrainUse::Reuse);
                        }
                        run(equation, 7.0, 3.0);
                        const auto cleared = terms();
                        run(equation, nan, nan);
                        const auto held = terms();
                        useVelocityStrain(VelocityStrainUse::Form);
                        const std::string what = "model " + std::to_string(model) + ", F 121 " +
                                                 std::to_string(f121) + ", F 272 " + std::to_string(f272) +
                                                 ", equation " + std::to_string(equation) +
                                                 (reuse ? ", strain reused" : ", strain formed");
                        EXPECT_TRUE(bitsEqual(cleared.first, held.first)) << what;
                        EXPECT_TRUE(bitsEqual(cleared.second, held.second)) << what;
                    }
    // The usual standard and RNG forms are among those that say so.
    EXPECT_GE(checked, 8);
    TurbulenceModel = 0;
    F121 = 0;
    F272 = 0;
}

// The grid generation count moves on with every routine that makes, moves or
// frees the grid: what is kept of the grid between iterations is formed anew.
TEST_F(TurbulenceBox, GridGenerationMovesOnWithTheGridWriters) {
    const std::pair<const char*, void (*)()> writers[] = {
        {"metric", [] {
             MetricDone = 0;
             ASSERT_EQ(metric(), 0);
         }},
        {"metric with nothing left to do", [] { ASSERT_EQ(metric(), 0); }},
        {"a new and a freed block", [] {
             std::vector<void*> blocks{obtainBlock(4, sizeof(double))};
             discardBlocks(blocks);
         }},
        {"a direct write", [] { markGridChanged(); }},
    };
    for (const auto& [name, write] : writers) {
        const unsigned long long before = GridGeneration.load();
        write();
        EXPECT_GT(GridGeneration.load(), before) << name;
    }
}

// The k assembly keeps the grid geometry of its velocity gradients between
// iterations. On a shear flow u = a z + b y the production is mu_t (a^2 + b^2)
// V on any box grid, before and after the grid moves; a kept geometry of the
// old grid would give the b part by the old side-face areas. Where a test
// writes the grid itself and says so, the production has the bits of the
// gradients formed one by one on the new grid.
TEST_F(TurbulenceBox, KeptGradientGeometryFollowsTheGrid) {
    const double a = 0.3, b = -0.2;
    auto keptProduction = [&] {
        shear(a, b);
        useVelocityStrain(VelocityStrainUse::Keep);
        run(EquationK);
        useVelocityStrain(VelocityStrainUse::Form);
        return Csource[inner];
    };
    const std::pair<const char*, void (*)()> changes[] = {
        {"the same grid", [] {}},
        {"the surface raised to twice the depth (metric)", [] {
             for (int p = 1; p <= NoPoints; ++p) PointZ[p] *= 2.0;
             MetricDone = 0;
             ASSERT_EQ(metric(), 0);
         }},
        {"the grid made anew", [] {
             BoxGrid again{BoxGridShape{.blocks = {{5, 5}}, .cellsPerColumn = 5, .dx = 1.0, .dy = 3.0, .water = 1.0}};
             F70 = 0;
             MetricDone = 0;
             ASSERT_EQ(metric(), 0);
             for (int c = 1; c <= NoCells; ++c) {
                 Ckinen[c] = 0.004;
                 Cepsilon[c] = 0.001;
                 CnutH[c] = 2.5;
             }
         }},
    };
    for (const auto& [name, change] : changes) {
        keptProduction();  // kept on the grid before the change
        change();
        const double production = 2.5 * (a * a + b * b) * Cvol[inner];
        EXPECT_NEAR(keptProduction(), production, 1e-9 * production) << name;
    }

    // Half widths and a face written by the test itself.
    keptProduction();
    const int c1 = grid.cell(3, 3, 2), c2 = grid.cell(3, 4, 2);
    Cjdist[c1] = Cjdist[c2] = 0.0;
    const int turned = Csurfe[grid.cell(4, 5, 4)];
    std::swap(Fcell1[turned], Fcell2[turned]);
    markGridChanged();
    keptProduction();
    for (int cell : {c1, c2, grid.cell(4, 5, 4), inner}) {
        EXPECT_EQ(Csource[cell], productionOfTheSingleGradients(cell)) << "cell " << cell;
    }
}

#ifndef NDEBUG
// The checked builds catch a grid written without saying so: here a face
// vector, of which the kept geometry holds the cell's mean. (The half widths
// are read from the grid in every assembly, so a changed one is followed.)
TEST_F(TurbulenceBox, GridWrittenWithoutSayingSoStopsACheckedBuild) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    shear(0.3, -0.2);
    useVelocityStrain(VelocityStrainUse::Keep);
    run(EquationK);
    FvecX[Csurfe[inner]] *= 2.0;
    EXPECT_DEATH(run(EquationK), "without markGridChanged");
    useVelocityStrain(VelocityStrainUse::Form);
    GTEST_FLAG_SET(death_test_style, style);  // the later tests' own
}
#endif

// A uniform flow or a solid-body shift has no strain and produces nothing.
TEST_F(TurbulenceBox, UniformFlowProducesNothing) {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.7;
        Cyvel[c] = -0.3;
        Czvel[c] = 0.01;
    }
    run(EquationK);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], 0.0, 1e-12) << c;
}

// The strain-rate model's c_mu = 1 / (4.04 + As k U* / e), worked out by hand
// for fields whose strain and rotation are known: As = 2.54 cos(phi) with
// phi = acos(2.54 W) / 3, W the scaled third invariant of the strain, U* from
// the strain and half the rotation, capped at 0.09; a cell at rest takes 0.09.
TEST_F(TurbulenceBox, StrainRateViscosityFollowsTheRealizableCmu) {
    const double k = 0.004, e = 0.001, kinematic = 1000.0 * k * k / e;
    auto cmu = [&](double as, double ust) { return std::min(0.09, 1.0 / (4.04 + as * k * ust / e)); };
    const double pi = std::acos(-1.0);
    struct Case {
        const char* what;
        double shear, stretch;
        double expected;
    };
    // Simple shear du/dz = a: S_xz = S_zx = a/2, St = a/sqrt(2), W = 0 so
    // phi = pi/6; the rotation adds a^2/4 to St^2.
    const double a = 3.0;
    const double shearUst = std::sqrt(a * a / 2.0 + a * a / 4.0);
    // Axisymmetric stretching u = s x, v = -s/2 y, w = -s/2 z: St = s
    // sqrt(1.5), W = 0.75 / 1.5^1.5 = 0.41, 2.54 W is above 1, so phi = 0.
    const double s = 1.0;
    const Case cases[] = {
        {"strong shear", a, 0.0, cmu(2.54 * std::cos(pi / 6.0), shearUst)},
        {"weak shear: the cap", 0.3, 0.0, 0.09},
        {"stretching", 0.0, s, cmu(2.54, s * std::sqrt(1.5))},
        {"rest", 0.0, 0.0, 0.09},
    };
    ASSERT_LT(cases[0].expected, 0.05);
    ASSERT_LT(cases[2].expected, 0.07);
    for (const Case& c : cases) {
        for (int n = 1; n <= NoCells; ++n) {
            Ckinen[n] = k;
            Cepsilon[n] = e;
            Cxvel[n] = c.shear * Cz[n] + c.stretch * Cx[n];
            Cyvel[n] = -0.5 * c.stretch * Cy[n];
            Czvel[n] = -0.5 * c.stretch * Cz[n];
        }
        velocityGradients(inner, inner);
        EXPECT_NEAR(CnutH[inner], c.expected * kinematic, 1e-5 * c.expected * kinematic) << c.what;
    }
}

// The models and options that change what is formed.
TEST_F(TurbulenceBox, ModelsAndOptions) {
    shear(0.3, 0.0);
    const double V = Cvol[inner];
    const double production = 2.5 * 0.09 * V;
    struct Case {
        const char* what;
        int model;
        int f121;
        int equation;
        double cap;
        double source;
    };
    const Case cases[] = {
        {"model 3 takes its values from the wall laws", 3, 0, EquationK, 7.0, 3.0},
        {"model 5 solves no k", 5, 0, EquationEpsilon, 7.0, 3.0},
        {"F 121 forms the production only", 0, 1, EquationK, 7.0, production},
        {"model 16: k dissipation 90 V omega", 16, 0, EquationK, 90.0 * V * 0.001, production},
        {"model 16: omega equation", 16, 0, EquationEpsilon, 72.0 * V * 0.001, 0.52 * 0.25 * production},
        {"model 1 (RNG) k equation as the standard one", 1, 0, EquationK, 1000.0 * V * 0.25, production},
    };
    for (const Case& c : cases) {
        TurbulenceModel = c.model;
        F121 = c.f121;
        run(c.equation);
        EXPECT_NEAR(Cap[inner], c.cap, 1e-9 * std::fabs(c.cap)) << c.what;
        EXPECT_NEAR(Csource[inner], c.source, 1e-9 * std::fabs(c.source)) << c.what;
    }
}

}  // namespace

// A film over a bar: the middle column's cells made 100 times thinner than
// those beside it, every cell's epsilon sink some 40 times its ties. Only
// the film's cells take Newton's form of the sink (a doubled central
// coefficient, the sink times epsilon as source), and its equation keeps
// its residual at the present epsilon, so a converged field is the same;
// every other cell keeps its coefficients to the bit. Where the plain form
// asks epsilon to fall to a twentieth (a start from rest), the film keeps
// the plain form too.
TEST_F(TurbulenceBox, OnlyAFilmTakesNewtonsFormOfTheEpsilonSink) {
    Equation = EquationEpsilon;
    std::vector<int> film;
    for (int level = 1; level <= 5; ++level) film.push_back(grid.cell(3, 3, level));
    for (int c : film) Ckdist[c] *= 0.01;
    auto isFilm = [&](int c) { return std::find(film.begin(), film.end(), c) != film.end(); };
    for (double fall : {1.0, 0.05}) {
        for (int c = 1; c <= NoCells; ++c) {
            Cepsilon[c] = 0.001 * (1.0 + 0.01 * c);
            for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) a[c] = 3.0;
            Cap[c] = F275_2 * 1000.0 * Cvol[c] * Cepsilon[c] / Ckinen[c];
            Csource[c] = fall * Cap[c] * Cepsilon[c];
        }
        auto residual = [](int c) {
            return Cae[c] * Cepsilon[Ccelle[c]] + Caw[c] * Cepsilon[Ccellw[c]] + Can[c] * Cepsilon[Ccelln[c]] +
                   Cas[c] * Cepsilon[Ccells[c]] + Cat[c] * Cepsilon[Ccellt[c]] + Cab[c] * Cepsilon[Ccellb[c]] +
                   Csource[c] - Cap[c] * Cepsilon[c];
        };
        std::vector<double> cap(Cap, Cap + NoCells + 1), source(Csource, Csource + NoCells + 1), before(NoCells + 1);
        for (int c = 1; c <= NoCells; ++c) before[c] = residual(c);
        newtonEpsilonSinkWhereLocal(1, NoCells);
        for (int c = 1; c <= NoCells; ++c) {
            const bool newton = fall == 1.0 && isFilm(c);
            if (!newton) {
                EXPECT_EQ(std::memcmp(&Cap[c], &cap[c], sizeof(double)), 0) << "cell " << c << " fall " << fall;
                EXPECT_EQ(std::memcmp(&Csource[c], &source[c], sizeof(double)), 0) << "cell " << c << " fall " << fall;
                continue;
            }
            EXPECT_NEAR(Cap[c], 2.0 * cap[c], 1e-12 * cap[c]) << "cell " << c;
            EXPECT_NEAR(residual(c), before[c], 1e-9 * cap[c] * Cepsilon[c]) << "cell " << c;
        }
    }
}
