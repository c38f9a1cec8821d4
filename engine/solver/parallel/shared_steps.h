#pragma once
// Steps of a team's region that the threads share: each chunk's range is cut
// into parts, a thread takes the parts of its own chunks first and then the
// parts that nobody has taken yet of the other chunks, in ring order from its
// own. On a virtual machine the cores' speed changes from moment to moment,
// so even perfectly even work leaves the whole team waiting for whichever
// thread happened to be slow at the barrier (or neighbour wait) that follows
// the step; with the parts shared, the threads that are done early take over
// the late thread's remaining parts instead of waiting. Taking the own parts
// first keeps most of each chunk on the thread whose cache holds it.
//
// Only a step that writes nothing but the entries of its own items (cells or
// faces), and reads nothing that another part of the same step writes, may be
// shared: it then gives the same bits however its chunks are cut and
// whichever thread takes a part. Anything that sums over a chunk or finds the
// first of something stays per chunk on its owner.
//
// A chunk's step is done when its last part is done: the thread that finishes
// that part calls the caller's `done(chunk)` (to publish it to the threads
// that wait for the chunk, chunk_progress.h), having seen everything the
// other parts of the chunk wrote. A thread leaves a step only when no part of
// it is left to take, so every part has a running thread that will finish it:
// a later wait for a chunk always ends, whatever the number of threads in the
// team (fewer than the chunks too) and however late one thread comes.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include "engine/solver/parallel/chunks.h"

namespace shared_steps {

// The largest number of parts of a chunk, and the fewest items a part is cut
// to: enough parts that the others can take over most of a late thread's
// work, few enough that each part still streams a run of its arrays and
// that little of a chunk moves to another core's cache. On the 96,000-cell
// channel on eight threads 8 parts ran as fast as the chunks whole on a quiet
// machine and faster on a busy one; 32 ran 1-3 % slower than 8.
inline constexpr int MaxParts = 8;
inline constexpr int MinPartItems = 64;

// For tests: at most this many parts per chunk (0: MaxParts), and one thread
// (by number in its team, -1: none) that sleeps for the given microseconds
// at the start of every shared step, as a thread taken off its core would.
struct Testing {
    std::atomic<int> partsLimit{0};
    std::atomic<int> heldThread{-1};
    std::atomic<int> heldMicroseconds{0};
};
inline Testing& testing() {
    static Testing t;
    return t;
}

// The parts a chunk of `items` items is cut into (at least 1).
inline int partsFor(int items) {
    const int limit = testing().partsLimit.load(std::memory_order_relaxed);
    const int most = limit > 0 ? std::min(limit, MaxParts) : MaxParts;
    return std::clamp(items / MinPartItems, 1, most);
}

class SharedSteps {
public:
    // Made on one thread before the team starts: `steps` steps (numbered
    // 0..steps-1, each shared once per region) over chunks 1..chunks.
    SharedSteps(int chunks, int steps)
        : chunks_(std::max(chunks, 0)),
          steps_(std::max(steps, 0)),
          slots_(std::make_unique<Slot[]>(static_cast<std::size_t>(chunks_) * static_cast<std::size_t>(steps_))) {}

    // Inside the team, called by every thread with the same `parts`: step
    // `step` over every chunk cut into `parts` parts; body(chunk, part) does
    // part `part` of chunk `chunk` (1..chunks; partOfChunk gives its range),
    // done(chunk) follows the last part of a chunk on the thread that
    // finished it. Returns once no part is left to take (parts that other
    // threads took may still run).
    template <class Body, class Done>
    void share(int step, int parts, Body&& body, Done&& done) {
        if (step < 0 || step >= steps_ || chunks_ == 0) return;
        parts = std::max(parts, 1);
        holdBackIfAsked();
        Slot* const slots = slots_.get() + static_cast<std::size_t>(step) * static_cast<std::size_t>(chunks_);
        auto take = [&](int chunk) {
            Slot& s = slots[chunk - 1];
            while (s.claimed.load(std::memory_order_relaxed) < parts) {
                const int part = s.claimed.fetch_add(1, std::memory_order_relaxed);
                if (part >= parts) break;
                body(chunk, ChunkPart{part, parts});
                // The finisher of the last part acquires what every other
                // part released here, so done() sees all of the chunk.
                if (s.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) done(chunk);
            }
        };
        const IndexRange mine = myChunks(chunks_);
        for (int c = mine.first; c <= mine.last; ++c) take(c);
        // The others in ring order from the chunk after this thread's last.
        const int start = mine.empty() ? 0 : mine.last % chunks_;
        for (int k = 0; k < chunks_; ++k) {
            const int c = (start + k) % chunks_ + 1;
            if (c < mine.first || c > mine.last) take(c);
        }
    }

    // The same where nothing waits for single chunks (a barrier follows).
    template <class Body>
    void share(int step, int parts, Body&& body) {
        share(step, parts, body, [](int) {});
    }

private:
    struct alignas(64) Slot {
        std::atomic<int> claimed{0};
        std::atomic<int> finished{0};
    };

    static void holdBackIfAsked() {
        Testing& t = testing();
        const int held = t.heldThread.load(std::memory_order_relaxed);
        if (held >= 0 && held == omp_get_thread_num())
            std::this_thread::sleep_for(std::chrono::microseconds(t.heldMicroseconds.load(std::memory_order_relaxed)));
    }

    int chunks_;
    int steps_;
    std::unique_ptr<Slot[]> slots_;
};

}  // namespace shared_steps
