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
        steps_[static_cast<std::size_t>(chunk)].publish(step);
    }

    // Waits until every chunk of `chunks` (chunk numbers; empty: none) has
    // published `step`.
    void waitFor(IndexRange chunks, int step) const {
        for (int k = std::max(chunks.first, 1); k <= chunks.last && k <= chunks_; ++k)
            steps_[static_cast<std::size_t>(k)].waitFor(step);
    }

private:
    int chunks_;
    std::vector<spin_wait::PublishedCount> steps_;
};
