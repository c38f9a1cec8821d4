#pragma once
// Water-flow drivers and services used by the run sequence.

int WaterSolve();             // the main three-dimensional driver
int watersolve_new();
int watersolve_fast();
int watersolve_multilevel();
int watersolve_hystat();
int watersolve_2d();
int startComponents();        // initial coefficients of all equations and a fresh "timeo"
int initFlowField();
int shallowWater2D();
// Keeps the velocities only in the bottom and top cells of the columns that
// the P 17 records select; zero elsewhere.
int filterVelocities();

// Services of the flow computation that the one-equation step calls.
// The eddy viscosities CnutH and CnutV of a cell range.
void computeEddyViscosity(int firstCell, int lastCell);
// The mass flux Fflux of every face of a range.
void computeSurfaceFluxes(int firstSurface, int lastSurface);
