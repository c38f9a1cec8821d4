// The fixed-level columns (F 64 = 0, 30 with a stepped bed; 1, 31 with the
// true bed): the G 3 walk and the corner levels against hand computation, the
// tolerances at a G 3 level, beds below the lowest level, box blocks and their
// refusal, numbering of columns without cells, G 13 regions and the thinning
// of steep columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

constexpr double Tight = 1e-12;

// One column (2, 2) of a block whose corner points SW (1,1), SE (2,1),
// NE (2,2), NW (1,2) stand `width` x `width` apart, with their beds given.
int addColumn(double sw, double se, double ne, double nw, double width = 1.0) {
    const GridBlock b = KernelGrid::block(2, 2, 2, 2);
    KernelGrid::placeBlock(b, 0, 0, width, width);
    KernelGrid::setLevels(1, 1, sw, 9.0);
    KernelGrid::setLevels(2, 1, se, 9.0);
    KernelGrid::setLevels(2, 2, ne, 9.0);
    KernelGrid::setLevels(1, 2, nw, 9.0);
    return appendBlock(b);
}

// A block of columns ifirst..ilast, jfirst..jlast at unit spacing, point line
// ifirst-1 at x0, with one bed level under water level 9.
int addFlatBlock(int ifirst, int ilast, int jfirst, int jlast, double x0, double bed) {
    const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    KernelGrid::placeBlock(b, x0, 0, 1, 1);
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = jfirst - 1; j <= jlast; ++j) KernelGrid::setLevels(i, j, bed, 9.0);
    return appendBlock(b);
}

double cornerZ(int cell, int corner) { return PointZ[cellCornerTable(corner)[cell]]; }

double cellVolumeSum() {
    double sum = 0;
    for (int c = 1; c <= NoCells; ++c) sum += Cvol[c];
    return sum;
}

// The cells of the column as the caller's metric sees them.
void runMetric() {
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
}

}  // namespace

TEST(FixedLevelColumns, WalkOfAColumnBetweenBedsOfHalfAndTwoAndAHalfMetres) {
    // G 3 = 0..5; SW and SE beds 0.5 m, NE and NW 2.5 m.
    //  stepped: SW walks down to G 3 = 0 (6 levels), NE stops at 2 (4 levels);
    //           5 cells on a flat bottom at 0, volume 5 x 1 = 5 m3.
    //  true:    SW never passes level 2 (5 levels), NE stops at level 3 and
    //           its levels 2..3 become 2.5 (4 levels); 4 cells, thinned by
    //           r = trunc(5 (4.5 - 2.5 - 1) / 4.5) = 1 to 3, whose bottoms lie
    //           at G 3 = 2 (SW, SE) and at the bed 2.5 (NE, NW):
    //           volume (3 + 3 + 2.5 + 2.5) / 4 = 2.75 m3.
    struct Case {
        int f64;
        int levelsSW, levelsNE, cells;
        double bottom[4];  // SW, SE, NE, NW
        double volume;
    };
    const Case cases[] = {
        {0, 6, 4, 5, {0, 0, 0, 0}, 5.0},
        {30, 6, 4, 5, {0, 0, 0, 0}, 5.0},
        {1, 5, 4, 3, {2.0, 2.0, 2.5, 2.5}, 2.75},
        {31, 5, 4, 3, {2.0, 2.0, 2.5, 2.5}, 2.75},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 = " + std::to_string(t.f64));
        CaseDir dir;
        KernelGrid grid;
        KernelGrid::setG3({0, 1, 2, 3, 4, 5});
        F64 = t.f64;
        addColumn(0.5, 0.5, 2.5, 2.5);
        ASSERT_EQ(buildFixedLevelColumns(), 0);
        EXPECT_EQ(antlin[1][1], t.levelsSW);
        EXPECT_EQ(antlin[2][2], t.levelsNE);
        ASSERT_EQ(ant[2][2], t.cells);
        ASSERT_EQ(NoCells, t.cells);
        EXPECT_EQ(checkColumnNumbering(), "");
        const int bottom = columnBottomCell(2, 2);
        ASSERT_EQ(bottom, 1);
        for (int m = 1; m <= 4; ++m) {
            EXPECT_NEAR(cornerZ(bottom, m), t.bottom[m - 1], Tight) << "corner " << m;
            EXPECT_NEAR(cornerZ(t.cells, m + 4), 5.0, Tight) << "top corner " << m;
        }
        if (t.f64 % 30 == 0) {
            // Every cell is level at its bottom and its top.
            for (int c = 1; c <= NoCells; ++c)
                for (int m = 2; m <= 4; ++m) {
                    EXPECT_EQ(cornerZ(c, m), cornerZ(c, 1));
                    EXPECT_EQ(cornerZ(c, m + 4), cornerZ(c, 5));
                }
        }
        runMetric();
        EXPECT_NEAR(cellVolumeSum(), t.volume, 1e-12);
    }
}

