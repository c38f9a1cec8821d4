// The unstructured grid model: the side and orientation helpers against grids
// built cell by cell, the column views, the checks of the column numbering and
// of the face sides, and the reset before a generation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/grid/block_joining.h"
#include "engine/grid/cell_creation.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// Two blocks of 3 x 2 columns of three cells, the second east of the first
// and joined to it.
struct TwoBlocks {
    TwoBlocks() {
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) KernelGrid::setLevels(i, j, 0, 3);
        const GridBlock one = KernelGrid::block(2, 4, 2, 3), two = KernelGrid::block(6, 8, 2, 3);
        KernelGrid::placeBlock(one, 0, 0, 1, 1);
        KernelGrid::placeBlock(two, 3, 0, 1, 1);
        KernelGrid::buildBlock(one, 3);
        KernelGrid::buildBlock(two, 3);
        NoConnections = 1;
        runBlockJoinPass();
    }
    CaseDir dir;
    KernelGrid grid;
};

TEST(UnstructuredGrid, SideHelpersDescribeTheLinksOfABuiltGrid) {
    TwoBlocks blocks;
    ASSERT_GT(NoSurfacePairs, 0);
    for (int side = SideS; side <= SideT; ++side) {
        EXPECT_EQ(oppositeSide(oppositeSide(side)), side);
        EXPECT_NE(cellIsFirstOfFace(side), cellIsFirstOfFace(oppositeSide(side)));
    }
    EXPECT_EQ(oppositeSide(0), 0);
    EXPECT_EQ(cellFaceTable(7), nullptr);
    EXPECT_EQ(cellCornerTable(9), nullptr);

    int links = 0;
    for (int c = 1; c <= NoCells; ++c)
        for (int side = SideS; side <= SideT; ++side) {
            const int face = cellFaceTable(side)[c];
            ASSERT_GT(face, 0);
            // The cell sits in the slot of the face its side gives it.
            EXPECT_EQ(cellIsFirstOfFace(side) ? Fcell1[face] : Fcell2[face], c) << "cell " << c << " side " << side;
            // Its corners on that side are the face's corners.
            for (int slot = 0; slot < 4; ++slot) {
                const int* points[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
                EXPECT_EQ(cellCornerTable(FaceCornerLayout[side][slot])[c], points[slot][face]);
            }
            const int neighbour = cellNeighbourTable(side)[c];
            if (neighbour == 0) continue;
            ++links;
            EXPECT_EQ(cellNeighbourTable(oppositeSide(side))[neighbour], c);
            EXPECT_EQ(cellIsFirstOfFace(side) ? Fcell2[face] : Fcell1[face], neighbour);
        }
    // Every face between two cells gives two links. Inside each block: 4 faces
    // across i and 3 across j per level, 2 between the levels of each of the
    // 6 columns; across the join one per level of the 2 facing column pairs.
    const int facesPerBlock = (4 + 3) * 3 + 6 * 2;
    EXPECT_EQ(links, 2 * (2 * facesPerBlock + 2 * 3));
}

TEST(UnstructuredGrid, ColumnViewsWalkTheColumnsFromTheBottomUp) {
    CaseDir dir;
    KernelGrid grid;
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) KernelGrid::setLevels(i, j, 0, 4);
    const GridBlock block = KernelGrid::block(2, 3, 2, 2);
    KernelGrid::placeBlock(block, 0, 0, 1, 1);
    KernelGrid::buildBlock(block, 4);

    EXPECT_EQ(columnBottomCell(2, 2), 1);
    EXPECT_EQ(columnTopCell(2, 2), 4);
    EXPECT_EQ(cellsInColumn(3, 2), 4);
    std::vector<int> cells;
    forEachCellOfColumn(3, 2, [&](int c) { cells.push_back(c); });
    EXPECT_EQ(cells, (std::vector<int>{5, 6, 7, 8}));

    // Columns without cells, or off the structured arrays, have none.
    for (auto [i, j] : {std::pair{4, 2}, std::pair{-1, 2}, std::pair{2, G1_2 + 2}}) {
        EXPECT_EQ(columnBottomCell(i, j), 0);
        EXPECT_EQ(columnTopCell(i, j), 0);
        EXPECT_EQ(cellsInColumn(i, j), 0);
    }
    setColumnBottomCell(4, 2, 3);
    EXPECT_EQ(zval[4][2][0], 3.0);
    setColumnBottomCell(4, 2, 0);

    // A chain that loops back stops after NoCells cells; one that leaves the
    // cells stops there.
    Ccellt[4] = 1;
    EXPECT_EQ(cellsInColumn(2, 2), NoCells);
    Ccellt[4] = NoCells + 5;
    EXPECT_EQ(cellsInColumn(2, 2), 4);
}

