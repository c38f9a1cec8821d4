#pragma once
// A grid of box-shaped blocks for tests, built straight into the engine state
// (no grid generator): flat bed, flat water surface, the same number of cells
// in every column.
//
// Block 1 has its columns from i = 2 and j = 2 (points from line 1); each
// further block has the same i range and starts in j right after the previous
// block's last point line, its first point line lying on the same y as the
// previous block's last one. The structured arrays reach `spareLines` lines
// beyond the blocks in i and j.
//
// Cells are numbered block by block, i outer, j inner, up each column from
// the bed; their corner points block by block, i outer, j, then level; faces
// cell by cell: the boundary faces on the west, south and bottom sides first
// (the cell is their Fcell2), then its east, north and top faces (the cell is
// their Fcell1, the neighbour their Fcell2, 0 at the block edge or surface).
// Every block is an ordinary reference block with its cell, face and point
// ranges filled. "zidido" is emptied once the grid is built.
//
// The corner points of every face follow the face-corner table of
// engine/grid/grid_checks.h, and the checked ranges FirstCell..LastCell and
// FirstSurface..LastSurface cover the whole grid. With the optional slopes and
// shear the bed and the surface are planes and the columns parallelograms; the
// cell and face measures the fixture fills stay those of the flat box, so a
// test that uses them runs `metric` first.
#include <array>
#include <vector>

struct BoxBlockShape {
    int columnsI = 4;
    int columnsJ = 3;
};

struct BoxGridShape {
    std::vector<BoxBlockShape> blocks{BoxBlockShape{}};
    int cellsPerColumn = 3;
    double dx = 1.0;
    double dy = 1.0;
    double x0 = 0.0;   // x of point line ifirst - 1 of every block
    double y0 = 0.0;   // y of point line jfirst - 1 of block 1
    double bed = 0.0;
    double water = 3.0;
    int spareLines = 1;
    // Planar bed and surface: the level at a grid point grows by these per
    // metre of x and of y. Zero keeps them flat.
    double bedSlopeX = 0.0;
    double bedSlopeY = 0.0;
    double waterSlopeX = 0.0;
    double waterSlopeY = 0.0;
    // x of a grid point grows by shearX per metre of y above y0, which makes
    // the columns parallelograms. Zero keeps them rectangles.
    double shearX = 0.0;
};

class BoxGrid {
public:
    // Resets the engine state, sizes and allocates the arrays, and builds the
    // grid. Throws std::runtime_error when the arrays cannot be made.
    explicit BoxGrid(const BoxGridShape& shape = {});

    const BoxGridShape& shape() const { return shape_; }
    // The cell at `level` (1 = bed cell) of column (i, j); 0 outside a block.
    int cell(int i, int j, int level) const;
    int bottomCell(int i, int j) const { return cell(i, j, 1); }
    int topCell(int i, int j) const { return cell(i, j, shape_.cellsPerColumn); }
    // Centre level of a cell at `level`.
    double cellCentre(int level) const;

private:
    BoxGridShape shape_;
};

// ===========================================================================
// Regenerated columns and previous-grid arrays, for the bed-column and
// solution-transfer tests.
// ===========================================================================
#include <functional>

// A new cell set for the blocks of a box grid, as a grid generator leaves it
// after the surface or the bed moved: column (i, j) of every block gets
// `cells(i, j)` cells (0: dry) of equal height between `bed(i, j)` and
// `water(i, j)`. Unset functions take the grid's own shape.
struct BoxColumns {
    std::function<int(int i, int j)> cells;
    std::function<double(int i, int j)> bed;
    std::function<double(int i, int j)> water;
};

// Replaces the cells of `grid`'s blocks by `columns`. Blocks keep their order
// and contiguous cell ranges, but inside a block the columns are numbered in
// the reverse of the column loop (last i, last j first), so that a column's
// cells get new numbers; each column's cells run up from the bed, linked by
// Ccellt and Ccellb, and a cell's side neighbours are the cells of the same
// level in the neighbouring columns of its block. Sets Cz, Ckdist, Cidist,
// Cjdist, Careaz, Cvol, zval[i][j][0], ant, the blocks' cell ranges and
// NoCells, and flags the change as a grid generator does (SaveOldColumns and
// InterpolationPending 1, MetricDone 0). Faces and points are not rebuilt:
// NoSurfaces and NoPoints become 0. Throws std::runtime_error when the cells
// do not fit the cell arrays.
void regenerateBoxColumns(const BoxGrid& grid, const BoxColumns& columns);

// Makes the previous-time-step arrays of a transient case (Cxvel_old,
// Cyvel_old, Czvel_old, Pres_old, Ckinen_old, Cepsilon_old, Cconc_old) where
// they do not exist. Throws std::runtime_error when one cannot be made.
void makePreviousStepArrays();

// One hexahedral cell, corners 1..8 (bottom south-west, south-east, north-east,
// north-west, then the top corners above them) at points 1..8, built straight
// into the engine state as block 1 with the single column (2, 2): no
// neighbours, six boundary faces numbered w, s, b (the cell is their Fcell2),
// then e, n, t (the cell is their Fcell1), with their corner points from the
// face-corner table. Cell and face measures are left to `metric`. Resets the
// engine state first; throws std::runtime_error when the arrays cannot be made.
struct HexCorners {
    std::array<double, 8> x;
    std::array<double, 8> y;
    std::array<double, 8> z;
};
void buildSingleHexahedron(const HexCorners& corners);

// Fills Fpoint1..Fpoint4 of every face of cells 1..NoCells from the cells'
// corners by the face-corner table (a test that moves a face onto other cells
// can call it again).
void fillFaceCornersFromCells();

// ===========================================================================
// Discharge groups on the end edges of block 1, for the solver tests: a box
// grid is then a straight channel with its inflow and outflow sections.
// ===========================================================================

enum class BoxEdge { West, East };

// Gives discharge group g (1..9) one point at the midpoint of every segment of
// the west edge (point line ifirst - 1) or the east edge (point line ilast) of
// block 1, the type (1 inflow, 0 outflow), the discharge and the level range.
// Its face list is left empty.
void placeEdgeGroup(int g, BoxEdge edge, int type, double discharge, int lowLevel = 1, int topLevel = 999);

// ===========================================================================
// Corner columns, for the boundary-condition tests: a column whose cells lose
// their neighbours on some sides, as at an inside corner of a river bank.
// ===========================================================================

enum class BoxSide { East, West, North, South };

// Unlinks every cell of column (i, j) of `grid` from its neighbour on `side`,
// and that neighbour from it (both neighbour numbers become 0). The faces stay
// where they are, with their areas and fluxes.
void unlinkColumnSide(const BoxGrid& grid, int i, int j, BoxSide side);

// Equation arrays that the box grid's allocation leaves out (the options that
// call for them are off when it allocates), for the coefficient and solver
// tests. Each makes only the arrays that do not exist yet and throws
// std::runtime_error when one cannot be made.
// ===========================================================================

// Caee, Caww, Cann, Cass, Catt and Cabb.
void makeSecondNeighbourArrays();
// The multi-neighbour counts, cell lists and coefficient lists of the four
// horizontal sides (znumber entries per cell), with their second-neighbour
// coefficient lists.
void makeMultiNeighbourLists();
// FiveVariables, FiveInvCap and five rows of Csourcem.
void makeFiveVariableArrays();
