#pragma once
// The column grids whose cells hang in the top slots of cellijk: the
// fixed-level columns (F 64 = 0, 30, 1, 31) and the layered columns hung from
// the water surface (F 64 = 2, 32, 5, 35, 6, 36). Their entry points,
// buildFixedLevelColumns and buildSurfaceHungColumns, are declared in grid.h;
// this header holds what both share.
//
// A column of n cells has them at the slots znumber - n + 1..znumber, so the
// top cell of every column sits in slot znumber, numbered consecutively from
// the bottom cell up; zval[i][j][0] holds the bottom cell, 0 for a column
// without cells. All cells of a block are numbered before the first is made.
#include <functional>

struct GridBlock;

// Corner m (1 SW, 2 SE, 3 NE, 4 NW) of column (i, j) lies at grid point
// (i + ColumnCornerDi[m], j + ColumnCornerDj[m]).
inline constexpr int ColumnCornerDi[5] = {0, -1, 0, 0, -1};
inline constexpr int ColumnCornerDj[5] = {0, -1, -1, 0, 0};

// The plan positions of the four corners of column (i, j) into the pending
// cell's bottom (1..4) and top (5..8) corners; the levels are the builder's.
void loadColumnCornerPositions(int i, int j);

// Opens block `number` for building: its first cell, face and point become
// the counts + 1. False, after a line in "zidido" and with empty ranges, for a
// block whose columns and points do not lie in the structured tables of G 1.
bool openColumnBlock(GridBlock& b, int number);
// Closes the block's ranges at the counts.
void closeColumnBlock(GridBlock& b);

// A box block (bedFromGeodata not 1) needs 1 to znumber - 1 layers and a
// positive thickness; otherwise "zidido" says so and the block gets no
// cells. True when the block can be built.
bool boxBlockBuildable(const GridBlock& b, int number);
// The points of a buildable box block: nLevels + 1 levels each, equal layers
// of thickness / nLevels below topLevel at levels znumber - nLevels..znumber,
// and level 1 at the box bottom.
void setBoxBlockLevels(const GridBlock& b);

// The most levels (antlin) among the four corners of column (i, j).
int mostCornerLevels(int i, int j);

// The cells column (i, j) takes from the most levels among its corners, none
// where OutblockMask marks it (a column a refined block replaces or folds
// flat along its ring, or one G 13 takes out).
int unmaskedColumnCells(int i, int j);

// How many cells column (i, j) on steep ground gives up, with `size` the
// column's size. The corner depths are zval[znumber] - zval[1]. The deepest
// corner, of NE, NW, SE, SW in that order (a later one only when strictly
// deeper), gives n_deep its antlin; with excess = dmax - dmin - size above 0,
// dmax above 0 and n_deep above 0 the column loses trunc(n_deep excess /
// dmax), at most amax - amin; else 0.
int steepColumnLoss(int i, int j, double size);

// Grid points that a generation treats in a way the user is told about once:
// how many, and the first of them with a value of its own.
struct NotedPoints {
    int count = 0;
    int i = 0, j = 0;
    double value = 0.0;

    void add(int pi, int pj, double v) {
        if (count++ == 0) {
            i = pi;
            j = pj;
            value = v;
        }
    }
};

// Numbers the cells of the block's columns (j outer, i inner) from ant: a
// column of n cells gets zval[i][j][0] = NoCells + 1 and the slots
// znumber - n + 1..znumber; a column without cells keeps 0 and no slots.
void numberColumnCells(const GridBlock& b);

// How the cells of a block are made.
struct ColumnCellMaking {
    // Fills PendZ[1..8] of the cell in slot k of column (i, j), the m-th of
    // its n cells from the bottom.
    std::function<void(int i, int j, int k, int m, int n)> levels;
    // False: side neighbours are the cells of the same slot. True: between
    // columns of different heights the lowest cells are joined, the taller
    // column's cells above its lowest up to the height difference get walls,
    // and the cells above are joined slot by slot.
    bool matchLowestCells = false;
    // With matchLowestCells: sides (1 s, 2 e, 3 n, 4 w) of column (i, j) on
    // which the cells are joined slot by slot all the same; none when empty.
    std::function<bool(int i, int j, int side)> joinSlotBySlot;
    // createCellAt (which knows the cell's column and slot) instead of
    // createCell.
    bool atLevel = false;
    // Run on each block once its cells are made and its coincident corners
    // joined; false when the F 65 capacities ran out.
    std::function<bool(const GridBlock& b)> finish;
    // The block takes part in the block steps (the block correction of K 5
    // among them) once its cells are made.
    bool blockSteps = false;
};

// The block loop of these grids: for every block whose auxKind is not 1 and
// that fits the structured tables, in block order, opens its ranges, lets
// `count` set its level and cell counts (false: the block gets no cells),
// numbers its cells, makes them (makeColumnCells), joins the points of the
// block that stand at one place as one corner, and closes its ranges.
// Returns 0, or the refusal of createCell at which the building stopped.
int buildColumnBlocks(const std::function<bool(GridBlock& b, int number)>& count, const ColumnCellMaking& how);

// Makes the cells of the block's columns in the numbering order, each taking
// over the west, south and bottom faces of the cells made before it; side
// neighbours only inside the block (block joins link the rest later). Returns
// CellMade, or the refusal of createCell (a capacity of F 65, the message
// already in "zidido") at which the block stops.
int makeColumnCells(const GridBlock& b, const ColumnCellMaking& how);
