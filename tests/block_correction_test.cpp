// The block correction: the exact linear profile of one-dimensional diffusion
// along j in one call, the line sums it zeroes, a satisfied field left alone,
// two blocks chained along j against one block spanning both, chains longer
// than the line scratch, the cases it leaves alone, and a channel computed
// with it against one computed without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/sloped_channel.h"

namespace {

using Field = std::vector<double>;

Field field(const double* a) { return Field(a, a + NoCells + 1); }
bool sameBits(const Field& a, const Field& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool fixed(int c) { return Cap[c] >= 1e15; }

void fix(int c, double value) {
    Cap[c] = 1e20;
    Csource[c] = 1e20 * value;
    Cf[c] = value;
}

// Side coefficients from `coefficient(c, side)` (sides e, w, n, s, t, b) where
// the neighbour exists, 0 elsewhere; Cap their sum plus `extra`.
void setCoefficients(const std::function<double(int, int)>& coefficient, double extra = 0.0) {
    double* a[6] = {Cae, Caw, Can, Cas, Cat, Cab};
    const int* n[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
    for (int c = 1; c <= NoCells; ++c) {
        double sum = 0.0;
        for (int d = 0; d < 6; ++d) {
            a[d][c] = n[d][c] > 0 ? coefficient(c, d) : 0.0;
            sum += a[d][c];
        }
        Cap[c] = sum + extra;
    }
}

double residual(int c) {
    auto x = [](int nb) { return nb > 0 ? Cf[nb] : 0.0; };
    return Csource[c] - Cap[c] * Cf[c] + Cae[c] * x(Ccelle[c]) + Caw[c] * x(Ccellw[c]) + Can[c] * x(Ccelln[c]) +
           Cas[c] * x(Ccells[c]) + Cat[c] * x(Ccellt[c]) + Cab[c] * x(Ccellb[c]);
}

// The residual summed over the free cells of the columns (i, j) that `take`
// accepts, in block b.
double lineResidual(const BoxGrid& grid, int b, const std::function<bool(int i, int j)>& take) {
    double sum = 0.0;
    for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
        for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j)
            if (take(i, j))
                for (int k = 1; k <= grid.shape().cellsPerColumn; ++k)
                    if (!fixed(grid.cell(i, j, k))) sum += residual(grid.cell(i, j, k));
    return sum;
}

// A random system: positive side coefficients, Cap 10 % above their sum,
// sources and a field from a seeded generator, two cells held fixed.
void randomSystem(const BoxGrid& grid, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(0.1, 1.0);
    setCoefficients([&](int, int) { return value(random); });
    Cf = Ckinen;
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] *= 1.1;
        Csource[c] = value(random);
        Cf[c] = value(random);
    }
    fix(grid.cell(Blocks[1].ilast, Blocks[1].jfirst, 1), 0.3);
    fix(grid.topCell(Blocks[1].ilast, Blocks[1].jlast), 0.7);
}

// The change of Cf is the same for every free cell of a column; a fixed cell
// follows it only by the share its own equation ties it to the cells above
// and below it, (Cab + Cat) / Cap.
void expectColumnsMovedAsOne(const BoxGrid& grid, const Field& before) {
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j) {
                int free = 0;
                for (int k = 1; k <= grid.shape().cellsPerColumn && free == 0; ++k)
                    if (!fixed(grid.cell(i, j, k))) free = grid.cell(i, j, k);
                ASSERT_NE(free, 0);
                const double moved = Cf[free] - before[free];
                for (int k = 1; k <= grid.shape().cellsPerColumn; ++k) {
                    const int c = grid.cell(i, j, k);
                    const double share = fixed(c) ? (Cab[c] + Cat[c]) / Cap[c] : 1.0;
                    EXPECT_NEAR(Cf[c] - before[c], share * moved, 1e-12) << "column " << i << ", " << j << ", level " << k;
                }
            }
}

}  // namespace

