// The solvers of the water-level equation on the bed cells: point sweeps in
// cell order (with the multigrid pre-solves), eight-neighbour and reference
// sweeps in column order, the lower bound per column, the line-sum and
// one-dimensional multigrid corrections along i, and the reference-level
// equation that writes new point levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/solver/multigrid.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/dense_solve.h"
#include "tests/support/multigrid_grid.h"

namespace {

// Points an engine array at test storage for the life of the guard.
template <class T>
class Borrow {
public:
    Borrow(T*& target, std::size_t n, T value = T{}) : target_(target), saved_(target), data_(n, value) {
        target = data_.data();
    }
    ~Borrow() { target_ = saved_; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    std::vector<T>& data() { return data_; }

private:
    T*& target_;
    T* saved_;
    std::vector<T> data_;
};

// A ni x nj level equation on the bed cells of one block (one cell per
// column): the edge columns fixed at i + 2 j, every other column the
// four-neighbour Laplace equation with source 0.1 (i - j).
class LevelSystem {
public:
    LevelSystem(int ni, int nj) : grid(ni, nj, 1), cf(Cf, MaxCeller) {
        buildMultigridLevels();
        Equation = EquationPressure;
        G26_2[1] = 1;
        F168 = 0;
        F343 = 0;
        F369 = 0;
        F371 = 0;
        F36 = 4;
        F239 = 50;
        F239_2 = 350;
        F345 = 1e-5;
        F206 = 0;
        for (int i = 2; i <= ni + 1; ++i)
            for (int j = 2; j <= nj + 1; ++j) {
                const int c = MultigridGrid::bottomCell(i, j);
                const bool edge = i == 2 || j == 2 || i == ni + 1 || j == nj + 1;
                Cae[c] = Caw[c] = Can[c] = Cas[c] = edge ? 0.0 : 1.0;
                Cap[c] = edge ? 1e20 : 4.0;
                Csource[c] = edge ? 1e20 * (i + 2 * j) : 0.1 * (i - j);
            }
    }

    std::vector<int> cells() const {
        std::vector<int> out;
        for (int c = Blocks[1].cellstart; c <= Blocks[1].cellend; ++c) out.push_back(c);
        return out;
    }

    std::vector<double> direct() const { return solveFourNeighbourCells(Blocks[1].cellstart, Blocks[1].cellend); }

    std::vector<double> solution() const {
        std::vector<double> out;
        for (const int c : cells()) out.push_back(Cf[c]);
        return out;
    }

    void clear() { std::fill(cf.data().begin(), cf.data().end(), 0.0); }

    double maxError(const std::vector<double>& reference) const {
        const std::vector<double> s = solution();
        double e = 0.0;
        for (std::size_t k = 0; k < s.size(); ++k) e = std::max(e, std::fabs(s[k] - reference[k]));
        return e;
    }

    CaseDir dir;
    MultigridGrid grid;
    Borrow<double> cf;
};

double update4(int c, const std::vector<double>& v) {
    return (Cae[c] * v[Ccelle[c]] + Caw[c] * v[Ccellw[c]] + Can[c] * v[Ccelln[c]] + Cas[c] * v[Ccells[c]] +
            Csource[c]) /
           Cap[c];
}

}  // namespace

// Mode 4: forward and backward passes in cell order until the mean change of
// a backward pass is below F 345.
TEST(SurfaceBlockSolver, PointSweepsReachTheDirectSolutionAndStopWhenQuiet) {
    LevelSystem s(20, 10);
    const std::vector<double> exact = s.direct();

    F345 = 1e-12;
    F239_2 = 20000;
    solveSurfaceBlock(4);
    EXPECT_LT(s.maxError(exact), 1e-8);

    // The defaults: a reference loop counts the iterations to the first quiet
    // backward pass; the solver must stop exactly there.
    F345 = 1e-5;
    F239_2 = 350;
    const std::vector<int> cells = s.cells();
    std::vector<double> v(MaxCeller, 0.0);
    int iterations = 0;
    for (; iterations < 350;) {
        ++iterations;
        for (const int c : cells) v[c] = update4(c, v);
        double sum = 0.0;
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            const double n = update4(*it, v);
            sum += std::fabs(n - v[*it]);
            v[*it] = n;
        }
        if (1e-5 > sum / (cells.size() + 1e-15)) break;
    }
    ASSERT_GT(iterations, 2);
    ASSERT_LT(iterations, 350);
    s.clear();
    solveSurfaceBlock(4);
    for (const int c : cells) ASSERT_EQ(Cf[c], v[c]) << c;
    s.clear();
    F239_2 = iterations - 1;
    solveSurfaceBlock(4);
    EXPECT_NE(s.solution(), std::vector<double>(v.begin() + cells.front(), v.begin() + cells.back() + 1));

