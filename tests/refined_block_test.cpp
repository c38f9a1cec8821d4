// The refined block of F 130: its record, points, masks and point
// connections, the grid generated with it, its bounds, and that a
// regeneration or a grid read back keeps exactly one such block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/cell_sides.h"
#include "engine/grid/block_table.h"
#include "engine/grid/grid.h"
#include "engine/grid/grid_checks.h"
#include "engine/grid/metric.h"
#include "engine/grid/unstructure.h"
#include "engine/grid/unstructured_grid.h"
#include "engine/setup/arrays.h"
#include "engine/setup/case_files.h"
#include "engine/setup/control_reader.h"
#include "engine/state/block_connections.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/setup/run/engine_state.h"
#include "engine/solver/coefficients.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/grid_kernels_fixture.h"
#include "tests/support/grid_snapshot.h"

namespace {

// An affine coarse grid of columns i 2..7, j 2..7 with a plane bed and a flat
// water level 5 m: x = x0 + 0.75 i + 0.25 j, y = y0 - 0.25 i + 1.125 j (exact
// in binary, so that the coarse points carry no rounding of their own).
struct AffineCase {
    explicit AffineCase(double offset = 0.0) : x0(offset), y0(offset) {
        const GridBlock block = KernelGrid::block(2, 7, 2, 7);
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 7; ++j) {
                xval[i][j] = x(i, j);
                yval[i][j] = y(i, j);
                KernelGrid::setLevels(i, j, bed(i, j), 5.0);
            }
        appendBlock(block);
        setStimet(0);
    }
    double x(double i, double j) const { return x0 + 0.75 * i + 0.25 * j; }
    double y(double i, double j) const { return y0 - 0.25 * i + 1.125 * j; }
    static double bed(double i, double j) { return 0.125 * i - 0.0625 * j; }

    CaseDir dir;
    KernelGrid grid{
        KernelGridSize{.ni = 14, .nj = 22, .znumber = 5, .cells = 4000, .faces = 16000, .points = 9000, .pairs = 1000}};
    double x0, y0;
};

// The column (i, j) of a cell, as "i,j"; "?" when no column holds it.
std::string columnOf(int c) {
    for (int i = 0; i <= G1; ++i)
        for (int j = 0; j <= G1_2; ++j)
            for (int k = 0; k <= znumber; ++k)
                if (cellijk[i][j][k] == c) return std::to_string(i) + "," + std::to_string(j);
    return "?";
}

// The grid holds together. The exceptions the refined block makes on
// purpose: each masked column next to a corner is collapsed to a triangle (two
// of its corners are copies of one coarse point), so the columns on either
// side of it meet across the diagonal, the west side of one joined to the
// south side of the other (or east to north). Such a join cannot be mutual on
// one axis, and the topology check names the cells of these eight columns
// once. Likewise each kept column of the outer ring meets the two inner
// columns beside it across the collapsed ring columns next to it: the check
// names each of its cells twice (one diagonal side each) and each cell of
// the two inner columns once.
void expectSoundGridExceptTheCornerJoins() {
    ASSERT_EQ(metric(), 0);
    const auto before = KernelGrid::logCount("in grid for cell");
    checkGridTopology();
    const GridBlock& b = Blocks[NoBlocks];
    const int I0 = b.ifirst, I1 = b.ilast, J0 = b.jfirst, J1 = b.jlast;
    const std::vector<std::pair<int, int>> corners = {
        {I0 + 2, J0 + 1}, {I0 + 1, J0 + 2}, {I0 + 2, J1 - 1}, {I0 + 1, J1 - 2},
        {I1 - 2, J0 + 1}, {I1 - 1, J0 + 2}, {I1 - 2, J1 - 1}, {I1 - 1, J1 - 2},
    };
    std::vector<std::string> allowed;
    int cellsThere = 0;
    auto allow = [&](int i, int j, int times) {
        allowed.push_back(std::to_string(i) + "," + std::to_string(j));
        cellsThere += times * ant[i][j];
    };
    for (const auto& [i, j] : corners) allow(i, j, 1);
    for (int i = I0 + 4; i < I1 - 3; i += 3)
        for (const auto& [ring, inner] : {std::pair{J0, J0 + 1}, std::pair{J1, J1 - 1}}) {
            if (ant[i][ring] == 0) continue;
            allow(i, ring, 2);
            allow(i - 1, inner, 1);
            allow(i + 1, inner, 1);
        }
    for (int j = J0 + 4; j < J1 - 3; j += 3)
        for (const auto& [ring, inner] : {std::pair{I0, I0 + 1}, std::pair{I1, I1 - 1}}) {
            if (ant[ring][j] == 0) continue;
            allow(ring, j, 2);
            allow(inner, j - 1, 1);
            allow(inner, j + 1, 1);
        }
    int reported = 0;
    std::FILE* log = std::fopen("zidido", "r");
    ASSERT_NE(log, nullptr);
    char line[256];
    while (std::fgets(line, sizeof line, log)) {
        int code = 0, cell = 0;
        if (std::sscanf(line, "Error %d in grid for cell %d", &code, &cell) != 2) continue;
        ++reported;
        const std::string column = columnOf(cell);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), column), allowed.end())
            << "error " << code << " for cell " << cell << " of column " << column;
    }
    std::fclose(log);
    EXPECT_EQ(reported - before, cellsThere);
    EXPECT_EQ(checkColumnNumbering(), "");
    EXPECT_EQ(checkBlockTable(), "");
}

