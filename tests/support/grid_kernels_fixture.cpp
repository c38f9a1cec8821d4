/*
 * Sets up the engine's global tables at a small size and gives tests short ways to fill and read
 * them. The constructor must run first, because the other calls index arrays that it allocates. A
 * test then places points and levels, and either hands a block to the engine or has buildBlock
 * make its cells one by one. The members are static since the state is the engine's own, so a
 * second KernelGrid replaces the first one's state.
 */
#include "tests/support/grid_kernels_fixture.h"

#include <cstdio>
#include <stdexcept>

#include "engine/grid/block_table.h"
#include "engine/grid/cell_creation.h"
#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

// The sizes go in after the reset, which could otherwise undo them, and before the allocation,
// which depends on them.
KernelGrid::KernelGrid(const KernelGridSize& size) {
    resetEngineState();
    G1 = size.ni;
    G1_2 = size.nj;
    znumber = size.znumber;
    MaxCeller = size.cells;
    MaxFlater = size.faces;
    MaxPoints = size.points;
    F65_4 = size.listed;
    F65_5 = size.pairs;
    F64 = size.f64;
    F488 = size.f488;
    F137 = size.f137;
    // The grid counts are not among what resetEngineState puts back.
    NoCells = NoSurfaces = NoPoints = NoListedCells = 0;
    NoSurfacePairs = NoSurfacePairsWritten = 0;
    FirstCell = LastCell = FirstSurface = LastSurface = 0;
    // The two allocators report failure differently: the structured one by any nonzero result, the
    // unstructured one by a negative result only.
    if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0)
        throw std::runtime_error("the arrays of the kernel grid cannot be made");
    zididoStartFresh();
}

void KernelGrid::placeBlock(const GridBlock& block, double x0, double y0, double dx, double dy) {
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            xval[i][j] = x0 + (i - (block.ifirst - 1)) * dx;
            yval[i][j] = y0 + (j - (block.jfirst - 1)) * dy;
        }
}

// Index 1 is the bed and znumber the water level; the extra entry above repeats the water level.
// Index 0 is no level: buildBlock keeps the column's bottom cell number there.
void KernelGrid::setLevels(int i, int j, double bed, double water) {
    zval[i][j][1] = bed;
    zval[i][j][znumber] = water;
    zval[i][j][znumber + 1] = water;
}

void KernelGrid::setDepth(int i, int j, double depth) { setLevels(i, j, 10.0 - depth, 10.0); }

double KernelGrid::depth(int i, int j) { return zval[i][j][znumber] - zval[i][j][1]; }

namespace {

// Row 0 goes to the highest j: with j0 = 1 and three rows, the rows fill j = 3, 2, 1. Rows may
// differ in length; positions past the end of a short row keep their old value.
template <class Set>
void drawMap(int i0, int j0, const std::vector<std::string>& rows, Set&& set) {
    const int height = static_cast<int>(rows.size());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            const char ch = rows[r][c];
            set(i0 + c, j0 + height - 1 - r, ch == '.' ? 0 : ch - '0');
        }
}

