// The block table: its defaults, the 99-block limit, the column loops every
// reader follows, record 0, and the rules every writer keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/control_case.h"

namespace {

GridBlock box(int ifirst, int ilast, int jfirst, int jlast) {
    GridBlock b{};
    b.ifirst = ifirst;
    b.ilast = ilast;
    b.jfirst = jfirst;
    b.jlast = jlast;
    b.shown = 1;
    return b;
}

// Every field of every record, as one list, so a test can compare a whole
// record with the defaults.
std::vector<double> fieldsOf(const GridBlock& b) {
    return {double(b.ifirst),         double(b.ilast),        double(b.jfirst),     double(b.jlast),
            double(b.firstbedcell),   double(b.lastbedcell),  double(b.level),      double(b.auxKind),
            double(b.bedFromGeodata), double(b.nLevels),      double(b.noColumns),  double(b.sedimentActive),
            double(b.shown),          double(b.soilBlock),    double(b.creationFlag1), double(b.creationFlag2),
            double(b.referenceBlock), double(b.cellstart),    double(b.cellend),    double(b.firstsurface),
            double(b.lastsurface),    double(b.firstpoint),   double(b.lastpoint),  b.thickness,
            b.topLevel};
}

void scribbleOverTheTable() {
    for (GridBlock& b : Blocks) {
        b = box(7, 9, 7, 9);
        b.shown = 0;
        b.cellstart = 11;
        b.lastpoint = 12;
        b.thickness = 1.5;
        b.topLevel = -2.5;
    }
    NoBlocks = 42;
}

void expectDefaultTable() {
    std::vector<double> expected(25, 0.0);
    expected[12] = 1.0;  // shown
    for (int r = 0; r < BlockTableSize; ++r) EXPECT_EQ(fieldsOf(Blocks[r]), expected) << "record " << r;
    EXPECT_EQ(NoBlocks, 0);
}

TEST(BlockTable, ControlReaderAndEngineResetLeaveEveryRecordZeroButShown) {
    static_assert(sizeof(GridBlock) == 23 * sizeof(int) + 4 + 2 * sizeof(double),
                  "23 integers (padded to the doubles) and two doubles");
    CaseDir dir;
    scribbleOverTheTable();
    readControl(dir, "T blocks\nF 20 1\n");
    expectDefaultTable();

    scribbleOverTheTable();
    resetEngineState();
    expectDefaultTable();
}

TEST(BlockTable, AppendingNumbersBlocksFromOneUpTo99) {
    CaseDir dir;
    resetEngineState();
    for (int n = 1; n <= MaxBlocks; ++n) {
        const GridBlock b = box(2, 3, 3 * n, 3 * n + 1);
        ASSERT_EQ(appendBlock(b), n);
        ASSERT_EQ(NoBlocks, n);
        EXPECT_EQ(Blocks[n].jfirst, 3 * n);
    }
    EXPECT_EQ(Blocks[0].jfirst, 0) << "record 0 is not a block";
}

TEST(BlockTable, TheHundredthBlockIsRefusedWithMinus44AndTheTableUnchanged) {
    CaseDir dir;
    resetEngineState();
    for (int n = 1; n <= MaxBlocks; ++n) appendBlock(box(2, 3, 3 * n, 3 * n + 1));
    // The refusal comes before any write: the table ends at record 99 (a
    // write past it is caught by the sanitizer build), and had the call
    // returned the child would end with 7 instead.
    EXPECT_EXIT(
        {
            appendBlock(box(2, 3, 400, 401));
            std::_Exit(7);
        },
        testing::ExitedWithCode(shellExitCode(-44)), "");
    EXPECT_EQ(dir.read("zidido"), "Error in allocation of blocks: increase 2nd integer on G 1 data set\n");
    EXPECT_EQ(NoBlocks, MaxBlocks);
    EXPECT_EQ(Blocks[MaxBlocks].jfirst, 3 * MaxBlocks);

    // A count already past the table is refused the same way.
    NoBlocks = BlockTableSize + 5;
    EXPECT_EXIT(appendBlock(box(2, 3, 2, 3)), testing::ExitedWithCode(shellExitCode(-44)), "");
}

// ---------------------------------------------------------------------------
// Column loops over tables of block layouts.

using Column = std::tuple<int, int, int>;  // block, i, j

struct Layout {
    const char* name;
    std::vector<GridBlock> blocks;
    std::vector<Column> gridColumns;  // visited by grid work, in order
    std::vector<Column> bedColumns;   // visited by bed-column work, in order
};

GridBlock withKind(GridBlock b, int auxKind, int noColumns) {
    b.auxKind = auxKind;
    b.noColumns = noColumns;
    return b;
}

std::vector<Layout> layouts() {
    return {
        {"one block, 2 x 2 columns",
         {box(2, 3, 2, 3)},
         {{1, 2, 2}, {1, 2, 3}, {1, 3, 2}, {1, 3, 3}},
         {{1, 2, 2}, {1, 2, 3}, {1, 3, 2}, {1, 3, 3}}},
        {"two blocks stacked in j: block 2 after block 1's last point line",
         {box(2, 3, 2, 2), box(2, 2, 4, 5)},
         {{1, 2, 2}, {1, 3, 2}, {2, 2, 4}, {2, 2, 5}},
         {{1, 2, 2}, {1, 3, 2}, {2, 2, 4}, {2, 2, 5}}},
        {"a two-dimensional column block and a multigrid block are skipped by both loops",
         {box(2, 2, 2, 3), withKind(box(2, 2, 2, 3), 1, 0), withKind(box(2, 2, 2, 3), 2, 2)},
         {{1, 2, 2}, {1, 2, 3}},
         {{1, 2, 2}, {1, 2, 3}}},
        {"a coarse block with noColumns is grid work but has no bed columns",
         {box(2, 2, 2, 2), withKind(box(2, 3, 4, 4), 0, 3), box(2, 2, 6, 6)},
         {{1, 2, 2}, {2, 2, 4}, {2, 3, 4}, {3, 2, 6}},
         {{1, 2, 2}, {3, 2, 6}}},
    };
}

std::vector<Column> visit(ColumnWork work) {
    std::vector<Column> seen;
    forEachBlockColumn(work, [&](int b, int i, int j) { seen.emplace_back(b, i, j); });
    return seen;
}

TEST(BlockTable, ColumnLoopsFollowTheBlocksWithIOuterAndSkipRecordZero) {
    CaseDir dir;
    for (const Layout& layout : layouts()) {
        resetEngineState();
        G1 = G1_2 = 10;
        // Record 0 holds a whole-grid range that no loop may visit.
        Blocks[0] = box(1, 9, 1, 9);
        for (const GridBlock& b : layout.blocks) appendBlock(b);
        EXPECT_EQ(visit(ColumnWork::Grid), layout.gridColumns) << layout.name;
        EXPECT_EQ(visit(ColumnWork::Bed), layout.bedColumns) << layout.name;

        // Every bed column has its block, and the ordinary blocks are where
        // blockOfColumn finds them; a column outside every block has none.
        for (const auto& [b, i, j] : layout.bedColumns) EXPECT_EQ(blockOfColumn(i, j), b) << layout.name;
        EXPECT_EQ(blockOfColumn(9, 9), 0) << layout.name;
        EXPECT_EQ(blockOfColumn(1, 1), 0) << layout.name;

        // Numbering the bed columns in loop order (as the bed numbering does)
        // gives a table that keeps the rules.
        int n = 0;
        for (int b = 1; b <= NoBlocks; ++b) {
            Blocks[b].firstbedcell = n + 1;
            if (blockHasBedColumns(Blocks[b])) n += blockColumnCount(Blocks[b]);
            Blocks[b].lastbedcell = n;
        }
        NoBedCells = n;
        EXPECT_EQ(n, static_cast<int>(layout.bedColumns.size())) << layout.name;
        EXPECT_EQ(checkBlockTable(), "") << layout.name;
    }
}

TEST(BlockTable, RecordZeroTakesTheWholeGridsCellRange) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}, {2, 2}}});
    EXPECT_EQ(NoCells, (3 * 2 + 2 * 2) * 3);
    Blocks[0].ifirst = 5;
    setWholeGridCellRange();
    EXPECT_EQ(Blocks[0].cellstart, 1);
    EXPECT_EQ(Blocks[0].cellend, NoCells);
    EXPECT_EQ(Blocks[0].ifirst, 5) << "only the cell range changes";
    // The whole-grid range is the union of the blocks' ranges.
    EXPECT_EQ(Blocks[1].cellstart, Blocks[0].cellstart);
    EXPECT_EQ(Blocks[NoBlocks].cellend, Blocks[0].cellend);
}

