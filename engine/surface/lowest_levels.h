#pragma once
// The lowest allowed water levels of block 1 (F 371) and the path of the
// largest unit discharge they may follow.

// Bed columns along the path of the largest unit discharge, ended by 0.
constexpr int MaxReferenceList = 10000;
extern int ReferenceList[MaxReferenceList + 1];

void levelsFromFroudeSplit();   // F 371 7 and 8
void levelsForFroudeNumber();   // F 371 9
void raiseNeighbourLevels(int i, int j, double L, double f);
void setReferenceLevelsFromList(int a);
// For every bed column of ReferenceList: where the grid line through it that
// carries more discharge flows supercritically, F371Level of the line's wet
// columns becomes the reference bed plus Fr^0.4 times the reference depth.
void referenceCellLevels();
