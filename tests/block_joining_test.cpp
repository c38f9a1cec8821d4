// Joining blocks: the plan comparison of two edges, the cell-by-cell join of
// touching blocks with its face pairs, columns of different heights, a full
// pair table, the non-matching join by arc length and the flux balance on it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/grid/block_joining.h"
#include "engine/grid/cell_creation.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

using Pair = std::pair<int, int>;

std::vector<Pair> pairs() {
    std::vector<Pair> list;
    for (int p = 1; p <= NoSurfacePairs; ++p) list.emplace_back(SurfacePairs[p][0], SurfacePairs[p][1]);
    return list;
}

// Every point of the listed blocks gets this bed and water level.
void levelAll(double bed, double water) {
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) KernelGrid::setLevels(i, j, bed, water);
}

TEST(BlockJoining, PointsCoincideWithinTheToleranceInEitherOrder) {
    F191 = 0.5;
    struct Case {
        double xA, xB, x1, x2, yA, yB, y1, y2;
        int expected;
    };
    for (const Case& c : {
             Case{0, 1, 0, 1, 0, 0, 0, 0, 1},         // same orientation
             Case{0, 1, 1, 0, 0, 0, 0, 0, 2},         // reversed
             Case{0, 1, 0.4, 1, 0, 0, 0, 0, 1},       // within the tolerance
             Case{0, 1, 0.5, 1, 0, 0, 0, 0, 0},       // a difference equal to it does not match
             Case{0, 1, 1, 0.5, 0, 0, 0, 0, 0},
             Case{0, 1, 0, 1, 0, 0, 0, 0.5, 0},       // y counts as much as x
             Case{0, 1, 0, 1, 3, 3, 3, 2.6, 1},
         })
        EXPECT_EQ(pointsCoincide(c.xA, c.xB, c.x1, c.x2, c.yA, c.yB, c.y1, c.y2), c.expected)
            << c.xA << " " << c.xB << " " << c.x1 << " " << c.x2 << " " << c.y1 << " " << c.y2;
}

// Two blocks of 2 x 2 columns of three cells that touch along one edge: the
// second lies east of the first (alongI) or north of it.
struct TouchingBlocks {
    explicit TouchingBlocks(bool alongI) : alongI(alongI) {
        levelAll(0, 3);
        const GridBlock one = KernelGrid::block(2, 3, 2, 3);
        const GridBlock two = alongI ? KernelGrid::block(5, 6, 2, 3) : KernelGrid::block(2, 3, 5, 6);
        KernelGrid::placeBlock(one, 0, 0, 1, 1);
        KernelGrid::placeBlock(two, alongI ? 2 : 0, alongI ? 0 : 2, 1, 1);
        KernelGrid::buildBlock(one, 3);
        KernelGrid::buildBlock(two, 3);
        NoConnections = 1;
    }
    // The facing cells at `level` across the interface, the n-th pair of
    // columns along it.
    int first(int n, int level) const { return alongI ? KernelGrid::cellAt(3, 2 + n, level) : KernelGrid::cellAt(2 + n, 3, level); }
    int second(int n, int level) const { return alongI ? KernelGrid::cellAt(5, 2 + n, level) : KernelGrid::cellAt(2 + n, 5, level); }
    int* firstFaces() const { return alongI ? Csurfe : Csurfn; }
    int* secondFaces() const { return alongI ? Csurfw : Csurfs; }
    int* firstNeighbours() const { return alongI ? Ccelle : Ccelln; }
    int* secondNeighbours() const { return alongI ? Ccellw : Ccells; }

    // The pairs as a join from the top level downwards, column pair by column
    // pair, must record them: (face of the w or s cell, face of the e or n cell).
    std::vector<Pair> expectedPairs() const {
        std::vector<Pair> list;
        for (int n = 0; n < 2; ++n)
            for (int level = 3; level >= 1; --level)
                list.emplace_back(firstFaces()[first(n, level)], secondFaces()[second(n, level)]);
        return list;
    }

    bool alongI;
};

