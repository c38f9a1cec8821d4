#pragma once
// Production and dissipation of the k equation (Equation 5) and the epsilon
// equation (Equation 6) of the turbulence model of F 24, over an inclusive
// cell range. Called after computeEddyViscosity (CnutH is the viscosity of the
// equation being assembled) and before wallLaws, which replaces the terms of
// the wall cells. Writes Cap and Csource of the range's own cells only, so
// parallel chunks need no lock.
//
// Production P = CnutH S2 / Cvol, with S2 from the volume-weighted velocity
// gradients (the face values interpolated by the half widths, a missing
// neighbour replaced by the cell itself; the vertical derivative from the top
// and bottom faces only); cells with a wall on any side get no production.
// k: Cap = 1000 Cvol epsilon / k (the implicit dissipation).
// epsilon: Csource = C1 1.3 (epsilon / k) P, Cap = C2 1000 Cvol epsilon / k
// (C1, C2 from F 275), with the RNG form for model 1 and the omega form for
// models 15 and 16. Models 2 to 7 get nothing here. F 71 at least 1 adds the
// buoyancy terms of options 4, 5 and 6; F 121 above 0 forms the production
// only.
void turbulenceSources(int first, int last);

// After the whole epsilon assembly (sources, wall laws, faces): the cells of
// a film, whose column is shallower than a tenth of the deepest of its side
// neighbours' columns, and whose sink C2 1000 Cvol e/k is more than 3 times
// the sum of their six neighbour coefficients, take Newton's form of the
// sink in part, wholly from 6 times: central 2 C2 1000 Cvol e/k, source
// C2 1000 Cvol e^2/k. With the sink taken as (C2 1000 Cvol e_old/k) e, such a
// cell answers each step with about the inverse of the last (e_new ~
// 1/e_old), and with k, whose dissipation reads epsilon the same way, the
// pair swings from one outer iteration to the next under a relaxation of
// 0.8: the film of a few millimetres over a dry bar's tip and crest, whose
// small eddy viscosity ties it to the cell below by a fifth of its sink or
// less. Newton's form has no such answer. At e = e_old both forms give the
// same equation, so a converged field is the same; every other cell keeps
// the plain form bit for bit. Fixed wall values (Cap 1e30) and the models
// with other epsilon terms (1, 15, 16; F 121 above 0) are left alone.
void newtonEpsilonSinkWhereLocal(int first, int last);

// Whether turbulenceSources assigns Cap and Csource of every cell of a range
// within 1..NoCells for the present equation and options, so that an
// assembly need not clear them before.
bool turbulenceSourcesSetEveryCell();

// How turbulenceSources takes the strain of the velocities, and which cells
// have a wall side: formed in every call (the default); formed and kept per
// cell (Keep, which sizes the store for the present grid); or taken from what
// the last Keep call kept (Reuse).
// The k and epsilon assemblies of one inner iteration see the same velocities
// and cells, so epsilon may reuse what k kept, with the same bits. Set it
// outside parallel regions; every user goes back to Form.
enum class VelocityStrainUse { Form, Keep, Reuse };
void useVelocityStrain(VelocityStrainUse use);

// Which cells have a wall side as the wall laws take it (useWallCells), kept
// with the grid geometry of the last Keep call while that geometry is the
// present grid's and the strain is kept or reused; nullptr otherwise.
const unsigned char* keptWallCells();

// The volume-weighted gradient G(phi, axis) of a cell (axis 0 x, 1 y, 2 z):
// about d phi / d axis x Cvol.
double volumeGradient(const double* phi, int cell, int axis);

// The eddy viscosity of the realizable model (F 24 = 17) over an inclusive
// cell range: CnutH = min(c_mu, 0.09) 1000 k^2 / epsilon with
// c_mu = 1 / (As k U* / epsilon + 4.04) from the strain and rotation rates of
// the volume-weighted velocity gradients. A cell without strain or without
// dissipation takes c_mu = 0.09; with epsilon 0 the value is held to F 88.
void velocityGradients(int first, int last);

// The same terms for the five-variable set of the coupled driver, over
// FirstCell..LastCell (models 2 to 7 get nothing): the standard production
// CnutH S2 / Cvol into the k source (Csourcem row 3) of wall-free cells (wall
// cells keep what the wall laws give them), the k dissipation 1000 Cvol e/k
// into its central coefficient (FiveInvCap row 3), and for epsilon (row 4)
// the source 1.44 (e/k) times the k source and the central coefficient
// 1920 Cvol e/k. Model 1 (RNG) then takes 0.719 of the k source.
void turbulenceSourcesStd();
