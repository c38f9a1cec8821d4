// The bed changes of F 255 1, 3, 4 and 5: the grid points take the volume of
// the column changes, follow the mean of their columns or the layer stacks,
// and every F 99 steps the grid is regenerated on the new bed.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/sediment/layer_transfer.h"
#include "engine/sediment/sediment.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"
#include "tests/support/bed_point_volume.h"
#include "tests/support/case_dir.h"
#include "tests/support/generated_bed_case.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/sediment_bed.h"

namespace {

// A box of 4 x 3 columns (i 2..5, j 2..4) of 2 m x 1.5 m, bed 0, with two
// layers of 0.5 m in every bed column (T = 1 m) over a flat non-erodible
// level, in its own case directory; a step without regeneration.
struct LayerCase {
    static SedimentBedShape shape(int layers) {
        SedimentBedShape s;
        s.grid.dx = 2.0;
        s.grid.dy = 1.5;
        s.grid.water = 3.0;
        s.layers = layers;
        s.layerThickness = 0.5;
        return s;
    }
    explicit LayerCase(double nonErodible = -10.0, int layers = 2) : bed(shape(layers)) {
        double bytes = 0;
        BstartLevel = nullptr;
        if (!allocateArray(UnstructuredArray<double>(bedColumnCapacity()), BstartLevel, bytes))
            throw std::runtime_error("no start levels");
        setPlane(3, nonErodible);
        Iter = 2;
        F99 = 1000;
    }
    static void setPlane(int plane, double value) {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) koominLevel[plane][i][j] = value;
    }
    static void setBedmove(double d) {
        for (int b = 1; b <= NoBedCells; ++b) Bedmove[b] = d;
    }
    static const GridBlock& block() { return Blocks[1]; }
    // Every grid point of the block: (i, j) with i ifirst-1..ilast, j jfirst-1..jlast.
    template <class Body>
    static void forPoints(Body&& body) {
        for (int i = block().ifirst - 1; i <= block().ilast; ++i)
            for (int j = block().jfirst - 1; j <= block().jlast; ++j) body(i, j);
    }
    CaseDir dir;
    SedimentBed bed;
};

}  // namespace

// ---------------------------------------------------------------------------
// F 255 1: each column spread over its corners

TEST(BedChangeSpread, EachColumnPlacesItsVolumeOnce) {
    // T = 1 m of layers: a deposition, a strong and a mild erosion, and an
    // erosion of exactly 0.9 T, which must be placed like any other (once).
    for (double dz : {0.01, -0.95, -0.5, -0.9}) {
        SCOPED_TRACE("dz = " + std::to_string(dz));
        LayerCase c;
        const int b = pointbed[3][3];
        Bedmove[b] = dz;
        bedchange1();
        const double area = ColumnArea[3][3];
        EXPECT_NEAR(movedBedVolume(), dz * area, 1e-12);
        // An interior column: every corner area is four columns, so each
        // corner takes a quarter of the change.
        EXPECT_NEAR(zval[3][3][1], dz / 4, 1e-15);
        EXPECT_EQ(BedMoveDefAbs, 0.0);
    }
}

TEST(BedChangeSpread, EveryColumnOfTheBlockIsPlaced) {
    LayerCase c;
    double expected = 0.0;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) {
            const double dz = 0.3 * ((i * 7 + j * 3) % 5 - 2) + 0.03;  // -0.57 .. 0.63
            Bedmove[pointbed[i][j]] = dz;
            expected += dz * ColumnArea[i][j];
        }
    bedchange1();
    EXPECT_NEAR(movedBedVolume(), expected, 1e-12);
}

// ---------------------------------------------------------------------------
// F 255 3: each point by the mean of its columns

TEST(BedChangeColumnMean, AUniformChangeMovesEveryPointByIt) {
    for (double d : {0.02, -0.03}) {
        SCOPED_TRACE("d = " + std::to_string(d));
        LayerCase c;
        LayerCase::setBedmove(d);
        bedchange3();
        LayerCase::forPoints([&](int i, int j) {
            EXPECT_NEAR(zval[i][j][1], d, 1e-15) << i << "," << j;
            EXPECT_NEAR(koominLevel[1][i][j], d, 1e-15) << i << "," << j;
        });
    }
}

