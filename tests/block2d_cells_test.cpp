// The two-dimensional block: one depth-integrated cell per water column,
// appended to the generated grid.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/unstructure.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/surface_basin.h"

namespace {

// A bed rising to the east out of water 2 m deep at the west end: the
// eastern columns are dry.
double slopingBed(double x, double) { return -1.0 + 0.45 * x; }

// Parallelogram columns: x grows with y.
void shearPlan() {
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) xval[i][j] += 0.3 * yval[i][j];
}

void twoDimensionalShearedPlan() {
    Hydrostatic = 1;
    shearPlan();
}

void alternativeShearedPlan() {
    F311 = 1;
    shearPlan();
}

// The cells of the 3-D column standing on `bottom`.
template <class Visit>
void overColumn(int bottom, Visit visit) {
    // Follows the upward links from cell to cell; number 0 means no cell, so a dry column given as
    // 0 visits nothing.
    for (int c = bottom; c > 0; c = Ccellt[c]) visit(c);
}

struct ColumnCount {
    int wet = 0, dry = 0, cells3d = 0;
};

ColumnCount countColumns(const GridBlock& block) {
    ColumnCount n;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            // Slot 0 of zval carries the number of the column's bottom cell as a double, hence the
            // cast; zero or less marks a dry column.
            const int bottom = static_cast<int>(zval[i][j][0]);
            if (bottom <= 0) {
                ++n.dry;
                continue;
            }
            ++n.wet;
            overColumn(bottom, [&](int) { ++n.cells3d; });
        }
    return n;
}

}  // namespace

TEST(TwoDimensionalBlock, OneCellPerWetColumnHoldsItsColumnsVolume) {
    SurfaceBasin basin(8, 5, slopingBed, SurfaceBasin::flat(2.0), twoDimensionalShearedPlan);
    ASSERT_EQ(NoBlocks, 2);
    const GridBlock& record = Blocks[2];
    const ColumnCount n = countColumns(Blocks[1]);
    // Both kinds of column must occur, or the dry and wet branches of the loop below would not
    // both be tested.
    ASSERT_GT(n.dry, 0);
    ASSERT_GT(n.wet, 10);

    EXPECT_EQ(record.auxKind, 1);
    // The 2-D cells are numbered straight after the 3-D ones: with 100 3-D cells and 30 wet
    // columns the record would run from 101 to 130.
    EXPECT_EQ(record.cellstart, n.cells3d + 1);
    EXPECT_EQ(record.cellend, n.cells3d + n.wet);
    EXPECT_EQ(NoCells, n.cells3d + n.wet);
    EXPECT_EQ(record.lastsurface, NoSurfaces);
    EXPECT_EQ(record.lastpoint, NoPoints);

    for (int i = Blocks[1].ifirst; i <= Blocks[1].ilast; ++i)
        for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j) {
            const int bottom = static_cast<int>(zval[i][j][0]);
            const int cell = cellijk[i][j][1];
            if (bottom <= 0) {
                EXPECT_EQ(cell, 0);
                continue;
            }
            ASSERT_GE(cell, record.cellstart);
            ASSERT_LE(cell, record.cellend);
            EXPECT_EQ(C2Dcell[cell], 1);
            EXPECT_EQ(Ccellt[cell], 0);
            EXPECT_EQ(Ccellb[cell], 0);
            double volume = 0.0;
            overColumn(bottom, [&](int c) { volume += Cvol[c]; });
            // The tolerance scales with the volume because the columns differ in depth along the
            // sloping bed.
            EXPECT_NEAR(Cvol[cell], volume, 1e-12 * volume) << i << " " << j;
        }

    // NoCells already counts the appended 2-D cells, so the checked range covers them along with
    // the 3-D cells.
    FirstCell = 1;
    LastCell = NoCells;
    checkGridTopology();
    EXPECT_EQ(basin.logCount("in grid for cell"), 0);

    // A new grid replaces the record instead of adding one.
    const int first = record.cellstart, last = record.cellend;
    // The old range had to be copied first: record refers to Blocks[2] itself, so comparing
    // through it afterwards would compare the new record with itself.
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(Blocks[2].cellstart, first);
    EXPECT_EQ(Blocks[2].cellend, last);
    EXPECT_EQ(NoCells, last);
}

