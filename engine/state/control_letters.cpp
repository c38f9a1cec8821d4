/*
 * Defines the storage behind the parameters and record tables declared in the header; no code here
 * runs to fill them.
 */
#include "engine/state/control_letters.h"

// setLetterDefaults gives every parameter its default before each read of
// "control"; the start values here only matter before the first read.
int iterGlobalMax = 40000, K1_2 = 50000;
int K2, K2_2 = 1;
// Static storage starts at zero, so this table and the others without an initializer read 0 until
// something writes them.
double K3[EquationSlots];
int K4[EquationSlots], K5[EquationSlots], K6[EquationSlots];

double W1 = 50.0, W1_2 = 1.0, W1_3 = 1.0;
int W1Given;
int W2;
// Entries are numbered from 1, so the extra slot makes index 1000 valid when the list is full.
int W2_2[W2Capacity + 1];
MWallRecord MWall[MWallCapacity + 1];
int MWallNo;
int W6[FixpointCapacity + 1], W6_2[FixpointCapacity + 1];
int NoFixpoints;
W7Record W7Records[W7Capacity + 1];
int NoW7Records;

double P2 = 1.0, P2_2 = 1.0, P2_3 = 1.0, P2_4, P2_5;
int CrossSectionIndex = 2, LongProfileIndex = 2, PlotLevel = 2, P3_4 = 1;
char P4 = 'g';
int P5;
double P6, P6_2;
int P6Given;
char P7;
int P8, P9, P10, P11;
int P12, P12_2, P12_3[P12Capacity + 1];
int P13, P13_2, P13_3[P12Capacity + 1];
double P14;
int P15;
int P16, P16_2, P16_3, P16_4;
P17Record P17Records[P17Capacity + 1];
int NoP17Records;
int P18;
int P18_2[P18Capacity + 1];

double S_3[SizeSlots], S_4[SizeSlots];
double NFractions[NDistributions][SizeSlots];
int NoNDataSets;
MInflowRecord M_5[MGroups];
int NoMDataSets;
double IValues[SizeSlots];
// Numbered from 0, so no extra slot is needed: 15 tables end at index 14.
HRecord HRecords[HTables];
double ContourLevels[ContourLevelCapacity];
int NoContourLevels;
BlockOutRecord BlockOutTable[BlockOutCapacity];
