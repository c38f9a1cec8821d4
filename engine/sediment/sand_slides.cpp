// Sand slides: bed slopes steeper than the angle of repose of the bed
// material are brought back to it. The code of F 56 (or F 270) chooses how:
// the bed plane of a column is tilted back (200, 201, 207), material moves
// between neighbouring columns' layer stacks (202 to 204) or pending changes
// (205, 206), or pairs of neighbouring grid points are relaxed (any other
// positive code, repeated that many times).
//
// Every move keeps the sediment: what leaves one column or point arrives at
// its neighbour, scaled by the two plan areas, so that the volume over the
// bed stays the same.
#include "engine/sediment/sand_slides.h"

#include "engine/setup/checked_int.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/sediment/bed_change.h"
#include "engine/sediment/bed_layers.h"
#include "engine/sediment/sediment.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

double SlideMaterial[SizeSlots];

namespace {

constexpr int PlaneNonErodible = 3;

int sizeCount() { return F79_2; }

bool slideBlock(const GridBlock& block) {
    return block.auxKind == 0 && block.noColumns == 0 && block.sedimentActive == 1;
}

template <class Body>
void forSlideBlocks(Body&& body) {
    for (int n = 1; n <= NoBlocks; ++n)
        if (slideBlock(Blocks[n])) body(Blocks[n]);
}

// The bottom cell of column (i, j), 0 when the column has no cells.
int bottomCell(int i, int j) { return storedCellIndex(zval[i][j][0]); }

double bedLevel(int i, int j) { return zval[i][j][1]; }
double nonErodible(int i, int j) { return koominLevel[PlaneNonErodible][i][j]; }
double erodibleDepth(int i, int j) { return std::max(bedLevel(i, j) - nonErodible(i, j), 0.0); }

// Plan area of a bed column; 0 for "no column".
double bedArea(int b) { return b > 0 ? Barea[b] : 0.0; }
int bedOf(int cell) { return cell > 0 ? Cbedcell[cell] : 0; }

double& layerThickness(int L, int b) { return BSedDistrib[L][0][b]; }
double& layerFraction(int L, int s, int b) { return BSedDistrib[L][s][b]; }

// ---- Plane rotation (200, 201, 207) --------------------------------------------

// The plan area a grid point stands for in the bed volume: a quarter of each
// column around it (a point on a wall has two columns, a corner one).
double pointPlanArea(int i, int j) {
    double area = 0.0;
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj) area += 0.25 * ColumnArea[ci][cj];
    return area;
}

// Corners of column (i, j) in the order the rotation visits them.
constexpr int RotationCornerI[4] = {0, -1, -1, 0};
constexpr int RotationCornerJ[4] = {0, 0, -1, -1};

double reposeTangent(int code, int c, int b) {
    if (code == 201) {
        const int f = Csurfb[c];
        const double w = (cosAngle2D(FnormX[f], FnormY[f], Cxvel[c], Cyvel[c]) + 1.0) * 0.5;
        return (1.0 - w) * F270_2 + w * F56_2;
    }
    if (F274 > 1 && BedAngleTan && b > 0) return BedAngleTan[b];
    return F56_2;
}