// Each column shares its volume change out over its four corners: a point
// rises by the mean of the columns it belongs to, weighted by their areas,
// and the bed volume over the columns changes by what they booked. Edge
// points took the columns inside in place of those outside, and the bed
// moved otherwise than booked.
TEST(BedChangeColumnMean, PointsShareTheirColumnsVolumeAndKeepIt) {
    LayerCase c;
    auto d = [](int i, int j) { return 0.01 * i + 0.001 * j; };
    double booked = 0.0;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) {
            const int b = pointbed[i][j];
            Bedmove[b] = d(i, j);
            booked += Barea[b] * d(i, j);
        }
    bedchange3();
    // Interior point (3, 3): columns (3, 3), (4, 3), (3, 4), (4, 4).
    EXPECT_NEAR(zval[3][3][1], (d(3, 3) + d(4, 3) + d(3, 4) + d(4, 4)) / 4, 1e-15);
    // West edge point (1, 3): its own columns (2, 3), (2, 4) alone.
    EXPECT_NEAR(zval[1][3][1], (d(2, 3) + d(2, 4)) / 2, 1e-15);
    // North edge point (4, 4): (4, 4) and (5, 4).
    EXPECT_NEAR(zval[4][4][1], (d(4, 4) + d(5, 4)) / 2, 1e-15);
    // Corner point (1, 1): column (2, 2) alone.
    EXPECT_NEAR(zval[1][1][1], d(2, 2), 1e-15);
    double moved = 0.0;
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j)
            moved += Barea[pointbed[i][j]] *
                     0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
    EXPECT_NEAR(moved, booked, 1e-14);
}

TEST(BedChangeColumnMean, ErosionStopsAtTheNonErodibleLevel) {
    LayerCase c(-0.01);
    LayerCase::setBedmove(-0.05);
    bedchange3();
    LayerCase::forPoints([](int i, int j) {
        EXPECT_DOUBLE_EQ(zval[i][j][1], -0.01) << i << "," << j;
        // The accumulated movement holds only what was removed.
        EXPECT_DOUBLE_EQ(koominLevel[1][i][j], -0.01) << i << "," << j;
    });
}

TEST(BedChangeColumnMean, APointWithoutColumnsStaysPut) {
    LayerCase c;
    LayerCase::setBedmove(0.02);
    for (int i = 3; i <= 4; ++i)
        for (int j = 3; j <= 4; ++j) zval[i][j][0] = 0.0;  // dry columns around (3, 3)
    bedchange3();
    EXPECT_EQ(zval[3][3][1], 0.0);
    EXPECT_EQ(koominLevel[1][3][3], 0.0);
    EXPECT_NEAR(zval[2][2][1], 0.02, 1e-15);
}

TEST(BedChangeColumnMean, NestedColumnsCarryTheirBedToTheParentPoints) {
    LayerCase c;
    std::vector<int> parents(static_cast<size_t>(bedColumnCapacity()) + 1, 0);
    Bparent = parents.data();
    NoListedCells = 2;
    const int child = pointbed[2][2], parent = pointbed[5][4];
    Bparent[child] = parent;
    LayerCase::setBedmove(0.0);
    Bedmove[child] = 0.04;
    bedchange3();
    // The child's corner (2, 2) moved by a quarter of 0.04; the parent's
    // corner point (5, 4) takes that level and movement.
    EXPECT_NEAR(zval[2][2][1], 0.01, 1e-15);
    EXPECT_EQ(zval[5][4][1], zval[2][2][1]);
    EXPECT_EQ(koominLevel[1][5][4], koominLevel[1][2][2]);
    Bparent = nullptr;
}

