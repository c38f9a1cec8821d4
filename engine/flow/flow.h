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
