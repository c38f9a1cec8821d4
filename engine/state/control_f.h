#pragma once
// Parameters of the F data sets of "control". A value k > 1 of data set F n is
// named Fn_k; a few data sets carry names of their own (RunChoice, RunRepeats,
// FlagTSC, Hydrostatic, ...). Every parameter holds its default until its data
// set is read.

// F 2: the run-choice letters, positions 0..19 as read; position 20 stays 0.
constexpr int RunChoiceSize = 21;
extern char RunChoice[RunChoiceSize];
// F 7: the run-option letters at positions 1..8; position 9 stays 0.
constexpr int RunOptionsSize = 10;
extern char RunOptions[RunOptionsSize];
extern int F7PG;   // F 7 letter P (1) or G (2)
extern int F182;   // F 182, also set by the F 7 letter B
extern int F550;   // F 550, also set by the F 7 letter E

extern double F17;      // F 17 and value 1 of F 33: time step in seconds; transient above 1e-8
extern int F33_2;
extern int RunRepeats;  // F 20
extern int FlagTSC;     // F 37: sediment mode
extern int Hydrostatic; // F 68
extern int F152;
extern int F170;
extern int F236;
extern double F236_2, F236_3, F236_4;
extern int F248;
extern int F262;
extern double F262_2;
extern int F328;
