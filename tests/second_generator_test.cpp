// The second grid generator (F 488): its point stacks by hand, the G 3 levels
// it makes and the ones a point leaves out, a sloping basin in two unjoined
// blocks (topology, volumes, a still lake), and its capacity stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/second_generator.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/state/arrays.h"
#include "engine/state/bed_arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_params.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/still_lake.h"

namespace {

// The points of the stack of grid point (i, j), as heights above its bed.
std::vector<double> stackHeights(int i, int j, int count) {
    std::vector<double> z;
    for (int k = 0; k < count; ++k) z.push_back(PointZ[FirstPointAt[i][j] + k] - zval[i][j][1]);
    return z;
}

// One block of 3 x 2 unit columns (i = 2..4, j = 2..3), water at 10 m, the
// bed sloping along i: the depth of point (i, j) is depths[i - 1].
struct Slope {
    CaseDir dir;
    KernelGrid grid;

    Slope(int f488, int levels, const std::vector<double>& depths, int cells = 400)
        : grid(KernelGridSize{.ni = 8, .nj = 8, .znumber = levels, .cells = cells, .f488 = f488}) {
        F488 = f488;
        F94 = F86 = 0.05;
        F94_2 = 0.1;
        F87 = 1.0;
        F192 = 1.0;
        F511 = 1.0;
        NoConnections = 1;
        setStimet(0);
        addBlock(2, 4, 2, 3, 0.0, depths);
    }

    static void addBlock(int ifirst, int ilast, int jfirst, int jlast, double y0, const std::vector<double>& depths) {
        const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
        KernelGrid::placeBlock(b, 0.0, y0, 1.0, 1.0);
        for (int i = ifirst - 1; i <= ilast; ++i)
            for (int j = jfirst - 1; j <= jlast; ++j) KernelGrid::setDepth(i, j, depths[i - (ifirst - 1)]);
        appendBlock(b);
    }
};

std::string gridFaults() {
    std::string faults;
    FirstCell = 1;
    LastCell = NoCells;
    zididoStartFresh();
    checkGridTopology();
    const int topology = KernelGrid::logCount("in grid for cell");
    if (topology > 0) faults += std::to_string(topology) + " topology errors; ";
    faults += checkColumnNumbering();
    return faults;
}

}  // namespace

TEST(SecondGenerator, TheLayerPointsFollowThePowerOfF511) {
    struct Case {
        double f511;
        std::vector<double> deep;  // fractions of the depth at a point of 5 layer points
        double single;             // the one point of a point shallower than F 94
    };
    const Case cases[] = {
        {2.0, {0, 1.0 / 16, 0.25, 9.0 / 16, 1}, 0.0},
        {1.0, {0, 0.25, 0.5, 0.75, 1}, 0.01},
        {0.5, {0, 7.0 / 16, 0.75, 15.0 / 16, 1}, 0.01},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("F 511 = " + std::to_string(k.f511));
        // znumber 6: the deepest point has 2 + trunc(4 (1 - 1e-10 / 4)) = 5 layer
        // points.
        Slope slope(2, 6, {0.01, 1.0, 2.0, 4.0});
        F511 = k.f511;
        ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << slope.dir.read("zidido");
        EXPECT_EQ(LayerLevels[4][2], 5);
        const std::vector<double> z = stackHeights(4, 2, 5);
        for (int a = 0; a < 5; ++a) EXPECT_NEAR(z[a], 4.0 * k.deep[a], 1e-12) << "point " << a;
        EXPECT_EQ(LayerLevels[1][2], 1);
        EXPECT_EQ(antlin[1][2], 1);
        EXPECT_NEAR(stackHeights(1, 2, 1)[0], k.single, 1e-12);
        EXPECT_EQ(gridFaults(), "") << slope.dir.read("zidido");
    }
}

TEST(SecondGenerator, WithoutAG3DataSetTheLevelsRunFromTheLowestBedToTheHighestWater) {
    CaseDir dir;
    KernelGrid grid(KernelGridSize{.ni = 8, .nj = 8, .znumber = 6, .f488 = 1});
    F488 = 1;
    F94 = 0.05;
    F94_2 = 0.1;
    F509 = 1.0;
    F510 = 1.0;
    G3Given = 0;
    setStimet(0);
    const GridBlock b = KernelGrid::block(2, 3, 2, 3);
    KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) KernelGrid::setLevels(i, j, i == 1 ? -2.0 : -1.0, j == 3 ? 3.0 : 2.5);
    appendBlock(b);
    ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << dir.read("zidido");
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(G3[k], -3.0 + k, 1e-12) << "level " << k;
}