// Diffusion along j only matters: coefficients equal across i and k, the
// first and last cross-sections held at 2 and 8, every other cell at 0. The
// discrete solution is linear in j, and one call gives it, with either F 98.
TEST(BlockCorrection, GivesTheLinearProfileOfDiffusionAlongJ) {
    for (int f98 : {0, 1}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{3, 6}}, .cellsPerColumn = 2});
        const double side[6] = {0.7, 0.7, 2.0, 2.0, 0.4, 0.4};
        setCoefficients([&](int, int d) { return side[d]; });
        Cf = Ckinen;
        const GridBlock& block = Blocks[1];
        for (int c = 1; c <= NoCells; ++c) {
            Csource[c] = 0.0;
            Cf[c] = 0.0;
        }
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int k = 1; k <= 2; ++k) {
                fix(grid.cell(i, block.jfirst, k), 2.0);
                fix(grid.cell(i, block.jlast, k), 8.0);
            }
        F98 = f98;
        Equation = EquationK;
        applyBlockCorrection();
        const double steps = block.jlast - block.jfirst;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                for (int k = 1; k <= 2; ++k)
                    EXPECT_NEAR(Cf[grid.cell(i, j, k)], 2.0 + 6.0 * (j - block.jfirst) / steps, 1e-12)
                        << "F 98 = " << f98 << ", column " << i << ", " << j << ", level " << k;
    }
}

// Along j: in a block one column wide the call leaves every j-line (here a
// column) with a zero residual sum, the single i-line finding nothing left.
// Along i: in a wider block every i-line's residual sum is zero after the
// call. Either way the free cells of each column move as one, a fixed cell by
// the share its own equation ties it to them.
TEST(BlockCorrection, ZeroesTheResidualSumOfEveryLine) {
    {
        CaseDir dir;
        BoxGrid grid({.blocks = {{1, 6}}, .cellsPerColumn = 3});
        randomSystem(grid, 3);
        const Field before = field(Cf);
        applyBlockCorrection();
        for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j)
            EXPECT_NEAR(lineResidual(grid, 1, [j](int, int jj) { return jj == j; }), 0.0, 1e-12) << "j-line " << j;
        expectColumnsMovedAsOne(grid, before);
    }
    for (int f98 : {0, 1}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{5, 4}}, .cellsPerColumn = 3});
        randomSystem(grid, 5);
        F98 = f98;
        double before = 0.0;
        for (int i = Blocks[1].ifirst; i <= Blocks[1].ilast; ++i)
            before += std::fabs(lineResidual(grid, 1, [i](int ii, int) { return ii == i; }));
        ASSERT_GT(before, 1.0);
        const Field start = field(Cf);
        applyBlockCorrection();
        for (int i = Blocks[1].ifirst; i <= Blocks[1].ilast; ++i)
            EXPECT_NEAR(lineResidual(grid, 1, [i](int ii, int) { return ii == i; }), 0.0, 1e-12)
                << "F 98 = " << f98 << ", i-line " << i;
        expectColumnsMovedAsOne(grid, start);
    }
}

// The water-surface condition of a pressure correction holds every top cell
// at a third of the cell below it (Cap 1e20, Cab a third of that). The call
// leaves each top cell on its own equation and every i-line of free cells
// with a zero residual sum, with either F 98. Moving the top cells with their
// columns, it left out the level the condition gives the lines: the line
// corrections came out far too large and the top cells off their equation.
TEST(BlockCorrection, TopCellsHeldByTheSurfaceConditionKeepTheirEquation) {
    for (int f98 : {0, 1}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{5, 4}}, .cellsPerColumn = 4});
        randomSystem(grid, 41);
        const GridBlock& block = Blocks[1];
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int t = grid.topCell(i, j), below = grid.cell(i, j, 3);
                Cap[t] = 1e20;
                Cab[t] = 1e20 / 3.0;
                Csource[t] = 0.0;
                Cf[t] = Cf[below] / 3.0;
            }
        F98 = f98;
        applyBlockCorrection();
        for (int i = block.ifirst; i <= block.ilast; ++i) {
            EXPECT_NEAR(lineResidual(grid, 1, [i](int ii, int) { return ii == i; }), 0.0, 1e-12)
                << "F 98 = " << f98 << ", i-line " << i;
            for (int j = block.jfirst; j <= block.jlast; ++j)
                EXPECT_NEAR(Cf[grid.topCell(i, j)], Cf[grid.cell(i, j, 3)] / 3.0, 1e-12)
                    << "F 98 = " << f98 << ", column " << i << ", " << j;
        }
    }
}

