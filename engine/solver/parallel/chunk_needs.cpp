/*
 * Works out which chunks' earlier writes each face chunk and cell chunk reads, as one contiguous
 * range of chunk numbers per chunk. It finds the bottom cell of each column, then the chunk that
 * owns each cell and face, then per cell the span of chunks that write its values, and last joins
 * those spans over the items of each chunk. The result lives in one static record without a lock,
 * and a call with another key overwrites what earlier references point to.
 */
#include "engine/solver/parallel/chunk_needs.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"

namespace {

// The last result with the key it was formed for; `formed` stays false until the build is
// complete.
struct KeptNeeds {
    ChunkNeeds needs;
    bool formed = false;
    unsigned long long generation = 0;
    int cells = -1, surfaces = -1, first = 0, last = -1, firstSurface = 0, lastSurface = -1, chunks = 0;
    std::array<const void*, 14> arrays{};
};
KeptNeeds kept;

// Only the addresses are compared, so a change of the contents in place is noticed through the
// grid generation or the counts.
std::array<const void*, 14> needArrays() {
    return {Fcell1, Fcell2, Ccellb, Ccellt, Ccelle, Ccellw, Ccelln, Ccells,
            Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb};
}

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// The chunks a cell or face stands for, as a range that widens another
// (first > last: none).
struct Span {
    int first, last;
};

// Fills owner[i] with the chunk of item i of first..last (chunks of
// `length`) for the items 1..owner.size() - 1; 0 elsewhere.
void fillOwners(std::vector<int>& owner, int first, int last, int chunks, int length) {
    const int top = static_cast<int>(owner.size()) - 1;
    for (int k = 1; k <= chunks; ++k) {
        const IndexRange r = chunkRange(first, last, chunks, k, length);
        for (int i = std::max(r.first, 1); i <= r.last && i <= top; ++i) owner[static_cast<std::size_t>(i)] = k;
    }
}

void widen(IndexRange& range, const Span& s) {
    range.first = std::min(range.first, s.first);
    range.last = std::max(range.last, s.last);
}

}  // namespace

