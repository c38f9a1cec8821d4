#pragma once
#include <vector>

#include "engine/solver/parallel/chunks.h"
// Friction and correction sources of the equations that the solver folder
// defines; the flow's source terms (engine/flow/source_terms.h) call them.

// The friction of bed forms on U, V and W (friction_sources.cpp): every
// column of block 1 (from its bottom cell, whatever the solver range) with
// n cells, water depth h (twice its summed Ckdist) and top-cell horizontal
// speed U gets in every cell Cap += (U / n) x 9810 / 26^2 x k_s^0.333 / n,
// with k_s = 1.1 D (1 - exp(-25 D / (7.3 h))) from the bed-form height D of
// the column (BbedformHeight). Nothing for other equations.
void addBedformFriction();
// The sink of the cells within the roughness height k_s (Croughness of the
// bottom cell) of each column that starts in first..last, for U and V: with
// U_ref the horizontal speed of the first cell whose centre lies above k_s
// (0 when none does) and z a cell's centre height above the bed, every cell
// with z <= k_s gets Cap += max(0, 1000 (U - z / k_s U_ref)) Cvol F 189
// value 2. The top cell of a column takes no part. Nothing for W and the
// other equations.
void addRoughnessHeightSink(int first, int last);
// Epsilon from k over the cell range for the F 328 driver, with C = F 527:
// F 24 = 18 C k^2 / CnutH; 19 C k^1.5 / Bdepth of the cell's column (its
// depth up to the first reversed U, computed here from the present
// velocities); 20 C k^1.5 / the water depth of the cell's column
// (ColumnDepth). Any other F 24, or 19 and 20 without the bed columns, ends
// the process with -8 after "Error in combination of F 24 and F 328 in
// control file" in "zidido".
void computeEpsilonFromK();
void computeReversalDepths();
// 5 CnutV 0.0005 / Ckdist of the cell: its vertical viscosity scaled by its
// half height; 0 for a cell without height or outside the grid.
double scaleByHalfHeight(int cell);
// The deferred correction of the limiter schemes (scheme code 10..19 of the
// current Equation; deferred_correction.cpp): for each face of
// firstSurface..lastSurface with both cells, with the flux F (for the
// concentration, less 1000 x fall velocity x FvecZ on faces with side code
// 6), the upwind cell C, the cell U beyond it (FfarCell1 or FfarCell2) and
// the downwind cell D, r = (phi_D - phi_C) / (phi_C - phi_U + 1e-30) and
// x = 0.5 F psi(r) (phi_C - phi_U) moves from the source of Fcell1 to that of
// Fcell2. phi is U, V, W, k, epsilon or Cconc[SizeNumber]; the source Csource,
// or Csourcem[SizeNumber] for the concentration of several sizes. Faces
// without a far-upwind cell and equations 4 and 8 upward get nothing; a code
// without a limiter adds nothing and is named once per run in "zidido".
// In the chunks of F 206 where that is more than one and no region runs.
void addDeferredCorrection(int firstSurface, int lastSurface);

// The same correction within a caller's parallel region of `chunks` threads:
// prepared outside the region for the current equation (false, having done
// nothing, where the equation takes no correction or no region form
// applies: addDeferredCorrection then does it after the region), then each
// face chunk's corrections (chunks 1..chunks of firstSurface..lastSurface),
// a barrier, and each cell chunk's sums (of the cells the faces touch). A
// cell adds its faces' corrections in ascending face order: the bits of the
// face loop for any chunk count. The source may change between the two
// passes (the discharge terms), the variable and the fluxes not. `part`
// takes one part of the chunk: a face writes only its own correction, a cell
// only its own source.
bool prepareDeferredCorrectionInRegion(int firstSurface, int lastSurface, int chunks);
void deferredCorrectionFacesOfChunk(int chunk, ChunkPart part = {});
void deferredCorrectionCellsOfChunk(int chunk, ChunkPart part = {});

// Per bed cell (index 1..NoBedCells; 0 unused) the water depth of its
// column up to the first cell whose U runs against the U of the column's
// bottom cell: twice the summed Ckdist of the cells below that one, or of the
// whole column when U never turns. Filled by computeReversalDepths.
extern std::vector<double> Bdepth;
