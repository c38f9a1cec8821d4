// The depth-law columns: level and cell counts against the power law, corner
// levels against hand computation, the links between columns of different
// heights, numbering, nested blocks, G 13 regions, the variants of F 159, the
// capacity stop, and on every grid the topology checks and the water volume.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/depth_law_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/setup/arrays.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

constexpr double Tight = 1e-9;

// A block of unit columns whose point line ifirst-1 lies at x = 0 and jfirst-1
// at y = y0; every point gets water level 10 and the bed `depth` below it.
int addBlock(int ifirst, int ilast, int jfirst, int jlast, double depth, int level = 0, double y0 = 0) {
    GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
    b.level = level;
    KernelGrid::placeBlock(b, 0, y0, 1, 1);
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = jfirst - 1; j <= jlast; ++j) KernelGrid::setDepth(i, j, depth);
    return appendBlock(b);
}

// The blocks that get depth-law columns: ordinary blocks inside the grid.
bool builtHere(const GridBlock& b) { return b.auxKind != 1 && b.ilast <= G1 + 1 && b.jlast <= G1_2 + 1; }

// Cell n (1 = bottom) of column (i, j), 0 when the column has fewer.
int nthCell(int i, int j, int n) {
    const int bottom = static_cast<int>(zval[i][j][0]);
    return bottom > 0 && n >= 1 && n <= ant[i][j] ? bottom + n - 1 : 0;
}

double cornerZ(int cell, int corner) {
    const int* corners[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return PointZ[corners[corner][cell]];
}

// The metrics, as every caller of the grid generator runs them.
void runMetric() {
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
}

double cellVolumeSum() {
    double sum = 0;
    for (int c = 1; c <= NoCells; ++c) sum += Cvol[c];
    return sum;
}

// The water above the bed: per column with cells its plan area times the mean
// of its corner depths (a dry corner counts 0). Exact for rectangular columns
// between bilinear bed and surface.
double waterVolume() {
    double sum = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!builtHere(Blocks[b])) continue;
        for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j) {
                if (ant[i][j] == 0) continue;
                const double area = (xval[i][j] - xval[i - 1][j]) * (yval[i][j] - yval[i][j - 1]);
                double depth = 0;
                for (auto [pi, pj] : {std::pair{i - 1, j - 1}, {i, j - 1}, {i, j}, {i - 1, j}})
                    depth += std::max(KernelGrid::depth(pi, pj), 0.0);
                sum += area * depth / 4;
            }
    }
    return sum;
}

// The topology checks over the whole grid; the number of failures logged.
int topologyErrors() {
    FirstCell = FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    zididoStartFresh();
    checkGridTopology();
    return KernelGrid::logCount("Error");
}

// The grid holds together: faces and corners agree, links are mutual, and the
// cells fill the water exactly.
void expectSoundGrid() {
    runMetric();
    EXPECT_EQ(topologyErrors(), 0);
    EXPECT_NEAR(cellVolumeSum(), waterVolume(), 1e-9 * std::max(1.0, waterVolume()));
}

// Every cell of every column, bottom to top: consecutive numbers linked by
// Ccellt and Ccellb, in the top slots of cellijk.
void expectColumnsChained() {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!builtHere(Blocks[b])) continue;
        for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j) {
                const int n = ant[i][j], bottom = static_cast<int>(zval[i][j][0]);
                if (n == 0) {
                    EXPECT_EQ(bottom, 0);
                    continue;
                }
                EXPECT_EQ(Ccellb[bottom], 0);
                for (int m = 1; m <= n; ++m) {
                    const int c = bottom + m - 1;
                    EXPECT_EQ(cellijk[i][j][znumber - n + m], c);
                    EXPECT_EQ(Ccellt[c], m < n ? c + 1 : 0);
                    if (m > 1) {
                        EXPECT_EQ(Ccellb[c], c - 1);
                    }
                }
                EXPECT_EQ(cellijk[i][j][znumber - n], 0);
            }
    }
}

