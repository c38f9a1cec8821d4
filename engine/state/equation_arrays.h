#pragma once
// The coefficients of the equation being solved, per cell (MaxCeller entries).

extern double* Cap;       // central coefficient
extern double* Cae;       // neighbour coefficients
extern double* Caw;
extern double* Cas;
extern double* Can;
extern double* Cat;
extern double* Cab;
extern double* Csource;
extern double* Cf;        // the variable of the equation
extern double* CfJacobi;
extern double* CinvCap;   // 1 / Cap over the solved range (serial sweeps)
// Second neighbours, for the second-order schemes (K 6 of equation 1, 3 or 8,
// F 63 = 1, or F 36 from 7 to 10).
extern double* Caee;
extern double* Caww;
extern double* Cass;
extern double* Cann;
extern double* Catt;
extern double* Cabb;

// Multi-neighbour coefficients per side (F 137 above 0): [cell][entry] for
// the listed neighbours, and for the second-order schemes the coefficient of
// the cell beyond each of them.
extern double** CmultiAnbE;
extern double** CmultiAnbW;
extern double** CmultiAnbN;
extern double** CmultiAnbS;
extern double** CmultiAnbbE;
extern double** CmultiAnbbW;
extern double** CmultiAnbbN;
extern double** CmultiAnbbS;

// Per sediment size: [size][cell], rows 0..nsed (nsed above 1 or F 37 = 3).
extern double** CatOfSize;
extern double** CabOfSize;
extern double** CapOfSize;
// The side coefficients per size (F 78 from 5 to 99).
extern double** CaeOfSize;
extern double** CawOfSize;
extern double** CanOfSize;
extern double** CasOfSize;
// Source terms per size, or per variable of the five-variable solver
// (F 170): [row][cell] with nsed + 1 or 5 rows.
extern double** Csourcem;
// Inverse central coefficients and values of U, V, W, k and epsilon of the
// five-variable solver: [0..4][cell] (F 170).
extern double** FiveInvCap;
extern double** FiveVariables;

// Line solver work: one grid line in any direction, max(ni, nj, znumber) + 2
// entries, and one value per cell for the column sweeps (F 186 above 0,
// F 261 = 18 or F 343 = 2).
extern double* TdmaP;
extern double* TdmaQ;
extern double* ColumnTdmaP;
extern double* ColumnTdmaQ;
