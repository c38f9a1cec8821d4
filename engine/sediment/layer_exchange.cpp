// Bed material passed between neighbouring columns along j after the grain
// fractions of a step are known, so that the bed does not build steep steps:
// by the level difference and the difference of the bed changes (F 553), or
// by the bed slope with one of the transport laws of F 78 101 to 104.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>

#include "engine/sediment/bed_layers.h"
#include "engine/sediment/layer_transfer.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/sediment_loop_helpers.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/structured_grid.h"

namespace {

using sediment_loop::bedLevelMean;

// body(i, j) for every pair of columns (i, j-1), (i, j) of a block.
template <class Body>
void forPairs(const GridBlock& block, Body&& body) {
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst + 1; j <= block.jlast; ++j) body(i, j);
}

bool validColumn(int b) { return b > 0 && b <= NoBedCells; }

double columnCentreX(int i, int j) { return 0.25 * (xval[i][j] + xval[i - 1][j] + xval[i - 1][j - 1] + xval[i][j - 1]); }
double columnCentreY(int i, int j) { return 0.25 * (yval[i][j] + yval[i - 1][j] + yval[i - 1][j - 1] + yval[i][j - 1]); }

// The pair of columns (i, j-1) = a and (i, j) = c.
struct ColumnPair {
    int i = 0, j = 0;
    int a = 0, c = 0;   // their bed columns
    double d = 0.0;     // mean bed level of c minus that of a
    double slope = 0.0; // d over the distance of the column centres; positive when c is higher
};

// False when the pair has no bed columns or its columns share a centre.
bool makePair(int i, int j, ColumnPair& p) {
    p.i = i;
    p.j = j;
    p.a = pointbed[i][j - 1];
    p.c = pointbed[i][j];
    if (!validColumn(p.a) || !validColumn(p.c)) return false;
    p.d = bedLevelMean(i, j) - bedLevelMean(i, j - 1);
    const double distance = std::hypot(columnCentreX(i, j) - columnCentreX(i, j - 1),
                                       columnCentreY(i, j) - columnCentreY(i, j - 1));
    if (!(distance > 0.0)) return false;
    p.slope = p.d / distance;
    return true;
}

// The shear factor of the source column s: sqrt(0.06 + 0.4 theta^2) with the
// Shields number theta of its bottom cell. A column whose median diameter is
// not known yet would give an infinite Shields number: 0 then, and the pair
// exchanges nothing.
double shearFactor(int s) {
    if (!(Bd50[s] > 0.0)) return 0.0;
    const double theta = 300.0 * Ckinen[Bcell[s]] / (9810.0 * Bd50[s]);
    return std::sqrt(0.06 + 0.4 * theta * theta);
}

double speed(int c) { return std::hypot(Cxvel[c], Cyvel[c]); }

// --- The two-layer model: layer 1 active, layer 0 beneath it -----------------

double& activeThickness(int b) { return BSedDistrib[1][0][b]; }
double& inactiveThickness(int b) { return BSedDistrib[0][0][b]; }
double& activeFraction(int b, int k) { return BSedDistrib[1][k][b]; }
double& inactiveFraction(int b, int k) { return BSedDistrib[0][k][b]; }

double columnArea(int b) { return ColumnArea[Bkooi[b]][Bkooj[b]]; }

