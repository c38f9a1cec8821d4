#include "engine/grid/column_flagging.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/grid.h"
#include "engine/state/structured_grid.h"

namespace {

// Extra depth that keeps a promoted pair clear of the one-level limit.
constexpr double PromotionMargin = 1e-6;

bool onGrid(int i, int j) { return i >= 0 && i <= G1 + 1 && j >= 0 && j <= G1_2 + 1; }

int lv(int i, int j) { return onGrid(i, j) ? antlin[i][j] : 0; }
void setLv(int i, int j, int value) {
    if (onGrid(i, j)) antlin[i][j] = value;
}

bool hasBase() { return LayerLevels != nullptr; }
int base(int i, int j) { return hasBase() && onGrid(i, j) ? LayerLevels[i][j] : 0; }
void setBase(int i, int j, int value) {
    if (hasBase() && onGrid(i, j)) LayerLevels[i][j] = value;
}

double depth(int i, int j) { return onGrid(i, j) ? zval[i][j][znumber] - zval[i][j][1] : 0.0; }

// The depth becomes at least D.
void lowerBedTo(int i, int j, double D) {
    if (onGrid(i, j)) zval[i][j][1] = std::min(zval[i][j][1], zval[i][j][znumber] - D);
}
// The depth becomes at most D.
void raiseBedTo(int i, int j, double D) {
    if (onGrid(i, j)) zval[i][j][1] = std::max(zval[i][j][1], zval[i][j][znumber] - D);
}

bool wet(int i, int j) { return onGrid(i, j) && ant[i][j] > 0; }
int cells(int i, int j) { return onGrid(i, j) ? ant[i][j] : 0; }
void drop(int i, int j) {
    if (onGrid(i, j)) ant[i][j] = 0;
}
int previousBottom(int i, int j) { return onGrid(i, j) && oldbottomcell ? oldbottomcell[i][j] : 0; }

bool earlierGridHasCells(int ifirst, int ilast, int jfirst, int jlast) {
    for (int i = ifirst; i <= ilast; ++i)
        for (int j = jfirst; j <= jlast; ++j)
            if (previousBottom(i, j) != 0) return true;
    return false;
}

// Corner points of column (i, j).
struct Corner {
    int i, j;
};
Corner NE(int i, int j) { return {i, j}; }
Corner NW(int i, int j) { return {i - 1, j}; }
Corner SE(int i, int j) { return {i, j - 1}; }
Corner SW(int i, int j) { return {i - 1, j - 1}; }

int lv(Corner p) { return lv(p.i, p.j); }
double depth(Corner p) { return depth(p.i, p.j); }

// Sum of the corner depths, and of their positive parts.
double depthSum(int i, int j) { return depth(NE(i, j)) + depth(NW(i, j)) + depth(SE(i, j)) + depth(SW(i, j)); }
double positiveDepthSum(int i, int j) {
    double s = 0;
    for (Corner p : {NE(i, j), NW(i, j), SE(i, j), SW(i, j)}) s += std::max(depth(p), 0.0);
    return s;
}

// Sweeps: j outer, i inner.
template <class Visit>
void forward(int iFrom, int iTo, int jFrom, int jTo, Visit&& visit) {
    for (int j = jFrom; j <= jTo; ++j)
        for (int i = iFrom; i <= iTo; ++i) visit(i, j);
}
template <class Visit>
void backward(int iFrom, int iTo, int jFrom, int jTo, Visit&& visit) {
    for (int j = jTo; j >= jFrom; --j)
        for (int i = iTo; i >= iFrom; --i) visit(i, j);
}

// ---------------------------------------------------------------------------
// Level counts of points.

// Both points of a pair get two levels and at least the depth that gives them.
void promote(int i1, int j1, int i2, int j2) {
    for (Corner p : {Corner{i1, j1}, Corner{i2, j2}}) {
        setLv(p.i, p.j, 2);
        lowerBedTo(p.i, p.j, F94 + PromotionMargin);
    }
}

void fillRule(int i, int j) {
    const int w = lv(i - 1, j), e = lv(i + 1, j), s = lv(i, j - 1), n = lv(i, j + 1);
    if (w <= 1 && e > 0) setLv(i, j, std::min(lv(i, j), e));
    if (e <= 1 && w > 0) setLv(i, j, std::min(lv(i, j), w));
    if (s <= 1 && n > 0) setLv(i, j, std::min(lv(i, j), n));
    if (n <= 1 && s > 0) setLv(i, j, std::min(lv(i, j), s));
}

void raiseRule(int i, int j) {
    // A point without water above its bed (a dry bank) has no depth to split
    // into levels: two levels there made cells of zero volume.
    if (depth(i, j) <= 0) return;
    const int w = lv(i - 1, j), e = lv(i + 1, j), s = lv(i, j - 1), n = lv(i, j + 1);
    if ((w <= 1 && e > 2) || (e <= 1 && w > 2) || (s <= 1 && n > 2) || (n <= 1 && s > 2))
        setLv(i, j, std::max(lv(i, j), 2));
}

// A one-level point with depth between two deeper points in a line gets two
// levels and at least the depth F94.
void liftLonePoint(int i, int j) {
    auto lift = [&] {
        setLv(i, j, 2);
        setBase(i, j, 2);
        lowerBedTo(i, j, F94);
    };
    if (lv(i, j) == 1 && depth(i, j) > 0 && lv(i - 1, j) > 1 && lv(i + 1, j) > 1) lift();
    if (lv(i, j) == 1 && depth(i, j) > 0 && lv(i, j - 1) > 1 && lv(i, j + 1) > 1) lift();
}

// Pair promotions along i and along j, for the F 159 second-value rules. The
// pass along i takes the pair (i, j), (i+1, j), the pass along j the pair
// (i, j), (i, j+1).
template <class AlongI, class AlongJ>
void pairPasses(int ifirst, int ilast, int jfirst, int jlast, AlongI&& alongI, AlongJ&& alongJ) {
    forward(ifirst + 1, ilast, jfirst + 1, jlast - 1, alongI);
    forward(ifirst + 1, ilast - 1, jfirst + 1, jlast, alongJ);
}

// Promotions of one-level pairs whose sides are deeper points; `outer` also
// asks the points beyond the pair's ends to have at most one level.
void promoteFlankedPairs(int ifirst, int ilast, int jfirst, int jlast, bool outer) {
    pairPasses(
        ifirst, ilast, jfirst, jlast,
        [&](int i, int j) {
            if (lv(i, j) != 1 || lv(i + 1, j) != 1) return;
            if (outer && (lv(i - 1, j) > 1 || lv(i + 2, j) > 1)) return;
            if ((lv(i + 1, j + 1) > 1 || lv(i, j + 1) > 1) && (lv(i, j - 1) > 1 || lv(i + 1, j - 1) > 1))
                promote(i, j, i + 1, j);
        },
        [&](int i, int j) {
            if (lv(i, j) != 1 || lv(i, j + 1) != 1) return;
            if (outer && (lv(i, j - 1) > 1 || lv(i, j + 2) > 1)) return;
            if ((lv(i - 1, j + 1) > 1 || lv(i - 1, j) > 1) && (lv(i + 1, j + 1) > 1 || lv(i + 1, j) > 1))
                promote(i, j, i, j + 1);
        });
}

// ---------------------------------------------------------------------------
// Columns.

// Wet side neighbours that share a point of more than one level with column
// (i, j).
int connections(int i, int j) {
    int n = 0;
    if (wet(i + 1, j) && (lv(i, j) > 1 || lv(i, j - 1) > 1)) ++n;
    if (wet(i - 1, j) && (lv(i - 1, j) > 1 || lv(i - 1, j - 1) > 1)) ++n;
    if (wet(i, j + 1) && (lv(i, j) > 1 || lv(i - 1, j) > 1)) ++n;
    if (wet(i, j - 1) && (lv(i - 1, j - 1) > 1 || lv(i, j - 1) > 1)) ++n;
    return n;
}

// A kept column of the outer ring of the refined block (F 130): 1, 0 for
// every other column and block. The ring's kept columns bridge the faces of
// the coarse grid around the block to the fine faces inside it; their ring
// neighbours are masked, and the coarse column across the edge (or the bank)
// is joined to them only after the columns are built. So they count one
// connection more than the block's own table shows, and are never taken for
// columns hanging on the wet area by one side: without them the coarse faces
// along the block would be walls and the bank beside the block a saw tooth.
// The coarse columns of block 1 across an edge from the block's masked
// ring are joined to those kept ring columns in the same way, and count the
// same connection: a strip of one column between the ring and the end of
// block 1 (F 130 37 39 on a grid of 41 columns) was dropped column by column
// as hanging by one side, the reference column of the outlet with it.
int refinedRingConnection(int ifirst, int ilast, int jfirst, int jlast, int i, int j) {
    if (!OutblockMask || OutblockMask[i][j] != 0) return 0;
    const int last = std::min(NoBlocks, MaxBlocks);
    if (F130 > 0 && last >= 2 && ifirst == Blocks[1].ifirst && ilast == Blocks[1].ilast &&
        jfirst == Blocks[1].jfirst && jlast == Blocks[1].jlast) {
        const bool besideI = (i == F130 - 2 || i == F130_2 + 2) && j >= F130_3 - 1 && j <= F130_4 + 1;
        const bool besideJ = (j == F130_3 - 2 || j == F130_4 + 2) && i >= F130 - 1 && i <= F130_2 + 1;
        bool refined = false;
        for (int b = 2; b <= last; ++b) refined = refined || (Blocks[b].level == 2 && Blocks[b].creationFlag1 == 1);
        return refined && (besideI || besideJ) ? 1 : 0;
    }
    if (i != ifirst && i != ilast && j != jfirst && j != jlast) return 0;
    for (int b = 2; b <= last; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.level == 2 && block.ifirst == ifirst && block.ilast == ilast && block.jfirst == jfirst &&
            block.jlast == jlast)
            return 1;
    }
    return 0;
}

