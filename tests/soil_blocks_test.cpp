// The soil block under block 1: its place in the index space and geometry,
// the volumes of its cells, the links between columns of different heights,
// the thixotropic level from call to call, the refusal of an occupied record
// and the overflow stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/grid/block_table.h"
#include "engine/grid/cell_creation.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/soil_blocks.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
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
#include "tests/support/soil_case.h"

namespace {

using Level = std::function<double(double x, double y)>;

// Block 1 with points spaced dx, dy from the origin, bed, water and
// non-erodible levels as functions of the plan position.
// Its cell, face and point ranges are empty until a generation builds it.
void addBlockOne(int ifirst, int ilast, int jlast, double dx, double dy, const Level& bed, const Level& water,
                 const Level& nonErodible) {
    GridBlock block = KernelGrid::block(ifirst, ilast, 1, jlast);
    block.cellstart = block.firstsurface = block.firstpoint = 1;
    KernelGrid::placeBlock(block, 0, 0, dx, dy);
    for (int i = ifirst - 1; i <= ilast; ++i)
        for (int j = 0; j <= jlast; ++j) {
            const double x = xval[i][j], y = yval[i][j];
            KernelGrid::setLevels(i, j, bed(x, y), water(x, y));
            koominLevel[3][i][j] = nonErodible(x, y);
        }
    appendBlock(block);
}

// The soil cells' volume against the prism between the non-erodible level and
// the bed over every column: rectangular columns, planar levels, so the exact
// volume of a column is its area times its mean corner thickness.
double exactSoilVolume(const GridBlock& soil, const std::function<double(int, int)>& bottom) {
    double sum = 0.0;
    for (int l = soil.ifirst; l <= soil.ilast; ++l)
        for (int k = soil.jfirst; k <= soil.jlast; ++k) {
            const double area = (xval[l][k] - xval[l - 1][k]) * (yval[l][k] - yval[l][k - 1]);
            double thickness = 0.0;
            for (auto [i, j] : {std::pair{l - 1, k - 1}, {l, k - 1}, {l, k}, {l - 1, k}})
                thickness += zval[i][j][znumber] - bottom(i, j);
            sum += area * thickness / 4.0;
        }
    return sum;
}

double volumeOfCells(int first, int last) {
    double sum = 0.0;
    for (int c = first; c <= last; ++c) sum += Cvol[c];
    return sum;
}

const Level bedPlane = [](double x, double y) { return 5.0 + 0.1 * x + 0.05 * y; };
const Level waterLevel = [](double, double) { return 8.5; };
const Level rockPlane = [](double x, double y) { return 1.0 - 0.02 * x + 0.03 * y; };

TEST(SoilBlock, LiesUnderBlockOneAndFillsTheSoilWithItsCells) {
    struct Case {
        const char* name;
        int f289;  // second value: the whole-column builder
    };
    for (const Case& c : {Case{"whole columns", 1}, Case{"lower cells of the first call", 0}}) {
        SCOPED_TRACE(c.name);
        SoilCase soil({.options = [&] { F289_2 = c.f289; }});
        addBlockOne(2, 5, 10, 2.0, 1.5, bedPlane, waterLevel, rockPlane);
        ASSERT_EQ(Unstructure(), GridGenerated);

        ASSERT_EQ(NoBlocks, 2);
        const GridBlock& block = Blocks[2];
        EXPECT_EQ(block.soilBlock, 1);
        EXPECT_EQ(block.ifirst, 2);
        EXPECT_EQ(block.ilast, 5);
        EXPECT_EQ(block.jfirst, 13);
        EXPECT_EQ(block.jlast, 22);
        EXPECT_EQ(block.cellstart, Blocks[1].cellend + 1);
        EXPECT_EQ(block.cellend, NoCells);
        EXPECT_EQ(NoBedCells, 0);  // the next numbering takes the soil columns too
        for (int l = 1; l <= 5; ++l) {
            EXPECT_EQ(xval[l][12], xval[l][0]);
            EXPECT_EQ(yval[l][12], yval[l][0]);
            EXPECT_EQ(zval[l][12][znumber], zval[l][0][1]);
            EXPECT_EQ(xval[l][22], xval[l][10]);
        }
        // Soil column (l, 13) lies under block 1's column (l, 1).
        EXPECT_GT(columnBottomCell(2, 13), Blocks[1].cellend);

        ASSERT_EQ(metric(), 0);
        const double exact = exactSoilVolume(block, [](int i, int j) { return zval[i][j][1]; });
        // The soil runs from the non-erodible level, which lies well under the bed.
        EXPECT_NEAR(exactSoilVolume(block, [](int i, int j) { return koominLevel[3][i][j - 12]; }), exact,
                    1e-9 * exact);
        EXPECT_NEAR(volumeOfCells(block.cellstart, block.cellend), exact, 1e-9 * exact);
        if (c.f289 == 0) {
            // The first call puts the thixotropic level on the bed: only lower
            // cells, one per column.
            EXPECT_EQ(block.cellend - block.cellstart + 1, 40);
            EXPECT_EQ(koominLevel[5][3][15], zval[3][15][znumber]);
            EXPECT_EQ(koominLevel[5][3][3], zval[3][3][1]);
        }
    }
}

// ---------------------------------------------------------------------------
// Two soil columns side by side: block 1 of 2 x 1 columns with its bed at 0,
// the soil thickness t set per point through the non-erodible level. With
// MaxDepth 1, F 192 1 and F 87 1, a point gets trunc(4 t) + 2 levels
// (znumber 6) once t passes F 94 value 2.

void twoColumnSoil(const std::vector<double>& thickness) {
    addBlockOne(1, 2, 1, 1.0, 1.0, [](double, double) { return 0.0; }, [](double, double) { return 1.0; },
                [](double, double) { return 0.0; });
    for (int l = 0; l <= 2; ++l)
        for (int j = 0; j <= 1; ++j) koominLevel[3][l][j] = -thickness[l];
    MaxDepth = 1.0;
    F192 = 1.0;
    F87 = 1.0;
    F94 = 0.01;
    F94_2 = 0.02;
}

int soilCell(int l, int level) { return cellijk[l][4][level]; }

TEST(SoilBlock, ColumnsOfDifferentHeightsAreJoinedAtTheirLowestAndTopCells) {
    SoilCase soil;
    // West column (1, 4): 4 cells; east column (2, 4): 2 cells; the points of
    // their common edge have 3 levels.
    twoColumnSoil({0.8, 0.3, 0.3});
    ASSERT_EQ(buildSoilBlock2(1), 0);
    ASSERT_EQ(ant[1][4], 4);
    ASSERT_EQ(ant[2][4], 2);
    EXPECT_EQ(NoBlocks, 2);

    struct Row {
        int westLevel;
        int eastNeighbour;  // 0: open on that side
    };
    const int lowestEast = soilCell(2, 5);
    const Row rows[] = {
        {3, lowestEast},         // lowest cells joined
        {4, 0},                  // the middle two keep boundary faces there
        {5, 0},
        {6, soilCell(2, 6)},     // top cells joined
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.westLevel);
        const int c = soilCell(1, row.westLevel);
        ASSERT_GT(c, 0);
        EXPECT_EQ(Ccelle[c], row.eastNeighbour);
        if (row.eastNeighbour != 0) {
            EXPECT_EQ(Csurfe[c], Csurfw[row.eastNeighbour]);
            EXPECT_EQ(Ccellw[row.eastNeighbour], c);
        } else {
            EXPECT_EQ(Fcell2[Csurfe[c]], 0);
        }
    }
    ASSERT_EQ(metric(), 0) << soil.dir.read("zidido");
    const double exact = exactSoilVolume(Blocks[2], [](int i, int j) { return zval[i][j][1]; });
    EXPECT_NEAR(volumeOfCells(Blocks[2].cellstart, Blocks[2].cellend), exact, 1e-12 * exact);

