// The coarse blocks of the multilevel driver over a generated grid: the cells
// of each level and their children, their volumes, their shared faces, dry
// columns, the joins across block connections, the room checks and a second
// build after the same regeneration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/column_layering.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/multilevel_blocks.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// Builds an engine state from nothing for one test. The constructor resets the engine, sets the
// size limits, zeroes the counters and only then allocates, because the limits must stand before
// the arrays are made. It throws on failure since a gtest ASSERT cannot return from a constructor.
// F152 carries the number of levels, counting the fine grid as level 1.
struct LevelCase {
    explicit LevelCase(int levels, int cells = 2000, int faces = 8000) {
        resetEngineState();
        G1 = 14;
        G1_2 = 10;
        znumber = 5;
        MaxCeller = cells;
        MaxFlater = faces;
        MaxPoints = 6000;
        F65_4 = 20;
        F65_5 = 100;
        F152 = levels;
        NoCells = NoSurfaces = NoPoints = NoListedCells = 0;
        NoSurfacePairs = NoSurfacePairsWritten = 0;
        FirstCell = LastCell = FirstSurface = LastSurface = 0;
        setStimet(0);
        if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0)
            throw std::runtime_error("the arrays of the multilevel case cannot be made");
        zididoStartFresh();
    }
    // As a member it is constructed before the constructor body runs, so it already exists when
    // zididoStartFresh is called, and it lasts until the case goes out of scope.
    CaseDir dir;
};

// A block of columns ifirst..ilast x jfirst..jlast with unit spacing from
// (x0, 0), its bed sloping in x and y under water at 4.
void addBlockAt(int ifirst, int ilast, int jfirst, int jlast, double x0) {
    const GridBlock block = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    KernelGrid::placeBlock(block, x0, 0, 1.0, 1.0);
    // Starts one below the first column because a row of n cells has n + 1 corner lines. The block
    // has to be placed first, as the bed is computed from xval and yval. With five columns from x0
    // = 0 the bed peaks at 0.1 * 5 + 0.05 * 5 = 0.75, well below the water.
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = jfirst - 1; j <= jlast; ++j)
            KernelGrid::setLevels(i, j, 0.1 * xval[i][j] + 0.05 * yval[i][j], 4.0);
    appendBlock(block);
}

// Both ends are inclusive, so an empty block, with cellend one less than cellstart, gives 0.
int cellsOf(int b) { return Blocks[b].cellend - Blocks[b].cellstart + 1; }

// The level-2 cell over column (i, j).
int columnCell(int i, int j) {
    // Slot 0 of a CoarseCells record is the parent and slots 1 to 4 are the children. A dry column
    // has no bottom cell and yields 0, the same value as a missing parent, so callers check the
    // result before using it as a cell number.
    const int bottom = columnBottomCell(i, j);
    return bottom > 0 ? CoarseCells[bottom][0] : 0;
}