void rotateColumn(int code, int i, int j) {
    const int c = bottomCell(i, j);
    if (c <= 0) return;
    const double t = reposeTangent(code, c, Cbedcell[c]);
    const double cosPhi = std::cos(std::atan(t));

    const double Ux = xval[i][j] - xval[i - 1][j - 1], Uy = yval[i][j] - yval[i - 1][j - 1];
    const double Uz = bedLevel(i, j) - bedLevel(i - 1, j - 1);
    const double Vx = xval[i][j - 1] - xval[i - 1][j], Vy = yval[i][j - 1] - yval[i - 1][j];
    const double Vz = bedLevel(i, j - 1) - bedLevel(i - 1, j);
    const double Nx = Vy * Uz - Vz * Uy, Ny = Vz * Ux - Vx * Uz, Nz = Vx * Uy - Vy * Ux;
    const double length = std::sqrt(Nx * Nx + Ny * Ny + Nz * Nz);
    const double cosTheta = Nz / (length + 1e-20);
    if (!(cosTheta < cosPhi)) return;
    const double theta = std::acos(std::clamp(cosTheta, -1.0, 1.0));
    const double phi = std::acos(cosPhi);

    double h = 1e300;
    for (int k = 0; k < 4; ++k) {
        const int pi = i + RotationCornerI[k], pj = j + RotationCornerJ[k];
        h = std::min(h, bedLevel(pi, pj) - nonErodible(pi, pj));
    }
    const double g = code == 207 ? std::sin(theta - phi) : std::tan(theta - phi);
    if (!(2.0 * std::sqrt(length) * g < h)) return;

    // The new plane keeps the direction of steepest descent and has the slope
    // of the angle of repose.
    const double r = std::sqrt((1.0 - cosPhi * cosPhi) / (1.0 - cosTheta * cosTheta));
    const double nx = r * Nx / (length + 1e-20), ny = r * Ny / (length + 1e-20);
    const double nz = code == 207 ? cosPhi : std::sqrt(std::max(1.0 - nx * nx - ny * ny, 0.0));
    if (!(nz > 0.0)) return;

    double xc = 0.0, yc = 0.0, zc = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int pi = i + RotationCornerI[k], pj = j + RotationCornerJ[k];
        xc += 0.25 * xval[pi][pj];
        yc += 0.25 * yval[pi][pj];
        zc += 0.25 * bedLevel(pi, pj);
    }
    const double D = nx * xc + ny * yc + nz * zc;
    // The new plane, no corner below the non-erodible level; the volume the
    // tilt moved is counted by the plan area each corner stands for.
    double weight[4], dz[4];
    double weights = 0.0;
    for (int k = 0; k < 4; ++k) {
        const int pi = i + RotationCornerI[k], pj = j + RotationCornerJ[k];
        const double z = std::max((D - nx * xval[pi][pj] - ny * yval[pi][pj]) / nz, nonErodible(pi, pj));
        weight[k] = pointPlanArea(pi, pj);
        weights += weight[k];
        dz[k] = z - bedLevel(pi, pj);
        addToBedPoint(pi, pj, dz[k]);
    }
    if (!(weights > 0.0)) {
        for (double& w : weight) w = 1.0;
        weights = 4.0;
    }
    double created = 0.0;
    for (int k = 0; k < 4; ++k) created += weight[k] * dz[k];
    // The tilt keeps the sand: every corner moves by one height that gives
    // back the volume the tilt created, none below the non-erodible level.
    // A corner beside a wall stands for half the area of one inside, so
    // keeping the column's mean level instead made sand at the walls.
    bool movable[4] = {true, true, true, true};
    double rest = -created;
    for (int round = 0; round < 4 && std::fabs(rest) > 1e-15 * weights; ++round) {
        double free = 0.0;
        for (int k = 0; k < 4; ++k) free += movable[k] ? weight[k] : 0.0;
        if (!(free > 0.0)) break;
        const double share = rest / free;
        rest = 0.0;
        for (int k = 0; k < 4; ++k) {
            if (!movable[k]) continue;
            const int pi = i + RotationCornerI[k], pj = j + RotationCornerJ[k];
            double move = share;
            const double room = nonErodible(pi, pj) - bedLevel(pi, pj);  // <= 0
            if (move < room) {
                rest += weight[k] * (move - room);
                move = room;
                movable[k] = false;
            }
            addToBedPoint(pi, pj, move);
        }
    }
}

void planeRotation(int code) {
    forSlideBlocks([code](const GridBlock& block) {
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) rotateColumn(code, i, j);
        if (code != 207) return;
        for (int i = block.ilast; i >= block.ifirst; --i)
            for (int j = block.jlast; j >= block.jfirst; --j) rotateColumn(code, i, j);
    });
}

// ---- Exchanges between neighbouring columns (202 to 206) ----------------------

// Surface of column (i, j) with bed column b: the non-erodible level under it
// and its layer stack, with the pending change of the step when asked.
double stackSurface(int i, int j, int b, bool withPending) {
    double z = 0.25 * (nonErodible(i, j) + nonErodible(i - 1, j) + nonErodible(i - 1, j - 1) + nonErodible(i, j - 1));
    for (int L = 0; L <= BlayerTop[b]; ++L) z += layerThickness(L, b);
    return withPending ? z + Bedmove[b] : z;
}

