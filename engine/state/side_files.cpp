#include "engine/state/side_files.h"

double CyclicProfileA[MaxLevels + 1];
double CyclicProfileB[MaxLevels + 1];
double CyclicProfileC[MaxLevels + 1];
int CyclicProfileRead;

double InflowValue1[InflowRows][InflowColumns];
double InflowValue2[InflowRows][InflowColumns];
double InflowValue3[InflowRows][InflowColumns];
double InflowValue4[InflowRows][InflowColumns];
double InflowValue5[InflowRows][InflowColumns];
int InflowMaxI, InflowMaxJ;

int InspaceA;
double* InspaceTimes;
double*** InspaceC;
int InspaceTimeCount;
