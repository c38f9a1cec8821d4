/*
 * Builds small test grids directly in the engine's global arrays. The BoxGrid constructor resets
 * the state, lays out the blocks, counts cells, faces and points to size the arrays, and then
 * fills each block: point lines, cells, neighbours, points, faces. Face corners follow last, since
 * they are derived from the cells' points and faces. The free functions work on the same globals:
 * one renumbers the cells of an existing box, one builds a single hexahedron instead, and others
 * cut links, place discharge groups or add arrays that the allocation left out.
 */
#include "tests/support/box_grid.h"

#include <algorithm>
#include <stdexcept>

#include "engine/grid/block_table.h"
#include "engine/setup/arrays.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/control_params.h"
#include "engine/setup/run/engine_state.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

constexpr int Spare = 10;  // capacity beyond the grid's own cells, faces and points

struct Layout {
    GridBlock block{};
    double yFirst = 0;  // y of point line jfirst - 1
};

std::vector<Layout> layOut(const BoxGridShape& shape) {
    std::vector<Layout> layout;
    int nextJ = 2;
    double nextY = shape.y0;
    for (const BoxBlockShape& b : shape.blocks) {
        Layout l;
        l.block.ifirst = 2;
        l.block.ilast = 1 + b.columnsI;
        l.block.jfirst = nextJ;
        l.block.jlast = nextJ + b.columnsJ - 1;
        l.yFirst = nextY;
        layout.push_back(l);
        nextJ = l.block.jlast + 2;
        nextY += b.columnsJ * shape.dy;
    }
    return layout;
}

}  // namespace