// Roughness scale of column (i, j): the larger of the bed roughness of its bed
// cell and three diameters of the coarsest sediment size.
double roughnessScale(int i, int j) {
    double r = 0;
    const long long bedCells = (static_cast<long long>(G1) + 3) * (static_cast<long long>(G1_2) + 3);
    if (Broughness != nullptr && pointbed != nullptr && onGrid(i, j) && pointbed[i][j] >= 0 &&
        pointbed[i][j] < bedCells)
        r = Broughness[pointbed[i][j]];
    const double diameter = F79_2 >= 0 && F79_2 < SizeSlots ? S_3[F79_2] : 0.0;
    return std::max(r, 3 * diameter);
}

// The water levels of a column that was dry in the previous grid stay within
// 2 % of its diagonal of the water level at its deepest corner. A column none
// of whose corners is wet has no such level and keeps its water levels.
void clampNewColumnSurface(int i, int j) {
    const Corner corners[4] = {NE(i, j), NW(i, j), SE(i, j), SW(i, j)};
    const Corner* deepest = nullptr;
    for (const Corner& p : corners)
        if (depth(p) > 0 && (deepest == nullptr || depth(p) > depth(*deepest))) deepest = &p;
    if (deepest == nullptr) return;
    const double level = zval[deepest->i][deepest->j][znumber];
    const Corner ne = NE(i, j), sw = SW(i, j);
    const double r = 0.02 * std::hypot(xval[ne.i][ne.j] - xval[sw.i][sw.j], yval[ne.i][ne.j] - yval[sw.i][sw.j]);
    for (const Corner& p : corners)
        if (onGrid(p.i, p.j)) zval[p.i][p.j][znumber] = std::clamp(zval[p.i][p.j][znumber], level - r, level + r);
}

