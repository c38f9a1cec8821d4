#pragma once
// Shapes of the engine arrays and the blocks that hold them.
//
// Every array of the engine state is reached through a raw global pointer
// (`double* Cxvel`, `double** Cconc`, `double*** zval`) and indexed directly:
// `zval[i][j][k]`, `Cconc[size][cell]`. Its data is one zeroed contiguous
// block; each further index level is a block of pointers into the level
// below. For extents e0, e1, ..., en the data block holds e0·e1·…·en
// elements, the innermost pointer block e0·…·e(n-1) pointers, pointer p of it
// at element p·en, and so on outwards: pointer q of the next block points at
// entry q·e(n-1) of the block below.
//
// The blocks are owned here, in a registry, never by the globals: arrays are
// made once and never moved or resized while the engine runs, and
// `releaseArrayBlocks()` frees them all when the engine state starts afresh.
#include <array>
#include <cstddef>
#include <vector>

// The bytes a pointer of a pointer block counts for in the allocation totals.
constexpr double PointerBytes = 8.0;

// The source of zeroed blocks: calloc-like (the block is released with free),
// nullptr when the block cannot be obtained. Tests install one that fails on
// purpose; nullptr restores calloc.
using BlockAllocator = void* (*)(std::size_t count, std::size_t size);
void setBlockAllocator(BlockAllocator allocator);

// Obtains one zeroed block of `count` elements of `size` bytes from the
// current allocator (a block of at least one element, so that an empty array
// is still a valid pointer). nullptr when it cannot be obtained.
void* obtainBlock(std::size_t count, std::size_t size);
// Hands blocks to the registry for the rest of the engine state's life.
void keepBlocks(const std::vector<void*>& blocks);
// Frees blocks that were obtained but not kept.
void discardBlocks(std::vector<void*>& blocks);
// Frees every kept block. The globals that pointed into them must be emptied
// by the caller.
void releaseArrayBlocks();
// Frees one kept block (the data block of a one-level array is the array's own
// pointer) before the engine state starts afresh, for data that a later
// reading replaces. A block the registry does not hold is left alone.
void releaseKeptBlock(void* block);
// Number of blocks kept (for tests and diagnostics).
std::size_t keptBlockCount();

// T*, T**, T***, ... for Depth index levels.
template <class T, std::size_t Depth>
struct NestedPointerOf {
    using type = typename NestedPointerOf<T, Depth - 1>::type*;
};
template <class T>
struct NestedPointerOf<T, 1> {
    using type = T*;
};
template <class T, std::size_t Depth>
using NestedPointer = typename NestedPointerOf<T, Depth>::type;

// An array of element type T with Depth index levels and the given extents,
// outermost first.
template <class T, std::size_t Depth>
struct ArrayShape {
    static_assert(Depth >= 1);
    using Element = T;
    using Pointer = NestedPointer<T, Depth>;
    static constexpr std::size_t depth = Depth;
    std::array<long long, Depth> extents{};
};

// [i][j], i = 0..ni+1 and j = 0..nj+1: the grid lines 1..ni, 1..nj with one
// layer of border on every side.
template <class T>
struct StructuredArray2D : ArrayShape<T, 2> {
    StructuredArray2D(long long ni, long long nj) : ArrayShape<T, 2>{{ni + 2, nj + 2}} {}
};

// [i][j][k] as above with k = 0..nk+1.
template <class T>
struct StructuredArray3D : ArrayShape<T, 3> {
    StructuredArray3D(long long ni, long long nj, long long nk) : ArrayShape<T, 3>{{ni + 2, nj + 2, nk + 2}} {}
};

// [n], n = 0..N-1, for one of the capacities (cells, faces, points, bed cells,
// time-series rows). Entities are numbered from 1; element 0 means "none".
template <class T>
struct UnstructuredArray : ArrayShape<T, 1> {
    explicit UnstructuredArray(long long n) : ArrayShape<T, 1>{{n}} {}
};

// [r][n]: R rows of N elements (per-size arrays have nsed + 1 rows, row 0
// belonging to no size).
template <class T>
struct UnstructuredArray2D : ArrayShape<T, 2> {
    UnstructuredArray2D(long long rows, long long n) : ArrayShape<T, 2>{{rows, n}} {}
};

// [l][r][n]: L layers of R rows of N elements.
template <class T>
struct LayeredArray : ArrayShape<T, 3> {
    LayeredArray(long long layers, long long rows, long long n) : ArrayShape<T, 3>{{layers, rows, n}} {}
};

// [n][m]: a small fixed group of m values for each of N entities.
template <class T>
struct FixedGroups : ArrayShape<T, 2> {
    FixedGroups(long long n, long long m) : ArrayShape<T, 2>{{n, m}} {}
};

namespace array_detail {

// Product of extents[0..count-1]; false when a factor is negative or the
// product does not fit in a size_t.
template <std::size_t Depth>
bool product(const std::array<long long, Depth>& extents, std::size_t count, std::size_t& result) {
    result = 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (extents[i] < 0) return false;
        if (__builtin_mul_overflow(result, static_cast<std::size_t>(extents[i]), &result)) return false;
    }
    return true;
}

// Links the pointer levels above `lower`, which holds the entries of index
// levels 0..Level (flattened). Returns the outermost pointer, or nullptr when
// a block cannot be obtained.
template <class T, std::size_t Depth, std::size_t Level>
NestedPointer<T, Depth> linkLevels(NestedPointer<T, Depth - Level> lower, const std::array<long long, Depth>& extents,
                                   std::vector<void*>& blocks, double& pointers) {
    if constexpr (Level == 0) {
        return lower;
    } else {
        using Entry = NestedPointer<T, Depth - Level>;
        std::size_t count = 0;
        product(extents, Level, count);  // a factor of the data block's product: already checked
        auto* block = static_cast<Entry*>(obtainBlock(count, sizeof(Entry)));
        if (!block) return nullptr;
        blocks.push_back(block);
        const std::size_t stride = static_cast<std::size_t>(extents[Level]);
        for (std::size_t p = 0; p < count; ++p) block[p] = lower + p * stride;
        pointers += static_cast<double>(count);
        return linkLevels<T, Depth, Level - 1>(block, extents, blocks, pointers);
    }
}

}  // namespace array_detail

// Makes the array `shape` describes and points `target` at it: the zeroed
// data block first, then the pointer blocks from the innermost level outwards.
// On success adds the bytes of its blocks to `bytes` (elements times element
// size, pointers times PointerBytes) and returns true. When a block cannot be
// obtained (or the extents cannot be represented), frees what it obtained for
// this array, leaves `target` and `bytes` as they were and returns false.
template <class T, std::size_t Depth>
bool allocateArray(const ArrayShape<T, Depth>& shape, NestedPointer<T, Depth>& target, double& bytes) {
    std::size_t elements = 0;
    if (!array_detail::product(shape.extents, Depth, elements)) return false;
    std::vector<void*> blocks;
    auto* data = static_cast<T*>(obtainBlock(elements, sizeof(T)));
    if (!data) return false;
    blocks.push_back(data);
    double pointers = 0;
    NestedPointer<T, Depth> top = array_detail::linkLevels<T, Depth, Depth - 1>(data, shape.extents, blocks, pointers);
    if (!top) {
        discardBlocks(blocks);
        return false;
    }
    keepBlocks(blocks);
    target = top;
    bytes += static_cast<double>(elements) * sizeof(T) + pointers * PointerBytes;
    return true;
}