TEST(BlockJoining, TouchingBlocksAreJoinedCellByCellWithTheirFacePairs) {
    for (bool alongI : {true, false}) {
        CaseDir dir;
        KernelGrid grid;
        TouchingBlocks blocks(alongI);
        const int facesBefore = NoSurfaces;
        ASSERT_EQ(runBlockJoinPass(), 0);
        EXPECT_EQ(FirstCell, 1);
        EXPECT_EQ(LastCell, NoCells);
        EXPECT_EQ(LastSurface, NoSurfaces);
        EXPECT_EQ(NoSurfaces, facesBefore);  // both faces stay in the list
        EXPECT_EQ(pairs(), blocks.expectedPairs()) << (alongI ? "along i" : "along j");
        EXPECT_EQ(NoSurfacePairsWritten, 6);
        for (int n = 0; n < 2; ++n)
            for (int level = 1; level <= 3; ++level) {
                const int a = blocks.first(n, level), b = blocks.second(n, level);
                EXPECT_EQ(blocks.firstNeighbours()[a], b);
                EXPECT_EQ(blocks.secondNeighbours()[b], a);
                for (int f : {blocks.firstFaces()[a], blocks.secondFaces()[b]}) {
                    EXPECT_EQ(Fcell1[f], a);
                    EXPECT_EQ(Fcell2[f], b);
                }
            }
        // Faces on the outer edges stay boundary faces.
        EXPECT_EQ(Ccellw[KernelGrid::cellAt(2, 2, 1)], 0);
        EXPECT_EQ(Fcell1[Csurfw[KernelGrid::cellAt(2, 2, 1)]], 0);
    }
}

TEST(BlockJoining, TheFoundSideDecidesNotTheOrderOfThePair) {
    // Offered from the second block, the join finds the first block's side:
    // the pair is still (face of the w or s cell, face of the e or n cell).
    for (bool alongI : {true, false}) {
        CaseDir dir;
        KernelGrid grid;
        TouchingBlocks blocks(alongI);
        FirstCell = 1;
        LastCell = NoCells;
        const int top = blocks.second(1, 3);
        const int side = alongI ? SideW : SideS;
        const int pA = alongI ? Cpoint4[top] : Cpoint1[top], pB = alongI ? Cpoint1[top] : Cpoint2[top];
        ASSERT_EQ(connectBlockColumns(pA, pB, top, side), SideJoined);
        const std::vector<Pair> all = blocks.expectedPairs();
        EXPECT_EQ(pairs(), std::vector<Pair>(all.begin() + 3, all.end()));
        // A free side that matches nothing changes nothing.
        const int lone = blocks.second(0, 3);
        const int other = alongI ? SideS : SideW;
        const int qA = alongI ? Cpoint1[lone] : Cpoint4[lone], qB = alongI ? Cpoint2[lone] : Cpoint1[lone];
        EXPECT_EQ(connectBlockColumns(qA, qB, lone, other), NoMatchingSide);
        EXPECT_EQ(NoSurfacePairs, 3);
    }
}

