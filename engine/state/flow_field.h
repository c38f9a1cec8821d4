#pragma once
// The flow field per cell (MaxCeller entries) and the flux per face.

extern double* Cxvel;     // velocity components
extern double* Cyvel;
extern double* Czvel;
extern double* Pres;      // pressure
extern double* Ckinen;    // k
extern double* Cepsilon;  // epsilon
extern double* CnutH;     // horizontal eddy viscosity
extern double* CnutV;     // vertical eddy viscosity
extern double* CinvAp;    // inverse central coefficient of the momentum equations

// Values of the previous time step (transient case: F 17 above 1e-8).
extern double* Cxvel_old;
extern double* Cyvel_old;
extern double* Czvel_old;
extern double* Pres_old;
extern double* Ckinen_old;
extern double* Cepsilon_old;
// Values of the step before that (transient case with F 208 above 0).
extern double* Cxvel_older;
extern double* Cyvel_older;
extern double* Czvel_older;

// Residuals per cell and equation (F 153 = 1).
extern double* Cu_res;
extern double* Cv_res;
extern double* Cw_res;
extern double* Cpres_res;
extern double* Ck_res;
extern double* Ceps_res;

extern double* Fflux;     // flux through a face (MaxFlater entries)