TEST(DepthLawColumns, FlatBoxHasEqualLayersAndExactCounts) {
    // Every F 64 value of the family builds the same cells.
    std::vector<double> reference;
    for (int f64 : {11, 8, 13, 38, 100, 113}) {
        CaseDir dir;
        KernelGridSize size;
        size.znumber = 6;
        KernelGrid grid(size);
        F64 = f64;
        addBlock(2, 5, 2, 4, 2.0);  // 4 x 3 columns, 2 m deep
        MaxDepth = 2.0;
        ASSERT_EQ(buildDepthLawColumns(), 0) << "F 64 " << f64;

        // The deepest points get znumber - 1 levels, the columns znumber - 2 cells.
        const int ni = 4, nj = 3, k = 4;
        EXPECT_EQ(antlin[1][1], 5);
        EXPECT_EQ(NoCells, ni * nj * k);
        EXPECT_EQ(NoSurfaces, (ni + 1) * nj * k + ni * (nj + 1) * k + ni * nj * (k + 1));
        EXPECT_EQ(NoPoints, (ni + 1) * (nj + 1) * (k + 1));
        const GridBlock& b = Blocks[1];
        EXPECT_EQ(b.cellstart, 1);
        EXPECT_EQ(b.cellend, NoCells);
        EXPECT_EQ(b.firstsurface, 1);
        EXPECT_EQ(b.lastsurface, NoSurfaces);
        EXPECT_EQ(b.firstpoint, 1);
        EXPECT_EQ(b.lastpoint, NoPoints);
        EXPECT_EQ(b.sedimentActive, 1);

        // Rows from jfirst, i inner: column (3, 2) is the second column.
        EXPECT_EQ(zval[2][2][0], 1);
        EXPECT_EQ(zval[3][2][0], 1 + k);
        EXPECT_EQ(zval[2][3][0], 1 + ni * k);
        expectColumnsChained();

        // Four equal slices of the 2 m between bed 8 and surface 10.
        for (int c = 1; c <= NoCells; ++c) {
            const int n = (c - 1) % k + 1;
            for (int corner = 1; corner <= 4; ++corner) {
                EXPECT_NEAR(cornerZ(c, corner), 8.0 + 0.5 * (n - 1), Tight);
                EXPECT_NEAR(cornerZ(c, corner + 4), 8.0 + 0.5 * n, Tight);
            }
        }
        std::vector<double> corners;
        for (int c = 1; c <= NoCells; ++c)
            for (int corner = 1; corner <= 8; ++corner) corners.push_back(cornerZ(c, corner));
        if (reference.empty())
            reference = corners;
        else
            EXPECT_EQ(corners, reference) << "F 64 " << f64;

        expectSoundGrid();
        EXPECT_NEAR(cellVolumeSum(), 4 * 3 * 2.0, 1e-9);
    }
}