TEST(FixedLevelColumns, BedsAtALevelAndBelowTheLowestLevel) {
    // A flat column on G 3 = 0..5: the bottom it stands on, and how many cells
    // reach up to 5.
    struct Case {
        int f64;
        double bed;
        double bottom;
        int cells;
        bool belowLowest;
    };
    const Case cases[] = {
        {0, 2.0, 2.0, 3, false},          // exactly on a level
        {0, 2.0 + 5e-9, 2.0, 3, false},   // just above it
        {0, 2.0 - 5e-9, 2.0, 3, false},   // the level less than 1e-8 above the bed counts as below
        {0, 2.0 - 2e-8, 1.0, 4, false},   // further below: the next level down
        {1, 2.0 - 5e-7, 2.0 - 5e-7, 3, false},  // the true bed takes 1e-6 and keeps the bed
        {0, 2.0 - 5e-7, 1.0, 4, false},
        {0, -0.5, 0.0, 5, true},          // below G 3 = 0: the grid starts at 0
        {1, -0.5, 1.0, 4, false},         // the true bed: level 1 keeps the bed, the lowest cell starts at G 3 = 1
        {0, 5.0, 0.0, 0, false},          // at the top level: one level, no cells
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("F 64 = " + std::to_string(t.f64) + ", bed " + std::to_string(t.bed));
        CaseDir dir;
        KernelGrid grid;
        KernelGrid::setG3({0, 1, 2, 3, 4, 5});
        F64 = t.f64;
        addColumn(t.bed, t.bed, t.bed, t.bed);
        ASSERT_EQ(buildFixedLevelColumns(), 0);
        ASSERT_EQ(ant[2][2], t.cells);
        EXPECT_EQ(checkColumnNumbering(), "");
        EXPECT_EQ(KernelGrid::logCount("lies below the lowest G 3 level"), t.belowLowest ? 1 : 0);
        if (t.belowLowest) {
            EXPECT_EQ(KernelGrid::logCount("the bed of grid point (1,1) at -0.500000 lies below the lowest G 3 level "
                                           "0.000000; the grid there starts at that level (4 grid points like it)"),
                      1);
        }
        if (t.cells == 0) {
            EXPECT_EQ(zval[2][2][0], 0.0);
            continue;
        }
        EXPECT_EQ(zval[2][2][0], 1.0);
        for (int m = 1; m <= 4; ++m) EXPECT_NEAR(cornerZ(1, m), t.bottom, Tight);
        runMetric();
        EXPECT_NEAR(cellVolumeSum(), 5.0 - t.bottom, 1e-12);
    }
}

TEST(FixedLevelColumns, SteepColumnsOfTheTrueBedGiveUpTheirLowestCells) {
    // G 3 = 0..5, SW and SE beds 0.5 m. The column loses
    // trunc(5 (dmax - dmin - L) / dmax) cells, never more than amax - amin.
    struct Case {
        double width;  // square columns: L = width
        double upperBed;
        int cells;
    };
    const Case cases[] = {
        {1.0, 2.5, 3},  // 4 cells, 5 (4.5 - 2.5 - 1) / 4.5 = 1.1: one less
        {2.0, 2.5, 4},  // 4.5 - 2.5 - 2 = 0: flat enough, not thinned
        {1.0, 4.9, 1},  // 5 levels against 2: trunc(5 x 3.4 / 4.5) = 3 = amax - amin
        {0.2, 4.9, 1},  // trunc(5 x 4.2 / 4.5) = 4, limited to amax - amin = 3
    };
    for (const Case& t : cases) {
        SCOPED_TRACE("width " + std::to_string(t.width) + ", upper bed " + std::to_string(t.upperBed));
        CaseDir dir;
        KernelGrid grid;
        KernelGrid::setG3({0, 1, 2, 3, 4, 5});
        F64 = 1;
        addColumn(0.5, 0.5, t.upperBed, t.upperBed, t.width);
        ASSERT_EQ(buildFixedLevelColumns(), 0);
        EXPECT_EQ(ant[2][2], t.cells);
        EXPECT_EQ(NoCells, t.cells);
    }
}

