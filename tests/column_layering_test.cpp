// Column layering: the depth limits from the grid size, the layering law and
// the cell counts of columns against hand computation, the reset before the
// second generator, the list of cells on nested block edges and the pair
// codes of wedge cells.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/column_layering.h"
#include "engine/grid/layer_counts.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

TEST(ColumnLayering, TheDepthLawGivesTheLevelsComputedByHand) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 7;  // at most 5 levels from the law above the two
    KernelGrid grid(size);
    F94 = 0.05;
    F94_2 = 0.2;
    F87 = 0.6;
    const double scale = 0.1;  // a largest depth of 10 m

    // levels = 2 + whole part of min((d / 10)^0.6 * 5, 5), below the limits 1 or 2
    const std::vector<std::pair<double, int>> cases = {
        {-0.3, 1}, {0.0, 1}, {0.04, 1},
        {0.05, 2},  // exactly F94: the test is strict
        {0.1, 2},
        {0.2, 2},   // exactly F94_2: the law, 0.02^0.6 * 5 = 0.48
        {1.0, 3},   // 0.1^0.6 * 5 = 1.26
        {3.0, 4},   // 0.3^0.6 * 5 = 2.43
        {5.0, 5},   // 0.5^0.6 * 5 = 3.30
        {8.0, 6},   // 0.8^0.6 * 5 = 4.37
        {10.0, 7},  // reaches 1 / scale: znumber levels
        {25.0, 7},
    };
    // A block of 5 x 1 columns has 6 x 2 points, filled row by row.
    const GridBlock b = KernelGrid::block(2, 6, 2, 2);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const int i = 1 + static_cast<int>(n % 6), j = 1 + static_cast<int>(n / 6);
        KernelGrid::setDepth(i, j, cases[n].first);
        for (int k = 0; k <= znumber + 1; ++k) cellijk[i][j][k] = 9;
    }
    antlin[7][1] = 42;  // beyond the block
    layersPerColumn(b.ifirst, b.ilast, b.jfirst, b.jlast, scale);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const int i = 1 + static_cast<int>(n % 6), j = 1 + static_cast<int>(n / 6);
        EXPECT_EQ(antlin[i][j], cases[n].second) << "depth " << cases[n].first;
        EXPECT_EQ(cellijk[i][j][0], 9);
        for (int k = 1; k <= znumber; ++k) EXPECT_EQ(cellijk[i][j][k], 0);
        EXPECT_EQ(cellijk[i][j][znumber + 1], 9);
    }
    EXPECT_EQ(antlin[7][1], 42);
}

// One grid point regenerated step by step: each step sets its bed and water
// and names the count the law with its kept band must give.
struct Regeneration {
    double bed, depth;
    int levels;
};
void expectRegeneratedCounts(int znumber, double f94, double f94_2, double f87,
                             const std::vector<Regeneration>& steps) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = znumber;
    KernelGrid grid(size);
    F94 = f94;
    F94_2 = f94_2;
    F87 = f87;
    const double scale = 1.0;  // a largest depth of 1 m
    const GridBlock b = KernelGrid::block(2, 2, 2, 2);
    for (const Regeneration& s : steps) {
        KernelGrid::setLevels(1, 1, s.bed, s.bed + s.depth);
        layersPerColumn(b.ifirst, b.ilast, b.jfirst, b.jlast, scale);
        EXPECT_EQ(antlin[1][1], s.levels) << "bed " << s.bed << ", depth " << s.depth;
    }
}