TEST(DepthLawColumns, LevelsFollowThePowerLawOfTheDepth) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 20;
    size.cells = 1000;
    size.faces = 4000;
    size.points = 3000;
    KernelGrid grid(size);
    // Two columns; the points of line i = 3 hold a quarter of the depth.
    addBlock(2, 3, 2, 2, 4.0);
    KernelGrid::setDepth(3, 1, 1.0);
    KernelGrid::setDepth(3, 2, 1.0);
    MaxDepth = 4.0;
    ASSERT_EQ(buildDepthLawColumns(), 0);

    // The deepest point: 19 levels, its columns 18 cells in slots 3 to 20.
    EXPECT_EQ(antlin[1][1], 19);
    EXPECT_EQ(ant[2][2], 18);
    EXPECT_EQ(ant[3][2], 18);
    EXPECT_EQ(cellijk[2][2][2], 0);
    EXPECT_EQ(cellijk[2][2][3], 1);
    EXPECT_EQ(cellijk[2][2][20], 18);
    // A quarter of the depth: 2 + whole part of 0.25^0.6 * 18 = 9 levels.
    EXPECT_EQ(antlin[3][1], 2 + static_cast<int>(std::pow(0.25, 0.6) * 18));
    EXPECT_EQ(antlin[3][1], 9);

    // At the shallow corners (2 and 3) of column (3, 2): the top 7 cells are
    // slices of 1/8 m, the 10 surplus cells have no height at the lowest
    // interior level, and the bottom cell reaches from there to the bed.
    for (int n = 1; n <= 18; ++n) {
        const int c = nthCell(3, 2, n), fromTop = 19 - n;
        const double top = fromTop <= 8 ? 10.0 - (fromTop - 1) / 8.0 : 10.0 - 7 / 8.0;
        const double bottom = n == 1 ? 9.0 : (fromTop <= 7 ? 10.0 - fromTop / 8.0 : 10.0 - 7 / 8.0);
        for (int corner : {2, 3}) {
            EXPECT_NEAR(cornerZ(c, corner + 4), top, Tight) << "cell " << n;
            EXPECT_NEAR(cornerZ(c, corner), bottom, Tight) << "cell " << n;
        }
        // The deep corners: 18 equal layers of 4 m.
        EXPECT_NEAR(cornerZ(c, 1), 6.0 + (n - 1) * 4.0 / 18, Tight);
        EXPECT_NEAR(cornerZ(c, 5), 6.0 + n * 4.0 / 18, Tight);
    }
    expectColumnsChained();
    expectSoundGrid();
}

