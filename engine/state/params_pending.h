#pragma once
// Control parameters that the array allocation reads and whose data-set
// readers are not in this build yet. Each holds its default until a reader
// sets it.

#include "engine/state/control_f_used_by_g.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"

// F 65: capacities of cells, faces and points, of the small record arrays and
// of the block-interface face pairs.
extern int MaxFlater;
extern int MaxPoints;
extern int F65_4;
extern int F65_5;

extern int MaxTimeiSteps;  // F 81: rows of the time series

extern int F36;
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
extern int F488;
extern int F499;

