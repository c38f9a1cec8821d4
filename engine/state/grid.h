#pragma once
// Sizes of the grid in memory.

extern int NoCells;
extern int NoSurfaces;
extern int NoPoints;
extern int NoBlocks;
extern int NoBedCells;
extern int NoConnections;
extern int NoListedCells;
extern int NoGeodata;
extern double MaxDepth;
