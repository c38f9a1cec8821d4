#pragma once
// Pieces of the bed concentration that are useful on their own.

#include "engine/sediment/bed_mixture/bed_mixture.h"  // grainDiameterAt

// The Shields parameter of a grain Reynolds number by curve 0..3 (F 251):
// 0 the fitted cubic in log10 Re* (0.6 below Re* 0.2, 0.0624927 above 500),
// 1..3 the exponential fits with Re* limited to [0.01, 100000].
double shieldsParameter(double reStar, int curve);

// The standard normal cumulative distribution at x >= 0 by the polynomial
// approximation 26.2.17 of Abramowitz and Stegun.
double normalCdf(double x);
