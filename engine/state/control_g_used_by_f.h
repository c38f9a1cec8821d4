#pragma once
// Parameters of other data-set letters that the F data sets check against or
// write: the grid sizes of G 1, the per-equation scheme codes of K 6 (F 63 sets
// those of equations 8 and 9) and the scalar names (F 67 names scalar 0).

extern int G1;    // G 1 value 1: grid lines in i
extern int G1_2;  // G 1 value 2: grid lines in j

// Scheme code per equation number; the K 6 line sets equations 1..6.
constexpr int K6Size = 50;
extern int K6[K6Size];

// One name per scalar component 0..9.
constexpr int ScalarCount = 10;
constexpr int ScalarNameSize = 40;
extern char ScalarNames[ScalarCount][ScalarNameSize];

// Puts G1, G1_2 and K6 back to their defaults (ScalarNames is left alone: it
// is empty when the program starts and no reading clears it).
void setGUsedByFDefaults();
