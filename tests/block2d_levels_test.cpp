// The multigrid levels: coarse cells per water column and per 2 x 2 group of
// the level below, their links, records and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/solver/multigrid.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/multigrid_grid.h"

namespace {

int parentOf(int c) { return CoarseCells[c][CoarseParent]; }

struct LevelRange {
    int first, last;
    int count() const { return last - first + 1; }
};

LevelRange level(int L) {
    const GridBlock& r = Blocks[NoBlocks + L];
    return {r.cellstart, r.cellend};
}

// Every side link of cells first..last is answered by the neighbour.
void expectMutualLinks(int first, int last) {
    for (int c = first; c <= last; ++c) {
        if (Ccelle[c]) {
            EXPECT_EQ(Ccellw[Ccelle[c]], c) << c;
        }
        if (Ccellw[c]) {
            EXPECT_EQ(Ccelle[Ccellw[c]], c) << c;
        }
        if (Ccelln[c]) {
            EXPECT_EQ(Ccells[Ccelln[c]], c) << c;
        }
        if (Ccells[c]) {
            EXPECT_EQ(Ccelln[Ccells[c]], c) << c;
        }
        EXPECT_EQ(Ccellt[c], 0);
        EXPECT_EQ(Ccellb[c], 0);
    }
}

// The coarse-cell tables of cells from..to, for comparing two builds.
std::vector<int> coarseSnapshot(int from, int to) {
    std::vector<int> v;
    for (int c = from; c <= to; ++c) {
        for (int k = 0; k < 5; ++k) v.push_back(CoarseCells[c][k]);
        for (const int* nb : {Ccelle, Ccellw, Ccelln, Ccells}) v.push_back(nb[c]);
        v.push_back(C2Dcell[c]);
    }
    return v;
}

}  // namespace

TEST(MultigridLevels, AWetBlockOf100By40ColumnsGetsSixLevelsLinkedBothWays) {
    CaseDir dir;
    MultigridGrid grid(100, 40, 2);
    const int cells = NoCells, blocks = NoBlocks;
    buildMultigridLevels();

    // ln(101) = 4.6: levels 1 to 6, with anchor strides 1 to 32 over the
    // 100 x 40 columns: 100 x 40, 50 x 20, 25 x 10, 13 x 5, 7 x 3, 4 x 2.
    EXPECT_EQ(MultigridTop, 7);
    const int expected[] = {4000, 1000, 250, 65, 21, 8};
    int next = cells + 1;
    for (int L = 1; L <= 6; ++L) {
        SCOPED_TRACE(L);
        EXPECT_EQ(level(L).first, next);
        EXPECT_EQ(level(L).count(), expected[L - 1]);
        EXPECT_EQ(Blocks[NoBlocks + L].auxKind, 2);
        EXPECT_EQ(Blocks[NoBlocks + L].noColumns, L + 1);
        next = level(L).last + 1;
        expectMutualLinks(level(L).first, level(L).last);
    }
    EXPECT_EQ(NoCells, cells);
    EXPECT_EQ(NoBlocks, blocks);
    EXPECT_EQ(multigridLevel1Record(), NoBlocks + 1);

    // Each 3-D cell climbs to its own column's level-1 cell, then one cell per
    // level; each child names its parent and each parent its children.
    for (int i = 2; i <= 101; ++i)
        for (int j = 2; j <= 41; ++j) {
            const int bottom = MultigridGrid::bottomCell(i, j);
            const int c1 = parentOf(bottom);
            ASSERT_EQ(c1, cellijk[i][j][1]);
            EXPECT_EQ(parentOf(bottom + 1), c1);
            EXPECT_EQ(CoarseCells[c1][CoarseChild1], bottom);
            EXPECT_EQ(CoarseCells[c1][CoarseChild2], bottom + 1);
            int c = c1;
            for (int L = 2; L <= 6; ++L) {
                const int up = parentOf(c);
                ASSERT_GE(up, level(L).first);
                ASSERT_LE(up, level(L).last);
                const int* k = CoarseCells[up];
                EXPECT_TRUE(k[1] == c || k[2] == c || k[3] == c || k[4] == c);
                c = up;
            }
            EXPECT_EQ(parentOf(c), 0);
        }

    // A second build numbers everything the same way.
    const std::vector<int> first = coarseSnapshot(1, level(6).last);
    buildMultigridLevels();
    EXPECT_EQ(coarseSnapshot(1, level(6).last), first);
    EXPECT_EQ(NoCells, cells);
    EXPECT_EQ(NoBlocks, blocks);
}

TEST(MultigridLevels, OddColumnCountsLeaveTheMissingChildrenEmpty) {
    CaseDir dir;
    MultigridGrid grid(5, 2, 1);
    buildMultigridLevels();
    // Level 2 anchors at i = 2, 4, 6; the last has only its western children.
    const int last = cellijk[6][2][2];
    ASSERT_GT(last, 0);
    EXPECT_EQ(CoarseCells[last][CoarseChild1], cellijk[6][2][1]);
    EXPECT_EQ(CoarseCells[last][CoarseChild2], cellijk[6][3][1]);
    EXPECT_EQ(CoarseCells[last][CoarseChild3], 0);
    EXPECT_EQ(CoarseCells[last][CoarseChild4], 0);
    EXPECT_EQ(Ccellw[last], cellijk[4][2][2]);
    EXPECT_EQ(Ccelle[last], 0);
}

