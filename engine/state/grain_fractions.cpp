/*
 * Defines the mass total of the sediment iteration, zero at program start.
 */
#include "engine/state/grain_fractions.h"

double BedChangeMassIter = 0.0;
