#pragma once
// Arrays over the bed columns: NB = (ni + 3)(nj + 3) entries, bed columns
// numbered from 1; per-size forms are [size][bed column] with rows 0..nsed,
// per-layer forms [layer][...] with layers 0..F 134.

extern int* Bcell;        // bottom cell of a bed column
extern int* Bcell_old;
extern int* SlideNo;
extern int* Bnocells;     // number of cells of a bed column
extern int* Bnocells_old;
extern int* Bkooi;        // grid indexes of a bed column
extern int* Bkooj;
extern int* BlayerTop;    // number of the top bed layer

extern double* ColumnDepth;
extern double* ColumnDepth_old;
extern double* Bedmove;
extern double* Barea;
extern double* Blevel;     // only with F 36 = 50 or F 271 above 0
extern double* F371Level;  // lowest allowed water level, -1000: none; only with F 371 above 0

// [layer][bed column]: only with F 255 above 1, F 37 = 3 or F 236 above 0.
extern double** Bsolidfraction;
// [size][bed column]: only with F 37 = 3.
extern double** Bupflux;
extern double** Bbedchange;
// [layer][entry][bed column]: entry 0 the layer thickness, entries 1..nsed
// the size fractions.
extern double*** BSedDistrib;
// Vegetation profiles [bed column][time step][row][level] (F 201 gives the
// time steps, rows - 1 and levels); only with F 115 above 0.
extern double**** Bveg;
// Bed shear stress over the structured grid [i][j]; only with F 499 or F 189
// above 0.
extern double** BedShear;
