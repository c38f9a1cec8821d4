#pragma once
// A small engine state for the tests of the grid kernels: structured tables of
// a chosen size and unstructured arrays of chosen capacities, levels and plan
// positions set point by point, plan maps of level and cell counts drawn as
// text, and blocks built cell by cell through createCell / createCellAt in the
// sweep a grid generator makes.
//
// Maps are drawn as a plan, north up: the first string is the highest j, and
// character c of a string is i = i0 + c. Digits are counts; '.' stands for 0.
#include <string>
#include <vector>

#include "engine/state/blocks.h"

struct KernelGridSize {
    int ni = 8;          // G 1: grid lines in i and j, vertical levels
    int nj = 8;
    int znumber = 6;
    int cells = 400;     // F 65: cells, faces, points, listed cells, face pairs
    int faces = 1600;
    int points = 1200;
    int listed = 20;
    int pairs = 100;
    int f64 = 11;        // F 64 at allocation: 9 makes the step tables, 14 and 15 pointijk
    int f488 = 0;        // above 0: the second generator's tables are made too
};

class KernelGrid {
public:
    // Resets the engine state, sets the sizes and allocates the structured and
    // unstructured arrays; every point gets bed 0 and water level 0. Throws
    // std::runtime_error when the arrays cannot be made. Run inside a CaseDir
    // ("zidido" is written there and emptied at the end).
    explicit KernelGrid(const KernelGridSize& size = {});

    // Plan position of the points of a block: line ifirst-1 at x0, jfirst-1 at
    // y0, spacing dx and dy.
    static void placeBlock(const GridBlock& block, double x0, double y0, double dx, double dy);
    // Bed and water level of grid point (i, j); the levels between stay as
    // they were.
    static void setLevels(int i, int j, double bed, double water);
    // Water level 10 and the bed `depth` below it.
    static void setDepth(int i, int j, double depth);
    static double depth(int i, int j);

    // Text maps of antlin (points) and ant (columns); see the file comment.
    static void drawPointLevels(int i0, int j0, const std::vector<std::string>& rows);
    static void drawColumnCells(int i0, int j0, const std::vector<std::string>& rows);
    static std::vector<std::string> pointLevels(int i0, int j0, int width, int height);
    static std::vector<std::string> columnCells(int i0, int j0, int width, int height);

    // Builds the cells of `block` (appended to the block table): every column
    // gets `cellsPerColumn` cells in equal slices between the bed and the water
    // level of its corner points, numbered after NoCells, consecutively up each
    // column, columns i outer and j inner. The cells are made in that order
    // through createCell (or createCellAt(n, i, j, k)), each taking over the
    // west, south and bottom faces of the cells made before it. Fills the
    // block's cell, face and point ranges, cellijk, zval[i][j][0], ant and the
    // intermediate zval levels. Returns the block number; throws
    // std::runtime_error when a cell is refused.
    static int buildBlock(GridBlock block, int cellsPerColumn, bool atLevel = false);
    // The cell at `level` (1 = bed cell) of column (i, j), 0 when none.
    static int cellAt(int i, int j, int level);

    // A block record with the given ranges, an ordinary shown block.
    static GridBlock block(int ifirst, int ilast, int jfirst, int jlast);
    // The same as a box block (bedFromGeodata 0): `nLevels` layers filling
    // `thickness` below `topLevel`.
    static GridBlock boxBlock(int ifirst, int ilast, int jfirst, int jlast, int nLevels, double thickness,
                              double topLevel);
    // The G 3 levels: entries 1..levels.size() (entry 0 repeats entry 1).
    static void setG3(const std::vector<double>& levels);

    // Lines of "zidido" that contain `text`.
    static int logCount(const std::string& text);
};
