// Where a run on a thread team loses its time: a library preloaded into a
// program (LD_PRELOAD) that times every outermost OpenMP parallel region of
// GCC's runtime, per place in the code that starts it, and writes at the end
// of the process, per place (the most expensive first):
//   n          regions started there
//   wall       seconds from the start of the region to its end, on the master
//   gap        seconds the master spent alone before it since the region before
//              (the serial code between regions)
//   busy       the threads' work over threads x wall (1: every thread worked the
//              whole region)
//   bar        time the threads waited in explicit barriers over threads x wall
//   forkjoin   the part of the wall time in which no thread ran the region's
//              body (waking the team and gathering it again)
//   bars       explicit barriers per thread and region
//   site       the module and offset of the call (addr2line -f -C -e MODULE OFFSET)
// Waits that a region's own code does (spinning on flags) count as busy.
//
// Build and use:
//   gcc -O2 -shared -fPIC -fopenmp -o /tmp/omp_region_times.so scripts/omp_region_times.c -ldl
//   OMP_REGION_TIMES=/tmp/regions.txt LD_PRELOAD=/tmp/omp_region_times.so build/apps/floxa3-batch
// (without OMP_REGION_TIMES the table goes to stderr). OMP_THREAD_LIMIT=1 runs
// the same chunks on one thread: its gaps are the serial code at one thread's
// speed, and its busy time the work of the chunked form.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <omp.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef void (*Body)(void*);

enum { MaxSites = 512, MaxThreads = 64 };

struct Site {
    void* caller;
    long regions, barriers;
    double wall, gap, busy, barrierWait, longestBody;
    int threads;
};

static struct Site sites[MaxSites];
static int siteCount;
static double lastEnd, firstStart;
static pthread_mutex_t siteLock = PTHREAD_MUTEX_INITIALIZER;
static __thread double threadBarrierWait;
static __thread long threadBarriers;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

struct Region {
    Body body;
    void* data;
    double bodySeconds[MaxThreads], barrierWait[MaxThreads];
    long barriers[MaxThreads];
};

static void timedBody(void* p) {
    struct Region* r = p;
    const int t = omp_get_thread_num();
    const double keptWait = threadBarrierWait;
    const long keptBarriers = threadBarriers;
    threadBarrierWait = 0.0;
    threadBarriers = 0;
    const double start = now();
    r->body(r->data);
    const double seconds = now() - start;
    if (t < MaxThreads) {
        r->bodySeconds[t] = seconds;
        r->barrierWait[t] = threadBarrierWait;
        r->barriers[t] = threadBarriers;
    }
    threadBarrierWait = keptWait;
    threadBarriers = keptBarriers;
}

static int siteOf(void* caller) {
    for (int i = 0; i < siteCount; ++i)
        if (sites[i].caller == caller) return i;
    pthread_mutex_lock(&siteLock);
    const int i = siteCount < MaxSites ? siteCount++ : MaxSites - 1;
    sites[i].caller = caller;
    pthread_mutex_unlock(&siteLock);
    return i;
}

void GOMP_parallel(Body body, void* data, unsigned threads, unsigned flags) {
    static void (*run)(Body, void*, unsigned, unsigned);
    if (!run) run = (void (*)(Body, void*, unsigned, unsigned))dlsym(RTLD_NEXT, "GOMP_parallel");
    if (omp_get_level() > 0) {
        run(body, data, threads, flags);
        return;
    }
    struct Site* s = &sites[siteOf(__builtin_return_address(0))];
    struct Region r;
    memset(&r, 0, sizeof r);
    r.body = body;
    r.data = data;
    const double start = now();
    if (firstStart == 0.0) firstStart = start;
    if (lastEnd > 0.0) s->gap += start - lastEnd;
    run(timedBody, &r, threads, flags);
    const double end = now();
    lastEnd = end;
    int team = threads > 0 ? (int)threads : omp_get_max_threads();
    if (team > MaxThreads) team = MaxThreads;
    double longest = 0.0;
    for (int t = 0; t < team; ++t) {
        s->busy += r.bodySeconds[t] - r.barrierWait[t];
        s->barrierWait += r.barrierWait[t];
        s->barriers += r.barriers[t];
        if (r.bodySeconds[t] > longest) longest = r.bodySeconds[t];
    }
    s->regions += 1;
    s->wall += end - start;
    s->longestBody += longest;
    s->threads = team;
}

void GOMP_barrier(void) {
    static void (*wait)(void);
    if (!wait) wait = (void (*)(void))dlsym(RTLD_NEXT, "GOMP_barrier");
    const double start = now();
    wait();
    threadBarrierWait += now() - start;
    threadBarriers += 1;
}

static int costlier(const void* a, const void* b) {
    const struct Site *x = a, *y = b;
    const double cx = x->wall + x->gap, cy = y->wall + y->gap;
    return cy > cx ? 1 : cy < cx ? -1 : 0;
}

__attribute__((destructor)) static void writeTable(void) {
    const char* name = getenv("OMP_REGION_TIMES");
    FILE* out = name ? fopen(name, "w") : stderr;
    if (!out) return;
    qsort(sites, (size_t)siteCount, sizeof sites[0], costlier);
    fprintf(out, "# %.3f s from the first region's start to the last one's end\n", lastEnd - firstStart);
    fprintf(out, "#       n     wall      gap   busy    bar forkjoin   bars  site\n");
    double wall = 0.0, gap = 0.0;
    long regions = 0;
    for (int i = 0; i < siteCount; ++i) {
        const struct Site* s = &sites[i];
        const double capacity = (s->threads > 0 ? s->threads : 1) * s->wall + 1e-30;
        Dl_info info;
        const char* module = "?";
        unsigned long offset = 0;
        if (dladdr((char*)s->caller - 1, &info) && info.dli_fname) {
            module = info.dli_fname;
            offset = (unsigned long)((char*)s->caller - 1 - (char*)info.dli_fbase);
        }
        fprintf(out, "%9ld %8.3f %8.3f %6.2f %6.2f %8.2f %6.1f  %s 0x%lx\n", s->regions, s->wall, s->gap,
                s->busy / capacity, s->barrierWait / capacity, (s->wall - s->longestBody) / (s->wall + 1e-30),
                (double)s->barriers / (double)s->regions / (s->threads > 0 ? s->threads : 1), module, offset);
        wall += s->wall;
        gap += s->gap;
        regions += s->regions;
    }
    fprintf(out, "# %ld regions, %.3f s in regions, %.3f s alone between them\n", regions, wall, gap);
    if (name) fclose(out);
}
