#include "engine/state/sediment.h"

double** Cconc;
double** Cconc_old;
double** Ccomp;
int* CslideState;
double* CslideRatio;