TEST(SecondGenerator, FixedLevelsKeepHalfALayerFromTheLayerTopAndTheWater) {
    CaseDir dir;
    KernelGrid grid(KernelGridSize{.ni = 8, .nj = 8, .znumber = 6, .f488 = 1});
    F488 = 1;
    F94 = 0.05;
    F94_2 = 1.5;  // a 1 m layer has two points: h = 0.5 m
    F509 = 1.0;
    F511 = 1.0;
    KernelGrid::setG3({0.0, 0.5, 1.1, 2.0, 2.9, 3.0});
    setStimet(0);
    const GridBlock b = KernelGrid::block(2, 3, 2, 2);
    KernelGrid::placeBlock(b, 0.0, 0.0, 1.0, 1.0);
    // Points i = 1, 2: bed 0, water 3; points i = 3: water 0.8, below the
    // layer top.
    for (int j = 1; j <= 2; ++j) {
        KernelGrid::setLevels(1, j, 0.0, 3.0);
        KernelGrid::setLevels(2, j, 0.0, 3.0);
        KernelGrid::setLevels(3, j, 0.0, 0.8);
    }
    appendBlock(b);
    ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << dir.read("zidido");
    // Layer points at 0 and 1, the G 3 level 2.0 (1.1 lies within h of the
    // layer top, 2.9 within h of the water), the water level.
    EXPECT_EQ(antlin[1][1], 4);
    const std::vector<double> deep = stackHeights(1, 1, 4);
    const std::vector<double> expected = {0.0, 1.0, 2.0, 3.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(deep[k], expected[k], 1e-12) << "point " << k;
    // The shallow point: its layer ends at the water, no G 3 level, and its
    // stack still gets a point at the water level that no face uses.
    EXPECT_EQ(LayerLevels[3][1], 2);
    EXPECT_EQ(antlin[3][1], 2);
    const std::vector<double> shallow = stackHeights(3, 1, 3);
    EXPECT_NEAR(shallow[1], 0.8, 1e-12);
    EXPECT_NEAR(shallow[2], 0.8, 1e-12);
    const int unused = FirstPointAt[3][1] + 2;
    for (int f = 1; f <= NoSurfaces; ++f)
        for (const int* p : {Fpoint1, Fpoint2, Fpoint3, Fpoint4}) EXPECT_NE(p[f], unused) << "face " << f;
    EXPECT_EQ(gridFaults(), "") << dir.read("zidido");
}

TEST(SecondGenerator, FacesByGroupAndTheCollapsedLayersOfAColumnByHand) {
    // Largest depth 3.5 m, znumber 6: layer points 1, 3, 4, 5 along i at the
    // depths 0.01, 1.5, 2.5, 3.5 m, so the columns i = 2, 3, 4 have 2, 3 and
    // 4 layer cells.
    Slope slope(2, 6, {0.01, 1.5, 2.5, 3.5});
    ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << slope.dir.read("zidido");
    const int points[5] = {0, 1, 3, 4, 5};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(LayerLevels[i][2], points[i]) << "point " << i;
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(ant[i][2], i) << "column " << i;
    // Group I, per row of columns: the lines i = 1..4 have 0, 2, 3 and 4
    // faces; group J, per point line j = 1..3: 2 + 3 + 4; group K: the
    // columns' 3 + 4 + 5 horizontal faces, in two rows.
    const int groupI = 2 * (0 + 2 + 3 + 4), groupJ = 3 * (2 + 3 + 4), groupK = 2 * (3 + 4 + 5);
    EXPECT_EQ(NoSurfaces, groupI + groupJ + groupK);
    EXPECT_EQ(FirstFaceI[2][2], 1);
    EXPECT_EQ(FirstFaceJ[2][1], 1 + groupI);
    EXPECT_EQ(FirstFaceK[2][2], 1 + groupI + groupJ);
    // The line whose end points have one layer point and no fixed levels has
    // no faces: the columns beside it have no face there.
    EXPECT_EQ(FirstFaceI[1][2], 0);
    EXPECT_EQ(Csurfw[bottomcell[2][2]], 0);
    EXPECT_EQ(Ccellw[bottomcell[2][2]], 0);
    // Column (3, 2) has 3 layer cells, its west corners only 3 layer points:
    // there its middle cell has no height at the stack's second point, and
    // the lowest and the top cell keep full layers.
    const int c0 = bottomcell[3][2];
    const int p0 = FirstPointAt[2][1];
    EXPECT_EQ(Cpoint1[c0], p0);
    EXPECT_EQ(Cpoint5[c0], p0 + 1);
    EXPECT_EQ(Cpoint1[c0 + 1], p0 + 1);
    EXPECT_EQ(Cpoint5[c0 + 1], p0 + 1);
    EXPECT_EQ(Cpoint1[c0 + 2], p0 + 1);
    EXPECT_EQ(Cpoint5[c0 + 2], p0 + 2);
    // At its east corners (4 points) every cell has a layer of its own.
    const int q0 = FirstPointAt[3][1];
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Cpoint2[c0 + k], q0 + k);
        EXPECT_EQ(Cpoint6[c0 + k], q0 + k + 1);
    }
    EXPECT_EQ(gridFaults(), "") << slope.dir.read("zidido");
}