double meanBedLevel(int i, int j) {
    return 0.25 * (bedLevel(i, j) + bedLevel(i - 1, j) + bedLevel(i - 1, j - 1) + bedLevel(i, j - 1));
}

// Distances between the centres of column (i, j) and its neighbour in j
// (i, j+1) or in i (i+1, j).
double centreDistanceJ(int i, int j) {
    const double dx = xval[i][j + 1] + xval[i - 1][j + 1] - xval[i][j - 1] - xval[i - 1][j - 1];
    const double dy = yval[i][j + 1] + yval[i - 1][j + 1] - yval[i][j - 1] - yval[i - 1][j - 1];
    return 0.25 * std::hypot(dx, dy);
}
double centreDistanceI(int i, int j) {
    const double dx = xval[i + 1][j] + xval[i + 1][j - 1] - xval[i - 1][j] - xval[i - 1][j - 1];
    const double dy = yval[i + 1][j] + yval[i + 1][j - 1] - yval[i - 1][j] - yval[i - 1][j - 1];
    return 0.25 * std::hypot(dx, dy);
}

// Which way a comparison may move material.
enum class Way { Both, AToB, BToA };

// Compares column A = (iA, jA) with its neighbour B = (iB, jB) at `distance`:
// when one surface stands above the other by more than the permitted
// difference, move(high, low, excess).
template <class Surface, class Move>
void comparePair(int iA, int jA, int iB, int jB, double distance, Way way, Surface&& surface, Move&& move) {
    const int bA = pointbed[iA][jA], bB = pointbed[iB][jB];
    if (bA <= 0 || bB <= 0) return;
    const double permitted = distance * F56_2;
    const double zA = surface(iA, jA, bA), zB = surface(iB, jB, bB);
    if (way != Way::BToA && zA - zB > permitted)
        move(bA, bB, zA - zB - permitted);
    else if (way != Way::AToB && zB - zA > permitted)
        move(bB, bA, zB - zA - permitted);
}

// Thickness that leaves the higher column H when the excess is shared so
// that both columns end at the permitted difference with the same volume
// moved: H drops d, L rises d x A_H / A_L.
double dropOfHigher(int H, int L, double excess) {
    const double aH = bedArea(H), aL = bedArea(L);
    if (aH <= 0.0 || aL <= 0.0) return 0.0;
    return excess * aL / (aH + aL);
}

// Moves the top `excess` share of H's stack, with its grain composition, onto
// L through the layer model. The solid volume of every size that leaves H
// arrives at L.
void moveThroughLayers(int H, int L, double excess) {
    const double d = dropOfHigher(H, L, excess);
    const double sfTop = Bsolidfraction[BlayerTop[H]][H];
    if (d <= 0.0 || sfTop <= 0.0 || F26 <= 0.0) return;
    const int n = sizeCount();
    double v[SizeSlots] = {};
    sizeVolumesToDepthSolid(H, v, -d);
    const double ratio = bedArea(H) / bedArea(L);
    double gained = 0.0;
    for (int s = 1; s <= n; ++s) Bbedchange[s][H] = -v[s] / sfTop;
    ChangeLayers(H, -d);
    for (int s = 1; s <= n; ++s) {
        Bbedchange[s][L] = v[s] * ratio / F26;
        gained += Bbedchange[s][L];
    }
    ChangeLayers(L, gained);
}

// The top layer of H onto the stack of L. A column keeps its only layer.
void moveTopLayer(int H, int L) {
    const int tH = BlayerTop[H];
    if (tH < 1 || bedArea(H) <= 0.0 || bedArea(L) <= 0.0) return;
    if (BlayerTop[L] >= F134 - 1) mergeLayers(L, selectMergeLayer(L));
    const int tL = BlayerTop[L];
    if (tL >= F134 - 1) return;  // a stack of one layer slot cannot take another
    const int n = sizeCount();
    layerThickness(tL + 1, L) = layerThickness(tH, H) * bedArea(H) / bedArea(L);
    for (int s = 1; s <= n; ++s) layerFraction(tL + 1, s, L) = layerFraction(tH, s, H);
    // The layer keeps its grains per volume, else its mass would change.
    if (Bsolidfraction) Bsolidfraction[tL + 1][L] = Bsolidfraction[tH][H];
    for (int s = 0; s <= n; ++s) layerFraction(tH, s, H) = 0.0;
    BlayerTop[H] = tH - 1;
    BlayerTop[L] = tL + 1;
}