// Moves thickness T of the active layer of s onto t. The source's active
// layer is refilled from its inactive layer; what arrives at t is scaled by
// the ratio of the plan areas. The arriving material is mixed with t's active
// layer first; what does not fit under the nominal thickness goes into t's
// inactive layer with the composition of that mixture, so every size keeps
// its volume (an active layer already thicker than the nominal thickness
// passes its excess down with it).
void twoLayerTransfer(int s, int t, double T, double nominal) {
    const double areaS = columnArea(s), areaT = columnArea(t);
    if (!(T > 0.0) || !(areaS > 0.0) || !(areaT > 0.0)) return;
    const int n = F79_2;
    inactiveThickness(s) = std::max(inactiveThickness(s), 0.0);
    inactiveThickness(t) = std::max(inactiveThickness(t), 0.0);

    double moved[SizeSlots];
    const double hA = activeThickness(s);
    const double R = std::min(T, inactiveThickness(s));
    for (int k = 1; k <= n; ++k) {
        moved[k] = activeFraction(s, k);
        activeFraction(s, k) = (activeFraction(s, k) * (hA - T) + inactiveFraction(s, k) * R) / (hA - T + R + 1e-20);
    }
    inactiveThickness(s) -= R;
    activeThickness(s) -= T - R;
    Bedmove[s] -= T;

    const double arriving = T * areaS / areaT;
    const double hAt = activeThickness(t), hIt = inactiveThickness(t);
    const double P = std::min(arriving, nominal - hAt);
    const double Q = arriving - P;
    for (int k = 1; k <= n; ++k) {
        const double mixed = (activeFraction(t, k) * hAt + moved[k] * arriving) / (hAt + arriving + 1e-20);
        inactiveFraction(t, k) = (inactiveFraction(t, k) * hIt + mixed * Q) / (hIt + Q + 1e-20);
        activeFraction(t, k) = mixed;
    }
    inactiveThickness(t) += Q;
    activeThickness(t) += P;
    Bedmove[t] += arriving;
}

// The source and destination of a pair: c when it lies higher, else a.
bool orient(const ColumnPair& p, int& source, int& destination) {
    if (p.slope > 0.0) {
        source = p.c;
        destination = p.a;
    } else if (p.slope < 0.0) {
        source = p.a;
        destination = p.c;
    } else {
        return false;
    }
    return true;
}

// One pair by law 101, 102 or 104.
void slopeLawPair(const ColumnPair& p, double nominal) {
    int src = 0, dst = 0;
    if (!orient(p, src, dst)) return;
    const double g = shearFactor(src);
    if (!(g > 0.0)) return;
    const double factor = std::fabs(p.slope) * F78_2 / g;
    double T = 0.0;
    if (F78 == 101) {
        if (!(Bedmove[src] > 0.0)) return;
        T = std::min(Bedmove[src] * factor, 0.5 * activeThickness(src));
    } else if (F78 == 102) {
        if (!(Bedmove[src] - Bedmove[dst] > 0.0)) return;
        T = std::min((Bedmove[src] - Bedmove[dst]) * factor, 0.999 * activeThickness(src));
    } else {
        // The flow values of the lowest cell of column (i, j), whichever
        // column gives.
        const int e = storedCellIndex(zval[p.i][p.j][0]);
        if (e <= 0) return;
        T = std::min(Cconc[0][e] * Ckdist[e] * speed(e) * F17 * factor, 0.5 * activeThickness(src));
    }
    twoLayerTransfer(src, dst, T, nominal);
}

void twoLayerSlopeChange() {
    if (F78 == 103) {
        forLateralBlocks([](const GridBlock& block) {
            for (int i = block.ifirst; i <= block.ilast; ++i) {
                for (int j = block.jfirst + 1; j <= block.jlast; ++j) layerSlopePair(i, j);
                for (int j = block.jlast; j >= block.jfirst + 1; --j) layerSlopePair(i, j);
            }
        });
        return;
    }
    if (F78 != 101 && F78 != 102 && F78 != 104) return;
    if (F78 == 104) {
        const int n = F79_2;
        for (int c = 1; c <= NoCells; ++c) {
            double sum = 0.0;
            for (int k = 1; k <= n; ++k) sum += Cconc[k][c];
            Cconc[0][c] = sum;
        }
    }
    const double nominal = nominalActiveLayerThickness();
    forLateralBlocks([&](const GridBlock& block) {
        forPairs(block, [&](int i, int j) {
            ColumnPair p;
            if (makePair(i, j, p)) slopeLawPair(p, nominal);
        });
    });
}

// The multi-layer model, law 101 only.
void multiLayerSlopeChange() {
    if (F78 != 101) return;
    forLateralBlocks([](const GridBlock& block) {
        forPairs(block, [](int i, int j) {
            ColumnPair p;
            if (!makePair(i, j, p)) return;
            int src = 0, dst = 0;
            if (!orient(p, src, dst) || !(Bedmove[src] > 0.0)) return;
            const double g = shearFactor(src);
            if (!(g > 0.0)) return;
            const double T = std::min(std::fabs(p.slope) * Bedmove[src] * F78_2 / g, stackThickness(src));
            moveTopMaterial(src, dst, T);
        });
    });
}