// A regeneration keeps a point's count of the grid before while its bed stays
// and a depth within 5 % of the new one still gives it; a depth further past
// the threshold, or a moved bed, takes the law's count. The first grid has no
// count before. By the law (F 87 0.6, 10 spare levels): below 0.5 m 2 levels;
// at 0.5 m 2 + trunc(0.5^0.6 * 10) = 8.
TEST(ColumnLayering, ARegenerationKeepsTheCountOfAPointNearAThreshold) {
    // The bank point of a channel whose water settles at the depth limit; the
    // water moves, the bed stays until the last step.
    expectRegeneratedCounts(12, 0.025, 0.5, 0.6,
                            {
                                {10.0, 0.5, 8},       // first grid: the law
                                {10.0, 0.4999, 8},    // just below the limit: kept
                                {10.0, 0.4953, 8},    // 0.4953 * 1.05 = 0.52 still gives 8: kept
                                {10.0, 0.47, 2},      // 0.47 * 1.05 = 0.4935 gives 2: the law
                                {10.0, 0.5055, 2},    // 0.5055 * 0.95 = 0.48 gives 2: kept
                                {10.0, 0.53, 8},      // 0.53 * 0.95 = 0.5035 gives 8: the law
                                {10.0, 0.02, 1},      // dry: more than a band away
                                {10.0, 0.0255, 1},    // just above F94 = 0.025: kept dry
                                {10.0, 0.03, 2},      // 0.03 * 0.95 = 0.0285: wet
                                {10.0205, 0.0095, 1}, // the bed rises under the water: the law's 1 level
                            });
}

// On many levels the band is half a level of the law, not 5 % of the depth
// (two levels of 40): a point whose water settles past a threshold takes the
// present depth's count, so the points along a smooth reach do not keep the
// counts of earlier states side by side (30 levels of the example channel
// alternated between 29 and 30 cells a column over its first 50 m).
TEST(ColumnLayering, OnManyLevelsARegenerationKeepsACountByHalfALevel) {
    // 40 spare levels, F 87 1: 2 + trunc(d * 40).
    expectRegeneratedCounts(42, 0.025, 0.05, 1.0,
                            {
                                {10.0, 0.98, 41},    // first grid: the law (39.2)
                                {10.0, 0.9745, 41},  // 38.98: within half a level of 41, kept
                                {10.0, 0.955, 40},   // 38.2: the law (a 5 % band kept 41)
                                {10.0, 0.9855, 40},  // 39.42: within half a level of 40, kept
                                {10.0, 0.995, 41},   // 39.8: the law
                            });
}

// The law of the bed-stacked and step-point layerings keeps the count alike:
// with a largest depth of 1 m and 10 spare levels, 2 + trunc(d^0.6 * 10)
// gives 8 from 0.4217 m on (0.4217^0.6 = 0.6000) and 7 below.
TEST(ColumnLayering, TheSharedDepthLawKeepsTheCountOfAPointNearAThreshold) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 12;
    KernelGrid grid(size);
    F94 = 0.025;
    F94_2 = 0.05;
    F87 = 0.6;
    CurrentMaxDepth = 1.0;
    const GridBlock b = KernelGrid::block(2, 2, 2, 2);
    const std::vector<std::pair<double, int>> steps = {
        {0.43, 8},   // first grid: the law
        {0.42, 8},   // 0.42 * 1.05 = 0.441 still gives 8: kept (the law: 7)
        {0.39, 7},   // 0.39 * 1.05 = 0.4095 gives 7: the law
        {0.44, 7},   // 0.44 * 0.95 = 0.418 gives 7: kept (the law: 8)
        {0.46, 8},   // 0.46 * 0.95 = 0.437 gives 8: the law
        {1.5, 12},   // deeper than the largest depth: the G 1 levels
        {1.4, 12},   // still beyond: kept at the G 1 levels
    };
    for (const auto& [depth, levels] : steps) {
        KernelGrid::setLevels(1, 1, 10.0, 10.0 + depth);  // the water moves, the bed stays
        NotedPoints capped;
        depthLawLevels(b, capped);
        EXPECT_EQ(antlin[1][1], levels) << "depth " << depth;
    }
}