// The pending change of the step: the top share of H's excess, as it lies in
// H's stack, moves to L.
void movePending(int H, int L, double excess) {
    const double d = dropOfHigher(H, L, excess);
    if (d <= 0.0) return;
    const int n = sizeCount();
    const double ratio = bedArea(H) / bedArea(L);
    double v[SizeSlots] = {};
    sizeVolumesToDepth(H, v, -d);
    Bedmove[H] -= d;
    Bedmove[L] += d * ratio;
    for (int s = 1; s <= n; ++s) {
        Bbedchange[s][H] -= v[s];
        Bbedchange[s][L] += v[s] * ratio;
    }
}

// The whole pending deposition of H moves to L.
void movePendingDeposit(int H, int L) {
    if (!(Bedmove[H] > 0.0) || bedArea(L) <= 0.0) return;
    const int n = sizeCount();
    const double ratio = bedArea(H) / bedArea(L);
    Bedmove[L] += Bedmove[H] * ratio;
    Bedmove[H] = 0.0;
    for (int s = 1; s <= n; ++s) {
        Bbedchange[s][L] += Bbedchange[s][H] * ratio;
        Bbedchange[s][H] = 0.0;
    }
}

auto layerSurface = [](int i, int j, int b) { return stackSurface(i, j, b, false); };

void layeredExchange() {
    auto move = [](int H, int L, double excess) { moveThroughLayers(H, L, excess); };
    forSlideBlocks([&](const GridBlock& blk) {
        for (int i = blk.ifirst; i <= blk.ilast; ++i) {
            for (int j = blk.jfirst; j <= blk.jlast - 1; ++j)
                comparePair(i, j, i, j + 1, centreDistanceJ(i, j), Way::AToB, layerSurface, move);
            for (int j = blk.jlast - 1; j >= blk.jfirst; --j)
                comparePair(i, j, i, j + 1, centreDistanceJ(i, j), Way::BToA, layerSurface, move);
        }
        for (int j = blk.jfirst; j <= blk.jlast; ++j) {
            for (int i = blk.ifirst; i <= blk.ilast - 1; ++i)
                comparePair(i, j, i + 1, j, centreDistanceI(i, j), Way::AToB, layerSurface, move);
            for (int i = blk.ilast - 1; i >= blk.ifirst; --i)
                comparePair(i, j, i + 1, j, centreDistanceI(i, j), Way::BToA, layerSurface, move);
        }
    });
}

void topLayerExchange() {
    auto move = [](int H, int L, double) { moveTopLayer(H, L); };
    forSlideBlocks([&](const GridBlock& blk) {
        for (int j = blk.jfirst; j <= blk.jlast; ++j) {
            for (int i = blk.ifirst; i <= blk.ilast - 1; ++i)
                comparePair(i, j, i + 1, j, centreDistanceI(i, j), Way::AToB, layerSurface, move);
            for (int i = blk.ilast - 1; i >= blk.ifirst; --i)
                comparePair(i, j, i + 1, j, centreDistanceI(i, j), Way::BToA, layerSurface, move);
        }
    });
}

// One sweep along i, each pair compared once.
template <class Surface, class Move>
void singleSweep(Surface&& surface, Move&& move) {
    forSlideBlocks([&](const GridBlock& blk) {
        for (int i = blk.ifirst; i <= blk.ilast - 1; ++i)
            for (int j = blk.jfirst; j <= blk.jlast; ++j)
                comparePair(i, j, i + 1, j, centreDistanceI(i, j), Way::Both, surface, move);
    });
}

// The column exchanges need the multi-layer bed and its per-size changes.
bool multiLayerBedReady() {
    if (FlagTSC == 3 && BSedDistrib && BlayerTop && Bbedchange && Bsolidfraction && Bedmove) return true;
    static OncePerLog told;  // in the log of each run
    if (told.first()) {
        zlog("Warning: sand slides F 56 %d need the multi-layer bed (F 37 3); no slides are computed\n", F56);
    }
    return false;
}

