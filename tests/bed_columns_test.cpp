// The bed columns: their numbering block by block, the linking of the cells,
// the old-column copies, the two pause points, the transfer and discharge-face
// calls of a grid change, the pond lists and the refusal of grids that do not
// fit the arrays.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/engine_lock.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

using namespace std::chrono_literals;

bool logHas(const CaseDir& dir, const std::string& text) { return dir.read("zidido").find(text) != std::string::npos; }

// A column (i, j) as a pair, for comparing lists of columns.
using Column = std::pair<int, int>;

// Two blocks of 6 x 5 and 4 x 5 columns: 50 columns, the first block from
// (2, 2) to (7, 6), the second from (2, 8) to (5, 12).
BoxGridShape twoBlocks() {
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{6, 5}, BoxBlockShape{4, 5}};
    shape.dx = 2.0;
    shape.dy = 3.0;
    return shape;
}

TEST(BedColumns, TwoBlocksAreNumberedBlockByBlockIOuterJInner) {
    CaseDir dir;
    BoxGrid grid(twoBlocks());
    // A two-dimensional column block and a multilevel coarse block come after
    // the ordinary blocks and get no bed columns.
    GridBlock twoD = Blocks[1];
    twoD.auxKind = 1;
    appendBlock(twoD);
    GridBlock coarse = Blocks[2];
    coarse.noColumns = 2;
    appendBlock(coarse);

    BedMake();

    ASSERT_EQ(NoBedCells, 50);
    std::vector<Column> expected;
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 6; ++j) expected.emplace_back(i, j);
    for (int i = 2; i <= 5; ++i)
        for (int j = 8; j <= 12; ++j) expected.emplace_back(i, j);
    for (int b = 1; b <= 50; ++b) {
        const auto [i, j] = expected[b - 1];
        EXPECT_EQ(Column(Bkooi[b], Bkooj[b]), expected[b - 1]) << "bed column " << b;
        EXPECT_EQ(pointbed[i][j], b);
        EXPECT_DOUBLE_EQ(Barea[b], 6.0);
    }
    EXPECT_EQ(Column(Bkooi[1], Bkooj[1]), Column(2, 2));
    EXPECT_EQ(Column(Bkooi[2], Bkooj[2]), Column(2, 3));
    EXPECT_EQ(Column(Bkooi[6], Bkooj[6]), Column(3, 2));
    EXPECT_EQ(Column(Bkooi[31], Bkooj[31]), Column(2, 8));

    const std::vector<std::pair<int, int>> ranges = {{1, 30}, {31, 50}, {51, 50}, {51, 50}};
    for (int b = 1; b <= 4; ++b)
        EXPECT_EQ(std::make_pair(Blocks[b].firstbedcell, Blocks[b].lastbedcell), ranges[b - 1]) << "block " << b;
    // Grid columns outside the blocks lead to no bed column.
    for (const Column& outside : {Column(1, 1), Column(2, 7), Column(8, 2), Column(6, 8), Column(2, 13)})
        EXPECT_EQ(pointbed[outside.first][outside.second], 0) << outside.first << "," << outside.second;
}

TEST(BedColumns, EveryCellLeadsToItsColumnWhichCountsCellsAndDepth) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{3, 2}};
    BoxGrid grid(shape);
    // Column (3, 3) is dry; column (2, 2) has half heights 0.5, 1 and 1.5.
    const int formerlyWet = grid.bottomCell(3, 3);
    zval[3][3][0] = 0;
    const int c = grid.bottomCell(2, 2);
    Ckdist[c] = 0.5;
    Ckdist[c + 1] = 1.0;
    Ckdist[c + 2] = 1.5;

    BedMake();

    ASSERT_EQ(NoBedCells, 6);
    const int wet = pointbed[2][2], dry = pointbed[3][3];
    EXPECT_GT(dry, 0) << "a dry column is a bed column too";
    EXPECT_EQ(Bcell[dry], 0);
    EXPECT_EQ(Bnocells[dry], 0);
    EXPECT_EQ(ColumnDepth[dry], 0.0);
    EXPECT_EQ(Bcell[wet], c);
    EXPECT_EQ(Bnocells[wet], 3);
    EXPECT_DOUBLE_EQ(ColumnDepth[wet], 6.0);
    EXPECT_DOUBLE_EQ(ColumnDepth[pointbed[4][2]], 3.0);  // three cells of height 1
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) {
                const bool dryColumn = i == 3 && j == 3;
                const int cell = dryColumn ? formerlyWet + k - 1 : grid.cell(i, j, k);
                EXPECT_EQ(Cbedcell[cell], dryColumn ? 0 : pointbed[i][j]) << i << "," << j << "," << k;
            }
    EXPECT_EQ(Cbedcell[0], 0);
}