namespace {

// Two blocks of 3 x 2 columns on a bed sloping along i, the second north of
// the first with its first point line on the first block's last one.
struct Basin {
    Slope slope;
    explicit Basin(int f488) : slope(f488, 6, {0.5, 1.5, 2.5, 3.5}) {
        F509 = 1.2;
        KernelGrid::setG3({6.0, 7.0, 8.0, 8.6, 9.2, 10.0});
        Slope::addBlock(2, 4, 5, 6, 2.0, {0.5, 1.5, 2.5, 3.5});
    }
};

}  // namespace

TEST(SecondGenerator, ASlopingBasinIsSoundHoldsItsWaterAndItsBlocksStayApart) {
    for (int f488 : {2, 1}) {
        SCOPED_TRACE("F 488 = " + std::to_string(f488));
        Basin basin(f488);
        ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << basin.slope.dir.read("zidido");
        ASSERT_GT(NoCells, 0);
        EXPECT_EQ(gridFaults(), "") << basin.slope.dir.read("zidido");
        // Element 0 of the cell and face tables is no cell.
        for (const int* t : {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft, Ccells, Ccelle, Ccelln, Ccellw, Ccellb,
                             Ccellt, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8, Fcell1,
                             Fcell2, Fpoint1, Fpoint2, Fpoint3, Fpoint4})
            EXPECT_EQ(t[0], 0);
        // The faces along the join of the blocks (point line j = 4) have one
        // cell each.
        for (int i = 2; i <= 4; ++i) {
            const int south = bottomcell[i][3], north = bottomcell[i][5];
            ASSERT_GT(south, 0);
            ASSERT_GT(north, 0);
            EXPECT_EQ(Ccelln[south], 0);
            EXPECT_EQ(Ccells[north], 0);
            EXPECT_EQ(Fcell2[Csurfn[south]], 0);
            EXPECT_EQ(Fcell1[Csurfs[north]], 0);
        }
        MetricDone = 0;
        ASSERT_EQ(metric(), 0) << basin.slope.dir.read("zidido");
        EXPECT_EQ(checkColumnVolumes(), "");
        if (f488 == 2) {
            // From the bed to the water at every corner.
            for (int i = 2; i <= 4; ++i)
                for (int j : {2, 3, 5, 6}) {
                    double volume = 0.0;
                    for (int c = bottomcell[i][j]; c < bottomcell[i][j] + ant[i][j]; ++c) volume += Cvol[c];
                    const double mean = 0.25 * (KernelGrid::depth(i - 1, j - 1) + KernelGrid::depth(i, j - 1) +
                                                KernelGrid::depth(i, j) + KernelGrid::depth(i - 1, j));
                    EXPECT_NEAR(volume, mean, 1e-9 * mean) << "column " << i << ", " << j;
                }
        }
    }
}

TEST(SecondGenerator, AStillLakeOnASlopeStaysStill) {
    for (int f488 : {2, 1}) {
        SCOPED_TRACE("F 488 = " + std::to_string(f488));
        Basin basin(f488);
        ASSERT_EQ(Unstructure(), GridFromSecondGenerator);
        expectGeneratedLakeStaysStill("F 488 = " + std::to_string(f488));
    }
}