// ---- Point relaxation ------------------------------------------------------------

// The bed columns around the bottom cell c: its own and those of its eight
// neighbours (0: none).
struct Neighbourhood {
    int b = 0, E = 0, W = 0, N = 0, S = 0, NE = 0, NW = 0, SE = 0, SW = 0;
};

int diagonalCell(int first, int second, const int* firstStep, const int* secondStep) {
    int cell = first > 0 ? firstStep[first] : 0;
    if (cell == 0 && second > 0) cell = secondStep[second];
    return cell;
}

Neighbourhood neighbourhood(int c) {
    const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
    Neighbourhood around;
    around.b = Cbedcell[c];
    around.E = bedOf(e);
    around.W = bedOf(w);
    around.N = bedOf(n);
    around.S = bedOf(s);
    around.NE = bedOf(diagonalCell(n, e, Ccelle, Ccelln));
    around.NW = bedOf(diagonalCell(n, w, Ccellw, Ccelln));
    around.SE = bedOf(diagonalCell(s, e, Ccelle, Ccells));
    around.SW = bedOf(diagonalCell(s, w, Ccellw, Ccells));
    return around;
}

// Corner (di, dj) of column (i, j), di and dj 0 or -1: the plan area around
// the grid point, from the columns of the block and, on the block's edges, the
// neighbouring block's columns across them.
double pointArea(const GridBlock& blk, int i, int j, int di, int dj, const Neighbourhood& around) {
    const int pi = i + di, pj = j + dj;
    double area = 0.0;
    for (int ci = pi; ci <= pi + 1; ++ci)
        for (int cj = pj; cj <= pj + 1; ++cj) area += ColumnArea[ci][cj];
    const bool edgeI = di == 0 ? i == blk.ilast : i == blk.ifirst;
    const bool edgeJ = dj == 0 ? j == blk.jlast : j == blk.jfirst;
    const int sideI = di == 0 ? around.E : around.W;
    const int sideJ = dj == 0 ? around.N : around.S;
    const int diagonal = di == 0 ? (dj == 0 ? around.NE : around.SE) : (dj == 0 ? around.NW : around.SW);
    if (edgeI) area += bedArea(sideI);
    if (edgeJ) area += bedArea(sideJ);
    if (edgeI && edgeJ) area += bedArea(diagonal);
    return area;
}

// The four pairs of corner points of a column: P and Q as offsets from
// (i, j), and whether their distance runs along i.
struct CornerPair {
    int pi, pj, qi, qj;
    bool alongI;
};
constexpr CornerPair CornerPairs[4] = {
    {0, 0, -1, 0, true},
    {0, -1, -1, -1, true},
    {-1, 0, -1, -1, false},
    {0, 0, 0, -1, false},
};

void relaxOneSizeColumn(const GridBlock& blk, int i, int j) {
    const int c = bottomCell(i, j);
    if (c <= 0) return;
    const Neighbourhood around = neighbourhood(c);
    for (const CornerPair& pair : CornerPairs) {
        const int pI = i + pair.pi, pJ = j + pair.pj, qI = i + pair.qi, qJ = j + pair.qj;
        const double L = 2.0 * (pair.alongI ? Cidist[c] : Cjdist[c]);
        const double zP = bedLevel(pI, pJ), zQ = bedLevel(qI, qJ);
        const double e = std::fabs(zP - zQ) - L * F56_2;
        if (!(e > 0.0)) continue;
        const bool pHigher = zP > zQ;
        const int hI = pHigher ? pI : qI, hJ = pHigher ? pJ : qJ;
        const int tI = pHigher ? qI : pI, tJ = pHigher ? qJ : pJ;
        const double aH = pointArea(blk, i, j, pHigher ? pair.pi : pair.qi, pHigher ? pair.pj : pair.qj, around);
        const double aT = pointArea(blk, i, j, pHigher ? pair.qi : pair.pi, pHigher ? pair.qj : pair.pj, around);
        if (aH <= 0.0 || aT <= 0.0) continue;
        // Both points share the excess so that the volume a_H d_H leaving the
        // higher point is the volume a_T d_T the lower one gains; the higher
        // point gives no more than lies above the non-erodible level.
        const double dH = std::min(e * aT / (aH + aT), erodibleDepth(hI, hJ));
        if (!(dH > 0.0)) continue;
        addToBedPoint(hI, hJ, -dH);
        addToBedPoint(tI, tJ, dH * aH / aT);
    }
}