TEST(BedChangeDeathTest, AChangeThatIsNotANumberEndsTheRun) {
    for (int algorithm : {1, 3}) {
        SCOPED_TRACE(algorithm);
        LayerCase c;
        Bedmove[pointbed[4][3]] = std::nan("");
        EXPECT_EXIT(algorithm == 1 ? bedchange1() : bedchange3(), testing::ExitedWithCode(shellExitCode(-4)), "");
        const auto lines = c.dir.lines("zidido");
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("Error in bedchange" + std::to_string(algorithm) + ": Bedmove: ", 0), 0u)
            << lines[0];
    }
}

// ---------------------------------------------------------------------------
// F 255 4: the bed rebuilt from the layer stacks

TEST(BedChangeFromLayers, TheFirstStepSetsTheBedToTheStacksWithoutCountingIt) {
    const double n = -2.0, T = 1.0;
    LayerCase c(n);
    bedchange4(0);
    // The grid at 0 stands 1 m above its stacks (n + T): every point, the
    // edge rows too, goes down to them, and the bed volume with them.
    LayerCase::forPoints([&](int i, int j) {
        EXPECT_NEAR(zval[i][j][1], n + T, 1e-12) << i << "," << j;
        EXPECT_EQ(koominLevel[1][i][j], 0.0) << i << "," << j;
    });

    // The next step: every stack grows by 0.02 and says so in Bedmove; every
    // point, interior and edge, moves by it and counts it.
    Iter = 3;
    for (int b = 1; b <= NoBedCells; ++b) BSedDistrib[1][0][b] += 0.02;
    LayerCase::setBedmove(0.02);
    const std::vector<std::vector<double>> before = [] {
        std::vector<std::vector<double>> z(G1 + 2, std::vector<double>(G1_2 + 2));
        LayerCase::forPoints([&](int i, int j) { z[i][j] = zval[i][j][1]; });
        return z;
    }();
    bedchange4(1);
    LayerCase::forPoints([&](int i, int j) {
        EXPECT_NEAR(zval[i][j][1] - before[i][j], 0.02, 1e-12) << i << "," << j;
        EXPECT_NEAR(koominLevel[1][i][j], 0.02, 1e-12) << i << "," << j;
    });
}

// A bar along the north wall: its wall points stand 0.4 m above the rest and
// every stack holds what its column's corners say. The grid agrees with the
// stacks and keeps its shape (the plain mean of the stacks at the inner
// points, the edges left alone, lifted the inner points beside the bar by
// 0.1 m and made sand); a wall column's stack that grows by 0.1 m adds its
// area times 0.1 m to the bed volume, no more.
TEST(BedChangeFromLayers, ABarAtTheWallKeepsItsShapeAndTheBedItsVolume) {
    LayerCase c(-2.0);
    const GridBlock& block = LayerCase::block();
    LayerCase::forPoints([&](int i, int j) {
        zval[i][j][1] = -1.0 + (j == block.jlast && i >= 3 && i <= 4 ? 0.4 : 0.0);
    });
    auto cornerMean = [](int i, int j) {
        return 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
    };
    auto bedVolume = [&] {
        double v = 0.0;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) v += ColumnArea[i][j] * cornerMean(i, j);
        return v;
    };
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) BSedDistrib[0][0][pointbed[i][j]] += cornerMean(i, j) + 1.0;
    std::vector<double> before;
    LayerCase::forPoints([&](int i, int j) { before.push_back(zval[i][j][1]); });
    const double volume = bedVolume();
    bedchange4(0);
    size_t k = 0;
    LayerCase::forPoints([&](int i, int j) { EXPECT_NEAR(zval[i][j][1], before[k++], 1e-12) << i << "," << j; });

    const int wallColumn = pointbed[4][block.jlast];
    BSedDistrib[1][0][wallColumn] += 0.1;
    bedchange4(1);
    EXPECT_NEAR(bedVolume(), volume + 0.1 * Barea[wallColumn], 1e-12);
}