// Where the deeper column of two lies: the block is 2 x 1 or 1 x 2 columns.
struct PairCase {
    const char* name;
    bool alongI;
    bool deeperFirst;  // the deeper column is the west (or south) one
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class ColumnsOfDifferentHeights : public testing::TestWithParam<PairCase> {};

TEST_P(ColumnsOfDifferentHeights, JoinBottomToBottomAndTopDown) {
    const PairCase& p = GetParam();
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 7;
    KernelGrid grid(size);
    F159 = 0;  // a two-column block: keep columns that hang on one side
    const int ilast = p.alongI ? 3 : 2, jlast = p.alongI ? 2 : 3;
    addBlock(2, ilast, 2, jlast, 1.2);
    // The outer point line of the deeper column is 4 m deep (6 levels); the
    // others 1.2 m (4 levels).
    for (int k = 1; k <= 2; ++k) {
        const int line = p.deeperFirst ? 1 : 3;
        if (p.alongI)
            KernelGrid::setDepth(line, k, 4.0);
        else
            KernelGrid::setDepth(k, line, 4.0);
    }
    MaxDepth = 4.0;
    ASSERT_EQ(buildDepthLawColumns(), 0);

    const int di = p.alongI ? 1 : 0, dj = p.alongI ? 0 : 1;
    const int deepI = p.deeperFirst ? 2 : 2 + di, deepJ = p.deeperFirst ? 2 : 2 + dj;
    const int flatI = p.deeperFirst ? 2 + di : 2, flatJ = p.deeperFirst ? 2 + dj : 2;
    ASSERT_EQ(ant[deepI][deepJ], 5);
    ASSERT_EQ(ant[flatI][flatJ], 3);
    // The side of each column that faces the other.
    int* deepSide = p.alongI ? (p.deeperFirst ? Ccelle : Ccellw) : (p.deeperFirst ? Ccelln : Ccells);
    int* flatSide = p.alongI ? (p.deeperFirst ? Ccellw : Ccelle) : (p.deeperFirst ? Ccells : Ccelln);
    auto deep = [&](int n) { return nthCell(deepI, deepJ, n); };
    auto flat = [&](int n) { return nthCell(flatI, flatJ, n); };

    EXPECT_EQ(deepSide[deep(1)], flat(1));
    EXPECT_EQ(deepSide[deep(2)], 0);
    EXPECT_EQ(deepSide[deep(3)], 0);
    EXPECT_EQ(deepSide[deep(4)], flat(2));
    EXPECT_EQ(deepSide[deep(5)], flat(3));
    EXPECT_EQ(flatSide[flat(1)], deep(1));
    EXPECT_EQ(flatSide[flat(2)], deep(4));
    EXPECT_EQ(flatSide[flat(3)], deep(5));
    // Joined above the bottom cells in the same slots: the top cells share the
    // top slot.
    EXPECT_EQ(cellijk[deepI][deepJ][znumber], deep(5));
    EXPECT_EQ(cellijk[flatI][flatJ][znumber], flat(3));
    expectColumnsChained();
    expectSoundGrid();
}

INSTANTIATE_TEST_SUITE_P(Sides, ColumnsOfDifferentHeights,
                         testing::Values(PairCase{"DeeperWest", true, true}, PairCase{"DeeperEast", true, false},
                                         PairCase{"DeeperSouth", false, true}, PairCase{"DeeperNorth", false, false}),
                         [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST(DepthLawColumns, ShallowAndDryCorners) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 6;
    KernelGrid grid(size);
    addBlock(2, 5, 2, 2, 1.0);
    MaxDepth = 2.0;
    // Point lines i = 1..5: 1 m (4 levels), 0.1 m (2 levels), then water half a
    // metre below the bed (1 level).
    const double depths[6] = {0, 1.0, 0.1, -0.5, -0.5, -0.5};
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 2; ++j) KernelGrid::setDepth(i, j, depths[i]);
    ASSERT_EQ(buildDepthLawColumns(), 0);

    EXPECT_EQ(KernelGrid::pointLevels(1, 1, 5, 2), (std::vector<std::string>{"42111", "42111"}));
    EXPECT_EQ(KernelGrid::columnCells(2, 2, 4, 1), (std::vector<std::string>{"31.."}));
    EXPECT_EQ(NoCells, 4);
    // Columns of one-level corners only: no cells.
    EXPECT_EQ(zval[4][2][0], 0);
    EXPECT_EQ(zval[5][2][0], 0);

    // Column (2, 2) at its two-level corners 2 and 3: the two upper cells have
    // no height there, the bottom cell spans the whole 0.1 m.
    EXPECT_NEAR(cornerZ(nthCell(2, 2, 1), 2), 9.9, Tight);
    EXPECT_NEAR(cornerZ(nthCell(2, 2, 1), 6), 10.0, Tight);
    for (int n : {2, 3})
        for (int corner : {2, 3, 6, 7}) EXPECT_NEAR(cornerZ(nthCell(2, 2, n), corner), 10.0, Tight);
    // At its four-level corners: three slices of 1/3 m.
    for (int n = 1; n <= 3; ++n) EXPECT_NEAR(cornerZ(nthCell(2, 2, n), 5), 9.0 + n / 3.0, Tight);

    // Column (3, 2): where the water lies below the bed every level is the
    // water level.
    const int c = nthCell(3, 2, 1);
    for (int corner : {2, 3, 6, 7}) EXPECT_NEAR(cornerZ(c, corner), 10.0, Tight);
    EXPECT_NEAR(cornerZ(c, 1), 9.9, Tight);
    EXPECT_NEAR(cornerZ(c, 5), 10.0, Tight);
    // The single cell is joined to the bottom cell of its deeper neighbour.
    EXPECT_EQ(Ccellw[c], nthCell(2, 2, 1));
    EXPECT_EQ(Ccelle[c], 0);
    expectColumnsChained();
    expectSoundGrid();
}

TEST(DepthLawColumns, LastRowFirstNumberingWithF165) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 5;
    KernelGrid grid(size);
    F165 = 1;
    addBlock(2, 4, 2, 3, 2.0);
    MaxDepth = 2.0;
    ASSERT_EQ(buildDepthLawColumns(), 0);
    // Three cells per column; the row j = 3 is numbered first.
    EXPECT_EQ(zval[2][3][0], 1);
    EXPECT_EQ(zval[4][3][0], 7);
    EXPECT_EQ(zval[2][2][0], 10);
    EXPECT_EQ(zval[4][2][0], 16);
    // The cells are still made from the first row: the first face is the
    // south face of the bottom cell of column (2, 2).
    EXPECT_EQ(Csurfs[10], 1);
    EXPECT_EQ(Fcell2[1], 10);
    EXPECT_EQ(Ccelln[10], 1);
    expectColumnsChained();
    expectSoundGrid();
}