TEST(MultilevelBlocks, FiveByFiveColumnsGiveTwentyFiveFourAndOneCells) {
    LevelCase grid(4);
    addBlockAt(1, 5, 1, 5, 0.0);
    ASSERT_EQ(Unstructure(), GridGenerated);
    // Taken before the coarse build, which appends its cells and faces to the same arrays and
    // raises both counters.
    const int fineCells = NoCells, fineFaces = NoSurfaces;
    ASSERT_EQ(buildMultilevelBlocks(), 0);

    ASSERT_EQ(NoBlocks, 4);
    // Indexed by block number, so the first two entries are fillers. Groups of 2 x 2 start at 1
    // and 3 in each direction, which leaves the fifth line out: 25 columns give 4 groups, and
    // those 4 give 1.
    const int expectedCells[] = {0, 0, 25, 4, 1};
    for (int b = 2; b <= 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(Blocks[b].noColumns, b);
        EXPECT_EQ(cellsOf(b), expectedCells[b]);
        // A first point one past the last is an empty range: the coarse blocks own no points.
        EXPECT_EQ(Blocks[b].firstpoint, NoPoints + 1);
        EXPECT_EQ(Blocks[b].lastpoint, NoPoints);
    }
    EXPECT_EQ(Blocks[2].cellstart, fineCells + 1);
    // The current cell range is left on the coarsest block, the last one built.
    EXPECT_EQ(FirstCell, Blocks[4].cellstart);
    EXPECT_EQ(LastCell, NoCells);

    // Level 2: bottom and top cell of the column, every fine cell's parent.
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 5; ++i) {
            const int n = columnCell(i, j);
            ASSERT_GE(n, Blocks[2].cellstart);
            EXPECT_EQ(CoarseCells[n][1], columnBottomCell(i, j));
            EXPECT_EQ(CoarseCells[n][4], columnTopCell(i, j));
            forEachCellOfColumn(i, j, [&](int c) { EXPECT_EQ(CoarseCells[c][0], n); });
            EXPECT_EQ(Cmark[n], 0);
        }
    // Level 3: groups at i, j in {1, 3}; children (i, j), (i, j+1), (i+1, j+1), (i+1, j).
    std::vector<int> level3;
    // The loop order fills level3 as (1,1), (1,3), (3,1), (3,3). Children are stored going round
    // the group instead, which is why the level-4 checks below read indices 0, 1, 3, 2.
    for (int i : {1, 3})
        for (int j : {1, 3}) {
            const int A = columnCell(i, j), B = columnCell(i, j + 1), C = columnCell(i + 1, j + 1),
                      D = columnCell(i + 1, j);
            const int n = CoarseCells[A][0];
            ASSERT_GE(n, Blocks[3].cellstart);
            EXPECT_EQ(CoarseCells[n][1], A);
            EXPECT_EQ(CoarseCells[n][2], B);
            EXPECT_EQ(CoarseCells[n][3], C);
            EXPECT_EQ(CoarseCells[n][4], D);
            for (int c : {B, C, D}) EXPECT_EQ(CoarseCells[c][0], n);
            level3.push_back(n);
        }
    // The columns of the fifth line have no parent on level 3.
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(CoarseCells[columnCell(5, k)][0], 0);
        EXPECT_EQ(CoarseCells[columnCell(k, 5)][0], 0);
    }
    // Level 4: the one cell over the level-3 cells at (1,1), (1,3), (3,3), (3,1).
    const int top = Blocks[4].cellstart;
    EXPECT_EQ(CoarseCells[top][1], level3[0]);
    EXPECT_EQ(CoarseCells[top][2], level3[1]);
    EXPECT_EQ(CoarseCells[top][3], level3[3]);
    EXPECT_EQ(CoarseCells[top][4], level3[2]);
    EXPECT_EQ(CoarseCells[top][0], 0);

    // Side faces: level 2 shares one face between neighbours.
    const int west = columnCell(2, 3), east = columnCell(3, 3);
    EXPECT_EQ(Ccelle[west], east);
    EXPECT_EQ(Ccellw[east], west);
    EXPECT_EQ(Csurfe[west], Csurfw[east]);
    EXPECT_EQ(Fcell1[Csurfe[west]], west);
    EXPECT_EQ(Fcell2[Csurfe[west]], east);
    // 25 cells: top and bottom faces, and 6 x 5 faces across each direction.
    EXPECT_EQ(Blocks[2].lastsurface - Blocks[2].firstsurface + 1, 25 * 2 + 2 * 6 * 5);
    EXPECT_EQ(Blocks[2].firstsurface, fineFaces + 1);

    // Volumes: every coarse cell holds its children.
    ASSERT_EQ(metric(), 0);
    // Volumes exist only after metric(). A level-2 cell names just its bottom and top cell in the
    // child slots, so its sum has to go through the parent links of the fine cells to include
    // those between. Higher levels have exactly four children and can be summed from their slots.
    for (int c = Blocks[2].cellstart; c <= NoCells; ++c) {
        double children = 0.0;
        if (c <= Blocks[2].cellend) {
            for (int f = 1; f <= fineCells; ++f)
                if (CoarseCells[f][0] == c) children += Cvol[f];
        } else {
            for (int k = 1; k <= 4; ++k) children += Cvol[CoarseCells[c][k]];
        }
        EXPECT_NEAR(Cvol[c], children, 1e-12 * children) << "cell " << c;
    }
}

TEST(MultilevelBlocks, ADryColumnHasNoCoarseCellAndBreaksItsGroups) {
    LevelCase grid(4);
    addBlockAt(1, 5, 1, 5, 0.0);
    // Set before Unstructure() so that the column is already left out of the fine grid.
    OutblockMask[3][3] = 1;
    ASSERT_EQ(Unstructure(), GridGenerated);
    ASSERT_EQ(columnBottomCell(3, 3), 0);
    ASSERT_EQ(buildMultilevelBlocks(), 0);
    EXPECT_EQ(cellsOf(2), 24);
    // Column (3,3) belongs to the group starting at (3,3), so that group is not formed and three
    // remain. Level 4 needs all four, so its block stays empty.
    EXPECT_EQ(cellsOf(3), 3);
    EXPECT_EQ(Blocks[4].cellend, Blocks[4].cellstart - 1);  // no level-4 cell
    // Its neighbours keep boundary faces on that side.
    EXPECT_EQ(Ccelle[columnCell(2, 3)], 0);
    EXPECT_EQ(Fcell2[Csurfe[columnCell(2, 3)]], 0);
    EXPECT_EQ(Ccells[columnCell(3, 4)], 0);
    // Column (4,4) is wet but was in the broken group, so it is left without a parent.
    EXPECT_EQ(CoarseCells[columnCell(4, 4)][0], 0);
    ASSERT_EQ(metric(), 0);
}

TEST(MultilevelBlocks, TwoLevelsBuildTheColumnLevelOnly) {
    LevelCase grid(2);
    addBlockAt(1, 5, 1, 5, 0.0);
    ASSERT_EQ(Unstructure(), GridGenerated);
    ASSERT_EQ(buildMultilevelBlocks(), 0);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(cellsOf(2), 25);
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(CoarseCells[columnCell(i, j)][1], columnBottomCell(i, j));
}

