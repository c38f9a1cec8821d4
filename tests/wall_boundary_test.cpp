// Wall terms of the five equations on a box grid whose bed and side faces are
// walls, against the per-cell wall functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <algorithm>

#include "engine/flow/turbulence_sources.h"
#include "engine/flow/wall_boundary.h"
#include "engine/flow/wall_laws.h"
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
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

struct WallBox : ::testing::Test {
    CaseDir dir;
    BoxGrid grid{BoxGridShape{.blocks = {{3, 3}}, .cellsPerColumn = 3}};
    void SetUp() override {
        F70 = 0;  // bed and side edges are walls, the surface is open
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        F15 = 0;
        F16 = 0.02;
        TurbulenceModel = 0;
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 0.004;
            Cepsilon[c] = 0.001;
            Croughness[c] = 0.02;  // bed = side roughness: the functions' law
            Cxvel[c] = 0.5;
            Cyvel[c] = -0.2;
            Czvel[c] = 0.05;
        }
    }
    // Cap and Csource after wallLaws over the whole grid, the range preset.
    void run(int equation, double cap = 7.0, double source = 3.0) {
        Equation = equation;
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = cap;
            Csource[c] = source;
        }
        wallLaws(1, NoCells);
    }
    template <class F>
    std::pair<double, double> expected(int c, F&& add) {
        const double cap = Cap[c], source = Csource[c];
        Cap[c] = Csource[c] = 0.0;
        add();
        std::pair<double, double> r{Cap[c], Csource[c]};
        Cap[c] = cap;
        Csource[c] = source;
        return r;
    }
};

void expectNear(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 2e-4 * std::fabs(want) + 1e-12) << what;
}

TEST_F(WallBox, BedCellGetsBedFrictionAndTurbulenceWallTerms) {
    const int c = grid.cell(3, 3, 1);  // middle column: the bed is its only wall
    for (int eq = EquationU; eq <= EquationW; ++eq) {
        run(eq);
        const auto e = expected(c, [&] { wallFrictionCell(c, Csurfb, Ckdist); });
        expectNear(Cap[c], e.first, "Cap eq " + std::to_string(eq));
        expectNear(Csource[c], e.second, "Csource eq " + std::to_string(eq));
    }
    // Only the tangential velocity is damped: at a flat bed Cap w - Csource
    // is 0 (no friction on the normal w), Cap u - Csource is the full f u.
    run(EquationW);
    EXPECT_NEAR(Cap[c] * Czvel[c] - Csource[c], 0.0, 1e-9 * Cap[c]);
    run(EquationU);
    EXPECT_GT(Cap[c], 0.0);
    EXPECT_NEAR(Csource[c], 0.0, 1e-12);

    run(EquationK);
    auto e = expected(c, [&] { wallKSourceCell(c, Ckdist); });
    expectNear(Cap[c], e.first, "k Cap");
    expectNear(Csource[c], e.second, "k Csource");
    run(EquationEpsilon);
    e = expected(c, [&] { fixWallEpsilon(c, Ckdist); });
    expectNear(Cap[c], e.first, "epsilon Cap");
    expectNear(Csource[c], e.second, "epsilon Csource");
}

TEST_F(WallBox, SideWallCellGetsSideFrictionAndGroupTerms) {
    const int c = grid.cell(2, 3, 2);  // west edge, mid level: one side wall
    ASSERT_EQ(FaceKind[Csurfw[c]], -1);
    ASSERT_NE(FaceKind[Csurfb[c]], -1);
    for (int eq = EquationU; eq <= EquationW; ++eq) {
        run(eq);
        const auto e = expected(c, [&] { wallFrictionCell(c, Csurfw, Cidist); });
        expectNear(Cap[c], e.first, "Cap eq " + std::to_string(eq));
        expectNear(Csource[c], e.second, "Csource eq " + std::to_string(eq));
    }
    run(EquationK);
    auto e = expected(c, [&] { wallKSourceCell(c, Cidist); });
    expectNear(Cap[c], e.first, "k Cap");
    expectNear(Csource[c], e.second, "k Csource");
    run(EquationEpsilon);
    e = expected(c, [&] { fixWallEpsilon(c, Cidist); });
    expectNear(Cap[c], e.first, "epsilon Cap");
    expectNear(Csource[c], e.second, "epsilon Csource");
}

TEST_F(WallBox, CellWithoutWallKeepsWhatTheCallerAssembled) {
    const int c = grid.cell(3, 3, 2);
    for (int eq : {EquationU, EquationV, EquationW, EquationK, EquationEpsilon}) {
        run(eq);
        EXPECT_EQ(Cap[c], 7.0) << eq;
        EXPECT_EQ(Csource[c], 3.0) << eq;
    }
    // An option without terms clears the wall cells and adds nothing.
    F15 = 7;
    run(EquationU);
    EXPECT_EQ(Cap[grid.cell(3, 3, 1)], 0.0);
    EXPECT_EQ(Cap[c], 7.0);
}

