// The solver of the coarse cells: four-neighbour sweeps on a multigrid level,
// serial or as Jacobi pairs, and the chunked level solve.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/solver/multigrid.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/dense_solve.h"
#include "tests/support/multigrid_grid.h"

namespace {

// A Poisson equation on level 1 of a ni x nj block: the edge columns fixed at
// v = i + 2 j, every other cell the five-point equation with source
// 0.1 (i - j). The top and bottom coefficients hold values the solver must
// never read.
class LevelPoisson {
public:
    // Members are built in declaration order, so the case directory and the grid exist before the
    // levels are built here. x is sized by MaxCeller because Cf is indexed by the global cell
    // number, not by the position within the level.
    LevelPoisson(int ni, int nj) : grid(ni, nj, 1), x(MaxCeller, 0.0) {
        buildMultigridLevels();
        first = Blocks[NoBlocks + 1].cellstart;
        last = Blocks[NoBlocks + 1].cellend;
        Equation = EquationPressure;
        Cf = x.data();
        for (int i = 2; i <= ni + 1; ++i)
            for (int j = 2; j <= nj + 1; ++j) {
                const int c = cellijk[i][j][1];
                const bool edge = i == 2 || j == 2 || i == ni + 1 || j == nj + 1;
                Cae[c] = Caw[c] = Can[c] = Cas[c] = edge ? 0.0 : 1.0;
                // NaN spreads through any arithmetic, so a single read of these would fail every
                // later comparison.
                Cat[c] = Cab[c] = std::numeric_limits<double>::quiet_NaN();
                // With no neighbour terms an edge cell solves to its source over Cap: at i = 2, j
                // = 3 that is 8e20 / 1e20 = 8. Inside, 4.0 is the sum of the four unit neighbours.
                Cap[c] = edge ? 1e20 : 4.0;
                Csource[c] = edge ? 1e20 * (i + 2 * j) : 0.1 * (i - j);
            }
    }

    std::vector<double> direct() const { return solveFourNeighbourCells(first, last); }

    // Starts from zero each time, so results of different settings are comparable. The whole level
    // is returned even when from..to is only part of it; F164 and F206 stay set afterwards.
    std::vector<double> solve(int f164, int f206, int sweeps, int from, int to) {
        F164 = f164;
        F206 = f206;
        std::fill(x.begin(), x.end(), 0.0);
        solveCoarseCells(from, to, sweeps);
        return {x.begin() + first, x.begin() + last + 1};
    }

    CaseDir dir;
    MultigridGrid grid;
    std::vector<double> x;
    int first = 0, last = 0;
};

}  // namespace

TEST(CoarseCells, EveryFormReachesTheDirectSolutionOfALevel) {
    LevelPoisson level(24, 14);
    // A difference above 300 means at least 302 cells; a shorter range would run serially and the
    // parallel cases would test nothing new.
    ASSERT_GT(level.last - level.first, 300);
    const std::vector<double> exact = level.direct();
    struct Case {
        const char* name;
        int f164, f206;
    };
    for (const Case& c : {Case{"serial", 0, 0}, Case{"Jacobi pairs in one region", 27, 3},
                          Case{"Jacobi pairs in two regions", 29, 2}, Case{"column family value", 33, 4}}) {
        SCOPED_TRACE(c.name);
        const std::vector<double> got = level.solve(c.f164, c.f206, 3000, level.first, level.last);
        for (std::size_t k = 0; k < exact.size(); ++k) ASSERT_NEAR(got[k], exact[k], 1e-10) << k;
    }
}

TEST(CoarseCells, JacobiPairsGiveTheSameBitsForAnyThreadCount) {
    LevelPoisson level(24, 14);
    // Seven sweeps stop far from convergence, so a different order of updates still shows in the
    // bits.
    const std::vector<double> reference = level.solve(27, 1, 7, level.first, level.last);
    for (int f164 : {27, 29})
        for (int f206 : {1, 2, 4}) EXPECT_EQ(level.solve(f164, f206, 7, level.first, level.last), reference);
    // And they are not the serial sweep.
    EXPECT_NE(level.solve(0, 0, 7, level.first, level.last), reference);
}

TEST(CoarseCells, RangesOf301CellsOrFewerStaySerial) {
    LevelPoisson level(24, 14);
    const int from = level.first;
    // Both ends are inclusive: from + 300 makes 301 cells, the longest serial range, and from +
    // 301 makes 302, the first to run as Jacobi pairs.
    EXPECT_EQ(level.solve(29, 2, 5, from, from + 300), level.solve(0, 0, 5, from, from + 300));
    EXPECT_EQ(level.solve(29, 2, 5, from, from + 301), level.solve(27, 2, 5, from, from + 301));
    EXPECT_NE(level.solve(29, 2, 5, from, from + 301), level.solve(0, 0, 5, from, from + 301));
}

