#pragma once
// Face mass fluxes from the cell velocities with the Rhie-Chow pressure term
// that couples the collocated pressure to the fluxes.
//
// Fflux is in kg/s: 1000 x the volume flux through the face area vector,
// positive from Fcell1 towards Fcell2.

// The range pass alone over faces first..last (inclusive): writes only Fflux
// of those faces, so disjoint ranges may run on different threads.
void computeSurfaceFluxRange(int firstSurface, int lastSurface);
// Forms the weights of the faces that computeSurfaceFluxRange takes from the
// grid, kept while the grid stays; outside parallel regions. Without them
// the range pass forms each face's weight itself (the same bits, slower).
void keepSurfaceFluxWeights();

// The passes that read or write fluxes of the whole grid (listed block-edge
// faces, multi-neighbour sides, block-interface balance) and the per-face
// passes that follow the range pass (vertical-flux limit, top faces from the
// lower cell). Runs once after every chunk of a range pass is done.
void finishSurfaceFluxes(int firstSurface, int lastSurface);

// Whether finishSurfaceFluxes would change no flux under the current
// options (keep it beside finishSurfaceFluxes: a pass added there is a pass
// this must see). A caller whose team runs the range pass may then go on to
// read the fluxes after its own barrier, without the serial finish.
bool surfaceFluxFinishingIdle();

// The whole computation over first..last cut into F 206 chunks run in a
// parallel region (serially when F 206 is 0), then finishSurfaceFluxes once.
// Gives the same fluxes as computeSurfaceFluxes for any chunk count.
void computeSurfaceFluxesChunked(int firstSurface, int lastSurface);

// The mass flux Fflux of every face of a range.
void computeSurfaceFluxes(int firstSurface, int lastSurface);

// With F 137: the face of each top cell joined to several cells of a taller
// neighbour column carries the sum of the fluxes of the listed cells' faces
// towards it, so that the top cell's balance sees the flux its neighbours do.
void sumJoinedFaceFluxes();

// A flow field read back without its face fluxes (the restart file
// "alldata") has them from the velocities alone, without the pressure
// coupling of the momentum equations, and a converged flow would start far
// from its convergence. The reader asks for the coupling to be built again;
// the flow driver takes the request (true once) when its equations are set up.
void requestCoupledFluxRebuild();
bool takeCoupledFluxRebuild();