TEST(RefinedBlock, OneCoarseColumnGivesANineByNineBlockWithItsMasksAndConnections) {
    AffineCase affine;
    F130 = F130_2 = F130_3 = F130_4 = 4;
    ASSERT_EQ(addRefinedBlock(), 0);
    ASSERT_EQ(NoBlocks, 2);
    const GridBlock& b = Blocks[2];
    const int I0 = 2, I1 = 10, J0 = 9, J1 = 17;  // Jp = 7
    EXPECT_EQ(b.ifirst, I0);
    EXPECT_EQ(b.ilast, I1);
    EXPECT_EQ(b.jfirst, J0);
    EXPECT_EQ(b.jlast, J1);
    EXPECT_EQ(b.level, 2);
    EXPECT_EQ(b.bedFromGeodata, 1);
    EXPECT_EQ(b.nLevels, znumber);
    EXPECT_EQ(b.creationFlag1, 1);
    EXPECT_EQ(b.referenceBlock, 1);

    // Coarse columns 3..5 x 3..5 are masked, the rest of block 1 is not.
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 7; ++j) EXPECT_EQ(OutblockMask[i][j], i >= 3 && i <= 5 && j >= 3 && j <= 5) << i << j;
    // New block: the interior 7 x 7 open except the four columns next to the
    // corners; of the ring only (6, J0), (6, J1), (2, J0+4) and (10, J0+4).
    for (int i = I0; i <= I1; ++i)
        for (int j = J0; j <= J1; ++j) {
            const bool ring = i == I0 || i == I1 || j == J0 || j == J1;
            const bool nextToCorner = (i == I0 + 1 || i == I1 - 1) && (j == J0 + 1 || j == J1 - 1);
            const bool openRing = (i == 6 && (j == J0 || j == J1)) || (j == J0 + 4 && (i == I0 || i == I1));
            const int open = ring ? openRing : !nextToCorner;
            EXPECT_EQ(OutblockMask[i][j], 1 - open) << i << ", " << j;
        }

    // The twelve connections, A then B, in their order.
    const int expected[12][4] = {
        {3, 9, 2, 10},  {3, 9, 2, 2},   {2, 10, 2, 2},  {9, 15, 8, 16}, {9, 15, 5, 5},  {8, 16, 5, 5},
        {8, 9, 9, 10},  {8, 9, 5, 2},   {9, 10, 5, 2},  {2, 15, 3, 16}, {2, 15, 2, 5},  {3, 16, 2, 5},
    };
    ASSERT_EQ(NoConnections, 12);
    for (int n = 0; n < 12; ++n) {
        const BlockConnection& c = BlockConnections[n];
        EXPECT_EQ(c.iA, expected[n][0]) << n;
        EXPECT_EQ(c.jA, expected[n][1]) << n;
        EXPECT_EQ(c.iB, expected[n][2]) << n;
        EXPECT_EQ(c.jB, expected[n][3]) << n;
    }
}