BoxGrid::BoxGrid(const BoxGridShape& shape) : shape_(shape) {
    // Checked before the reset, so a refused shape leaves the engine state as it was.
    if (shape.blocks.empty() || shape.cellsPerColumn < 1)
        throw std::runtime_error("a box grid needs a block and a cell");
    resetEngineState();
    // These serve as running counters below, so they must start at zero.
    NoCells = NoSurfaces = NoPoints = 0;
    std::vector<Layout> layout = layOut(shape);
    const int nk = shape.cellsPerColumn;

    int cells = 0, faces = 0, points = 0, lastI = 0, lastJ = 0;
    for (const Layout& l : layout) {
        const int ni = l.block.ilast - l.block.ifirst + 1, nj = l.block.jlast - l.block.jfirst + 1;
        cells += ni * nj * nk;
        // Each cell brings its east, north and top face; the block's west, south and bottom sides
        // add one layer each. A single cell gives 3 + 1 + 1 + 1 = 6.
        faces += 3 * ni * nj * nk + nj * nk + ni * nk + ni * nj;
        points += (ni + 1) * (nj + 1) * (nk + 1);
        lastI = std::max(lastI, l.block.ilast);
        lastJ = std::max(lastJ, l.block.jlast);
    }
    G1 = lastI + shape.spareLines;
    G1_2 = lastJ + shape.spareLines;
    znumber = nk + 1;
    // Numbering starts at 1, with 0 standing for no cell or face, hence the extra entry in each
    // size.
    MaxCeller = cells + 1 + Spare;
    MaxFlater = faces + 1 + Spare;
    MaxPoints = points + 1 + Spare;
    // The limits above must be set first, as the arrays are sized from them. Only a negative
    // result of the second call counts as failure.
    if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0 || !ensureMetricArrays())
        throw std::runtime_error("the arrays of the box grid cannot be made");

    // The height of a cell without slopes. The centres, volumes and side areas set below use it,
    // while the slopes and the shear enter only the point coordinates.
    const double h = (shape.water - shape.bed) / nk;
    for (Layout& l : layout) {
        GridBlock& block = l.block;
        // Points start one line before the first column, so a block has one more point line than
        // columns in each direction.
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j) {
                const double y = l.yFirst + (j - (block.jfirst - 1)) * shape.dy;
                // The shear moves x in proportion to the distance from y0, so the lines along j
                // lean while y stays regular.
                const double x = shape.x0 + (i - (block.ifirst - 1)) * shape.dx + shape.shearX * (y - shape.y0);
                xval[i][j] = x;
                yval[i][j] = y;
                const double bed = shape.bed + shape.bedSlopeX * x + shape.bedSlopeY * y;
                const double water = shape.water + shape.waterSlopeX * x + shape.waterSlopeY * y;
                const double layer = (water - bed) / nk;
                // Level 1 is the bed and level znumber the water surface, with equal layers
                // between them at each point.
                for (int k = 1; k <= znumber; ++k) zval[i][j][k] = bed + (k - 1) * layer;
                // One entry above the top level repeats the water level.
                zval[i][j][znumber + 1] = water;
                antlin[i][j] = znumber;
            }

        // Cells, up each column.
        block.cellstart = NoCells + 1;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                // Entry 0 of a column holds the number of its lowest cell, stored as a double. The
                // lookups below cast it back.
                zval[i][j][0] = NoCells + 1;
                ant[i][j] = nk;
                ColumnArea[i][j] = shape.dx * shape.dy;
                for (int k = 1; k <= nk; ++k) {
                    const int c = ++NoCells;
                    cellijk[i][j][k] = c;
                    // Cells are numbered upwards within a column, so the cells below and above are
                    // c - 1 and c + 1, with 0 at the bed and at the surface.
                    Ccellb[c] = k > 1 ? c - 1 : 0;
                    Ccellt[c] = k < nk ? c + 1 : 0;
                    Cz[c] = shape.bed + (k - 0.5) * h;
                    Cidist[c] = 0.5 * shape.dx;
                    Cjdist[c] = 0.5 * shape.dy;
                    Ckdist[c] = 0.5 * h;
                    Cvol[c] = shape.dx * shape.dy * h;
                    Careax[c] = shape.dy * h;
                    Careay[c] = shape.dx * h;
                    Careaz[c] = shape.dx * shape.dy;
                }
            }
        block.cellend = NoCells;
        // Gives 0 outside this block, so blocks that touch in the plan are not linked to each
        // other.
        auto cellAt = [&](int i, int j, int k) {
            if (i < block.ifirst || i > block.ilast || j < block.jfirst || j > block.jlast || k < 1 || k > nk) return 0;
            return static_cast<int>(zval[i][j][0]) + k - 1;
        };
        // A second pass, because a neighbour's number can be looked up only after its column has
        // been numbered.
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                for (int k = 1; k <= nk; ++k) {
                    const int c = cellAt(i, j, k);
                    Ccelle[c] = cellAt(i + 1, j, k);
                    Ccellw[c] = cellAt(i - 1, j, k);
                    Ccelln[c] = cellAt(i, j + 1, k);
                    Ccells[c] = cellAt(i, j - 1, k);
                }

        // Points.
        block.firstpoint = NoPoints + 1;
        const int pointsJ = block.jlast - block.jfirst + 2;
        // Must follow the order of the loop below: k fastest, then j, then i. For one column with
        // one cell, znumber is 2 and pointsJ is 2, so point (2, 2, 1) is firstpoint + (1 * 2 + 1)
        // * 2 = firstpoint + 6, the seventh point.
        auto pointAt = [&](int i, int j, int k) {
            return block.firstpoint + ((i - (block.ifirst - 1)) * pointsJ + (j - (block.jfirst - 1))) * znumber + k - 1;
        };
        for (int i = block.ifirst - 1; i <= block.ilast; ++i)
            for (int j = block.jfirst - 1; j <= block.jlast; ++j)
                for (int k = 1; k <= znumber; ++k) {
                    const int p = ++NoPoints;
                    PointX[p] = xval[i][j];
                    PointY[p] = yval[i][j];
                    PointZ[p] = zval[i][j][k];
                }
        block.lastpoint = NoPoints;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                for (int k = 1; k <= nk; ++k) {
                    const int c = cellAt(i, j, k);
                    // Corners 1 to 4 go round the bottom counterclockwise from the low i, low j
                    // corner, and 5 to 8 repeat this at the top. The face-corner table further
                    // down relies on this order.
                    Cpoint1[c] = pointAt(i - 1, j - 1, k);
                    Cpoint2[c] = pointAt(i, j - 1, k);
                    Cpoint3[c] = pointAt(i, j, k);
                    Cpoint4[c] = pointAt(i - 1, j, k);
                    Cpoint5[c] = pointAt(i - 1, j - 1, k + 1);
                    Cpoint6[c] = pointAt(i, j - 1, k + 1);
                    Cpoint7[c] = pointAt(i, j, k + 1);
                    Cpoint8[c] = pointAt(i - 1, j, k + 1);
                }

        // Faces.
        block.firstsurface = NoSurfaces + 1;
        // Cell 1 lies on the west, south or lower side of the face. The type tells which side of
        // its cell the face is: 2, 3 and 6 are east, north and top of cell 1; 4, 1 and 5 are west,
        // south and bottom of cell 2. A missing cell gets type 0.
        auto face = [&](int cell1, int type1, int cell2, int type2, double area) {
            const int f = ++NoSurfaces;
            Fcell1[f] = cell1;
            Ftype1[f] = cell1 ? type1 : 0;
            Fcell2[f] = cell2;
            Ftype2[f] = cell2 ? type2 : 0;
            Farea[f] = area;
            return f;
        };
        const double areaX = shape.dy * h, areaY = shape.dx * h, areaZ = shape.dx * shape.dy;
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                for (int k = 1; k <= nk; ++k) {
                    const int c = cellAt(i, j, k);
                    // Only cells at the block's low sides make these faces. The others receive
                    // them from their west, south or lower neighbour, so no face is made twice.
                    if (i == block.ifirst) Csurfw[c] = face(0, 2, c, 4, areaX);
                    if (j == block.jfirst) Csurfs[c] = face(0, 3, c, 1, areaY);
                    if (k == 1) Csurfb[c] = face(0, 6, c, 5, areaZ);
                    const int e = cellAt(i + 1, j, k), n = cellAt(i, j + 1, k), t = cellAt(i, j, k + 1);
                    Csurfe[c] = face(c, 2, e, 4, areaX);
                    // Both cells refer to the same face number; fillFaceCornersFromCells and the
                    // coefficients of the two sides depend on such sharing.
                    if (e) Csurfw[e] = Csurfe[c];
                    Csurfn[c] = face(c, 3, n, 1, areaY);
                    if (n) Csurfs[n] = Csurfn[c];
                    Csurft[c] = face(c, 6, t, 5, areaZ);
                    if (t) Csurfb[t] = Csurft[c];
                }
        block.lastsurface = NoSurfaces;

        block.level = 0;
        block.auxKind = 0;
        block.bedFromGeodata = 1;
        block.nLevels = znumber;
        block.sedimentActive = 1;
        block.shown = 1;
        block.creationFlag1 = 1;
        block.referenceBlock = 1;
        // Appended only now, when the cell, point and face ranges of the block are complete.
        appendBlock(block);
    }
    // Needs the corner points and face numbers of the cells in all blocks, so it runs after the
    // loop.
    fillFaceCornersFromCells();
    FirstCell = FirstSurface = 1;
    LastCell = NoCells;
    LastSurface = NoSurfaces;
    zididoStartFresh();
}

