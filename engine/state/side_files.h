#pragma once
// What the optional side files of a case give: "cyclic" (a vertical profile
// per grid level), "inflow" (five values per inflow point) and "inspace"
// (sediment inflow per size, constant or in time).
#include "engine/state/control_g.h"

// "cyclic": the inflow profile by vertical level 1..znumber: U (A), k (B) and
// epsilon (C).
extern double CyclicProfileA[MaxLevels + 1];
extern double CyclicProfileB[MaxLevels + 1];
extern double CyclicProfileC[MaxLevels + 1];
extern int CyclicProfileRead;  // 1 once a profile of more than one level was read

// "inflow": values at point (i, j), i = 0..499, j = 0..50.
constexpr int InflowRows = 500;
constexpr int InflowColumns = 51;
extern double InflowValue1[InflowRows][InflowColumns];
extern double InflowValue2[InflowRows][InflowColumns];
extern double InflowValue3[InflowRows][InflowColumns];
extern double InflowValue4[InflowRows][InflowColumns];
extern double InflowValue5[InflowRows][InflowColumns];
extern int InflowMaxI, InflowMaxJ;  // the largest i and j read

// "inspace": ten values per size, 1..10 used.
constexpr int InspaceValues = 10;
extern int InspaceA;
// The constant inflow per size, InspaceB [size][1..10], is made with the
// structured arrays (engine/state/sediment.h); it holds sizes 1..InspaceBSize-1.
// In time (F 294 above 0): F 294 + 2 times, and per time the values of sizes
// 1..InspaceSizeSlots-1. Both are made with the structured arrays.
constexpr int InspaceSizeSlots = 20;
constexpr int InspaceValueSlots = 20;
extern double* InspaceTimes;   // [time]
extern double*** InspaceC;     // [time][size][value]
extern int InspaceTimeCount;

// Puts every side-file table and read-once flag back to its start value, so
// that the next case reads its own files. The inspace tables themselves go
// with the structured arrays.
void resetSideFiles();
