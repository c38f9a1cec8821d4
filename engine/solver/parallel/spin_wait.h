#pragma once
// How a thread of a team waits for another thread: spinning for a while, then
// asleep, with the length of the spin learnt from the thread's own recent
// waits.
//
// On a machine with a free core for every thread, the thread waited for is
// running and arrives within microseconds; a thread put to sleep takes tens of
// microseconds to be woken (more on a virtual machine), far more than the
// wait itself, so spinning pays. On a machine busy with other work, the
// thread waited for may be off its core for milliseconds; a spinning thread
// then takes the core from it, and sleeping at once pays. Neither machine is
// known beforehand and a machine changes between them, so the spin follows
// what the waits show:
// - a wait that ends while spinning leaves the spin as it is;
// - a wait that has to sleep but ends within `MaxSpinNs` (a longer spin
//   would have caught it) lengthens the spin to twice that wait;
// - a wait that lasts longer (the other thread was off its core) halves it,
//   down to `MinSpinNs`.
// How long a wait lasted is measured to the moment the value waited for was
// published, where the waiter can tell (waitUntil's `readyAt`), not to the
// moment the sleeping waiter woke: on a virtual machine a sleeping thread can
// take longer than MaxSpinNs to be woken, and counting that as the other
// thread's lateness halved the spin on every such wait, so that the waiter
// slept ever sooner and every sleep overran again.
// The spin is kept per thread. The result of the computation never depends on
// it, only how soon a thread sees what it waits for.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace spin_wait {

inline constexpr long long MinSpinNs = 1'000;
inline constexpr long long StartSpinNs = 50'000;
inline constexpr long long MaxSpinNs = 250'000;

inline long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The calling thread's spin in nanoseconds.
inline long long& threadSpinNs() {
    static thread_local long long spin = StartSpinNs;
    return spin;
}

// The waits since the last look (waits that found what they wait for at once
// are not counted), and among them those that lasted beyond MaxSpinNs.
struct WaitCounts {
    std::atomic<long> waits{0};
    std::atomic<long> overruns{0};
};
inline WaitCounts& waitCounts() {
    static WaitCounts counts;
    return counts;
}

enum class PairedWaits { ByTheWaits, Always, Never };
// The choice starts from FLOXA3_PAIRED_WAITS ("always" or "never"; anything
// else or unset: by the waits), so that a race test or a measurement can take
// one way throughout a run of the program.
inline PairedWaits pairedWaitsFromEnvironment() {
    const char* given = std::getenv("FLOXA3_PAIRED_WAITS");
    if (!given) return PairedWaits::ByTheWaits;
    if (std::strcmp(given, "always") == 0) return PairedWaits::Always;
    if (std::strcmp(given, "never") == 0) return PairedWaits::Never;
    return PairedWaits::ByTheWaits;
}
inline std::atomic<PairedWaits>& pairedWaitsChoice() {
    static std::atomic<PairedWaits> choice{pairedWaitsFromEnvironment()};
    return choice;
}
// Takes the choice out of the waits' hands (for tests: both ways give the same
// results, only the waiting differs).
inline void choosePairedWaits(PairedWaits choice) { pairedWaitsChoice().store(choice); }

// The waits a look takes together before it finds the machine busy: a
// team's solve often has only a handful of waits that do not find their
// value at once, and one late wake-up among four (a timer tick, the host's
// scheduling) kept the seam-paced sweeps off for the next sixteen solves on a
// machine with a core for every thread.
inline constexpr long LookWaits = 32;

// Whether a team that waits thread for thread (rather than all for all at a
// barrier) should do so now: not while more than one wait in eight of the
// last look overran (the machine has no core for every thread: a thread that
// waits for its neighbour sleeps, and one that may sleep twice per step where
// a barrier sleeps once falls behind). On a machine taken as free a look
// takes the waits since the last one once they are LookWaits or more (until
// then the verdict stands). On one taken as busy, one call in 16 says yes all
// the same, and the next call looks at the waits of that one solve, however
// few (none is a look without overruns), so that the machine shows as soon
// as it is free again. Called on one thread, before the team starts.
inline bool pairedWaitsPay() {
    const PairedWaits choice = pairedWaitsChoice().load();
    if (choice != PairedWaits::ByTheWaits) return choice == PairedWaits::Always;
    static bool busy = false, trying = false;
    static int sinceLook = 0;
    WaitCounts& counts = waitCounts();
    if (trying || counts.waits.load() >= LookWaits) {
        const long waits = counts.waits.exchange(0), overruns = counts.overruns.exchange(0);
        busy = overruns * 8 > waits;
        trying = false;
        if (busy) sinceLook = 0;
    }
    if (!busy) return true;
    if (++sinceLook < 16) return false;
    sinceLook = 0;
    trying = true;
    return true;
}

// What a waiter knows of when its value was published: nothing.
struct PublishedUnknown {
    long long operator()() const { return 0; }
};

// Waits until ready() is true: spins up to the thread's spin, then calls
// sleepUntilReady(), which must return only once ready() is true. readyAt(),
// called once ready() is true, gives the nowNs() at which the value waited
// for was published, or 0 where that is not known (the wait then counts up
// to the waiter's waking).
template <class Ready, class Sleep, class ReadyAt = PublishedUnknown>
void waitUntil(Ready ready, Sleep sleepUntilReady, ReadyAt readyAt = {}) {
    if (ready()) return;
    waitCounts().waits.fetch_add(1, std::memory_order_relaxed);
    long long& spin = threadSpinNs();
    const long long start = nowNs();
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (ready()) return;
            relax();
        }
        if (nowNs() - start >= spin) break;
    }
    sleepUntilReady();
    const long long woke = nowNs(), published = readyAt();
    const long long waited = published > start && published < woke ? published - start : woke - start;
    if (waited <= MaxSpinNs) {
        spin = std::min(MaxSpinNs, std::max(spin, 2 * waited));
    } else {
        spin = std::max(MinSpinNs, spin / 2);
        waitCounts().overruns.fetch_add(1, std::memory_order_relaxed);
    }
}

// A count that one thread raises and others wait for, one per cache line,
// with the time it was last raised, so that a waiter woken late does not
// count its own waking as the raiser's lateness.
struct alignas(64) PublishedCount {
    std::atomic<int> count{0};
    std::atomic<long long> when{0};

    // Everything the raising thread wrote before is seen by a thread whose
    // waitFor(n) returns.
    void publish(int n) {
        when.store(nowNs(), std::memory_order_relaxed);
        count.store(n, std::memory_order_release);
        count.notify_all();
    }

    // Waits until the count is n or more.
    void waitFor(int n) const {
        waitUntil([this, n] { return count.load(std::memory_order_acquire) >= n; },
                  [this, n] {
                      for (int seen = count.load(std::memory_order_acquire); seen < n;
                           seen = count.load(std::memory_order_acquire))
                          count.wait(seen, std::memory_order_acquire);
                  },
                  [this] { return when.load(std::memory_order_relaxed); });
    }
};

}  // namespace spin_wait