TEST(BedColumns, ALaterCallKeepsTheNumberingAndCopiesOldColumnsOnlyWhenAsked) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{2, 2}};
    BoxGrid grid(shape);
    double bytes = 0;
    ASSERT_TRUE(allocateArray(UnstructuredArray<double>(bedColumnCapacity()), Blevel, bytes));
    BedMake();
    ASSERT_EQ(NoBedCells, 4);
    BInflowSum[2] = 5.0;
    SlideNo[2] = 3;
    Blevel[2] = 0.25;

    // Fewer cells per column; the generator asks for the old columns.
    regenerateBoxColumns(grid, {[](int i, int) { return i == 2 ? 2 : 1; }, {}, {}});
    BedMake();
    EXPECT_EQ(SaveOldColumns, 0);
    EXPECT_EQ(BInflowSum[2], 5.0) << "no renumbering: the sediment accumulators stay";
    EXPECT_EQ(SlideNo[2], 3);
    EXPECT_EQ(Blevel[2], 0.0) << "the level changes are cleared by every call";
    for (int b = 1; b <= 4; ++b) {
        EXPECT_EQ(Bnocells_old[b], 3) << b;
        EXPECT_EQ(Bnocells[b], Bkooi[b] == 2 ? 2 : 1) << b;
        EXPECT_EQ(Bcell[b], static_cast<int>(zval[Bkooi[b]][Bkooj[b]][0])) << b;
    }

    // Without the request the old columns stay as they are.
    const int oldBottom = Bcell_old[1];
    regenerateBoxColumns(grid, {[](int, int) { return 4; }, {}, {}});
    SaveOldColumns = 0;
    BedMake();
    EXPECT_EQ(Bcell_old[1], oldBottom);
    EXPECT_EQ(Bnocells_old[1], 3);
    EXPECT_EQ(Bnocells[1], 4);

    // A renumbering call clears them.
    NoBedCells = 0;
    BedMake();
    EXPECT_EQ(NoBedCells, 4);
    EXPECT_EQ(BInflowSum[2], 0.0);
    EXPECT_EQ(SlideNo[2], 0);
}

// The CPU time a thread has used so far.
std::chrono::nanoseconds threadCpuTime(std::thread& thread) {
    clockid_t clock;
    timespec now{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &now) != 0) return {};
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

bool waitForStatus(const std::string& text) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
        if (statusText() == text) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

TEST(BedColumns, PausePointsFiveAndSixHoldTheRunWithoutSpinning) {
    CaseDir dir;
    BoxGrid grid(twoBlocks());
    makePreviousStepArrays();
    F147_2 = 0;  // the cell levels are kept after pause point 6
    InterpolationPending = 1;
    PauseFlag = 5;
    std::atomic<bool> done{false};
    std::thread engine([&] {
        ComputationScope scope;
        BedMake();
        done = true;
    });

    ASSERT_TRUE(waitForStatus("PauseFlag = 5, before interpolation"));
    const auto cpu = threadCpuTime(engine);
    std::this_thread::sleep_for(300ms);
    // A spinning wait would use the whole 300 ms; a sleeping one a few, and
    // on a loaded (virtual) machine the wake-ups are charged more.
    EXPECT_LT(threadCpuTime(engine) - cpu, 150ms) << "the engine spins while it waits";
    EXPECT_FALSE(done);
    EXPECT_EQ(NoBedCells, 0) << "nothing is numbered before pause point 5 is released";
    EXPECT_TRUE(lockEngineForDrawing(1s).owns_lock()) << "the engine-state mutex is free while waiting";

    PauseFlag = 6;
    ASSERT_TRUE(waitForStatus("PauseFlag = 6, after interpolation"));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(NoBedCells, 50);
    EXPECT_EQ(InterpolationPending, 0) << "the transfer runs before pause point 6";
    EXPECT_EQ(Cz_old[1], 0.0) << "the cell levels are kept only after pause point 6";

    PauseFlag = 0;
    engine.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(Cz_old[1], Cz[1]);
    EXPECT_EQ(Cz_old[NoCells], Cz[NoCells]);
}