const ChunkNeeds& chunkNeeds(int first, int last, int firstSurface, int lastSurface, int chunks) {
    KeptNeeds& k = kept;
    const unsigned long long generation = GridGeneration.load(std::memory_order_relaxed);
    if (k.formed && k.generation == generation && k.cells == NoCells && k.surfaces == NoSurfaces &&
        k.first == first && k.last == last && k.firstSurface == firstSurface && k.lastSurface == lastSurface &&
        k.chunks == chunks && k.arrays == needArrays())
        return k.needs;
    // Clearing `formed` first means that a build broken off by a failed allocation is not taken
    // for a result by the next call.
    k = KeptNeeds{};
    ChunkNeeds& n = k.needs;
    const int cellLength = chunkLength(first, last, chunks);
    const int surfaceLength = chunkLength(firstSurface, lastSurface, chunks);
    // The bottom cell of every cell's column (itself where it has none).
    std::vector<int> bottom(static_cast<std::size_t>(std::max(NoCells, 0)) + 1, 0);
    for (int c = 1; c <= NoCells; ++c) bottom[static_cast<std::size_t>(c)] = c;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) continue;
        // Walks up from a bottom cell, marked by 0 below it; the step limit and the test against
        // the start end the walk even where the links form a loop.
        for (int up = Ccellt[c], steps = 0; isCell(up) && up != c && steps < NoCells; up = Ccellt[up], ++steps)
            bottom[static_cast<std::size_t>(up)] = c;
    }
    // Which chunk clears each cell, which writes its column's viscosity
    // (the chunk of its bottom cell) and which forms each face: by the chunk
    // ranges, so that no item needs a division.
    const int cells = std::max(NoCells, 0), surfaces = std::max(NoSurfaces, 0);
    std::vector<int> owner(static_cast<std::size_t>(cells) + 1, 0), faceOwner(static_cast<std::size_t>(surfaces) + 1, 0);
    // Ten cells numbered from 1 in four chunks have length 2 and get the owners 1 1 2 2 3 3 4 4 4
    // 4.
    fillOwners(owner, first, last, chunks, cellLength);
    fillOwners(faceOwner, firstSurface, lastSurface, chunks, surfaceLength);
    // Neutral for join: with four chunks it is {5, 0}, and joined with {2, 2} it gives {2, 2}.
    const Span none{chunks + 1, 0};
    auto one = [&none](int chunk) { return chunk > 0 ? Span{chunk, chunk} : none; };
    // A span has no gaps: {1, 1} with {4, 4} gives {1, 4}, so chunks 2 and 3 count as needed too.
    auto join = [](const Span& a, const Span& b) { return Span{std::min(a.first, b.first), std::max(a.last, b.last)}; };
    auto faceChunk = [&](int f) { return f >= 1 && f <= surfaces ? faceOwner[static_cast<std::size_t>(f)] : 0; };
    // Per cell (element 0 and cells outside the grid: none): the chunk of
    // its viscosity, that and the chunk that clears it, and the chunks of
    // its six faces.
    std::vector<Span> viscosity(static_cast<std::size_t>(cells) + 1, none), written(viscosity), faces(viscosity);
    for (int c = 1; c <= cells; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        // A bottom cell outside first..last has owner 0, so its whole column then has no viscosity
        // writer among the chunks.
        viscosity[i] = one(owner[static_cast<std::size_t>(bottom[i])]);
        written[i] = join(viscosity[i], one(owner[i]));
        Span f = none;
        for (const int* side : {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb}) f = join(f, one(faceChunk(side[c])));
        faces[i] = f;
    }
    auto cellSpan = [&](const std::vector<Span>& spans, int c) {
        return isCell(c) ? spans[static_cast<std::size_t>(c)] : none;
    };
    const IndexRange empty{chunks + 1, 0};
    const std::size_t size = static_cast<std::size_t>(std::max(chunks, 0)) + 1;
    n.faceCells.assign(size, empty);
    n.faceFluxes.assign(size, empty);
    n.cellTerms.assign(size, empty);
    n.cellFaces.assign(size, empty);
    for (int j = 1; j <= chunks; ++j) {
        const std::size_t jj = static_cast<std::size_t>(j);
        const IndexRange faceRange = chunkRange(firstSurface, lastSurface, chunks, j, surfaceLength);
        // A chunk with faces counts itself from the start; an empty one needs nobody.
        Span cellsRead = none, fluxesRead = one(faceRange.empty() ? 0 : j);
        for (int s = std::max(faceRange.first, 1); s <= faceRange.last && s <= surfaces; ++s) {
            const int c1 = Fcell1[s], c2 = Fcell2[s];
            cellsRead = join(cellsRead, join(cellSpan(written, c1), cellSpan(written, c2)));
            fluxesRead = join(fluxesRead, join(cellSpan(faces, c1), cellSpan(faces, c2)));
        }
        widen(n.faceCells[jj], cellsRead);
        widen(n.faceFluxes[jj], fluxesRead);
        const IndexRange own = chunkRange(first, last, chunks, j, cellLength);
        Span terms = none, ownFaces = none;
        for (int c = std::max(own.first, 1); c <= own.last && c <= cells; ++c) {
            terms = join(terms, viscosity[static_cast<std::size_t>(c)]);
            // A side neighbour's column may have its bottom cell in a distant chunk, so the
            // look-up goes by the writer of its viscosity and not by the chunk that holds the
            // neighbour.
            for (const int* side : {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb})
                terms = join(terms, cellSpan(viscosity, side[c]));
            ownFaces = join(ownFaces, faces[static_cast<std::size_t>(c)]);
        }
        widen(n.cellTerms[jj], terms);
        widen(n.cellFaces[jj], ownFaces);
    }
    k.formed = true;
    k.generation = generation;
    k.cells = NoCells;
    k.surfaces = NoSurfaces;
    k.first = first;
    k.last = last;
    k.firstSurface = firstSurface;
    k.lastSurface = lastSurface;
    k.chunks = chunks;
    k.arrays = needArrays();
    return n;
}
