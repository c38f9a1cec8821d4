#pragma once
// Grid services used by the run sequence.

int Unstructure();     // builds the unstructured grid from the block table
int readKoosurf();     // blocks from "koosurf"
int readStlFile();     // "stlfile.stl" to geodata
int interpolateBed();  // bed levels from the geodata points
// Reads the geodata points (GeodataX/Y/Z, NoGeodata) from "geodata" or its
// alternatives; 0 when read, a negative code when nothing could be read.
int readGeodata();
void writeKoordinaNew();  // "koordina.new": one line per grid point

// Fills the parent columns `Bparent` of the bed columns of nested and refined
// blocks (and the nearest finer points of the coarser grid points).
void mapNestedBedCells();
void findParentCells(); // parent cells of the cells of nested and refined blocks
