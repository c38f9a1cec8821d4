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
// With the column averaging of F 327 1: each cell's own 1 / Cap of U, which
// the pressure correction and the velocity correction read (CinvAp holds the
// column's mean, which the face fluxes read); null otherwise.
extern double* CinvApOwn;
// The inverse central coefficient the pressure and velocity corrections read.
inline const double* correctionInvAp() { return CinvApOwn ? CinvApOwn : CinvAp; }
// Density-pressure differences per cell in i and j, and per face, left by the
// density-pressure variants for the face fluxes.
extern double* CbaroclinicI;
extern double* CbaroclinicJ;
extern double* Fbaroclinic;
// A further table per cell; its use belongs to the flow code.
extern double* CellDoubleTable1;
// Damping factor of the eddy viscosity per cell (F 71 = 5 only).
extern double* Cdamping;

// Values of the previous time step (transient case: F 17 above 1e-8).
extern double* Cxvel_old;
extern double* Cyvel_old;
extern double* Czvel_old;
extern double* Pres_old;
extern double* Ckinen_old;
extern double* Cepsilon_old;
extern double* CinvAp_old;
// Values of the step before that (transient case with F 208 above 0).
extern double* Cxvel_older;
extern double* Cyvel_older;
extern double* Czvel_older;

// Pressure-velocity coupling variants (F 171 above 0): the relaxed inverse
// central coefficient of U before its neighbour sum, and (F 171 not 1) the
// pseudo-velocities of the pressure predictor.
extern double* CinvApNoNb;
extern double* PseudoU;
extern double* PseudoV;
extern double* PseudoW;

// Work arrays of the nested-block coupling (F 261 18 and 19): per parent cell
// the sum of its children's sources (or donor values) and of their volumes
// (or donor count).
extern double* NestedSourceSum;
extern double* NestedVolumeSum;

// Residuals per cell and equation (F 153 = 1).
extern double* Cu_res;
extern double* Cv_res;
extern double* Cw_res;
extern double* Cpres_res;
extern double* Ck_res;
extern double* Ceps_res;

extern double* Fflux;     // flux through a face (MaxFlater entries)

// Explicit shallow-water solution on the depth-averaged block (F 311 above 0):
// per cell [component][cell] the state (h, hu, hv) and the fluxes in x and y;
// per face [component][face] the x flux with the face depth, and the y flux.
extern double** ShallowState;
extern double** ShallowFluxE;
extern double** ShallowFluxG;
extern double** ShallowFaceE;
extern double** ShallowFaceG;