// A uniform field that satisfies every equation (coefficients that are
// multiples of 1/4, so that every sum is exact) gives every line a residual
// of 0 and stays as it is, bit for bit, fixed cells and two blocks included.
TEST(BlockCorrection, LeavesASatisfiedFieldAlone) {
    for (int f98 : {0, 1}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{4, 3}, {4, 2}}, .cellsPerColumn = 3});
        std::mt19937 random(11);
        std::uniform_int_distribution<int> quarter(1, 8);
        setCoefficients([&](int, int) { return 0.25 * quarter(random); });
        Cf = Ckinen;
        for (int c = 1; c <= NoCells; ++c) {
            Csource[c] = 0.0;
            Cf[c] = 1.5;
        }
        fix(grid.cell(3, 3, 2), 1.5);
        const Field before = field(Cf);
        F98 = f98;
        applyBlockCorrection();
        EXPECT_TRUE(sameBits(field(Cf), before)) << "F 98 = " << f98;
    }
}

// The lines of a block are summed and corrected in chunks of lines on F 206
// threads: the result is the serial one bit for bit, also with more threads
// than lines and with a thread count that does not divide them; a caller that
// tells whether a cell is held (as the pressure step does after looking at
// the finished coefficients) gets the same bits.
TEST(BlockCorrection, ThreadsGiveTheSerialBits) {
    Field serial;
    for (int threads : {0, 1, 3, 8, 32})
        for (bool told : {false, true}) {
            CaseDir dir;
            BoxGrid grid({.blocks = {{9, 7}, {5, 4}}, .cellsPerColumn = 4});
            randomSystem(grid, 17);
            bool held = false;
            for (int c = 1; c <= NoCells; ++c) held = held || fixed(c);
            ASSERT_TRUE(held);
            F98 = 0;
            F206 = threads;
            Equation = EquationPressure;
            applyBlockCorrection(told ? &held : nullptr);
            F206 = 0;
            if (threads == 0 && !told) {
                serial = field(Cf);
                continue;
            }
            EXPECT_TRUE(sameBits(field(Cf), serial)) << threads << " threads" << (told ? ", told" : "");
        }
}

namespace {

// The held cells of randomSystem on equations of their own like the others.
void releaseHeldCells() {
    for (int c = 1; c <= NoCells; ++c)
        if (fixed(c)) {
            Cap[c] = 1.1 * (Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c]);
            Csource[c] = 0.5;
        }
}

}  // namespace