// Stacks that part column by column (every other one 2 cm higher, the rest
// 2 cm lower) make a pattern no point move can show: the grid takes their
// volume and then stands still while the stacks do. Moved by the difference
// between stacks and grid in every step, the corner and edge points went on
// moving by the same amount again each step. A change common to every stack
// moves every point, the edges too, by exactly that change.
TEST(BedChangeFromLayers, TheGridFollowsTheStacksChangesAndStandsStillWhenTheyStop) {
    LayerCase c(-2.0);
    const GridBlock& block = LayerCase::block();
    auto bedVolume = [&] {
        double v = 0.0;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                v += ColumnArea[i][j] * 0.25 *
                     (zval[i][j][1] + zval[i - 1][j][1] + zval[i - 1][j - 1][1] + zval[i][j - 1][1]);
        return v;
    };
    auto points = [] {
        std::vector<double> z;
        LayerCase::forPoints([&](int i, int j) { z.push_back(zval[i][j][1]); });
        return z;
    };
    Iter = 2;
    bedchange4(0);
    const double start = bedVolume();
    double added = 0.0;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int b = pointbed[i][j];
            const double d = (i + j) % 2 ? 0.02 : -0.02;
            BSedDistrib[1][0][b] += d;
            added += d * Barea[b];
        }
    Iter = 3;
    bedchange4(1);
    EXPECT_NEAR(bedVolume(), start + added, 1e-12);
    const std::vector<double> parted = points();
    for (int step = 4; step <= 10; ++step) {
        Iter = step;
        bedchange4(1);
    }
    const std::vector<double> later = points();
    for (size_t k = 0; k < later.size(); ++k) EXPECT_NEAR(later[k], parted[k], 1e-12) << "point " << k;

    for (int b = 1; b <= NoBedCells; ++b) BSedDistrib[0][0][b] -= 0.4;
    Iter = 11;
    bedchange4(1);
    const std::vector<double> lowered = points();
    for (size_t k = 0; k < lowered.size(); ++k) EXPECT_NEAR(lowered[k], later[k] - 0.4, 1e-12) << "point " << k;
}

TEST(BedChangeFromLayers, AnInteriorPointTakesTheMeanOfItsColumnsStacks) {
    LayerCase c(-2.0);
    BSedDistrib[1][0][pointbed[3][3]] += 0.4;  // one column 0.4 m thicker
    koominLevel[3][3][3] = -1.6;               // and one corner of it higher
    bedchange4(1);
    // Columns (3, 3), (4, 3), (3, 4), (4, 4) around point (3, 3); the raised
    // corner is in all four, a quarter of 0.4 each, and the thick column adds
    // 0.4 to one of them.
    const double expected = -2.0 + 1.0 + 0.1 + 0.4 / 4;
    EXPECT_NEAR(zval[3][3][1], expected, 1e-12);
    EXPECT_NEAR(koominLevel[1][3][3], expected, 1e-12);
}

