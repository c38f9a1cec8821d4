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
// Discharge group of a cell with a listed face: +g for an inflow group g, -g
// for another kind of group, 0 otherwise.
extern int* CdischargeGroup;
// Two further integer tables per cell; their use belongs to the grid code.
extern int* CellIntTable1;
extern int* CellIntTable2;
// A further integer table per cell for nested-block listings (F 65 value 4
// above 1 only); its use belongs to the grid code.
extern int* F65CellTable;
extern int* Cparent;    // only with F 65 value 4 above 1
// 0 ordinary cell, 1 cell of the two-dimensional block or of a multigrid
// level, 2 cell of a nested block.
extern int* C2Dcell;
extern int* Cdeadend;
extern int* Ctrekant;
// For F 114 = 20: the side neighbour of a column's bottom cell, for the cells
// above it that have no neighbour on that side.
extern int* CcellsBottom;
extern int* CcelleBottom;
extern int* CcellnBottom;
extern int* CcellwBottom;
// Multi-neighbour lists (F 137 above 0): the number of listed neighbours per
// side, and the listed cells [cell][0..znumber-1].
extern int* CmultiCountE;
extern int* CmultiCountW;
extern int* CmultiCountN;
extern int* CmultiCountS;
extern int** CmultiCellE;
extern int** CmultiCellW;
extern int** CmultiCellN;
extern int** CmultiCellS;
extern int* Cbedcell;   // bed column of a cell

// Extent vectors of a cell in i (east minus west face centre), j (north minus
// south) and k (top minus bottom).
extern double* Cdxdi;
extern double* Cdydi;
extern double* Cdzdi;
extern double* Cdxdj;
extern double* Cdydj;
extern double* Cdzdj;
extern double* Cdxdk;
extern double* Cdydk;
extern double* Cdzdk;
extern double* Cidist;  // half sizes of a cell in i, j and k
extern double* Cjdist;
extern double* Ckdist;
extern double* Cx;      // cell centre
extern double* Cy;
extern double* Cz;
extern double* Cvol;
extern double* Careax;
extern double* Careay;
extern double* Careaz;
extern double* Croughness;
extern double* Cporosity;  // only with F 115 above 0
// Vertical positions of the previous grid for the solution transfer: centre
// levels (F 147 value 2 = 0) or half heights (F 147 value 2 = 2).
extern double* Cz_old;
extern double* Ckdist_old;

// Multigrid links per cell: [cell][0..4] (or [cell][0..1] with F 152 = 2);
// only with F 152 or F 168 above 0.
extern int** CoarseCells;
// The two faces that join a pair of cells across a block interface:
// [pair][0..1], F 65 value 5 pairs.
extern int** SurfacePairs;

// The listed boundary cells of nested blocks, F 65 value 4 entries each (F 65
// value 4 above 0): four donor cells, the reserved value kept in the grid
// files, the face on the block edge, the cell, its block, the unit directions
// to the donors [entry][donor][x, y, z], the donor weights and the flux
// through the face.
extern int** ListedDonor;
extern int* ListedReserved;
extern int* ListedFace;
extern int* ListedCell;
extern int* ListedBlock;
extern double*** ListedDirection;
extern double** ListedWeight;
extern double* ListedFlux;

// Per face: the two cells (Fcell1 on the e, n or t side of the face), the
// cells beyond them, the side code seen from each cell and the four corner
// points.
extern int* Fcell1;
extern int* Fcell2;
extern int* FfarCell1;
extern int* FfarCell2;
extern int* Ftype1;
extern int* Ftype2;
extern int* Fpoint1;
extern int* Fpoint2;
extern int* Fpoint3;
extern int* Fpoint4;
// Boundary class: 1 interior, -1 wall, 0 boundary without wall law, 2 side
// face above a lower neighbouring column.
extern int* FaceKind;
extern int* FaceSign;         // +1 when Ftype2 is s, w or b, else -1
extern int* Fflagflow;        // 1 for a face listed by a discharge group
extern int* FaceMultiLinked;  // 1 for a face joined to several cells (F 137)
extern double* Farea;
extern double* Fdist1;
extern double* Fdist2;
extern double* Fheight;       // mean height of a side face, 0 for b and t faces
extern double* FvecX;         // area vector
extern double* FvecY;
extern double* FvecZ;
extern double* FnormX;        // unit normal
extern double* FnormY;
extern double* FnormZ;

// Per point.
extern double* PointX;
extern double* PointY;
extern double* PointZ;