// Returns 0 for a column in no block or a level outside 1..cellsPerColumn. Otherwise it counts
// upwards from the column's first cell.
int BoxGrid::cell(int i, int j, int level) const {
    const int b = blockOfColumn(i, j);
    if (b == 0 || level < 1 || level > shape_.cellsPerColumn) return 0;
    return static_cast<int>(zval[i][j][0]) + level - 1;
}

// Uses the bed and water levels without slopes: from 0 to 3 with three cells, level 2 has its
// centre at 1.5.
double BoxGrid::cellCentre(int level) const {
    return shape_.bed + (level - 0.5) * (shape_.water - shape_.bed) / shape_.cellsPerColumn;
}

// ===========================================================================
// Regenerated columns and previous-grid arrays.
// ===========================================================================
#include "engine/state/arrays.h"
#include "engine/state/contact.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"

// Renumbers the cells of an existing box with new cell counts, beds and water levels per column. A
// function left empty in columns falls back to the value of the shape. Blocks and plan positions
// stay, and of zval only entry 0 of each column is rewritten.
void regenerateBoxColumns(const BoxGrid& grid, const BoxColumns& columns) {
    const BoxGridShape& shape = grid.shape();
    auto cellsOf = [&](int i, int j) { return columns.cells ? columns.cells(i, j) : shape.cellsPerColumn; };
    auto bedOf = [&](int i, int j) { return columns.bed ? columns.bed(i, j) : shape.bed; };
    auto waterOf = [&](int i, int j) { return columns.water ? columns.water(i, j) : shape.water; };

    // Counted before anything is changed, so a failure leaves the old grid intact. Negative counts
    // are taken as zero, as in the numbering below.
    long long total = 0;
    for (int b = 1; b <= NoBlocks; ++b)
        for (int i = Blocks[b].ifirst; i <= Blocks[b].ilast; ++i)
            for (int j = Blocks[b].jfirst; j <= Blocks[b].jlast; ++j) total += std::max(cellsOf(i, j), 0);
    // Cell 0 is not used, so the highest number that fits is MaxCeller - 1; a total equal to
    // MaxCeller is already too large.
    if (total >= MaxCeller) throw std::runtime_error("the regenerated cells do not fit the cell arrays");

    // Clears the whole capacity, not just the new cells, so that no link of the former numbering
    // survives when there are fewer cells than before.
    for (int c = 0; c < MaxCeller; ++c) {
        Ccelle[c] = Ccellw[c] = Ccelln[c] = Ccells[c] = Ccellt[c] = Ccellb[c] = 0;
        Csurfe[c] = Csurfw[c] = Csurfn[c] = Csurfs[c] = Csurft[c] = Csurfb[c] = 0;
    }
    NoCells = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        GridBlock& block = Blocks[b];
        block.cellstart = NoCells + 1;
        // Runs backwards, opposite to the constructor, so numbers change even if the shape does
        // not. With two columns along i of three cells each, the column that had cells 1..3 gets
        // 4..6.
        for (int i = block.ilast; i >= block.ifirst; --i)
            for (int j = block.jlast; j >= block.jfirst; --j) {
                const int n = std::max(cellsOf(i, j), 0);
                ant[i][j] = n;
                // A column without cells has no first cell, so entry 0 becomes 0; the height below
                // is set to 0 as well, which avoids a division by zero.
                zval[i][j][0] = n > 0 ? NoCells + 1 : 0;
                const double bed = bedOf(i, j), h = n > 0 ? (waterOf(i, j) - bed) / n : 0.0;
                for (int k = 1; k <= n; ++k) {
                    const int c = ++NoCells;
                    Ccellb[c] = k > 1 ? c - 1 : 0;
                    Ccellt[c] = k < n ? c + 1 : 0;
                    Cz[c] = bed + (k - 0.5) * h;
                    Ckdist[c] = 0.5 * h;
                    Cidist[c] = 0.5 * shape.dx;
                    Cjdist[c] = 0.5 * shape.dy;
                    Careaz[c] = shape.dx * shape.dy;
                    Cvol[c] = shape.dx * shape.dy * h;
                }
            }
        block.cellend = NoCells;
        // No faces or points are made for the new cells, so the ranges are emptied here and the
        // totals after the loop.
        block.firstsurface = block.lastsurface = block.firstpoint = block.lastpoint = 0;
        auto cellAt = [&](int i, int j, int k) {
            if (i < block.ifirst || i > block.ilast || j < block.jfirst || j > block.jlast) return 0;
            if (k < 1 || k > ant[i][j]) return 0;
            return static_cast<int>(zval[i][j][0]) + k - 1;
        };
        // Neighbours need the first cells and counts of all columns, hence a separate pass. Levels
        // are matched counting from the bed: beside a column of two cells, the third cell of a
        // column of three has no neighbour.
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j)
                for (int k = 1; k <= ant[i][j]; ++k) {
                    const int c = cellAt(i, j, k);
                    Ccelle[c] = cellAt(i + 1, j, k);
                    Ccellw[c] = cellAt(i - 1, j, k);
                    Ccelln[c] = cellAt(i, j + 1, k);
                    Ccells[c] = cellAt(i, j - 1, k);
                }
    }
    NoSurfaces = 0;
    NoPoints = 0;
    SaveOldColumns = 1;
    InterpolationPending = 1;
    MetricDone = 0;
}