TEST(DepthLawColumns, NestedBlocksTakeTheirOwnScaleAndF238Levels) {
    struct Case {
        int f238;
        double mainWater, mainBed, nestedWater, nestedBed;
    };
    for (const Case& c : {Case{0, 10, 8.5, 10, 8.5}, Case{1, 10, 8.5, 11, 8.5}, Case{2, 10, 8.5, 10, 9.5}}) {
        CaseDir dir;
        KernelGridSize size;
        size.znumber = 6;
        KernelGrid grid(size);
        F192 = 2.0;  // main blocks divide by half the largest depth
        F238 = c.f238;
        F238_2 = c.f238 == 1 ? 11.0 : 9.5;
        addBlock(2, 3, 2, 3, 1.5);
        addBlock(2, 3, 5, 6, 1.5, 1, 10);
        MaxDepth = 2.0;
        ASSERT_EQ(buildDepthLawColumns(), 0);
        EXPECT_EQ(zval[1][1][znumber], c.mainWater);
        EXPECT_EQ(zval[1][1][1], c.mainBed);
        EXPECT_EQ(zval[3][6][znumber], c.nestedWater);
        EXPECT_EQ(zval[1][4][1], c.nestedBed);
        // Main block: 1.5 m times 2 / 2 m passes the top of the law, znumber
        // levels. Nested block: its depth over 2 m.
        EXPECT_EQ(antlin[1][1], 6);
        const double nestedDepth = c.nestedWater - c.nestedBed;
        const int nestedLevels = 2 + static_cast<int>(std::min(std::pow(nestedDepth / (2.0 + 1e-10), 0.6) * 4, 4.0));
        EXPECT_EQ(antlin[1][4], nestedLevels);
        EXPECT_EQ(ant[2][5], nestedLevels - 1);
        // The blocks' ranges follow each other.
        EXPECT_EQ(Blocks[1].cellstart, 1);
        EXPECT_EQ(Blocks[2].cellstart, Blocks[1].cellend + 1);
        EXPECT_EQ(Blocks[2].firstsurface, Blocks[1].lastsurface + 1);
        EXPECT_EQ(Blocks[2].firstpoint, Blocks[1].lastpoint + 1);
        EXPECT_EQ(Blocks[2].cellend, NoCells);
        EXPECT_EQ(Blocks[2].lastpoint, NoPoints);
        expectColumnsChained();
        expectSoundGrid();
    }
}

TEST(DepthLawColumns, OutblockedRegionsAndSkippedBlocks) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 5;
    KernelGrid grid(size);
    F159 = 0;  // keep the columns hanging on one side
    addBlock(2, 5, 2, 4, 2.0);
    // A two-dimensional column block gets no cells; a block outside the grid
    // gets a message and none either.
    GridBlock twoD = KernelGrid::block(2, 3, 6, 6);
    twoD.auxKind = 1;
    appendBlock(twoD);
    appendBlock(KernelGrid::block(2, 12, 7, 7));
    OutblockRegions[++NoOutblockRegions] = OutblockRegion{2, 3, 4, 3, 3, 2, 5};
    MaxDepth = 2.0;
    ASSERT_EQ(buildDepthLawColumns(), 0);

    EXPECT_EQ(KernelGrid::columnCells(2, 2, 4, 3), (std::vector<std::string>{"3333", "3..3", "3333"}));
    EXPECT_EQ(zval[3][3][0], 0);
    EXPECT_EQ(Ccelle[nthCell(2, 3, 3)], 0);
    EXPECT_EQ(Ccelln[nthCell(3, 2, 3)], 0);
    EXPECT_EQ(NoCells, 10 * 3);
    EXPECT_EQ(Blocks[2].cellstart, 0);
    EXPECT_EQ(Blocks[3].cellstart, NoCells + 1);
    EXPECT_EQ(Blocks[3].cellend, NoCells);
    EXPECT_EQ(KernelGrid::logCount("Error in grid generation: block 3 (columns i = 2..12, j = 7..7) does not fit the "
                                   "grid of the G 1 data set; it gets no cells"),
              1);
    expectColumnsChained();
    expectSoundGrid();
}