TEST(SecondGenerator, BedColumnsAreNumberedAndThickColumnsBesideThinOnesMarked) {
    // Layer points 1, 2, 4, 5 along i: the columns i = 2, 3, 4 have 1, 3 and
    // 4 cells.
    Slope slope(2, 6, {0.01, 0.2, 2.5, 3.5});
    F548 = 1;
    double bytes = 0;
    ASSERT_TRUE(allocateArray(UnstructuredArray<int>(bedColumnCapacity()), CthinNeighbour, bytes));
    ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << slope.dir.read("zidido");
    for (int i = 2; i <= 4; ++i) ASSERT_EQ(ant[i][2], i == 2 ? 1 : i) << "column " << i;
    int n = 0;
    for (int i = 2; i <= 4; ++i)
        for (int j = 2; j <= 3; ++j) {
            SCOPED_TRACE("column " + std::to_string(i) + ", " + std::to_string(j));
            ++n;
            EXPECT_EQ(pointbed[i][j], n);
            EXPECT_EQ(Bcell[n], bottomcell[i][j]);
            EXPECT_EQ(Cbedcell[bottomcell[i][j]], n);
            EXPECT_EQ(Bkooi[n], i);
            EXPECT_EQ(Bkooj[n], j);
            // Only the three-cell columns have a one-cell column beside them.
            EXPECT_EQ(CthinNeighbour[n], i == 3 ? 3 : 0);
        }
    EXPECT_EQ(CthinNeighbour[0], 1);
    EXPECT_EQ(Cbedcell[0], 0);
}

TEST(SecondGenerator, RoughBedsKeepTwoLayerPointsOnceTheBedColumnsExist) {
    // Layer points 2, 3, 4, 5 by the depth law at the depths 0.5 to 3.5 m; a
    // roughness of 0.5 m with F 531 = 0.3 keeps two points where the layer is
    // thinner than 0.5 / 0.3 m, from the generation after the one that
    // numbered the bed columns.
    Slope slope(2, 6, {0.5, 1.5, 2.5, 3.5});
    F531 = 0.3;
    ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << slope.dir.read("zidido");
    EXPECT_EQ(LayerLevels[2][2], 3);
    for (long long b = 1; b < bedColumnCapacity(); ++b) Broughness[b] = 0.5;
    ASSERT_EQ(Unstructure(), GridFromSecondGenerator) << slope.dir.read("zidido");
    const int expected[5] = {0, 2, 2, 4, 5};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(LayerLevels[i][2], expected[i]) << "point " << i;
    EXPECT_EQ(gridFaults(), "") << slope.dir.read("zidido");
}

TEST(SecondGenerator, ASoilBlockOptionKeepsTheRiversBlocks) {
    // Two river blocks and no soil block yet: the second block is not taken
    // for the soil block of an earlier generation and dropped; the soil block
    // finds its record taken and the generation fails.
    Basin basin(2);
    F262 = 1;
    F236 = 0;
    EXPECT_EQ(Unstructure(), GridBlocksOutside);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_GT(Blocks[2].cellend, Blocks[2].cellstart);
    EXPECT_TRUE(gridGenerationFailed());
}

TEST(SecondGenerator, AnUnknownModeEndsTheGenerationInsteadOfUsingOldLayerTops) {
    Slope slope(3, 6, {0.5, 1.5, 2.5, 3.5});
    EXPECT_EQ(Unstructure(), SecondGeneratorModeUnknown);
    EXPECT_EQ(KernelGrid::logCount("F 488 = 3"), 1);
    EXPECT_TRUE(gridGenerationFailed());
    EXPECT_EQ(NoCells, 0);
}

TEST(SecondGeneratorDeathTest, CapacitiesOfF65EndTheRunBeforeAnArrayOverflows) {
    struct Case {
        const char* name;
        KernelGridSize size;
        const char* line;
    };
    const Case cases[] = {
        {"points", {.ni = 8, .nj = 8, .znumber = 6, .points = 20, .f488 = 2}, "Error in grid generation, NoPoints"},
        {"cells", {.ni = 8, .nj = 8, .znumber = 6, .cells = 12, .f488 = 2}, "Error in grid generation, NoCells"},
        {"faces", {.ni = 8, .nj = 8, .znumber = 6, .faces = 40, .f488 = 2}, "Error in grid generation, NoSurfaces"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CaseDir dir;
        EXPECT_EXIT(
            {
                KernelGrid grid(k.size);
                F488 = 2;
                F94 = 0.05;
                F94_2 = 0.1;
                F87 = 1.0;
                F192 = 1.0;
                Slope::addBlock(2, 4, 2, 3, 0.0, {0.5, 1.5, 2.5, 3.5});
                Unstructure();
            },
            testing::ExitedWithCode(252), "");
        EXPECT_NE(dir.read("zidido").find(k.line), std::string::npos) << dir.read("zidido");
    }
}