// When more than two corners are shallower than F94, the others are made no
// deeper than F94.
void flattenMostlyDryColumn(int i, int j) {
    const Corner corners[4] = {NE(i, j), NW(i, j), SE(i, j), SW(i, j)};
    int shallow = 0;
    for (const Corner& p : corners)
        if (depth(p) < F94) ++shallow;
    if (shallow <= 2) return;
    for (const Corner& p : corners)
        if (depth(p) >= F94) raiseBedTo(p.i, p.j, F94);
}

bool droppedByF380(int i, int j) {
    const double s = depthSum(i, j), sPlus = positiveDepthSum(i, j);
    switch (F380) {
        case 1:
            return (depth(NE(i, j)) < 0 && depth(SW(i, j)) < 0) || (depth(NW(i, j)) < 0 && depth(SE(i, j)) < 0);
        case 2:
            return Iter > 1 && sPlus < 0.4 * roughnessScale(i, j);
        case 3:
            return 0.25 * sPlus < 0.1 * roughnessScale(i, j);
        case 4:
            return F94 > 0.25 * s;
        case 7:
            return 0.25 * s < 0;
        case 8:
            return F94 > 0.25 * sPlus;
        default:
            return false;
    }
}

// The edge rules of the F 159 second value for the edge between the wet
// columns A and B, with the edge points P and Q and the columns beyond A and
// beyond B (away from the edge).
void edgeRule(Corner a, Corner b, Corner p, Corner q, Corner beyondA, Corner beyondB) {
    const double pq = depth(p) + depth(q);
    auto lowerBoth = [&](double D) {
        lowerBedTo(p.i, p.j, D);
        lowerBedTo(q.i, q.j, D);
    };
    switch (F159_2) {
        case 1:
            if (pq < 1.6 * F94) lowerBoth(0.8 * F94);
            return;
        case 4:
            if (pq < 4 * F94) lowerBoth(2 * F94);
            return;
        case 7:
            if (pq < F94_2) lowerBoth(F94_2);
            return;
        case 5:
        case 6:
        case 8:
            break;
        default:
            return;
    }
    const double mA = depthSum(a.i, a.j) / 16, mB = depthSum(b.i, b.j) / 16;
    double K = 0, J = 0;
    if (F159_2 == 6) {
        K = std::max(mA, F94);
        J = std::max(mB, K);
    } else {
        const double floor = F159_2 == 5 ? F94 : F94_2;
        K = !wet(beyondA.i, beyondA.j) && cells(a.i, a.j) == 1 && mA > floor ? mA : floor;
        J = !wet(beyondB.i, beyondB.j) && cells(b.i, b.j) == 1 && mB > K ? mB : K;
    }
    if (pq / 2 >= J) return;
    if (F159_2 == 8) {
        for (Corner c : {p, q})
            if (lv(c) > 1) lowerBedTo(c.i, c.j, J);
    } else {
        lowerBoth(J);
    }
}