// Without a held cell the lines are taken from what the correction keeps of
// the grid between calls. On one block and on two blocks, serially and on
// threads: after the call every i-line's residual sum is zero and every
// column moved as one; a second call on the same grid (the kept lines) gives
// the bits of a first call on a grid built anew; threads give the serial
// bits.
TEST(BlockCorrection, KeptLinesWithoutHeldCells) {
    const std::vector<BoxBlockShape> shapes[] = {{{6, 5}}, {{5, 4}, {5, 3}}};
    for (const auto& blocks : shapes) {
        Field firstCall;
        for (int threads : {0, 3, 4, 32}) {
            CaseDir dir;
            BoxGrid grid({.blocks = blocks, .cellsPerColumn = 3});
            auto freeSystem = [&](unsigned seed) {
                randomSystem(grid, seed);
                releaseHeldCells();
            };
            F98 = 0;
            F206 = threads;
            Equation = EquationPressure;
            freeSystem(7);
            applyBlockCorrection();
            freeSystem(29);
            const Field start = field(Cf);
            applyBlockCorrection();
            F206 = 0;
            const std::string what = std::to_string(blocks.size()) + " block(s), " + std::to_string(threads) + " threads";
            for (int b = 1; b <= NoBlocks; ++b)
                for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
                    EXPECT_NEAR(lineResidual(grid, b, [i](int ii, int) { return ii == i; }), 0.0, 1e-12)
                        << what << ", block " << b << ", i-line " << i;
            expectColumnsMovedAsOne(grid, start);
            // The same system on a grid built anew, corrected once.
            CaseDir fresh;
            BoxGrid again({.blocks = blocks, .cellsPerColumn = 3});
            F206 = threads;
            randomSystem(again, 29);
            releaseHeldCells();
            std::copy(start.begin(), start.end(), Cf);
            const bool noneHeld = false;  // told, as the pressure step tells it
            applyBlockCorrection(&noneHeld);
            F206 = 0;
            const Field once = field(Cf);
            if (threads == 0) firstCall = once;
            EXPECT_TRUE(sameBits(once, firstCall)) << what << ": threads against one thread";
        }
    }
}

namespace {

// A random system on `grid` whose coefficients, sources and starting values
// depend only on the position (i, n, k) of a cell, n counting the j columns
// of all blocks one after the other; the result by position.
using ByPosition = std::vector<double>;

ByPosition chainedResult(const BoxGrid& grid, int f98) {
    const int nk = grid.shape().cellsPerColumn;
    auto position = [&](int b, int i, int j, int k) {
        int n = j - Blocks[b].jfirst;
        for (int p = 1; p < b; ++p) n += Blocks[p].jlast - Blocks[p].jfirst + 1;
        return ((i - 2) * 16 + n) * nk + k - 1;
    };
    std::vector<int> cellAt(16 * 16 * nk, 0);
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j)
                for (int k = 1; k <= nk; ++k) cellAt[position(b, i, j, k)] = grid.cell(i, j, k);
    std::vector<double> values(cellAt.size() * 9);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> value(0.1, 1.0);
    for (double& v : values) v = value(random);
    double* a[6] = {Cae, Caw, Can, Cas, Cat, Cab};
    const int* n[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
    Cf = Ckinen;
    for (size_t p = 0; p < cellAt.size(); ++p) {
        const int c = cellAt[p];
        if (c == 0) continue;
        double sum = 0.0;
        for (int d = 0; d < 6; ++d) {
            a[d][c] = n[d][c] > 0 ? values[9 * p + d] : 0.0;
            sum += a[d][c];
        }
        Cap[c] = 1.1 * sum;
        Csource[c] = values[9 * p + 6];
        Cf[c] = values[9 * p + 7];
        if (values[9 * p + 8] > 0.95) fix(c, 0.5);
    }
    F98 = f98;
    applyBlockCorrection();
    ByPosition result(cellAt.size(), 0.0);
    for (size_t p = 0; p < cellAt.size(); ++p)
        if (cellAt[p]) result[p] = Cf[cellAt[p]];
    return result;
}

}  // namespace

// Two blocks, the cells of one's last j-line linked to those of the other's
// first, chained with F 98 = 1, are corrected as one block spanning both.
TEST(BlockCorrection, ChainedBlocksActAsOneBlock) {
    ByPosition joined;
    {
        CaseDir dir;
        BoxGrid grid({.blocks = {{4, 3}, {4, 2}}, .cellsPerColumn = 2});
        for (int i = 2; i <= 5; ++i)
            for (int k = 1; k <= 2; ++k) {
                const int below = grid.cell(i, Blocks[1].jlast, k), above = grid.cell(i, Blocks[2].jfirst, k);
                Ccelln[below] = above;
                Ccells[above] = below;
            }
        joined = chainedResult(grid, 1);
    }
    for (int f98 : {0, 1}) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{4, 5}}, .cellsPerColumn = 2});
        const ByPosition one = chainedResult(grid, f98);
        for (size_t p = 0; p < one.size(); ++p)
            EXPECT_NEAR(joined[p], one[p], 1e-12) << "F 98 = " << f98 << ", position " << p;
    }
}

