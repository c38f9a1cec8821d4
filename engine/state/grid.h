#pragma once
// Sizes of the grid in memory.

extern int NoCells;
// Counts of the grid before two-dimensional and multigrid records are
// appended, saved by the grid generation; the grid and restart files are
// written up to them.
extern int NoCellsWritten;
extern int NoSurfacesWritten;
extern int NoBlocksWritten;
extern int NoConnectionsWritten;
extern int NoSurfaces;
extern int NoPoints;
extern int NoBlocks;
extern int NoBedCells;
extern int NoConnections;
extern int NoListedCells;
extern int NoGeodata;
extern double MaxDepth;
// The largest water depth of the grid points of the current generation, before
// F 209 replaces it (MaxDepth keeps the largest of all generations).
extern double CurrentMaxDepth;
// The largest nesting level among the blocks, set by every grid generation.
extern int MaxBlockLevel;
// Wall-clock seconds at the start of the current grid generation, and the
// generation time summed over the run (timed with the debug letter P in F 1).
extern double GridStartTime;
extern double GridTime;
// Samples summed into the bed statistics of F 358 so far.
extern int BedStatisticsSamples;

// Joins across block interfaces: the pairs in use in SurfacePairs (numbered
// from 1, at most F65_5 - 1) and their number as the grid generation left it,
// before two-dimensional and multigrid records are appended.
extern int NoSurfacePairs;
extern int NoSurfacePairsWritten;
// The cell and face ranges that the block joins and the solver sweeps cover.
extern int FirstCell;
extern int LastCell;
extern int FirstSurface;
extern int LastSurface;
// The bed columns of the current sediment range (the whole grid 1..NoBedCells,
// one block or the active blocks); 0 until a driver sets them.
extern int FirstBedCell;
extern int LastBedCell;

// The six sides of a cell as the face tables number them (Ftype1, Ftype2).
enum SideCode { SideS = 1, SideE = 2, SideN = 3, SideW = 4, SideB = 5, SideT = 6 };