    // A satisfied equation stops after its first iteration: one allowed
    // iteration gives the same result as many.
    for (const int c : cells) Cf[c] = exact[c - cells.front()];
    F239_2 = 1;
    solveSurfaceBlock(4);
    const std::vector<double> once = s.solution();
    for (const int c : cells) Cf[c] = exact[c - cells.front()];
    F239_2 = 350;
    F345 = 1e-9;
    solveSurfaceBlock(4);
    EXPECT_EQ(s.solution(), once);

    // No iteration allowed: nothing moves.
    s.clear();
    F239_2 = 0;
    solveSurfaceBlock(4);
    for (const double value : s.solution()) EXPECT_EQ(value, 0.0);
}

// Modes 43 and 83 keep every bed cell at or above its column's bound, and
// the bound is what the solution would otherwise cross.
TEST(SurfaceBlockSolver, BoundedModesNeverLeaveACellBelowItsColumnBound) {
    LevelSystem s(12, 8);
    makeSecondNeighbourArrays();
    Borrow<int> bedcell(Cbedcell, MaxCeller);
    Borrow<double> bound(BFroudeLevel, MaxCeller);
    const std::vector<int> cells = s.cells();
    for (const int c : cells) {
        bedcell.data()[c] = c;
        bound.data()[c] = 14.0 + 0.3 * (c % 5);
        Caee[c] = Cass[c] = Cann[c] = Caww[c] = 0.0;
    }
    const std::vector<double> exact = s.direct();
    ASSERT_LT(*std::min_element(exact.begin(), exact.end()), 14.0);
    for (const int mode : {43, 83}) {
        s.clear();
        solveSurfaceBlock(mode);
        for (const int c : cells) EXPECT_GE(Cf[c], bound.data()[c]) << mode << " " << c;
    }
}

// Mode 8 with zero corner coefficients is four-neighbour passes in the four
// column orders; mode 42 is three cycles of i falling, j up then down.
TEST(SurfaceBlockSolver, ColumnOrderModesFollowTheirOrders) {
    const int ni = 9, nj = 6;
    LevelSystem s(ni, nj);
    makeSecondNeighbourArrays();
    for (const int c : s.cells()) Caee[c] = Cass[c] = Cann[c] = Caww[c] = 0.0;
    F239 = 3;
    std::vector<double> v(MaxCeller, 0.0);
    auto at = [](int i, int j) { return MultigridGrid::bottomCell(i, j); };
    auto pass = [&](bool iUp, bool jUp) {
        for (int a = 0; a < ni; ++a) {
            const int i = iUp ? 2 + a : ni + 1 - a;
            for (int b = 0; b < nj; ++b) {
                const int j = jUp ? 2 + b : nj + 1 - b;
                v[at(i, j)] = update4(at(i, j), v);
            }
        }
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        pass(true, true);
        pass(true, false);
        pass(false, true);
        pass(false, false);
    }
    solveSurfaceBlock(8);
    for (const int c : s.cells()) ASSERT_EQ(Cf[c], v[c]) << c;

    std::fill(v.begin(), v.end(), 0.0);
    for (int cycle = 0; cycle < 3; ++cycle)
        for (int i = ni + 1; i >= 2; --i) {
            for (int j = 2; j <= nj + 1; ++j) v[at(i, j)] = update4(at(i, j), v);
            for (int j = nj + 1; j >= 2; --j) v[at(i, j)] = update4(at(i, j), v);
        }
    s.clear();
    solveSurfaceBlock(42);
    for (const int c : s.cells()) ASSERT_EQ(Cf[c], v[c]) << c;

    // The corner neighbours: a pull from the north-east corner alone makes a
    // cell take that corner's value.
    s.clear();
    const int c = at(5, 4), ne = at(6, 5);
    Cf[ne] = 7.0;
    Cae[c] = Caw[c] = Can[c] = Cas[c] = Csource[c] = 0.0;
    Caee[c] = 1.0;
    Cap[c] = 1.0;
    Cap[ne] = 1e20;
    Csource[ne] = 7e20;
    F239 = 1;
    solveSurfaceBlock(8);
    EXPECT_DOUBLE_EQ(Cf[c], 7.0);
}