TEST(TwoDimensionalBlock, TheAlternativeFormGivesEveryColumnOfBlock1ACell) {
    SurfaceBasin basin(6, 4, SurfaceBasin::flat(0.0), SurfaceBasin::flat(2.0), alternativeShearedPlan);
    ASSERT_EQ(NoBlocks, 2);
    const GridBlock& record = Blocks[2];
    EXPECT_EQ(record.cellend - record.cellstart + 1, 24);
    EXPECT_EQ(record.ifirst, Blocks[1].ifirst);
    EXPECT_EQ(record.jlast, Blocks[1].jlast);
    for (int i = Blocks[1].ifirst; i <= Blocks[1].ilast; ++i)
        for (int j = Blocks[1].jfirst; j <= Blocks[1].jlast; ++j) {
            const int cell = cellijk[i][j][1];
            ASSERT_GE(cell, record.cellstart);
            // In this form the 2-D cell is also the column's bottom cell, so both lookups give one
            // number.
            EXPECT_EQ(zval[i][j][0], cell);
            // A parallelogram of unit area, 2 m deep.
            EXPECT_NEAR(Cvol[cell], 2.0, 1e-12);
        }
}

TEST(TwoDimensionalBlock, AnAllDryGridGetsAnEmptyRecord) {
    CaseDir dir;
    KernelGrid grid;
    GridBlock block = KernelGrid::block(2, 4, 2, 4);
    Blocks[1] = block;
    NoBlocks = 1;
    EXPECT_EQ(add2DBlock(), 0);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(Blocks[2].auxKind, 1);
    // An empty range is written as first = last + 1, so 1 to 0 counts 0 - 1 + 1 = 0 cells and a
    // loop over it does nothing.
    EXPECT_EQ(Blocks[2].cellstart, 1);
    EXPECT_EQ(Blocks[2].cellend, 0);
    EXPECT_EQ(NoCells, 0);
}

TEST(TwoDimensionalBlock, CellsThatDoNotFitEndTheGenerationBeforeAnyIsWritten) {
    int cells3d = 0, wet = 0;
    {
        // This run has room enough and only supplies the counts; the scope ends it before the
        // second grid is set up.
        SurfaceBasin basin(8, 5, slopingBed, SurfaceBasin::flat(2.0), twoDimensionalShearedPlan);
        const ColumnCount n = countColumns(Blocks[1]);
        cells3d = n.cells3d;
        wet = n.wet;
    }
    CaseDir dir;
    KernelGrid grid{SurfaceBasin::basinSize()};
    const GridBlock block = KernelGrid::block(2, 9, 2, 6);
    KernelGrid::placeBlock(block, 0.0, 0.0, 1.0, 1.0);
    // Levels go on the corner lines, one more than the columns each way. They are set before the
    // shear, since slopingBed reads xval and sheared values would change which columns are wet.
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j)
            KernelGrid::setLevels(i, j, slopingBed(xval[i][j], yval[i][j]), 2.0);
    appendBlock(block);
    twoDimensionalShearedPlan();
    // Room for all 3-D cells but only half of the 2-D ones: with 30 wet columns, 15 would fit.
    MaxCeller = cells3d + wet / 2;
    EXPECT_LT(Unstructure(), 0);
    EXPECT_TRUE(gridGenerationFailed());
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(NoBlocks, 1);
    EXPECT_EQ(NoCells, cells3d);
    // Runs past the lowered limit over every number the 2-D cells would have taken, so even a
    // partial write would show.
    for (int c = 0; c < cells3d + wet + 2; ++c) EXPECT_EQ(C2Dcell[c], 0) << c;
    EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small. Increase with the F 65 data set."), 1);
    EXPECT_EQ(statusText(), " Error: unstructured arrays too small, increase F 65 ");
}