bool multiLayerArrays() { return Bbedchange && Bsolidfraction; }

}  // namespace

bool lateralExchangeBlock(const GridBlock& block) {
    return block.auxKind == 0 && block.noColumns == 0 && block.sedimentActive == 1;
}

double stackThickness(int b) {
    double t = 0.0;
    for (int L = 0; L <= BlayerTop[b]; ++L) t += BSedDistrib[L][0][b];
    return t;
}

double stackLevel(int i, int j) {
    return sediment_loop::cornerMean(koominLevel[3], i, j) + stackThickness(pointbed[i][j]);
}

bool takeTopMaterial(int from, double thickness, double* v) {
    const double topSolid = Bsolidfraction[BlayerTop[from]][from];
    if (!(thickness > 0.0) || !(topSolid > 0.0) || !(F26 > 0.0)) return false;
    // The grains themselves are measured, so that layers of another solid
    // fraction than the deposit's lose and give the same mass; the stack
    // turns an eroded thickness into grains with its top layer's fraction.
    sizeVolumesToDepthSolid(from, v, -thickness);
    for (int s = 1; s <= F79_2; ++s) Bbedchange[s][from] = -v[s] / topSolid;
    ChangeLayers(from, -thickness);
    return true;
}

double depositMaterial(int to, const double* v, double scale) {
    double laid = 0.0;
    for (int s = 1; s <= F79_2; ++s) {
        Bbedchange[s][to] = v[s] * scale / F26;
        laid += Bbedchange[s][to];
    }
    ChangeLayers(to, laid);
    return laid;
}

double moveTopMaterial(int from, int to, double thickness) {
    if (!(Barea[from] > 0.0) || !(Barea[to] > 0.0)) return 0.0;
    double v[SizeSlots];
    if (!takeTopMaterial(from, thickness, v)) return 0.0;
    return depositMaterial(to, v, Barea[from] / Barea[to]);
}

void layerExchange() {
    if (F134 <= 2 || F553 != 1 || !multiLayerArrays()) return;
    forLateralBlocks([](const GridBlock& block) {
        forPairs(block, [](int i, int j) {
            ColumnPair p;
            if (!makePair(i, j, p)) return;
            const int a = p.a, c = p.c;
            if (p.d > 0.0 && Bedmove[c] > Bedmove[a]) {
                moveTopMaterial(c, a, std::min({p.d, (Bedmove[c] - Bedmove[a]) * F553_2, stackThickness(c)}));
            } else if (p.d < 0.0 && Bedmove[a] > Bedmove[c]) {
                moveTopMaterial(a, c, std::min({-p.d, (Bedmove[a] - Bedmove[c]) * F553_2, stackThickness(a)}));
            }
        });
    });
}

void layerSlopeChange() {
    if (F78 < 101 || F78 > 199) return;
    if (F134 > 2) {
        if (multiLayerArrays()) multiLayerSlopeChange();
    } else {
        twoLayerSlopeChange();
    }
}

void layerSlopePair(int i, int j) {
    ColumnPair p;
    if (!makePair(i, j, p)) return;
    int src = 0, dst = 0;
    if (!orient(p, src, dst) || !(activeThickness(src) > 0.0)) return;
    const double g = shearFactor(src);
    const int e = Bcell[src];
    if (!(g > 0.0) || e <= 0 || !(F26 > 0.0)) return;
    const double bottom = Farea[Csurfb[e]];
    if (!(bottom > 0.0)) return;
    double concentration = 0.0;
    for (int k = 1; k <= F79_2; ++k) concentration += Cconc[k][e];
    const double T = 2.0 * Ckdist[e] / std::sqrt(bottom) * speed(e) * concentration * (F17 / F26) *
                     std::fabs(p.slope) * F78_2 / g;
    const double nominal = F106 > 0.0 ? F106 : S_3[1];
    twoLayerTransfer(src, dst, std::min(T, 0.2 * activeThickness(src)), nominal);
}
