// The parallel solver family of F 164: every variant and the serial sweep of
// the other values converge to the direct solution of a random diagonally
// dominant system (first and second order, over the whole grid and over a
// part of it); the variants that promise it give the same bits for any
// F 206, the others the same bits run after run; the column-aligned
// partitions keep whole columns; and sweeps = 0 changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/solver/gauss_seidel.h"
#include "engine/solver/partitions.h"
#include "engine/solver/solver.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/dense_solve.h"

namespace {

using Field = std::vector<double>;

Field field(const double* a) { return Field(a, a + NoCells + 1); }
void setField(double* a, const Field& f) { std::copy(f.begin(), f.end(), a); }
bool sameBits(const Field& a, const Field& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

const int Variants[] = {25, 27, 28, 29, 30, 31, 32, 33};

// The neighbour numbers of cell c in the order of the coefficient arrays.
struct Neighbours {
    int first[6];
    int second[6];
};
Neighbours neighboursOf(int c) {
    const int* links[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
    Neighbours n{};
    for (int d = 0; d < 6; ++d) {
        n.first[d] = links[d][c];
        n.second[d] = n.first[d] > 0 ? links[d][n.first[d]] : 0;
    }
    return n;
}

// A 6 x 5 x 4 box: neighbour coefficients 1 towards every neighbour there is
// (second order: -0.1 towards every second neighbour as well), Cap the sum of
// their magnitudes + 0.1, sources and a starting field from a seeded random
// generator. The equation is that of k, so K 6 of equation 5 chooses the
// order.
struct RandomBox {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{6, 5}}, .cellsPerColumn = 4}};
    Field start;

    explicit RandomBox(bool second) {
        Equation = EquationK;
        if (second) {
            makeSecondNeighbourArrays();
            K6[EquationK] = 1;
        }
        std::mt19937 random(42);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        double* first[6] = {Cae, Caw, Can, Cas, Cat, Cab};
        double* far[6] = {Caee, Caww, Cann, Cass, Catt, Cabb};
        for (int c = 1; c <= NoCells; ++c) {
            const Neighbours n = neighboursOf(c);
            double sum = 0.0;
            for (int d = 0; d < 6; ++d) {
                first[d][c] = n.first[d] > 0 ? 1.0 : 0.0;
                sum += first[d][c];
                if (second) {
                    far[d][c] = n.second[d] > 0 ? -0.1 : 0.0;
                    sum += std::fabs(far[d][c]);
                }
            }
            Cap[c] = sum + 0.1;
            Csource[c] = value(random);
        }
        Cf = Ckinen;
        start.assign(NoCells + 1, 0.0);
        for (int c = 1; c <= NoCells; ++c) start[c] = value(random);
        setField(Cf, start);
    }

    // The solution of the equations of cells first..last by Gaussian
    // elimination with partial pivoting on the dense matrix, the cells
    // outside the range keeping their values in `outside`.
    Field direct(int first, int last, const Field& outside) const {
        const int n = last - first + 1;
        std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
        const double* coefficients[12] = {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb};
        const int terms = Caee && K6[EquationK] == 1 ? 12 : 6;
        for (int c = first; c <= last; ++c) {
            auto& row = a[c - first];
            row[c - first] = Cap[c];
            row[n] = Csource[c];
            const Neighbours nb = neighboursOf(c);
            for (int t = 0; t < terms; ++t) {
                const int other = t < 6 ? nb.first[t] : nb.second[t - 6];
                if (other <= 0) continue;
                if (other >= first && other <= last)
                    row[other - first] -= coefficients[t][c];
                else
                    row[n] += coefficients[t][c] * outside[other];
            }
        }
        const std::vector<double> y = solveDense(std::move(a));
        Field x = outside;
        for (int r = 0; r < n; ++r) x[first + r] = y[r];
        return x;
    }

    Field solve(int f164, int f206, int sweeps, int first = 1, int last = -1) {
        setField(Cf, start);
        F164 = f164;
        F206 = f206;
        solveParallel(first, last < 0 ? NoCells : last, sweeps);
        return field(Cf);
    }
};

double largestDifference(const Field& a, const Field& b) {
    double d = 0.0;
    for (size_t c = 1; c < a.size(); ++c) d = std::max(d, std::fabs(a[c] - b[c]));
    return d;
}

}  // namespace