// ---------------------------------------------------------------------------
// The rules of the table.

struct BrokenTable {
    const char* name;
    std::function<void()> breakIt;
    std::string expected;  // the first rule broken, "" when the table is sound
};

TEST(BlockTable, CheckFindsTheFirstBrokenRule) {
    CaseDir dir;
    const std::vector<BrokenTable> cases = {
        {"sound box grid", [] {}, ""},
        {"empty i range", [] { Blocks[1].ilast = Blocks[1].ifirst - 1; }, "block 1: columns i 2..1, j 2..4 are empty"},
        {"point lines past the arrays", [] { Blocks[2].ilast = G1 + 2; },
         "block 2: point lines i 1..8, j 5..8 reach outside the grid arrays (0..7, 0..10)"},
        {"point line 0 is the lowest", [] { Blocks[1].jfirst = 0; },
         "block 1: point lines i 1..5, j -1..4 reach outside the grid arrays (0..7, 0..10)"},
        {"blocks sharing a point line", [] { Blocks[2].jfirst = Blocks[1].jlast + 1; },
         "blocks 1 and 2 share point lines"},
        {"a coarse block may repeat the lines of its parent",
         [] {
             Blocks[2] = Blocks[1];
             Blocks[2].noColumns = 2;
             Blocks[2].cellstart = Blocks[1].cellend + 1;
             Blocks[2].cellend = NoCells;
             Blocks[2].firstsurface = Blocks[1].lastsurface + 1;
             Blocks[2].lastsurface = NoSurfaces;
             Blocks[2].firstpoint = Blocks[1].lastpoint + 1;
             Blocks[2].lastpoint = NoPoints;
         },
         ""},
        {"a gap between cell ranges", [] { ++Blocks[2].cellstart; },
         "block 2: its cells start at 38, not right after the previous block's (37)"},
        {"overlapping face ranges", [] { --Blocks[2].firstsurface; },
         "block 2: its faces start at 141, not right after the previous block's (142)"},
        {"cells past NoCells", [] { Blocks[2].cellend = NoCells + 1; },
         "block 2: its cells end at 73, beyond the 72 in the grid"},
        {"points running backwards", [] { Blocks[1].lastpoint = Blocks[1].firstpoint - 2; },
         "block 1: its points end at -1, before they start at 1"},
        {"an unfilled range is passed over", [] { Blocks[2].firstpoint = Blocks[2].lastpoint = 0; }, ""},
        {"too many blocks", [] { NoBlocks = BlockTableSize; }, "100 blocks in use, the table holds 0 to 99"},
    };
    for (const BrokenTable& c : cases) {
        // Two blocks of 4 x 3 columns with 3 cells each: G1 = 6, G1_2 = 9.
        BoxGrid grid({.blocks = {{4, 3}, {4, 3}}});
        ASSERT_EQ(G1, 6);
        ASSERT_EQ(G1_2, 9);
        c.breakIt();
        EXPECT_EQ(checkBlockTable(), c.expected) << c.name;
    }
}

