// Symmetric Gauss-Seidel sweeps of the current equation: in place on one
// thread, in F 206 chunks on a thread team, for the five coupled variables,
// and the two special sweeps of the slide and two-dimensional computations.
#include "engine/solver/gauss_seidel.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/spin_wait.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/point_update.h"
#include "engine/solver/sweep_passes.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/sediment.h"

// --- The current equation's point update (point_update.h) ---------------------------

PointSystem currentPointSystem() {
    return {.ae = Cae, .aw = Caw, .an = Can, .as = Cas, .at = Cat, .ab = Cab,
            .aee = Caee, .aww = Caww, .ann = Cann, .ass = Cass, .att = Catt, .abb = Cabb,
            .ap = Cap, .source = Csource,
            .e = Ccelle, .w = Ccellw, .n = Ccelln, .s = Ccells, .t = Ccellt, .b = Ccellb};
}

namespace {

bool secondArraysExist() { return Caee && Caww && Cann && Cass && Catt && Cabb; }

}  // namespace

// The scheme the coefficients were assembled with: K 6 of the equation, F 63
// for the concentration.
bool secondOrderSweep() {
    return Equation >= 1 && Equation < EquationSlots && convectionScheme(Equation) == 1 && secondArraysExist();
}

bool listsInUse() {
    return F137 > 0 && CmultiCountE && CmultiCountW && CmultiCountN && CmultiCountS && CmultiCellE && CmultiCellW &&
           CmultiCellN && CmultiCellS && CmultiAnbE && CmultiAnbW && CmultiAnbN && CmultiAnbS;
}

bool listSecondsExist() { return CmultiAnbbE && CmultiAnbbW && CmultiAnbbN && CmultiAnbbS; }

ListSides currentListSides() {
    return {{CmultiCountE, CmultiCellE, CmultiAnbE, CmultiAnbbE, Ccelle, Cae, Caee},
            {CmultiCountW, CmultiCellW, CmultiAnbW, CmultiAnbbW, Ccellw, Caw, Caww},
            {CmultiCountS, CmultiCellS, CmultiAnbS, CmultiAnbbS, Ccells, Cas, Cass},
            {CmultiCountN, CmultiCellN, CmultiAnbN, CmultiAnbbN, Ccelln, Can, Cann}};
}

PointForm currentPointForm() {
    const bool second = secondOrderSweep();
    if (listsInUse()) return second && listSecondsExist() ? PointForm::ListsSecond : PointForm::ListsFirst;
    return second ? PointForm::PlainSecond : PointForm::PlainFirst;
}

namespace {

// The largest distance in cell numbers between a cell of from..to and a
// neighbour inside first..last that its plain update reads; neighbours outside
// the range (cell 0 among them) are never written during the solve.
template <bool Second>
int plainReach(const PointSystem& k, int from, int to, int first, int last) {
    int reach = 0;
    const unsigned range = static_cast<unsigned>(last - first);
    auto see = [&](int c, int nb) {
        if (static_cast<unsigned>(nb - first) <= range) reach = std::max(reach, nb > c ? nb - c : c - nb);
    };
    for (int c = from; c <= to; ++c) {
        const int e = k.e[c], w = k.w[c], n = k.n[c], s = k.s[c], t = k.t[c], b = k.b[c];
        see(c, e);
        see(c, w);
        see(c, n);
        see(c, s);
        see(c, t);
        see(c, b);
        if constexpr (Second) {
            see(c, k.e[e]);
            see(c, k.w[w]);
            see(c, k.n[n]);
            see(c, k.s[s]);
            see(c, k.t[t]);
            see(c, k.b[b]);
        }
    }
    return reach;
}

}  // namespace