TEST(BedColumns, AGridChangeCarriesTheSolutionOverAndRebuildsTheDischargeFaces) {
    CaseDir dir;
    BoxGrid grid(twoBlocks());
    makePreviousStepArrays();
    F521 = 1;
    F314 = 1;  // automatic inflow group on the west edge of block 1
    SaveOldColumns = InterpolationPending = 1;
    BedMake();
    EXPECT_EQ(InterpolationPending, 0);
    EXPECT_EQ(DischargeGroups[1].xyno, 5);
    const std::vector<std::string> traces = {"In BedMake, before InterpolateGrid",
                                             "In InterpolateGrid before interpolation 150 0",
                                             "In InterpolateGrid before extrapolation",
                                             "In InterpolateGrid after extrapolation",
                                             "In BedMake, after InterpolateGrid",
                                             "In BedMake, before ponds",
                                             "End BedMake"};
    EXPECT_EQ(dir.lines("zidido"), traces);
}

TEST(BedColumns, WithoutPreviousStepArraysOrTracingNothingIsCarriedOrLogged) {
    CaseDir dir;
    BoxGrid grid(twoBlocks());  // a steady case: no previous-step arrays
    F314 = 1;
    InterpolationPending = 1;
    BedMake();
    EXPECT_EQ(InterpolationPending, 1) << "the pending change is left to the flow initialisation";
    EXPECT_EQ(DischargeGroups[1].xyno, 0);
    EXPECT_EQ(dir.read("zidido"), "");
}

TEST(BedColumns, TwoDimensionalColumnCellsLeadToTheColumnsTheyStandFor) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{3, 2}};
    BoxGrid grid(shape);
    zval[3][2][0] = 0;  // a dry column has no two-dimensional cell
    // One cell per wet column, j outer and i inner, after the 3-D cells.
    GridBlock twoD = Blocks[1];
    twoD.auxKind = 1;
    twoD.cellstart = NoCells + 1;
    std::vector<Column> order;
    for (int j = 2; j <= 3; ++j)
        for (int i = 2; i <= 4; ++i)
            if (!(i == 3 && j == 2)) order.emplace_back(i, j);
    NoCells += static_cast<int>(order.size());
    twoD.cellend = NoCells;
    appendBlock(twoD);
    Hydrostatic = 1;

    BedMake();

    ASSERT_EQ(NoBedCells, 6);
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(Cbedcell[twoD.cellstart + static_cast<int>(k)], pointbed[order[k].first][order[k].second]) << k;

    // A block whose cell count does not match the wet columns is reported.
    NoBedCells = 0;
    Blocks[2].cellend -= 1;
    BedMake();
    EXPECT_TRUE(logHas(dir, "Warning in BedMake: the two-dimensional block has 4 cells for 5 wet columns"));
}

// A group on the west edge of a one-block grid with five columns in j: the
// west faces of the cells of level `level` of columns j = 2..6, in `order`.
void westFaces(const BoxGrid& grid, DischargeGroup& group, int level, const std::vector<int>& order) {
    for (int j : order) group.surf[group.surfno++] = Csurfw[grid.cell(2, j, level)];
}

TEST(BedColumns, PondListsHoldTheBedColumnsUnderEachGroupsFacesInFaceOrder) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{3, 5}};
    BoxGrid grid(shape);
    F394 = 1;
    requireDischargeGroupLists();
    // Group 1: the bed cells of the five west columns (north to south),
    // mixed with faces of higher cells and faces that are not faces of the grid.
    DischargeGroup& inflow = DischargeGroups[1];
    westFaces(grid, inflow, 2, {2, 3});
    westFaces(grid, inflow, 1, {6, 5, 4});
    inflow.surf[inflow.surfno++] = 0;
    inflow.surf[inflow.surfno++] = NoSurfaces + 1;
    inflow.surf[inflow.surfno++] = -4;
    westFaces(grid, inflow, 3, {4});
    westFaces(grid, inflow, 1, {3, 2});
    // Group 2 has only faces of higher cells: its count is written as 0.
    DischargeGroup& outflow = DischargeGroups[2];
    outflow.columns[0] = 7;
    westFaces(grid, outflow, 3, {2, 3});
    // Group 3 has no faces: its list is left alone.
    DischargeGroups[3].columns[0] = 9;

    BedMake();

    const std::vector<int> expected = {pointbed[2][6], pointbed[2][5], pointbed[2][4], pointbed[2][3], pointbed[2][2]};
    ASSERT_EQ(inflow.columns[0], 5);
    EXPECT_EQ(std::vector<int>(inflow.columns + 1, inflow.columns + 6), expected);
    EXPECT_EQ(outflow.columns[0], 0);
    EXPECT_EQ(DischargeGroups[3].columns[0], 9);

    // Once group 1 has a list, later calls leave every list alone.
    outflow.columns[0] = 4;
    BedMake();
    EXPECT_EQ(outflow.columns[0], 4);
}

