#pragma once
// Parameters and record tables of the G data sets of "control": the sizes of
// the structured grid and of the arrays, the vertical grid distribution, the
// free-surface reference, index regions, output variables, block lists and
// per-size values. Record tables keep their count beside them; the tables
// numbered from 1 leave record 0 unused.

// Sediment sizes are numbered 1..F79_2 (at most 50); per-size tables hold
// entries 0..50.
constexpr int MaxSedimentSizes = 50;
constexpr int SizeSlots = MaxSedimentSizes + 1;

// G 1: grid lines in i and j, vertical grid levels, sediment sizes.
extern int G1, G1_2, znumber, F79_2;
// Most vertical grid levels a case may have (G 3 keeps one level per entry).
constexpr int MaxLevels = 1000;

// G 2: an i range and a j range.
extern int G2, G2_2, G2_3, G2_4;

// G 3 (and G 30): the vertical grid distribution, entries 1..znumber; entry 0
// repeats entry 1 after a G 3. G3Given is 1 once a complete G 3 was read.
extern double G3[MaxLevels + 1];
extern int G3Given;

// G 4 and G 5: a point (i, j, k) or a box (G4..G5_2, G4_2..G5_4, G4_3..G5_6)
// and one value per sediment size.
extern int G4, G4_2, G4_3, G5_2, G5_4, G5_6;
extern double G4_4[SizeSlots];

// G 6 and G 62: the free-surface reference (G 62's fourth value is F250).
extern int G6, G6_2, G6_3;
extern double G6_4, G6_5;

// G 7: one record per discharge group (record n describes group n); the group
// counts as an outflow when the first integer is not 0.
struct G7Record {
    int ints[8];
    double values[4];
};
constexpr int G7Capacity = 19;
extern G7Record G7Records[G7Capacity + 1];
extern int NoG7Records;

extern int G9;

// G 10 and G 11 share one table (G 10 sets value2 to 2.0).
struct G10Record {
    int i1, i2, j1, j2, k1, k2;
    double value1, value2;
};
constexpr int G10Capacity = 19;
extern G10Record G10Records[G10Capacity + 1];
extern int NoG10Records;

// G 12: a kind and a concentration per sediment size 1..50.
struct G12Record {
    int kind;
    double concentration[SizeSlots];
};
constexpr int G12Capacity = 19;
extern G12Record G12Records[G12Capacity + 1];
extern int NoG12Records;

// G 13: regions taken out of the grid.
struct OutblockRegion {
    int kind, i1, i2, j1, j2, k1, k2;
};
constexpr int OutblockCapacity = 499;
extern OutblockRegion OutblockRegions[OutblockCapacity + 1];
extern int NoOutblockRegions;

struct G14Record {
    int kind, i, j, k;
};
constexpr int G14Capacity = 29;
extern G14Record G14Records[G14Capacity + 1];
extern int NoG14Records;

// G 18: initial values u, v, w, p, k, epsilon.
struct G18Record {
    double u, v, w, p, k, epsilon;
};
constexpr int G18Capacity = 19;
extern G18Record G18Records[G18Capacity + 1];
extern int NoG18Records;

// G 22: drag zones, a column rectangle, a level band a..b and a coefficient c.
struct G22Record {
    int i1, i2, j1, j2;
    double a, b, c;
};
constexpr int G22Capacity = 19;
extern G22Record G22Records[G22Capacity + 1];
extern int NoG22Records;

// G 24: the output variables, numbered from 0.
struct OutputVariable {
    int level, size, extra;
    char letter;
};
constexpr int MaxOutputVariables = 299;
extern int G24;
extern OutputVariable OutputVariables[MaxOutputVariables + 1];

// G 25: blocks of the solver range, entries 1..G25.
constexpr int G25Capacity = 99;
extern int G25;
extern int G25_3[G25Capacity + 1];

// G 26: entries 1..G26 (at most 90); entries 1..98 start at 1.
constexpr int G26Capacity = 90;
extern int G26;
extern int G26_2[99];

// G 27: F 308 rising integers, entries 1..999; entry 1 starts at -1.
constexpr int G27Capacity = 999;
extern int G27[G27Capacity + 1];

// G 28: rating curves, numbered from 0.
struct RatingCurve {
    int i1, i2, j1, j2;
    double z0, a, b;
};
constexpr int RatingCurveCapacity = 20;
extern RatingCurve RatingCurves[RatingCurveCapacity];
extern int NoRatingCurves;

extern int G29, G29_2, G29_3, G29_4;

// G 31: one value per index 1..20 (entries 0..19 start at 1.0, entry 20 at 0.0).
constexpr int G31Capacity = 20;
extern double G31_3[G31Capacity + 1];

// G 40: a vertical profile of (level, value) pairs, numbered from 0.
constexpr int ProfilePairs = 49;
extern int G40;
extern double G40_3[ProfilePairs][2];

// G 41: up to ten profiles, numbered from 0: scalar component, pair count, pairs.
constexpr int G41Capacity = 10;
extern int G41[G41Capacity], G41_2[G41Capacity];
extern double G41_3[G41Capacity][ProfilePairs + 1][2];
extern int NoG41;

// G 42: pairs of integers, numbered from 0.
constexpr int G42Capacity = 20;
extern int G42Pairs[G42Capacity][2];
extern int NoG42Pairs;

// G 50: ten switches (0..2) that make single phases run serially.
extern int G50[10];
// G 51: one value per sediment size 1..50.
extern double G51[SizeSlots];
