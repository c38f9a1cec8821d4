// Dredging and feeding: the operations of the case file "bagger" lower the
// bed to target levels or add sediment of a given composition within their
// time windows; every applied operation logs its volume to "bag_res".
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/sediment/layer_transfer.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/bagger_file.h"
#include "engine/setup/checked_file.h"
#include "engine/setup/number_scan.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

int sizes() { return F79_2; }
const GridBlock& block1() { return Blocks[1]; }

// ---------------------------------------------------------------------------
// Applying
// ---------------------------------------------------------------------------

// Dredged thickness per bed column waiting for the fraction update, and what
// the bed-source feeding took from Bsource[s][b] for that update.
std::vector<double> PendingDredge;
std::vector<std::vector<double>> LentSource;

double cornerMean(const double* const* plane, int i, int j) {
    return 0.25 * (plane[i][j] + plane[i - 1][j] + plane[i][j - 1] + plane[i - 1][j - 1]);
}
double columnBed(int i, int j) {
    return 0.25 * (zval[i][j][1] + zval[i - 1][j][1] + zval[i][j - 1][1] + zval[i - 1][j - 1][1]);
}
double columnTarget(int op, int i, int j) { return cornerMean(BaggerTarget[op], i, j); }

int bedOf(int i, int j) {
    if (i < 1 || j < 1 || i > G1 + 1 || j > G1_2 + 1) return 0;
    const int b = pointbed[i][j];
    return b > 0 && b < bedColumnCapacity() ? b : 0;
}

template <class Body>
void forBlockColumns(Body&& body) {
    const GridBlock& b = block1();
    for (int i = b.ifirst; i <= b.ilast; ++i)
        for (int j = b.jfirst; j <= b.jlast; ++j) body(i, j);
}

// Columns of the areas of op; `inner` leaves out each area's first row and
// column (the dredging form).
template <class Body>
void forAreaColumns(int op, bool inner, Body&& body) {
    for (int a = 0; a < BaggerAreaCount[op]; ++a) {
        const BaggerArea& r = BaggerAreas[op][a];
        for (int i = r.i1 + (inner ? 1 : 0); i <= r.i2; ++i)
            for (int j = r.j1 + (inner ? 1 : 0); j <= r.j2; ++j) body(i, j);
    }
}

void appendResult(double volume) {
    // A file that cannot be written is reported and counted as lost output.
    CheckedAppend file("bag_res");
    if (file) std::fprintf(file.get(), "%lf, %lf\n", stimet(), volume);
}

// The share of the window's thickness this call feeds and the share of the
// remaining depth it dredges. The last call inside the window (its end less
// than a step away) takes all of the window that is left, so a window that
// ends on a step time, or is shorter than a step, moves all of it.
struct StepShare {
    double feed;
    double dredge;
};
StepShare stepShare(int op) {
    const double start = BaggerStart[op], end = BaggerEnd[op], now = stimet();
    const double length = end - start;
    if (end - now <= F17) return {(end - std::max(start, now - F17)) / length, 1.0};
    const double elapsed = now - start;
    return {std::min(elapsed, F17) / length, std::min(1.0, elapsed / (length + 1e-20))};
}

// Takes a dredged thickness off the stack of b: in a stack of two layers
// from the inactive layer first, so that the active layer stays; a deeper
// stack loses its top.
void takeOffStack(int b, double thickness) {
    if (!BSedDistrib || !BlayerTop || !(thickness > 0.0)) return;
    const int top = BlayerTop[b];
    if (top <= 1) {
        double left = thickness;
        for (int L = 0; L <= top && left > 0.0; ++L) {
            double& t = BSedDistrib[L][0][b];
            const double taken = std::min(t, left);
            t -= taken;
            left -= taken;
        }
        return;
    }
    if (!Bbedchange || !Bsolidfraction) return;
    std::vector<double> keep(sizes() + 1), v(sizes() + 1, 0.0);
    for (int s = 1; s <= sizes(); ++s) keep[s] = Bbedchange[s][b];
    takeTopMaterial(b, std::min(thickness, stackThickness(b)), v.data());
    for (int s = 1; s <= sizes(); ++s) Bbedchange[s][b] = keep[s];
}

