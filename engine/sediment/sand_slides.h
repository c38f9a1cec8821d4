#pragma once
// The pieces of the sand slides that move bed material with its grain
// composition between grid points (several sizes, two-layer bed).
#include "engine/state/control_g.h"

// The material of one move: element s (1..n) first collects the volume of
// size s taken out of the bed (m3), then its fraction in that material;
// element 0 holds the total volume.
extern double SlideMaterial[SizeSlots];

// Moves bed material from grid point (iF, jF) down to its neighbour (iT, jT).
// x is the wanted level drop of the source point; s1, s2 are the bed columns
// of the two columns that touch both points, u1, u2 those that touch only the
// source and w1, w2 those that touch only the target (0: no column; s1 must be
// a bed column). The source drops by the volume actually found in the layers
// 1 of its columns and the target rises by the same volume over its columns'
// areas. Returns the volume moved (m3).
double slideWithFractions(double x, int s1, int s2, int u1, int u2, int w1, int w2, int iF, int jF, int iT, int jT);

// Takes up to d metres from layer 1 of bed column b into SlideMaterial and
// refills layer 1 from layer 0 as far as layer 0 reaches.
void removeFromLayers(int b, double d);

// Puts v metres of the material in SlideMaterial (as fractions) on bed column
// b: on top of layer 1, which holds at most the nominal active-layer
// thickness; the rest of its old material and what does not fit go down into
// layer 0.
void addToLayers(int b, double v);
