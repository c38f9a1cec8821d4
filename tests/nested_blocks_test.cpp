// Parent relations of nested blocks: the cell search and the column search
// for the parent cells, the parent columns and nearest finer points, and the
// water surface of a nested block taken from its parents.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"

namespace {

// Engine arrays with the parent tables of nested blocks (F 261 above 0 makes
// Bparent and NestChildPoint).
void makeNestedArrays(int ni, int nj, int levels, int cells, int faces, int points, int listed) {
    resetEngineState();
    G1 = ni;
    G1_2 = nj;
    znumber = levels;
    MaxCeller = cells;
    MaxFlater = faces;
    MaxPoints = points;
    F65_4 = listed;
    F65_5 = 200;
    F261 = 1;
    NoCells = NoSurfaces = NoPoints = NoListedCells = NoBedCells = 0;
    NoSurfacePairs = NoSurfacePairsWritten = 0;
    FirstCell = LastCell = FirstSurface = LastSurface = 0;
    if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0)
        throw std::runtime_error("the arrays of the nested grid cannot be made");
    if (!Bparent || !NestChildPoint) throw std::runtime_error("no parent tables");
    zididoStartFresh();
}

// ---------------------------------------------------------------------------
// The cell search, on cells set by hand.

struct HandCells {
    CaseDir dir;
    HandCells() {
        makeNestedArrays(8, 8, 4, 50, 50, 50, 5);
        NoBlocks = 2;
        Blocks[1] = KernelGrid::block(2, 3, 2, 3);
        Blocks[2] = KernelGrid::block(2, 3, 5, 6);
        Blocks[2].level = 1;
    }
    // Cells 1..n of block 1 (coarse), then the nested cells.
    void coarse(const std::vector<std::array<double, 3>>& centres) {
        for (std::size_t n = 0; n < centres.size(); ++n) put(static_cast<int>(n) + 1, centres[n], 1.0);
        Blocks[1].cellstart = 1;
        Blocks[1].cellend = static_cast<int>(centres.size());
    }
    void nested(const std::vector<std::array<double, 3>>& centres) {
        const int first = Blocks[1].cellend + 1;
        for (std::size_t n = 0; n < centres.size(); ++n) put(first + static_cast<int>(n), centres[n], 0.5);
        Blocks[2].cellstart = first;
        Blocks[2].cellend = first + static_cast<int>(centres.size()) - 1;
        NoCells = Blocks[2].cellend;
    }
    static void put(int c, const std::array<double, 3>& centre, double half) {
        Cx[c] = centre[0];
        Cy[c] = centre[1];
        Cz[c] = centre[2];
        Cidist[c] = Cjdist[c] = Ckdist[c] = half;
    }
};

TEST(FindParentCells, TheCellSearchTakesTheNearestCellWithinTheRadiusForEveryTeamSize) {
    // A nested cell 1 m on each side has the radius 1 + 1 + 10 x 1 = 12 (m2):
    // a coarse cell 3 m lower and 0.5 m aside (9.25) is its parent.
    struct Case {
        const char* name;
        std::array<double, 3> nestedCentre;
        int parent;
    };
    const Case cases[] = {
        {"3 m above coarse cell 1 and 0.5 m aside", {0.5, 10, 3}, 1},
        {"beyond the radius of every coarse cell (13.21)", {0.5, 10, 3.6}, 0},
        {"the nearer of two coarse cells within the radius", {10, 10, 0}, 2},
        {"equal distances keep the first", {20, 10, 0}, 4},
    };
    for (int team : {0, 1, 3}) {
        SCOPED_TRACE("F 206 = " + std::to_string(team));
        HandCells cells;
        cells.coarse({{0, 10, 0}, {10.5, 10, -3}, {10, 10, -3.2}, {20, 10, -2}, {20, 10, 2}});
        std::vector<std::array<double, 3>> nested;
        for (const Case& c : cases) nested.push_back(c.nestedCentre);
        cells.nested(nested);
        F206 = team;
        F269_2 = 0;  // the parallel team whenever F 206 is set
        findParentCells();
        for (std::size_t n = 0; n < std::size(cases); ++n)
            EXPECT_EQ(Cparent[Blocks[2].cellstart + static_cast<int>(n)], cases[n].parent) << cases[n].name;
        for (int c = 1; c <= Blocks[1].cellend; ++c) EXPECT_EQ(Cparent[c], 0);
    }
}