TEST(MultigridLevels, ACoarsestLevelOfOneCellIsDropped) {
    CaseDir dir;
    MultigridGrid grid(3, 3, 1);
    buildMultigridLevels();
    // ln(4) = 1.4 asks for levels 1 to 3; level 3 would be one cell.
    EXPECT_EQ(MultigridTop, 3);
    EXPECT_EQ(level(1).count(), 9);
    EXPECT_EQ(level(2).count(), 4);
    EXPECT_EQ(Blocks[NoBlocks + 3].auxKind, 0);
    EXPECT_EQ(Blocks[NoBlocks + 3].noColumns, 0);
    for (int c = level(2).first; c <= level(2).last; ++c) EXPECT_EQ(parentOf(c), 0);
}

TEST(MultigridLevels, DryColumnsAndNoMultigridBlockGiveEmptyLevels) {
    CaseDir dir;
    MultigridGrid grid(4, 3, 2);
    // Column (3, 3) dry: level 1 leaves it out and its side links are 0.
    zval[3][3][0] = 0.0;
    buildMultigridLevels();
    EXPECT_EQ(level(1).count(), 11);
    EXPECT_EQ(cellijk[3][3][1], 0);
    EXPECT_EQ(Ccelle[cellijk[2][3][1]], 0);
    EXPECT_EQ(Ccelln[cellijk[3][2][1]], 0);
    expectMutualLinks(level(1).first, level(1).last);

    // Without a block that takes part, one empty level and no coarser one.
    Blocks[1].sedimentActive = 0;
    buildMultigridLevels();
    EXPECT_EQ(MultigridTop, 2);
    EXPECT_EQ(level(1).count(), 0);
    EXPECT_EQ(level(1).first, NoCells + 1);
}

TEST(MultigridLevels, LevelsAreCappedToTheRoomOfTheTables) {
    struct Case {
        const char* name;
        int znumber, f168, blocks, top;
    };
    // 100 x 40 columns ask for MultigridTop 7.
    for (const Case& c : {Case{"column slots", 5, 2, 1, 5}, Case{"block records", 8, 2, 97, 3},
                          Case{"F 168 gives the slots", 5, 9, 1, 7}}) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        MultigridGrid grid(100, 40, 2, c.znumber);
        // Blocks that take no part fill the table up to `blocks`.
        while (NoBlocks < c.blocks) {
            ++NoBlocks;
            Blocks[NoBlocks] = GridBlock{};
            Blocks[NoBlocks].ifirst = 1;
        }
        F168 = c.f168;
        if (c.f168 > 5) {
            // cellijk as made with this F 168: max(znumber, F 168) + 2 slots.
            static std::vector<int> slots;
            slots.assign(static_cast<std::size_t>(G1 + 2) * (G1_2 + 2) * (c.f168 + 2), 0);
            for (int i = 0; i <= G1 + 1; ++i)
                for (int j = 0; j <= G1_2 + 1; ++j) {
                    int* column = slots.data() + (static_cast<std::size_t>(i) * (G1_2 + 2) + j) * (c.f168 + 2);
                    for (int k = 0; k <= znumber + 1; ++k) column[k] = cellijk[i][j][k];
                    cellijk[i][j] = column;
                }
        }
        buildMultigridLevels();
        EXPECT_EQ(MultigridTop, c.top);
        EXPECT_EQ(KernelGrid::logCount("multigrid levels are limited"), c.top == 7 ? 0 : 1);
        EXPECT_LE(NoBlocks + MultigridTop - 1, MaxBlocks);
        EXPECT_EQ(level(1).count(), 4000);
    }
}

TEST(MultigridLevels, LevelsThatDoNotFitTheCellArraysEndTheRun) {
    CaseDir dir;
    MultigridGrid grid(10, 10, 1);
    MaxCeller = NoCells + 50;  // level 1 alone needs 100
    EXPECT_EXIT(buildMultigridLevels(), testing::ExitedWithCode(shellExitCode(-1)), "");
    EXPECT_EQ(KernelGrid::logCount("Current value that needs increase: " + std::to_string(MaxCeller)), 1);
}

TEST(MultigridLevels, ABlockOnTheLastJLineEndsTheRun) {
    CaseDir dir;
    MultigridGrid grid(4, 3, 1);
    G1_2 = Blocks[1].jlast;
    EXPECT_EXIT(buildMultigridLevels(), testing::ExitedWithCode(shellExitCode(-44)), "");
    EXPECT_EQ(KernelGrid::logCount("Error in allocation of blocks: increase 2nd integer on G 1 data set"), 1);
}

TEST(MultigridLevels, WithSlideStatesAColumnStartsAtItsFirstSlidingCell) {
    CaseDir dir;
    MultigridGrid grid(2, 1, 3);
    std::vector<int> states(MaxCeller, 0);
    CslideState = states.data();
    F236 = 6;
    const int a = MultigridGrid::bottomCell(2, 2), b = MultigridGrid::bottomCell(3, 2);
    states[a + 1] = 2;  // column (2, 2) slides from its second cell; (3, 2) not at all
    buildMultigridLevels();
    EXPECT_EQ(level(1).count(), 1);
    const int c = cellijk[2][2][1];
    EXPECT_EQ(CoarseCells[c][CoarseChild1], a + 1);
    EXPECT_EQ(CoarseCells[c][CoarseChild2], a + 2);
    EXPECT_EQ(parentOf(a), 0);
    EXPECT_EQ(parentOf(a + 1), c);
    EXPECT_EQ(cellijk[3][2][1], 0);
    EXPECT_EQ(parentOf(b), 0);
    EXPECT_EQ(Ccelle[c], 0);

    // F 236 of 100 (or 5 and less) takes whole columns.
    F236 = 100;
    buildMultigridLevels();
    EXPECT_EQ(level(1).count(), 2);
    CslideState = nullptr;
}