TEST(BedChangeDeathTest, ALayerThicknessThatIsNotANumberEndsTheRun) {
    LayerCase c(-2.0);
    const int b = pointbed[2][2];
    BSedDistrib[0][0][b] = std::nan("");
    EXPECT_EXIT(bedchange4(1), testing::ExitedWithCode(shellExitCode(-4)), "");
    const auto lines = c.dir.lines("zidido");
    ASSERT_EQ(lines.size(), 3u);
    // The columns are read first, (2, 2) the first of them.
    EXPECT_EQ(lines[0].rfind("Error in bedchange4: NAN1: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Iter = 2, b=" + std::to_string(b) + ", i,j = (2,2)");
    EXPECT_EQ(lines[2].rfind("BSedDistrib[0][b] = ", 0), 0u) << lines[2];
}

// ---------------------------------------------------------------------------
// F 255 5: the bed rebuilt from the stacks after the multi-layer corrections

TEST(BedChangeFromLayerStacks, EveryPointLiesAtTheMeanOfItsColumnsStacks) {
    LayerCase c(-2.0);
    for (int i = 2; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j) BSedDistrib[1][0][pointbed[i][j]] = 0.1 * i + 0.05 * j;
    bedchange5();
    LayerCase::forPoints([](int i, int j) {
        double sum = 0.0;
        int k = 0;
        for (int ci = i; ci <= i + 1; ++ci)
            for (int cj = j; cj <= j + 1; ++cj) {
                const int b = pointbed[ci][cj];
                if (b <= 0) continue;
                sum += -2.0 + BSedDistrib[0][0][b] + BSedDistrib[1][0][b];
                ++k;
            }
        ASSERT_GT(k, 0);
        EXPECT_NEAR(zval[i][j][1], sum / k, 1e-12) << i << "," << j;
        EXPECT_NEAR(koominLevel[1][i][j], sum / k, 1e-12) << i << "," << j;
    });
}

TEST(BedChangeFromLayerStacks, TheLayerCorrectionsRunOnlyForTheMultiLayerBed) {
    // A bed rising along j and a deposition in every column: the slope law
    // F 78 101 moves material downhill when the corrections run.
    for (int layers : {2, 3}) {
        SCOPED_TRACE("F 134 = " + std::to_string(layers));
        LayerCase c(-2.0, layers);
        LayerCase::forPoints([](int i, int j) { zval[i][j][1] = 0.2 * j; (void)i; });
        for (int b = 1; b <= NoBedCells; ++b) Bd50[b] = 0.001;
        LayerCase::setBedmove(0.01);
        F78 = 101;
        F78_2 = 1.0;
        F553 = 1;
        F553_2 = 1.0;
        std::vector<double> before;
        for (int b = 1; b <= NoBedCells; ++b) before.push_back(stackThickness(b));
        bedchange5();
        bool changed = false;
        for (int b = 1; b <= NoBedCells; ++b) changed = changed || stackThickness(b) != before[b - 1];
        EXPECT_EQ(changed, layers > 2);
    }
}

TEST(BedChangeFromLayerStacks, TheTwoLayerBedIsRebuiltWithoutPerSizeChanges) {
    // Without the multi-layer bed there is no per-size change table to clear.
    LayerCase c(-2.0);
    Bbedchange = nullptr;
    bedchange5();
    EXPECT_NEAR(zval[3][3][1], -1.0, 1e-12);
}

TEST(BedChangeDeathTest, AStackThatIsNotANumberEndsTheLayerRebuild) {
    LayerCase c(-2.0);
    const int b = pointbed[4][3];
    BSedDistrib[1][0][b] = std::nan("");
    EXPECT_EXIT(bedchange5(), testing::ExitedWithCode(shellExitCode(-4)), "");
    const auto lines = c.dir.lines("zidido");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Error in bedchange5: NAN5: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "Iter = 2, b=" + std::to_string(b) + ", i,j = (4,3)");
}

// ---------------------------------------------------------------------------
// Regeneration and bookkeeping

namespace {

// The suspended mass of the cell range (kg).
double suspendedMass() {
    double sum = 0.0;
    for (int s = 1; s <= F79_2; ++s)
        for (int c = FirstCell; c <= LastCell; ++c) sum += Cvol[c] * Cconc[s][c];
    return sum * 1000.0 * F11;
}

}  // namespace

TEST(BedChangeRegeneration, EveryF99StepsTheGridFollowsTheBed) {
    GeneratedBedCase grid;
    ASSERT_TRUE(Cconc);
    F99 = 3;
    std::vector<int> regenerated;
    for (int step = 1; step <= 8; ++step) {
        Iter = step;
        for (int c = FirstCell; c <= LastCell; ++c) {
            CinvAp[c] = 1.0;
            Cconc[1][c] = 0.001 * c;
        }
        Bedmove[pointbed[3][3]] = -0.2;
        const int count = grid.regenerations();
        const double before = suspendedMass();
        SuspVolumeDefect = 0.0;
        bedchange3();
        if (grid.regenerations() > count) {
            regenerated.push_back(step);
            for (int c = FirstCell; c <= LastCell; ++c) ASSERT_EQ(CinvAp[c], 0.0);
            // The eroded columns hold more water: the suspended mass the
            // regeneration changed is booked.
            EXPECT_NEAR(SuspVolumeDefect, before - suspendedMass(), 1e-9 * before);
        } else {
            EXPECT_EQ(SuspVolumeDefect, 0.0);
        }
    }
    EXPECT_EQ(regenerated, (std::vector<int>{1, 4, 7}));
}
