#pragma once
// Pieces of the bed concentration that are useful on their own.

// The Shields parameter of a grain Reynolds number by curve 0..3 (F 251):
// 0 the fitted cubic in log10 Re* (0.6 below Re* 0.2, 0.0624927 above 500),
// 1..3 the exponential fits with Re* limited to [0.01, 100000].
double shieldsParameter(double reStar, int curve);

// The diameter at which the cumulative fraction, summed from the finest size
// n upwards by class midpoints, reaches `threshold` (0.5 for d50, 0.9 for
// d90). `fractions` and `diameters` are indexed 1..n; size 1 is the coarsest.
double grainDiameterAt(double threshold, const double* fractions, const double* diameters, int n);

// The standard normal cumulative distribution at x >= 0 by the polynomial
// approximation 26.2.17 of Abramowitz and Stegun.
double normalCdf(double x);