// The solid fraction of layer L of b as the balance weighs it: the
// multi-layer bed keeps one per layer; the two-layer bed has F 26 (the
// table the bed-change forms above 1 allocate holds nothing for it, and read
// as zero it booked the dredged sand with the active layer's sizes, not the
// inactive layer's it came from: 1.04 kg of one size as the other).
double layerSolidFraction(int L, int b) { return FlagTSC == 3 && Bsolidfraction ? Bsolidfraction[L][b] : F26; }

// Grains of size s in the layer stack of b (m3 of solids per m2).
double stackSolids(int b, int s) {
    if (!BSedDistrib || !BlayerTop) return 0.0;
    double sum = 0.0;
    for (int L = 0; L <= BlayerTop[b]; ++L)
        sum += BSedDistrib[L][0][b] * BSedDistrib[L][s][b] * layerSolidFraction(L, b);
    return sum;
}

// The sediment the stack of b holds (m of bed): the two layers of the
// two-layer bed, every layer of the multi-layer one.
double heldThickness(int b) {
    if (!BSedDistrib || !BlayerTop) return 0.0;
    double sum = 0.0;
    for (int L = 0; L <= BlayerTop[b]; ++L) sum += std::max(BSedDistrib[L][0][b], 0.0);
    return sum;
}

// The dredged mass leaves the case: the balance books it as an outflow of
// its own and as a change of the bed, which the fraction update has not
// seen. Its sizes are those the stack gave up; a stack that gave nothing
// (already empty) is taken to have given its active layer's mixture.
void bookDredged(int b, double depth, const std::vector<double>& before) {
    const int n = sizes();
    double taken = 0.0;
    std::vector<double> share(n + 1, 0.0);
    for (int s = 1; s <= n; ++s) {
        share[s] = std::max(before[s] - stackSolids(b, s), 0.0);
        taken += share[s];
    }
    for (int s = 1; s <= n; ++s) {
        const double mixture = BSedDistrib ? BSedDistrib[1][s][b] : (s == 1 ? 1.0 : 0.0);
        const double f = taken > 1e-300 ? share[s] / taken : mixture;
        const double volume = f * depth * Barea[b];  // m3 of bed
        const double mass = volume * F26 * 1000.0 * F11;
        SizeDredged[s] += mass;
        SizeOutflow[s] += mass;
        OutflowMass += mass;
        SizeBedChange[s] -= volume * F26 * 1000.0;
    }
}

void dredgeNow(int b, double d) {
    Bedmove[b] += d;
    std::vector<double> before(sizes() + 1, 0.0);
    for (int s = 1; s <= sizes(); ++s) before[s] = stackSolids(b, s);
    takeOffStack(b, -d);
    bookDredged(b, -d, before);
}

// --- Dredging to the points' own targets (F 255 3 and 4) --------------------

// These two forms move the grid points from column values: F 255 3 by the
// mean change of a point's columns, F 255 4 toward the column stacks. A pit
// dredged by lowering its columns' means then ended where those rules put
// the points, not at its level: a wall point took its one column's whole
// change and a shared point half, and the two-size pit ended at 9.925 m
// (F 255 3) and 9.870 m (F 255 4) against its 9.95 m. Here every point of
// the pit goes to its own target (never below the non-erodible level), and
// every column with a corner that moved gives the sand of its corner-mean
// change, beside the pit too. The stacks lose what the grid's columns lose,
// so the bed change that follows has nothing of the dredging left to move.
bool dredgeByPoints() { return F255 == 3 || F255 == 4; }

// Point depths waiting to be dredged, one per grid point (i, j).
std::vector<double> PendingPointDredge;

std::size_t pointSlot(int i, int j) { return static_cast<std::size_t>(i) * (G1_2 + 2) + static_cast<std::size_t>(j); }
bool pointInGrid(int i, int j) { return i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

// The bed column (i, j) of the first block (0: outside it or none).
int blockColumnBed(int i, int j) {
    const GridBlock& g = block1();
    if (i < g.ifirst || i > g.ilast || j < g.jfirst || j > g.jlast) return 0;
    return bedOf(i, j);
}

template <class Body>
void forColumnsAroundPoint(int i, int j, Body&& body) {
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj)
            if (const int b = blockColumnBed(ci, cj)) body(ci, cj, b);
}

