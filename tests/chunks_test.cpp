// The chunking rule of the parallel loops: how a range is cut into F 206
// chunks, how the chunks are dealt to the threads, and that a chunked loop
// visits every item once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "engine/platform/thread_start.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/control_f.h"

namespace {

using Bounds = std::vector<std::pair<int, int>>;

Bounds boundsOf(int first, int last, int chunks, int length) {
    Bounds out;
    for (int c = 1; c <= chunks; ++c) {
        const IndexRange r = chunkRange(first, last, chunks, c, length);
        out.emplace_back(r.first, r.last);
    }
    return out;
}

// Chunks of length (last - first + 1) / n, the last one to the end of the
// range. An empty chunk is reported as (first, first - 1).
TEST(Chunks, RangesAreCutIntoEqualChunksAndTheLastTakesTheRemainder) {
    struct Case {
        int first, last, chunks;
        Bounds expected;
    } cases[] = {
        {1, 10, 4, {{1, 2}, {3, 4}, {5, 6}, {7, 10}}},           // 2, 2, 2, 4
        {3, 12, 3, {{3, 5}, {6, 8}, {9, 12}}},                   // 3, 3, 4
        {1, 8, 4, {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},             // no remainder
        {5, 7, 5, {{5, 4}, {5, 4}, {5, 4}, {5, 4}, {5, 7}}},     // shorter than the chunk count
        {1, 1, 1, {{1, 1}}},
        {6, 5, 2, {{6, 5}, {6, 5}}},                             // an empty range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boundsOf(c.first, c.last, c.chunks, chunkLength(c.first, c.last, c.chunks)), c.expected)
            << c.first << ".." << c.last << " in " << c.chunks;
        for (int k = 1; k <= c.chunks; ++k) {
            const IndexRange r = chunkRange(c.first, c.last, c.chunks, k);
            EXPECT_EQ(std::make_pair(r.first, r.last), c.expected[k - 1]);
        }
    }
}

// A driver keeps its chunk length from the start of an outer iteration; a
// length that no longer fits the range still cuts it into chunks that cover
// it once and never reach beyond it.
TEST(Chunks, AKeptLengthStillCoversTheRangeOnce) {
    struct Case {
        int length;
        Bounds expected;
    } cases[] = {
        {1, {{1, 1}, {2, 2}, {3, 3}, {4, 10}}},
        {3, {{1, 3}, {4, 6}, {7, 9}, {10, 10}}},
        {5, {{1, 5}, {6, 10}, {1, 0}, {1, 0}}},
        {0, {{1, 0}, {1, 0}, {1, 0}, {1, 10}}},
    };
    for (const Case& c : cases) EXPECT_EQ(boundsOf(1, 10, 4, c.length), c.expected) << "length " << c.length;
}

// Chunks 1..n dealt to T threads in contiguous runs: with r = n mod T the
// first r threads take one chunk more; threads beyond the chunks get none.
TEST(Chunks, ChunksAreDealtToThreadsInRunsWithTheRemainderToTheFirst) {
    struct Case {
        int chunks, threads;
        Bounds runs;  // first and last chunk per thread
    } cases[] = {
        {4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {10, 4, {{1, 3}, {4, 6}, {7, 8}, {9, 10}}},
        {7, 3, {{1, 3}, {4, 5}, {6, 7}}},
        {3, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {4, 3}}},
        {5, 1, {{1, 5}}},
    };
    for (const Case& c : cases)
        for (int t = 0; t < c.threads; ++t) {
            const IndexRange r = teamChunk(1, c.chunks, c.threads, t);
            EXPECT_EQ(std::make_pair(r.first, r.last), c.runs[t])
                << c.chunks << " chunks, " << c.threads << " threads, thread " << t;
        }
}

// Every item is visited once, by the chunk the rule gives it, whatever the
// chunk count; 0 chunks is one serial pass (chunk 0).
TEST(Chunks, AChunkedLoopVisitsEveryItemOnceInItsChunk) {
    const int first = 3, last = 40;
    for (int chunks : {0, 1, 2, 3, 7, 50}) {
        std::vector<int> visits(last + 1, 0), chunkOf(last + 1, -1);
        forEachChunk(first, last, chunks, [&](int chunk, int from, int to) {
            for (int i = from; i <= to; ++i) {
                ++visits[i];
                chunkOf[i] = chunk;
            }
        });
        for (int i = first; i <= last; ++i) {
            EXPECT_EQ(visits[i], 1) << "item " << i << ", " << chunks << " chunks";
            int expected = 0;
            for (int c = 1; c <= chunks; ++c) {
                const IndexRange r = chunkRange(first, last, chunks, c);
                if (i >= r.first && i <= r.last) expected = c - 1;
            }
            EXPECT_EQ(chunkOf[i], expected) << "item " << i << ", " << chunks << " chunks";
        }
    }
}

TEST(Chunks, TheChunkCountIsF206AndZeroMeansSerial) {
    for (int f206 : {0, 1, 4}) {
        F206 = f206;
        EXPECT_EQ(parallelChunks(), f206);
    }
    F206 = -2;
    EXPECT_EQ(parallelChunks(), 0);
}

}  // namespace

// After the call no thread of a team produces or reads a subnormal number:
// the product of two small normal numbers comes out as zero, and a subnormal
// operand counts as zero.
TEST(Chunks, SubnormalsAreFlushedToZeroOnEveryThreadOfTheTeam) {
    flushSubnormalsToZero();
    volatile double small = 1e-160, subnormal = 1e-310;  // small * small = 1e-320, subnormal
    constexpr int Threads = 4;
    double products[Threads] = {}, sums[Threads] = {};
#pragma omp parallel num_threads(Threads)
    {
        const int t = omp_get_thread_num();
        products[t] = small * small;
        sums[t] = subnormal + 0.0;
    }
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(products[t], 0.0) << "thread " << t;
        EXPECT_EQ(sums[t], 0.0) << "thread " << t;
    }
}

namespace {

// What an engine thread and the OpenMP threads it starts compute for a
// product below the normal range (1e-320), and whether it has finished.
std::atomic<bool> engineThreadDone{false};
double engineThreadProducts[5];

void computeSubnormalProducts(void*) {
    volatile double small = 1e-160;
    engineThreadProducts[0] = small * small;
#pragma omp parallel num_threads(4)
    engineThreadProducts[1 + omp_get_thread_num()] = small * small;
    engineThreadDone = true;
}

}  // namespace

// The engine's threads, and the thread teams they start, compute without
// subnormal numbers from their start.
TEST(Chunks, EngineThreadsFlushSubnormalsFromTheStart) {
    ASSERT_TRUE(startDetachedThread(computeSubnormalProducts));
    for (int wait = 0; wait < 5000 && !engineThreadDone; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(engineThreadDone);
    for (double product : engineThreadProducts) EXPECT_EQ(product, 0.0);
}