// New point (ni, nj) of the fill lies at coarse index (i1 - 2 + (ni - I0 + 1) / 3,
// j1 - 2 + (nj - J0 + 1) / 3); on an affine grid bilinear interpolation is
// the affine map itself.
void expectPointsOnTheThirds(const AffineCase& affine, int i1, int i2, int j1, int j2) {
    const GridBlock& b = Blocks[NoBlocks];
    int checked = 0;
    // The fill covers I0-1..I1-1 and J0-1..J1-1; the copies overwrite the two
    // outer lines on every side.
    for (int ni = b.ifirst + 1; ni <= b.ilast - 2; ++ni)
        for (int nj = b.jfirst + 1; nj <= b.jlast - 2; ++nj) {
            const double ci = i1 - 2 + (ni - b.ifirst + 1) / 3.0, cj = j1 - 2 + (nj - b.jfirst + 1) / 3.0;
            ASSERT_LE(ci, i2 + 1);
            ASSERT_LE(cj, j2 + 1);
            EXPECT_NEAR(xval[ni][nj], affine.x(ci, cj), 1e-9) << ni << ", " << nj;
            EXPECT_NEAR(yval[ni][nj], affine.y(ci, cj), 1e-9) << ni << ", " << nj;
            EXPECT_NEAR(zval[ni][nj][1], AffineCase::bed(ci, cj), 1e-9) << ni << ", " << nj;
            EXPECT_EQ(zval[ni][nj][znumber], 5.0);
            ++checked;
        }
    EXPECT_GT(checked, 0);
    // A copy: coarse (i1 - 1, j1 - 2) to new (I0 + 3, J0 - 1) and (I0 + 2, J0).
    for (const auto& p : {std::pair{b.ifirst + 3, b.jfirst - 1}, std::pair{b.ifirst + 2, b.jfirst}}) {
        EXPECT_EQ(xval[p.first][p.second], xval[i1 - 1][j1 - 2]);
        EXPECT_EQ(yval[p.first][p.second], yval[i1 - 1][j1 - 2]);
        EXPECT_EQ(zval[p.first][p.second][1], zval[i1 - 1][j1 - 2][1]);
    }
}

TEST(RefinedBlock, ItsPointsLieOnTheThirdsOfTheCoarseCellsAndItsGridIsSound) {
    for (double offset : {0.0, 6e6}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        AffineCase affine(offset);
        F130 = 4, F130_2 = 5, F130_3 = 4, F130_4 = 5;
        ASSERT_EQ(Unstructure(), GridGenerated) << affine.dir.read("zidido");
        ASSERT_EQ(NoBlocks, 2);
        EXPECT_EQ(Blocks[2].ilast, 13);
        EXPECT_EQ(Blocks[2].jlast, 7 + 13);
        expectPointsOnTheThirds(affine, 4, 5, 4, 5);
        // The refined block has cells (its region is not a hole), and the grid
        // holds together.
        EXPECT_GT(Blocks[2].cellend, Blocks[2].cellstart);
        expectSoundGridExceptTheCornerJoins();
    }
}