// The corner-mean change of column (ci, cj) by the point depths.
double columnDrop(const std::vector<double>& depth, int ci, int cj) {
    return 0.25 * (depth[pointSlot(ci, cj)] + depth[pointSlot(ci - 1, cj)] + depth[pointSlot(ci - 1, cj - 1)] +
                   depth[pointSlot(ci, cj - 1)]);
}

// The columns a set of point depths reaches, each once, in grid order.
std::vector<std::pair<int, int>> touchedColumns(const std::vector<double>& depth) {
    std::vector<std::pair<int, int>> columns;
    const GridBlock& g = block1();
    for (int ci = g.ifirst; ci <= g.ilast; ++ci)
        for (int cj = g.jfirst; cj <= g.jlast; ++cj)
            if (blockColumnBed(ci, cj) && columnDrop(depth, ci, cj) < 0.0) columns.emplace_back(ci, cj);
    return columns;
}

// Lowers the points by their depths and takes each touched column's
// corner-mean change off its stack, booked by the sizes it gave. A column
// whose stack holds less than its change first has its corners' depths cut
// to what it holds. Returns the volume dredged (negative).
double dredgePoints(std::vector<double>& depth) {
    for (const auto& [ci, cj] : touchedColumns(depth)) {
        const double drop = -columnDrop(depth, ci, cj);
        const double held = heldThickness(blockColumnBed(ci, cj));
        if (drop <= held) continue;
        const double keep = held / drop;
        for (const auto& p : {std::pair{ci, cj}, std::pair{ci - 1, cj}, std::pair{ci - 1, cj - 1}, std::pair{ci, cj - 1}})
            depth[pointSlot(p.first, p.second)] *= keep;
    }
    double volume = 0.0;
    for (const auto& [ci, cj] : touchedColumns(depth)) {
        const int b = blockColumnBed(ci, cj);
        const double drop = -columnDrop(depth, ci, cj);
        std::vector<double> before(sizes() + 1, 0.0);
        for (int s = 1; s <= sizes(); ++s) before[s] = stackSolids(b, s);
        const double held = stackThickness(b);
        takeOffStack(b, drop);
        bookDredged(b, drop, before);
        // The grid goes down with its stack here; the rebuild of form 4
        // would move it by the stack's change again.
        if (F255 == 4) stackLoweredWithItsGrid(b, stackThickness(b) - held);
        volume -= drop * Barea[b];
    }
    for (int i = 0; i <= G1 + 1; ++i)
        for (int j = 0; j <= G1_2 + 1; ++j) {
            const double d = depth[pointSlot(i, j)];
            if (d >= 0.0) continue;
            zval[i][j][1] += d;
            koominLevel[1][i][j] += d;
        }
    return volume;
}

// The depth each point of op's areas is to go down in this call: to its
// target, or to the non-erodible level where that is higher, a share of the
// way as the time window says. A point of two areas goes to the lower.
std::vector<double> pointDepths(int op, double weight) {
    std::vector<double> depth(static_cast<std::size_t>(G1 + 2) * (G1_2 + 2), 0.0);
    for (int a = 0; a < BaggerAreaCount[op]; ++a) {
        const BaggerArea& r = BaggerAreas[op][a];
        for (int i = r.i1; i <= r.i2; ++i)
            for (int j = r.j1; j <= r.j2; ++j) {
                if (!pointInGrid(i, j) || !pointInGrid(i + 1, j + 1) || !pointInGrid(i - 1, j - 1)) continue;
                bool columns = false;
                forColumnsAroundPoint(i, j, [&](int, int, int) { columns = true; });
                if (!columns) continue;
                const double floor = std::max(BaggerTarget[op][i][j], koominLevel[3][i][j]);
                const double d = std::min(0.0, floor - zval[i][j][1]) * weight;
                double& slot = depth[pointSlot(i, j)];
                slot = std::min(slot, d);
            }
    }
    return depth;
}

