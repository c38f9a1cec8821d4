// The point-stack grids (F 64 = 14 and 15) through the grid generator: the
// stacks of points and how the cells share them, the thinning of columns on
// steep ground by hand, the faces and their cells, the joins of bottom cells
// under 15, and a stepped basin that must be sound, hold its water volume
// and stay at rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/cell_creation.h"
#include "engine/grid/fixed_level_columns.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/column_volumes.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/still_lake.h"

namespace {

std::string name(const testing::TestParamInfo<int>& info) { return "F64_" + std::to_string(info.param); }

// The stack point at level k of grid point (i, j) for corner `corner` of a
// cell of column (ci, cj).
int stackPoint(int ci, int cj, int corner, int k) {
    const int m = corner > 4 ? corner - 4 : corner;
    return pointijk[ci + ColumnCornerDi[m]][cj + ColumnCornerDj[m]][k];
}

}  // namespace

TEST(PointStacks, AreSharedExactlyByTheCellsOfTheirColumns) {
    for (int f64 : {14, 15}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 5, .nj = 4, .znumber = 5, .f64 = f64}};
        F64 = f64;
        F94 = 0.05;
        F94_2 = 0.1;
        F87 = 1.0;
        setStimet(0);
        const GridBlock b = KernelGrid::block(2, 3, 2, 2);
        KernelGrid::placeBlock(b, 0, 0, 1, 1);
        // Point (1, 1) 2 m deep (5 levels), (1, 2) 0.01 m (one level), the
        // others 1 m (1 + trunc(0.5 * 4) = 3 levels); bed at 1 m.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) {
                const double d = i == 1 ? (j == 1 ? 2.0 : 0.01) : 1.0;
                KernelGrid::setLevels(i, j, 1.0, 1.0 + d);
            }
        appendBlock(b);
        ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
        int levels = 0;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) levels += antlin[i][j];
        EXPECT_EQ(NoPoints, levels);
        EXPECT_EQ(antlin[1][1], 5);
        for (int t = 0; t < 5; ++t) EXPECT_DOUBLE_EQ(PointZ[pointijk[1][1][1 + t]], 1.0 + 0.5 * t);
        ASSERT_EQ(antlin[1][2], 1);
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(pointijk[1][2][k], pointijk[1][2][5]);
        EXPECT_DOUBLE_EQ(PointZ[pointijk[1][2][5]], 1.0);
        EXPECT_EQ(antlin[2][1], 3);
        // Under 14 every cell's corners are the stack points at k - 1 and k.
        if (f64 == 14)
            for (int i = 2; i <= 3; ++i)
                for (int k = 1; k <= 5; ++k) {
                    const int c = cellijk[i][2][k];
                    if (c == 0) continue;
                    for (int corner = 1; corner <= 8; ++corner)
                        EXPECT_EQ(cellCornerTable(corner)[c], stackPoint(i, 2, corner, corner > 4 ? k : k - 1))
                            << "cell " << c << ", corner " << corner;
                }
    }
}

TEST(PointStacks, ColumnsOnSteepGroundLoseCells) {
    struct Case {
        double sw, se, ne, nw;  // corner depths
        double dx;              // column width in i (1 m along j)
        double exponent;        // F 87
        int lost, cells;
    };
    // e = 3.5 - 1.0 - 1.0 = 1.5 and a_deep = 9: trunc(9 * 1.5 / 3.5) = 3. In
    // the narrow column e = 2.49 gives 6, limited by amax - amin = 9 - 4.
    const Case cases[] = {{1.0, 1.2, 3.0, 3.5, 1.0, 1.0, 3, 5}, {1.0, 1.0, 1.0, 3.5, 0.01, 0.6, 5, 3}};
    for (const Case& c : cases) {
        for (int f64 : {14, 15}) {
            SCOPED_TRACE("F 64 = " + std::to_string(f64) + ", lost " + std::to_string(c.lost));
            CaseDir dir;
            KernelGrid grid{KernelGridSize{.ni = 4, .nj = 4, .znumber = 9, .f64 = f64}};
            F64 = f64;
            F94 = 0.01;
            F94_2 = 0.02;
            F87 = c.exponent;
            setStimet(0);
            const GridBlock b = KernelGrid::block(2, 2, 2, 2);
            KernelGrid::placeBlock(b, 0, 0, c.dx, 1.0);
            KernelGrid::setLevels(1, 1, 5.0 - c.sw, 5.0);
            KernelGrid::setLevels(2, 1, 5.0 - c.se, 5.0);
            KernelGrid::setLevels(2, 2, 5.0 - c.ne, 5.0);
            KernelGrid::setLevels(1, 2, 5.0 - c.nw, 5.0);
            appendBlock(b);
            ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
            EXPECT_EQ(antlin[1][2], 9);
            EXPECT_EQ(ant[2][2], c.cells);
            EXPECT_EQ(StepFlag[2][2], f64 == 15 ? c.lost : 0);
            // The column holds what lies between its bottom corners and the
            // surface.
            MetricDone = 0;
            ASSERT_EQ(metric(), 0);
            EXPECT_EQ(checkColumnVolumes(1e-9), "");
        }
    }
}

