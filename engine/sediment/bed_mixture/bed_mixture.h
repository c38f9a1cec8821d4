#pragma once
// The bookkeeping of a bed's mixture of grain sizes, below the readers of the
// restart files and the surface, which use it as well as the bed change (see
// engine/sediment/bed_layers.h for the layer stacks).

#include "engine/state/bed_arrays.h"
#include "engine/state/control_g.h"

// The cells of the layer stacks as the bookkeeping and the bed change read
// them: layer L of bed column b, size s (0 is the thickness, pores included).
namespace bed_mixture_cells {

// Thinner than this a layer is empty.
inline constexpr double EmptyLayer = 1e-10;

inline int sizeCount() { return F79_2; }

inline double& thickness(int L, int b) { return BSedDistrib[L][0][b]; }
inline double& fraction(int L, int s, int b) { return BSedDistrib[L][s][b]; }
inline double& solidFraction(int L, int b) { return Bsolidfraction[L][b]; }

}  // namespace bed_mixture_cells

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
