// The lowest allowed water levels (F 371) on small basins, against hand
// computations of the section formulas, and the lift of the grid points to
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "engine/surface/lowest_levels.h"
#include "engine/surface/surface.h"
#include "tests/support/surface_basin.h"

namespace {

// The level tables, which the basin (made with F 371 = 0) does not allocate.
struct LevelTables {
    std::vector<double> level, change;
    explicit LevelTables(int f371) : level(NoBedCells + 1, -1000.0), change(NoBedCells + 1, -10.0) {
        F371 = f371;
        F371Level = level.data();
        F371Level2 = change.data();
    }
    ~LevelTables() { F371Level = F371Level2 = nullptr; }
};

int firstI() { return Blocks[1].ifirst; }
int lastI() { return Blocks[1].ilast; }
int firstJ() { return Blocks[1].jfirst; }
int lastJ() { return Blocks[1].jlast; }
double& levelOf(int i, int j) { return F371Level[pointbed[i][j]]; }

template <class F>
void forCells(int i, int j, F&& f) {
    int n = 0;
    for (int c = static_cast<int>(zval[i][j][0]); c >= 1 && c <= NoCells && n < NoCells; c = Ccellt[c], ++n) f(c);
}
// Every cell of the basin moves at (u, v); column j = jFast, when given, at
// (uFast, 0).
void setVelocity(double u, double v, int jFast = 0, double uFast = 0.0) {
    for (int i = firstI(); i <= lastI(); ++i)
        for (int j = firstJ(); j <= lastJ(); ++j)
            forCells(i, j, [&](int c) {
                Cxvel[c] = j == jFast ? uFast : u;
                Cyvel[c] = j == jFast ? 0.0 : v;
            });
}

}  // namespace

// On a flat rectangular channel at uniform speed, the level of every column
// is the bed plus the depth at which the section's Froude number is
// FroudeSplit: (q²/(g·FroudeSplit²))^(1/3), q the unit discharge.
TEST(F371Levels, FroudeSplitLevelsOfARectangularChannel) {
    SurfaceBasin basin(6, 4, SurfaceBasin::flat(0.5), SurfaceBasin::flat(3.5));
    const double u = 0.8, q = u * 3.0;
    for (int c = 1; c <= NoCells; ++c) {
        const double flux = 1000.0 * u * 4.0 * Ckdist[c] * Cjdist[c];
        Fflux[Csurfe[c]] = Fflux[Csurfw[c]] = flux;
    }
    for (const auto& [family, split] : {std::pair{7, 1.0}, {8, 0.5}, {8, 2.0}}) {
        SCOPED_TRACE(split);
        LevelTables tables(family);
        FroudeSplit = split;
        computeF371Levels();
        const double expected = 0.5 + std::cbrt(q * q / (9.81 * split * split));
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j) EXPECT_NEAR(levelOf(i, j), expected, 1e-9 * expected);
    }
    FroudeSplit = 1.0;
}

// F 371 9 iterates each section's level to the Froude number FroudeSplit;
// on a rectangular section that is the depth (q²/(g·FroudeSplit²))^(1/3). A
// section it cannot settle (no discharge) gets 2·F 94 above its lowest bed,
// with the warning.
TEST(F371Levels, FroudeNumberIterationOnARectangularSection) {
    SurfaceBasin basin(6, 4, SurfaceBasin::flat(1.0), SurfaceBasin::flat(4.0));
    F94 = 0.1;
    requireDischargeGroupLists();
    DischargeGroups[1].type = 1;
    DischargeGroups[1].surfno = 1;
    const double width = 4.0;
    for (const double split : {1.0, 2.0}) {
        SCOPED_TRACE(split);
        const double Q = 6.0;
        DischargeGroups[1].discharge = 1000.0 * Q;
        LevelTables tables(9);
        FroudeSplit = split;
        computeF371Levels();
        const double depth = std::cbrt(std::pow(Q / width, 2) / (9.81 * split * split));
        for (int i = firstI(); i <= lastI(); ++i) EXPECT_NEAR(levelOf(i, firstJ() + 1) - 1.0, depth, 0.01 * depth);
    }
    DischargeGroups[1].discharge = 0.0;
    LevelTables tables(9);
    FroudeSplit = 1.0;
    computeF371Levels();
    EXPECT_NEAR(levelOf(firstI(), firstJ()), 1.0 + 2.0 * F94, 1e-12);
    EXPECT_EQ(basin.logCount("Warning, F 371 9 algorithm failed"), lastI() - firstI() + 1);
    F94 = -0.001;
}

