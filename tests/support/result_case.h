#pragma once
#include "engine/grid/unstructured_grid.h"  // saveFineGridCounts
// A state to write result files from and to read them back into: the grid the
// grid generator makes from two box-shaped blocks, with its bed columns
// numbered and its metrics computed, a made-up analytic flow field (the flow
// solver is not needed) and bed values that differ from cell to cell and from
// bed column to bed column.
//
// The restart reader generates the grid again from the levels of the bed
// restart file, so the cells it reads into are numbered as the generator
// numbers them and their centres are the generator's. A test therefore keeps
// what was written (captureWrittenResult) by cell, face, bed-column and grid
// point number and compares the fresh state with that.
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/box_grid.h"

// The depth the written state records on the bed restart file. The result
// grid is generated with it, as the restart reader generates its grid with
// the depth it reads, so that both get the same layers per column.
constexpr double ResultMaxDepth = 3.0000000000000004;

// Two blocks of 4 x 3 and 3 x 2 columns (18 bed columns) on box-grid point
// lines (G 1 = 6 x 8, znumber = 4), bed 10 m and water 13 m.
//
// makeResultGrid: the box grid's own cells (tests may use its cell
// numbering). makeGeneratedResultGrid: the cells the grid generator
// (`Unstructure`) makes from the same blocks after `beforeGeneration` (which
// may move the levels), with the depth ResultMaxDepth, as a restart
// regenerates them; how many cells, faces and points there are is the
// generator's choice, so tests read the counts from the grid.
//
// Both reset the engine state; unless `fresh`, they compute the metrics and
// number the bed columns (`metric`, `BedMake`); a fresh grid is what a run
// holds before the restart reader regenerates it. "zidido" is emptied when
// the grid is ready. Throws when the grid cannot be made.
std::unique_ptr<BoxGrid> makeResultGrid(bool fresh = false);
std::unique_ptr<BoxGrid> makeGeneratedResultGrid(bool fresh = false, const std::function<void()>& beforeGeneration = {});

// The values of cell c (u, v, w, k, epsilon, p) from its centre.
struct CellFlow {
    double u, v, w, k, epsilon, p;
};
CellFlow analyticFlow(int c);
double analyticFlux(int face);

// Bed values of bed column b: roughness, bottom-cell roughness, bed-form
// height and entry s of layer `layer` (s = 0 the thickness, else a fraction);
// all exact to six decimals, as the bed restart file prints them.
double analyticBedRoughness(int b);
double analyticCellRoughness(int b);
double analyticBedformHeight(int b);
double analyticLayer(int layer, int s, int b);
// Plan values of grid point (i, j): the non-erodible level and the
// accumulated bed change, exact to six decimals.
double analyticNonErodible(int i, int j);
double analyticBedChange(int i, int j);

// Fills the flow field, the fluxes, the bed columns (every layer 0..F 134)
// and the plan values of every grid point with the values above, and sets
// the time, iteration, residuals and depth that the files' headers show.
void fillAnalyticState();

// What the engine state held when the files were written, by number.
struct WrittenResult {
    int cells = 0, faces = 0, points = 0, bedCells = 0;
    double maxDepth = 0;
    std::vector<CellFlow> flow;                // by cell number (entry 0 unused)
    std::vector<double> centreX, centreY, centreZ;  // the cell centres, by cell number
    std::vector<double> flux;                  // by face number
    struct BedColumn {
        int bottomCell;
        double roughness, cellRoughness, bedformHeight;
        std::vector<std::vector<double>> layers;  // [layer 0..F 134][s 0..F 79 value 2]
    };
    std::vector<BedColumn> bed;  // by bed-column number
    struct Point {
        int i, j;
        double bed, water, nonErodible, bedChange;
    };
    std::vector<Point> gridPoints;  // every grid point of the blocks
};
WrittenResult captureWrittenResult();