// Makes only arrays that do not exist yet, so a repeated call keeps their contents. MaxCeller and
// F79_2 must have their final values before the call, as they set the sizes.
void makePreviousStepArrays() {
    double bytes = 0;
    // Takes the pointer by reference, so that the global itself receives the new array.
    auto perCell = [&](double*& target) {
        if (!target && !allocateArray(UnstructuredArray<double>(MaxCeller), target, bytes))
            throw std::runtime_error("a previous-step array cannot be made");
    };
    perCell(Cxvel_old);
    perCell(Cyvel_old);
    perCell(Czvel_old);
    perCell(Pres_old);
    perCell(Ckinen_old);
    perCell(Cepsilon_old);
    perCell(CinvAp_old);
    if (!Cconc_old && !allocateArray(UnstructuredArray2D<double>(F79_2 + 1, MaxCeller), Cconc_old, bytes))
        throw std::runtime_error("a previous-step array cannot be made");
}


namespace {

// The face-corner table: side, face-number array and the cell corners that
// are Fpoint1..Fpoint4.
struct SideCorners {
    int** faces;
    int corner[4];
};

// Corners count from 1 to 8. Entry 0 only fills the table and must not be asked for, since it is a
// null pointer. The list is built on each call and so follows arrays that were allocated anew.
int cornerOf(int c, int k) {
    int* corners[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    return corners[k][c];
}

}  // namespace

// Goes through all cells and copies four corner points to each of their faces. A face between two
// cells is written twice, but both sides name the same points in the same order: east corners 2,
// 3, 7, 6 of one cell are west corners 1, 4, 8, 5 of the next. A change to one row therefore needs
// the matching change in the opposite row.
void fillFaceCornersFromCells() {
    const SideCorners table[6] = {{&Csurfe, {2, 3, 7, 6}}, {&Csurfs, {1, 5, 6, 2}}, {&Csurfw, {1, 4, 8, 5}},
                                  {&Csurfn, {4, 8, 7, 3}}, {&Csurfb, {1, 2, 3, 4}}, {&Csurft, {5, 6, 7, 8}}};
    int* points[4] = {Fpoint1, Fpoint2, Fpoint3, Fpoint4};
    for (int c = 1; c <= NoCells; ++c)
        for (const SideCorners& side : table) {
            const int f = (*side.faces)[c];
            // Sides without a face hold 0 and are left out.
            if (f <= 0) continue;
            for (int k = 0; k < 4; ++k) points[k][f] = cornerOf(c, side.corner[k]);
        }
}

// Makes a grid of one cell in column (2, 2) from eight free corners, given in the same order as
// the cell corners of a box. Unlike the box, it sets no areas, volumes or centre distances; these
// have to be derived from the points.
void buildSingleHexahedron(const HexCorners& corners) {
    resetEngineState();
    G1 = 3;
    G1_2 = 3;
    znumber = 2;
    MaxCeller = 1 + Spare;
    MaxFlater = 6 + 1 + Spare;
    MaxPoints = 8 + 1 + Spare;
    if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < 0 || !ensureMetricArrays())
        throw std::runtime_error("the arrays of the hexahedron cannot be made");
    NoPoints = 8;
    for (int p = 1; p <= 8; ++p) {
        PointX[p] = corners.x[p - 1];
        PointY[p] = corners.y[p - 1];
        PointZ[p] = corners.z[p - 1];
    }
    // The grid points of the column: bottom corners 1..4 at (1,1), (2,1),
    // (2,2), (1,2).
    const int gi[4] = {1, 2, 2, 1}, gj[4] = {1, 1, 2, 2};
    for (int k = 0; k < 4; ++k) {
        xval[gi[k]][gj[k]] = corners.x[k];
        yval[gi[k]][gj[k]] = corners.y[k];
        zval[gi[k]][gj[k]][1] = corners.z[k];
        // Level 2 is the top, and level 3 repeats it, as the box does above its highest level.
        zval[gi[k]][gj[k]][2] = zval[gi[k]][gj[k]][3] = corners.z[k + 4];
        antlin[gi[k]][gj[k]] = 2;
    }
    NoCells = 1;
    int* cornerArrays[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    // Point numbers equal corner numbers here, so corner 1 of the cell is point 1 and corner 8 is
    // point 8.
    for (int k = 0; k < 8; ++k) cornerArrays[k][1] = k + 1;
    zval[2][2][0] = 1;
    ant[2][2] = 1;
    cellijk[2][2][1] = 1;
    NoSurfaces = 0;
    auto face = [](int cell1, int type1, int cell2, int type2) {
        const int f = ++NoSurfaces;
        Fcell1[f] = cell1;
        Ftype1[f] = cell1 ? type1 : 0;
        Fcell2[f] = cell2;
        Ftype2[f] = cell2 ? type2 : 0;
        return f;
    };
    // West, south, bottom, east, north, top become faces 1 to 6, the same order and types as in a
    // box of one cell.
    Csurfw[1] = face(0, 2, 1, 4);
    Csurfs[1] = face(0, 3, 1, 1);
    Csurfb[1] = face(0, 6, 1, 5);
    Csurfe[1] = face(1, 2, 0, 4);
    Csurfn[1] = face(1, 3, 0, 1);
    Csurft[1] = face(1, 6, 0, 5);
    // Reads the corner points and face numbers set above, so it cannot come earlier.
    fillFaceCornersFromCells();

    GridBlock block{};
    block.ifirst = block.ilast = block.jfirst = block.jlast = 2;
    block.bedFromGeodata = 1;
    block.nLevels = 2;
    block.sedimentActive = 1;
    block.shown = 1;
    block.creationFlag1 = 1;
    block.referenceBlock = 1;
    block.cellstart = block.cellend = 1;
    block.firstsurface = 1;
    block.lastsurface = 6;
    block.firstpoint = 1;
    block.lastpoint = 8;
    appendBlock(block);
    FirstCell = LastCell = FirstSurface = 1;
    LastSurface = NoSurfaces;
    zididoStartFresh();
}

// ===========================================================================
// Discharge groups on the end edges of block 1.
// ===========================================================================
#include "engine/state/discharge_groups.h"

// Fills group g with one location per column row along an end edge of block 1. Whatever the group
// held is overwritten.
void placeEdgeGroup(int g, BoxEdge edge, int type, double discharge, int lowLevel, int topLevel) {
    // Must come before the group is taken, because it provides the lists that the locations are
    // written to.
    requireDischargeGroupLists();
    DischargeGroup& group = DischargeGroups[g];
    const GridBlock& block = Blocks[1];
    // The west edge is the point line before the first column; the east edge is the line of the
    // last column.
    const int line = edge == BoxEdge::West ? block.ifirst - 1 : block.ilast;
    group.xyno = 0;
    for (int j = block.jfirst; j <= block.jlast; ++j) {
        // The midpoint between the two points that bound the row: with y at 0 and 1, the location
        // has y = 0.5. xyno is both the next index and the count.
        group.x[group.xyno] = 0.5 * (xval[line][j - 1] + xval[line][j]);
        group.y[group.xyno] = 0.5 * (yval[line][j - 1] + yval[line][j]);
        ++group.xyno;
    }
    group.type = type;
    group.discharge = discharge;
    group.lowLevel = lowLevel;
    group.topLevel = topLevel;
    // No faces are assigned to the group here; only locations and levels are given.
    group.surfno = 0;
}

// ===========================================================================
// Corner columns.
// ===========================================================================

void unlinkColumnSide(const BoxGrid& grid, int i, int j, BoxSide side) {
    // The two arrays form a pair of opposite directions, so that the link is removed from both
    // cells and neither still points to the other. The faces between them stay as they are.
    int* toward = nullptr;
    int* back = nullptr;
    switch (side) {
        case BoxSide::East: toward = Ccelle, back = Ccellw; break;
        case BoxSide::West: toward = Ccellw, back = Ccelle; break;
        case BoxSide::North: toward = Ccelln, back = Ccells; break;
        case BoxSide::South: toward = Ccells, back = Ccelln; break;
    }
    for (int level = 1; level <= grid.shape().cellsPerColumn; ++level) {
        const int c = grid.cell(i, j, level);
        if (c == 0) continue;
        const int nb = toward[c];
        toward[c] = 0;
        // At the edge of a block there is no neighbour, and only the column's own entry is
        // cleared.
        if (nb > 0) back[nb] = 0;
    }
}

// ===========================================================================
// Equation arrays left out by the allocation.
// ===========================================================================
#include "engine/state/equation_arrays.h"

namespace {

// Allocates only when the pointer is null, so existing arrays keep their contents and repeated
// calls do no harm. The byte count is required by allocateArray but not used here.
template <class Shape, class Pointer>
void makeIfMissing(const Shape& shape, Pointer& target) {
    double bytes = 0;
    if (!target && !allocateArray(shape, target, bytes)) throw std::runtime_error("an equation array cannot be made");
}

}  // namespace

// Call this after the grid is built, since MaxCeller gives the length. The list holds addresses of
// the global pointers, so the globals themselves are set.
void makeSecondNeighbourArrays() {
    for (double** a : {&Caee, &Caww, &Cann, &Cass, &Catt, &Cabb}) makeIfMissing(UnstructuredArray<double>(MaxCeller), *a);
}

// Needs MaxCeller and znumber from a finished grid. The counts are one per cell, while the cell
// and coefficient lists are sized with znumber as well, which lets one side of a cell have several
// neighbours.
void makeMultiNeighbourLists() {
    for (int** a : {&CmultiCountE, &CmultiCountW, &CmultiCountN, &CmultiCountS})
        makeIfMissing(UnstructuredArray<int>(MaxCeller), *a);
    for (int*** a : {&CmultiCellE, &CmultiCellW, &CmultiCellN, &CmultiCellS})
        makeIfMissing(FixedGroups<int>(MaxCeller, znumber), *a);
    for (double*** a : {&CmultiAnbE, &CmultiAnbW, &CmultiAnbN, &CmultiAnbS, &CmultiAnbbE, &CmultiAnbbW, &CmultiAnbbN,
                        &CmultiAnbbS})
        makeIfMissing(FixedGroups<double>(MaxCeller, znumber), *a);
}

// All three tables have five rows over the cells, so a row index runs from 0 to 4.
void makeFiveVariableArrays() {
    makeIfMissing(UnstructuredArray2D<double>(5, MaxCeller), FiveVariables);
    makeIfMissing(UnstructuredArray2D<double>(5, MaxCeller), FiveInvCap);
    makeIfMissing(UnstructuredArray2D<double>(5, MaxCeller), Csourcem);
}
