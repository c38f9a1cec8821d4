#pragma once
// Arrays over the structured grid: indices [i][j] (or [i][j][k]) with
// i = 0..ni+1, j = 0..nj+1 (ni, nj, znumber from G 1). Made by
// allocateStructuredArrays, except `ant`, `antlin` and `cellijk`, which come
// with the unstructured arrays.

extern double** xval;           // x of grid point (i, j)
extern double** yval;           // y of grid point (i, j)
// Levels of the grid lines at grid point (i, j): layer 1 the bed, 2..znumber-1
// the grid levels between, znumber the water level, znumber+1 a copy of it;
// layer 0 holds, as a real number, the bottom cell of column (i, j) (0: none).
extern double*** zval;
// [layer][i][j]: bed and surface planes of the grid; layers 0..7 when F 236 or
// F 404 is set, else 0..4.
extern double*** koominLevel;
extern double** ColumnArea;     // horizontal area of column (i, j)
extern int** pointbed;          // bed column of column (i, j), 0: none
extern int** OutblockMask;      // 1 where a G 13 region takes column (i, j) out
extern int** bottomcell;        // only with F 488 above 0
extern int** oldbottomcell;
extern int** ant;               // number of cells of column (i, j)
extern int** antlin;            // number of grid levels at grid point (i, j)
// Cells of column (i, j) by level: [i][j][level], level 0..max(znumber, F 168)+1.
extern int*** cellijk;