// F 371 1..6 keep the three lowest beds of each section among the columns
// faster than 0.1 m/s: b3 + f for the level and b2 + f - W2 for the change
// bound; with fewer than three, -10 + f for both.
TEST(F371Levels, LowestBedsOfEachSection) {
    // Beds 0.3·y rise across the channel: the points of the section give
    // 0.3, 0.6 and 0.9 at j = 2, 3, 4.
    SurfaceBasin basin(4, 4, [](double, double y) { return 0.3 * y; }, SurfaceBasin::flat(3.0));
    F94 = 0.2;
    F94_2 = 0.05;
    struct Case {
        int family;
        double f;
        bool allFast;
        double level, change;
    };
    const Case cases[] = {
        {2, 0.2, true, 0.9 + 0.2, 0.6 + 0.2 - 3.0},      // f = F 94
        {1, 0.3, true, 0.9 + 0.3, 0.6 + 0.3 - 3.0},      // f = 1.5·F 94
        {4, 0.1, true, 0.9 + 0.1, 0.6 + 0.1 - 3.0},      // f = 2·F 94 value 2
        {2, 0.2, false, -10.0 + 0.2, -10.0 + 0.2},       // two fast columns only
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.family);
        setVelocity(k.allFast ? 0.5 : 0.0, 0.0);
        if (!k.allFast)
            for (int i = firstI(); i <= lastI(); ++i) forCells(i, firstJ(), [](int c) { Cxvel[c] = 0.5; });
        LevelTables tables(k.family);
        computeF371Levels();
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j) {
                EXPECT_NEAR(levelOf(i, j), k.level, 1e-12) << i << " " << j;
                EXPECT_NEAR(F371Level2[pointbed[i][j]], k.change, 1e-12) << i << " " << j;
            }
    }
    F94 = -0.001;
    F94_2 = 0.01;
}

// F 371 12..23 put a ramp (1 - |0.2·(j - m)|)·f + g over the columns around
// the fastest column m of each section, g the mean corner bed of m (F 444 1);
// a section without any column in the searched range is left alone.
TEST(F371Levels, RampAroundTheFastestColumn) {
    SurfaceBasin basin(4, 8, SurfaceBasin::flat(0.5), SurfaceBasin::flat(3.0));
    F94 = 0.2;
    F444 = 1;
    const int m = 5;
    setVelocity(0.3, 0.0, m, 1.5);
    {
        LevelTables tables(13);  // f = F 94
        computeF371Levels();
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j) {
                // m - 3 reaches jfirst, so the ramp starts there; it ends at m + 4.
                const double expected = j <= m + 4 ? (1.0 - std::abs(0.2 * (j - m))) * 0.2 + 0.5 : -1000.0;
                EXPECT_NEAR(levelOf(i, j), expected, 1e-12) << i << " " << j;
            }
    }
    {
        LevelTables tables(13);
        F371_2 = 10;  // no column left in the searched range
        computeF371Levels();
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j) EXPECT_EQ(levelOf(i, j), -1000.0);
        F371_2 = 0;
    }
    F94 = -0.001;
    F444 = 0;
}

