// The depth-integrated solution of an equation on the multigrid levels, and
// the column-wise tridiagonal sweeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/solver/multigrid.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/dense_solve.h"
#include "tests/support/channel_case.h"
#include "tests/support/multigrid_grid.h"
#include "tests/support/sloped_channel.h"

namespace {

// A block of ni x nj columns of `levels` cells with an equation on it: side
// coefficients that vary from column to column but not along a column, no
// vertical coefficients, random sources. A side at the edge of the block keeps
// its coefficient towards the missing neighbour, whose value reads as 0.
class ColumnSystem {
public:
    ColumnSystem(int ni_, int nj_, int levels, int extraBlocks = 0)
        : ni(ni_), nj(nj_), grid(ni_, nj_, levels), x(MaxCeller, 0.0) {
        for (int b = 0; b < extraBlocks; ++b) {
            Blocks[++NoBlocks] = GridBlock{};
            Blocks[NoBlocks].ifirst = 1;
        }
        buildMultigridLevels();
        Cf = x.data();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> coefficient(0.5, 1.5), source(-1.0, 1.0);
        forColumns([&](int, int, int bottom) {
            const double e = coefficient(random), w = coefficient(random), n = coefficient(random),
                         s = coefficient(random);
            for (int c = bottom; c > 0; c = Ccellt[c]) {
                Cae[c] = e;
                Caw[c] = w;
                Can[c] = n;
                Cas[c] = s;
                Cat[c] = Cab[c] = 0.0;
                Cap[c] = e + w + n + s;
                Csource[c] = source(random);
            }
        });
    }

    template <class Visit>
    void forColumns(Visit visit) const {
        for (int i = 2; i <= ni + 1; ++i)
            for (int j = 2; j <= nj + 1; ++j) visit(i, j, MultigridGrid::bottomCell(i, j));
    }

    // The column-summed system solved directly: one value per column, in
    // column order (i outer, j inner), the fixed cells' sources left out when
    // `withoutFixed`.
    std::vector<double> summedSolution(bool withoutFixed) const {
        const int n = ni * nj;
        auto index = [&](int i, int j) { return (i - 2) * nj + (j - 2); };
        std::vector<std::vector<double>> rows(n, std::vector<double>(n + 1, 0.0));
        forColumns([&](int i, int j, int bottom) {
            auto& row = rows[index(i, j)];
            double e = 0, w = 0, no = 0, s = 0, source = 0;
            for (int c = bottom; c > 0; c = Ccellt[c]) {
                e += Cae[c];
                w += Caw[c];
                no += Can[c];
                s += Cas[c];
                if (!(withoutFixed && Cap[c] >= 1e15)) source += Csource[c];
            }
            row[index(i, j)] = e + w + no + s;
            row[n] = source;
            if (i < ni + 1) row[index(i + 1, j)] -= e;
            if (i > 2) row[index(i - 1, j)] -= w;
            if (j < nj + 1) row[index(i, j + 1)] -= no;
            if (j > 2) row[index(i, j - 1)] -= s;
        });
        return solveDense(rows);
    }

    std::vector<double> field() const { return {x.begin(), x.begin() + NoCells + 1}; }

    int ni, nj;
    CaseDir dir;
    MultigridGrid grid;
    std::vector<double> x;
};

}  // namespace