// Every variant, on three threads, reaches the direct solution; over a part
// of the grid (whole columns) with the cells outside it held at their values
// and CfJacobi holding leftovers of another equation.
TEST(ParallelSolvers, EveryVariantReachesTheDirectSolution) {
    for (bool second : {false, true}) {
        RandomBox box(second);
        const Field whole = box.direct(1, NoCells, box.start);
        const int last = 15 * 4;  // the first 15 columns
        const Field part = box.direct(1, last, box.start);
        for (int f164 : Variants) {
            std::fill(CfJacobi, CfJacobi + NoCells + 1, 1e6);
            EXPECT_LT(largestDifference(box.solve(f164, 3, 1500), whole), 1e-10)
                << "F 164 = " << f164 << (second ? ", second order" : "");
            std::fill(CfJacobi, CfJacobi + NoCells + 1, 1e6);
            const Field partial = box.solve(f164, 3, 1500, 1, last);
            EXPECT_LT(largestDifference(partial, part), 1e-10)
                << "F 164 = " << f164 << (second ? ", second order" : "") << ", part of the grid";
            for (int c = last + 1; c <= NoCells; ++c) ASSERT_EQ(partial[c], box.start[c]) << "cell " << c;
        }
    }
    EXPECT_TRUE(CaseDir().lines("zidido").empty());
}

// The Jacobi pairs and the partition passes on whole columns do not depend on
// the thread or partition count; 32 always uses 16 partitions; F 206 = 0 and
// 1 are alike for every variant.
TEST(ParallelSolvers, ThreadCountDoesNotChangeTheBits) {
    for (bool second : {false, true}) {
        RandomBox box(second);
        const char* order = second ? ", second order" : ", first order";
        for (int f164 : {27, 29, 31, 32, 33}) {
            const Field one = box.solve(f164, 1, 3);
            for (int f206 : {2, 3, 8})
                EXPECT_TRUE(sameBits(box.solve(f164, f206, 3), one)) << "F 164 = " << f164 << ", F 206 = " << f206
                                                                      << order;
        }
        G50[8] = 1;  // one partition
        EXPECT_TRUE(sameBits(box.solve(31, 4, 3), box.solve(31, 1, 3))) << order;
        G50[8] = 0;
        for (int f164 : Variants)
            EXPECT_TRUE(sameBits(box.solve(f164, 0, 3), box.solve(f164, 1, 3))) << "F 164 = " << f164 << order;
    }
}

// The block sweeps read across the seams of the thread blocks what stood there
// at the start of the half pass: the same bits run after run.
TEST(ParallelSolvers, BlockSweepsRepeatTheirBits) {
    for (bool second : {false, true}) {
        RandomBox box(second);
        for (int f164 : {28, 30})
            for (int f206 : {2, 4, 7}) {
                const Field first = box.solve(f164, f206, 4);
                for (int run = 0; run < 20; ++run)
                    ASSERT_TRUE(sameBits(box.solve(f164, f206, 4), first))
                        << "F 164 = " << f164 << ", F 206 = " << f206 << ", run " << run;
            }
    }
}

// With sweeps = 0 only the preparation runs, with the multi-neighbour lists
// too; one sweep of the serial form with the lists is two Jacobi passes of
// the plain update (every list count 0).
TEST(ParallelSolvers, NoSweepsLeaveTheFieldAlone) {
    RandomBox box(false);
    for (int f164 : Variants)
        EXPECT_TRUE(sameBits(box.solve(f164, 4, 0), box.start)) << "F 164 = " << f164;

    makeMultiNeighbourLists();
    F137 = 1;
    EXPECT_TRUE(sameBits(box.solve(25, 4, 0), box.start)) << "with lists";
    const Field pair = box.solve(25, 4, 1);
    Field x = box.start;
    for (int pass = 0; pass < 2; ++pass) {
        Field y = x;
        for (int c = 1; c <= NoCells; ++c) {
            const Neighbours n = neighboursOf(c);
            const double* a[6] = {Cae, Caw, Can, Cas, Cat, Cab};
            double sum = Csource[c];
            for (int d = 0; d < 6; ++d) sum += a[d][c] * (n.first[d] > 0 ? x[n.first[d]] : 0.0);
            y[c] = sum / Cap[c];
        }
        x = y;
    }
    EXPECT_LT(largestDifference(pair, x), 1e-14);
    EXPECT_GT(largestDifference(pair, box.start), 0.1);
}

// --- Column-aligned partitions ---------------------------------------------------------

namespace {

// The partition of cell c in a table of `count` partitions; 0 outside.
int partitionOf(const Partitions& parts, int c) {
    for (int k = 1; k <= parts.count; ++k)
        if (!parts.range(k).empty() && c >= parts.range(k).first && c <= parts.range(k).last) return k;
    return 0;
}

}  // namespace

