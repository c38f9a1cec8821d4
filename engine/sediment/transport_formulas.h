#pragma once
// Pieces of the classic transport formulas that are useful on their own.

// The coefficients of Ackers and White (1973) for the dimensionless grain
// size D_gr: the fitted curves up to and including 60, the coarse-sediment
// constants above it. Below 1 the curves are outside their range; n is then
// taken as 1 (the caller reports it).
struct AckersWhiteCoefficients {
    double n, A, m, C;
};
AckersWhiteCoefficients ackersWhiteCoefficients(double grainNumber);
