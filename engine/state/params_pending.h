#pragma once
// Control parameters that the array allocation reads and whose data-set
// readers are not in this build yet. Each holds its default until a reader
// sets it.

// G 1: grid lines in i and j, number of vertical grid levels.
extern int G1;
extern int G1_2;
extern int znumber;

// F 65: capacities of cells, faces and points, of the small record arrays and
// of the block-interface face pairs.
extern int MaxCeller;
extern int MaxFlater;
extern int MaxPoints;
extern int F65_4;
extern int F65_5;

extern int MaxTimeiSteps;  // F 81: rows of the time series
extern int F134;           // F 134: number of bed layers

extern int F36;
extern int F50;
extern int F63;
extern int F115;
extern int F153;
extern int F168;
extern int F189;
extern int F201;
extern int F201_2;
extern int F201_3;
extern int F208;
extern int F255;
extern int F271;
extern int F371;
extern int F404;
extern int F488;
extern int F499;

// K 6: per-equation flags, indexed by equation number (1..9 are read here).
extern int K6[];

// N data sets: size fractions [distribution][size], sizes 1..50, and how many
// N data sets were read.
constexpr int NDistributions = 20;
constexpr int NFractionSizes = 51;
extern double NFractions[][NFractionSizes];
extern int NoNDataSets;