// The multigrid pre-solves start the point sweeps closer to the solution.
TEST(SurfaceBlockSolver, PreSolvesLeadToTheSameSolutionSooner) {
    LevelSystem s(20, 10);
    const std::vector<double> exact = s.direct();
    F345 = 1e-13;
    F239_2 = 20000;
    solveSurfaceBlock(43);
    const std::vector<double> plain = s.solution();
    EXPECT_LT(s.maxError(exact), 1e-8);

    F168 = 3;
    F343 = 3;
    s.clear();
    solveSurfaceBlock(43);
    EXPECT_LT(s.maxError(plain), 1e-8);

    // Equal iteration budgets: the pre-solved start is nearer.
    F345 = 0.0;
    F239_2 = 30;
    F168 = 0;
    s.clear();
    solveSurfaceBlock(43);
    const double without = s.maxError(exact);
    F168 = 3;
    s.clear();
    solveSurfaceBlock(43);
    EXPECT_LT(s.maxError(exact), without);

    // Without levels the pre-solve is left out, said once, and the sweeps
    // still solve.
    const int top = MultigridTop;
    MultigridTop = 1;
    F345 = 1e-13;
    F239_2 = 20000;
    for (int call = 0; call < 2; ++call) {
        s.clear();
        solveSurfaceBlock(43);
    }
    MultigridTop = top;
    EXPECT_EQ(KernelGrid::logCount("found no multigrid levels"), 1);
    EXPECT_LT(s.maxError(exact), 1e-8);

    // Pre-solve A copies the fixed edge columns, which have no side
    // coefficients; their rows stay finite.
    F36 = 9;
    F486 = 0;
    F345 = 1e-13;
    F239_2 = 20000;
    s.clear();
    solveSurfaceBlock(4);
    for (const double value : s.solution()) ASSERT_TRUE(std::isfinite(value));
    EXPECT_LT(s.maxError(exact), 1e-8);

    // F 206 chunks give the serial result bit for bit with 0 and 1.
    F239_2 = 5;
    F345 = 0.0;
    std::vector<std::vector<double>> results;
    for (const int f206 : {0, 1}) {
        F206 = f206;
        s.clear();
        solveSurfaceBlock(4);
        results.push_back(s.solution());
    }
    EXPECT_EQ(results[0], results[1]);
}

// A problem uniform across j is one line problem along i, which the line-sum
// sweep solves exactly in one call.
TEST(SurfaceBlockSolver, LineSumSweepSolvesAProblemUniformAcrossJ) {
    const int ni = 20, nj = 6;
    LevelSystem s(ni, nj);
    Borrow<double> p(ColumnTdmaP, MaxCeller), q(ColumnTdmaQ, MaxCeller);
    for (int i = 2; i <= ni + 1; ++i)
        for (int j = 2; j <= nj + 1; ++j) {
            const int c = MultigridGrid::bottomCell(i, j);
            Cae[c] = i < ni + 1 ? 1.0 + 0.1 * i : 0.0;
            Caw[c] = i > 2 ? 1.0 + 0.1 * (i - 1) : 0.0;
            Can[c] = j < nj + 1 ? 0.7 : 0.0;
            Cas[c] = j > 2 ? 0.7 : 0.0;
            Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + 0.2;
            Csource[c] = 0.3 * i;
        }
    std::vector<std::vector<double>> rows(ni, std::vector<double>(ni + 1, 0.0));
    for (int i = 2; i <= ni + 1; ++i) {
        const int c = MultigridGrid::bottomCell(i, 2);
        auto& row = rows[i - 2];
        row[i - 2] = Cae[c] + Caw[c] + 0.2;
        if (i < ni + 1) row[i - 1] = -Cae[c];
        if (i > 2) row[i - 3] = -Caw[c];
        row[ni] = 0.3 * i;
    }
    const std::vector<double> line = solveDense(rows);
    sweepSurfaceTdmaI();
    for (int i = 2; i <= ni + 1; ++i)
        for (int j = 2; j <= nj + 1; ++j) EXPECT_NEAR(Cf[MultigridGrid::bottomCell(i, j)], line[i - 2], 1e-12);
}

