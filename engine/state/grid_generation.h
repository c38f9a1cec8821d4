#pragma once
// A count that every change of the grid's geometry or connections moves on:
// a value formed from the grid alone may be kept while the count stays.
//
// Moved on by the array allocation (new or freed blocks), by the metric of
// the cells and faces (which every grid generation, free-surface move and
// bed change ends with) and by the routines that join, repair or coarsen the
// grid's connections outside it. Whoever writes the grid arrays in another
// way calls markGridChanged() afterwards.
#include <atomic>

inline std::atomic<unsigned long long> GridGeneration{0};

inline void markGridChanged() { GridGeneration.fetch_add(1, std::memory_order_relaxed); }
