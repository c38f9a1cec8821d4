/*
 * Holds the row and item table pointers, which start null until arrays are allocated.
 */
#include "engine/state/timei_arrays.h"

double* TimeiTimes;
double* TimeiTimeStep;
double* TimeiLevel1;
double* TimeiLevel2;
double** TimeiConc;
double** TimeiWind;
double* TimeiIrradiance;
double* TimeiExtra;
double** TimeiDischarge;
int** TimeoItemTable1;
int** TimeoItemTable2;
char** TimeoItemLetters;