// The collapsed columns next to the block's corners and the kept columns of
// its ring join their neighbours diagonally: a w side to an s side, or an e
// side to an n side, so one cell of each such face is named on a side the
// orientation rule gives the other cell. Each cell still has its own face on
// that side, which joins the same two cells the right way round. The
// reporting assembly (the k equation's on threads) gives every cell side
// with a neighbour its coefficient, reports nothing, and the coefficients of
// each joined pair keep the balance of the upwind power law: a cell's
// coefficient towards a neighbour less the neighbour's towards it is the
// flow from the neighbour into the cell (the conductance is the same from
// both sides).
TEST(RefinedBlock, ItsDiagonalJoinsAssembleEverySideWithoutAReport) {
    AffineCase affine;
    F130 = 4, F130_2 = 5, F130_3 = 4, F130_4 = 5;
    ASSERT_EQ(Unstructure(), GridGenerated) << affine.dir.read("zidido");
    ASSERT_EQ(metric(), 0);

    // The faces that break the rule for one of their cells: the joins w to s
    // and e to n.
    auto firstKind = [](int t) { return t == SideE || t == SideN; };
    auto secondKind = [](int t) { return t == SideW || t == SideS; };
    int diagonal = 0;
    for (int s = 1; s <= NoSurfaces; ++s)
        if (Fcell1[s] > 0 && Fcell2[s] > 0 &&
            ((secondKind(Ftype1[s]) && secondKind(Ftype2[s])) || (firstKind(Ftype1[s]) && firstKind(Ftype2[s]))))
            ++diagonal;
    ASSERT_GT(diagonal, 0) << "the fixture has no diagonal join";

    // The flow from cell a into cell b. The two faces of a joined pair form
    // their fluxes each on its own, which then differ in their last digits:
    // so here, by a few parts in 1e13 by face number.
    auto flow = [](int a, int b) { return 0.01 * (b % 7) - 0.01 * (a % 7); };
    auto faceFlow = [&](int s) { return flow(Fcell1[s], Fcell2[s]) * (1.0 + 1e-13 * (s % 3)); };
    for (int c = 1; c <= NoCells; ++c) {
        CnutH[c] = 0.5;
        CnutV[c] = 0.2;
    }
    for (int s = 1; s <= NoSurfaces; ++s)
        Fflux[s] = Fcell1[s] > 0 && Fcell2[s] > 0 ? faceFlow(s) : 0.0;
    Equation = EquationK;

    double* const sides[5] = {nullptr, Cas, Cae, Can, Caw};
    auto assembled = [] {
        std::vector<double> all;
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) all.insert(all.end(), a, a + NoCells + 1);
        return all;
    };
    // The assembly of the other equations (and of k on one thread), which
    // does not leave out the sides that break the rule: each side of a
    // joined pair is still written by the cell's own face alone, so k has
    // the same bits whatever F 206 picks.
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a, a + NoCells + 1, -1.0);
    computeCoefficientsInChunks(FirstSurface, LastSurface, 0);
    const std::vector<double> serial = assembled();
    const int before = KernelGrid::logCount("Error in coefficient");
    for (int chunks : {0, 3}) {
        SCOPED_TRACE(std::to_string(chunks) + " chunks");
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a, a + NoCells + 1, -1.0);
        computeCoefficientsReportedInChunks(FirstSurface, LastSurface, chunks);
        EXPECT_EQ(KernelGrid::logCount("Error in coefficient"), before);
        EXPECT_TRUE(assembled() == serial);
        int pairs = 0;
        for (int c = 1; c <= NoCells; ++c)
            for (int t = SideS; t <= SideW; ++t) {
                const int n = neighboursOnSide(t)[c];
                if (n <= 0) continue;
                int back = 0;
                for (int u = SideS; u <= SideW; ++u)
                    if (neighboursOnSide(u)[n] == c) back = u;
                ASSERT_NE(back, 0) << "cell " << n << " does not list cell " << c;
                ASSERT_NE(sides[t][c], -1.0) << "side " << t << " of cell " << c << " (column " << columnOf(c)
                                             << ") was not assembled";
                EXPECT_NEAR(sides[t][c] - sides[back][n], flow(n, c), 1e-12)
                    << "cells " << c << " (side " << t << ") and " << n << " (side " << back << ")";
                EXPECT_GE(sides[t][c], std::max(flow(n, c), 0.0));
                ++pairs;
            }
        EXPECT_GT(pairs, 0);
    }
}

TEST(RefinedBlock, TheRecordStartsFromTheDefaultsNotFromWhatItLandsOn) {
    AffineCase affine;
    // What an earlier soil block left behind the end of the table.
    Blocks[2].soilBlock = 1;
    Blocks[2].noColumns = 3;
    Blocks[2].thickness = 4.0;
    Blocks[2].sedimentActive = 1;
    F130 = F130_2 = F130_3 = F130_4 = 4;
    ASSERT_EQ(addRefinedBlock(), 0);
    EXPECT_EQ(Blocks[2].soilBlock, 0);
    EXPECT_EQ(Blocks[2].noColumns, 0);
    EXPECT_EQ(Blocks[2].sedimentActive, 0);
    EXPECT_EQ(Blocks[2].shown, 1);
    EXPECT_EQ(Blocks[2].thickness, 0.0);
}

