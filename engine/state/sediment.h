#pragma once
// Sediment state per grain size and cell.

// Suspended concentration per size and cell: [size][cell], rows 0..nsed
// (row 0 belongs to no size), and its copy of the previous step (transient
// case only).
extern double** Cconc;
extern double** Cconc_old;
// Further scalars per cell: [component][cell], F 50 rows (F 50 above 0).
extern double** Ccomp;
// Sand-slide state per cell (F 236 or F 248 above 0).
extern int* CslideState;
extern double* CslideRatio;