// F 371 48..65 follow the thread of the largest unit discharge from the
// first to the last section, list its bed columns and give them the mean
// corner bed plus f; the rest of the list is cleared.
TEST(F371Levels, PathFollowsTheFastThread) {
    // F 407 1 also runs the reference-line levels on the path, which leave a
    // subcritical thread (1 m/s at 3 m depth) as it is.
    for (const int f407 : {0, 1}) {
        SCOPED_TRACE(f407);
        SurfaceBasin basin(6, 5, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0));
        F94 = 0.2;
        F420 = 100.0;
        F407 = f407;
        const int thread = 4;
        setVelocity(0.01, 0.0, thread, 1.0);
        LevelTables tables(65);  // f = F 94
        for (int k = 0; k < 40; ++k) ReferenceList[k] = 7;
        computeF371Levels();
        int n = 0;
        for (int i = firstI(); i <= lastI(); ++i, ++n) EXPECT_EQ(ReferenceList[n], pointbed[i][thread]) << i;
        EXPECT_EQ(ReferenceList[n], 0);
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j)
                EXPECT_NEAR(levelOf(i, j), j == thread ? 0.2 : -1000.0, 1e-12) << i << " " << j;
        EXPECT_EQ(basin.logCount("not available"), 0);
        F94 = -0.001;
        F420 = -1.0;
        F407 = 0;
    }
}

// The lift of the grid points never lowers a level and ignores columns whose
// level is -100 or below.
TEST(F371Levels, RaiseLevelsNeverLowersAndIgnoresCleared) {
    SurfaceBasin basin(4, 4, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0));
    LevelTables tables(2);
    const int i = firstI() + 1, j = firstJ() + 1;
    struct Case {
        double columnLevel, expected;
    };
    for (const Case& k : {Case{3.7, 3.7}, Case{2.0, 3.0}, Case{-100.0, 3.0}, Case{-1000.0, 3.0}}) {
        SCOPED_TRACE(k.columnLevel);
        for (int a = i - 1; a <= i; ++a)
            for (int b = j - 1; b <= j; ++b) zval[a][b][znumber] = zval[a][b][znumber + 1] = 3.0;
        levelOf(i, j) = k.columnLevel;
        raiseLevelsToF371();
        // The column's four corner points take its level, when it is higher.
        for (int a = i - 1; a <= i; ++a)
            for (int b = j - 1; b <= j; ++b) {
                EXPECT_NEAR(zval[a][b][znumber], k.expected, 1e-12);
                EXPECT_NEAR(zval[a][b][znumber + 1], k.expected, 1e-12);
            }
        EXPECT_NEAR(zval[i + 1][j + 1][znumber], 3.0, 1e-12);
        levelOf(i, j) = -1000.0;
    }
}

// With F 371 above 50 a column whose level is set keeps one cell in a
// regeneration that would have dried it.
TEST(F371Levels, ColumnAboveTheLowestLevelKeepsACell) {
    // The column (3, 3) has a bed just below the water level.
    auto bed = [](double x, double y) { return x >= 1.0 && x <= 2.0 && y >= 1.0 && y <= 2.0 ? 2.999 : 0.0; };
    SurfaceBasin basin(4, 4, bed, SurfaceBasin::flat(3.0));
    ASSERT_EQ(ant[3][3], 0);
    LevelTables tables(60);
    levelOf(3, 3) = 3.5;
    ASSERT_GE(Unstructure(), 0);
    EXPECT_EQ(ant[3][3], 1);
    EXPECT_EQ(ant[4][4], ant[5][4]);
}

// F 371 24 to 35: in columns of one cell the water stands a velocity head
// q²/9.81 (at most the offset of the family) above the lower bed corner of the
// column's east side; the north face's head raises the next column and the one
// beside it. Here the bed is flat at 0, the flow goes east only (no head on the
// north faces), every column of the basin has one cell, and columns of two
// cells are left alone.
TEST(F371Levels, VelocityHeadInColumnsOfOneCell) {
    struct Case {
        int family;
        double depth;     // water over the flat bed
        double speed;     // through every west face
        double expected;  // level of the columns inside the range
    } cases[] = {
        {25, 0.15, 1.0, 1.0 / 9.81},  // offset 3 F 94 = 0.3 is not reached
        {24, 0.15, 1.0, 0.05},        // offset 0.05 caps the head
        {25, 0.8, 1.0, -1000.0},      // more cells per column: nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.family);
        static double depth;
        depth = k.depth;
        SurfaceBasin basin(4, 3, SurfaceBasin::flat(0.0), [](double, double) { return depth; }, [] {
            F94 = 0.1;  // depths from 0.1 to 0.6 m get one cell
            F94_2 = 0.6;
        });
        for (int c = 1; c <= NoCells; ++c) {
            const int w = Csurfw[c], n = Csurfn[c];
            if (w >= 1 && w <= NoSurfaces) Fflux[w] = 1000.0 * k.speed * Farea[w];
            if (n >= 1 && n <= NoSurfaces) Fflux[n] = 0.0;
        }
        LevelTables tables(k.family);
        computeF371Levels();
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j) {
                double expected = k.expected;
                if (k.expected > -1000.0 && j == lastJ()) expected = i == lastI() ? -1000.0 : 0.0;
                EXPECT_NEAR(levelOf(i, j), expected, 1e-12) << i << " " << j;
            }
        F94 = -0.001;
        F94_2 = 0.01;
    }
}