// Columns that touch both points of a pair, only P, and only Q.
struct PairColumns {
    int shared1, shared2, onlyP1, onlyP2, onlyQ1, onlyQ2;
};
PairColumns pairColumns(int pair, const Neighbourhood& a) {
    switch (pair) {
        case 0: return {a.b, a.N, a.E, a.NE, a.W, a.NW};
        case 1: return {a.b, a.S, a.E, a.SE, a.W, a.SW};
        case 2: return {a.b, a.W, a.N, a.NW, a.S, a.SW};
        default: return {a.b, a.E, a.N, a.NE, a.S, a.SE};
    }
}

void relaxSeveralSizesColumn(int i, int j) {
    const int c = bottomCell(i, j);
    if (c <= 0) return;
    const Neighbourhood around = neighbourhood(c);
    if (around.b <= 0) return;
    for (int k = 0; k < 4; ++k) {
        const CornerPair& pair = CornerPairs[k];
        const int pI = i + pair.pi, pJ = j + pair.pj, qI = i + pair.qi, qJ = j + pair.qj;
        const double L = 2.0 * (pair.alongI ? Cidist[c] : Cjdist[c]);
        const double zP = bedLevel(pI, pJ), zQ = bedLevel(qI, qJ);
        // Half the excess: the source falls and the target rises by about as
        // much, which together close the excess.
        double m = (std::fabs(zP - zQ) - L * F56_2) * 0.5;
        if (!(m > 0.0)) continue;
        const bool pHigher = zP > zQ;
        const int hI = pHigher ? pI : qI, hJ = pHigher ? pJ : qJ;
        const int tI = pHigher ? qI : pI, tJ = pHigher ? qJ : pJ;
        m = std::min(m, bedLevel(hI, hJ) - nonErodible(hI, hJ));
        if (!(m > 1e-12)) continue;
        const PairColumns cols = pairColumns(k, around);
        if (pHigher)
            slideWithFractions(m, cols.shared1, cols.shared2, cols.onlyP1, cols.onlyP2, cols.onlyQ1, cols.onlyQ2, hI,
                               hJ, tI, tJ);
        else
            slideWithFractions(m, cols.shared1, cols.shared2, cols.onlyQ1, cols.onlyQ2, cols.onlyP1, cols.onlyP2, hI,
                               hJ, tI, tJ);
    }
}

void pointRelaxation(int passes) {
    // The multi-layer bed rebuilt from its stacks (F 255 5) lets its stacks
    // follow the points, whatever the sizes: the points relax as with one
    // size. With the other bed changes the several sizes of the multi-layer
    // bed have no relaxation of their own.
    const bool pointsOnly = sizeCount() <= 1 || (FlagTSC == 3 && F255 == 5);
    if (!pointsOnly && (FlagTSC > 2 || !BSedDistrib)) {
        static OncePerLog told;  // in the log of each run
        if (told.first())
            zlog("Note: F 56 %d has no effect with several sizes and the multi-layer bed (F 37 3) unless the bed "
                 "is rebuilt from the layers (F 255 5); no slides are computed\n",
                 F56);
        return;
    }
    for (int pass = 0; pass < passes; ++pass)
        forSlideBlocks([pointsOnly](const GridBlock& blk) {
            for (int i = blk.ifirst; i <= blk.ilast; ++i)
                for (int j = blk.jfirst; j <= blk.jlast; ++j) {
                    if (pointsOnly)
                        relaxOneSizeColumn(blk, i, j);
                    else
                        relaxSeveralSizesColumn(i, j);
                }
        });
}

}  // namespace