TEST(RefinedBlock, ARegionOrBlockOutsideTheGridIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        int i1, i2, j1, j2;
        int connections;
    };
    const Case cases[] = {
        {"ring west of the grid", 1, 2, 4, 4, 0},
        {"ring south of the grid", 4, 4, 1, 2, 0},
        {"ring east of the grid", 14, 15, 4, 4, 0},
        {"empty region", 5, 4, 4, 4, 0},
        {"block beyond the j lines", 3, 4, 3, 6, 0},
        {"block beyond the i lines", 2, 4, 3, 3, 0},
        {"no room for 12 connections", 4, 4, 4, 4, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AffineCase affine;
        NoConnections = c.connections;
        F130 = c.i1, F130_2 = c.i2, F130_3 = c.j1, F130_4 = c.j2;
        const std::vector<double> x(&xval[0][0], &xval[0][0] + 13 * 22);
        EXPECT_EQ(Unstructure(), GridBlocksOutside);
        EXPECT_EQ(KernelGrid::logCount("the refined block of F 130"), 1);
        EXPECT_TRUE(gridGenerationFailed());
        EXPECT_EQ(NoBlocks, 1);
        EXPECT_EQ(NoConnections, c.connections);
        EXPECT_EQ(std::vector<double>(&xval[0][0], &xval[0][0] + 13 * 22), x);
        for (int i = 0; i <= G1; ++i)
            for (int j = 0; j <= G1_2; ++j) ASSERT_EQ(OutblockMask[i][j], 0) << i << ", " << j;
    }
}

TEST(RefinedBlock, RegenerationsRebuildTheOneRefinedBlockInPlace) {
    AffineCase affine;
    F130 = 4, F130_2 = 5, F130_3 = 4, F130_4 = 5;
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        if (n == 3) {
            // A two-dimensional block left at the end of the table by an
            // earlier generation: the refined block is still found before it.
            Blocks[3] = Blocks[2];
            Blocks[3].auxKind = 1;
            Blocks[3].level = 0;
            NoBlocks = 3;
        }
        ASSERT_EQ(Unstructure(), GridGenerated);
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_EQ(NoConnections, 12);
        EXPECT_EQ(Blocks[2].jfirst, 9);
    }
    expectPointsOnTheThirds(affine, 4, 5, 4, 5);
}

// The bed change of a sediment run moves the points of the block's own
// columns; the coarse points under the block have no columns and never move.
// A regeneration that took the block's bed from them again undid all bed
// change inside the block (the widened erosion flume ended with GridDef,PST
// -9.7 %, the deposition flume 14.7 %).
TEST(RefinedBlock, ARebuiltBlockKeepsTheBedItsPointsWereGiven) {
    AffineCase affine;
    F130 = 4, F130_2 = 5, F130_3 = 4, F130_4 = 5;
    ASSERT_EQ(Unstructure(), GridGenerated);
    const GridBlock& block = Blocks[2];
    const int i = (block.ifirst + block.ilast) / 2, j = (block.jfirst + block.jlast) / 2;
    const double eroded = zval[i][j][1] - 0.25, deposited = zval[i + 1][j][1] + 0.125;
    zval[i][j][1] = eroded;
    zval[i + 1][j][1] = deposited;
    ASSERT_EQ(Unstructure(), GridGenerated);
    EXPECT_EQ(zval[i][j][1], eroded);
    EXPECT_EQ(zval[i + 1][j][1], deposited);
}

// The channel of tests/cases/grid_channel (40 x 10 columns of 2 m x 1 m) with
// a refined block over columns 20..21, 5..6, generated as letter Y does.
void buildRefinedChannel(const CaseDir& dir) {
    namespace fs = std::filesystem;
    const fs::path example = fs::path(FLOXA3_SOURCE_DIR) / "tests" / "cases" / "grid_channel";
    fs::copy_file(example / "koosurf", dir.path() / "koosurf", fs::copy_options::overwrite_existing);
    dir.write("control",
              "T Straight channel with a refined block\nG 1 43 26 11 1\nF 64 11\nF 65 9000 30000 14000 100 1000\n"
              "F 2 YM\nF 130 20 21 5 6\n");
    kread();
    ASSERT_GE(allocateUnstructuredArrays(), 0);
    readKoosurf();
}

