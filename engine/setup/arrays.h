#pragma once
// Allocation of the engine arrays.

// Sets every array pointer of the engine state to empty, so the allocators
// allocate every array afresh.
void resetArrayPointers();

// Allocates the per-cell, per-face, per-point and per-size arrays. Returns
// the number of bytes allocated, or -1.0 when an allocation failed.
double allocateUnstructuredArrays();