// The wall cells may come from the caller, as the k and epsilon assemblies
// keep them with the grid: the terms of every equation are those wallLaws
// gives when it finds them itself, and the kept cells are the cells with a
// wall face on any side.
TEST_F(WallBox, WallCellsKeptByTheCallerGiveTheSameTerms) {
    auto isWall = [](int f) { return f > 0 && FaceKind[f] == -1; };
    std::vector<unsigned char> walled(static_cast<std::size_t>(NoCells) + 1, 0);
    int walls = 0;
    for (int c = 1; c <= NoCells; ++c) {
        const bool wall = isWall(Csurfe[c]) || isWall(Csurfw[c]) || isWall(Csurfn[c]) || isWall(Csurfs[c]) ||
                          isWall(Csurft[c]) || isWall(Csurfb[c]);
        walled[static_cast<std::size_t>(c)] = wall ? 1 : 0;
        walls += wall ? 1 : 0;
    }
    ASSERT_GT(walls, 0);
    ASSERT_LT(walls, NoCells);

    Equation = EquationK;
    useVelocityStrain(VelocityStrainUse::Keep);
    const unsigned char* kept = keptWallCells();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(std::equal(walled.begin() + 1, walled.end(), kept + 1));
    useVelocityStrain(VelocityStrainUse::Form);
    EXPECT_EQ(keptWallCells(), nullptr);

    for (int eq : {EquationU, EquationV, EquationW, EquationK, EquationEpsilon}) {
        run(eq);
        const std::vector<double> cap(Cap, Cap + NoCells + 1), source(Csource, Csource + NoCells + 1);
        useWallCells(walled.data());
        run(eq);
        useWallCells(nullptr);
        EXPECT_TRUE(std::equal(cap.begin() + 1, cap.end(), Cap + 1)) << "equation " << eq;
        EXPECT_TRUE(std::equal(source.begin() + 1, source.end(), Csource + 1)) << "equation " << eq;
    }
}

// The momentum terms take the wall cells the engine keeps with the grid: over
// pieces of the range they add what one pass over the whole range adds, and a
// face that becomes a wall (the grid marked changed) gives its cell the terms
// that the cells found from the faces give it.
TEST_F(WallBox, KeptMomentumWallCellsFollowTheRangeAndTheGrid) {
    auto termsOfWholeRange = [this](int eq) {
        run(eq);
        return std::vector<double>(Cap, Cap + NoCells + 1);
    };
    const int inner = grid.cell(3, 3, 2);  // no wall face
    for (int eq : {EquationU, EquationV, EquationW}) {
        const std::vector<double> whole = termsOfWholeRange(eq);
        for (int c = 1; c <= NoCells; ++c) Cap[c] = 7.0, Csource[c] = 3.0;
        for (int start = 1; start <= NoCells; start += 4) wallLaws(start, std::min(start + 3, NoCells));
        EXPECT_TRUE(std::equal(whole.begin() + 1, whole.end(), Cap + 1)) << "equation " << eq;
        EXPECT_EQ(whole[static_cast<std::size_t>(inner)], 7.0);
    }

    const int face = Csurfe[inner];
    ASSERT_GT(face, 0);
    ASSERT_NE(FaceKind[face], -1);
    FaceKind[face] = -1;
    markGridChanged();
    std::vector<unsigned char> walled(static_cast<std::size_t>(NoCells) + 1, 0);
    auto isWall = [](int f) { return f > 0 && FaceKind[f] == -1; };
    for (int c = 1; c <= NoCells; ++c)
        walled[static_cast<std::size_t>(c)] = isWall(Csurfe[c]) || isWall(Csurfw[c]) || isWall(Csurfn[c]) ||
                                              isWall(Csurfs[c]) || isWall(Csurft[c]) || isWall(Csurfb[c]);
    for (int eq : {EquationU, EquationV, EquationW}) {
        const std::vector<double> kept = termsOfWholeRange(eq);
        EXPECT_NE(kept[static_cast<std::size_t>(inner)], 7.0) << "equation " << eq;
        useWallCells(walled.data());
        run(eq);
        useWallCells(nullptr);
        EXPECT_TRUE(std::equal(kept.begin() + 1, kept.end(), Cap + 1)) << "equation " << eq;
    }
}