TEST(BlockJoining, ColumnsOfDifferentHeightsJoinTheirBottomCellsWhereTheGridTypeAllowsIt) {
    struct Case {
        int f64;
        bool shortFirst;  // the short column's cells have the lower numbers
    };
    for (const Case& c : {Case{11, false}, Case{11, true}, Case{0, false}, Case{0, true}}) {
        CaseDir dir;
        KernelGrid grid;
        F64 = c.f64;
        levelAll(0, 5);
        const GridBlock tall = KernelGrid::block(2, 2, 2, 2), low = KernelGrid::block(4, 4, 2, 2);
        KernelGrid::placeBlock(tall, 0, 0, 1, 1);
        KernelGrid::placeBlock(low, 1, 0, 1, 1);
        if (c.shortFirst) KernelGrid::buildBlock(low, 3);
        KernelGrid::buildBlock(tall, 5);
        if (!c.shortFirst) KernelGrid::buildBlock(low, 3);
        NoConnections = 1;
        ASSERT_EQ(runBlockJoinPass(), 0);

        auto t = [](int level) { return KernelGrid::cellAt(2, 2, level); };
        auto s = [](int level) { return KernelGrid::cellAt(4, 2, level); };
        // Levels of the tall column joined to levels 1..3 of the short one.
        const std::array<int, 3> joined = c.f64 == 11 ? std::array<int, 3>{1, 4, 5} : std::array<int, 3>{3, 4, 5};
        std::vector<int> east(6, 0);
        for (int q = 0; q < 3; ++q) east[joined[q]] = s(q + 1);
        for (int level = 1; level <= 5; ++level) {
            EXPECT_EQ(Ccelle[t(level)], east[level]) << "F 64 " << c.f64 << ", level " << level;
            const int f = Csurfe[t(level)];
            EXPECT_EQ(Fcell1[f], t(level));
            EXPECT_EQ(Fcell2[f], east[level]) << "F 64 " << c.f64 << ", level " << level;
        }
        for (int q = 0; q < 3; ++q) {
            EXPECT_EQ(Ccellw[s(q + 1)], t(joined[q]));
            const int f = Csurfw[s(q + 1)];
            EXPECT_EQ(Fcell1[f], t(joined[q]));
            EXPECT_EQ(Fcell2[f], s(q + 1));
        }
        std::vector<Pair> expected;
        for (int q = 2; q >= 0; --q) expected.emplace_back(Csurfe[t(joined[q])], Csurfw[s(q + 1)]);
        EXPECT_EQ(pairs(), expected) << "F 64 " << c.f64;
    }
}

TEST(BlockJoining, AFullPairTableStopsCountingReportsOnceAndFailsTheJoin) {
    CaseDir dir;
    KernelGridSize size;
    size.pairs = 3;  // pairs 1 and 2
    KernelGrid grid(size);
    TouchingBlocks blocks(true);
    EXPECT_EQ(runBlockJoinPass(), SurfacePairTableFull);
    EXPECT_EQ(NoSurfacePairs, 2);
    EXPECT_EQ(NoSurfacePairsWritten, 2);
    const std::vector<Pair> all = blocks.expectedPairs();
    EXPECT_EQ(pairs(), std::vector<Pair>(all.begin(), all.begin() + 2));
    EXPECT_EQ(KernelGrid::logCount("Error, increase 5th integer on F 65 data set, now at: 3"), 1);
    // The level that did not fit and the top of the next column pair are
    // linked; the join walked no further down the second pair.
    EXPECT_EQ(Ccelle[blocks.first(0, 1)], blocks.second(0, 1));
    EXPECT_EQ(Ccelle[blocks.first(1, 3)], blocks.second(1, 3));
    EXPECT_EQ(Ccelle[blocks.first(1, 2)], 0);
}

// Block 2 (one column line, four columns of width 0.5, four cells) lies west
// of block 1 (one column line, two columns of width 1, three cells); with
// F 348 = 2 block 2's column line is joined on its east side to block 1's on
// its west side.
struct NonMatchingEdge {
    NonMatchingEdge() {
        levelAll(0, 4);
        const GridBlock coarse = KernelGrid::block(2, 2, 2, 3), fine = KernelGrid::block(4, 4, 2, 5);
        KernelGrid::placeBlock(coarse, 1, 0, 1, 1);
        KernelGrid::placeBlock(fine, 0, 0, 1, 0.5);
        KernelGrid::buildBlock(coarse, 3);
        KernelGrid::buildBlock(fine, 4);
        F348 = 2;
    }
    static int coarse(int j, int level) { return KernelGrid::cellAt(2, j, level); }
    static int fine(int j, int level) { return KernelGrid::cellAt(4, j, level); }
};

