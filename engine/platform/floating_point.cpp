#include "engine/platform/floating_point.h"

#include <algorithm>

#include <omp.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/state/control_f.h"

namespace {

void flushSubnormalsOnThisThread() {
#if defined(__SSE__)
    // MXCSR bit 15 flushes subnormal results to zero, bit 6 reads subnormal
    // operands as zero.
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

}  // namespace

void flushSubnormalsToZero() {
    flushSubnormalsOnThisThread();
    const int threads = std::max({omp_get_max_threads(), omp_get_num_procs(), F206, 1});
#pragma omp parallel num_threads(threads)
    flushSubnormalsOnThisThread();
}
