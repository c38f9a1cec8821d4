#pragma once
// Moving bed material from the top of one layer stack onto another, and the
// sediment blocks whose columns exchange it.
#include "engine/state/blocks.h"
#include "engine/state/grid.h"

// The blocks whose columns trade bed material sideways: ordinary 3-D blocks
// with bed columns that take part in the current sediment step.
bool lateralExchangeBlock(const GridBlock& block);

// body(block) for each such block, in block order.
template <class Body>
void forLateralBlocks(Body&& body) {
    for (int n = 1; n <= NoBlocks; ++n)
        if (lateralExchangeBlock(Blocks[n])) body(Blocks[n]);
}

// Takes the top `thickness` metres of the stack of bed column `from` and
// lays them on the stack of `to`, each size by itself, through ChangeLayers.
// The grains of each size that leave `from` arrive at `to`: the deposit is a
// new layer of the solid fraction F 26, thinned or thickened by the ratio of
// the plan areas (Barea) of the two columns. Nothing moves when `thickness`
// is not positive, either column has no plan area, or a solid fraction is not
// positive. Returns the thickness laid on `to`.
double moveTopMaterial(int from, int to, double thickness);

// The two halves of moveTopMaterial, for a column that gives to several:
// v[1..n] receives the solid volume per unit area of each size within the top
// `thickness` metres of `from`, which are then removed (false, and nothing
// removed, when there is nothing to take or no solid fraction to take it by).
bool takeTopMaterial(int from, double thickness, double* v);
// Lays v[s] x scale of grains of each size on `to` as a new layer of the
// solid fraction F 26; returns its thickness.
double depositMaterial(int to, const double* v, double scale);

// The total thickness of the layer stack of bed column b.
double stackThickness(int b);

// The level of the top of the layer stack of grid column (i, j): the mean of
// the non-erodible level (plane 3 of koominLevel) at its four corners plus
// the thickness of its stack.
double stackLevel(int i, int j);
