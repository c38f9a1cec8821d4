#pragma once
// The momentum step of the F 328 driver (solveMomentumEquations, declared in
// solver.h): U, V and W assembled and solved once per inner iteration.
//
// The neighbour coefficients are assembled once for U and kept for V and W
// while their convection scheme (K 6) is the one of the previous equation;
// Cap and Csource are rebuilt for each equation. Each phase runs in F 206
// chunks or serially (F 206 = 0, or the second and third values of G 50). The
// chunked phases compute the terms of the serial ones, so F 206 = 1 gives the
// serial bits and a given F 206 the same bits run after run.

// How many coefficient assemblies (face loops of computeCoefficients or its
// second-order variant) the momentum step has run since the process started.
int momentumStepAssemblies();

// After a momentum solve, the cells of special shape move only part of the way
// from their previous values: wedge cells by F 244 (F 235 = 10), cells over a
// narrowing bed column half way (F 291 = 1), or single-cell columns over one
// by a fifth (F 291 = 2). Over the solver range, on Cf and Cf_old.
void blendWithOldValues();

// The U equation of the group assembled and finished on the field as it
// stands, without a solve: it leaves the inverse central coefficient that
// couples the pressure to the face fluxes (CinvAp), for a flow read back
// without it.
void formMomentumCoupling();