// The one-dimensional multigrid along i beats plain line relaxation on a
// Poisson problem, leaves a solution as it is, and a line without bed cells
// stays finite.
TEST(SurfaceBlockSolver, LineMultigridBeatsPlainRelaxation) {
    const int ni = 20, nj = 4;
    LevelSystem s(ni, nj);
    for (int i = 2; i <= ni + 1; ++i)
        for (int j = 2; j <= nj + 1; ++j) {
            const int c = MultigridGrid::bottomCell(i, j);
            Cae[c] = i < ni + 1 ? 1.0 : 0.0;
            Caw[c] = i > 2 ? 1.0 : 0.0;
            Can[c] = Cas[c] = 0.0;
            Cap[c] = 2.0;
            Csource[c] = 1.0;
        }
    std::vector<std::vector<double>> rows(ni, std::vector<double>(ni + 1, 0.0));
    for (int k = 0; k < ni; ++k) {
        rows[k][k] = 2.0;
        if (k > 0) rows[k][k - 1] = -1.0;
        if (k + 1 < ni) rows[k][k + 1] = -1.0;
        rows[k][ni] = 1.0;
    }
    const std::vector<double> exact = solveDense(rows);
    std::vector<double> gs(ni, 0.0);
    auto gsUpdate = [&](int k) {
        gs[k] = ((k > 0 ? gs[k - 1] : 0.0) + (k + 1 < ni ? gs[k + 1] : 0.0) + 1.0) / 2.0;
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int k = 0; k < ni; ++k) gsUpdate(k);
        for (int k = ni - 1; k >= 0; --k) gsUpdate(k);
    }
    coarsenSurfaceBlock();
    double mgError = 0.0, gsError = 0.0;
    for (int k = 0; k < ni; ++k) {
        for (int j = 2; j <= nj + 1; ++j)
            ASSERT_EQ(Cf[MultigridGrid::bottomCell(k + 2, j)], Cf[MultigridGrid::bottomCell(k + 2, 2)]);
        mgError = std::max(mgError, std::fabs(Cf[MultigridGrid::bottomCell(k + 2, 2)] - exact[k]));
        gsError = std::max(gsError, std::fabs(gs[k] - exact[k]));
    }
    EXPECT_LT(mgError, gsError);

    // Levels that solve the equations stay where they are: the pre-solver
    // (F 343 1) changes how fast the levels settle, never where.
    for (int k = 0; k < ni; ++k)
        for (int j = 2; j <= nj + 1; ++j) Cf[MultigridGrid::bottomCell(k + 2, j)] = exact[k];
    coarsenSurfaceBlock();
    for (int k = 0; k < ni; ++k)
        for (int j = 2; j <= nj + 1; ++j) EXPECT_NEAR(Cf[MultigridGrid::bottomCell(k + 2, j)], exact[k], 1e-12);

    // A dry i-line (no bed cells) takes 0 instead of dividing by zero.
    for (int j = 2; j <= nj + 1; ++j) zval[7][j][0] = 0.0;
    s.clear();
    coarsenSurfaceBlock();
    for (const double value : s.solution()) EXPECT_TRUE(std::isfinite(value));
}

namespace {

// A box grid of 6 x 4 columns with two cells in 1 m of water; the column
// arrays of the reference equation set by the test.
struct ReferenceBasin {
    CaseDir dir;
    BoxGrid grid{[] {
        BoxGridShape shape;
        shape.blocks = {BoxBlockShape{6, 4}};
        shape.cellsPerColumn = 2;
        shape.water = 1.0;
        return shape;
    }()};
    Borrow<int> bedcell{Cbedcell, static_cast<std::size_t>(MaxCeller)};
    Borrow<double> froude{BFroude, static_cast<std::size_t>(MaxCeller)};
    std::vector<double> callerCf = std::vector<double>(MaxCeller, -5.0);
    Borrow<double> cf{Cf, static_cast<std::size_t>(MaxCeller), -5.0};