TEST(ColumnLayering, ColumnCellCounts) {
    struct Case {
        int f64;
        int previousBottom;  // bottom cell of the column in the previous grid
        double f162;
        bool outblock;
        int expected;
    };
    // Corner levels 2, 4, 3, 1 and corner depths 0.1, 0.2, 0.3, 0.4 (mean 0.25).
    for (const Case& c : {Case{11, 0, 1.0, false, 3},   // the largest corner level minus 1
                          Case{13, 0, 0.3, false, 0},   // a column dry before stays dry below F 162
                          Case{13, 0, 0.25, false, 3},  // mean depth reaches F 162
                          Case{13, 7, 0.3, false, 3},   // had cells before
                          Case{11, 0, 0.3, true, 0},    // inside a G 13 region
                          Case{13, 7, 0.0, true, 0}}) {
        CaseDir dir;
        KernelGrid grid;
        F64 = c.f64;
        F162 = c.f162;
        KernelGrid::drawPointLevels(2, 2, {"14", "23"});
        KernelGrid::setDepth(2, 2, 0.1);
        KernelGrid::setDepth(3, 2, 0.2);
        KernelGrid::setDepth(3, 3, 0.3);
        KernelGrid::setDepth(2, 3, 0.4);
        oldbottomcell[3][3] = c.previousBottom;
        OutblockMask[3][3] = c.outblock ? 1 : 0;
        columnCellCount(3, 3, 3, 3);
        EXPECT_EQ(ant[3][3], c.expected) << "F 64 " << c.f64 << ", F 162 " << c.f162;
    }
}

TEST(ColumnLayering, DepthLimitsFromTheLargestColumn) {
    for (char debug : {'D', ' '}) {
        CaseDir dir;
        KernelGrid grid;
        F1 = debug;
        GridBlock one = KernelGrid::block(2, 3, 2, 3), two = KernelGrid::block(5, 6, 2, 3);
        two.noColumns = 2;  // a block without bed columns does not count
        appendBlock(one);
        appendBlock(two);
        ColumnArea[3][2] = 400;
        ColumnArea[2][3] = 100;
        ColumnArea[6][3] = 900;
        computeF94();
        EXPECT_DOUBLE_EQ(F94_2, 2.0);
        EXPECT_DOUBLE_EQ(F94, 0.1);
        EXPECT_EQ(KernelGrid::logCount("Computed F 94 parameters to 0.100000 2.000000"), debug == 'D' ? 1 : 0);
    }
}

TEST(ColumnLayering, TheResetBeforeTheSecondGeneratorClearsTheGridTables) {
    for (int f488 : {1, 2}) {
        CaseDir dir;
        KernelGridSize size;
        size.f488 = f488;
        KernelGrid grid(size);
        F509 = 1.0;
        F137 = 0;
        NoCells = 5;
        NoSurfaces = 6;
        NoPoints = 7;
        KernelGrid::setLevels(3, 4, 0.0, 3.0);
        KernelGrid::setLevels(4, 4, 0.0, 0.5);
        bottomcell[3][4] = 5;
        zval[3][4][0] = 5;
        antlin[3][4] = LayerLevels[3][4] = ant[3][4] = LayerCells[3][4] = 2;
        FirstPointAt[9][9] = FirstFaceI[3][4] = FirstFaceJ[3][4] = FirstFaceK[3][4] = 3;
        cellijk[3][4][0] = cellijk[3][4][znumber + 1] = 4;
        SurfacePairs[F65_5 - 1][1] = 8;
        ASSERT_TRUE(ensureCmark());
        Csurfe[MaxCeller - 1] = Ccellt[1] = Cpoint8[2] = Cmark[3] = Cdeadend[4] = Ctrekant[5] = C2Dcell[6] = 1;
        Fcell1[MaxFlater - 1] = Fcell2[1] = FfarCell1[2] = FfarCell2[3] = Ftype1[4] = Ftype2[5] = 1;
        FaceMultiLinked[6] = 1;
        PointX[1] = 2.5;

        resetGridArrays2();
        EXPECT_EQ(oldbottomcell[3][4], 5);
        EXPECT_EQ(std::make_tuple(NoCells, NoSurfaces, NoPoints), std::make_tuple(0, 0, 0));
        EXPECT_EQ(SaveOldColumns, 1);
        EXPECT_EQ(InterpolationPending, 1);
        EXPECT_EQ(bottomcell[3][4], 0);
        EXPECT_EQ(zval[3][4][0], 0.0);
        for (int** t : {antlin, LayerLevels, ant, LayerCells, FirstFaceI, FirstFaceJ, FirstFaceK}) EXPECT_EQ(t[3][4], 0);
        EXPECT_EQ(FirstPointAt[9][9], 0);
        EXPECT_EQ(cellijk[3][4][0], 0);
        EXPECT_EQ(cellijk[3][4][znumber + 1], 0);
        EXPECT_EQ(SurfacePairs[F65_5 - 1][1], 0);
        EXPECT_EQ(Csurfe[MaxCeller - 1] + Ccellt[1] + Cpoint8[2] + Cmark[3] + Cdeadend[4] + Ctrekant[5] + C2Dcell[6], 0);
        EXPECT_EQ(Fcell1[MaxFlater - 1] + Fcell2[1] + FfarCell1[2] + FfarCell2[3] + Ftype1[4] + Ftype2[5], 0);
        EXPECT_EQ(FaceMultiLinked[6], 0);
        EXPECT_EQ(PointX[1], 2.5);  // point coordinates are overwritten, not cleared
        // The top level of the second generator's law: the water level, or with
        // F 488 = 1 at most F 509 above the bed.
        EXPECT_DOUBLE_EQ(LayerTop[3][4], f488 == 1 ? 1.0 : 3.0);
        EXPECT_DOUBLE_EQ(LayerTop[4][4], 0.5);
    }
}