TEST(MultilevelBlocks, CoarseCellsOfTwoBlocksAreJoinedOnlyAcrossBlockConnections) {
    for (int connections : {0, 1}) {
        SCOPED_TRACE(connections);
        LevelCase grid(3);
        addBlockAt(1, 4, 1, 4, 0.0);
        // Column index 5 lies between the blocks, yet x0 = 4 puts this block's west edge on the
        // first one's east edge, so only the connection setting decides whether they join.
        addBlockAt(6, 9, 1, 4, 4.0);
        NoConnections = connections;
        ASSERT_EQ(Unstructure(), GridGenerated);
        const int finePairs = NoSurfacePairs;
        ASSERT_EQ(buildMultilevelBlocks(), 0);
        for (int j = 1; j <= 4; ++j) {
            const int west = columnCell(4, j), east = columnCell(6, j);
            EXPECT_EQ(Ccelle[west], connections ? east : 0);
            EXPECT_EQ(Ccellw[east], connections ? west : 0);
        }
        // Level 3 groups of the two blocks meet at (3, j) and (6, j).
        for (int j : {1, 3}) {
            const int west = CoarseCells[columnCell(3, j)][0], east = CoarseCells[columnCell(6, j)][0];
            // Without these guards, two missing parents would satisfy the unconnected case, where
            // 0 is expected.
            ASSERT_GT(west, 0);
            ASSERT_GT(east, 0);
            EXPECT_EQ(Ccelle[west], connections ? east : 0);
        }
        // Four column pairs on level 2 and two group pairs on level 3 are added to those of the
        // fine grid.
        EXPECT_EQ(NoSurfacePairs, finePairs + (connections ? 4 + 2 : 0));
        ASSERT_EQ(metric(), 0);
    }
}

// Each case leaves room for the fine grid but not for level 2. With 95 cells, 75 are taken and 20
// remain for 25 columns. With 320 faces, 280 are taken and 40 remain for the 110 that level 2
// needs.
TEST(MultilevelBlocks, NoRoomForACoarseCellStopsBeforeWritingAndTheLevelIsNotCounted) {
    struct Case {
        const char* name;
        int cells, faces;
        const char* line;
    };
    // The fine grid of 25 columns x 3 cells needs 75 cells and 25 * 4 + 2 * 6 * 5 * 3 faces.
    const Case cases[] = {
        {"cells", 95, 8000, "Error: Unstructured arrays are too small. Increase cell numbers in the F 65 data set."},
        {"faces", 2000, 320, "Error: Unstructured arrays are too small. Increase NoSurfaces with the F 65 data set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelCase grid(3, c.cells, c.faces);
        addBlockAt(1, 5, 1, 5, 0.0);
        ASSERT_EQ(Unstructure(), GridGenerated);
        EXPECT_EQ(buildMultilevelBlocks(), MultilevelNoRoom);
        EXPECT_LT(NoCells, MaxCeller - 2);
        EXPECT_LT(NoSurfaces, MaxFlater - 1);
        // Only the fine block counts, even if some coarse cells were written before the room ran
        // out.
        EXPECT_EQ(NoBlocks, 1);
        EXPECT_EQ(KernelGrid::logCount(c.line), 1);
        EXPECT_EQ(statusText(), c.line);
    }
}

TEST(MultilevelBlocks, TheBedChangeBuildsTheSameBlocksAfterEachRegeneration) {
    LevelCase grid(3);
    addBlockAt(1, 6, 1, 5, 0.0);
    struct Result {
        std::vector<int> records;
        std::vector<int> counts;
    };
    // Returns a value, so it uses EXPECT: ASSERT would need a void function. The state is not
    // reset between the two calls, so anything left over from the first build that leaks into the
    // second shows up as a difference.
    auto build = [] {
        EXPECT_EQ(Unstructure(), GridGenerated);
        EXPECT_EQ(buildBedLayerBlock(F152), 0);
        Result r;
        for (int c = 1; c <= NoCells; ++c)
            for (int k = 0; k <= 4; ++k) r.records.push_back(CoarseCells[c][k]);
        for (int c = 1; c <= NoCells; ++c)
            for (int* t : {Ccells, Ccelle, Ccelln, Ccellw, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft})
                r.records.push_back(t[c]);
        r.counts = {NoCells, NoSurfaces, NoPoints, NoBlocks, NoSurfacePairs, FirstCell, LastCell};
        for (int b = 1; b <= NoBlocks; ++b)
            for (int v : {Blocks[b].cellstart, Blocks[b].cellend, Blocks[b].firstsurface, Blocks[b].lastsurface,
                          Blocks[b].noColumns})
                r.counts.push_back(v);
        return r;
    };
    const Result first = build();
    const Result second = build();
    EXPECT_EQ(first.counts, second.counts);
    EXPECT_EQ(first.records, second.records);
}

}  // namespace
