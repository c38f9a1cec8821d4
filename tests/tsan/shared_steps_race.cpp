// The race test of the shared steps: teams of two to eight threads share the
// parts of eight chunks over two steps, the second waiting for the chunks
// before and after its own, with one thread held back at every step, as the
// assembly regions do. ThreadSanitizer (with Archer for the runtime's
// barriers) reports any write or read that the part counts, the chunk
// publishing and the waits do not order; the program itself checks that
// every item was written once and every read found it.
#include <omp.h>

#include <cstdio>
#include <vector>

#include "engine/solver/parallel/chunk_progress.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/shared_steps.h"

namespace {

int round(int threads, int held) {
    const int chunks = 8, first = 1, last = 6000, length = chunkLength(first, last, chunks);
    shared_steps::testing().heldThread = held;
    shared_steps::testing().heldMicroseconds = 500;
    const int parts = shared_steps::partsFor(length);
    std::vector<double> value(static_cast<std::size_t>(last) + 1, 0.0), sum(value);
    shared_steps::SharedSteps shared(chunks, 2);
    ChunkProgress progress(chunks);
    auto range = [&](int chunk) { return chunkRange(first, last, chunks, chunk, length); };
#pragma omp parallel num_threads(threads)
    {
        shared.share(
            0, parts,
            [&](int chunk, ChunkPart part) {
                const IndexRange r = partOfChunk(range(chunk), part);
                for (int i = r.first; i <= r.last; ++i) value[static_cast<std::size_t>(i)] = i;
            },
            [&](int chunk) { progress.publish(chunk, 1); });
        shared.share(1, parts, [&](int chunk, ChunkPart part) {
            progress.waitFor(IndexRange{chunk - 1, chunk + 1}, 1);
            const IndexRange r = partOfChunk(range(chunk), part), whole = range(chunk);
            for (int i = r.first; i <= r.last; ++i) {
                // The item itself and the first items of the neighbouring
                // chunks, written by whichever threads took their parts.
                double s = value[static_cast<std::size_t>(i)];
                if (chunk > 1) s += value[static_cast<std::size_t>(whole.first - 1)];
                if (chunk < chunks) s += value[static_cast<std::size_t>(whole.last + 1)];
                sum[static_cast<std::size_t>(i)] = s;
            }
        });
    }
    int wrong = 0;
    for (int chunk = 1; chunk <= chunks; ++chunk) {
        const IndexRange whole = range(chunk);
        for (int i = whole.first; i <= whole.last; ++i) {
            const double want = i + (chunk > 1 ? whole.first - 1 : 0) + (chunk < chunks ? whole.last + 1 : 0);
            if (value[static_cast<std::size_t>(i)] != i || sum[static_cast<std::size_t>(i)] != want) ++wrong;
        }
    }
    return wrong;
}

}  // namespace

int main() {
    int wrong = 0;
    for (int threads = 2; threads <= 8; ++threads)
        for (int held : {-1, 0, threads - 1}) wrong += round(threads, held);
    if (wrong != 0) {
        std::printf("%d items wrong\n", wrong);
        return 1;
    }
    std::printf("every item written once and read after it was written\n");
    return 0;
}