// --- Columns swept side by side --------------------------------------------------
//
// Along a column of a structured grid each value waits for the one just
// computed below it (forward) or above it (backward): a chain of a multiply,
// two additions and a division per cell. On grids of many levels the
// processor works on one column's chain most of the time. Two neighbouring
// columns A and B (cells a0..a0+L-1 and a0+L..a0+2L-1, each linked by its top
// and bottom neighbours) can be swept level by level side by side, A's cell
// before B's at each level, where every value then read is the one the
// sweep in cell order reads: a cell of B may read only the cells of A at its
// own level or below, and a cell of A only the cells of B at its own level or
// above (forward and backward alike). The two chains then run at once, and
// every sum keeps its terms, their order and their bits.
//
// The pairs that pass this test are kept while the grid stays (the count of
// grid_generation.h, the number of cells and the neighbour arrays), separately
// for the first- and the second-order neighbours.
struct ColumnPairs {
    bool formed = false;
    unsigned long long generation = 0;
    int cells = 0;
    const int* arrays[6] = {};
    std::vector<int> start;   // first cell of A, ascending
    std::vector<int> length;  // L
};
namespace {

ColumnPairs keptPairs[2];

bool pairsCurrent(const ColumnPairs& p) {
    const int* const arrays[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
    return p.formed && p.generation == GridGeneration.load(std::memory_order_relaxed) && p.cells == NoCells &&
           std::equal(arrays, arrays + 6, p.arrays);
}

// Whether columns a0.. and a0+L.. (L cells each) may be swept side by side.
bool pairable(int a0, int L, bool second) {
    const int b0 = a0 + L;
    const int* const side[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
    for (int level = 0; level < L; ++level)
        for (int column = 0; column < 2; ++column) {
            const int c = (column == 0 ? a0 : b0) + level;
            const int other = column == 0 ? b0 : a0;
            for (const int* nb : side) {
                const int m = nb[c];
                const int reads[2] = {m, second && m >= 0 && m <= NoCells ? nb[m] : 0};
                for (int k = 0; k < (second ? 2 : 1); ++k) {
                    const int o = reads[k] - other;
                    if (o < 0 || o >= L) continue;
                    if (column == 0 ? o < level : o > level) return false;
                }
            }
        }
    return true;
}

void formPairs(ColumnPairs& p, bool second) {
    p.start.clear();
    p.length.clear();
    const int* const t = Ccellt;
    const int* const b = Ccellb;
    // The columns: runs of cells each the top neighbour of the one before.
    auto columnFrom = [&](int c) {
        int end = c;
        while (end < NoCells && t[end] == end + 1 && b[end + 1] == end) ++end;
        return end - c + 1;
    };
    int c = 1;
    while (c <= NoCells) {
        const int L = columnFrom(c);
        if (L >= 2 && c + 2 * L - 1 <= NoCells && columnFrom(c + L) == L && pairable(c, L, second)) {
            p.start.push_back(c);
            p.length.push_back(L);
            c += 2 * L;
        } else {
            c += L;
        }
    }
    p.formed = true;
    p.generation = GridGeneration.load(std::memory_order_relaxed);
    p.cells = NoCells;
    const int* const arrays[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
    std::copy(arrays, arrays + 6, p.arrays);
}

// The kept pairs for the neighbours of this order, formed anew when the grid
// changed; inside a parallel region (where they are not shared) only when
// current, else none. Null where the grid has no neighbour arrays.
const ColumnPairs* columnPairs(bool second) {
    if (!Ccelle || !Ccellw || !Ccelln || !Ccells || !Ccellt || !Ccellb || NoCells < 1) return nullptr;
    ColumnPairs& p = keptPairs[second ? 1 : 0];
    if (pairsCurrent(p)) {
#ifndef NDEBUG
        // The checked builds form them again and compare: a grid written
        // without markGridChanged() stops here instead of sweeping the
        // columns of the old grid side by side.
        if (!omp_in_parallel()) {
            ColumnPairs again;
            formPairs(again, second);
            if (again.start != p.start || again.length != p.length) {
                std::fprintf(stderr, "The grid changed without markGridChanged(): the kept column pairs of the "
                                     "sweeps are stale\n");
                std::abort();
            }
        }
#endif
        return &p;
    }
    if (omp_in_parallel()) return nullptr;
    formPairs(p, second);
    return &p;
}

// The passes object (sweep_passes.h) of the plain forms: the sums of
// plainUpdate in their order, each array read through a local pointer and the
// value just written for the cell below (forward) or above (backward) taken
// from the register that holds it, as in the serial in-place passes. The
// generic point update called per cell took about twice as long per cell.
// `cells` is the last cell of the arrays (NoCells).
template <bool Second>
struct PlainPasses {
    PointSystem k;
    int cells;

    template <class Read>
    void forward(int from, int to, double* out, Read read) const {
        if (to < from) return;
        const double *const ae = k.ae, *const aw = k.aw, *const an = k.an, *const as = k.as, *const at = k.at,
                            *const ab = k.ab;
        const double *const aee = k.aee, *const aww = k.aww, *const ann = k.ann, *const ass = k.ass,
                            *const att = k.att, *const abb = k.abb;
        const double *const ap = k.ap, *const source = k.source;
        const int *const ne = k.e, *const nw = k.w, *const nn = k.n, *const ns = k.s, *const nt = k.t,
                         *const nb = k.b;
        // The cells before `from` keep their values through the pass.
        double below = read(from, from - 1), twoBelow = from >= 2 ? read(from, from - 2) : 0.0;
        for (int c = from; c <= to; ++c) {
            const int b = nb[c];
            double sum = ae[c] * read(c, ne[c]);
            sum += aw[c] * read(c, nw[c]);
            sum += an[c] * read(c, nn[c]);
            sum += as[c] * read(c, ns[c]);
            sum += at[c] * read(c, nt[c]);
            sum += ab[c] * (b == c - 1 ? below : read(c, b));
            if constexpr (Second) {
                sum += aee[c] * read(c, ne[ne[c]]);
                sum += aww[c] * read(c, nw[nw[c]]);
                sum += ann[c] * read(c, nn[nn[c]]);
                sum += ass[c] * read(c, ns[ns[c]]);
                sum += att[c] * read(c, nt[nt[c]]);
                const int bb = nb[b];
                sum += abb[c] * (bb == c - 2 ? twoBelow : read(c, bb));
            }
            const double v = (sum + source[c]) / ap[c];
            out[c] = v;
            twoBelow = below;
            below = v;
        }
    }

    template <class Read>
    void backward(int from, int to, double* out, Read read) const {
        if (to < from) return;
        const double *const ae = k.ae, *const aw = k.aw, *const an = k.an, *const as = k.as, *const at = k.at,
                            *const ab = k.ab;
        const double *const aee = k.aee, *const aww = k.aww, *const ann = k.ann, *const ass = k.ass,
                            *const att = k.att, *const abb = k.abb;
        const double *const ap = k.ap, *const source = k.source;
        const int *const ne = k.e, *const nw = k.w, *const nn = k.n, *const ns = k.s, *const nt = k.t,
                         *const nb = k.b;
        // The cells after `to` keep their values through the pass; no cell
        // beyond the grid's last is anyone's neighbour.
        double above = to + 1 <= cells ? read(to, to + 1) : 0.0;
        double twoAbove = to + 2 <= cells ? read(to, to + 2) : 0.0;
        for (int c = to; c >= from; --c) {
            const int t = nt[c];
            double sum = ae[c] * read(c, ne[c]);
            sum += aw[c] * read(c, nw[c]);
            sum += an[c] * read(c, nn[c]);
            sum += as[c] * read(c, ns[c]);
            sum += at[c] * (t == c + 1 ? above : read(c, t));
            sum += ab[c] * read(c, nb[c]);
            if constexpr (Second) {
                sum += aee[c] * read(c, ne[ne[c]]);
                sum += aww[c] * read(c, nw[nw[c]]);
                sum += ann[c] * read(c, nn[nn[c]]);
                sum += ass[c] * read(c, ns[ns[c]]);
                const int tt = nt[t];
                sum += att[c] * (tt == c + 2 ? twoAbove : read(c, tt));
                sum += abb[c] * read(c, nb[nb[c]]);
            }
            const double v = (sum + source[c]) / ap[c];
            out[c] = v;
            twoAbove = above;
            above = v;
        }
    }
};

// The passes object of the plain first-order form with the columns of
// `pairs` swept side by side (the cells between them one after the other,
// as PlainPasses does). The second-order form keeps PlainPasses: its longer
// sums with the second neighbours ran slower side by side.
template <bool Second>
struct PairedPasses {
    PointSystem k;
    int cells;
    const ColumnPairs* pairs = nullptr;

    // One cell of a forward pass: `below` and `twoBelow` hold the last two
    // values written in this chain, used for the cells c - 1 and c - 2 where
    // `held` (0, 1 or 2) says how many of them belong to it.
    template <class Read>
    [[gnu::always_inline]] double forwardCell(int c, double* out, Read& read, double& below, double& twoBelow, int held) const {
        const int b = k.b[c];
        double sum = k.ae[c] * read(c, k.e[c]);
        sum += k.aw[c] * read(c, k.w[c]);
        sum += k.an[c] * read(c, k.n[c]);
        sum += k.as[c] * read(c, k.s[c]);
        sum += k.at[c] * read(c, k.t[c]);
        sum += k.ab[c] * (b == c - 1 && held >= 1 ? below : read(c, b));
        if constexpr (Second) {
            sum += k.aee[c] * read(c, k.e[k.e[c]]);
            sum += k.aww[c] * read(c, k.w[k.w[c]]);
            sum += k.ann[c] * read(c, k.n[k.n[c]]);
            sum += k.ass[c] * read(c, k.s[k.s[c]]);
            sum += k.att[c] * read(c, k.t[k.t[c]]);
            const int bb = k.b[b];
            sum += k.abb[c] * (bb == c - 2 && held >= 2 ? twoBelow : read(c, bb));
        }
        const double v = (sum + k.source[c]) / k.ap[c];
        out[c] = v;
        twoBelow = below;
        below = v;
        return v;
    }

    template <class Read>
    [[gnu::always_inline]] double backwardCell(int c, double* out, Read& read, double& above, double& twoAbove, int held) const {
        const int t = k.t[c];
        double sum = k.ae[c] * read(c, k.e[c]);
        sum += k.aw[c] * read(c, k.w[c]);
        sum += k.an[c] * read(c, k.n[c]);
        sum += k.as[c] * read(c, k.s[c]);
        sum += k.at[c] * (t == c + 1 && held >= 1 ? above : read(c, t));
        sum += k.ab[c] * read(c, k.b[c]);
        if constexpr (Second) {
            sum += k.aee[c] * read(c, k.e[k.e[c]]);
            sum += k.aww[c] * read(c, k.w[k.w[c]]);
            sum += k.ann[c] * read(c, k.n[k.n[c]]);
            sum += k.ass[c] * read(c, k.s[k.s[c]]);
            const int tt = k.t[t];
            sum += k.att[c] * (tt == c + 2 && held >= 2 ? twoAbove : read(c, tt));
            sum += k.abb[c] * read(c, k.b[k.b[c]]);
        }
        const double v = (sum + k.source[c]) / k.ap[c];
        out[c] = v;
        twoAbove = above;
        above = v;
        return v;
    }

    // The cells from..to one after the other; the registers hold what comes
    // before `from` (the cells before it keep their values through the pass).
    template <class Read>
    [[gnu::always_inline]] void forwardRun(int from, int to, double* out, Read& read, double& below, double& twoBelow) const {
        for (int c = from; c <= to; ++c) forwardCell(c, out, read, below, twoBelow, 2);
    }
    template <class Read>
    [[gnu::always_inline]] void backwardRun(int from, int to, double* out, Read& read, double& above, double& twoAbove) const {
        for (int c = to; c >= from; --c) backwardCell(c, out, read, above, twoAbove, 2);
    }

    template <class Read>
    void forward(int from, int to, double* out, Read read) const {
        if (to < from) return;
        double below = read(from, from - 1), twoBelow = from >= 2 ? read(from, from - 2) : 0.0;
        if (!pairs || pairs->start.empty()) {
            forwardRun(from, to, out, read, below, twoBelow);
            return;
        }
        const std::vector<int>& start = pairs->start;
        std::size_t q = static_cast<std::size_t>(std::lower_bound(start.begin(), start.end(), from) - start.begin());
        int c = from;
        for (; q < start.size(); ++q) {
            const int a0 = start[q], L = pairs->length[q], b0 = a0 + L;
            if (b0 + L - 1 > to) break;
            forwardRun(c, a0 - 1, out, read, below, twoBelow);
            double belowA = below, twoBelowA = twoBelow, belowB = 0.0, twoBelowB = 0.0;
            // A's registers go on from the cells before it; B's hold only
            // its own cells (none at level 0, one at level 1; L >= 2).
            forwardCell(a0, out, read, belowA, twoBelowA, 2);
            forwardCell(b0, out, read, belowB, twoBelowB, 0);
            forwardCell(a0 + 1, out, read, belowA, twoBelowA, 2);
            forwardCell(b0 + 1, out, read, belowB, twoBelowB, 1);
            for (int level = 2; level < L; ++level) {
                forwardCell(a0 + level, out, read, belowA, twoBelowA, 2);
                forwardCell(b0 + level, out, read, belowB, twoBelowB, 2);
            }
            below = belowB;
            twoBelow = twoBelowB;
            c = b0 + L;
        }
        forwardRun(c, to, out, read, below, twoBelow);
    }

    template <class Read>
    void backward(int from, int to, double* out, Read read) const {
        if (to < from) return;
        // The cells after `to` keep their values through the pass; no cell
        // beyond the grid's last is anyone's neighbour.
        double above = to + 1 <= cells ? read(to, to + 1) : 0.0;
        double twoAbove = to + 2 <= cells ? read(to, to + 2) : 0.0;
        if (!pairs || pairs->start.empty()) {
            backwardRun(from, to, out, read, above, twoAbove);
            return;
        }
        const std::vector<int>& start = pairs->start;
        // The last pair that ends by `to`.
        std::ptrdiff_t q = std::upper_bound(start.begin(), start.end(), to) - start.begin() - 1;
        int c = to;
        for (; q >= 0; --q) {
            const int a0 = start[static_cast<std::size_t>(q)], L = pairs->length[static_cast<std::size_t>(q)];
            const int b0 = a0 + L, top = b0 + L - 1;
            if (top > to) continue;
            if (a0 < from) break;
            backwardRun(top + 1, c, out, read, above, twoAbove);
            double aboveB = above, twoAboveB = twoAbove, aboveA = 0.0, twoAboveA = 0.0;
            // B's registers go on from the cells after it; A's hold only
            // its own cells (none at its top, one below that).
            backwardCell(b0 + L - 1, out, read, aboveB, twoAboveB, 2);
            backwardCell(a0 + L - 1, out, read, aboveA, twoAboveA, 0);
            backwardCell(b0 + L - 2, out, read, aboveB, twoAboveB, 2);
            backwardCell(a0 + L - 2, out, read, aboveA, twoAboveA, 1);
            for (int level = L - 3; level >= 0; --level) {
                backwardCell(b0 + level, out, read, aboveB, twoAboveB, 2);
                backwardCell(a0 + level, out, read, aboveA, twoAboveA, 2);
            }
            above = aboveA;
            twoAbove = twoAboveA;
            c = a0 - 1;
        }
        backwardRun(from, c, out, read, above, twoAbove);
    }
};

// The second published copy of the sweeps paced at the seams (CfJacobi is
// the first), and the arrays the chunks sweep in.
std::vector<double> seamCopy;
ChunkArrays seamOwn;

// The work of one thread of a chunked solve: its chunks of first..last, pass
// by pass. The plain forms with `pacing` wait at the seams of the chunks only
// (pacedPasses); otherwise a barrier after each half pass lets the next one
// see every chunk's values (after the last one only when `closingBarrier`:
// the caller's region may end there instead).
void chunkedBody(int first, int last, int sweeps, int chunks, int length, bool closingBarrier,
                 SeamPacing* pacing = nullptr, const ColumnPairs* pairs = nullptr) {
    if (last < first || chunks <= 0) return;
    const PointForm form = currentPointForm();
    // The lists change which neighbours a side reads, not how often the
    // equation is swept (see solveGaussSeidel).
    const int passes = sweeps;
    if (passes <= 0) return;
    double* const x = Cf;
    double* const y = CfJacobi;
    if (form == PointForm::PlainFirst || form == PointForm::PlainSecond) {
        const PointSystem k = currentPointSystem();
        const bool second = form == PointForm::PlainSecond;
        auto run = [&](const auto& cells) {
            if (!pacing) {
                chunkedPassesWith(first, last, passes, chunks, length, x, y, cells, closingBarrier);
                return;
            }
            auto reachOf = [&k, second, first, last](int from, int to) {
                return second ? plainReach<true>(k, from, to, first, last) : plainReach<false>(k, from, to, first, last);
            };
            pacedPassesWith(first, last, passes, chunks, length, x, y, cells, *pacing, reachOf, closingBarrier);
        };
        if (second)
            run(PlainPasses<true>{k, NoCells});
        else if (pairs && !pairs->start.empty())
            run(PairedPasses<false>{k, NoCells, pairs});
        else
            run(PlainPasses<false>{k, NoCells});
        return;
    }
    withPointUpdate(form, [&](auto update) {
        chunkedPasses(first, last, passes, chunks, length, x, y, update, closingBarrier);
    });
}

// The reach of the plain update over first..last (plainReach of the whole
// range), kept per order while the grid and its neighbour arrays are the
// same: every paced solve of every equation needs it, and forming it read
// six or twelve neighbour numbers of every cell each time.
struct KeptReach {
    bool formed = false;
    unsigned long long generation = 0;
    int cells = -1, first = 0, last = -1, reach = 0;
    std::array<const int*, 6> arrays{};
};
KeptReach keptReach[2];

int rangeReach(bool second, int first, int last) {
    const PointSystem k = currentPointSystem();
    const std::array<const int*, 6> arrays = {k.e, k.w, k.n, k.s, k.t, k.b};
    KeptReach& kept = keptReach[second ? 1 : 0];
    const unsigned long long generation = GridGeneration.load(std::memory_order_relaxed);
    if (kept.formed && kept.generation == generation && kept.cells == NoCells && kept.first == first &&
        kept.last == last && kept.arrays == arrays)
        return kept.reach;
    const int reach = second ? plainReach<true>(k, first, last, first, last) : plainReach<false>(k, first, last, first, last);
    kept = {true, generation, NoCells, first, last, reach, arrays};
    return reach;
}

// The seams pay where a solve has two passes or more: their one barrier and
// the copies of the start values take the place of two barriers per pass but
// one.
std::unique_ptr<SeamPacing> seamPacing(int first, int last, int sweeps, int chunks, int length) {
    const PointForm form = currentPointForm();
    if (sweeps < 2 || length <= 0 || !(form == PointForm::PlainFirst || form == PointForm::PlainSecond)) return nullptr;
    auto pacing = std::make_unique<SeamPacing>(first, last, chunks, length, Cf, CfJacobi, seamCopy, NoCells, &seamOwn);
    // On a machine without a core for every thread the barriers wait better:
    // the chunks then sweep in their own arrays between barriers, or, where
    // they have none, in the two buffers of the barrier form (sweep_passes.h).
    // The paced chunks use their arrays only where their borders do not fit.
    if (!spin_wait::pairedWaitsPay()) {
        if (!pacing->sweepsInOwnArrays()) return nullptr;
        pacing->waitAtBarriers();
    }
    pacing->knowReach(rangeReach(form == PointForm::PlainSecond, first, last));
    return pacing;
}

// The column pairs of the current equation's plain form, or null.
const ColumnPairs* plainPairs() {
    const PointForm form = currentPointForm();
    if (form != PointForm::PlainFirst) return nullptr;
    return columnPairs(false);
}

// --- Five variables ------------------------------------------------------------------

OncePerLog reportedNoFiveArrays;

bool fiveArraysExist() {
    if (!FiveVariables || !FiveInvCap || !Csourcem) return false;
    for (int v = 0; v < 5; ++v)
        if (!FiveVariables[v] || !FiveInvCap[v] || !Csourcem[v]) return false;
    return true;
}

template <bool Second>
void fivePasses(int first, int last, int sweeps) {
    const PointSystem k = currentPointSystem();
    double* const* x = FiveVariables;
    const double* const* source = Csourcem;
    const double* const* inverse = FiveInvCap;
    auto update = [&](int c) {
        const int e = k.e[c], w = k.w[c], n = k.n[c], s = k.s[c], t = k.t[c], b = k.b[c];
        int ee = 0, ww = 0, nn = 0, ss = 0, tt = 0, bb = 0;
        if constexpr (Second) {
            ee = k.e[e];
            ww = k.w[w];
            nn = k.n[n];
            ss = k.s[s];
            tt = k.t[t];
            bb = k.b[b];
        }
        for (int v = 0; v < 5; ++v) {
            double* const f = x[v];
            double sum = k.ae[c] * f[e];
            sum += k.aw[c] * f[w];
            sum += k.an[c] * f[n];
            sum += k.as[c] * f[s];
            sum += k.at[c] * f[t];
            sum += k.ab[c] * f[b];
            if constexpr (Second) {
                sum += k.aee[c] * f[ee];
                sum += k.aww[c] * f[ww];
                sum += k.ann[c] * f[nn];
                sum += k.ass[c] * f[ss];
                sum += k.att[c] * f[tt];
                sum += k.abb[c] * f[bb];
            }
            f[c] = (sum + source[v][c]) * inverse[v][c];
        }
    };
    for (int p = 0; p < sweeps; ++p) {
        for (int c = first; c <= last; ++c) update(c);
        for (int c = last; c >= first; --c) update(c);
    }
}

// The plain point update in place on one thread, the sum in the order of
// plainSum. Every array is read through a local pointer, so that the pass
// keeps them in registers instead of reading them from the system for each
// cell, and the loop stays short enough for the processor to work on the
// next column while a long column's chain of updates is still running.
//
// Each cell's value waits for its neighbour below (forward pass) or above
// (backward pass), just written. Where that neighbour is the cell before
// (after) it in the numbering, as in every column of a structured grid, the
// value is taken from the register that holds it rather than read back from
// memory: the same number, without the store's round trip on the critical
// path.
template <bool Second>
void plainPassesInPlace(const PointSystem& k, double* x, int first, int last, int passes) {
    const double* const ae = k.ae;
    const double* const aw = k.aw;
    const double* const an = k.an;
    const double* const as = k.as;
    const double* const at = k.at;
    const double* const ab = k.ab;
    const double* const aee = k.aee;
    const double* const aww = k.aww;
    const double* const ann = k.ann;
    const double* const ass = k.ass;
    const double* const att = k.att;
    const double* const abb = k.abb;
    const double* const ap = k.ap;
    const double* const source = k.source;
    const int* const ne = k.e;
    const int* const nw = k.w;
    const int* const nn = k.n;
    const int* const ns = k.s;
    const int* const nt = k.t;
    const int* const nb = k.b;
    // The value of neighbour `m`, from `held` when m is `heldCell`.
    auto value = [x](int m, int heldCell, double held) {
        if (m == heldCell) return held;
        return x[m];
    };
    for (int p = 0; p < passes; ++p) {
        // Forward: the cell below is usually c - 1, the one below it c - 2.
        double below = x[first - 1], twoBelow = first >= 2 ? x[first - 2] : 0.0;
        for (int c = first; c <= last; ++c) {
            const int b = nb[c];
            double sum = ae[c] * x[ne[c]];
            sum += aw[c] * x[nw[c]];
            sum += an[c] * x[nn[c]];
            sum += as[c] * x[ns[c]];
            sum += at[c] * x[nt[c]];
            sum += ab[c] * value(b, c - 1, below);
            if constexpr (Second) {
                sum += aee[c] * x[ne[ne[c]]];
                sum += aww[c] * x[nw[nw[c]]];
                sum += ann[c] * x[nn[nn[c]]];
                sum += ass[c] * x[ns[ns[c]]];
                sum += att[c] * x[nt[nt[c]]];
                sum += abb[c] * value(nb[b], c - 2, twoBelow);
            }
            const double v = (sum + source[c]) / ap[c];
            x[c] = v;
            twoBelow = below;
            below = v;
        }
        // Backward: the cell above is usually c + 1, the one above it c + 2.
        // (No cell beyond the grid's last is anyone's neighbour.)
        double above = last + 1 <= NoCells ? x[last + 1] : 0.0;
        double twoAbove = last + 2 <= NoCells ? x[last + 2] : 0.0;
        for (int c = last; c >= first; --c) {
            const int t = nt[c];
            double sum = ae[c] * x[ne[c]];
            sum += aw[c] * x[nw[c]];
            sum += an[c] * x[nn[c]];
            sum += as[c] * x[ns[c]];
            sum += at[c] * value(t, c + 1, above);
            sum += ab[c] * x[nb[c]];
            if constexpr (Second) {
                sum += aee[c] * x[ne[ne[c]]];
                sum += aww[c] * x[nw[nw[c]]];
                sum += ann[c] * x[nn[nn[c]]];
                sum += ass[c] * x[ns[ns[c]]];
                sum += att[c] * value(nt[t], c + 2, twoAbove);
                sum += abb[c] * x[nb[nb[c]]];
            }
            const double v = (sum + source[c]) / ap[c];
            x[c] = v;
            twoAbove = above;
            above = v;
        }
    }
}

// The plain first-order passes in place with the columns of `pairs` swept
// side by side.
void pairedPassesInPlace(const PointSystem& k, double* x, int first, int last, int passes, const ColumnPairs* pairs) {
    const PairedPasses<false> cells{k, NoCells, pairs};
    auto read = [x](int, int nb) { return x[nb]; };
    for (int p = 0; p < passes; ++p) {
        cells.forward(first, last, x, read);
        cells.backward(first, last, x, read);
    }
}

}  // namespace

// --- Entry points ----------------------------------------------------------------------

void solveGaussSeidel(int first, int last, int sweeps) {
    first = std::max(first, 1);  // element 0 is no cell
    if (last < first) return;
    const PointForm form = currentPointForm();
    // With the multi-neighbour lists the equation gets its own sweep count
    // too. A single pass pair left the pressure correction (fifteen passes
    // by default) far from solved in the thin layers beside the joined top
    // cells, and the flow on every joined-column grid diverged within 150
    // outer iterations.
    const int passes = sweeps;
    if (passes <= 0) return;
    if (form == PointForm::PlainFirst || form == PointForm::PlainSecond) {
        const PointSystem k = currentPointSystem();
        const ColumnPairs* const pairs = plainPairs();
        if (form == PointForm::PlainSecond)
            plainPassesInPlace<true>(k, Cf, first, last, passes);
        else if (pairs && !pairs->start.empty())
            pairedPassesInPlace(k, Cf, first, last, passes, pairs);
        else
            plainPassesInPlace<false>(k, Cf, first, last, passes);
        return;
    }
    withPointUpdate(form, [&](auto update) { inPlacePasses(Cf, first, last, passes, update); });
}

void solveGaussSeidelChunked(int first, int last, int sweeps, int chunks) {
    // One chunk reads exactly the values of the in-place sweep, which is
    // faster on one thread.
    if (chunks <= 1 || !CfJacobi || CfJacobi == Cf) {
        solveGaussSeidel(first, last, sweeps);
        return;
    }
    first = std::max(first, 1);
    const int length = chunkLength(first, last, chunks);
    const std::unique_ptr<SeamPacing> pacing = seamPacing(first, last, sweeps, chunks, length);
    const ColumnPairs* const pairs = plainPairs();
#pragma omp parallel num_threads(chunks)
    chunkedBody(first, last, sweeps, chunks, length, false, pacing.get(), pairs);
}

TeamSolve::TeamSolve() {
    const int chunks = F206;
    if (chunks <= 1 || !CfJacobi || CfJacobi == Cf || chooseSolverMethod() != SolverMethod::ChunkedGaussSeidel) return;
    first_ = std::max(FirstCell, 1);
    last_ = LastCell;
    sweeps_ = sweepCount(Equation);
    chunks_ = chunks;
    length_ = chunkLength(first_, last_, chunks);
    pacing_ = seamPacing(first_, last_, sweeps_, chunks_, length_);
    pairs_ = plainPairs();
    runs_ = true;
}

void TeamSolve::sweep() {
    if (!runs_) return;
    chunkedBody(first_, last_, sweeps_, chunks_, length_, false, pacing_.get(), pairs_);
}

TeamSolve::~TeamSolve() = default;

void solveEquationOmp1(int chunkLength, int sweeps) {
    const int chunks = parallelChunks();
    if (chunks <= 0 || !CfJacobi || CfJacobi == Cf) {
#pragma omp single
        solveGaussSeidel(FirstCell, LastCell, sweeps);
        return;
    }
    chunkedBody(std::max(FirstCell, 1), LastCell, sweeps, chunks, chunkLength, true, nullptr, plainPairs());
}

void solveFiveVariables(int first, int last, int sweeps) {
    if (!fiveArraysExist()) {
        if (reportedNoFiveArrays.first())
            zlog("The five-variable solver of F 170 has no arrays in this run; the serial symmetric Gauss-Seidel "
                 "sweep solves the current equation instead\n");
        solveGaussSeidel(first, last, sweeps);
        return;
    }
    if (last < first || sweeps <= 0) return;
    const bool second = (convectionScheme(Equation) == 1 || F137 != 0) && secondArraysExist();
    if (second)
        fivePasses<true>(first, last, sweeps);
    else
        fivePasses<false>(first, last, sweeps);
}

void solveGaussSeidelFlagged(int first, int last, int sweeps) {
    const bool second = secondOrderSweep();
    if (second ? !CslideState : !CslideRatio) return;
    const PointSystem k = currentPointSystem();
    double* const x = Cf;
    auto read = [x](int nb) { return x[nb]; };
    for (int p = 0; p < sweeps; ++p)
        for (int c = first; c <= last; ++c) {
            if (second) {
                if (CslideState[c] > 1) x[c] = plainUpdate<true>(k, c, read);
            } else {
                x[c] = CslideRatio[c] > 1.0 ? plainUpdate<false>(k, c, read) : 0.0;
            }
        }
}

void solveGaussSeidel2D(int first, int last, int sweeps) {
    if (F137 > 0) return;
    const bool second = secondOrderSweep();
    const PointSystem k = currentPointSystem();
    double* const x = Cf;
    auto update = [&](int c) {
        double sum = k.ae[c] * x[k.e[c]];
        sum += k.aw[c] * x[k.w[c]];
        sum += k.an[c] * x[k.n[c]];
        sum += k.as[c] * x[k.s[c]];
        if (second) {
            sum += k.aee[c] * x[k.e[k.e[c]]];
            sum += k.aww[c] * x[k.w[k.w[c]]];
            sum += k.ann[c] * x[k.n[k.n[c]]];
            sum += k.ass[c] * x[k.s[k.s[c]]];
        }
        x[c] = sum / k.ap[c];
    };
    for (int p = 0; p < sweeps; ++p) {
        for (int c = first; c <= last; ++c) update(c);
        for (int c = last; c >= first; --c) update(c);
    }
}