TEST(BlockJoining, ANonMatchingEdgeIsJoinedByArcLengthAndLevel) {
    CaseDir dir;
    KernelGrid grid;
    NonMatchingEdge edge;
    joinBlocksByArcLength();

    // Fine edge middles 0.25, 0.75, 1.25, 1.75 against coarse 0.5, 1.5. Fine
    // cell levels 0.5, 1.5, 2.5 against coarse 2/3 and 2 (top cells apart).
    const int coarseOf[6] = {0, 0, 2, 2, 3, 3};
    const int levelOf[4] = {0, 1, 2, 2};
    for (int j = 2; j <= 5; ++j) {
        for (int q = 1; q <= 3; ++q) {
            const int a = NonMatchingEdge::fine(j, q), b = NonMatchingEdge::coarse(coarseOf[j], levelOf[q]);
            EXPECT_EQ(Ccelle[a], b) << "fine column " << j << ", level " << q;
            EXPECT_EQ(Fcell2[Csurfe[a]], b);
            EXPECT_EQ(Fcell1[Csurfe[a]], a);
        }
        EXPECT_EQ(Ccelle[NonMatchingEdge::fine(j, 4)], 0) << "the top cell takes no part";
    }
    // Each coarse column keeps the links of the last fine column paired with
    // it; the coarse level 2 is as near to fine level 2 as to 3: the lower one.
    const int lastFine[4] = {0, 0, 3, 5};
    for (int j = 2; j <= 3; ++j) {
        for (int q = 1; q <= 2; ++q) {
            const int b = NonMatchingEdge::coarse(j, q), a = NonMatchingEdge::fine(lastFine[j], q);
            EXPECT_EQ(Ccellw[b], a) << "coarse column " << j << ", level " << q;
            EXPECT_EQ(Fcell1[Csurfw[b]], a);
            EXPECT_EQ(Fcell2[Csurfw[b]], b);
        }
        EXPECT_EQ(Ccellw[NonMatchingEdge::coarse(j, 3)], 0);
    }
    EXPECT_EQ(NoSurfacePairs, 0);
}

TEST(BlockJoining, TheFluxesOnBothSidesOfANonMatchingEdgeAreBalanced) {
    struct Case {
        double fineFlux, coarseFlux;  // per face
        bool balanced;
    };
    for (const Case& c : {Case{0.25, 1.0, true}, Case{-0.25, -1.0, true}, Case{0.0, 0.0, false},
                          Case{0.25, 0.0, false}}) {
        CaseDir dir;
        KernelGrid grid;
        NonMatchingEdge edge;
        std::vector<int> fineFaces, coarseFaces;
        for (int j = 2; j <= 5; ++j)
            for (int q = 1; q <= 4; ++q) fineFaces.push_back(Csurfe[NonMatchingEdge::fine(j, q)]);
        for (int j = 2; j <= 3; ++j)
            for (int q = 1; q <= 3; ++q) coarseFaces.push_back(Csurfw[NonMatchingEdge::coarse(j, q)]);
        for (int f : fineFaces) Fflux[f] = c.fineFlux;
        for (int f : coarseFaces) Fflux[f] = c.coarseFlux;
        const int elsewhere = Csurfw[NonMatchingEdge::fine(2, 1)];
        Fflux[elsewhere] = 7.0;

        balanceBlockInterfaceFlux();
        double fineSum = 0, coarseSum = 0;
        for (int f : fineFaces) fineSum += Fflux[f];
        for (int f : coarseFaces) coarseSum += Fflux[f];
        const double fine0 = 16 * c.fineFlux, coarse0 = 6 * c.coarseFlux;
        if (c.balanced) {
            const double mean = 0.5 * (fine0 + coarse0);
            EXPECT_NEAR(fineSum, mean, 1e-12);
            EXPECT_NEAR(coarseSum, mean, 1e-12);
            EXPECT_NEAR(Fflux[fineFaces[5]], c.fineFlux * mean / fine0, 1e-12);
        } else {
            EXPECT_EQ(fineSum, fine0);
            EXPECT_EQ(coarseSum, coarse0);
            EXPECT_FALSE(std::isnan(Fflux[fineFaces[0]]));
        }
        EXPECT_EQ(Fflux[elsewhere], 7.0);
    }
}

}  // namespace
