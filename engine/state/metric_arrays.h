#pragma once
// Grid state that the cell metrics and the grid checks read or write and that
// the engine arrays do not make yet.
//
// The per-cell and per-face arrays below are made on first need by
// `ensureMetricArrays()` (zeroed, through the array registry, never resized)
// and are forgotten with the other engine arrays when the engine state starts
// afresh. An array that already exists when they are asked for (because the
// general allocator made it) is left as it is.
#include <atomic>

#include "engine/state/blocks.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/output_arrays.h"

// Per cell (MaxCeller entries): the extent vectors in i (east minus west face
// centre), j (north minus south) and k (top minus bottom) - the vertical
// component in k is Cdzdk of grid_arrays.h - and the plan position of the
// cell centre.

// Per face (MaxFlater entries): the four corner points (the per-side layout of
// the face-corner table in engine/grid/grid_checks.h), the boundary class (1
// interior, -1 wall, 0 boundary without wall law, 2 side face above a lower
// neighbouring column), the sign (+1 when Ftype2 is s, w or b, else -1), the
// mean height of a side face (0 for b and t faces) and the unit normal, which
// points from Fcell1 to Fcell2.

// The listed boundary cells of nested blocks, entries 1..NoListedCells (grid.h),
// at most the fourth value of F 65: the face on the block edge, the block, the
// four donor cells ([entry][0..3]) and the unit directions from the face centre
// to them ([entry][donor][x, y, z]). Made by `ensureListedBoundaryCells()`.

// 1 for the blocks of nesting level 1, else 0 (filled with F 126 above 0).
extern int NestedBlockFlag[BlockTableSize];



// The scattered bed points: indexes 0..NoGeodata-1 (grid.h), GeodataCapacity
// entries made by their reader.
extern double* GeodataX;
extern double* GeodataY;
extern double* GeodataZ;
extern int* GeodataFlag;
extern int GeodataCapacity;

// The plan triangle of `markPointsInTriangle`: vertices 1..3, vertex 4 a copy
// of vertex 1 (entry 0 unused).
extern double TriangleX[5];
extern double TriangleY[5];

// Tracer particle positions, particles 0..MaxTracerParticles-1.
constexpr int MaxTracerParticles = 1000;

// Nonzero after `metric` stopped the computation on a grid it cannot use (the
// failure code it returned); 0 again when it next does its work or when the
// engine state starts afresh. The run sequence ends when it finds it set.
extern std::atomic<int> MetricFailure;

// Makes the per-cell and per-face arrays above that do not exist yet, and
// Cparent. False when one could not be obtained (those made so far stay).
bool ensureMetricArrays();
// Makes the listed-boundary-cell arrays (entries 0..F 65 value 4) when they do
// not exist. False when one could not be obtained.
bool ensureListedBoundaryCells();

// The number of entries the arrays above were made with (the capacities of
// the general allocator when it made them): cells, faces, listed entries.
int metricCellEntries();
int metricFaceEntries();
int listedEntries();

// Forgets the arrays above (their blocks belong to the array registry, which
// frees them) and the counts and ranges that referred to them.
void releaseMetricArrays();