    const int errorsBefore = KernelGrid::logCount("in grid for cell");
    FirstCell = 1;
    LastCell = NoCells;
    checkGridTopology();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), errorsBefore) << soil.dir.read("zidido");
}

TEST(SoilBlock, APointWithOneLevelLeavesOnlyTheLowestCellThere) {
    SoilCase soil;
    // Point (2, 4), the north-east corner of the east column, is thinner than
    // F 94: one level.
    twoColumnSoil({0.8, 0.8, 0.8});
    koominLevel[3][2][1] = -0.005;
    ASSERT_EQ(buildSoilBlock2(1), 0);
    ASSERT_EQ(antlin[2][4], 1);
    const int n = ant[2][4];
    ASSERT_GT(n, 1);
    const int lowest = soilCell(2, znumber - n + 1);
    for (int level = znumber - n + 1; level <= znumber; ++level) {
        const int c = soilCell(2, level);
        const double bottom = PointZ[Cpoint3[c]], top = PointZ[Cpoint7[c]];
        if (c == lowest) {
            EXPECT_DOUBLE_EQ(bottom, -0.005);
            EXPECT_DOUBLE_EQ(top, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(top - bottom, 0.0) << "level " << level;
        }
    }
}

// Block 1 of 2 x 1 columns: the single column line makes every soil point take
// the mean thixotropic level of its soil columns.
void splitSoil(double thixo) {
    twoColumnSoil({2.0, 2.0, 2.0});
    MaxDepth = 0.4;
    pointbed[1][4] = 1;
    pointbed[2][4] = 2;
    NoBedCells = 2;
    Bthixo[1] = Bthixo[2] = thixo;
}

TEST(SoilBlock, TheThixotropicLevelStartsOnTheBedAndThenKeepsTheLowerOfMeanAndBed) {
    SoilCase soil;
    struct Call {
        double thixo;     // Bthixo of both soil columns
        double expected;  // the level at the soil points and block 1's points
    };
    const Call calls[] = {{-0.5, 0.0}, {-0.5, -0.5}, {0.7, 0.0}};
    splitSoil(0.0);
    for (const Call& call : calls) {
        SCOPED_TRACE(call.thixo);
        Bthixo[1] = Bthixo[2] = call.thixo;
        NoBedCells = 2;
        ASSERT_EQ(buildSoilBlock(1), 0);
        EXPECT_EQ(NoBlocks, 2);
        for (int l = 0; l <= 2; ++l)
            for (int k : {3, 4}) {
                EXPECT_DOUBLE_EQ(koominLevel[5][l][k], call.expected);
                EXPECT_DOUBLE_EQ(koominLevel[5][l][k - 3], call.expected);
            }
    }
    // A fresh engine makes the next call a first call again.
    startSoilEngine({});
    splitSoil(-0.5);
    ASSERT_EQ(buildSoilBlock(1), 0);
    EXPECT_DOUBLE_EQ(koominLevel[5][1][4], 0.0);
}

TEST(SoilBlock, TheLayeredStackOnLevelThreeSharesTheLowerCellsTopFaceOneSided) {
    SoilCase soil;
    splitSoil(-0.5);
    ASSERT_EQ(buildSoilBlock(1), 0);  // first call: lower cells only
    NoBedCells = 2;                   // the bed columns numbered again
    ASSERT_EQ(buildSoilBlock(1), 0);
    for (int l : {1, 2}) {
        SCOPED_TRACE(l);
        ASSERT_EQ(ant[l][4], znumber - 2);
        const int lower = soilCell(l, 2), layered = soilCell(l, 3);
        ASSERT_GT(lower, 0);
        ASSERT_GT(layered, 0);
        EXPECT_EQ(columnBottomCell(l, 4), lower);
        EXPECT_EQ(Csurfb[layered], Csurft[lower]);
        EXPECT_EQ(Fcell1[Csurft[lower]], lower);
        EXPECT_EQ(Fcell2[Csurft[lower]], 0);
        EXPECT_EQ(Ccellt[lower], layered);
        EXPECT_EQ(Ccellb[layered], 0);
        // The lower cell spans the non-erodible level to the thixotropic level.
        EXPECT_DOUBLE_EQ(PointZ[Cpoint1[lower]], -2.0);
        EXPECT_DOUBLE_EQ(PointZ[Cpoint5[lower]], -0.5);
    }
    ASSERT_EQ(metric(), 0);
    const double exact = exactSoilVolume(Blocks[2], [](int i, int j) { return zval[i][j][1]; });
    EXPECT_NEAR(volumeOfCells(Blocks[2].cellstart, Blocks[2].cellend), exact, 1e-12 * exact);

    // The topology check finds that one-sided link and nothing else.
    FirstCell = 1;
    LastCell = NoCells;
    checkGridTopology();
    std::map<int, int> codes;
    const auto log = soil.dir.lines("zidido");
    for (const std::string& line : log) {
        int code = 0, cell = 0;
        if (std::sscanf(line.c_str(), "Error %d in grid for cell %d", &code, &cell) == 2) codes[code] += 1;
    }
    // The layered cell is not the second cell of its bottom face, in both columns.
    EXPECT_EQ(codes, (std::map<int, int>{{12, 2}})) << soil.dir.read("zidido");
}

TEST(SoilBlock, WithF339AllLowerCellsAreNumberedBeforeTheLayeredCells) {
    SoilCase soil;
    splitSoil(-0.5);
    ASSERT_EQ(buildSoilBlock(1), 0);
    NoBedCells = 2;
    F339 = 1;
    ASSERT_EQ(buildSoilBlock(1), 0);
    const int n = znumber - 2;  // layered cells per column
    EXPECT_EQ(soilCell(1, 2), 1);
    EXPECT_EQ(soilCell(2, 2), 2);
    for (int l : {1, 2})
        for (int level = 3; level <= znumber; ++level) EXPECT_EQ(soilCell(l, level), 2 + (l - 1) * n + level - 2);
    EXPECT_EQ(NoCells, 2 + 2 * n);
    EXPECT_EQ(Ccellt[soilCell(2, 2)], soilCell(2, 3));
    ASSERT_EQ(metric(), 0);
    const double exact = exactSoilVolume(Blocks[2], [](int i, int j) { return zval[i][j][1]; });
    EXPECT_NEAR(volumeOfCells(1, NoCells), exact, 1e-12 * exact);
}

TEST(SoilBlock, ColumnsCutOutByARegionGetNoCells) {
    SoilCase soil;
    splitSoil(-0.5);
    NoOutblockRegions = 1;
    OutblockRegions[1] = OutblockRegion{1, 2, 2, 4, 4 + 3, 0, 0};  // j1..j2 - D covers soil column (2, 4)
    ASSERT_EQ(buildSoilBlock(1), 0);
    EXPECT_EQ(Blocks[2].cellend - Blocks[2].cellstart + 1, 1);
    EXPECT_EQ(columnBottomCell(2, 4), 0);
    EXPECT_EQ(SoilCellFlag[2][4], 0);
    ASSERT_EQ(metric(), 0);
}

TEST(SoilBlock, AnotherBlockInRecordTwoIsKeptAndTheGenerationFails) {
    SoilCase soil;
    addBlockOne(2, 5, 10, 2.0, 1.5, bedPlane, waterLevel, rockPlane);
    GridBlock second = KernelGrid::block(1, 4, 14, 16);
    KernelGrid::placeBlock(second, 0, 30, 1.0, 1.0);
    for (int i = 0; i <= 4; ++i)
        for (int j = 13; j <= 16; ++j) KernelGrid::setLevels(i, j, 0.0, 2.0);
    appendBlock(second);
    EXPECT_EQ(Unstructure(), GridBlocksOutside);
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(Blocks[2].soilBlock, 0);
    EXPECT_EQ(Blocks[2].jfirst, 14);
    EXPECT_EQ(ErrorBreak, 1);
    EXPECT_EQ(KernelGrid::logCount("block 2 is already a block of the grid"), 1);
}

// The groundwater computation clears the soil flag of block 2 around its
// surface stage, whose regeneration then finds block 2 in the soil block's
// place without the flag: the soil block is built there again, once.
TEST(SoilBlock, ASoilBlockWhoseFlagWasClearedIsRebuiltInItsPlace) {
    for (int f289 : {0, 1}) {
        SCOPED_TRACE(f289);
        SoilCase soil({.options = [&] { F289_2 = f289; }});
        addBlockOne(2, 5, 10, 2.0, 1.5, bedPlane, waterLevel, rockPlane);
        ASSERT_EQ(Unstructure(), GridGenerated);
        const int cells = NoCells, faces = NoSurfaces, points = NoPoints;
        const GridBlock before = Blocks[2];
        Blocks[2].soilBlock = 0;
        ASSERT_EQ(Unstructure(), GridGenerated);
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_EQ(Blocks[2].soilBlock, 1);
        EXPECT_EQ(Blocks[2].cellstart, before.cellstart);
        EXPECT_EQ(Blocks[2].cellend, before.cellend);
        EXPECT_EQ(NoCells, cells);
        EXPECT_EQ(NoSurfaces, faces);
        EXPECT_EQ(NoPoints, points);
        EXPECT_EQ(metric(), 0);
    }
}

// F 262 without the slide option: the level layers exist, and the missing
// slide levels count as no column in a slide.
TEST(SoilBlock, GroundwaterAloneGetsTheLevelLayersOfTheSplitBuilder) {
    SoilCase soil({.options = [] {
        F236 = 0;
        F262 = 2;
    }});
    EXPECT_EQ(koominLevelLayers, 8);
    EXPECT_EQ(Bthixo, nullptr);
    addBlockOne(2, 5, 10, 2.0, 1.5, bedPlane, waterLevel, rockPlane);
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        ASSERT_EQ(Unstructure(), GridGenerated);
        ASSERT_EQ(NoBlocks, 2);
        ASSERT_EQ(metric(), 0);
        // No slide anywhere: the thixotropic level stays on the bed.
        EXPECT_EQ(koominLevel[5][3][15], zval[3][15][znumber]);
    }
}

