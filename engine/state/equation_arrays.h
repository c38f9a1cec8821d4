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
// Second neighbours, for the second-order schemes (K 6 of equation 1, 3 or 8,
// F 63 = 1, or F 36 from 7 to 10).
extern double* Caee;
extern double* Caww;
extern double* Cass;
extern double* Cann;
extern double* Catt;
extern double* Cabb;

// Per sediment size: [size][cell], rows 0..nsed (nsed above 1 or F 37 = 3).
extern double** CatOfSize;
extern double** CabOfSize;
extern double** CapOfSize;
// Source terms per size, or per variable of the five-variable solver
// (F 170): [row][cell] with nsed + 1 or 5 rows.
extern double** Csourcem;
// U, V, W, k and epsilon of the five-variable solver: [0..4][cell] (F 170).
extern double** FiveVariables;
