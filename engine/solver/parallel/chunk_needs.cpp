#include "engine/solver/parallel/chunk_needs.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"

namespace {

struct KeptNeeds {
    ChunkNeeds needs;
    bool formed = false;
    unsigned long long generation = 0;
    int cells = -1, surfaces = -1, first = 0, last = -1, firstSurface = 0, lastSurface = -1, chunks = 0;
    std::array<const void*, 14> arrays{};
};
KeptNeeds kept;

std::array<const void*, 14> needArrays() {
    return {Fcell1, Fcell2, Ccellb, Ccellt, Ccelle, Ccellw, Ccelln, Ccells,
            Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb};
}

bool isCell(int c) { return c >= 1 && c <= NoCells; }

void widen(IndexRange& range, int chunk) {
    if (chunk <= 0) return;
    range.first = std::min(range.first, chunk);
    range.last = std::max(range.last, chunk);
}

}  // namespace

const ChunkNeeds& chunkNeeds(int first, int last, int firstSurface, int lastSurface, int chunks) {
    KeptNeeds& k = kept;
    const unsigned long long generation = GridGeneration.load(std::memory_order_relaxed);
    if (k.formed && k.generation == generation && k.cells == NoCells && k.surfaces == NoSurfaces &&
        k.first == first && k.last == last && k.firstSurface == firstSurface && k.lastSurface == lastSurface &&
        k.chunks == chunks && k.arrays == needArrays())
        return k.needs;
    k = KeptNeeds{};
    ChunkNeeds& n = k.needs;
    const int cellLength = chunkLength(first, last, chunks);
    const int surfaceLength = chunkLength(firstSurface, lastSurface, chunks);
    // The bottom cell of every cell's column.
    std::vector<int> bottom(static_cast<std::size_t>(std::max(NoCells, 0)) + 1, 0);
    for (int c = 1; c <= NoCells; ++c) bottom[static_cast<std::size_t>(c)] = c;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) continue;
        for (int up = Ccellt[c], steps = 0; isCell(up) && up != c && steps < NoCells; up = Ccellt[up], ++steps)
            bottom[static_cast<std::size_t>(up)] = c;
    }
    auto viscosityChunk = [&](int c) {
        return isCell(c) ? chunkOf(first, last, chunks, cellLength, bottom[static_cast<std::size_t>(c)]) : 0;
    };
    auto cellChunk = [&](int c) { return chunkOf(first, last, chunks, cellLength, c); };
    auto fluxChunk = [&](int f) { return chunkOf(firstSurface, lastSurface, chunks, surfaceLength, f); };
    const IndexRange none{chunks + 1, 0};
    const std::size_t size = static_cast<std::size_t>(std::max(chunks, 0)) + 1;
    n.faceCells.assign(size, none);
    n.faceFluxes.assign(size, none);
    n.cellTerms.assign(size, none);
    n.cellFaces.assign(size, none);
    for (int j = 1; j <= chunks; ++j) {
        IndexRange& cells = n.faceCells[static_cast<std::size_t>(j)];
        IndexRange& fluxes = n.faceFluxes[static_cast<std::size_t>(j)];
        const IndexRange faces = chunkRange(firstSurface, lastSurface, chunks, j, surfaceLength);
        for (int s = faces.first; s <= faces.last; ++s) {
            widen(fluxes, fluxChunk(s));
            for (int c : {Fcell1[s], Fcell2[s]}) {
                if (!isCell(c)) continue;
                widen(cells, viscosityChunk(c));
                widen(cells, cellChunk(c));
                for (const int* side : {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb}) widen(fluxes, fluxChunk(side[c]));
            }
        }
        IndexRange& terms = n.cellTerms[static_cast<std::size_t>(j)];
        const IndexRange own = chunkRange(first, last, chunks, j, cellLength);
        IndexRange& ownFaces = n.cellFaces[static_cast<std::size_t>(j)];
        for (int c = own.first; c <= own.last; ++c) {
            widen(terms, viscosityChunk(c));
            for (const int* side : {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb}) widen(terms, viscosityChunk(side[c]));
            for (const int* side : {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb}) widen(ownFaces, fluxChunk(side[c]));
        }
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