// F 371 10 and 11: a column faster than FroudeSplit holds the depth of that
// Froude number for its unit discharge, w = (h^1.5 Fr / FroudeSplit)^(2/3),
// above a base from its corner beds (10: half the lowest and half the mean,
// 11: the mean); its four neighbours at least 0.6 w above the same base.
TEST(F371Levels, FroudeNumberDepthOfFastColumns) {
    for (const int family : {10, 11}) {
        SCOPED_TRACE(family);
        SurfaceBasin basin(4, 4, [](double x, double) { return 0.1 * x; }, SurfaceBasin::flat(3.0));
        std::vector<double> froude(NoBedCells + 1, 0.5), depth(NoBedCells + 1, 1.0);
        double* const keepFroude = BFroude;
        double* const keepDepth = ColumnDepth;
        BFroude = froude.data();
        ColumnDepth = depth.data();
        FroudeSplit = 1.0;
        const int fi = firstI() + 1, fj = firstJ() + 1;
        froude[pointbed[fi][fj]] = 1.5;
        LevelTables tables(family);
        computeF371Levels();
        const double low = std::min({zval[fi][fj][1], zval[fi - 1][fj][1], zval[fi][fj - 1][1], zval[fi - 1][fj - 1][1]});
        const double mean = 0.25 * (zval[fi][fj][1] + zval[fi - 1][fj][1] + zval[fi][fj - 1][1] + zval[fi - 1][fj - 1][1]);
        const double base = family == 10 ? 0.5 * low + 0.5 * mean : mean;
        const double w = std::pow(1.5, 2.0 / 3.0);
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j) {
                const bool own = i == fi && j == fj;
                const bool side = std::abs(i - fi) + std::abs(j - fj) == 1;
                EXPECT_NEAR(levelOf(i, j), own ? base + w : side ? base + 0.6 * w : -1000.0, 1e-9) << i << " " << j;
            }
        BFroude = keepFroude;
        ColumnDepth = keepDepth;
    }
}

// F 371 36 to 47: the steepest pressure slope S to a side neighbour of the bed
// cell, |dp| / (20 d 9810) with d the half width, reduces the offset f to
// S - f when S exceeds it; the column holds its lowest corner bed plus that,
// its neighbours half of it. The last line j is not swept, only raised.
TEST(F371Levels, PressureSlopeReducesTheOffset) {
    struct Case {
        double slope;  // of the pressure head along x
        double offset;
    } cases[] = {{5.0, 0.5 - 0.3}, {1.0, 0.3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.slope);
        SurfaceBasin basin(4, 4, SurfaceBasin::flat(0.0), SurfaceBasin::flat(3.0));
        F94 = 0.2;  // family 36: f = 1.5 F 94 = 0.3
        for (int c = 1; c <= NoCells; ++c) Pres[c] = 9810.0 * k.slope * Cx[c];
        LevelTables tables(36);
        computeF371Levels();
        for (int i = firstI(); i <= lastI(); ++i)
            for (int j = firstJ(); j <= lastJ(); ++j)
                EXPECT_NEAR(levelOf(i, j), j == lastJ() ? 0.5 * k.offset : k.offset, 1e-9) << i << " " << j;
        F94 = -0.001;
    }
}
