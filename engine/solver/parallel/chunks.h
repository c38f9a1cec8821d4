#pragma once
// How the parallel loops of the engine cut a range of cells, faces or other
// items into chunks and deal the chunks to the threads of a team.
//
// A range first..last is cut into n chunks (n = F 206) of L = (last - first + 1) / n
// items each (integer division); chunk c (1..n) covers first + (c - 1) L ..
// first + c L - 1, and the last chunk ends at `last` instead, so it also takes
// the remainder. Ten items in four chunks are 2, 2, 2 and 4; a range shorter
// than n leaves chunks 1..n-1 empty and puts everything in chunk n.
//
// The chunks are dealt to the T threads of a team in contiguous runs: with
// q = n / T and r = n mod T, threads 0..r-1 take q + 1 chunks and the others q;
// thread t starts at chunk t (q + 1) + 1 when t < r, else at t q + r + 1. A
// thread runs its chunks in ascending order. Threads beyond the last chunk get
// nothing.
//
// Results that combine chunks (sums, first-found items) are kept per chunk and
// combined in chunk order after the region, so they are the same from run to
// run for a given n whatever the timing of the threads.
#include <omp.h>

#include "engine/platform/floating_point.h"

// An index range first..last (empty when last < first).
struct IndexRange {
    int first;
    int last;
    bool empty() const { return last < first; }
};

// Member `member` (0..members-1) of a static split of first..last into
// `members` contiguous runs: each (last - first + 1) / members long, the first
// (last - first + 1) mod members one longer. Also the dealing of chunks
// 1..n to the threads of a team (teamChunk(1, n, T, t)).
IndexRange teamChunk(int first, int last, int members, int member);

// The chunk length L of a range cut into `chunks` chunks; 0 for an empty range
// or no chunks.
int chunkLength(int first, int last, int chunks);

// Chunk `chunk` (1..chunks) of first..last with chunk length `length` (as a
// driver keeps it): first + (chunk - 1) length .. first + chunk length - 1, the
// last chunk ending at `last`. Never reaches beyond `last`; empty for a chunk
// number outside 1..chunks.
IndexRange chunkRange(int first, int last, int chunks, int chunk, int length);
// The same with the length of the range itself.
inline IndexRange chunkRange(int first, int last, int chunks, int chunk) {
    return chunkRange(first, last, chunks, chunk, chunkLength(first, last, chunks));
}

// Part `part` (0..parts-1) of a chunk cut into `parts` contiguous parts in
// order (as teamChunk cuts a range), for a step whose threads share the parts
// of the chunks (shared_steps.h); the default is the whole chunk.
struct ChunkPart {
    int part = 0;
    int parts = 1;
};
inline IndexRange partOfChunk(IndexRange chunk, ChunkPart p) {
    if (p.parts <= 1) return chunk;
    return teamChunk(chunk.first, chunk.last, p.parts, p.part);
}

// Whether the calling thread runs inside a parallel region, also one whose
// team has a single thread (a thread limit, a nested region), where
// omp_in_parallel() is false: a chunk's call must then own what it owns in a
// full team, not what a serial call over the same range would, or a team of
// one would give other bits than a team of many.
inline bool inTeamRegion() { return omp_get_level() > 0; }

// The chunks (numbered 1..chunks) that the calling thread of the current team
// takes; all of them on a thread outside a parallel region.
IndexRange myChunks(int chunks);

// The number of chunks of the engine's parallel loops: F 206, or 0 when the
// loops run serially.
int parallelChunks();

// flushSubnormalsToZero, called before the parallel loops of a computation,
// is declared in engine/platform/floating_point.h.

// Inside a team: body(chunk, from, to) over the chunks of first..last (chunk
// length `length`) that the calling thread takes, in ascending order (chunk =
// chunk number - 1).
template <class Body>
void eachOfMyChunks(int first, int last, int chunks, int length, Body&& body) {
    const IndexRange mine = myChunks(chunks);
    for (int c = mine.first; c <= mine.last; ++c) {
        const IndexRange r = chunkRange(first, last, chunks, c, length);
        body(c - 1, r.first, r.last);
    }
}

// Runs body(chunk, from, to) over first..last: with `chunks` 0 or less once on
// the calling thread over the whole range (chunk 0); otherwise in a parallel
// region of `chunks` threads, once per chunk (chunk = chunk number - 1, so
// 0..chunks-1), each thread running its chunks in ascending order. A body that
// writes only the entries of its own range, and a caller that combines
// per-chunk results in chunk order, give the same outcome for any chunk count.
template <class Body>
void forEachChunk(int first, int last, int chunks, Body&& body) {
    if (chunks <= 0) {
        body(0, first, last);
        return;
    }
    const int length = chunkLength(first, last, chunks);
#pragma omp parallel num_threads(chunks)
    eachOfMyChunks(first, last, chunks, length, body);
}
