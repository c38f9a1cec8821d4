// The chunks whose work a region step reads (engine/solver/parallel/chunk_needs.h),
// against the same ranges found the long way: each face's and cell's chunk
// by the chunk-length rule of chunks.h, each column's bottom by walking down
// the cells below.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/solver/parallel/chunk_needs.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Chunk (1..n) of item i of first..last cut into n chunks of L items, the
// last one taking the rest; 0 outside the range.
int chunkByRule(int first, int last, int n, int i) {
    if (i < first || i > last) return 0;
    const int L = (last - first + 1) / n;
    return L == 0 ? n : std::min((i - first) / L + 1, n);
}

int bottomByWalk(int c) {
    while (Ccellb[c] != 0) c = Ccellb[c];
    return c;
}

struct Reference {
    std::vector<IndexRange> faceCells, faceFluxes, cellTerms, cellFaces;
};

Reference referenceNeeds(int first, int last, int n) {
    Reference r;
    const IndexRange empty{n + 1, 0};
    for (auto* v : {&r.faceCells, &r.faceFluxes, &r.cellTerms, &r.cellFaces}) v->assign(n + 1, empty);
    auto add = [](IndexRange& range, int chunk) {
        if (chunk == 0) return;
        range.first = std::min(range.first, chunk);
        range.last = std::max(range.last, chunk);
    };
    auto isCell = [](int c) { return c >= 1 && c <= NoCells; };
    auto cellChunk = [&](int c) { return isCell(c) ? chunkByRule(first, last, n, c) : 0; };
    auto viscosityChunk = [&](int c) { return isCell(c) ? chunkByRule(first, last, n, bottomByWalk(c)) : 0; };
    auto faceChunk = [&](int f) { return chunkByRule(1, NoSurfaces, n, f); };
    const int* const faces[6] = {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb};
    const int* const neighbours[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
    for (int s = 1; s <= NoSurfaces; ++s) {
        const int j = faceChunk(s);
        add(r.faceFluxes[j], j);
        for (int c : {Fcell1[s], Fcell2[s]}) {
            if (!isCell(c)) continue;
            add(r.faceCells[j], cellChunk(c));
            add(r.faceCells[j], viscosityChunk(c));
            for (const int* f : faces) add(r.faceFluxes[j], faceChunk(f[c]));
        }
    }
    for (int c = first; c <= last; ++c) {
        const int k = cellChunk(c);
        add(r.cellTerms[k], viscosityChunk(c));
        for (const int* nb : neighbours) add(r.cellTerms[k], viscosityChunk(nb[c]));
        for (const int* f : faces) add(r.cellFaces[k], faceChunk(f[c]));
    }
    return r;
}

std::string text(const IndexRange& r) { return std::to_string(r.first) + ".." + std::to_string(r.last); }

void expectSame(const ChunkNeeds& needs, const Reference& ref, int n, const std::string& what) {
    for (int j = 1; j <= n; ++j) {
        const std::size_t k = static_cast<std::size_t>(j);
        const std::string where = what + ", chunk " + std::to_string(j);
        EXPECT_EQ(text(needs.faceCells[k]), text(ref.faceCells[k])) << where << ": face cells";
        EXPECT_EQ(text(needs.faceFluxes[k]), text(ref.faceFluxes[k])) << where << ": face fluxes";
        EXPECT_EQ(text(needs.cellTerms[k]), text(ref.cellTerms[k])) << where << ": cell terms";
        EXPECT_EQ(text(needs.cellFaces[k]), text(ref.cellFaces[k])) << where << ": cell faces";
    }
}

}  // namespace

// Chunk counts whose seams cut through columns (a chunk then writes the
// viscosity of cells of the next one), more chunks than columns, part ranges
// of cells with cells left outside, and a face joined anew to a far cell
// after the grid changed.
TEST(ChunkNeeds, EachStepWaitsForTheChunksWhoseWorkItReads) {
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {{6, 4}, {6, 3}};
    shape.cellsPerColumn = 5;
    BoxGrid grid{shape};
    struct Case {
        int chunks, cutFirst, cutLast;
    };
    const Case cases[] = {{3, 0, 0}, {7, 0, 0}, {8, 0, 0}, {45, 0, 0}, {5, 12, 9}, {4, 3, 0}};
    for (const Case& k : cases) {
        const int first = 1 + k.cutFirst, last = NoCells - k.cutLast;
        const std::string what = std::to_string(k.chunks) + " chunks, cells " + std::to_string(first) + ".." +
                                 std::to_string(last);
        expectSame(chunkNeeds(first, last, 1, NoSurfaces, k.chunks), referenceNeeds(first, last, k.chunks), k.chunks,
                   what);
    }
    // A middle face joined to the last cell: the chunks of its faces now
    // reach the end of the grid.
    int face = NoSurfaces / 2;
    while (face < NoSurfaces && (Fcell1[face] == 0 || Fcell2[face] == 0)) ++face;
    ASSERT_GT(Fcell2[face], 0);
    const std::size_t j = static_cast<std::size_t>(chunkByRule(1, NoSurfaces, 7, face));
    const IndexRange before = chunkNeeds(1, NoCells, 1, NoSurfaces, 7).faceCells[j];
    ASSERT_LT(before.last, 7);
    Fcell2[face] = NoCells;
    markGridChanged();
    const ChunkNeeds& after = chunkNeeds(1, NoCells, 1, NoSurfaces, 7);
    expectSame(after, referenceNeeds(1, NoCells, 7), 7, "face joined anew");
    EXPECT_EQ(after.faceCells[j].last, 7) << "was " << text(before);
}
