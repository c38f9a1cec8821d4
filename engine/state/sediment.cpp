#include "engine/state/sediment.h"

double** Cconc;
double** Cconc_old;
