#pragma once
// Free-surface and water-level services used by the run sequence.

int Groundwater();
int computeBackwaterLevels();

// Pond removal for the grid generators (F 394): markWetFaces flags the sides
// between grid columns that are wet on either side (F 394 above 1000);
// removePonds takes the cells out of wet columns that no wet path joins to a
// discharge group.
void markWetFaces();
void removePonds();

// The free-surface steps the water-flow drivers call. Until they land each
// names itself once in "zidido" and leaves the water levels as they are.
void surface();                        // the free-surface computation of F 36 (0, 2 to 10, 21, 30)
void surface_tfs(int flag, int block); // the surface tracking algorithm (F 36 1, 11 to 19)
void computeColumnLevelChanges();      // F 36 50: the level change of every column
void averageCornerLevels();            // F 36 50: grid-point levels from the columns
void adjustSurfacePressure();          // the surface pressure down every column (F 128)
