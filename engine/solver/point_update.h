#pragma once
// The point update of one cell of the current equation, shared by every sweep
// of the engine's linear solvers (serial, chunked and the parallel family):
//
//   Cf[c] = (Cae x(e) + Caw x(w) + Can x(n) + Cas x(s) + Cat x(t) + Cab x(b)
//            [+ Caee x(ee) + Caww x(ww) + Cann x(nn) + Cass x(ss) + Catt x(tt)
//             + Cabb x(bb)] + Csource) / Cap,
//
// summed in the order written. `read(nb)` gives the value of neighbour nb as
// the sweep sees it, so that one update serves in-place, Jacobi and column
// passes alike; the sweeps differ only in the array each value comes from.
//
// The multi-neighbour form (F 137 above 0, where the lists exist) sums the top
// and bottom terms, the source, then the sides east, west, south and north,
// each through its listed neighbours where its count is not 0.
#include <algorithm>

#include "engine/state/control_g.h"

// The equation as the sweeps read it, taken once per call.
struct PointSystem {
    const double *ae, *aw, *an, *as, *at, *ab;
    const double *aee, *aww, *ann, *ass, *att, *abb;
    const double *ap, *source;
    const int *e, *w, *n, *s, *t, *b;
};

// The current equation's coefficient and neighbour arrays.
PointSystem currentPointSystem();

// True when the current equation is solved in its second-order form: K 6 of
// the equation (F 63 for the concentration) is 1 and the second-neighbour
// arrays exist.
bool secondOrderSweep();
// True when F 137 is above 0 and the multi-neighbour lists exist.
bool listsInUse();
// True when the second-neighbour coefficient lists exist as well.
bool listSecondsExist();

// The numerator of the plain update: the neighbour terms, then the source.
// Without `Vertical` (the depth-integrated cells, which have no cell above or
// below) the top and bottom terms are left out and never read.
template <bool Second, class Read, bool Vertical = true>
inline double plainSum(const PointSystem& k, int c, Read read) {
    double sum = k.ae[c] * read(k.e[c]);
    sum += k.aw[c] * read(k.w[c]);
    sum += k.an[c] * read(k.n[c]);
    sum += k.as[c] * read(k.s[c]);
    if constexpr (Vertical) {
        sum += k.at[c] * read(k.t[c]);
        sum += k.ab[c] * read(k.b[c]);
    }
    if constexpr (Second) {
        sum += k.aee[c] * read(k.e[k.e[c]]);
        sum += k.aww[c] * read(k.w[k.w[c]]);
        sum += k.ann[c] * read(k.n[k.n[c]]);
        sum += k.ass[c] * read(k.s[k.s[c]]);
        if constexpr (Vertical) {
            sum += k.att[c] * read(k.t[k.t[c]]);
            sum += k.abb[c] * read(k.b[k.b[c]]);
        }
    }
    return sum + k.source[c];
}

template <bool Second, class Read>
inline double plainUpdate(const PointSystem& k, int c, Read read) {
    return plainSum<Second>(k, c, read) / k.ap[c];
}

// One horizontal side of a cell in the multi-neighbour form.
struct ListSide {
    const int* count;
    int* const* cells;
    double* const* anb;
    double* const* anbb;
    const int* next;      // the plain neighbour on this side
    const double* plain;  // its coefficient
    const double* plainSecond;
};

struct ListSides {
    ListSide east, west, south, north;
};

ListSides currentListSides();

template <bool Second, class Read>
inline void addListSide(const ListSide& side, int c, double& sum, Read read) {
    // The lists hold at most znumber entries per cell.
    const int count = std::clamp(side.count[c], 0, znumber);
    if (count == 0) {
        sum += side.plain[c] * read(side.next[c]);
        if constexpr (Second) sum += side.plainSecond[c] * read(side.next[side.next[c]]);
        return;
    }
    const int f = side.cells[c][0];
    for (int k = 0; k < count; ++k) {
        sum += side.anb[c][k] * read(f + k);
        if constexpr (Second) sum += side.anbb[c][k] * read(side.next[f + k]);
    }
}

// The numerator of the multi-neighbour update (without `Vertical`, as above).
template <bool Second, class Read, bool Vertical = true>
inline double listSum(const PointSystem& k, const ListSides& l, int c, Read read) {
    double sum = 0.0;
    if constexpr (Vertical) {
        sum = k.at[c] * read(k.t[c]) + k.ab[c] * read(k.b[c]);
        sum += k.source[c];
    } else {
        sum = k.source[c];
    }
    addListSide<Second>(l.east, c, sum, read);
    addListSide<Second>(l.west, c, sum, read);
    addListSide<Second>(l.south, c, sum, read);
    addListSide<Second>(l.north, c, sum, read);
    return sum;
}

// The four forms of a point update.
enum class PointForm { PlainFirst, PlainSecond, ListsFirst, ListsSecond };

// The form of the current equation: the lists where they are in use, the
// second-order terms where secondOrderSweep() holds.
PointForm currentPointForm();

inline bool isListForm(PointForm form) { return form == PointForm::ListsFirst || form == PointForm::ListsSecond; }

// Calls run(sum) with the numerator of the form as a generic (c, read)
// callable; the sweeps divide it by Cap (or multiply it by CinvCap).
template <class Run>
void withPointSum(PointForm form, Run&& run) {
    const PointSystem k = currentPointSystem();
    switch (form) {
        case PointForm::PlainFirst:
            run([&k](int c, auto read) { return plainSum<false>(k, c, read); });
            break;
        case PointForm::PlainSecond:
            run([&k](int c, auto read) { return plainSum<true>(k, c, read); });
            break;
        case PointForm::ListsFirst: {
            const ListSides l = currentListSides();
            run([&k, &l](int c, auto read) { return listSum<false>(k, l, c, read); });
            break;
        }
        case PointForm::ListsSecond: {
            const ListSides l = currentListSides();
            run([&k, &l](int c, auto read) { return listSum<true>(k, l, c, read); });
            break;
        }
    }
}

// The same with the whole update, the numerator divided by Cap.
template <class Run>
void withPointUpdate(PointForm form, Run&& run) {
    const double* const ap = currentPointSystem().ap;
    withPointSum(form, [&](auto sum) { run([sum, ap](int c, auto read) { return sum(c, read) / ap[c]; }); });
}
