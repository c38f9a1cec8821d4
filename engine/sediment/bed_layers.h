#pragma once
// The bed-layer model: every bed column carries a stack of sediment layers,
// BSedDistrib[layer][0][b] the thickness (pores included), BSedDistrib[layer]
// [s][b] the fraction of size s, Bsolidfraction[layer][b] the grain volume per
// layer volume. Layer 0 lies on the fixed bed, BlayerTop[b] is the top layer
// and the slots above it hold thickness 0. A stack holds at most F 134 layers.
//
// The operations touch only the entries of their own bed column, so different
// columns may be worked on by different threads at once.
#include <string>

#include "engine/sediment/bed_mixture/bed_mixture.h"

// Applies Bbedchange[1..n][b] (thickness change per size, pores included,
// positive deposits) to the stack of b; `movement` is their sum. Material that
// could not be found is left in Bvolleft[s][b] as a negative solid volume. A
// stack that ends up inconsistent ends the process with exit code -4.
void ChangeLayers(int b, double movement);

// Removes up to -x (x <= 0, a solid volume per unit area) of size s from layer
// L of b; returns what is still missing (<= 0).
double takeFromLowerLayer(int b, int L, int s, double x);

// The layer (1..BlayerTop[b]) that is best merged into the one below it when
// the stack is full. BlayerTop[b] must be at least 1.
int selectMergeLayer(int b);

// Splits the highest layer thicker than 3 x the nominal active-layer
// thickness in two, as F 434 asks (1: an upper part of that thickness, 2:
// halves), when the stack has room for one more layer.
void splitThickLayer(int b);

// v[1..n] = bed volume per unit area of each size within the top -x metres of
// the stack (x <= 0; x > 0 gives zeros), scaled by F 445 when it is below 1.
void sizeVolumesToDepth(int b, double* v, double x);
// The same as solid volumes (each layer's solid fraction applied).
void sizeVolumesToDepthSolid(int b, double* v, double x);

// The invariants of a stack after ChangeLayers: an empty string when they
// hold, else a description of the first one broken.
std::string bedLayerInvariantViolation(int b);