TEST(RefinedBlock, ACaseRegeneratedOrReadBackKeepsOneRefinedBlock) {
    CaseDir dir;
    buildRefinedChannel(dir);
    ASSERT_EQ(NoBlocks, 1);
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE("generation " + std::to_string(n + 1));
        ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
        ASSERT_EQ(metric(), 0);
        BedMake();
        EXPECT_EQ(NoBlocks, 2);
        EXPECT_EQ(NoConnections, 12);
        EXPECT_EQ(Blocks[2].level, 2);
        EXPECT_EQ(Blocks[2].jfirst, 13);
        EXPECT_EQ(Blocks[2].jlast, 24);
    }
    const int coarseCells = Blocks[1].cellend - Blocks[1].cellstart + 1;
    const GridBlock refined = Blocks[2];
    std::vector<double> levels;
    for (int i = refined.ifirst - 1; i <= refined.ilast; ++i)
        for (int j = refined.jfirst - 1; j <= refined.jlast; ++j) levels.push_back(zval[i][j][znumber]);
    ASSERT_EQ(writeUnstruc(), 0);

    restartChannelCase();
    ASSERT_EQ(ReadUnstructure(), UnstrucRead) << dir.read("zidido");
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(NoConnections, 12);
    ASSERT_EQ(Unstructure(), GridGenerated) << dir.read("zidido");
    EXPECT_EQ(NoBlocks, 2);
    EXPECT_EQ(NoConnections, 12);
    EXPECT_EQ(Blocks[2].jfirst, 13);
    EXPECT_EQ(Blocks[2].jlast, 24);
    EXPECT_GT(Blocks[2].cellend, Blocks[2].cellstart);
    // The same grid: no point of the refined block holds a stray level that
    // would change the layering of the others. The block keeps the levels
    // its points had (the free surface moves them), which the grid file
    // gives to 1e-6 m; a column whose depth lies on a step of the layer law
    // may then take one cell more or less.
    EXPECT_EQ(Blocks[1].cellend - Blocks[1].cellstart + 1, coarseCells);
    std::size_t k = 0;
    for (int i = refined.ifirst - 1; i <= refined.ilast; ++i)
        for (int j = refined.jfirst - 1; j <= refined.jlast; ++j, ++k)
            EXPECT_NEAR(zval[i][j][znumber], levels[k], 1e-6) << i << ", " << j;
}

}  // namespace

// The block's last point lines continue its grid, so the masked corner column
// (I1, J1) is a fine column of a ninth of the coarse plan area, not a point:
// the discharge-face tolerance of the last block is taken from it.
TEST(RefinedBlock, ItsCornerColumnKeepsTheAreaOfAFineColumn) {
    AffineCase affine;
    F130 = 4, F130_2 = 5, F130_3 = 4, F130_4 = 5;
    ASSERT_EQ(addRefinedBlock(), 0);
    const GridBlock& b = Blocks[NoBlocks];
    const int il = b.ilast, jl = b.jlast;
    const double product = (xval[il][jl] - xval[il - 1][jl - 1]) * (yval[il - 1][jl] - yval[il][jl - 1]) -
                           (yval[il][jl] - yval[il - 1][jl - 1]) * (xval[il - 1][jl] - xval[il][jl - 1]);
    // Coarse column: |0.75 * 1.125 + 0.25 * 0.25| = 0.90625 m2.
    EXPECT_NEAR(0.5 * std::fabs(product), 0.90625 / 9.0, 1e-9);
    // The corner point continues the affine map a third of a column out.
    const double ci = 4 - 2 + (il - b.ifirst + 1) / 3.0, cj = 4 - 2 + (jl - b.jfirst + 1) / 3.0;
    EXPECT_NEAR(xval[il][jl], affine.x(ci, cj), 1e-9);
    EXPECT_NEAR(yval[il][jl], affine.y(ci, cj), 1e-9);
    EXPECT_NEAR(zval[il][jl][1], AffineCase::bed(ci, cj), 1e-9);
}