namespace {

// Two blocks of 5 x 3 unit columns, sheared into parallelograms, the second
// north of the first. Water at 5 m over a bed that rises 0.1 m per column
// along i with a 3 m step between the second and third point lines, and
// 0.05 m per row along j.
struct SteppedBasin {
    CaseDir dir;
    KernelGrid grid;

    explicit SteppedBasin(int f64) : grid{KernelGridSize{.ni = 8, .nj = 10, .znumber = 7, .f64 = f64}} {
        F64 = f64;
        F94 = 0.05;
        F94_2 = 0.1;
        F87 = 0.6;
        NoConnections = 1;
        setStimet(0);
        addBlock(2, 6, 2, 4, 0.0);
        addBlock(2, 6, 6, 8, 3.0);
    }

    static void addBlock(int ifirst, int ilast, int jfirst, int jlast, double y0) {
        const GridBlock b = KernelGrid::block(ifirst, ilast, jfirst, jlast);
        for (int i = ifirst - 1; i <= ilast; ++i)
            for (int j = jfirst - 1; j <= jlast; ++j) {
                const double along = i - (ifirst - 1), y = y0 + (j - (jfirst - 1));
                xval[i][j] = along + 0.3 * y;
                yval[i][j] = y;
                KernelGrid::setLevels(i, j, 0.2 + 0.1 * along + (along >= 3 ? 3.0 : 0.0) + 0.05 * y, 5.0);
            }
        appendBlock(b);
    }
};

bool collapsed(int c, int side) {
    static constexpr int edges[5][2][2] = {
        {{0, 0}, {0, 0}}, {{1, 5}, {2, 6}}, {{2, 6}, {3, 7}}, {{3, 7}, {4, 8}}, {{1, 5}, {4, 8}}};
    int edgesCollapsed = 0;
    for (const auto& e : edges[side])
        if (cellCornerTable(e[0])[c] == cellCornerTable(e[1])[c]) ++edgesCollapsed;
    // F 64 = 15 keeps the triangle of a side with one collapsed edge: its
    // interior cells above a bed cell would otherwise have no side face.
    return edgesCollapsed == 2 || (edgesCollapsed == 1 && F64 != 15);
}

class PointStackBasin : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(PointStackBasin, IsSoundAndHoldsEveryColumnsVolume) {
    SteppedBasin basin(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated) << basin.dir.read("zidido");
    ASSERT_GT(NoCells, 0);
    MetricDone = 0;
    ASSERT_EQ(metric(), 0) << basin.dir.read("zidido");
    zididoStartFresh();
    FirstCell = 1;
    LastCell = NoCells;
    checkGridTopology();
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    checkGridConnectivity();
    EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << basin.dir.read("zidido");
    // (The faces of the block joins name the cell beyond the join, which
    // the connectivity check lists per face.)
    EXPECT_EQ(KernelGrid::logCount("Grid error for cell"), 0) << basin.dir.read("zidido");
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkFaceSides(), "");
    EXPECT_EQ(checkColumnVolumes(1e-9), "");
    EXPECT_GT(NoSurfacePairs, 0);

    // The points of every block's stacks, and nothing more.
    int levels = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = Blocks[b].ifirst - 1; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst - 1; j <= Blocks[b].jlast; ++j) levels += antlin[i][j];
    EXPECT_EQ(NoPoints, levels);

    int thinned = 0, eastWalls = 0, collapsedSides = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        EXPECT_EQ(block.sedimentActive, 1);
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                // A column that kept all its cells holds the whole water
                // column: plan area times mean corner depth.
                const int most = std::max({antlin[i - 1][j - 1], antlin[i][j - 1], antlin[i][j], antlin[i - 1][j]});
                if (ant[i][j] < most - 1) {
                    ++thinned;
                } else {
                    double sum = 0.0;
                    forEachCellOfColumn(i, j, [&](int c) { sum += Cvol[c]; });
                    const double depth = (KernelGrid::depth(i - 1, j - 1) + KernelGrid::depth(i, j - 1) +
                                          KernelGrid::depth(i, j) + KernelGrid::depth(i - 1, j)) / 4;
                    EXPECT_NEAR(sum, 1.0 * depth, 1e-9 * depth) << "column (" << i << ", " << j << ")";
                }
                forEachCellOfColumn(i, j, [&](int c) {
                    // No side face where a vertical edge has collapsed, one
                    // everywhere else.
                    // A wall there: no neighbour across a collapsed side.
                    for (int side = SideS; side <= SideW; ++side) {
                        EXPECT_EQ(cellFaceTable(side)[c] == 0, collapsed(c, side)) << "cell " << c << " side " << side;
                        if (!collapsed(c, side)) continue;
                        EXPECT_EQ(cellNeighbourTable(side)[c], 0) << "cell " << c << " side " << side;
                        ++collapsedSides;
                    }
                    if (i == block.ilast && Csurfe[c] > 0) {
                        EXPECT_EQ(Fcell2[Csurfe[c]], 0);
                        EXPECT_EQ(Ccelle[c], 0);
                        ++eastWalls;
                    }
                });
            }
    }
    EXPECT_GT(thinned, 0);
    EXPECT_GT(eastWalls, 0);
    EXPECT_GT(collapsedSides, 0);
}