    ReferenceBasin() {
        G26_2[1] = 1;
        F371 = 0;
        F64flag = 0;
        G6_4 = 1.0;
        for (int i = 2; i <= 7; ++i)
            for (int j = 2; j <= 5; ++j)
                for (int k = 1; k <= 2; ++k) {
                    const int c = grid.cell(i, j, k);
                    Cx[c] = i - 1.5;
                    Cy[c] = j - 1.5;
                    Cxvel[c] = Cyvel[c] = 0.0;
                    Pres[c] = 0.0;
                    bedcell.data()[c] = grid.bottomCell(i, j);
                }
    }
};

}  // namespace

// Still water with full relaxation: every wet point ends at the reference
// level, and the caller's Cf keeps its values.
TEST(SurfaceBlockReference, StillWaterTakesTheReferenceLevel) {
    ReferenceBasin b;
    assembleAndSolveSurfaceBlock(b.grid.topCell(7, 3), 1.25);
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 5; ++j) {
            EXPECT_DOUBLE_EQ(zval[i][j][znumber], 1.25) << i << " " << j;
            EXPECT_DOUBLE_EQ(zval[i][j][znumber + 1], 1.25) << i << " " << j;
        }
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Cf[c], -5.0) << c;
}

// A supercritical column is held at critical depth, the reference column at
// the level, and a point without a wet column keeps its level.
TEST(SurfaceBlockReference, SupercriticalColumnsHoldCriticalDepth) {
    ReferenceBasin b;
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 5; ++j) Cxvel[b.grid.topCell(i, j)] = 1.0;
    // Column (2, 2) runs at Froude number 1.5 in 1 m of water: its unit
    // discharge sqrt(g h) Fr h has the critical depth h Fr^(2/3).
    b.froude.data()[b.grid.bottomCell(2, 2)] = 1.5;
    const double critical = std::pow(1.5, 2.0 / 3.0);
    ASSERT_NEAR(critical, 1.3104, 1e-4);
    // Column (7, 5) is dry: its corner point keeps its level.
    zval[7][5][0] = 0.0;
    zval[7][5][znumber] = zval[7][5][znumber + 1] = 4.5;
    assembleAndSolveSurfaceBlock(b.grid.bottomCell(7, 2), 1.1);
    // Point (1, 1) sees only column (2, 2), point (7, 1) only column (7, 2).
    EXPECT_NEAR(zval[1][1][znumber], critical, 1e-6);
    EXPECT_DOUBLE_EQ(zval[7][1][znumber], 1.1);
    EXPECT_EQ(zval[7][5][znumber], 4.5);
    // The level is carried from the reference against the flow: the columns
    // upstream of the reference on its line keep it.
    EXPECT_NEAR(zval[4][1][znumber], 1.1, 1e-9);
}

// With F 371 the solved values of block 1's bed cells keep to their column's
// bound: the lowest change F371Level2 for the algorithms that solve changes,
// the lowest level F371Level for F 36 9; values above it are left as solved.
TEST(SurfaceBlockSolver, F371KeepsEveryColumnAtOrAboveItsBound) {
    for (const int f36 : {4, 9}) {
        LevelSystem s(6, 5);
        if (NoBedCells == 0) BedMake();
        ASSERT_GT(NoBedCells, 0);
        const std::vector<double> exact = s.direct();
        Borrow<double> level(F371Level, NoBedCells + 1), change(F371Level2, NoBedCells + 1);
        std::vector<double>& bound = f36 == 9 ? level.data() : change.data();
        std::vector<double>& other = f36 == 9 ? change.data() : level.data();
        const double middle = 0.5 * (*std::min_element(exact.begin(), exact.end()) +
                                     *std::max_element(exact.begin(), exact.end()));
        for (int b = 1; b <= NoBedCells; ++b) {
            bound[b] = middle;
            other[b] = 1e6;  // the bound of the other kind is not used
        }
        F371 = 1;
        F36 = f36;
        s.clear();
        solveSurfaceBlock(4);
        const std::vector<int> cells = s.cells();
        int raised = 0;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            EXPECT_GE(Cf[cells[k]], middle) << f36 << " " << cells[k];
            if (exact[k] > middle + 1e-3) {
                EXPECT_NEAR(Cf[cells[k]], exact[k], 1e-3) << f36 << " " << cells[k];
            }
            raised += exact[k] < middle - 1e-3;
        }
        EXPECT_GT(raised, 0);
        F371 = 0;
    }
}