// Three blocks side by side along i, each over the same j-lines: chained, their
// j-lines outnumber the entries of TdmaP and TdmaQ. Nothing is written past
// them, and the gathered i-lines still end with zero residual sums.
TEST(BlockCorrection, ChainLongerThanTheLineScratchStaysInside) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{6, 5}}, .cellsPerColumn = 2});
    const GridBlock whole = Blocks[1];
    for (int b = 1; b <= 3; ++b) {
        Blocks[b] = whole;
        Blocks[b].ifirst = 2 * b;
        Blocks[b].ilast = 2 * b + 1;
    }
    NoBlocks = 3;
    randomSystem(grid, 29);
    const int capacity = std::max({G1, G1_2, znumber}) + 2;
    ASSERT_LT(capacity, 3 * 5 + 1);
    std::vector<double> p(capacity + 8, -7.0), q(capacity + 8, -7.0);
    TdmaP = p.data();
    TdmaQ = q.data();
    F98 = 1;
    applyBlockCorrection();
    for (int e = capacity; e < capacity + 8; ++e) {
        EXPECT_EQ(p[e], -7.0) << "TdmaP[" << e << "]";
        EXPECT_EQ(q[e], -7.0) << "TdmaQ[" << e << "]";
    }
    for (int i = 2; i <= 7; ++i) {
        const int b = (i - 2) / 2 + 1;
        EXPECT_NEAR(lineResidual(grid, b, [i](int ii, int) { return ii == i; }), 0.0, 1e-12) << "i-line " << i;
    }
}

// A second-order equation with its second-neighbour arrays, the
// multi-neighbour lists (F 137) and an F 98 other than 0 and 1 leave Cf alone.
TEST(BlockCorrection, ChangesNothingWhereItDoesNotApply) {
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {{"K 6 = 1", [] {
                               makeSecondNeighbourArrays();
                               K6[EquationK] = 1;
                           }},
                          {"F 137 = 1", [] { F137 = 1; }},
                          {"F 98 = 2", [] { F98 = 2; }}};
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid({.blocks = {{4, 3}}, .cellsPerColumn = 2});
        randomSystem(grid, 31);
        Equation = EquationK;
        const Field before = field(Cf);
        k.set();
        applyBlockCorrection();
        EXPECT_TRUE(sameBits(field(Cf), before)) << k.what;
    }
}

// The block correction of the pressure correction before every solve (K 5 = 1)
// changes the path of the iteration, not where it ends: a small variant of
// the example channel (sloping rough bed, k-epsilon, free surface) converges
// to the flow it reaches without it.
TEST(BlockCorrection, PressureCorrectionWithItConvergesToTheSameFlow) {
    auto converged = [](const std::string& k5) {
        CaseDir dir;
        writeSlopedChannel(dir, smallConvergingChannel(k5));
        runGridAndWaterFlow();
        EXPECT_TRUE(dir.read("zidido").find("Solution converged") != std::string::npos) << dir.read("zidido");
        return field(Cxvel);
    };
    const Field without = converged("");
    const Field with = converged("K 5 0 0 0 1 0 0\n");
    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(sameBits(with, without)) << "the correction ran";
    double largest = 0.0;
    for (double u : without) largest = std::max(largest, std::fabs(u));
    double worst = 0.0;
    for (size_t c = 1; c < with.size(); ++c) {
        worst = std::max(worst, std::fabs(with[c] - without[c]) / largest);
        EXPECT_NEAR(with[c], without[c], 1e-4 * largest) << "cell " << c;
    }
    std::printf("largest U %.4f m/s, largest difference %.3g of it\n", largest, worst);
}