TEST(FixedLevelColumns, BoxBlocksGetEqualLayersBelowTheirTopOrAreRefused) {
    struct Case {
        int nLevels;
        double thickness;
        bool built;
    };
    const Case cases[] = {{3, 3.0, true}, {5, 3.0, true}, {6, 3.0, false}, {0, 3.0, false}, {3, 0.0, false}};
    for (int f64 : {0, 1})
        for (const Case& t : cases) {
            SCOPED_TRACE("F 64 = " + std::to_string(f64) + ", " + std::to_string(t.nLevels) + " layers in " +
                         std::to_string(t.thickness) + " m");
            CaseDir dir;
            KernelGrid grid;  // znumber 6
            KernelGrid::setG3({0, 1, 2, 3, 4, 5});
            F64 = f64;
            const GridBlock box = KernelGrid::boxBlock(2, 3, 2, 3, t.nLevels, t.thickness, 10.0);
            KernelGrid::placeBlock(box, 0, 0, 1, 1);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) KernelGrid::setLevels(i, j, 1.0, 9.0);
            appendBlock(box);
            // A bed block after it is built in any case.
            addFlatBlock(6, 6, 2, 2, 5, 0.5);

            ASSERT_EQ(buildFixedLevelColumns(), 0);
            EXPECT_EQ(checkColumnNumbering(), "");
            // A bed at 0.5: the stepped bed starts at 0, the true bed at 1.
            const int bedCells = f64 == 0 ? 5 : 4;
            EXPECT_EQ(ant[6][2], bedCells);
            EXPECT_EQ(Blocks[2].cellend - Blocks[2].cellstart + 1, bedCells);
            EXPECT_EQ(KernelGrid::logCount("a box block needs 1 to 5 layers"), t.built ? 0 : 1);
            if (!t.built) {
                EXPECT_EQ(Blocks[1].cellend, Blocks[1].cellstart - 1);
                // The levels of its points stay as they were.
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) {
                        EXPECT_EQ(zval[i][j][1], 1.0);
                        EXPECT_EQ(zval[i][j][znumber], 9.0);
                        EXPECT_EQ(zval[i][j][0], 0.0);
                    }
                continue;
            }
            const double layer = t.thickness / t.nLevels;
            for (int i = 2; i <= 3; ++i)
                for (int j = 2; j <= 3; ++j) {
                    ASSERT_EQ(ant[i][j], t.nLevels);
                    const int bottom = columnBottomCell(i, j);
                    for (int m = 0; m < t.nLevels; ++m)
                        for (int corner = 1; corner <= 4; ++corner) {
                            EXPECT_NEAR(cornerZ(bottom + m, corner), 10.0 - t.thickness + m * layer, Tight);
                            EXPECT_NEAR(cornerZ(bottom + m, corner + 4), 10.0 - t.thickness + (m + 1) * layer, Tight);
                        }
                }
        }
}

TEST(FixedLevelColumns, ColumnsWithoutCellsKeepNoBottomCellAndG13RegionsOnlyStepTheBed) {
    // Three columns in a row over G 3 = 0..5: the west one dry (every corner
    // at the top level), the middle one inside a G 13 region, the east one
    // wet. The stepped bed leaves the region's column out, the true bed does
    // not; a column without cells has 0 as its bottom cell.
    for (int f64 : {0, 30, 1, 31}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid;
        KernelGrid::setG3({0, 1, 2, 3, 4, 5});
        F64 = f64;
        // Wide columns: the true bed does not thin them.
        const GridBlock row = KernelGrid::block(2, 4, 2, 2);
        KernelGrid::placeBlock(row, 0, 0, 3, 3);
        for (int j = 1; j <= 2; ++j) {
            KernelGrid::setLevels(1, j, 5.0, 9.0);
            KernelGrid::setLevels(2, j, 5.0, 9.0);
            KernelGrid::setLevels(3, j, 2.5, 9.0);
            KernelGrid::setLevels(4, j, 2.5, 9.0);
        }
        appendBlock(row);
        OutblockMask[3][2] = 1;
        ASSERT_EQ(buildFixedLevelColumns(), 0);
        const bool stepped = f64 % 30 == 0;
        EXPECT_EQ(ant[2][2], 0);
        EXPECT_EQ(zval[2][2][0], 0.0);
        EXPECT_EQ(ant[3][2], stepped ? 0 : 3);
        EXPECT_EQ(zval[3][2][0], stepped ? 0.0 : 1.0);
        EXPECT_EQ(ant[4][2], 3);
        EXPECT_EQ(zval[4][2][0], stepped ? 1.0 : 4.0);
        EXPECT_EQ(checkColumnNumbering(), "");
    }
}

TEST(FixedLevelColumns, ACapacityOfF65StopsTheBlockWithTheLargestCount) {
    for (int f64 : {0, 1}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid(KernelGridSize{.cells = 8});
        KernelGrid::setG3({0, 1, 2, 3, 4, 5});
        F64 = f64;
        addFlatBlock(2, 3, 2, 2, 0, 0.5);
        const int result = buildFixedLevelColumns();
        EXPECT_LT(result, 0);
        EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
        EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small"), 1);
    }
}