TEST(DepthLawColumns, PreviousBottomCellsAndTheF64Rule13) {
    for (bool moved : {false, true}) {
        CaseDir dir;
        KernelGridSize size;
        size.znumber = 5;
        KernelGrid grid(size);
        F64 = 13;
        F162 = 0.5;  // a column dry before needs a mean corner depth of 0.5 m
        addBlock(2, 3, 2, 2, 0.3);
        MaxDepth = 1.0;
        // Column (2, 2) had cells in the previous grid, column (3, 2) none.
        if (moved) {
            oldbottomcell[2][2] = 7;  // the caller has moved them already
        } else {
            zval[2][2][0] = 7;
            zval[6][6][0] = 4;
        }
        ASSERT_EQ(buildDepthLawColumns(), 0);
        EXPECT_EQ(oldbottomcell[2][2], 7);
        EXPECT_EQ(oldbottomcell[3][2], 0);
        EXPECT_EQ(oldbottomcell[6][6], moved ? 0 : 4);
        EXPECT_EQ(zval[6][6][0], 0);
        EXPECT_GT(ant[2][2], 0);
        EXPECT_EQ(ant[3][2], 0);
        EXPECT_EQ(zval[2][2][0], 1);
        EXPECT_EQ(zval[3][2][0], 0);
    }
}

TEST(DepthLawColumns, CapacityStopReturnsTheLargestCount) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 5;
    size.cells = 20;
    KernelGrid grid(size);
    addBlock(2, 5, 2, 4, 2.0);  // 36 cells would be needed
    MaxDepth = 2.0;
    const int result = buildDepthLawColumns();
    EXPECT_LT(result, 0);
    EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
    EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small. Increase with the F 65 data set."), 1);
    // Nothing was written past the arrays, and the block's end is not recorded.
    EXPECT_EQ(Blocks[1].cellend, 0);
    EXPECT_EQ(Blocks[1].lastpoint, 0);
}

// The vertical distribution variants of F 159 value 5 on a row of two unit
// columns, water level 10, beds 9.8 except at the points (2, 2), 9.5, and
// (3, 2), 9.9: the pair between them rises 0.4 m over 1 m, which makes (3, 2)
// a steep point. Column (3, 2) has 2 cells; its corner 3 lies at (3, 2).
struct VariantCase {
    int f159_5;
    double bottomAtSteepPoint;  // bottom of the bottom cell at corner 3
    double bottomAtFlatPoint;   // ... at corner 1 (bed 9.8)
    double topAtFlatPoint;      // top of the top cell at corner 1
};

TEST(DepthLawColumns, DistributionVariantsOfF159) {
    for (const VariantCase& v : {VariantCase{0, 9.9, 9.8, 10.0},      // the law
                                 VariantCase{9, 9.9, 9.8, 10.0},      // no variant of that number: the law
                                 VariantCase{2, 9.5, 9.5, 10.0},      // at least F 387 below the surface
                                 VariantCase{8, 9.9, 9.8, 10.3},      // at least F 387 high
                                 VariantCase{3, 9.85, 9.8, 10.0}}) {  // steep point: F 94 value 2 deep
        CaseDir dir;
        KernelGridSize size;
        size.znumber = 4;
        KernelGrid grid(size);
        F159_5 = v.f159_5;
        F387 = 0.5;
        F94_2 = 0.15;
        addBlock(2, 3, 2, 2, 0.2);
        KernelGrid::setLevels(2, 2, 9.5, 10.0);
        KernelGrid::setLevels(3, 2, 9.9, 10.0);
        MaxDepth = 0.5;
        ASSERT_EQ(buildDepthLawColumns(), 0) << "F 159 value 5 = " << v.f159_5;
        ASSERT_EQ(ant[3][2], 2);
        const int bottom = nthCell(3, 2, 1), top = nthCell(3, 2, 2);
        EXPECT_NEAR(cornerZ(bottom, 3), v.bottomAtSteepPoint, Tight) << v.f159_5;
        EXPECT_NEAR(cornerZ(bottom, 1), v.bottomAtFlatPoint, Tight) << v.f159_5;
        EXPECT_NEAR(cornerZ(bottom, 4), 9.5, Tight) << v.f159_5;
        EXPECT_NEAR(cornerZ(top, 5), v.topAtFlatPoint, Tight) << v.f159_5;
        EXPECT_EQ(StepFlag[3][2], v.f159_5 == 3 ? 1 : 0);
        EXPECT_EQ(StepFlag[2][2], 0);
        EXPECT_EQ(topologyErrors(), 0) << v.f159_5;
    }
}