INSTANTIATE_TEST_SUITE_P(PointStacks, PointStackBasin, testing::Values(14, 15), name);

TEST(PointStackJoins, BottomCellsOfColumnsOfDifferentHeightsAreJoinedUnder15) {
    SteppedBasin basin(15);
    ASSERT_EQ(Unstructure(), GridGenerated) << basin.dir.read("zidido");
    int joined = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        for (int i = block.ifirst + 1; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int w = i - 1;
                if (ant[i][j] <= 0 || ant[w][j] <= 0 || ant[i][j] == ant[w][j] || StepFlag[i][j] || StepFlag[w][j])
                    continue;
                const int B = columnBottomCell(i, j), BW = columnBottomCell(w, j);
                EXPECT_EQ(Ccellw[B], BW) << i << ", " << j;
                EXPECT_EQ(Ccelle[BW], B) << i << ", " << j;
                // The cell beside B in the taller column no longer names it.
                const bool shorter = ant[i][j] < ant[w][j];
                const int k = znumber - (shorter ? ant[i][j] : ant[w][j]) + 1;
                const int beside = shorter ? cellijk[w][j][k] : cellijk[i][j][k];
                if (beside != BW && beside != B) {
                    EXPECT_NE(shorter ? Ccelle[beside] : Ccellw[beside], shorter ? B : BW) << i << ", " << j;
                }
                ++joined;
            }
    }
    EXPECT_GT(joined, 0);
}

class StillLakeInAPointStackBasin : public testing::TestWithParam<int> {};