TEST(TwoDimensionalSolution, ThePressureCorrectionIsTheSolutionOfTheColumnSums) {
    struct Case {
        const char* name;
        int f168, f206, f164, g50ninth, f36, extraBlocks;
    };
    const Case cases[] = {
        {"level 1 only", 1, 0, 0, 0, 2, 0},
        {"coarse levels first", 2, 0, 0, 0, 2, 0},
        {"level 1 in chunks", 2, 3, 0, 0, 2, 0},
        {"chunks kept serial by G 50", 2, 3, 0, 1, 2, 0},
        {"Jacobi pairs", 2, 2, 27, 0, 2, 0},
        {"fixed cells left out of the sums", 2, 0, 0, 0, 16, 0},
        {"twenty blocks before the levels", 2, 0, 0, 0, 2, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSystem system(7, 5, 3, c.extraBlocks);
        Equation = EquationPressure;
        F168 = c.f168;
        F206 = c.f206;
        F164 = c.f164;
        G50[8] = c.g50ninth;
        F36 = c.f36;
        F374 = 1500;
        F520 = 3;
        if (c.f36 == 16) {
            const int fixed = MultigridGrid::bottomCell(4, 3) + 1;
            Cap[fixed] = 1e20;
            Csource[fixed] = 1e20 * 3.0;
        }
        const std::vector<double> exact = system.summedSolution(c.f36 == 16);
        solveEquationOn2DBlock();
        int k = 0;
        system.forColumns([&](int i, int j, int bottom) {
            for (int cell = bottom; cell > 0; cell = Ccellt[cell])
                EXPECT_NEAR(Cf[cell], exact[k], 1e-10) << i << " " << j;
            ++k;
        });
    }
}

TEST(TwoDimensionalSolution, ZeroResidualsLeaveTheFieldAsItWas) {
    for (int e : {EquationU, EquationV, EquationW, EquationK, EquationEpsilon}) {
        SCOPED_TRACE(e);
        ColumnSystem system(6, 4, 3);
        std::vector<double> zeros(MaxCeller, 0.0);
        Cu_res = Cv_res = Cw_res = Ck_res = Ceps_res = zeros.data();
        std::mt19937 random(e);
        std::uniform_real_distribution<double> value(-2.0, 2.0);
        for (int c = 1; c <= NoCells; ++c) system.x[c] = value(random);
        const std::vector<double> before = system.field();
        Equation = e;
        F168 = 2;
        solveEquationOn2DBlock();
        EXPECT_EQ(system.field(), before);
        Cu_res = Cv_res = Cw_res = Ck_res = Ceps_res = nullptr;
    }
}

TEST(TwoDimensionalSolution, AColumnWalledOnEverySideGetsAFiniteValue) {
    // One column, no side coefficients: the coarse cell's central coefficient
    // falls back to 100 (200 for the correction form) instead of 0.
    ColumnSystem system(1, 1, 4);
    const int bottom = MultigridGrid::bottomCell(2, 2);
    double sources = 0.0;
    for (int c = bottom; c <= bottom + 3; ++c) {
        Cae[c] = Caw[c] = Can[c] = Cas[c] = 0.0;
        sources += Csource[c];
    }
    Equation = EquationPressure;
    F168 = 2;
    solveEquationOn2DBlock();
    for (int c = bottom; c <= bottom + 3; ++c) EXPECT_DOUBLE_EQ(Cf[c], sources / 100.0);

    std::vector<double> residual(MaxCeller, 0.0);
    const double r[4] = {0.4, -0.1, 0.3, 0.2};
    for (int k = 0; k < 4; ++k) residual[bottom + k] = r[k];
    Cu_res = residual.data();
    for (int c = bottom; c <= bottom + 3; ++c) Cf[c] = 1.0;
    Equation = EquationU;
    solveEquationOn2DBlock();
    // The mean residual 0.2 times 100, over 200: each cell gains 0.1.
    for (int c = bottom; c <= bottom + 3; ++c) EXPECT_DOUBLE_EQ(Cf[c], 1.1);
    Cu_res = nullptr;
}

TEST(TwoDimensionalSolution, IsRefusedWithoutLevelsOrBesideATwoDimensionalBlock) {
    struct Case {
        const char* name;
        bool twoDimensionalBlock;
        const char* message;
    };
    for (const Case& c : {Case{"no levels", false, "found no multigrid levels"},
                          Case{"two-dimensional block", true, "cannot be used with the two-dimensional block"}}) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        MultigridGrid grid(4, 3, 2);
        std::vector<double> x(MaxCeller, 0.5);
        Cf = x.data();
        if (c.twoDimensionalBlock) {
            buildMultigridLevels();
            Blocks[++NoBlocks] = GridBlock{};
            Blocks[NoBlocks].auxKind = 1;
        }
        Equation = EquationPressure;
        solveEquationOn2DBlock();
        solveEquationOn2DBlock();
        for (int cell = 1; cell <= NoCells; ++cell) EXPECT_EQ(x[cell], 0.5);
        EXPECT_EQ(KernelGrid::logCount(c.message), 1);
    }
}

namespace {

// Random coefficients on every cell, with Cat and Cab coupling each column.
void randomColumnEquations(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coefficient(0.2, 1.0), value(-1.0, 1.0);
    for (int c = 1; c <= NoCells; ++c) {
        Cae[c] = coefficient(random);
        Caw[c] = coefficient(random);
        Can[c] = coefficient(random);
        Cas[c] = coefficient(random);
        Cat[c] = Ccellt[c] ? coefficient(random) : 0.0;
        Cab[c] = Ccellb[c] ? coefficient(random) : 0.0;
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c] + 0.3;
        Csource[c] = value(random);
        Cf[c] = value(random);
    }
}

// The column b..t solved directly, its horizontal neighbours held at their
// values in `frozen`.
std::vector<double> directColumn(int b, int t, const std::vector<double>& frozen) {
    const int n = t - b + 1;
    std::vector<std::vector<double>> rows(n, std::vector<double>(n + 1, 0.0));
    for (int c = b; c <= t; ++c) {
        auto& row = rows[c - b];
        row[c - b] = Cap[c];
        if (c < t) row[c - b + 1] = -Cat[c];
        if (c > b) row[c - b - 1] = -Cab[c];
        row[n] = Csource[c] + Cae[c] * frozen[Ccelle[c]] + Caw[c] * frozen[Ccellw[c]] + Can[c] * frozen[Ccelln[c]] +
                 Cas[c] * frozen[Ccells[c]];
    }
    return solveDense(rows);
}

}  // namespace