TEST_F(WallBox, UndefinedOrNegativeKGivesFiniteTermsAndOneLogLine) {
    const int c = grid.cell(2, 2, 1);  // corner: bed and two side walls
    Ckinen[c] = std::numeric_limits<double>::quiet_NaN();
    Ckinen[grid.cell(2, 3, 1)] = -1.0;
    for (int eq : {EquationU, EquationV, EquationW, EquationK, EquationEpsilon}) {
        run(eq);
        EXPECT_TRUE(std::isfinite(Cap[c]) && std::isfinite(Csource[c])) << eq;
    }
    int lines = 0;
    for (const auto& l : dir.lines("zidido"))
        if (l.find("Negative or undefined k") != std::string::npos) ++lines;
    EXPECT_LE(lines, 2);  // once from the wall functions, once from here
    EXPECT_GE(lines, 1);
}

TEST_F(WallBox, ThinColumnsInChunksGiveTheSerialResult) {
    F92 = 1;
    F86 = 10.0;  // every column counts as thin
    for (int eq : {EquationU, EquationK, EquationEpsilon}) {
        run(eq);
        std::vector<double> cap(Cap + 1, Cap + NoCells + 1), source(Csource + 1, Csource + NoCells + 1);
        Equation = eq;
        for (int c = 1; c <= NoCells; ++c) Cap[c] = 7.0, Csource[c] = 3.0;
        // Chunks that cut columns in the middle.
#pragma omp parallel num_threads(4)
        {
#pragma omp for schedule(static, 5)
            for (int start = 1; start <= NoCells; start += 5) wallLaws(start, std::min(start + 4, NoCells));
        }
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_DOUBLE_EQ(Cap[c], cap[c - 1]) << "eq " << eq << " cell " << c;
            EXPECT_DOUBLE_EQ(Csource[c], source[c - 1]) << "eq " << eq << " cell " << c;
        }
    }
}


// The bed friction factor f (Cap of U at a flat bed, where only u is damped)
// of the wall-law options, against the laws written out here. The bed cell is
// 0.5 m high (y = 0.5), k = 0.004 (u* = sqrt(0.3 k)), the face 1 m2.
TEST_F(WallBox, BedFrictionOfTheWallLawOptions) {
    const int c = grid.cell(3, 3, 1);
    const double kappa = 0.4, y = Ckdist[c], A = Farea[Csurfb[c]];
    ASSERT_NEAR(y, 0.5, 1e-12);
    const double ustar = std::sqrt(0.3 * 0.004), s1 = std::sqrt(300.0 * 0.004), yplus = ustar * y * 1e6;
    // The transitional law written out for ks (no viscous reduction here:
    // y+ is far above 11.7).
    auto transitional = [&](double ks) {
        const double ksplus = ks * ustar * 1e6;
        if (ksplus < 2.25) return std::log(9.0 * yplus) / kappa;
        if (ksplus > 90.0) return std::log(30.0 * y / ks) / kappa;
        return std::log(yplus) / kappa + 5.5 +
               std::sin(0.4258 * (std::log(ksplus) - 0.811)) * (3.0 - std::log(ksplus) / kappa);
    };
    const int f = Csurfb[c];
    const double vn = Czvel[c] * FnormZ[f];  // u and v lie in the bed
    auto throughBed = [&](double ks) {
        const double u = transitional(ks), r = std::clamp(vn / ustar, -0.1, 0.4);
        return u + 0.25 * r * u * u;
    };
    struct Case {
        const char* what;
        int option;
        double ks;
        double uplus;  // the law value f divides by (f = 31.62 s1 A / u+)
    };
    const Case cases[] = {
        {"5 smooth", 5, 0.02, std::log(9.0 * yplus) / kappa},
        {"19 rough bed", 19, 0.02, std::log(30.0 * y / 0.02) / kappa},
        {"8 hydraulically smooth (ks+ below 2.25)", 8, 1e-5, transitional(1e-5)},
        {"8 transitional (ks+ 3.5)", 8, 1e-4, transitional(1e-4)},
        {"8 rough (ks+ above 90)", 8, 0.02, transitional(0.02)},
        {"9 flow through the bed", 9, 1e-4, throughBed(1e-4)},
    };
    for (const Case& k : cases) {
        F15 = k.option;
        for (int cell = 1; cell <= NoCells; ++cell) Croughness[cell] = k.ks;
        run(EquationU);
        expectNear(Cap[c], 31.62 * s1 * A / k.uplus, k.what);
        run(EquationW);
        EXPECT_NEAR(Cap[c] * Czvel[c] - Csource[c], 0.0, 1e-9 * Cap[c]) << k.what << ": w is not damped";
    }
}