TEST_P(StillLakeInAPointStackBasin, StaysStill) {
    SteppedBasin basin(GetParam());
    ASSERT_EQ(Unstructure(), GridGenerated);
    expectGeneratedLakeStaysStill("F 64 = " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(PointStacks, StillLakeInAPointStackBasin, testing::Values(14, 15), name);

TEST(PointStackBasins, ACapacityOfF65EndsTheGenerationWithTheLargestCount) {
    struct Case {
        int cells, faces, points;
    };
    for (const Case& room : {Case{30, 1600, 1200}, Case{400, 60, 1200}, Case{400, 1600, 40}}) {
        for (int f64 : {14, 15}) {
            SCOPED_TRACE("F 64 = " + std::to_string(f64) + ", room " + std::to_string(room.cells) + " " +
                         std::to_string(room.faces) + " " + std::to_string(room.points));
            CaseDir dir;
            KernelGrid grid{KernelGridSize{
                .ni = 8, .nj = 10, .znumber = 7, .cells = room.cells, .faces = room.faces, .points = room.points, .f64 = f64}};
            F64 = f64;
            setStimet(0);
            SteppedBasin::addBlock(2, 6, 2, 4, 0.0);
            const int result = Unstructure();
            EXPECT_LT(result, 0);
            EXPECT_EQ(result, -std::max({NoCells, NoSurfaces, NoPoints}));
            EXPECT_LT(NoCells, room.cells - 1);
            EXPECT_LT(NoSurfaces, room.faces - 1);
            EXPECT_LT(NoPoints, room.points - 1);
            EXPECT_EQ(KernelGrid::logCount("Error: Unstructured arrays are too small"), 1);
            EXPECT_TRUE(gridGenerationFailed());
        }
    }
}

// Level counts stay within the grid's levels: a block that the largest depth
// of the generation leaves out (one without bed columns) is deeper than that
// depth, and a grid without water has no depth to scale by.
TEST(PointStackLevels, AreCappedAtTheGridsLevelsAndNeedNoDepthToScaleBy) {
    for (int f64 : {14, 15}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        {
            CaseDir dir;
            KernelGrid grid{KernelGridSize{.ni = 8, .nj = 5, .znumber = 6, .f64 = f64}};
            F64 = f64;
            F94 = 0.01;
            F94_2 = 0.02;
            F87 = 1.0;
            setStimet(0);
            for (int i = 1; i <= 7; ++i)
                for (int j = 1; j <= 2; ++j) KernelGrid::setLevels(i, j, 0.0, i <= 3 ? 1.0 : 3.0);
            GridBlock wet = KernelGrid::block(2, 3, 2, 2), apart = KernelGrid::block(6, 7, 2, 2);
            apart.noColumns = 1;
            KernelGrid::placeBlock(wet, 0, 0, 1, 1);
            KernelGrid::placeBlock(apart, 10, 0, 1, 1);
            appendBlock(wet);
            appendBlock(apart);
            ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
            EXPECT_EQ(antlin[2][2], 6);
            EXPECT_EQ(antlin[6][2], 6);
            EXPECT_DOUBLE_EQ(PointZ[pointijk[6][2][1]], 0.0);
            EXPECT_DOUBLE_EQ(PointZ[pointijk[6][2][6]], 3.0);
            EXPECT_EQ(KernelGrid::logCount("deeper than the depth"), 1) << dir.read("zidido");
        }
        {
            CaseDir dir;
            KernelGrid grid{KernelGridSize{.ni = 5, .nj = 5, .znumber = 6, .f64 = f64}};
            F64 = f64;
            F94 = F94_2 = 0.0;
            setStimet(0);
            const GridBlock b = KernelGrid::block(2, 3, 2, 3);
            KernelGrid::placeBlock(b, 0, 0, 1, 1);
            appendBlock(b);
            Unstructure();
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) EXPECT_EQ(antlin[i][j], 1);
            EXPECT_EQ(NoPoints, 9);
            EXPECT_EQ(NoCells, 0);
        }
    }
}

// A deep column (2) west of a shallow one (3), neither thinned: under 15 the
// shallow bottom cell leaves the deep column's cell at its level for the deep
// bottom cell, takes over that cell's east face, and leaves no face naming it
// behind; under 14 it stays with the cell at its level.
TEST(PointStackJoins, AJoinedBottomCellMovesToTheOtherBottomCellsFace) {
    for (int f64 : {14, 15}) {
        SCOPED_TRACE("F 64 = " + std::to_string(f64));
        CaseDir dir;
        KernelGrid grid{KernelGridSize{.ni = 5, .nj = 4, .znumber = 5, .f64 = f64}};
        F64 = f64;
        F94 = 0.05;
        F94_2 = 0.1;
        F87 = 1.0;
        setStimet(0);
        const GridBlock b = KernelGrid::block(2, 3, 2, 2);
        KernelGrid::placeBlock(b, 0, 0, 3.0, 1.0);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 2; ++j) KernelGrid::setLevels(i, j, 0.0, i == 1 ? 2.0 : 1.0);
        appendBlock(b);
        ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
        ASSERT_EQ(ant[2][2], 4);
        ASSERT_EQ(ant[3][2], 2);
        EXPECT_EQ(StepFlag[2][2], 0);
        const int B = columnBottomCell(3, 2), BW = columnBottomCell(2, 2), level = cellijk[2][2][4];
        ASSERT_EQ(B, cellijk[3][2][4]);
        if (f64 == 15) {
            EXPECT_EQ(Ccellw[B], BW);
            EXPECT_EQ(Ccelle[BW], B);
            EXPECT_EQ(Ccelle[level], 0);
            ASSERT_GT(Csurfw[B], 0);
            EXPECT_EQ(Csurfw[B], Csurfe[BW]);
            EXPECT_EQ(Fcell1[Csurfw[B]], BW);
            EXPECT_EQ(Fcell2[Csurfw[B]], B);
        } else {
            EXPECT_EQ(Ccellw[B], level);
            EXPECT_EQ(Ccelle[level], B);
        }
        // Only B's own faces name it.
        for (int f = 1; f <= NoSurfaces; ++f) {
            if (Fcell1[f] != B && Fcell2[f] != B) continue;
            bool own = false;
            for (int side = SideS; side <= SideT; ++side) own = own || cellFaceTable(side)[B] == f;
            EXPECT_TRUE(own) << "face " << f;
        }
        EXPECT_EQ(checkFaceSides(), "");
        MetricDone = 0;
        ASSERT_EQ(metric(), 0) << dir.read("zidido");
        zididoStartFresh();
        FirstCell = 1;
        LastCell = NoCells;
        checkGridTopology();
        EXPECT_EQ(KernelGrid::logCount("in grid for cell"), 0) << dir.read("zidido");
        EXPECT_EQ(checkColumnVolumes(1e-9), "");
    }
}
