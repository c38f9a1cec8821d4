#include "engine/state/sediment.h"

double** Cconc;
double** Cconc_old;
double** Ccomp;
double** Ccomp_old;
int SlideLabel[SlideTableSize];
int* CslideState;
double* CslideRatio;
double** Cstress;
double* F248Table1;
double* F248Table2;
double* F248Table3;
double** InspaceB;
double*** BaggerTarget;
double* BaggerThickness;
double** BaggerFractions;
