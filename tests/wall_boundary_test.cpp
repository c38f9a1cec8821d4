// Wall terms of the five equations on a box grid whose bed and side faces are
// walls, against the per-cell wall functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <algorithm>

#include "engine/flow/wall_boundary.h"
#include "engine/flow/wall_laws.h"
#include "engine/grid/metric.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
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

}  // namespace