TEST(DepthLawColumns, DryCornersCloseTheSideBetweenThem) {
    struct Case {
        int f159_2;
        double sharedDepth;
        bool joined;
    };
    // F 94 = -0.001 and F 94 value 2 = 0.01; the limit h is F 94 for 9, 0 for
    // 10 and F 94 value 2 for 13.
    for (const Case& c : {Case{0, 0.005, true}, Case{9, 0.005, true}, Case{10, 0.005, true}, Case{13, 0.005, false},
                          Case{9, -0.0005, true}, Case{10, -0.0005, false}, Case{13, -0.0005, false}}) {
        CaseDir dir;
        KernelGridSize size;
        size.znumber = 5;
        KernelGrid grid(size);
        F159_2 = c.f159_2;
        addBlock(2, 3, 2, 2, 2.0);
        KernelGrid::setDepth(2, 1, c.sharedDepth);
        KernelGrid::setDepth(2, 2, c.sharedDepth);
        MaxDepth = 2.0;
        ASSERT_EQ(buildDepthLawColumns(), 0);
        ASSERT_EQ(ant[2][2], 3);
        ASSERT_EQ(ant[3][2], 3);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(Ccelle[nthCell(2, 2, n)], c.joined ? nthCell(3, 2, n) : 0) << c.f159_2 << " " << c.sharedDepth;
            EXPECT_EQ(Ccellw[nthCell(3, 2, n)], c.joined ? nthCell(2, 2, n) : 0) << c.f159_2 << " " << c.sharedDepth;
        }
        EXPECT_EQ(topologyErrors(), 0);
    }
}

TEST(DepthLawColumns, PlaneCorrectionLowersTheStepsOfAWarpedBed) {
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 12;
    KernelGrid grid(size);
    F159_5 = 4;
    addBlock(2, 2, 2, 2, 10.0);
    // Corner 3 (north-east) stands 4 m above the other three.
    KernelGrid::setLevels(2, 2, 4.0, 10.0);
    MaxDepth = 10.0;
    ASSERT_EQ(buildDepthLawColumns(), 0);
    ASSERT_EQ(ant[2][2], 10);
    // The plane through corner 4 with the normal of the diagonals, (4, 4, -2),
    // is z = 2 (x + y - 1): corners 1 and 3 stand 2 m above it. Layers: 1 m
    // at corner 1 (11 levels), 0.75 m at corner 3 (9 levels); so 2 steps each.
    EXPECT_EQ(StepFlag[2][2], 2);
    const int c1 = nthCell(2, 2, 1), c2 = nthCell(2, 2, 2), c3 = nthCell(2, 2, 3);
    const double t1 = 10.0 / 11, t3 = 6.0 / 9;
    // Corner 1: the law gives levels 0, 1, 2, ...; the lowest two cells move
    // down by 2 and 1 steps at their bottoms and 1 and 0 at their tops.
    EXPECT_NEAR(cornerZ(c1, 1), 0.0 - 2 * t1, Tight);
    EXPECT_NEAR(cornerZ(c1, 5), 1.0 - t1, Tight);
    EXPECT_NEAR(cornerZ(c2, 1), 1.0 - t1, Tight);
    EXPECT_NEAR(cornerZ(c2, 5), 2.0, Tight);
    EXPECT_NEAR(cornerZ(c3, 1), 2.0, Tight);
    // Corner 3: layers of 0.75 m from the surface, the bottom cell from the
    // bed at 4 m to the lowest interior level 4.75 m.
    EXPECT_NEAR(cornerZ(c1, 3), 4.0 - 2 * t3, Tight);
    EXPECT_NEAR(cornerZ(c1, 7), 4.75 - t3, Tight);
    EXPECT_NEAR(cornerZ(c2, 7), 4.75, Tight);
    // Corners 2 and 4 lie on the plane: unchanged.
    EXPECT_NEAR(cornerZ(c1, 2), 0.0, Tight);
    EXPECT_NEAR(cornerZ(c1, 4), 0.0, Tight);
    EXPECT_EQ(topologyErrors(), 0);
}