TEST(UnstructuredGrid, TheColumnNumberingCheckFindsEachBrokenRule) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* found;  // part of the message
    };
    const Case cases[] = {
        {"sound", [] {}, ""},
        {"a gap in the numbers", [] { Ccellt[2] = 4, Ccellb[4] = 2; }, "not the next number"},
        {"no link back down", [] { Ccellb[3] = 0; }, "does not link back down"},
        {"a cell below the bottom cell", [] { Ccellb[4] = 3; }, "has cell 3 below it"},
        {"a wrong cell count", [] { ant[3][2] = 2; }, "its cell count says 2"},
        {"a count without cells", [] { zval[3][2][0] = 0; }, "but no bottom cell"},
        {"a bottom cell beyond the cells", [] { zval[2][2][0] = 99; }, "beyond the cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDir dir;
        KernelGrid grid;
        for (int i = 0; i <= G1 + 1; ++i)
            for (int j = 0; j <= G1_2 + 1; ++j) KernelGrid::setLevels(i, j, 0, 3);
        const GridBlock block = KernelGrid::block(2, 3, 2, 2);
        KernelGrid::placeBlock(block, 0, 0, 1, 1);
        KernelGrid::buildBlock(block, 3);  // cells 1..3 and 4..6
        c.breakIt();
        const std::string found = checkColumnNumbering();
        if (c.found[0] == 0)
            EXPECT_EQ(found, "");
        else
            EXPECT_NE(found.find(c.found), std::string::npos) << found;
    }
}

TEST(UnstructuredGrid, TheFaceSideCheckFindsFacesInTheWrongSlot) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* found;
    };
    const Case cases[] = {
        {"sound, with joined blocks", [] {}, ""},
        {"swapped cells of an inner face",
         [] { std::swap(Fcell1[Csurfe[1]], Fcell2[Csurfe[1]]); }, "not on its e, n or t side"},
        {"a west boundary face with its cell first",
         [] { std::swap(Fcell1[Csurfw[1]], Fcell2[Csurfw[1]]); }, "not on its e, n or t side"},
        {"a top boundary face with its cell second",
         [] { std::swap(Fcell1[Csurft[3]], Fcell2[Csurft[3]]); }, "not on its w, s or b side"},
        {"a face without cells", [] { Fcell1[Csurfe[1]] = Fcell2[Csurfe[1]] = 0; }, "has no cell"},
        {"a face of neither of its cells", [] { Fcell2[Csurfe[1]] = 5; Fcell1[Csurfe[1]] = 6; }, "neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoBlocks blocks;
        c.breakIt();
        const std::string found = checkFaceSides();
        if (c.found[0] == 0)
            EXPECT_EQ(found, "");
        else
            EXPECT_NE(found.find(c.found), std::string::npos) << found;
    }
}

TEST(UnstructuredGrid, TheResetClearsTheLinksAndKeepsCoordinatesAndCorners) {
    TwoBlocks blocks;
    // The step tables of F 64 = 9 and the multi-neighbour lists of F 137
    // exist only under their options.
    F64 = 9;
    F137 = 1;
    std::vector<int> stepStore((G1 + 2) * (G1_2 + 2), 7);
    std::vector<int*> stepRows(G1 + 2);
    for (int i = 0; i <= G1 + 1; ++i) stepRows[i] = stepStore.data() + i * (G1_2 + 2);
    CellStepI = stepRows.data();
    std::vector<int> countStore(MaxCeller, 3), listStore(MaxCeller * znumber, 4);
    std::vector<int*> lists(MaxCeller);
    for (int c = 0; c < MaxCeller; ++c) lists[c] = listStore.data() + c * znumber;
    CmultiCountE = countStore.data();
    CmultiCellE = lists.data();
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) antlin[i][j] = StepFlag[i][j] = PointMinCells[i][j] = PointMaxCells[i][j] = 2;
    Ctrekant[2] = Cdeadend[3] = C2Dcell[4] = 1;
    FaceMultiLinked[5] = Ftype1[5] = FfarCell2[6] = 1;
    const double x = PointX[7];
    const int corner = Cpoint6[8], facePoint = Fpoint3[9], surfaces = NoSurfaces;

    resetUnstructuredGrid();

    EXPECT_EQ(NoCells + NoSurfaces + NoPoints, 0);
    auto allZero = [](const int* table, long long n) {
        for (long long k = 0; k < n; ++k)
            if (table[k] != 0) return false;
        return true;
    };
    for (int side = SideS; side <= SideT; ++side) {
        EXPECT_TRUE(allZero(cellFaceTable(side), MaxCeller)) << side;
        EXPECT_TRUE(allZero(cellNeighbourTable(side), MaxCeller)) << side;
    }
    for (const int* table : {C2Dcell, Cdeadend, Ctrekant, CmultiCountE}) EXPECT_TRUE(allZero(table, MaxCeller));
    EXPECT_TRUE(allZero(listStore.data(), MaxCeller * znumber));
    for (const int* table : {Fcell1, Fcell2, Ftype1, Ftype2, FfarCell1, FfarCell2, FaceMultiLinked})
        EXPECT_TRUE(allZero(table, MaxFlater));
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            EXPECT_EQ(antlin[i][j] + ant[i][j] + StepFlag[i][j] + PointMinCells[i][j] + PointMaxCells[i][j], 0);
            EXPECT_TRUE(allZero(cellijk[i][j], znumber + 2));
        }
    // The step tables cover i = 0..ni, j = 0..nj.
    EXPECT_EQ(CellStepI[G1][G1_2], 0);
    EXPECT_EQ(CellStepI[G1 + 1][0], 7);
    for (int p = 0; p < F65_5; ++p) EXPECT_EQ(SurfacePairs[p][0] + SurfacePairs[p][1], 0);
    // Overwritten by the next cells, not cleared.
    EXPECT_EQ(PointX[7], x);
    EXPECT_EQ(Cpoint6[8], corner);
    EXPECT_EQ(Fpoint3[9], facePoint);
    EXPECT_GT(surfaces, 0);
    CellStepI = nullptr;
    CmultiCountE = nullptr;
    CmultiCellE = nullptr;
}

}  // namespace