void dredge(int op, double weight) {
    if (dredgeByPoints()) {
        std::vector<double> depth = pointDepths(op, weight);
        if (F386 != 1) {
            // Dredging waits for the fraction update (finishDredging); the
            // volume is what the points' columns will give.
            if (PendingPointDredge.size() != depth.size()) PendingPointDredge.assign(depth.size(), 0.0);
            double volume = 0.0;
            for (std::size_t k = 0; k < depth.size(); ++k) PendingPointDredge[k] += depth[k];
            for (const auto& [ci, cj] : touchedColumns(depth))
                volume += columnDrop(depth, ci, cj) * Barea[blockColumnBed(ci, cj)];
            appendResult(volume);
            return;
        }
        appendResult(dredgePoints(depth));
        return;
    }
    double volume = 0.0;
    const bool deferred = F386 != 1;
    forAreaColumns(op, true, [&](int i, int j) {
        const int b = bedOf(i, j);
        if (b == 0) return;
        // A pit stops at the non-erodible level, and only the sediment the
        // stack holds is dredged: dredged below the fixed level, the pit was
        // dredged again every step (180 kg against 117 kg) from a stack of
        // 3 cm, and the sand that was not there was booked as dredged.
        const double floor = std::max(columnTarget(op, i, j), cornerMean(koominLevel[3], i, j));
        double d = floor - columnBed(i, j);
        if (d >= 0.0) return;
        d = std::max(d, -heldThickness(b) / std::max(weight, 1e-20));
        if (deferred) {
            if (PendingDredge.size() < static_cast<std::size_t>(bedColumnCapacity()))
                PendingDredge.assign(bedColumnCapacity(), 0.0);
            PendingDredge[b] += d * weight;
        } else {
            dredgeNow(b, d * weight);
        }
        volume += d * weight * Barea[b];
    });
    appendResult(volume);
}

// The fed mass enters the case: an inflow in the table and the headline.
// Where it is laid straight on the bed, and not through the bed source that
// the fraction update books, the bed change books it too.
enum class FedBed { Booked, ToBook };

void bookInflow(int op, int b, double thickness, FedBed bed = FedBed::Booked) {
    for (int s = 1; s <= sizes(); ++s) {
        const double volume = BaggerFractions[op][s] * thickness * Barea[b];
        const double mass = volume * F11 * 1000.0 * F26;
        SizeInflow[s] += mass;
        SizeFed[s] += mass;
        InflowMass += mass;
        if (bed == FedBed::ToBook) SizeBedChange[s] += volume * 1000.0 * F26;
    }
}

// The fed thickness enters the top layer, whose material of the same
// thickness goes down into the layer below; a single layer takes it in.
void mixIntoStack(int op, int b, double delta, int i, int j, bool pointFeed) {
    if (!BSedDistrib || !BlayerTop) return;
    const int n = sizes(), L = BlayerTop[b];
    const double* F = BaggerFractions[op];
    double& thetaL = BSedDistrib[L][0][b];
    if (L == 0) {
        for (int s = 1; s <= n; ++s)
            BSedDistrib[0][s][b] = (F[s] * delta + BSedDistrib[0][s][b] * thetaL) / (thetaL + delta);
        thetaL += delta;
    } else {
        double& thetaBelow = BSedDistrib[L - 1][0][b];
        for (int s = 1; s <= n; ++s) {
            double& fL = BSedDistrib[L][s][b];
            double& fBelow = BSedDistrib[L - 1][s][b];
            if (delta < thetaL) {
                fBelow = (fL * delta + fBelow * thetaBelow) / (thetaBelow + delta);
                fL = (F[s] * delta + (thetaL - delta) * fL) / thetaL;
            } else {
                fBelow = (fL * thetaL + fBelow * thetaBelow + F[s] * (delta - thetaL)) / (thetaBelow + delta);
                fL = F[s];
            }
        }
        thetaBelow += delta;
    }
    double sum = 0.0;
    for (int s = 1; s <= n; ++s) sum += BSedDistrib[L][s][b];
    if (sum >= 0.99 && sum <= 1.01) return;
    if (!pointFeed)
        zlog("Error in bagger algorithm: sum = %lf for i=%d, j=%d\n", sum, i, j);
    else if (BSedDistrib[L][0][b] > 1e-7)
        zlog("Error in bagger algorithm: sum = %lf for i=%d, j=%d, TopLayer = %lf m\n", sum, i, j,
             BSedDistrib[L][0][b]);
}