// The inverse of drawMap. A value outside 0..9 is shown as '*', so each position stays one
// character wide and the picture keeps its alignment.
template <class Get>
std::vector<std::string> readMap(int i0, int j0, int width, int height, Get&& get) {
    std::vector<std::string> rows;
    for (int r = 0; r < height; ++r) {
        std::string row;
        for (int c = 0; c < width; ++c) {
            const int v = get(i0 + c, j0 + height - 1 - r);
            row += v == 0 ? '.' : (v >= 0 && v <= 9 ? static_cast<char>('0' + v) : '*');
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

void KernelGrid::drawPointLevels(int i0, int j0, const std::vector<std::string>& rows) {
    drawMap(i0, j0, rows, [](int i, int j, int v) { antlin[i][j] = v; });
}

void KernelGrid::drawColumnCells(int i0, int j0, const std::vector<std::string>& rows) {
    drawMap(i0, j0, rows, [](int i, int j, int v) { ant[i][j] = v; });
}

std::vector<std::string> KernelGrid::pointLevels(int i0, int j0, int width, int height) {
    return readMap(i0, j0, width, height, [](int i, int j) { return antlin[i][j]; });
}

std::vector<std::string> KernelGrid::columnCells(int i0, int j0, int width, int height) {
    return readMap(i0, j0, width, height, [](int i, int j) { return ant[i][j]; });
}

// The braces zero the fields not set here, so a test only has to assign what differs.
GridBlock KernelGrid::block(int ifirst, int ilast, int jfirst, int jlast) {
    GridBlock b{};
    b.ifirst = ifirst;
    b.ilast = ilast;
    b.jfirst = jfirst;
    b.jlast = jlast;
    b.shown = 1;
    b.bedFromGeodata = 1;
    b.referenceBlock = 1;
    return b;
}

GridBlock KernelGrid::boxBlock(int ifirst, int ilast, int jfirst, int jlast, int nLevels, double thickness,
                               double topLevel) {
    GridBlock b = block(ifirst, ilast, jfirst, jlast);
    b.bedFromGeodata = 0;
    b.nLevels = nLevels;
    b.thickness = thickness;
    b.topLevel = topLevel;
    return b;
}

// levels[0] goes to G3[1], and values past MaxLevels are dropped. An empty list leaves G3[1] as it
// was but still marks the levels as given.
void KernelGrid::setG3(const std::vector<double>& levels) {
    for (std::size_t k = 0; k < levels.size() && k < MaxLevels; ++k) G3[k + 1] = levels[k];
    G3[0] = G3[1];
    G3Given = 1;
}

// Indices outside the tables give 0, the same answer as an empty place, so a test may ask for
// neighbours beyond the edge.
int KernelGrid::cellAt(int i, int j, int level) {
    if (i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1 || level < 1 || level > znumber) return 0;
    return cellijk[i][j][level];
}

// The block comes in by value: the ranges filled in below reach the block table, not the caller's
// record.
int KernelGrid::buildBlock(GridBlock block, int cellsPerColumn, bool atLevel) {
    const int n = cellsPerColumn;
    // The upper limit keeps level n + 1, the top of the highest cell, at or below znumber, where
    // the water level is kept.
    if (n < 1 || n > znumber - 1) throw std::runtime_error("a column holds 1 to znumber - 1 cells");
    auto inBlock = [&](int i, int j, int k) {
        return i >= block.ifirst && i <= block.ilast && j >= block.jfirst && j <= block.jlast && k >= 1 && k <= n;
    };
    // Neighbours outside this block read as 0 even where cellijk holds a cell of an earlier block,
    // so the block's outer faces are made as boundaries and blocks are not joined here.
    auto cell = [&](int i, int j, int k) { return inBlock(i, j, k) ? cellijk[i][j][k] : 0; };

    // Equal slices of every point line of the block.
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
            // Both ends are read before the loop overwrites them. Bed 0, water 3 and n = 3 give
            // levels 1..4 the values 0, 1, 2, 3, and the levels above also 3.
            const double bed = zval[i][j][1], water = zval[i][j][znumber];
            for (int k = 1; k <= znumber + 1; ++k) zval[i][j][k] = k <= n + 1 ? bed + (k - 1) * (water - bed) / n : water;
        }

    // Numbers, up each column.
    block.cellstart = NoCells + 1;
    // The whole block is numbered before any cell is made, because a cell also names its east,
    // north and top neighbours, which are made after it.
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            zval[i][j][0] = NoCells + 1;
            ant[i][j] = n;
            for (int k = 1; k <= n; ++k) cellijk[i][j][k] = ++NoCells;
        }
    block.cellend = NoCells;
    block.firstsurface = NoSurfaces + 1;
    block.firstpoint = NoPoints + 1;

    // Corners 1..4 run counter-clockwise in plan from the south-west point: (i-1, j-1), (i, j-1),
    // (i, j), (i-1, j). Corners 5..8 lie above them in the same order. Entry 0 is unused.
    const int cornerI[5] = {0, -1, 0, 0, -1}, cornerJ[5] = {0, -1, -1, 0, 0};
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j)
            for (int k = 1; k <= n; ++k) {
                for (int m = 1; m <= 4; ++m) {
                    const int pi = i + cornerI[m], pj = j + cornerJ[m];
                    PendX[m] = PendX[m + 4] = xval[pi][pj];
                    PendY[m] = PendY[m + 4] = yval[pi][pj];
                    PendZ[m] = zval[pi][pj][k];
                    PendZ[m + 4] = zval[pi][pj][k + 1];
                }
                PendCell[SideS] = cell(i, j - 1, k);
                PendCell[SideE] = cell(i + 1, j, k);
                PendCell[SideN] = cell(i, j + 1, k);
                PendCell[SideW] = cell(i - 1, j, k);
                PendCell[SideB] = cell(i, j, k - 1);
                PendCell[SideT] = cell(i, j, k + 1);
                // 0 stands for a face still to be made. Clearing all six matters because the Pend
                // tables are shared by successive cells and would carry over the last cell's
                // faces.
                for (int side = SideS; side <= SideT; ++side) PendSurf[side] = 0;
                // The west neighbour's east face is this cell's west face, and likewise for south
                // and bottom. The sweep runs i, j and k upwards, so these three neighbours already
                // have their faces.
                if (const int w = cell(i - 1, j, k)) PendSurf[SideW] = Csurfe[w];
                if (const int s = cell(i, j - 1, k)) PendSurf[SideS] = Csurfn[s];
                if (const int b = cell(i, j, k - 1)) PendSurf[SideB] = Csurft[b];
                const int c = cellijk[i][j][k];
                const int result = atLevel ? createCellAt(c, i, j, k) : createCell(c);
                if (result != CellMade) throw std::runtime_error("a cell of the test block was refused");
            }
    // The ranges close only now, since the face and point counts are final once the last cell is
    // made.
    block.lastsurface = NoSurfaces;
    block.lastpoint = NoPoints;
    return appendBlock(block);
}

// A line counts once however often it holds the text, and a log that cannot be opened counts as 0.
int KernelGrid::logCount(const std::string& text) {
    int count = 0;
    std::FILE* f = std::fopen("zidido", "r");
    if (!f) return 0;
    char line[1024];
    while (std::fgets(line, sizeof line, f))
        if (std::string(line).find(text) != std::string::npos) ++count;
    std::fclose(f);
    return count;
}
