// The parallel solver family of F 164 above 20: Jacobi pairs, block
// Gauss-Seidel and column Gauss-Seidel sweeps over thread blocks or over
// column-aligned partitions, and the serial sweep with the inverse central
// coefficient for the other values. Every form runs a fixed number of sweeps
// over first..last with the point update of point_update.h and leaves its
// result in Cf.
//
// No pass reads a value that another thread is writing. The Jacobi pairs read
// only the array they do not write. The block Gauss-Seidel (28) and the
// column passes over plain thread blocks (30) read a neighbour in another
// thread's block as it stood at the start of the half pass: from the array
// the half pass does not write. Their results depend on F 206 (the seams move)
// but never on the timing of the threads; the Jacobi pairs and the partition
// passes on whole columns give the same bits for any F 206.
//
// Neighbours outside first..last are never written by a call; CfJacobi takes
// their values from Cf first, so that a pass reading a neighbour from
// CfJacobi finds the current value there too (element 0, no cell, reads 0).
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/jacobi_passes.h"
#include "engine/solver/partitions.h"
#include "engine/solver/point_update.h"
#include "engine/solver/solver.h"
#include "engine/solver/sweep_passes.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

OncePerLog reportedNoBuffers;

// The block of the same length as `block`, counted from the other end.
IndexRange mirrored(IndexRange block, int first, int last) {
    return {first + last - block.last, first + last - block.first};
}

// One parallel region in which every thread runs body on its block (or on
// its mirrored block).
template <class Body>
void overBlocks(int first, int last, bool mirror, Body body) {
#pragma omp parallel num_threads(teamThreads())
    {
        const IndexRange block = myBlock(first, last);
        const IndexRange r = mirror ? mirrored(block, first, last) : block;
        if (!r.empty()) body(r);
    }
}

void prepareBuffers(int first, int last) {
    Cf[0] = CfJacobi[0] = 0.0;
    std::copy(Cf + 1, Cf + first, CfJacobi + 1);
    if (last < NoCells) std::copy(Cf + last + 1, Cf + NoCells + 1, CfJacobi + last + 1);
}

void copyRange(IndexRange r, const double* from, double* to) {
    std::copy(from + r.first, from + r.last + 1, to + r.first);
}

// --- Variants -------------------------------------------------------------------------

// 28: per sweep, in one region, a forward Gauss-Seidel pass over the thread's
// block and a backward pass over its mirrored block. The forward pass writes
// CfJacobi and the backward pass Cf (sweep_passes.h), so a neighbour in
// another block is read as it stood at the start of the half pass.
template <class Update>
void blockGaussSeidel(int first, int last, int sweeps, Update update) {
    double* const x = Cf;
    double* const y = CfJacobi;
    halvesInOneRegion(
        first, last, sweeps, [&](IndexRange block) { forwardChunk(block.first, block.last, x, y, update); },
        [&](IndexRange block) {
            const IndexRange back = mirrored(block, first, last);
            backwardChunk(back.first, back.last, first, last, x, y, update);
        });
}

// 30: column passes upward over the thread blocks, downward over the mirrored
// blocks.
template <bool Second, class Update>
void columnPassesOnBlocks(int first, int last, int sweeps, Update update) {
    double* const x = Cf;
    double* const y = CfJacobi;
    overBlocks(first, last, false, [&](IndexRange r) { copyRange(r, x, y); });
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        overBlocks(first, last, false, [&](IndexRange r) { upwardColumnPass<Second>(r, Ccellb, x, y, update); });
        overBlocks(first, last, true, [&](IndexRange r) { downwardColumnPass<Second>(r, Ccellt, x, y, update); });
    }
}