TEST(ColumnSweeps, OneColumnIsSolvedWithItsNeighboursFrozen) {
    CaseDir dir;
    MultigridGrid grid(3, 3, 6);
    std::vector<double> x(MaxCeller, 0.0), p(MaxCeller), q(MaxCeller);
    Cf = x.data();
    ColumnTdmaP = p.data();
    ColumnTdmaQ = q.data();
    Equation = EquationU;
    randomColumnEquations(3);
    const int b = MultigridGrid::bottomCell(3, 3), t = b + 5;
    FirstCell = b;
    LastCell = t;
    const std::vector<double> before = x;
    const std::vector<double> exact = directColumn(b, t, before);
    sweepBlockTdma();
    for (int c = b; c <= t; ++c) EXPECT_NEAR(x[c], exact[c - b], 1e-12) << c;
    for (int c = 1; c <= NoCells; ++c) {
        if (c < b || c > t) {
            EXPECT_EQ(x[c], before[c]);
        }
    }
    ColumnTdmaP = ColumnTdmaQ = nullptr;
}

TEST(ColumnSweeps, EveryBlockColumnOfFiveCellsOrMoreIsSolved) {
    for (int levels : {4, 5}) {
        SCOPED_TRACE(levels);
        CaseDir dir;
        MultigridGrid grid(3, 2, levels);
        std::vector<double> x(MaxCeller, 0.0), p(MaxCeller), q(MaxCeller);
        Cf = x.data();
        ColumnTdmaP = p.data();
        ColumnTdmaQ = q.data();
        Equation = EquationPressure;
        randomColumnEquations(levels);
        const std::vector<double> before = x;
        F344 = 1;
        F168 = 0;  // the column sweeps alone: no levels
        sweepAllBlocksTdma();
        if (levels == 4) {
            EXPECT_EQ(x, before);
        } else {
            // The first column swept, (ilast, jfirst), sees the others untouched.
            const int b = MultigridGrid::bottomCell(4, 2);
            const std::vector<double> exact = directColumn(b, b + 4, before);
            for (int c = b; c <= b + 4; ++c) EXPECT_NEAR(x[c], exact[c - b], 1e-12) << c;
            EXPECT_NE(x, before);
        }
        ColumnTdmaP = ColumnTdmaQ = nullptr;
    }
}

// The depth-integrated pressure correction before every solve (K 5 = 10)
// changes the path of the iteration, not where it ends: a small variant of
// the example channel (sloping rough bed, k-epsilon, free surface) converges
// to the flow it reaches without it, and one chunk gives the serial bits.
TEST(TwoDimensionalSolution, PressureCorrectionWithItConvergesToTheSameFlow) {
    auto converged = [](const std::string& options) {
        CaseDir dir;
        writeSlopedChannel(dir, smallConvergingChannel(options));
        runGridAndWaterFlow();
        EXPECT_TRUE(dir.read("zidido").find("Solution converged") != std::string::npos) << dir.read("zidido");
        EXPECT_EQ(dir.read("zidido").find("two-dimensional block solution"), std::string::npos);
        return std::vector<double>(Cxvel, Cxvel + NoCellsWritten + 1);
    };
    const std::vector<double> without = converged("");
    const std::vector<double> with = converged("K 5 0 0 0 10 0 0\nF 168 2\n");
    ASSERT_EQ(with.size(), without.size());
    ASSERT_NE(with, without) << "the depth-integrated solution ran";
    double largest = 0.0;
    for (double u : without) largest = std::max(largest, std::fabs(u));
    for (std::size_t c = 1; c < with.size(); ++c) EXPECT_NEAR(with[c], without[c], 1e-4 * largest) << "cell " << c;

    EXPECT_EQ(converged("K 5 0 0 0 10 0 0\nF 168 2\nF 206 1\n"), with);
}

// The depth-integrated correction of epsilon reads the per-cell residuals, and
// the column sweeps (F 344, and epsilon solved by them with F 186) their own
// scratch arrays: the run makes both although F 153 is not set, and still
// reaches the flow of the plain run.
TEST(TwoDimensionalSolution, CorrectionsAndColumnSweepsMakeTheirArraysAndReachTheSameFlow) {
    auto converged = [](const std::string& options) {
        CaseDir dir;
        writeSlopedChannel(dir, smallConvergingChannel(options));
        runGridAndWaterFlow();
        const std::string log = dir.read("zidido");
        EXPECT_NE(log.find("Solution converged"), std::string::npos);
        EXPECT_EQ(log.find("cannot run"), std::string::npos);
        EXPECT_EQ(log.find("Error"), std::string::npos);
        return std::vector<double>(Cxvel, Cxvel + NoCellsWritten + 1);
    };
    const std::vector<double> without = converged("");
    const std::vector<double> with = converged("F 153 0\nF 186 1\nK 5 0 0 0 10 0 10\nF 168 2\nF 344 2\n");
    ASSERT_EQ(with.size(), without.size());
    ASSERT_NE(with, without);
    double largest = 0.0;
    for (double u : without) largest = std::max(largest, std::fabs(u));
    for (std::size_t c = 1; c < with.size(); ++c) EXPECT_NEAR(with[c], without[c], 1e-4 * largest) << "cell " << c;
}
