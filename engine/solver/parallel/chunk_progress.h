#pragma once
// How far each chunk of a team has come, for a step that reads only what a
// few chunks wrote in the step before: a thread waits for those chunks
// (spin_wait.h) instead of for the whole team at a barrier, so that one late
// chunk holds up only the chunks that read its values.
#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/spin_wait.h"

class ChunkProgress {
public:
    // Made on one thread before the team starts; chunks numbered 1..chunks.
    explicit ChunkProgress(int chunks) : chunks_(chunks), steps_(static_cast<std::size_t>(chunks > 0 ? chunks : 0) + 1) {}

    // Chunk `chunk` has done its work of `step` (steps count up from 1):
    // everything it wrote before is seen by a thread whose waitFor returns.
    void publish(int chunk, int step) {
        if (chunk < 1 || chunk > chunks_) return;
        Counter& counter = steps_[static_cast<std::size_t>(chunk)];
        counter.when.store(spin_wait::nowNs(), std::memory_order_relaxed);
        counter.step.store(step, std::memory_order_release);
        counter.step.notify_all();
    }

    // Waits until every chunk of `chunks` (chunk numbers; empty: none) has
    // published `step`.
    void waitFor(IndexRange chunks, int step) const {
        for (int k = std::max(chunks.first, 1); k <= chunks.last && k <= chunks_; ++k) {
            const Counter& counter = steps_[static_cast<std::size_t>(k)];
            const std::atomic<int>& done = counter.step;
            spin_wait::waitUntil([&done, step] { return done.load(std::memory_order_acquire) >= step; },
                                 [&done, step] {
                                     for (int seen = done.load(std::memory_order_acquire); seen < step;
                                          seen = done.load(std::memory_order_acquire))
                                         done.wait(seen, std::memory_order_acquire);
                                 },
                                 [&counter] { return counter.when.load(std::memory_order_relaxed); });
        }
    }

private:
    // One counter per cache line, with the time of its last publishing.
    struct alignas(64) Counter {
        std::atomic<int> step{0};
        std::atomic<long long> when{0};
    };
    int chunks_;
    std::vector<Counter> steps_;
};