// 31 to 33: column passes over column-aligned partitions.
template <bool Second, class Update>
void columnPassesOnPartitions(int first, int last, int sweeps, int count, PartitionCut cut, Update update) {
    double* const x = Cf;
    double* const y = CfJacobi;
    const Partitions parts = buildPartitions(first, last, count, cut, PartitionFirst, PartitionBounds);
    const int threads = teamThreads();
    overPartitions(parts, threads, [&](IndexRange r) { copyRange(r, x, y); });
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        overPartitions(parts, threads, [&](IndexRange r) { upwardColumnPass<Second>(r, Ccellb, x, y, update); });
        overPartitions(parts, threads, [&](IndexRange r) { downwardColumnPass<Second>(r, Ccellt, x, y, update); });
    }
}

// Partitions of 31 and 33: one when the ninth switch of G 50 is 1, else F 206
// when positive, else one.
int partitionCount() {
    static_assert(std::size(PartitionBounds) == PartitionCapacity + 1, "the table holds every partition");
    if (G50[8] == 1) return 1;
    return cappedPartitionCount(F206);
}

template <bool Second>
void parallelVariant(int variant, int first, int last, int sweeps) {
    const PointSystem k = currentPointSystem();
    auto update = [&k](int c, auto read) { return plainUpdate<Second>(k, c, read); };
    switch (variant) {
        case 27: jacobiPairsOneRegion(first, last, sweeps, Cf, CfJacobi, update); break;
        case 28: blockGaussSeidel(first, last, sweeps, update); break;
        case 29: jacobiPairs(first, last, sweeps, Cf, CfJacobi, update); break;
        case 30: columnPassesOnBlocks<Second>(first, last, sweeps, update); break;
        case 31:
        case 33:
            columnPassesOnPartitions<Second>(first, last, sweeps, partitionCount(), PartitionCut::EvenShare, update);
            break;
        case 32: columnPassesOnPartitions<Second>(first, last, sweeps, 16, PartitionCut::Fractional, update); break;
        default: break;
    }
}

// The serial sweep of the other F 164 values, on the inverse central
// coefficient: in place for the first-order form; for the second-order form
// per sweep two Jacobi passes (ascending, then descending), each copied back
// into Cf. The multi-neighbour lists take the sweep count as well: a single
// pair of passes left the pressure correction far from solved beside the
// joined top cells, and their flow diverged.
void serialFallback(int first, int last, int sweeps) {
    for (int c = first; c <= last; ++c) CinvCap[c] = 1.0 / Cap[c];
    const PointForm form = currentPointForm();
    const double* const inverse = CinvCap;
    double* const x = Cf;
    double* const y = CfJacobi;
    withPointSum(form, [&](auto sum) {
        auto update = [sum, inverse](int c, auto read) { return sum(c, read) * inverse[c]; };
        if (form == PointForm::PlainFirst) {
            inPlacePasses(x, first, last, sweeps, update);
            return;
        }
        auto read = [x](int nb) { return x[nb]; };
        for (int p = 0; p < sweeps; ++p) {
            for (int c = first; c <= last; ++c) y[c] = update(c, read);
            std::copy(y + first, y + last + 1, x + first);
            for (int c = last; c >= first; --c) y[c] = update(c, read);
            std::copy(y + first, y + last + 1, x + first);
        }
    });
}

bool hasParallelForm(int variant, bool second) {
    if (variant == 28) return !second;
    return variant >= 27 && variant <= 33;
}

}  // namespace

void solveParallel(int first, int last, int sweeps) {
    first = std::max(first, 1);  // element 0 is no cell
    if (!CfJacobi || !CinvCap || CfJacobi == Cf) {
        if (reportedNoBuffers.first())
            zlog("The parallel solvers of F 164 have no second buffer in this run; the serial symmetric Gauss-Seidel "
                 "sweep solves the equation instead\n");
        solveGaussSeidel(first, last, sweeps);
        return;
    }
    if (last < first) return;
    const bool second = secondOrderSweep();
    if (!hasParallelForm(F164, second)) {
        serialFallback(first, last, sweeps);
        return;
    }
    prepareBuffers(first, last);
    if (second)
        parallelVariant<true>(F164, first, last, sweeps);
    else
        parallelVariant<false>(F164, first, last, sweeps);
}
