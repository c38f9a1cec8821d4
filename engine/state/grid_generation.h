#pragma once
// A count that every change of the grid's geometry or connections moves on:
// a value formed from the grid alone may be kept while the count stays.
//
// Moved on by the array allocation (new or freed blocks), by the metric of
// the cells and faces (which every grid generation, free-surface move and
// bed change ends with) and by the routines that join, repair or coarsen the
// grid's connections outside it. Whoever writes the grid arrays in another
// way calls markGridChanged() afterwards.
#include <array>
#include <atomic>
#include <cstddef>

inline std::atomic<unsigned long long> GridGeneration{0};

inline void markGridChanged() { GridGeneration.fetch_add(1, std::memory_order_relaxed); }

// What a table kept between calls was formed on: the grid generation, the
// cell and face counts and the `N` arrays it read. The table may serve while
// all of them are the same; a table formed anew is stamped with them.
template <std::size_t N>
struct GridStamp {
    bool formed = false;
    unsigned long long generation = 0;
    int cells = 0, surfaces = 0;
    std::array<const void*, N> arrays{};

    bool current(int cellCount, int surfaceCount, const std::array<const void*, N>& now) const {
        return formed && generation == GridGeneration.load(std::memory_order_relaxed) && cells == cellCount &&
               surfaces == surfaceCount && arrays == now;
    }
    void stamp(int cellCount, int surfaceCount, const std::array<const void*, N>& now) {
        generation = GridGeneration.load(std::memory_order_relaxed);
        cells = cellCount;
        surfaces = surfaceCount;
        arrays = now;
        formed = true;
    }
};
