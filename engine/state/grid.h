#pragma once
// Sizes of the grid in memory.

extern int NoCells;
// Cells of the grid before two-dimensional and multigrid cells are appended;
// the grid and restart files are written up to it.
extern int NoCellsWritten;
extern int NoSurfaces;
extern int NoPoints;
extern int NoBlocks;
extern int NoBedCells;
extern int NoConnections;
extern int NoListedCells;
extern int NoGeodata;
extern double MaxDepth;
