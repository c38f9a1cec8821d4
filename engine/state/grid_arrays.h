#pragma once
// Arrays of the unstructured grid: per cell (MaxCeller entries), per face
// (MaxFlater) and per point (MaxPoints). Cells, faces and points are numbered
// from 1; entry 0 means "none".

// The faces and neighbour cells of a cell per side (e, w, s, n, t, b).
extern int* Csurfe;
extern int* Csurfw;
extern int* Csurfs;
extern int* Csurfn;
extern int* Csurft;
extern int* Csurfb;
extern int* Ccelle;
extern int* Ccellw;
extern int* Ccells;
extern int* Ccelln;
extern int* Ccellt;
extern int* Ccellb;
// Corner points 1..4 at the bottom of a cell, 5..8 above them.
extern int* Cpoint1;
extern int* Cpoint2;
extern int* Cpoint3;
extern int* Cpoint4;
extern int* Cpoint5;
extern int* Cpoint6;
extern int* Cpoint7;
extern int* Cpoint8;
extern int* Cparent;    // only with F 65 value 4 above 1
extern int* Cdeadend;
extern int* Ctrekant;
extern int* Cbedcell;   // bed column of a cell

extern double* Cdzdk;
extern double* Cidist;  // half sizes of a cell in i, j and k
extern double* Cjdist;
extern double* Ckdist;
extern double* Cz;      // level of the cell centre
extern double* Cvol;
extern double* Careax;
extern double* Careay;
extern double* Careaz;
extern double* Croughness;
extern double* Cporosity;  // only with F 115 above 0

// Multigrid links per cell: [cell][0..4] (or [cell][0..1] with F 152 = 2);
// only with F 152 or F 168 above 0.
extern int** CoarseCells;
// The two faces that join a pair of cells across a block interface:
// [pair][0..1], F 65 value 5 pairs.
extern int** SurfacePairs;

// Per face: the two cells (Fcell1 on the e, n or t side of the face), the
// cells beyond them, and the side code seen from each cell.
extern int* Fcell1;
extern int* Fcell2;
extern int* FfarCell1;
extern int* FfarCell2;
extern int* Ftype1;
extern int* Ftype2;
extern double* Farea;
extern double* Fdist1;
extern double* Fdist2;
extern double* FvecX;
extern double* FvecY;
extern double* FvecZ;

// Per point.
extern double* PointX;
extern double* PointY;
extern double* PointZ;
