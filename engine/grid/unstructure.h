#pragma once
// The grid generator `Unstructure` (declared in grid.h): turns the block
// table, the plan coordinates xval, yval and the levels zval into the
// unstructured grid of unstructured_grid.h.
//
// A generation runs the frame (timing, the second generator of F 488, the
// array allocation, pause point 1, the reset, the depth check, the column
// areas, the soil and refined blocks), then the layering algorithm that F 137
// or F 64 chooses, then the common post-processing (bottom-neighbour tables,
// listed boundary cells, block joins, bed-column numbering, water-edge
// options, soil block, saved fine-grid counts, two-dimensional block, dead-end
// flags, monitoring cells, bed statistics, pause point 2, the final checks and
// messages). It runs at the start of a case and after every change of the
// water surface or the bed; callers run `metric` and `BedMake` after it.
//
// Results of Unstructure: GridGenerated; GridFromSecondGenerator when F 488
// chose the second generator; a negative code when the generation failed.
// A failed generation leaves a partly built grid that nothing may compute on:
// "zidido" says why, the status line too, ErrorBreak becomes 1 and
// gridGenerationFailed() is true until the next generation starts. Callers
// end their job on a negative result.
//
// Process ends: a block reaching the last j line of G 1 (-44, after the grid
// is built), a grid split found with the debug letter D in F 1 (-77), a soil
// block that does not fit (-1), a "zidido" that cannot be opened (-3). A soil
// block whose record is already another block fails the generation with
// GridBlocksOutside.

constexpr int GridGenerated = 1;
constexpr int GridFromSecondGenerator = 0;
// Failures. Besides these, a capacity of F 65 running out gives minus the
// largest of NoCells, NoSurfaces and NoPoints, a full list of the boundary
// cells of nested blocks -46 (ListedCellsFull) and a full table of block-join
// face pairs -47 (SurfacePairTableFull).
constexpr int GridArraysMissing = -1;     // the arrays could not be allocated
constexpr int GridGenerationHalted = -61; // PauseFlag 30, or absurd levels found by the F 369 check
constexpr int GridBlocksOutside = -62;    // a block does not fit the structured arrays of G 1

// True while the last generation failed.
bool gridGenerationFailed();
// Forgets a failed generation (a new case starts without one).
void clearGridGenerationFailure();

// The layering algorithms, one entry per family of F 64 values, and the two
// paths that replace them. Each builds the cells of every block (auxKind not
// 1) in block order on the arrays the driver cleared and returns 0, or a
// negative code when it had to stop (a capacity of F 65: the result of the
// refused createCell). The table starts with the engine's algorithms; tests
// may replace entries.
using GridLayering = int (*)();
struct GridAlgorithms {
    GridLayering depthLaw;         // F 64 = 8, 11, 13, 38 and above 99
    GridLayering fixedLevel;       // 0, 1, 30, 31
    GridLayering surfaceHung;      // 2, 5, 6, 32, 35, 36
    GridLayering bedStacked;       // 3, 4, 33
    GridLayering stepPoints;       // 7, 37
    GridLayering steppedColumns;   // 9
    GridLayering cornerFraction;   // 10, 12
    GridLayering pointStacks;      // 14, 15
    GridLayering multiNeighbour;   // F 137 above 0, whatever F 64 is
    GridLayering secondGenerator;  // F 488 above 0: replaces the whole generation
};
GridAlgorithms& gridAlgorithms();

// The layering that F 137 and F 64 choose; nullptr for the F 64 values that
// make no cells (16 to 29, 34, 39 to 99, negative values).
GridLayering chooseGridLayering();

// The capacity test after a cell: NoPoints >= MaxPoints - 1, NoSurfaces >=
// MaxFlater - 1 or NoCells >= MaxCeller - 1.
bool unstructuredCapacityReached();
// The water-edge options of F 102 on a generated grid (F 493 placement, F 533
// preparation, F 235 cell pairs, F 390 discharge lines).
void applyWaterEdgeOptions();

// The F 65 overflow: when "zidido" can be opened, writes the koosurf files
// and "control.new" and tells the user in "zidido" how to go on (after the
// capacity lines, which it writes first unless `countsReported`); otherwise
// only the status line says that "zidido" cannot be opened. Returns minus the
// largest of NoCells, NoSurfaces and NoPoints (at least 1).
int handleCapacityOverflow(bool countsReported);

// Steps of the post-processing, each on the grid as the layering left it.

// F 114 = 20: for every cell above a bed cell and each side n, s, w, e on
// which it has no neighbour, the neighbour on that side of its column's bottom
// cell (CcellsBottom, CcelleBottom, CcellnBottom, CcellwBottom).
void fillBottomNeighbourTables();

// Numbers the bed columns: every column of the blocks with bed columns, dry
// ones too, block by block, i outer and j inner, into pointbed, Bkooi and
// Bkooj, with the column's bottom cell getting its number in Cbedcell. False
// (with a line in "zidido") when the blocks have more columns than the
// bed-column arrays hold.
bool numberBedColumns();

// Every cell of every column gets the bed column of pointbed in Cbedcell;
// Cbedcell[0], Bkooi[0] and Bkooj[0] become 0.
void linkCellsToBedColumns();

// The dead-end flags: 21 passes over the cells in ascending order; a cell
// whose neighbours (s, n, e, w, t, b) include no open cell, or exactly one
// while it belongs to no discharge group, gets Cdeadend 1. A flag counts at
// once for the cells after it in the same pass.
void flagDeadEndCells();

// The cells of the monitoring items of the timei output requests that name a
// grid column (valueCopy = i above 0, second = j): from the column's bottom
// cell, index + 1 cells up through Ccellt, stopping at the top cell.
void findMonitoringCells();

// One sample of the F 358 bed statistics over its i and j window: depth, bed
// level, bed deviation from the initial bed and the K factor of each column
// (the sum of |vertical mass flux / FvecZ| over the sum of horizontal speeds
// of the column's cells below its top cell; a column without speed adds 0).
void sampleBedStatistics();
