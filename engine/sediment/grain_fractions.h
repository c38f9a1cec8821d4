#pragma once
// The grain-fraction update of a sediment step: the sediment balance of every
// bed column turned into a bed-thickness change per size and applied to its
// bed layers. `maxgrain` is the nominal active-layer thickness.

// Per-size bed change Bbedchange[s][b] of the multi-layer model from settling
// minus pick-up, their sum in Bedmove[b]; adds to BedChangeMassIter.
void computeBedmove(int b);

// Two-layer model (layer 1 active, layer 0 inactive), balance from the
// neighbour coefficients of the concentration equation (F 37 = 1).
void morphology1_fractions(double maxgrain);
// Two-layer model, balance from settling minus pick-up (F 37 = 2).
void morphology2_fractions(double maxgrain);
// Balance with the extra connections of F 137; two-layer update, or through
// ChangeLayers on a multi-layer stack.
void TSC1(double maxgrain);

// Multi-layer model (F 37 = 3): morphology3_fractions for every bed column
// of FirstBedCell..LastBedCell, on F 206 threads when F 206 is above 0.
void Morphology_fractions(double maxgrain);
// The parallel form of that loop: each thread takes one contiguous block of
// bed columns. Its results equal those of the serial loop bit for bit.
void Morphology_fractionsOmp1(double maxgrain);
// Applies Bedmove[b] (the sum of Bbedchange[1..n][b]) to the stack of b and
// leaves in Bedmove[b] the change actually made.
void morphology3_fractions(int b, double maxgrain);

// Moves the thickness x from layer `from` into layer `to` of b, mixing by
// solid volume; the new thickness of `to`.
double mixFractions(double x, int from, int to, int b);

// Warnings of the two-layer update, appended to "zidido".
void warnErosionBelowFixedBed(double value, int b, double bedmove);
void warnSumG(double SumG, int b, double bedmove);
void warnTscFractions(int iteration, int b, int c, int s, double bedmove, double thick2, double SumG,
                      const double* midA);