// ---------------------------------------------------------------------------
// The column search, on single cells set by hand: the parent column q at the
// origin, its north (0, 2), east (2, 0) and north-east (2, 2) neighbours.

TEST(FindParentCells, TheColumnSearchTakesTheNearestOfTheFourCandidateColumns) {
    struct Case {
        const char* name;
        double x, y;
        int chosen;  // 1 q, 2 north, 3 east, 4 north-east
    };
    const Case cases[] = {
        {"over the north-east corner", 1.6, 1.7, 4},
        {"over the east side", 1.6, 0.2, 3},
        {"over the north side", 0.2, 1.6, 2},
        {"over the parent column", 0.2, 0.3, 1},
        {"in the middle: the north-east cell is not strictly nearest", 1.0, 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandCells cells;
        cells.coarse({{0, 0, 1}, {0, 2, 1}, {2, 0, 1}, {2, 2, 1}});
        cells.nested({{c.x, c.y, 1}});
        Ccelln[1] = 2;
        Ccelle[1] = 3;
        Ccelle[2] = 4;
        // Bed columns: 1 the nested column (2, 5), 2 the parent column (2, 2).
        NoBedCells = 2;
        Bkooi[1] = 2, Bkooj[1] = 5, Bkooi[2] = 2, Bkooj[2] = 2;
        zval[2][5][0] = 5;
        zval[2][2][0] = 1;
        Blocks[1].firstbedcell = Blocks[1].lastbedcell = 2;
        Blocks[2].firstbedcell = Blocks[2].lastbedcell = 1;
        Bparent[1] = 2;
        findParentCells();
        EXPECT_EQ(Cparent[5], c.chosen);
    }
}

TEST(FindParentCells, EachCellOfTheColumnTakesTheCellOfTheNearestLevel) {
    HandCells cells;
    // Parent column: cells 1..3 at levels 1, 2, 3; nested column: cells 4..7
    // at 0.6, 1.5 (between 1 and 2: the lower), 2.2 and 3.9.
    cells.coarse({{0, 0, 1}, {0, 0, 2}, {0, 0, 3}});
    cells.nested({{0.1, 0.1, 0.6}, {0.1, 0.1, 1.5}, {0.1, 0.1, 2.2}, {0.1, 0.1, 3.9}});
    Ccellt[1] = 2, Ccellb[2] = 1, Ccellt[2] = 3, Ccellb[3] = 2;
    for (int c = 4; c <= 6; ++c) Ccellt[c] = c + 1, Ccellb[c + 1] = c;
    NoBedCells = 2;
    Bkooi[1] = 2, Bkooj[1] = 5, Bkooi[2] = 2, Bkooj[2] = 2;
    zval[2][5][0] = 4;
    zval[2][2][0] = 1;
    Blocks[1].firstbedcell = Blocks[1].lastbedcell = 2;
    Blocks[2].firstbedcell = Blocks[2].lastbedcell = 1;
    Bparent[1] = 2;
    findParentCells();
    EXPECT_EQ(Cparent[4], 1);
    EXPECT_EQ(Cparent[5], 1);
    EXPECT_EQ(Cparent[6], 2);
    EXPECT_EQ(Cparent[7], 3);

    // A nested column without a parent column keeps its cells without parents.
    for (int c = 1; c <= NoCells; ++c) Cparent[c] = 0;
    Bparent[1] = 0;
    findParentCells();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cparent[c], 0);
}

// ---------------------------------------------------------------------------
// A generated grid: block 1 of 6 x 6 columns of 2 m (x and y 0..12), and a
// nested block of 8 x 8 columns of 1 m whose point lines lie at 2.25..10.25,
// bed 7.3 and water 10.3, three cells per column.

constexpr double NestedOrigin = 2.25;

struct NestedGrid {
    CaseDir dir;
    NestedGrid() {
        makeNestedArrays(12, 20, 5, 2000, 8000, 4000, 400);
        const GridBlock coarse = KernelGrid::block(2, 7, 2, 7);
        KernelGrid::placeBlock(coarse, 0.0, 0.0, 2.0, 2.0);
        GridBlock nested = KernelGrid::block(2, 9, 9, 16);
        nested.level = 1;
        KernelGrid::placeBlock(nested, NestedOrigin, NestedOrigin, 1.0, 1.0);
        for (const GridBlock* b : {&coarse, static_cast<const GridBlock*>(&nested)}) {
            for (int i = b->ifirst - 1; i <= b->ilast; ++i)
                for (int j = b->jfirst - 1; j <= b->jlast; ++j) KernelGrid::setLevels(i, j, 7.3, 10.3);
            appendBlock(*b);
        }
        setStimet(0);
        if (Unstructure() != GridGenerated || metric() != 0) throw std::runtime_error("no nested grid");
        BedMake();
    }
};

