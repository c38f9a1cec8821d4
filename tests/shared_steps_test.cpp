// The steps whose parts the threads of a team share: every part of every
// chunk runs once, a chunk counts as done only after all its parts and only
// once, the threads that wait for chunks of a shared step always get them
// (a team smaller than the chunks, a thread held back), and the others take
// over the parts of a thread that has not come.
#include <gtest/gtest.h>

#include <omp.h>

#include <atomic>
#include <vector>

#include "engine/solver/parallel/chunk_progress.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/shared_steps.h"

namespace {

// Sets the test hooks for one scope.
struct Hooks {
    Hooks(int partsLimit, int heldThread, int heldMicroseconds) {
        shared_steps::Testing& t = shared_steps::testing();
        t.partsLimit = partsLimit;
        t.heldThread = heldThread;
        t.heldMicroseconds = heldMicroseconds;
    }
    ~Hooks() {
        shared_steps::Testing& t = shared_steps::testing();
        t.partsLimit = 0;
        t.heldThread = -1;
        t.heldMicroseconds = 0;
    }
};

TEST(SharedSteps, PartsCutAChunkIntoContiguousRunsInOrder) {
    struct Case {
        int items, limit, parts;
    } cases[] = {
        {0, 0, 1},       {1, 0, 1},     {63, 0, 1},   {64 * 5 + 3, 0, 5}, {12000, 0, shared_steps::MaxParts},
        {1000000, 0, shared_steps::MaxParts}, {12000, 1, 1}, {12000, 3, 3}, {12000, 100, shared_steps::MaxParts},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, limit " << c.limit);
        Hooks hooks(c.limit, -1, 0);
        const int parts = shared_steps::partsFor(c.items);
        EXPECT_EQ(parts, c.parts);
        // The parts of a chunk 10..10+items-1 follow one another and end
        // where the chunk ends.
        const IndexRange chunk{10, 10 + c.items - 1};
        int next = chunk.first;
        for (int p = 0; p < parts; ++p) {
            const IndexRange r = partOfChunk(chunk, ChunkPart{p, parts});
            if (r.empty()) continue;
            EXPECT_EQ(r.first, next);
            next = r.last + 1;
        }
        EXPECT_EQ(next, chunk.last + 1);
    }
    EXPECT_EQ(partOfChunk(IndexRange{3, 9}, ChunkPart{}).first, 3);
    EXPECT_EQ(partOfChunk(IndexRange{3, 9}, ChunkPart{}).last, 9);
}

// Two shared steps over chunks of items 1..n: the first writes each item once
// and publishes a chunk when its last part is done (that thread checks it
// sees every item of the chunk written); the second reads, in each part,
// the items of the chunk before and after it, once they are published. Teams
// of every size up to more threads than chunks, a thread held back at every
// step: every item is written once, every chunk published once, and every
// read finds what the first step wrote.
TEST(SharedSteps, EveryPartRunsOnceAndAChunkIsDoneOnceAfterAllItsParts) {
    struct Case {
        int items, chunks, threads, partsLimit, heldThread;
    } cases[] = {
        {4000, 8, 8, 0, -1}, {4000, 8, 3, 0, -1}, {4000, 8, 3, 5, 1}, {5000, 5, 2, 3, 0},
        {700, 3, 4, 0, 2},   {100, 7, 7, 0, 6},  {6, 4, 4, 0, 1},     {1000, 1, 1, 4, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.chunks << " chunks, " << c.threads
                                        << " threads, thread " << c.heldThread << " held back");
        Hooks hooks(c.partsLimit, c.heldThread, 2000);
        const int first = 1, last = c.items, length = chunkLength(first, last, c.chunks);
        const int parts = shared_steps::partsFor(length);
        std::vector<int> written(static_cast<std::size_t>(last) + 1, 0), read(written);
        std::vector<std::atomic<int>> doneCount(static_cast<std::size_t>(c.chunks) + 1);
        std::atomic<int> unseen{0}, wrongReads{0};
        shared_steps::SharedSteps shared(c.chunks, 2);
        ChunkProgress progress(c.chunks);
        auto range = [&](int chunk) { return chunkRange(first, last, c.chunks, chunk, length); };
#pragma omp parallel num_threads(c.threads)
        {
            shared.share(
                0, parts,
                [&](int chunk, ChunkPart part) {
                    const IndexRange r = partOfChunk(range(chunk), part);
                    for (int i = r.first; i <= r.last; ++i) written[static_cast<std::size_t>(i)] += 1;
                },
                [&](int chunk) {
                    const IndexRange r = range(chunk);
                    for (int i = r.first; i <= r.last; ++i)
                        if (written[static_cast<std::size_t>(i)] != 1) unseen.fetch_add(1);
                    doneCount[static_cast<std::size_t>(chunk)].fetch_add(1);
                    progress.publish(chunk, 1);
                });
            shared.share(1, parts, [&](int chunk, ChunkPart part) {
                progress.waitFor(IndexRange{chunk - 1, chunk + 1}, 1);
                const IndexRange r = partOfChunk(range(chunk), part);
                for (int i = r.first; i <= r.last; ++i) {
                    read[static_cast<std::size_t>(i)] += 1;
                    for (int neighbour : {chunk - 1, chunk + 1}) {
                        if (neighbour < 1 || neighbour > c.chunks) continue;
                        const IndexRange n = range(neighbour);
                        if (!n.empty() && written[static_cast<std::size_t>(n.first)] != 1) wrongReads.fetch_add(1);
                    }
                }
            });
        }
        for (int i = first; i <= last; ++i) {
            ASSERT_EQ(written[static_cast<std::size_t>(i)], 1) << "item " << i;
            ASSERT_EQ(read[static_cast<std::size_t>(i)], 1) << "item " << i;
        }
        for (int chunk = 1; chunk <= c.chunks; ++chunk)
            EXPECT_EQ(doneCount[static_cast<std::size_t>(chunk)].load(), 1) << "chunk " << chunk;
        EXPECT_EQ(unseen.load(), 0);
        EXPECT_EQ(wrongReads.load(), 0);
    }
}

// A thread that comes only after the others have left the step finds
// nothing left: the others took all of its chunk's parts, and none of them
// waited for it.
TEST(SharedSteps, TheOthersTakeOverTheWholeChunkOfAThreadThatHasNotCome) {
    const int chunks = 4, late = 2, items = 4000;
    const int length = chunkLength(1, items, chunks), parts = shared_steps::partsFor(length);
    std::vector<int> doneBy(static_cast<std::size_t>(items) + 1, -1);
    std::vector<int> doneChunkBy(static_cast<std::size_t>(chunks) + 1, -1);
    std::atomic<int> left{0}, team{0};
    shared_steps::SharedSteps shared(chunks, 1);
#pragma omp parallel num_threads(chunks)
    {
        const int me = omp_get_thread_num();
        if (me == 0) team = omp_get_num_threads();
        if (omp_get_num_threads() == chunks) {
            if (me == late)
                while (left.load() < chunks - 1) spin_wait::relax();
            shared.share(
                0, parts,
                [&](int chunk, ChunkPart part) {
                    const IndexRange r = partOfChunk(chunkRange(1, items, chunks, chunk, length), part);
                    for (int i = r.first; i <= r.last; ++i) doneBy[static_cast<std::size_t>(i)] = me;
                },
                [&](int chunk) { doneChunkBy[static_cast<std::size_t>(chunk)] = me; });
            if (me != late) left.fetch_add(1);
        }
    }
    if (team.load() != chunks) GTEST_SKIP() << "the runtime gave a team of " << team.load() << " threads";
    for (int i = 1; i <= items; ++i) {
        ASSERT_GE(doneBy[static_cast<std::size_t>(i)], 0) << "item " << i;
        ASSERT_NE(doneBy[static_cast<std::size_t>(i)], late) << "item " << i;
    }
    for (int chunk = 1; chunk <= chunks; ++chunk) EXPECT_NE(doneChunkBy[static_cast<std::size_t>(chunk)], late);
}

}  // namespace