// Block 1 (level 0) and block 2 (level 1, nested), each 2 x 2 columns of two
// cells.
struct NestedBlocks {
    NestedBlocks() {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) KernelGrid::setLevels(i, j, 0, 2);
        GridBlock outer = KernelGrid::block(2, 3, 2, 3), nested = KernelGrid::block(5, 6, 2, 3);
        nested.level = 1;
        KernelGrid::placeBlock(outer, 0, 0, 1, 1);
        KernelGrid::placeBlock(nested, 3, 0, 1, 1);
        KernelGrid::buildBlock(outer, 2);
        KernelGrid::buildBlock(nested, 2);
    }
};


std::vector<std::tuple<int, int, int>> listed() {
    std::vector<std::tuple<int, int, int>> list;
    for (int n = 1; n <= NoListedCells; ++n) list.emplace_back(ListedCell[n], ListedFace[n], ListedBlock[n]);
    return list;
}

// The expected entries: for each (i, j, level, side letter) the cell, its face
// on that side and block 2.
std::vector<std::tuple<int, int, int>> entries(const std::vector<std::tuple<int, int, int, char>>& wanted) {
    std::vector<std::tuple<int, int, int>> list;
    for (const auto& [i, j, level, side] : wanted) {
        const int c = KernelGrid::cellAt(i, j, level);
        const int f = side == 'e' ? Csurfe[c] : side == 's' ? Csurfs[c] : side == 'w' ? Csurfw[c]
                      : side == 'n' ? Csurfn[c] : Csurft[c];
        list.emplace_back(c, f, 2);
    }
    return list;
}

TEST(ColumnLayering, CellsOnTheEdgesOfNestedBlocksAreListed) {
    {
        CaseDir dir;
        KernelGrid grid;
        NestedBlocks blocks;
        F280 = 0;
        F241 = 0;
        NoListedCells = 3;
        ASSERT_EQ(listBoundaryCells(), 0);
        EXPECT_EQ(listed(), entries({{5, 2, 1, 's'}, {5, 2, 1, 'w'}, {5, 2, 2, 's'}, {5, 2, 2, 'w'},
                                     {5, 3, 1, 'w'}, {5, 3, 1, 'n'}, {5, 3, 2, 'w'}, {5, 3, 2, 'n'},
                                     {6, 2, 1, 'e'}, {6, 2, 1, 's'}, {6, 2, 2, 'e'}, {6, 2, 2, 's'},
                                     {6, 3, 1, 'e'}, {6, 3, 1, 'n'}, {6, 3, 2, 'e'}, {6, 3, 2, 'n'}}));
        for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cmark[c], c >= Blocks[2].cellstart ? 2 : 0) << c;
    }
    {
        CaseDir dir;
        KernelGrid grid;
        NestedBlocks blocks;
        F280 = 3;  // west faces only, and the top faces
        F241 = 1;
        ASSERT_EQ(listBoundaryCells(), 0);
        EXPECT_EQ(listed(), entries({{5, 2, 1, 'w'}, {5, 2, 2, 'w'}, {5, 2, 2, 't'}, {5, 3, 1, 'w'},
                                     {5, 3, 2, 'w'}, {5, 3, 2, 't'}, {6, 2, 2, 't'}, {6, 3, 2, 't'}}));
    }
}