// A wet column with two dry side neighbours around one corner whose point has
// more than two levels while the other corners have at most two: that corner
// gets two levels and the column one cell.
void trimLoneDeepCorner(int i, int j) {
    struct Case {
        bool dry;
        Corner corner;
    };
    const Case cases[4] = {
        {!wet(i + 1, j) && !wet(i, j + 1), NE(i, j)},
        {!wet(i - 1, j) && !wet(i, j - 1), SW(i, j)},
        {!wet(i + 1, j) && !wet(i, j - 1), SE(i, j)},
        {!wet(i - 1, j) && !wet(i, j + 1), NW(i, j)},
    };
    const Corner all[4] = {NE(i, j), NW(i, j), SE(i, j), SW(i, j)};
    for (const Case& c : cases) {
        if (!c.dry || lv(c.corner) <= 2) continue;
        bool othersLow = true;
        for (const Corner& p : all)
            if ((p.i != c.corner.i || p.j != c.corner.j) && lv(p) > 2) othersLow = false;
        if (!othersLow) continue;
        setLv(c.corner.i, c.corner.j, 2);
        ant[i][j] = 1;
    }
}

}  // namespace

void flagColumnsByDepthWindow(int ifirst, int ilast, int jfirst, int jlast) {
    const int pi0 = ifirst - 1, pj0 = jfirst - 1;  // the block's first point lines

    // A point of several levels beside a point of intermediate depth.
    if (F528 == 2 && hasBase())
        forward(ifirst, ilast - 1, jfirst, jlast - 1, [](int i, int j) {
            if (lv(i, j) <= 2) return;
            for (Corner p : {Corner{i - 1, j}, Corner{i + 1, j}, Corner{i, j - 1}, Corner{i, j + 1}})
                if (depth(p) > F94 && depth(p) < F94_2) {
                    setLv(i, j, 2);
                    setBase(i, j, 2);
                    return;
                }
        });

    // Columns whose diagonally opposite corners are both dry.
    if (F383 == 1)
        forward(ifirst, ilast, jfirst, jlast, [](int i, int j) {
            if (std::max({lv(NE(i, j)), lv(NW(i, j)), lv(SE(i, j)), lv(SW(i, j))}) <= 1) return;
            auto limit = [](Corner p) { setLv(p.i, p.j, std::min(lv(p), 2)); };
            if (depth(NE(i, j)) < F94 && depth(SW(i, j)) < F94) limit(SE(i, j)), limit(NW(i, j));
            if (depth(NW(i, j)) < F94 && depth(SE(i, j)) < F94) limit(NE(i, j)), limit(SW(i, j));
        });

    // Levels of interior points limited by the shallowest column around them.
    if (F383 == 2) {
        const int ni = ilast - ifirst + 1, nj = jlast - jfirst + 1;
        std::vector<int> fewest(static_cast<std::size_t>(std::max(ni, 0)) * std::max(nj, 0));
        auto at = [&](int i, int j) -> int& { return fewest[(i - ifirst) * nj + (j - jfirst)]; };
        forward(ifirst, ilast, jfirst, jlast, [&](int i, int j) {
            at(i, j) = std::min({lv(NE(i, j)), lv(NW(i, j)), lv(SE(i, j)), lv(SW(i, j))});
        });
        forward(ifirst, ilast - 1, jfirst, jlast - 1, [&](int i, int j) {
            const int m = std::min({at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
            const int n = lv(i, j);
            const int t = n + m < 6 ? 2 : (n + m) / 2;
            setLv(i, j, std::min(n, t));
        });
    }

    // Level smoothing across one-level points.
    switch (F508) {
        case 1:
            forward(pi0, ilast, pj0, jlast, fillRule);
            break;
        case 2:
            forward(ifirst, ilast - 1, jfirst, jlast - 1, fillRule);
            break;
        case 3:
            forward(pi0, ilast, pj0, jlast, fillRule);
            backward(pi0, ilast, pj0, jlast, fillRule);
            break;
        case 4:
            forward(pi0, ilast, pj0, jlast, raiseRule);
            backward(pi0, ilast, pj0, jlast, raiseRule);
            break;
        default:
            break;
    }

    // Pairs of one-level points between deeper points.
    if (F159_2 == 2 || F159_2 == 3 || F159_2 == 11)
        pairPasses(
            ifirst, ilast, jfirst, jlast,
            [](int i, int j) {
                if (lv(i, j) == 1 && lv(i + 1, j) == 1 && lv(i, j - 1) > 1 && lv(i, j + 1) > 1 &&
                    lv(i + 1, j - 1) > 1 && lv(i + 1, j + 1) > 1)
                    promote(i, j, i + 1, j);
            },
            [](int i, int j) {
                if (lv(i, j) == 1 && lv(i, j + 1) == 1 && lv(i - 1, j) > 1 && lv(i + 1, j) > 1 &&
                    lv(i - 1, j + 1) > 1 && lv(i + 1, j + 1) > 1)
                    promote(i, j, i, j + 1);
            });

    // Pairs of opposite-sign depths that are dry together.
    if (F159_2 == 3) {
        auto dryPair = [](int i1, int j1, int i2, int j2) {
            const double d1 = depth(i1, j1), d2 = depth(i2, j2);
            if (d1 * d2 < 0 && d1 + d2 < 0.1 * F94) {
                setLv(i1, j1, 1);
                setLv(i2, j2, 1);
            }
        };
        pairPasses(
            ifirst, ilast, jfirst, jlast, [&](int i, int j) { dryPair(i, j, i + 1, j); },
            [&](int i, int j) { dryPair(i, j, i, j + 1); });
    }

    if (F159_2 == 11 || F159_2 == 12) promoteFlankedPairs(ifirst, ilast, jfirst, jlast, true);
    if (F159_2 == 14) promoteFlankedPairs(ifirst, ilast, jfirst, jlast, false);

    // Lone points of several levels among points of at most one.
    if (F183 != 2)
        forward(pi0, ilast, pj0, jlast, [](int i, int j) {
            if (lv(i, j) > 1 && lv(i - 1, j) <= 1 && lv(i + 1, j) <= 1 && lv(i, j - 1) <= 1 && lv(i, j + 1) <= 1)
                setLv(i, j, 1);
        });

    // Lone one-level points between deeper points.
    if (F528 == 1 && hasBase()) {
        forward(ifirst, ilast - 1, jfirst, jlast - 1, liftLonePoint);
        backward(ifirst, ilast - 1, jfirst, jlast - 1, liftLonePoint);
    }

    // Block edge lines take the levels of the line inside them.
    if (F159_4 == 2)
        forward(ifirst, ilast, jfirst, jlast, [&](int i, int j) {
            if (i == ifirst) setLv(ifirst - 1, j, std::max(lv(ifirst - 1, j), lv(ifirst, j)));
            if (i == ilast) setLv(ilast, j, std::max(lv(ilast, j), lv(ilast - 1, j)));
            if (j == jfirst) setLv(i, jfirst - 1, std::max(lv(i, jfirst - 1), lv(i, jfirst)));
            if (j == jlast) setLv(i, jlast, std::max(lv(i, jlast), lv(i, jlast - 1)));
        });

    // Wet columns lying mostly above the water.
    if (F64 == 114)
        forward(ifirst, ilast, jfirst, jlast, [](int i, int j) {
            if (!wet(i, j) || depthSum(i, j) >= 0) return;
            for (Corner p : {NE(i, j), NW(i, j), SE(i, j), SW(i, j)}) setLv(p.i, p.j, std::min(lv(p), 2));
        });

    if (F488 >= 1 && hasBase())
        forward(pi0, ilast, pj0, jlast, [](int i, int j) { setBase(i, j, std::min(base(i, j), lv(i, j))); });
}

void copyColumnCornerTypes() {
    // Copying A into B: B keeps the smaller level counts.
    auto copy = [](Corner from, Corner into) {
        setLv(into.i, into.j, std::min(lv(into), lv(from)));
        setBase(into.i, into.j, std::min(base(into.i, into.j), base(from.i, from.j)));
    };
    for (int b = 1; b <= NoBlocks; ++b) {
        const GridBlock& block = Blocks[b];
        if (block.auxKind == 1) continue;
        forward(block.ifirst + 1, block.ilast - 1, block.jfirst + 1, block.jlast - 1, [&](int i, int j) {
            if (!wet(i, j)) return;
            const bool dryW = !wet(i - 1, j), dryE = !wet(i + 1, j), dryN = !wet(i, j + 1), dryS = !wet(i, j - 1);
            if (dryW && !wet(i - 1, j - 1) && dryS && lv(NE(i, j)) <= 2) copy(NE(i, j), SW(i, j));
            if (dryE && !wet(i + 1, j - 1) && dryS && lv(NW(i, j)) <= 2) copy(NW(i, j), SE(i, j));
            if (dryE && !wet(i + 1, j + 1) && dryN && lv(SW(i, j)) <= 2) copy(SW(i, j), NE(i, j));
            // The corner against the dry north-west takes the south-east counts.
            if (dryW && !wet(i - 1, j + 1) && dryN && lv(SE(i, j)) <= 2) copy(SE(i, j), NW(i, j));
        });
    }
}

void dropBadColumns(int ifirst, int ilast, int jfirst, int jlast) {
    auto columns = [&](auto&& visit) { forward(ifirst, ilast, jfirst, jlast, visit); };

    if (F64 >= 111 && F64 <= 113)
        columns([](int i, int j) {
            if (!wet(i, j)) return;
            const double s = depthSum(i, j);
            if ((F64 == 112 && F162 > 0.25 * s) || (F64 != 112 && s < 0)) drop(i, j);
        });

    if (F380 == 5)
        columns([](int i, int j) {
            if (wet(i, j) && previousBottom(i, j) == 0) clampNewColumnSurface(i, j);
        });
    else if (F380 == 6)
        columns(flattenMostlyDryColumn);
    else if (F380 >= 1 && F380 <= 8)
        columns([](int i, int j) {
            if (wet(i, j) && droppedByF380(i, j)) drop(i, j);
        });

    // Columns mostly of one-level corners at the edge of the wet area.
    if (F159_4 == 5)
        columns([](int i, int j) {
            if (!wet(i, j)) return;
            int low = 0;
            for (Corner p : {NE(i, j), NW(i, j), SE(i, j), SW(i, j)})
                if (lv(p) <= 1) ++low;
            if (low <= 2) return;
            if ((wet(i + 1, j) && lv(NE(i, j)) <= 1 && lv(SE(i, j)) <= 1) ||
                (!wet(i - 1, j) && lv(SW(i, j)) <= 1 && lv(NW(i, j)) <= 1) ||
                (!wet(i, j + 1) && lv(NE(i, j)) <= 1 && lv(NW(i, j)) <= 1) ||
                (!wet(i, j - 1) && lv(SW(i, j)) <= 1 && lv(SE(i, j)) <= 1))
                drop(i, j);
        });

    // Columns hanging on the wet area by one side only.
    if (F159 == 1 && jfirst < jlast)
        for (int pass = 0; pass < 30; ++pass)
            columns([&](int i, int j) {
                if (wet(i, j) && connections(i, j) + refinedRingConnection(ifirst, ilast, jfirst, jlast, i, j) <= 1)
                    drop(i, j);
            });

    // Columns without any connection, until the wet area stops shrinking.
    if ((F159_4 > 4 || F159_4 == 1) && jfirst < jlast && ifirst < ilast) {
        long long previous = 0;
        for (int iteration = 0; iteration < 15; ++iteration) {
            long long sum = 0;
            auto visit = [&](int i, int j) {
                if (!wet(i, j)) return;
                if (connections(i, j) + refinedRingConnection(ifirst, ilast, jfirst, jlast, i, j) == 0) drop(i, j);
                sum += ant[i][j];
            };
            forward(ifirst, ilast, jfirst, jlast, visit);
            backward(ifirst, ilast, jfirst, jlast, visit);
            if (sum == previous) break;
            previous = sum;
        }
    }

    // Shallow edges between wet columns.
    if (F159_2 == 1 || (F159_2 >= 4 && F159_2 <= 8)) {
        forward(ifirst, ilast, jfirst, jlast - 1, [](int i, int j) {
            if (wet(i, j) && wet(i, j + 1))
                edgeRule({i, j}, {i, j + 1}, {i, j}, {i - 1, j}, {i, j - 1}, {i, j + 2});
        });
        forward(ifirst, ilast - 1, jfirst, jlast, [](int i, int j) {
            if (wet(i, j) && wet(i + 1, j))
                edgeRule({i, j}, {i + 1, j}, {i, j}, {i, j - 1}, {i - 1, j}, {i + 2, j});
        });
    }

    if (F159_5 == 1)
        columns([](int i, int j) {
            if (!wet(i, j)) return;
            for (Corner p : {NE(i, j), NW(i, j), SW(i, j), SE(i, j)})
                if (lv(p) > 1) lowerBedTo(p.i, p.j, F94_2);
        });

    if (F391 > 0)
        columns([](int i, int j) {
            if (wet(i, j)) trimLoneDeepCorner(i, j);
        });

    // Only a grid that follows an earlier one knows which columns had cells:
    // on the first generation every neighbour "had none", and the rule
    // emptied every inner column of the channel (a grid with holes that
    // regenerations did not fill again).
    if (F430 > 0 && earlierGridHasCells(ifirst, ilast, jfirst, jlast))
        forward(ifirst + 1, ilast - 1, jfirst + 1, jlast - 1, [](int i, int j) {
            if (wet(i, j) && previousBottom(i + 1, j) == 0 && previousBottom(i - 1, j) == 0 &&
                previousBottom(i, j + 1) == 0 && previousBottom(i, j - 1) == 0)
                drop(i, j);
        });

    if (F529 == 1)
        columns([](int i, int j) {
            if (previousBottom(i, j) == 0 && F162 > 0.25 * depthSum(i, j)) drop(i, j);
        });

    if (F495 == 1)
        columns([](int i, int j) {
            if (wet(i, j) && F495_2 > 0.25 * depthSum(i, j)) drop(i, j);
        });
}