TEST(CoarseCells, TheChunkedLevelSolveReadsSeamsSafelyAndMatchesTheSerialSweepInOneChunk) {
    LevelPoisson level(24, 14);
    // The same record the constructor took first and last from, so both solvers work on the same
    // cells.
    const int record = NoBlocks + 1;
    auto chunked = [&](int f206, int sweeps) {
        F164 = 0;
        F206 = f206;
        std::fill(level.x.begin(), level.x.end(), 0.0);
        solveCoarseCellsInChunks(record, sweeps);
        return std::vector<double>(level.x.begin() + level.first, level.x.begin() + level.last + 1);
    };
    const std::vector<double> serial = level.solve(0, 0, 6, level.first, level.last);
    // Without a seam between chunks the sweep must equal the serial one bit for bit, for no chunks
    // as for one.
    EXPECT_EQ(chunked(0, 6), serial);
    EXPECT_EQ(chunked(1, 6), serial);
    // Four chunks: the same bits on every run, and the same solution.
    const std::vector<double> four = chunked(4, 6);
    // Repeated runs would expose a value at a seam that depends on thread timing.
    for (int run = 0; run < 3; ++run) EXPECT_EQ(chunked(4, 6), four);
    const std::vector<double> exact = level.direct();
    const std::vector<double> converged = chunked(4, 3000);
    for (std::size_t k = 0; k < exact.size(); ++k) ASSERT_NEAR(converged[k], exact[k], 1e-10) << k;
}

TEST(CoarseCells, TheSecondOrderFormAddsTheSecondNeighbours) {
    LevelPoisson level(12, 9);
    const std::size_t size = MaxCeller;
    std::vector<double> ee(size, 0.0), ww(size, 0.0), nn(size, 0.0), ss(size, 0.0);
    // As with Cat and Cab, NaN marks the vertical second neighbours as not to be read.
    std::vector<double> tt(size, std::numeric_limits<double>::quiet_NaN()), bb = tt;
    Caee = ee.data();
    Caww = ww.data();
    Cann = nn.data();
    Cass = ss.data();
    Catt = tt.data();
    Cabb = bb.data();
    K6[EquationPressure] = 1;
    for (int c = level.first; c <= level.last; ++c) {
        // Edge cells, known by their Cap of 1e20, keep their fixed value and get no second
        // neighbours.
        if (Cap[c] >= 1e15) continue;
        ee[c] = ww[c] = nn[c] = ss[c] = 0.2;
        // Four times 0.2, so that Cap stays the sum of its neighbour coefficients: 4.0 + 0.8 =
        // 4.8.
        Cap[c] += 0.8;
    }
    // The dense system with the second neighbours; a missing one reads 0.
    const int n = level.last - level.first + 1;
    // Each row holds n matrix columns and, in column n, the right-hand side.
    std::vector<std::vector<double>> rows(n, std::vector<double>(n + 1, 0.0));
    for (int c = level.first; c <= level.last; ++c) {
        auto& row = rows[c - level.first];
        row[c - level.first] = Cap[c];
        row[n] = Csource[c];
        // The order e, w, n, s must match that of first and second below, which are indexed by the
        // same k.
        const int* const sides[4] = {Ccelle, Ccellw, Ccelln, Ccells};
        const double first[4] = {Cae[c], Caw[c], Can[c], Cas[c]}, second[4] = {ee[c], ww[c], nn[c], ss[c]};
        for (int k = 0; k < 4; ++k) {
            // The second neighbour is the neighbour's neighbour on the same side. Beside an edge
            // column near is the edge cell and far is 0, so the 0.2 term drops out while Cap keeps
            // its share.
            const int near = sides[k][c], far = near > 0 ? sides[k][near] : 0;
            if (near > 0) row[near - level.first] -= first[k];
            if (far > 0) row[far - level.first] -= second[k];
        }
    }
    const std::vector<double> exact = solveDense(rows);
    for (int f164 : {0, 27}) {
        SCOPED_TRACE(f164);
        const std::vector<double> got = level.solve(f164, 2, 3000, level.first, level.last);
        for (int k = 0; k < n; ++k) ASSERT_NEAR(got[k], exact[k], 1e-10) << k;
    }
    // The arrays are locals of this test, so the global pointers must not outlive them.
    Caee = Caww = Cann = Cass = Catt = Cabb = nullptr;
}