// The coarse column (2..7) whose grid point lies nearest the grid point of
// nested column 2..9 along one axis: nested lines at 3.25, 4.25, ..., 10.25,
// coarse lines at 2, 4, ..., 12.
constexpr int CoarseOfNested[10] = {0, 0, 3, 3, 4, 4, 5, 5, 6, 6};

TEST(MapNestedBedCells, ParentColumnsAndChildPointsAreTheNearestGridPoints) {
    NestedGrid grid;
    mapNestedBedCells();
    for (int i = 2; i <= 9; ++i)
        for (int j = 9; j <= 16; ++j) {
            SCOPED_TRACE("nested column " + std::to_string(i) + ", " + std::to_string(j));
            const int ci = CoarseOfNested[i], cj = CoarseOfNested[j - 7];
            ASSERT_NE(pointbed[i][j], 0);
            EXPECT_EQ(Bparent[pointbed[i][j]], pointbed[ci][cj]);
        }
    for (int b = 1; b <= NoBedCells; ++b)
        if (Bkooj[b] <= 7) {
            EXPECT_EQ(Bparent[b], 0);
        }

    // Coarse grid points: the nested line nearest in each direction, within
    // the radius 2 (the half sizes 1 + 1 of the middle column). x = 0 lies
    // 2.25 from every nested point; x = 12 lies 1.75 from the line 10.25, in
    // range unless y lies as far.
    const int nestedLineI[8] = {0, 0, 1, 3, 5, 7, 9, 9};
    for (int ci = 1; ci <= 7; ++ci)
        for (int cj = 1; cj <= 7; ++cj) {
            SCOPED_TRACE("coarse point " + std::to_string(ci) + ", " + std::to_string(cj));
            int ei = nestedLineI[ci], ej = nestedLineI[cj] == 0 ? 0 : nestedLineI[cj] + 7;
            if (ei == 0 || ej == 0 || (ci == 7 && cj == 7)) ei = ej = 0;
            EXPECT_EQ(NestChildPoint[ci][cj][0], ei);
            EXPECT_EQ(NestChildPoint[ci][cj][1], ej);
        }
    // The nested block has no finer block.
    for (int i = 1; i <= 9; ++i)
        for (int j = 8; j <= 16; ++j) EXPECT_EQ(NestChildPoint[i][j][0] + NestChildPoint[i][j][1], 0);
}

TEST(FindParentCells, TheCellSearchGivesTheSameParentsSeriallyAndInParallel) {
    NestedGrid grid;
    const int bedColumns = NoBedCells;
    NoBedCells = 0;  // as before the bed columns are numbered
    F269_2 = 0;
    F206 = 0;
    findParentCells();
    const std::vector<int> serial(Cparent, Cparent + NoCells + 1);
    for (int c = Blocks[2].cellstart; c <= Blocks[2].cellend; ++c) {
        ASSERT_GE(serial[c], Blocks[1].cellstart) << c;
        ASSERT_LE(serial[c], Blocks[1].cellend) << c;
        EXPECT_NEAR(Cz[serial[c]], Cz[c], 1e-9) << c;  // same layering: the parent at the same level
    }
    for (int c = 1; c <= NoCells; ++c) Cparent[c] = -1;
    F206 = 4;
    findParentCells();
    for (int c = Blocks[2].cellstart; c <= Blocks[2].cellend; ++c) EXPECT_EQ(Cparent[c], serial[c]) << c;
    NoBedCells = bedColumns;

    // Once the bed columns exist the columns decide: every nested cell gets a
    // cell of block 1 at its own level.
    for (int c = 1; c <= NoCells; ++c) Cparent[c] = 0;
    mapNestedBedCells();
    findParentCells();
    for (int c = Blocks[2].cellstart; c <= Blocks[2].cellend; ++c) {
        ASSERT_GE(Cparent[c], Blocks[1].cellstart) << c;
        ASSERT_LE(Cparent[c], Blocks[1].cellend) << c;
        EXPECT_NEAR(Cz[Cparent[c]], Cz[c], 1e-9) << c;
    }
}