// Feeding with layer mixing (F 386 1).
void feedIntoLayers(int op, double share) {
    double volume = 0.0;
    const bool points = BaggerKind[op] == BaggerFeedPoints;
    auto feed = [&](int i, int j) {
        const int b = bedOf(i, j);
        if (b == 0) return;
        double delta;
        if (points) {
            const double target = columnTarget(op, i, j);
            delta = share * (target >= 0.05 ? target : 0.0);
        } else {
            delta = BaggerThickness[op] * share;
        }
        Bedmove[b] += delta;
        volume += delta * Barea[b];
        if (delta > 0.0) {
            mixIntoStack(op, b, delta, i, j, points);
            bookInflow(op, b, delta, FedBed::ToBook);
        }
    };
    if (points)
        forBlockColumns(feed);
    else
        forAreaColumns(op, false, feed);
    appendResult(volume);
}

// The level above the reference plane that a level-limited feed (F 386 3)
// does not fill beyond.
double aboveReference(int i, int j) { return columnBed(i, j) - cornerMean(koominLevel[0], i, j); }

// Feeding as a bed source for the two-layer update (F 37 2).
void feedAsBedSource(int op, double share) {
    const double start = BaggerStart[op], length = BaggerEnd[op] - start;
    double volume = 0.0;
    if (LentSource.size() != static_cast<std::size_t>(sizes() + 1))
        LentSource.assign(sizes() + 1, std::vector<double>());
    for (auto& row : LentSource)
        if (row.size() < static_cast<std::size_t>(bedColumnCapacity())) row.assign(bedColumnCapacity(), 0.0);
    forBlockColumns([&](int i, int j) {
        const int b = bedOf(i, j);
        if (b == 0) return;
        double delta = columnTarget(op, i, j);
        if (F386 == 3 && (delta * (stimet() - start) / length < aboveReference(i, j) || delta <= 0.0)) delta = 0.0;
        for (int s = 1; s <= sizes(); ++s) {
            const double source = BaggerFractions[op][s] * delta * share * Barea[b] * F26 * 1000.0 / F17;
            Bsource[s][b] -= source;
            LentSource[s][b] += source;
        }
        bookInflow(op, b, delta * share);
        Bedmove[b] += delta * share;
        volume += delta * Barea[b] * share;
    });
    appendResult(volume);
}

// Feeding into the per-size bed change of the multi-layer update (F 37 3).
void feedIntoBedChange(int op, double share) {
    const double start = BaggerStart[op], length = BaggerEnd[op] - start;
    double volume = 0.0;
    auto feed = [&](int b, double delta) {
        for (int s = 1; s <= sizes(); ++s) Bbedchange[s][b] += BaggerFractions[op][s] * delta * share;
        bookInflow(op, b, delta * share);
        Bedmove[b] += delta * share;
        volume += delta * Barea[b] * share;
    };
    if (BaggerKind[op] == BaggerFeedThickness) {
        if (F386 != 2) return;
        forAreaColumns(op, false, [&](int i, int j) {
            if (const int b = bedOf(i, j)) feed(b, BaggerThickness[op]);
        });
    } else if (F386 == 2) {
        forBlockColumns([&](int i, int j) {
            const int b = bedOf(i, j);
            if (b == 0) return;
            const double target = columnTarget(op, i, j);
            feed(b, target >= 0.05 ? target : 0.0);
        });
    } else {
        const double elapsed = stimet() - start;
        const double e = elapsed > F17 ? elapsed / length : 0.0;
        forBlockColumns([&](int i, int j) {
            const int b = bedOf(i, j);
            if (b == 0) return;
            double delta = columnTarget(op, i, j);
            if (delta * e < aboveReference(i, j))
                delta = 0.0;
            else if (delta < 0.01)
                delta = 0.0;
            feed(b, delta);
        });
    }
    appendResult(volume);
}