TEST(BlockTable, CheckHoldsTheBedColumnsToTheBlocks) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{4, 3}, {2, 2}}});
    auto number = [] {
        int n = 0;
        for (int b = 1; b <= NoBlocks; ++b) {
            Blocks[b].firstbedcell = n + 1;
            if (blockHasBedColumns(Blocks[b])) n += blockColumnCount(Blocks[b]);
            Blocks[b].lastbedcell = n;
        }
        NoBedCells = n;
    };
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] {}, ""},
        {[] { --Blocks[1].lastbedcell; }, "block 1: its bed columns end at 11, not 12"},
        {[] { ++Blocks[2].firstbedcell; }, "block 2: its bed columns start at 14, not 13"},
        {[] { NoBedCells = 17; }, "the blocks own 16 bed columns, not the 17 in use"},
        // A block that is no longer a bed block must own none.
        {[] { Blocks[2].noColumns = 2; }, "block 2: its bed columns end at 16, not 12"},
    };
    for (const auto& [breakIt, expected] : cases) {
        Blocks[2].noColumns = 0;
        number();
        breakIt();
        EXPECT_EQ(checkBlockTable(), expected);
    }
}

// The shared box-grid fixture builds tables and cells that keep the rules the
// grid code relies on: every face names the cell that names it, neighbours
// name each other, and columns are numbered up from zval's bottom cell.
TEST(BlockTable, TheBoxGridFixtureKeepsTheRules) {
    CaseDir dir;
    BoxGrid grid({.blocks = {{3, 2}, {2, 3}}, .cellsPerColumn = 2});
    EXPECT_EQ(checkBlockTable(), "");
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(Blocks[2].jfirst, Blocks[1].jlast + 2);
    EXPECT_DOUBLE_EQ(yval[1][Blocks[2].jfirst - 1], yval[1][Blocks[1].jlast]) << "the blocks' edges coincide";
    EXPECT_EQ(NoCells, (3 * 2 + 2 * 3) * 2);
    for (int c = 1; c <= NoCells; ++c) {
        const std::pair<int*, int*> sides[] = {{Csurfe, Ccelle}, {Csurfw, Ccellw}, {Csurfn, Ccelln},
                                               {Csurfs, Ccells}, {Csurft, Ccellt}, {Csurfb, Ccellb}};
        for (const auto& [faceOf, neighbourOf] : sides) {
            const int f = faceOf[c];
            ASSERT_GT(f, 0) << "cell " << c;
            ASSERT_LE(f, NoSurfaces);
            EXPECT_TRUE(Fcell1[f] == c || Fcell2[f] == c) << "cell " << c << " face " << f;
            const int other = Fcell1[f] == c ? Fcell2[f] : Fcell1[f];
            EXPECT_EQ(other, neighbourOf[c]) << "cell " << c << " face " << f;
        }
        EXPECT_GT(Farea[Csurft[c]], 0.0);
    }
    forEachBlockColumn(ColumnWork::Grid, [&](int, int i, int j) {
        const int bottom = grid.bottomCell(i, j);
        EXPECT_EQ(bottom, static_cast<int>(zval[i][j][0]));
        EXPECT_EQ(Ccellb[bottom], 0);
        EXPECT_EQ(Ccellt[bottom], bottom + 1);
        EXPECT_EQ(Ccellt[grid.topCell(i, j)], 0);
        EXPECT_DOUBLE_EQ(Cz[grid.topCell(i, j)], grid.cellCentre(2));
    });
}

}  // namespace
