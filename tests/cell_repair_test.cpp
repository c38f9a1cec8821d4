// The repairs of freshly built cells: folded top corners raised onto their
// bottom corners (up a column, as far as the fold reaches), and a cell that
// took over a face with a foreign point given a wall of its own.
#include <gtest/gtest.h>

#include "engine/grid/cell_repair.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// Two columns (i 2 and 3, j 2) of two cells each between bed 0 and water 2:
// cells 1 and 2 in the first column, 3 and 4 in the second.
struct TwoColumns {
    CaseDir dir;
    KernelGrid grid{KernelGridSize{.ni = 6, .nj = 5, .znumber = 4}};
    TwoColumns() {
        const GridBlock b = KernelGrid::block(2, 3, 2, 2);
        KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) KernelGrid::setLevels(i, j, 0.0, 2.0);
        KernelGrid::buildBlock(b, 2);
    }
};

}  // namespace

// Cell 1's top corner 5 pushed to -1 m (below its bottom corner at 0) and
// cell 2's top corner 5 to -0.5 m: the first is raised to 0, which leaves the
// second below it, so it is raised to 0 as well; two raises, nothing else.
TEST(CellRepair, FoldedTopCornersAreRaisedUpTheColumn) {
    TwoColumns two;
    ASSERT_EQ(NoCells, 4);
    ASSERT_EQ(Ccellt[1], 2);
    const int bottom = Cpoint1[1], middle = Cpoint5[1], top = Cpoint5[2];
    ASSERT_EQ(Cpoint1[2], middle);
    PointZ[middle] = -1.0;
    PointZ[top] = -0.5;
    const double other = PointZ[Cpoint7[2]];
    EXPECT_EQ(raiseFoldedTopCorners(1, NoCells), 2);
    EXPECT_EQ(PointZ[bottom], 0.0);
    EXPECT_EQ(PointZ[middle], 0.0);
    EXPECT_EQ(PointZ[top], 0.0);
    EXPECT_EQ(PointZ[Cpoint7[2]], other);
    EXPECT_EQ(raiseFoldedTopCorners(1, NoCells), 0);
}

// The east face of cell 1 (shared with cell 3) gets cell 3's point at grid
// point (3, 1) in place of cell 1's corner 2: cell 1 leaves it and gets a
// wall of its own corners; cell 3 keeps the face, and the two are no longer
// neighbours.
TEST(CellRepair, ACellLeavesAFaceWithAForeignPoint) {
    TwoColumns two;
    const int f = Csurfe[1];
    ASSERT_EQ(Fcell1[f], 1);
    ASSERT_EQ(Fcell2[f], 3);
    ASSERT_EQ(Ccelle[1], 3);
    const int faces = NoSurfaces;
    int* const slots[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    for (int* slot : slots)
        if (slot[f] == Cpoint2[1]) slot[f] = Cpoint2[3];
    ASSERT_TRUE(separateFacesOnForeignCorners(1, NoCells, 1));
    EXPECT_EQ(NoSurfaces, faces + 1);
    const int wall = Csurfe[1];
    EXPECT_EQ(wall, faces + 1);
    EXPECT_EQ(Fcell1[wall], 1);
    EXPECT_EQ(Fcell2[wall], 0);
    // Side e: corners 2, 3, 7, 6 in the face slots.
    EXPECT_EQ(Fpoint1[wall], Cpoint2[1]);
    EXPECT_EQ(Fpoint2[wall], Cpoint3[1]);
    EXPECT_EQ(Fpoint3[wall], Cpoint7[1]);
    EXPECT_EQ(Fpoint4[wall], Cpoint6[1]);
    EXPECT_EQ(Fcell1[f], 0);
    EXPECT_EQ(Fcell2[f], 3);
    EXPECT_EQ(Csurfw[3], f);
    EXPECT_EQ(Ccelle[1], 0);
    EXPECT_EQ(Ccellw[3], 0);
    // The cells above keep their shared face.
    EXPECT_EQ(Ccelle[2], 4);
    EXPECT_EQ(Fcell2[Csurfe[2]], 4);
}
