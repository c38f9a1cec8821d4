/*
 * Defines part of the F parameters; those without an initialiser start at zero.
 */
#include "engine/state/control_f.h"

char RunChoice[RunChoiceSize];
char RunOptions[RunOptionsSize];
int F7PG;
int F182;
int F550;

// Far below the 1e-8 limit, so a run starts out steady.
double F17 = 1e-20;
int F33_2 = 1;
int RunRepeats = 1;
int FlagTSC;
int Hydrostatic;
int F152;
int F170;
int F236;
double F236_2, F236_3, F236_4 = 0.8;
int F248;
int F262;
double F262_2 = 5.3e-6;
int F328;
