/*
 * Defines structured-grid array pointers, which stay null until the arrays are allocated.
 */
#include "engine/state/structured_grid.h"

double** xval;
double** yval;
double*** zval;
double*** koominLevel;
double** ColumnArea;
int** pointbed;
int** OutblockMask;
int** bottomcell;
int** oldbottomcell;
int** ant;
int** antlin;
int*** cellijk;