TEST(SoilBlockDeathTest, ASoilBlockReachingTheLastLineOfG1EndsTheProcessBeforeWriting) {
    CaseDir dir;
    EXPECT_EXIT(
        {
            startSoilEngine({.nj = 22});
            addBlockOne(2, 5, 10, 2.0, 1.5, bedPlane, waterLevel, rockPlane);
            Unstructure();
        },
        ::testing::ExitedWithCode(shellExitCode(-44)), "");
}

const std::vector<std::string> OverflowReport = {
    "Error: Unstructured arrays are too small. Increase with the F 65 data set.",
    "NoPoints=",
    "The coordinates are in \"koosurf\" (Grid Editor: Add block from koosurf), the fixed points in \"control.new\" "
    "as W 6 lines:",
    "copy those into control; \"control.new\" does not hold every data set",
};

TEST(SoilBlockDeathTest, ASoilBlockThatOverflowsReportsAndEndsTheProcess) {
    for (int f289 : {0, 1}) {
        SCOPED_TRACE(f289);
        // Block 1 needs 4 x 10 x 4 cells; the soil block does not fit beside it.
        CaseDir dir;
        EXPECT_EXIT(
            {
                startSoilEngine({.cells = 200, .options = [&] { F289_2 = f289; }});
                addBlockOne(2, 5, 10, 2.0, 1.5, bedPlane, waterLevel, rockPlane);
                Unstructure();
            },
            ::testing::ExitedWithCode(shellExitCode(-1)), "");
        const auto log = dir.lines("zidido");
        auto first = std::find(log.begin(), log.end(), OverflowReport[0]);
        ASSERT_NE(first, log.end());
        const auto lines = static_cast<std::ptrdiff_t>(OverflowReport.size());
        ASSERT_GE(log.end() - first, lines);
        for (std::ptrdiff_t n = 0; n < lines; ++n) EXPECT_EQ(first[n].rfind(OverflowReport[n], 0), 0u) << n;
        EXPECT_TRUE(dir.exists("control.new"));
        EXPECT_TRUE(dir.exists("koosurf.1"));
    }
}

}  // namespace
