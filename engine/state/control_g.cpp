/*
 * Storage for the G parameters, record tables and their counts, all zero at start except where a
 * value is given.
 */
#include "engine/state/control_g.h"

// setGDefaults gives every parameter its default before each read of
// "control"; the start values here only matter before the first read.
int G1 = 300, G1_2 = 300, znumber = 11, F79_2 = 1;
int G2, G2_2, G2_3, G2_4;
double G3[MaxLevels + 1];
int G3Given;
int G4, G4_2, G4_3, G5_2, G5_4, G5_6;
double G4_4[SizeSlots];
int G6, G6_2, G6_3;
double G6_4 = 0.1, G6_5 = 0.01;
G7Record G7Records[G7Capacity + 1];
int NoG7Records;
int G9;
G10Record G10Records[G10Capacity + 1];
int NoG10Records;
G12Record G12Records[G12Capacity + 1];
int NoG12Records;
OutblockRegion OutblockRegions[OutblockCapacity + 1];
int NoOutblockRegions;
G14Record G14Records[G14Capacity + 1];
int NoG14Records;
G18Record G18Records[G18Capacity + 1];
int NoG18Records;
G22Record G22Records[G22Capacity + 1];
int NoG22Records;
int G24;
OutputVariable OutputVariables[MaxOutputVariables + 1];
int G25;
int G25_3[G25Capacity + 1];
int G26;
int G26_2[99];
int G27[G27Capacity + 1];
// Numbered from 0, so there is no extra element: 20 curves are 0..19.
RatingCurve RatingCurves[RatingCurveCapacity];
int NoRatingCurves;
int G29, G29_2, G29_3, G29_4;
double G31_3[G31Capacity + 1];
int G40;
double G40_3[ProfilePairs][2];
int G41[G41Capacity], G41_2[G41Capacity];
// Each profile has room for 50 pairs, one more than ProfilePairs.
double G41_3[G41Capacity][ProfilePairs + 1][2];
int NoG41;
int G42Pairs[G42Capacity][2];
int NoG42Pairs;
int G50[10];
double G51[SizeSlots];
