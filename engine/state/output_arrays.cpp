/*
 * Defines the work arrays and counters of the writers and plot windows; the pointers are null
 * until allocated.
 */
#include "engine/state/output_arrays.h"

double** plotval;
int*** contourVisited;
double InterpolX[InterpolCapacity];
double InterpolY[InterpolCapacity];
// Not 0, which would mean a file without points.
int InterpolCount = -1;
int* PointGridI;
int* PointGridJ;
int* PointRepresentative;
double* TracerX;
double* TracerY;
double* TracerZ;
int* TracerBedCell;
int TracerCount = 0;
int TracerStarted = 0;
double** ProfileLevels;
double** ProfileSumU;
double** ProfileSumV;
double** ProfileSumW;
double** ProfileSumK;
double** ProfileSumEps;
double*** ProfileSumConc;
int SpeHeaderDone = 0;
