#pragma once
// The block table: which part of the shared (i, j) index space belongs to
// which block, what kind of block it is, and which ranges of the unstructured
// cells, faces, points and bed columns it owns.
//
// Blocks are numbered from 1; blocks 1..NoBlocks (grid.h) are in use. Record 0
// is not a block and no block loop visits it: once the flow is initialised it
// holds the whole grid's cell range 1..NoCells.
//
// Column (i, j) of a block, ifirst <= i <= ilast and jfirst <= j <= jlast, has
// the corner grid points (i-1, j-1), (i, j-1), (i, j), (i-1, j), so a block
// owns the point lines ifirst-1..ilast in i and jfirst-1..jlast in j. Blocks do
// not share point lines.

struct GridBlock {
    int ifirst;          // first column in i; the block's points start at line ifirst-1
    int ilast;           // last column in i (last point line)
    int jfirst;
    int jlast;
    int firstbedcell;    // bed-column range; lastbedcell = firstbedcell-1 when there is none
    int lastbedcell;
    int level;           // nesting level: 0 main grid, 1 nested block, 2 refined block
    int auxKind;         // 0 ordinary 3-D block, 1 two-dimensional column block, 2 multigrid coarse block
    int bedFromGeodata;  // 1: columns run from the bed to the surface; 0: box block (thickness, topLevel)
    int nLevels;         // cells per column of a box block
    int noColumns;       // nonzero: no bed columns; coarse blocks hold their level number
    int sedimentActive;  // 1: the block takes part in the current sediment or block step
    int shown;           // 1: the plot windows draw the block
    int soilBlock;       // 1: the block models the soil (groundwater, sand slides)
    int creationFlag1;   // kept in the grid and restart files only
    int creationFlag2;
    int referenceBlock;  // 1: the G 6 / G 62 reference search looks in this block
    int cellstart;
    int cellend;
    int firstsurface;
    int lastsurface;
    int firstpoint;
    int lastpoint;
    double thickness;    // depth of a box block (m): columns run from topLevel - thickness to topLevel
    double topLevel;     // top (water) level of a box block (m)
};

// Records 0..99: at most 99 blocks.
constexpr int BlockTableSize = 100;
constexpr int MaxBlocks = BlockTableSize - 1;

extern GridBlock Blocks[BlockTableSize];

// The table as the control reader leaves it: every record zero except `shown`,
// which is 1, and no block in use.
void setBlockTableDefaults();

// The defaults of the block table and of the discharge groups, as set before
// the control file is read.
void setGridTableDefaults();
// Back to the program-start condition: the defaults above, the discharge
// group fields that the control reader leaves alone back to zero, and the
// block connections and scalar sources cleared.
void resetGridTables();