TEST(NestedSurfaceFromParent, NestedPointsTakeTheTopOfTheirParentColumnSmoothed) {
    NestedGrid grid;
    mapNestedBedCells();
    const GridBlock nested = Blocks[2];
    for (int i = nested.ifirst - 1; i <= nested.ilast; ++i)
        for (int j = nested.jfirst - 1; j <= nested.jlast; ++j) zval[i][j][znumber] = 0.0;
    F238 = 3;
    nestedSurfaceFromParent();
    for (int i = nested.ifirst - 1; i <= nested.ilast; ++i)
        for (int j = nested.jfirst - 1; j <= nested.jlast; ++j) EXPECT_NEAR(zval[i][j][znumber], 10.3, 1e-12);

    // The top of coarse column (4, 4) 0.4 m higher: it is the parent of nested
    // columns i 4..5, j 11..12, whose four north-east points rise by 0.4 before
    // the two sweeps. Values after the sweeps, worked out exactly in fractions.
    int top = static_cast<int>(zval[4][4][0]);
    while (Ccellt[top] != 0) top = Ccellt[top];
    Cz[top] += 0.2;
    Ckdist[top] += 0.2;
    nestedSurfaceFromParent();
    struct Lift {
        int i, j;
        double rise;
    };
    const Lift lifts[] = {
        {4, 11, 0.2264100142537017},   {5, 11, 0.23064005701480675}, {4, 12, 0.23064005701480675},
        {5, 12, 0.22640992306197633},  {3, 10, 0.015374873023580302}, {6, 13, 0.01537448283015692},
        {8, 15, 3.792420029640198e-05}, {2, 9, 0.0007539028397453748}, {1, 11, 0.0},
        {9, 12, 0.0},                  {4, 8, 0.0},                   {5, 16, 0.0},
    };
    for (const Lift& l : lifts) EXPECT_NEAR(zval[l.i][l.j][znumber], 10.3 + l.rise, 1e-12) << l.i << ", " << l.j;
}

TEST(NestedSurfaceFromParent, F238Of5FindsTheParentColumnsAgainFirst) {
    NestedGrid grid;
    for (int b = 0; b <= NoBedCells; ++b) Bparent[b] = 0;
    const GridBlock nested = Blocks[2];
    zval[5][12][znumber] = 0.0;
    F238 = 3;
    nestedSurfaceFromParent();
    // No parents and none looked for: the level stays (the sweeps move it).
    EXPECT_LT(zval[5][12][znumber], 9.0);
    F238 = 5;
    nestedSurfaceFromParent();
    for (int i = nested.ifirst - 1; i <= nested.ilast; ++i)
        for (int j = nested.jfirst - 1; j <= nested.jlast; ++j) EXPECT_NEAR(zval[i][j][znumber], 10.3, 1e-12);
}

TEST(NestedSurfaceFromParent, ReadingAGridWithAKoordinaFileTakesTheNestedLevelsFromTheParentsWithF238) {
    for (int f238 : {0, 3}) {
        SCOPED_TRACE("F 238 = " + std::to_string(f238));
        NestedGrid grid;
        ASSERT_EQ(writeUnstruc(), 0);
        // "koordina" gives the nested points a water level of 9 m, the coarse
        // points their own 10.3 m.
        std::string text;
        for (int b = 1; b <= 2; ++b)
            for (int i = Blocks[b].ifirst - 1; i <= Blocks[b].ilast; ++i)
                for (int j = Blocks[b].jfirst - 1; j <= Blocks[b].jlast; ++j) {
                    char line[160];
                    std::snprintf(line, sizeof line, "%d %d %.6f %.6f %.6f %.6f\n", i, j, xval[i][j], yval[i][j],
                                  zval[i][j][1], b == 2 ? 9.0 : 10.3);
                    text += line;
                }
        grid.dir.write("koordina", text);
        F238 = f238;
        ASSERT_EQ(ReadUnstructure(), UnstrucRead) << grid.dir.read("zidido");
        const GridBlock& nested = Blocks[2];
        for (int i = nested.ifirst - 1; i <= nested.ilast; ++i)
            for (int j = nested.jfirst - 1; j <= nested.jlast; ++j)
                EXPECT_NEAR(zval[i][j][znumber], f238 == 3 ? 10.3 : 9.0, 1e-9) << i << ", " << j;
    }
}

}  // namespace