void removeFromLayers(int b, double d) {
    const int n = sizeCount();
    const double thk1 = layerThickness(1, b), thk0 = layerThickness(0, b);
    const double taken = std::min(d, thk1);
    if (!(taken > 0.0)) return;
    for (int s = 1; s <= n; ++s) SlideMaterial[s] += layerFraction(1, s, b) * taken * Barea[b];
    const double refill = std::min(taken, thk0);
    layerThickness(0, b) = thk0 - refill;
    const double left = thk1 - taken + refill;
    for (int s = 1; s <= n; ++s)
        layerFraction(1, s, b) =
            (layerFraction(1, s, b) * (thk1 - taken) + layerFraction(0, s, b) * refill) / (left + 1e-30);
    // Layer 1 is refilled only as far as layer 0 reaches; it does not keep a
    // thickness whose material has gone.
    layerThickness(1, b) = left;
}

void addToLayers(int b, double v) {
    const int n = sizeCount();
    const double capacity = nominalActiveLayerThickness();
    const double thk1 = layerThickness(1, b), thk0 = layerThickness(0, b);
    const double a = std::min(v, capacity - thk1);
    const double new1 = thk1 + a + 1e-20, new0 = thk0 + (v - a) + 1e-20;
    const double m = std::min(v, new1);
    const double keep = std::clamp(new1 - v, 0.0, thk1);
    const double over = std::max(0.0, v - new1);
    for (int s = 1; s <= n; ++s) {
        const double f1 = layerFraction(1, s, b), f0 = layerFraction(0, s, b);
        layerFraction(1, s, b) = (SlideMaterial[s] * m + f1 * keep) / new1;
        layerFraction(0, s, b) = (f0 * thk0 + f1 * (thk1 - keep) + SlideMaterial[s] * over) / new0;
    }
    layerThickness(1, b) = thk1 + a;
    layerThickness(0, b) = thk0 + (v - a);
}

double slideWithFractions(double x, int s1, int s2, int u1, int u2, int w1, int w2, int iF, int jF, int iT, int jT) {
    const int n = sizeCount();
    for (int s = 0; s <= n; ++s) SlideMaterial[s] = 0.0;
    double sourceArea = 0.0, targetArea = 0.0;
    for (int b : {s1, s2, u1, u2}) sourceArea += bedArea(b);
    for (int b : {s1, s2, w1, w2}) targetArea += bedArea(b);
    if (s1 <= 0 || sourceArea <= 0.0 || targetArea <= 0.0) return 0.0;

    // The source point is a corner of up to four columns, whose mean levels
    // each fall by a quarter of its drop.
    const double q = 0.25 * x;
    for (int b : {s1, s2, u1, u2})
        if (b > 0) removeFromLayers(b, q);
    double volume = 0.0;
    for (int s = 1; s <= n; ++s) volume += SlideMaterial[s];
    SlideMaterial[0] = volume;
    if (!(volume > 0.0)) return 0.0;

    // The source falls by what its layers gave, the target rises by the same
    // volume over its own columns.
    addToBedPoint(iF, jF, -4.0 * volume / sourceArea);
    addToBedPoint(iT, jT, 4.0 * volume / targetArea);
    for (int s = 1; s <= n; ++s) SlideMaterial[s] /= volume + 1e-20;
    const double added = volume / targetArea;
    for (int b : {s1, s2, w1, w2})
        if (b > 0) addToLayers(b, added);
    return volume;
}

void sandSlide() {
    const int code = F56;
    if (code <= 0 || !zval || !koominLevel) return;
    switch (code) {
        case 200:
        case 201:
        case 207:
            planeRotation(code);
            return;
        case 202:
        case 204:
            if (!multiLayerBedReady()) return;
            if (code == 202)
                layeredExchange();
            else
                singleSweep(layerSurface, [](int H, int L, double excess) { moveThroughLayers(H, L, excess); });
            return;
        case 203:
            if (multiLayerBedReady()) topLayerExchange();
            return;
        case 205:
            if (!multiLayerBedReady()) return;
            singleSweep([](int i, int j, int b) { return stackSurface(i, j, b, true); },
                        [](int H, int L, double excess) { movePending(H, L, excess); });
            return;
        case 206:
            if (!multiLayerBedReady()) return;
            singleSweep([](int i, int j, int) { return meanBedLevel(i, j); },
                        [](int H, int L, double) { movePendingDeposit(H, L); });
            return;
        default:
            pointRelaxation(code);
            return;
    }
}
