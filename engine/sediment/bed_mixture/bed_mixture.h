#pragma once
// The bookkeeping of a bed's mixture of grain sizes, below the readers of the
// restart files and the surface, which use it as well as the bed change (see
// engine/sediment/bed_layers.h for the layer stacks).

// Merges layer max(k, 1) into the layer below it; the layers above move down
// one slot and BlayerTop[b] decreases by one. Nothing happens when that layer
// is not part of the stack.
void mergeLayers(int b, int k);

// Merges away the layers thinner than 1e-10 m; the number of layers merged in
// the main pass (an empty layer 0 taken over by layer 1 is not counted).
int removeEmptyLayers(int b);

// The nominal active-layer thickness: F 106 when positive, else the largest
// grain diameter of the S data sets over sizes 1..n.
double nominalActiveLayerThickness();

// The diameter at which the cumulative fraction, summed from the finest size
// n upwards by class midpoints, reaches `threshold` (0.5 for d50, 0.9 for
// d90). `fractions` and `diameters` are indexed 1..n; size 1 is the coarsest.
double grainDiameterAt(double threshold, const double* fractions, const double* diameters, int n);