TEST(ColumnLayering, AFullListOfNestedEdgeCellsStopsTheListing) {
    CaseDir dir;
    KernelGridSize size;
    size.listed = 5;  // entries 1 to 4
    KernelGrid grid(size);
    NestedBlocks blocks;
    EXPECT_EQ(listBoundaryCells(), ListedCellsFull);
    EXPECT_EQ(NoListedCells, 4);
    EXPECT_EQ(listed(), entries({{5, 2, 1, 's'}, {5, 2, 1, 'w'}, {5, 2, 2, 's'}, {5, 2, 2, 'w'}}));
    EXPECT_EQ(KernelGrid::logCount("Error, increase 4th integer on F 65 data set, now at: 5"), 1);
}

TEST(ColumnLayering, WedgeCodesOfNeighbouringWedgesBecomePairAndTripleCodes) {
    // Cells 1 to 4: cell 1 is the one recoded; its neighbours are given per
    // side, and the codes of the four cells before and after.
    struct Case {
        const char* what;
        int e, n, s, w;           // neighbours of cell 1
        int eOfN, wOfS;           // Ccelle of the north cell, Ccellw of the south cell
        std::vector<int> before, after;
    };
    const std::vector<Case> cases = {
        {"1 with 2 east and 4 north", 2, 3, 0, 0, 0, 0, {1, 2, 4, 0}, {13, 14, 24, 0}},
        {"1 with 2 east", 2, 3, 0, 0, 0, 0, {1, 2, 0, 0}, {5, 6, 0, 0}},
        {"1 with 4 north and 3 north-east", 0, 3, 0, 0, 4, 0, {1, 0, 4, 3}, {23, 0, 22, 21}},
        {"1 with 4 north", 0, 3, 0, 0, 4, 0, {1, 0, 4, 0}, {12, 0, 11, 0}},
        {"3 with 2 south and 4 west", 0, 0, 2, 3, 0, 0, {3, 2, 4, 0}, {19, 18, 20, 0}},
        {"3 with 2 south and 1 south-west", 0, 0, 2, 0, 0, 4, {3, 2, 0, 1}, {17, 16, 0, 15}},
        {"3 with 2 south", 0, 0, 2, 3, 0, 0, {3, 2, 0, 0}, {8, 7, 0, 0}},
        {"3 with 4 west", 0, 0, 0, 3, 0, 0, {3, 0, 4, 0}, {9, 0, 10, 0}},
    };
    for (int f235 : {1, 30, 0, 31})
        for (const Case& c : cases) {
            CaseDir dir;
            KernelGrid grid;
            F235 = f235;
            NoCells = 4;
            Ccelle[1] = c.e;
            Ccelln[1] = c.n;
            Ccells[1] = c.s;
            Ccellw[1] = c.w;
            if (c.n) Ccelle[c.n] = c.eOfN;
            if (c.s) Ccellw[c.s] = c.wOfS;
            for (int k = 0; k < 4; ++k) Ctrekant[k + 1] = c.before[k];
            pairCellTypes();
            std::vector<int> codes(Ctrekant + 1, Ctrekant + 5);
            EXPECT_EQ(codes, f235 >= 1 && f235 <= 30 ? c.after : c.before) << c.what << ", F 235 " << f235;
            EXPECT_EQ(Ctrekant[0], 0);
        }
}

}  // namespace
