/*
 * Defines the parameters with their defaults; those without an initialiser start at zero as
 * globals.
 */
#include "engine/state/params_pending.h"


int MaxFlater = 80000;
int MaxPoints = 50000;
int F65_4 = 10000;
int F65_5 = 1000;

int MaxTimeiSteps = 200;

int F36;
int F63;
int F115;
int F153 = 1;
int F168;
int F189;
int F201 = 1;
int F201_2 = 4;
int F201_3 = 1;
int F208;
int F255;
int F271;
int F371;
int F488;
int F499;


