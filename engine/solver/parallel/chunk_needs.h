#pragma once
// Which chunks of a team's first step an assembly's later steps read, so that
// a chunk can wait for those chunks (chunk_progress.h) instead of the whole
// team. The first step is the cell-chunk step that writes each column's eddy
// viscosity (the chunk that holds the column's bottom cell writes the whole
// column, also beyond its range) and clears its own cells' coefficients,
// together with the face-chunk step that forms the face fluxes, where there
// is one; or the face-chunk step that forms the fluxes and coefficients of
// the faces.
#include <vector>

#include "engine/solver/parallel/chunks.h"

// Ranges of chunk numbers, index 1..chunks (element 0 unused; a range with
// first > last is empty):
// - faceCells[j]: the cell chunks whose viscosity and clearing the faces of
//   face chunk j read and overwrite (both cells of every face);
// - faceFluxes[j]: the face chunks whose fluxes the faces of face chunk j
//   read (their own and every other face of their cells);
// - cellTerms[k]: the cell chunks whose viscosity the cell terms of cell
//   chunk k read (its cells, the cells below and above them in their columns,
//   and their side neighbours);
// - cellFaces[k]: the face chunks that hold a face of a cell of cell chunk k
//   (whose fluxes and coefficients a sum over the cell's faces reads).
struct ChunkNeeds {
    std::vector<IndexRange> faceCells, faceFluxes, cellTerms, cellFaces;
};

// The needs of cells first..last and faces firstSurface..lastSurface in
// `chunks` chunks each on the current grid. Kept for the grid and the ranges
// it was formed for (forming it reads every face and cell once). Called on
// one thread, outside a parallel region.
const ChunkNeeds& chunkNeeds(int first, int last, int firstSurface, int lastSurface, int chunks);
