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
// The deposit is thinned or thickened by the ratio of the plan areas (Barea)
// of the two columns, so that each size keeps its volume where the columns
// differ in size. Nothing moves when `thickness` is not positive or either
// column has no plan area. Returns the thickness laid on `to`.
double moveTopMaterial(int from, int to, double thickness);

// The two halves of moveTopMaterial, for a column that gives to several:
// v[1..n] receives the bed volume per unit area of each size within the top
// `thickness` metres of `from`, which are then removed.
void takeTopMaterial(int from, double thickness, double* v);
// Lays v[s] x scale of each size on `to`; `thickness` x scale is the net
// change that ChangeLayers is told.
void depositMaterial(int to, const double* v, double scale, double thickness);

// The total thickness of the layer stack of bed column b.
double stackThickness(int b);