// Columns of 1 to 5 cells (and a dry one), numbered up from the bed: for
// every partition count and either cut, the partitions cover the range once,
// every partition ends on a column's top cell and no column is split.
TEST(ColumnPartitions, EndOnTopCellsAndSplitNoColumn) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{7, 5}}, .cellsPerColumn = 5});
    BoxColumns columns;
    columns.cells = [](int i, int j) { return (3 * i + j) % 6; };
    regenerateBoxColumns(grid, columns);
    ASSERT_GT(NoCells, 50);
    int first = 0;
    int bounds[PartitionCapacity + 1] = {};
    for (PartitionCut cut : {PartitionCut::EvenShare, PartitionCut::Fractional})
        for (int p = 1; p <= PartitionCapacity; ++p) {
            const Partitions parts = buildPartitions(1, NoCells, p, cut, first, bounds);
            const std::string what =
                "P = " + std::to_string(p) + (cut == PartitionCut::EvenShare ? "" : ", fractional");
            ASSERT_EQ(parts.count, p);
            EXPECT_EQ(first, 0) << what;
            EXPECT_EQ(bounds[p], NoCells) << what;
            for (int k = 1; k <= p; ++k) {
                const IndexRange r = parts.range(k);
                EXPECT_GE(r.last, r.first - 1) << what << ", partition " << k;
                if (!r.empty()) {
                    EXPECT_EQ(Ccellt[r.last], 0) << what << ", partition " << k << " ends inside a column";
                }
            }
            for (int c = 1; c <= NoCells; ++c) {
                ASSERT_NE(partitionOf(parts, c), 0) << what << ", cell " << c;
                if (Ccellb[c] > 0) {
                    EXPECT_EQ(partitionOf(parts, Ccellb[c]), partitionOf(parts, c)) << what << ", cell " << c;
                }
            }
        }
    EXPECT_TRUE(dir.lines("zidido").empty());
}

// A range shorter than the partition count, beginning with a column's bottom
// cell, puts everything in the last partition.
TEST(ColumnPartitions, ShortRangeFallsIntoTheLastPartition) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{2, 2}}, .cellsPerColumn = 3});
    int first = 0;
    int bounds[PartitionCapacity + 1] = {};
    const int bottom = grid.bottomCell(3, 2);
    const Partitions parts = buildPartitions(bottom, bottom + 2, 8, PartitionCut::EvenShare, first, bounds);
    for (int k = 1; k < 8; ++k) EXPECT_TRUE(parts.range(k).empty()) << "partition " << k;
    EXPECT_EQ(parts.range(8).first, bottom);
    EXPECT_EQ(parts.range(8).last, bottom + 2);
}

// More threads than a table holds: 32 partitions, said once in "zidido", and
// on whole columns the same bits as any other count.
TEST(ParallelSolvers, PartitionCountIsCappedAtTheTable) {
    RandomBox box(false);
    const Field eight = box.solve(31, 8, 3);
    EXPECT_TRUE(sameBits(box.solve(31, 40, 3), eight));
    EXPECT_EQ(PartitionBounds[32], NoCells);
    EXPECT_TRUE(sameBits(box.solve(33, 40, 3), eight));
    EXPECT_EQ(box.dir.lines("zidido"),
              std::vector<std::string>{"40 partitions asked for by F 206 do not fit the column-aligned solvers, "
                                       "which hold 32; 32 are used"});
}

// Columns longer than the grid levels (here every column of the box chained
// into one): the alignment cannot reach a top cell, so the solver runs on one
// partition, says so once, and gives the bits of one thread.
TEST(ParallelSolvers, SplitColumnsRunOnOnePartition) {
    RandomBox box(false);
    for (int c = 1; c <= NoCells; ++c) {
        Ccellt[c] = c < NoCells ? c + 1 : 0;
        Ccellb[c] = c - 1;
    }
    const Field one = box.solve(31, 1, 3);
    EXPECT_TRUE(sameBits(box.solve(31, 4, 3), one));
    for (int k = 1; k < 4; ++k) EXPECT_EQ(PartitionBounds[k], 0) << "partition " << k << " is empty";
    EXPECT_EQ(PartitionBounds[4], NoCells);
    EXPECT_TRUE(sameBits(box.solve(32, 4, 3), one));
    EXPECT_EQ(box.dir.lines("zidido").size(), 1u);
}
