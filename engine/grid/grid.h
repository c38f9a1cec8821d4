#pragma once
// Grid services used by the run sequence.
#include "engine/grid/grid_editor_ops.h"  // writeKoordinaNew and the editor's operations

// Builds the unstructured grid from the block table (unstructure.h): 1 on
// success, 0 when the second generator ran, a negative code on failure.
int Unstructure();
int readKoosurf();     // blocks from "koosurf"
// "stlfile.stl" to "geodata.sl" and "vegdata.sl": 0, StlOutOfMemory, or
// StlFileError when a file cannot be opened (the status text names it; the run
// sequence then ends the process with -4).
int readStlFile();
constexpr int StlOutOfMemory = -1;
constexpr int StlFileError = -4;
// Bed levels of the blocks that take their bed from the geodata points,
// reading the points first when none are loaded: 0, or the reader's negative
// code when it could not read them (no level is changed then).
int interpolateBed();
// Gives the points of coarser blocks that lie strictly inside the plan box of
// a fine block (level above 0, with bed columns) the bed level and the layer
// 1 of koominLevel of the fine block's column whose bottom cell centre is
// nearest (within 1000 m), when that centre lies closer than twice the sum of
// Cidist and Cjdist of the point's own bottom cell. Needs the cell metrics.
void matchBlockBedLevels();
// Reads the geodata points (GeodataX/Y/Z, NoGeodata) from "geodata" or its
// alternatives, logging to "zidido.bed": 0 when read, or one of the codes
// below (NoGeodata is 0 then, and StatusText says what went wrong).
int readGeodata();
constexpr int GeodataLogFailure = -1;   // "zidido.bed" cannot be created
constexpr int GeodataNoFile = -2;       // no input file, or it cannot be opened again
constexpr int GeodataRasterError = -5;  // "rastbed" unreadable, or too large for G 1 (run sequence: exit -1)
constexpr int GeodataOutOfMemory = -6;  // the point arrays cannot be obtained
constexpr int GeodataBadNumber = -7;    // a number of the file is not finite (run sequence: exit -1)
constexpr int GeodataOffTheGrid = -8;   // no grid point has a geodata point within a few grid spacings
// The file the geodata points were last read from ("geodata" or an alternative).
const char* geodataFileName();

// Fills the parent columns `Bparent` of the bed columns of nested and refined
// blocks (and the nearest finer points of the coarser grid points).
void mapNestedBedCells();
void findParentCells(); // parent cells of the cells of nested and refined blocks
// The water level of the grid points of nested blocks from their parents.
void nestedSurfaceFromParent();

// Steps of the grid generation that F 64, F 137 and F 488 choose in place of
// the depth-law columns. Each builds the cells of every block and returns 0,
// or a negative code when it had to stop (unstructure.h).
int Unstructure2();                 // F 488 above 0: the second generator
int buildMultiNeighbourColumns();   // F 137 above 0
int buildFixedLevelColumns();       // F 64 = 0, 1, 30, 31
int buildSurfaceHungColumns();      // F 64 = 2, 5, 6, 32, 35, 36
int buildBedStackedColumns();       // F 64 = 3, 4, 33
int buildStepPointColumns();        // F 64 = 7, 37
int buildSteppedColumns();          // F 64 = 9
int buildCornerFractionColumns();   // F 64 = 10, 12
int buildPointStackColumns();       // F 64 = 14, 15

// Steps of the grid generation that options add.
// F 130: a block of level 2 over the refined region, built once (a table that
// already ends with it gets that record rebuilt in place). 0, or
// GridBlocksOutside with a line in "zidido" when the region with its ring, the
// new block or its connections do not fit; nothing is written then.
int addRefinedBlock();
// A coarse point on the outer line of the refined block's ring and the points
// of the block that lie on it are one point of the river bed. After a bed
// change each of them has moved with the columns of its own block only;
// shareRefinedRingBed gives them all the mean of their levels weighted by the
// plan area each stands for (a quarter of each column around it that
// columnReplacedByRefinedBlock does not leave out), which keeps the bed
// volume of the grid and the level the next grid copies to the block.
void shareRefinedRingBed();
// Column (i, j) of block b is not part of the river bed: a coarse column of
// block 1 that the refined block replaces (its region and ring), or a masked
// column of the refined block (folded along the ring or overlapping it).
bool columnReplacedByRefinedBlock(int b, int i, int j);
// The water-edge options (F 102), engine/grid/water_edge.cpp: every rule takes
// the edge depth from waterEdgeDepth (F 102 with F 94); prepareWaterEdge
// (F 533) returns it too; the placement is chosen by F 493; F 390 snaps the
// discharge lines.
double waterEdgeDepth();
double prepareWaterEdge();
void placeWaterEdgePoints0();
void placeWaterEdgePoints1();
void placeWaterEdgePoints2();
void placeWaterEdgePoints3();
void placeWaterEdgePoints4();
void placeWaterEdgePoints5();
void placeWaterEdgePoints6();
void snapDischargeLines();
// The soil block beside `block` (F 236, F 262), engine/grid/soil_blocks.h: 0
// when built, SoilBlockRefused when record block + 1 is another block, minus
// the largest count when it did not fit.
int buildSoilBlock(int block);
int buildSoilBlock2(int block);
// The two-dimensional column block (F 68 = 1 or above 2; F 311 = 1), appended
// after the 3-D cells as one cell per wet column of every block (add2DBlock)
// or per column of block 1 (add2DBlockAlt, which also writes the new cell into
// the column's bottom-cell slot zval[i][j][0]). 0 when built; a negative code
// when it did not fit, nothing of it written: GridBlocksOutside for a full
// block table, otherwise the capacity code of reportUnstructuredCapacity.
int add2DBlock();
int add2DBlockAlt();

// The F 395 grid repair of the water-flow driver: lowers the bottom corners
// of the bed cell with the largest residual and recomputes the metrics.
void ModifyGrid();
