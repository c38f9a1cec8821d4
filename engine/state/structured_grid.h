#pragma once
// Arrays over the structured grid: indices [i][j] (or [i][j][k]) with
// i = 0..ni+1, j = 0..nj+1 (ni, nj, znumber from G 1). Made by
// allocateStructuredArrays, except `ant`, `antlin`, `cellijk` and the work
// tables of the grid generators further below, which come with the
// unstructured arrays.

extern double** xval;           // x of grid point (i, j)
extern double** yval;           // y of grid point (i, j)
// Levels of the grid lines at grid point (i, j): layer 1 the bed, 2..znumber-1
// the grid levels between, znumber the water level, znumber+1 a copy of it;
// layer 0 holds, as a real number, the bottom cell of column (i, j) (0: none).
extern double*** zval;
// Control functions of the elliptic smoothing of the grid editor, per grid
// point.
extern double** pcontrol;
extern double** qcontrol;
// [layer][i][j]: bed and surface planes of the grid; layers 0..7 when F 236 or
// F 404 is set, else 0..4.
extern double*** koominLevel;
// The layers koominLevel was made with (valid while it exists).
extern int koominLevelLayers;
// Whether koominLevel holds layer `layer`: the first five are always made;
// the others only when the array was made with them, whatever the options
// say now (they may have changed since).
inline bool koominHasLayer(int layer) {
    return koominLevel && layer >= 0 && (layer < 5 || layer < koominLevelLayers);
}
extern double** ColumnArea;     // horizontal area of column (i, j)
extern double** BedRoughness;   // bed roughness of column (i, j) in metres
extern int** pointbed;          // bed column of column (i, j), 0: none
extern int** OutblockMask;      // 1 where a G 13 region takes column (i, j) out
extern int** bottomcell;        // only with F 488 above 0
extern int** oldbottomcell;
// The nearest grid point (i', j') of the next finer nesting level:
// [i][j][0..1], (0, 0) = none. Only with F 261 above 0 or F 238 above 2.
extern int*** NestChildPoint;
// Smoothing marks of the points of block 1 near dry columns: 1 usable, 0 a
// corner of a dry column, 2 to be smoothed. Only with F 425 above 0.
extern int** PointMark;

// Bed statistics summed over the F 358 window (F 358 above 0): [i][j] with
// i = 0..F 358 value 2 + 1, j = 0..F 358 value 4 + 1.
extern double** DepthSum;
extern double** BedLevelSum;
extern double** BedDeviationSum;
extern double** KFactorSum;

// Least-squares sums of the surface pressure per column, over the samples
// taken by the flow driver (F 143 above 0).
extern double** SurfaceStatSumP;
extern double** SurfaceStatSumNP;
extern int** SurfaceStatCount;
extern int** SurfaceStatSumN;
extern int** SurfaceStatSumN2;

extern int** ant;               // number of cells of column (i, j)
extern int** antlin;            // number of grid levels at grid point (i, j)
// The depth-law level count of grid point (i, j) in the grid before (0: none),
// which the next regeneration keeps near a threshold of the law.
extern int** PreviousLevels;
// The bed level of grid point (i, j) when PreviousLevels was recorded: the
// count is kept only while the bed stays there (a bed change counts anew).
extern double** PreviousBedLevel;
// Cells of column (i, j) by level: [i][j][level], level 0..max(znumber, F 168)+1.
extern int*** cellijk;

// Work tables of the grid generators.
// Point numbers of the stacked points of grid point (i, j) by level:
// [i][j][k], k = 0..znumber+1 (F 64 14 or 15 only).
extern int*** pointijk;
extern int** StepFlag;          // meaning per generator; cleared before each generation
extern int** PointMinCells;     // smallest / largest cell count of the columns
extern int** PointMaxCells;     // that meet at grid point (i, j)
// Steps between neighbouring columns of the stepped grid (F 64 = 9 only).
extern int** CellStepI;
extern int** CellStepJ;
extern int** CellStepMin;
// Wet flags of the sides between columns (i, j)-(i+1, j) and (i, j)-(i, j+1)
// for the strict pond removal (F 394 above 1000 only).
extern int** IFaceWet;
extern int** JFaceWet;
// Tables of the second grid generator (F 488 above 0 only): points of the
// lower layer and total points of each point stack, the first point of each
// stack, layer cells of each column, the first face of each grid line in i
// and j and of each column's horizontal faces, and the top of the lower
// layer. F488IntTable, F488Table1 and F488Table2 are made for it as well; their
// use belongs to that generator.
extern int** LayerLevels;
extern int** LayerCells;
extern int** FirstPointAt;
extern int** FirstFaceI;
extern int** FirstFaceJ;
extern int** FirstFaceK;
extern int** F488IntTable;
extern double** LayerTop;
extern double** F488Table1;
extern double** F488Table2;