TEST(BedColumns, PondListsAndFaceCountsBeyondTheirRoomAreCutWithAWarning) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{3, 5}};
    BoxGrid grid(shape);
    F394 = 1;
    requireDischargeGroupLists();
    DischargeGroup& group = DischargeGroups[1];
    const int face = Csurfw[grid.bottomCell(2, 4)];
    group.surfno = MaxGroupColumnEntries + 5;
    for (int k = 0; k < group.surfno; ++k) group.surf[k] = face;
    DischargeGroup& broken = DischargeGroups[2];
    for (int k = 0; k < MaxGroupFaces; ++k) broken.surf[k] = 0;
    broken.surfno = MaxGroupFaces + 1000;  // a count read from outside, beyond the list

    BedMake();

    EXPECT_EQ(group.columns[0], MaxGroupColumnEntries - 1);
    EXPECT_EQ(group.columns[MaxGroupColumnEntries - 1], pointbed[2][4]);
    EXPECT_TRUE(logHas(dir, "Warning in BedMake: discharge group 1 stands on 10005 bed cells; its column list keeps "
                            "the first 9999"));
    EXPECT_EQ(broken.columns[0], 0);
    EXPECT_TRUE(logHas(dir, "Warning in BedMake: discharge group 2 counts 1001000 faces, more than the 1000000 its "
                            "list holds"));
}

struct BrokenGrid {
    const char* name;
    std::function<void(const BoxGrid&)> breakIt;
    const char* message;
};

TEST(BedColumns, AGridThatDoesNotFitTheArraysEndsTheRunWithAMessage) {
    const std::vector<BrokenGrid> cases = {
        {"bottom cell beyond the cells", [](const BoxGrid&) { zval[3][3][0] = NoCells + 4; },
         "Error in BedMake: column (3,3) has the bottom cell 40, outside the 36 cells of the grid"},
        {"bottom cell not a number", [](const BoxGrid&) { zval[2][2][0] = std::nan(""); },
         "Error in BedMake: column (2,2) has the bottom cell nan, outside the 36 cells of the grid"},
        {"link beyond the cells", [](const BoxGrid& g) { Ccellt[g.topCell(4, 2)] = NoCells + 1; },
         "Error in BedMake: a cell of column (4,2) links up to cell 37, outside the 36 cells of the grid"},
        {"links in a loop", [](const BoxGrid& g) { Ccellt[g.topCell(2, 3)] = g.bottomCell(2, 3); },
         "Error in BedMake: the cells of column (2,3) link back into the column"},
        {"more cells than the arrays hold", [](const BoxGrid&) { NoCells = MaxCeller; },
         "Error in BedMake: 47 cells do not fit in the cell arrays, which hold 46 cells"},
        {"block outside the grid lines", [](const BoxGrid&) { Blocks[1].ilast = G1 + 2; },
         "Error in BedMake: block 1 has columns i = 2..7, j = 2..4, outside the grid lines of the G 1 data set"},
        {"bed-column count beyond the room", [](const BoxGrid&) { NoBedCells = bedColumnCapacity(); },
         "Error in BedMake: 64 bed columns do not fit in the bed-column arrays, which hold 63"},
    };
    for (const BrokenGrid& c : cases) {
        CaseDir dir;
        BoxGridShape shape;
        shape.blocks = {BoxBlockShape{3, 3}};
        shape.cellsPerColumn = 4;
        BoxGrid grid(shape);
        c.breakIt(grid);
        EXPECT_EXIT(BedMake(), testing::ExitedWithCode(shellExitCode(-1)), "") << c.name;
        EXPECT_EQ(dir.lines("zidido"), std::vector<std::string>{c.message}) << c.name;
    }
}

TEST(BedColumns, BlocksWithMoreColumnsThanTheRoomAreRefused) {
    CaseDir dir;
    BoxGrid grid;  // 4 x 3 columns, G 1 of 6 x 5 lines: room for 71 bed columns
    // Overlapping blocks count their columns twice.
    for (int k = 0; k < 6; ++k) appendBlock(Blocks[1]);
    EXPECT_EXIT(BedMake(), testing::ExitedWithCode(shellExitCode(-1)), "");
    EXPECT_EQ(dir.lines("zidido"),
              std::vector<std::string>{"Error in BedMake: the blocks have 84 bed columns, more than the 71 the "
                                       "bed-column arrays hold; increase the first two integers on the G 1 data set"});
}

}  // namespace