int topCell(int i, int j) {
    int c = static_cast<int>(zval[i][j][0]);
    for (int steps = 0; c > 0 && c <= NoCells && steps <= NoCells; ++steps) {
        const int above = Ccellt ? Ccellt[c] : 0;
        if (above <= 0 || above > NoCells) return c;
        c = above;
    }
    return 0;
}

// Feeding into the water above the column (F 386 4).
void feedIntoWater(int op, double share) {
    double volume = 0.0;
    // One size with the two-layer update keeps its source in Csource alone.
    const bool single = sizes() == 1 && FlagTSC <= 2;
    forBlockColumns([&](int i, int j) {
        const int b = bedOf(i, j), t = topCell(i, j);
        if (b == 0 || t == 0) return;
        const double target = columnTarget(op, i, j);
        const double delta = target >= 0.05 ? target : 0.0;
        for (int s = 1; s <= sizes(); ++s) {
            const double source = BaggerFractions[op][s] * delta * share * Barea[b] * F26 * 1000.0 / F17;
            if (single || !Csourcem)
                Csource[t] += source;
            else
                Csourcem[s][t] += source;
        }
        bookInflow(op, b, delta * share);
        Bedmove[b] += delta * share;
        volume += delta * Barea[b] * share;
    });
    appendResult(volume);
}

void applyOperation(int op) {
    const double now = stimet();
    if (!(BaggerStart[op] < now && now < BaggerEnd[op])) return;
    const StepShare share = stepShare(op);
    const int kind = BaggerKind[op];
    if (kind == BaggerDredging) {
        dredge(op, share.dredge);
        return;
    }
    if (!feedIsApplied(kind)) return;
    if (F386 == 1)
        feedIntoLayers(op, share.feed);
    else if (FlagTSC == 2 && F386 != 4)
        feedAsBedSource(op, share.feed);
    else if (FlagTSC == 3 && F386 != 4)
        feedIntoBedChange(op, share.feed);
    else
        feedIntoWater(op, share.feed);
}

}  // namespace

bool feedIsApplied(int kind) {
    const bool points = kind == BaggerFeedPoints, thickness = kind == BaggerFeedThickness;
    if (F386 == 1) return points || thickness;
    if (F386 == 2 || F386 == 3) {
        if (FlagTSC == 2) return points;
        if (FlagTSC == 3) return points || (thickness && F386 == 2);
        return false;
    }
    return F386 == 4 && FlagTSC > 0 && points;
}

void dredgeAndFeed() {
    if (!BaggerTarget || !BaggerThickness || !BaggerFractions) {
        zlogOnce("bagger tables", "Dredging and feeding (F 386) has no operation tables in this run: nothing is moved\n");
        return;
    }
    if (BaggerCount == -1) readBaggerOperations();
    for (int op = 0; op <= BaggerCount; ++op) applyOperation(op);
}

void finishDredging() {
    if (!PendingPointDredge.empty()) {
        if (PendingPointDredge.size() == static_cast<std::size_t>(G1 + 2) * (G1_2 + 2)) dredgePoints(PendingPointDredge);
        PendingPointDredge.clear();
    }
    if (!PendingDredge.empty()) {
        for (std::size_t b = 1; b < PendingDredge.size(); ++b)
            if (PendingDredge[b] != 0.0) dredgeNow(static_cast<int>(b), PendingDredge[b]);
        PendingDredge.clear();
    }
    // The two-layer update has taken the feed from the lowered bed source;
    // the next step's pick-up starts from what the water gave.
    if (!LentSource.empty() && Bsource) {
        for (int s = 1; s < static_cast<int>(LentSource.size()); ++s)
            for (std::size_t b = 1; b < LentSource[s].size(); ++b) Bsource[s][b] += LentSource[s][b];
    }
    LentSource.clear();
}

void resetDredgingState() {
    PendingDredge.clear();
    PendingPointDredge.clear();
    LentSource.clear();
}