TEST(DepthLawColumns, PlaneCorrectionNeverLinksBeyondTheNeighbourColumn) {
    // Two warped shallow columns whose step counts reach their cell counts.
    // Linking a cell to "the neighbour's bottom cell plus its steps" would
    // land in the next column (here the east column's own bottom cell): the
    // side gets a wall instead.
    CaseDir dir;
    KernelGridSize size;
    size.znumber = 6;
    KernelGrid grid(size);
    F159_5 = 4;
    addBlock(2, 3, 2, 2, 5.0);
    KernelGrid::setLevels(2, 2, 9.0, 10.0);  // the shared north corner stands 4 m high
    MaxDepth = 5.0;
    ASSERT_EQ(buildDepthLawColumns(), 0);
    ASSERT_EQ(ant[2][2], 4);
    ASSERT_EQ(ant[3][2], 4);
    EXPECT_EQ(StepFlag[2][2], 4);
    EXPECT_EQ(StepFlag[3][2], 4);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Ccelle[nthCell(2, 2, n)], 0) << n;
        EXPECT_EQ(Ccellw[nthCell(3, 2, n)], 0) << n;
    }
    EXPECT_EQ(topologyErrors(), 0);
}

TEST(DepthLawColumns, RefusesWithoutGridArrays) {
    CaseDir dir;
    zididoStartFresh();
    resetArrayPointers();
    EXPECT_EQ(buildDepthLawColumns(), -1);
    EXPECT_EQ(KernelGrid::logCount("Error in grid generation: the grid arrays do not exist"), 1);
}

// The small channel case (80 m x 10 m, 0.5 m deep, grid only): its block
// outline read and its grid built.
TEST(DepthLawColumns, ChannelExampleBuildsASoundGrid) {
    CaseDir dir;
    const std::filesystem::path example = std::filesystem::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "grid_channel";
    for (const auto& entry : std::filesystem::directory_iterator(example))
        std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    kread();
    ASSERT_GE(allocateUnstructuredArrays(), 0);
    readKoosurf();
    ASSERT_EQ(NoBlocks, 1);
    EXPECT_EQ(Blocks[1].ilast, 41);
    EXPECT_EQ(Blocks[1].jlast, 11);
    // The largest depth, as the grid generator finds it.
    MaxDepth = 0;
    for (int i = 1; i <= 41; ++i)
        for (int j = 1; j <= 11; ++j) MaxDepth = std::max(MaxDepth, zval[i][j][znumber] - zval[i][j][1]);
    ASSERT_EQ(buildDepthLawColumns(), 0);
    // 40 x 10 columns of znumber - 2 = 9 cells in 0.5 m of water.
    EXPECT_EQ(NoCells, 40 * 10 * 9);
    EXPECT_EQ(NoSurfaces, 41 * 10 * 9 + 40 * 11 * 9 + 400 * 10);
    EXPECT_EQ(NoPoints, 41 * 11 * 10);
    expectColumnsChained();
    runMetric();
    EXPECT_EQ(topologyErrors(), 0);
    EXPECT_NEAR(cellVolumeSum(), 80.0 * 10.0 * 0.5, 1e-6);
}

}  // namespace
