#pragma once
// Parameters and record tables of the K, W, P, S, N, M, I, H, L and B data
// sets of "control". Record tables keep their count beside them.
#include "engine/state/control_g.h"

// Per-equation tables are indexed by equation number (1 U, 2 V, 3 W,
// 4 pressure correction, 5 k, 6 epsilon, 7 and above sediment and scalars).
constexpr int EquationSlots = 50;

// K 1 and K 2: iteration counts and switches.
extern int iterGlobalMax, K1_2;
extern int K2, K2_2;
// K 3 to K 6: relaxation, sweeps, block correction and scheme per equation;
// the data sets give entries 1..6.
extern double K3[EquationSlots];
extern int K4[EquationSlots], K5[EquationSlots], K6[EquationSlots];

// W 1: Strickler coefficient, discharge (m3/s) and water level. W1Given is 1
// once a W 1 was read.
extern double W1, W1_2, W1_3;
extern int W1Given;

// W 2: a list of cross-sections, entries 1..W2.
constexpr int W2Capacity = 1000;
extern int W2;
extern int W2_2[W2Capacity + 1];

// W 4: wall planes, numbered from 1.
struct MWallRecord {
    int dir;     // 1 i, 2 j, 3 k
    int posneg;  // -1, 0 or 1
    int node;    // grid line index in direction dir
    int first1, last1, first2, last2;  // index ranges in the two other directions
};
constexpr int MWallCapacity = 29;
extern MWallRecord MWall[MWallCapacity + 1];
extern int MWallNo;

// W 6: fixed grid points (i, j), entries 1..19,999.
constexpr int FixpointCapacity = 19999;
extern int W6[FixpointCapacity + 1], W6_2[FixpointCapacity + 1];
extern int NoFixpoints;

// W 7: point values, numbered from 1.
struct W7Record {
    int i, j, kind;
    double value1, value2;
};
constexpr int W7Capacity = 199;
extern W7Record W7Records[W7Capacity + 1];
extern int NoW7Records;

// P data sets: print, plot and output options.
extern double P2, P2_2, P2_3, P2_4, P2_5;
extern int CrossSectionIndex, LongProfileIndex, PlotLevel, P3_4;  // P 3
extern char P4;
extern int P5;
extern double P6, P6_2;
extern int P6Given;
extern char P7;
extern int P8, P9, P10, P11;
constexpr int P12Capacity = 50;
extern int P12, P12_2, P12_3[P12Capacity + 1];
extern int P13, P13_2, P13_3[P12Capacity + 1];
extern double P14;
extern int P15;
extern int P16, P16_2, P16_3, P16_4;

// P 17: velocity filter boxes, numbered from 1: an i range (a1..a2), a j
// range (b1..b2) and the steps c1 (i) and c2 (j).
struct P17Record {
    int a1, a2, b1, b2, c1, c2;
};
constexpr int P17Capacity = 99;
extern P17Record P17Records[P17Capacity + 1];
extern int NoP17Records;

// P 18: cross-section lines, entries 1..P18.
constexpr int P18Capacity = 99;
extern int P18;
extern int P18_2[P18Capacity + 1];

// S: per sediment size, the diameter and the second value.
extern double S_3[SizeSlots], S_4[SizeSlots];

// N: initial size distributions (distribution 0 is the one used), fractions of
// sizes 1..50.
constexpr int NDistributions = 20;
extern double NFractions[NDistributions][SizeSlots];
extern int NoNDataSets;

// M: sediment inflow per discharge group 0..9, 20 slots each: the running
// number of the M data set that gave the slot (-1 for none) and its value.
constexpr int MSlots = 20;
struct MInflowRecord {
    int runningNumber[MSlots];
    double value[MSlots];
};
constexpr int MGroups = 10;
extern MInflowRecord M_5[MGroups];
extern int NoMDataSets;  // M data sets read from "control"

// I: one value per sediment size (not used by the computation).
extern double IValues[SizeSlots];

// H: fifteen tables of up to 20 points, numbered 0..14.
struct HPoint {
    double value;
    int code1, code2;
};
constexpr int HTables = 15;
constexpr int HPointCapacity = 20;
struct HRecord {
    int count;
    HPoint points[HPointCapacity];
};
extern HRecord HRecords[HTables];

// L: contour levels, numbered from 0.
constexpr int ContourLevelCapacity = 20;
extern double ContourLevels[ContourLevelCapacity];
extern int NoContourLevels;

// B (second pass): index blocks, numbered from 0; the count is BlockOutCount
// (run_state.h), -1 while the table is empty.
struct BlockOutRecord {
    int kind, i1, i2, j1, j2;
};
constexpr int BlockOutCapacity = 20;
extern BlockOutRecord BlockOutTable[BlockOutCapacity];