// The models without a k equation (F 24 4 to 7) hold k at its start value.
// Their wall friction takes the friction velocity from the cell's speed by
// the law (u* = |u| / u+), so the bed shear does not follow a k nobody
// computes: the same friction whatever k the cell holds.
TEST_F(WallBox, ModelsWithoutKTakeTheFrictionVelocityFromTheSpeed) {
    const int bed = grid.cell(3, 3, 1), side = grid.cell(2, 3, 2);
    const double y = Ckdist[bed], A = Farea[Csurfb[bed]];
    const double speed = std::sqrt(0.5 * 0.5 + 0.2 * 0.2 + 0.05 * 0.05);
    const double uplus = std::log(30.0 * y / 0.02) / 0.4;
    for (int option : {0, 11, 19}) {
        F15 = option;
        TurbulenceModel = 6;
        std::vector<double> caps;
        for (double k : {0.004, 4e-6, 0.4}) {
            for (int c = 1; c <= NoCells; ++c) Ckinen[c] = k;
            run(EquationU, 0.0, 0.0);
            expectNear(Cap[bed], 1000.0 * speed * A / (uplus * uplus), "bed, F 15 " + std::to_string(option));
            caps.push_back(Cap[side]);
        }
        // F 15 19's smooth side walls still place the cell by its y+ from k.
        if (option != 19) {
            EXPECT_NEAR(caps[0], caps[1], 1e-9 * caps[0]) << "side wall, F 15 " << option;
            EXPECT_NEAR(caps[0], caps[2], 1e-9 * caps[0]) << "side wall, F 15 " << option;
        }
        // The k-epsilon model keeps the friction velocity of its k.
        TurbulenceModel = 0;
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.004;
        run(EquationU, 0.0, 0.0);
        expectNear(Cap[bed], 31.62 * std::sqrt(300.0 * 0.004) * A / uplus, "k-epsilon bed, F 15 " + std::to_string(option));
    }
}

// Smooth walls at y+ = 11.628: the momentum law has left the viscous layer
// (its limit is 11.626) while the k law still takes u+ = y+ (limit 11.63).
TEST_F(WallBox, SmoothWallsAtTheEdgeOfTheViscousLayer) {
    const int c = grid.cell(3, 3, 1);
    const double y = Ckdist[c], yplus = 11.628;
    const double k = std::pow(yplus / (y * 1e6), 2) / 0.3;
    for (int cell = 1; cell <= NoCells; ++cell) Ckinen[cell] = k;
    F15 = 5;
    run(EquationU);
    const double s1 = std::sqrt(300.0 * k), A = Farea[Csurfb[c]];
    expectNear(Cap[c], 31.62 * s1 * A * 0.4 / std::log(9.0 * yplus), "momentum");
    run(EquationK);
    const double O = 1000.0 * std::pow(0.09, 0.75);
    expectNear(Cap[c], O * std::sqrt(k) * yplus / y * Cvol[c], "k Cap");
}

// The indexed loops of F 305: the first gives every wall the per-cell
// functions; the second spreads the implicit bed friction over the bed-form
// layer (the cells whose centres lie within the bed-form height).
TEST_F(WallBox, IndexedLoopsAndTheBedFormLayer) {
    const int bed = grid.cell(3, 3, 1), second = grid.cell(3, 3, 2), third = grid.cell(3, 3, 3);
    F305 = 1;
    run(EquationU);
    const auto e = expected(bed, [&] { wallFrictionCell(bed, Csurfb, Ckdist); });
    expectNear(Cap[bed], e.first, "indexed bed friction");
    const double f = e.first;

    F305 = 2;
    for (int cc : {bed, second, third}) Cbedcell[cc] = 1;
    struct Case {
        double height;
        double bedShare, secondShare, thirdShare;
    };
    // Centres at 0.5, 1.5 and 2.5 m above the bed.
    const Case cases[] = {{0.2, 1.0, 0.0, 0.0}, {1.0, 1.0, 0.0, 0.0}, {2.0, 0.5, 0.5, 0.0}, {9.0, 1 / 3.0, 1 / 3.0, 1 / 3.0}};
    for (const Case& k : cases) {
        BbedformHeight[1] = k.height;
        run(EquationU, 0.0, 0.0);
        expectNear(Cap[bed], k.bedShare * f, "bed share, H = " + std::to_string(k.height));
        expectNear(Cap[second], k.secondShare * f, "second share, H = " + std::to_string(k.height));
        expectNear(Cap[third], k.thirdShare * f, "third share, H = " + std::to_string(k.height));
    }
    // A pressure equation is left alone by the second loop.
    run(EquationPressure);
    EXPECT_EQ(Cap[bed], 7.0);
}

}  // namespace
