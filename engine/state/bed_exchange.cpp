/*
 * Storage for the bed-change mass sum, zero at program start.
 */
#include "engine/state/bed_exchange.h"

double IterBedChangeMass = 0.0;
