/*
 * Index arithmetic for cutting inclusive ranges, done in long long so that the products and sums
 * do not overflow int. One cut spreads the remainder over the first members, the other leaves it
 * to the last chunk.
 */
#include "engine/solver/parallel/chunks.h"

#include <algorithm>

#include "engine/state/control_f.h"

IndexRange teamChunk(int first, int last, int members, int member) {
    const long long n = last >= first ? static_cast<long long>(last) - first + 1 : 0;
    if (members <= 0 || member < 0 || member >= members) return {first, first - 1};
    const long long base = n / members, extra = n % members;
    // Ten items from 1 over four members: base 2, extra 2, so member 2 starts 6 items in and takes
    // 7..8.
    const long long start = member * base + std::min<long long>(member, extra);
    const long long length = base + (member < extra ? 1 : 0);
    return {static_cast<int>(first + start), static_cast<int>(first + start + length - 1)};
}

int chunkLength(int first, int last, int chunks) {
    if (chunks <= 0 || last < first) return 0;
    return static_cast<int>((static_cast<long long>(last) - first + 1) / chunks);
}

IndexRange chunkRange(int first, int last, int chunks, int chunk, int length) {
    if (chunk < 1 || chunk > chunks || last < first) return {first, first - 1};
    const long long l = std::max(length, 0);
    const long long from = first + (chunk - 1) * l;
    const long long to = chunk == chunks ? last : std::min<long long>(first + chunk * l - 1, last);
    // Reached when `length` exceeds the range's own: 1..10 with length 4 ends in chunk 3, and
    // chunk 4 would start at 13.
    if (from > last) return {first, first - 1};
    return {static_cast<int>(from), static_cast<int>(to)};
}

IndexRange myChunks(int chunks) {
    if (chunks <= 0) return {1, 0};
    return teamChunk(1, chunks, omp_get_num_threads(), omp_get_thread_num());
}

int parallelChunks() { return F206 > 0 ? F206 : 0; }
