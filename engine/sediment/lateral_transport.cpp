// Sideways movement of the bed between grid points and columns of the
// structured blocks: smoothing of the bed levels by the option of F 144 (or
// of the pending column changes with option 5), and the cap on the bed slope
// between neighbouring layer stacks (F 451).
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>
#include <vector>

#include "engine/sediment/bed_change.h"
#include "engine/sediment/layer_transfer.h"
#include "engine/sediment/sediment.h"
#include "engine/sediment/sediment_loop_helpers.h"
#include "engine/setup/zidido_log.h"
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

constexpr int PlaneMovement = 1;

bool onGrid(int i, int j) { return i >= 0 && j >= 0 && i <= G1 + 1 && j <= G1_2 + 1; }

double& bed(int i, int j) { return zval[i][j][1]; }

// Moves grid point (i, j) by dz, with its accumulated movement.
void shiftPoint(int i, int j, double dz) {
    zval[i][j][1] += dz;
    koominLevel[PlaneMovement][i][j] += dz;
}

// The bottom cell of column (i, j); 0 for a dry column or one off the grid.
int bottomCell(int i, int j) { return onGrid(i, j) ? storedCellIndex(zval[i][j][0]) : 0; }
bool hasCell(int i, int j) { return bottomCell(i, j) > 0; }

// All four columns around grid point (i, j) have a cell.
bool cellsAroundPoint(int i, int j) {
    return hasCell(i, j) && hasCell(i + 1, j) && hasCell(i, j + 1) && hasCell(i + 1, j + 1);
}

double speed(int c) { return std::hypot(Cxvel[c], Cyvel[c]); }

// Water depth of the column standing on bottom cell c.
double columnDepth(int c) {
    double h = 0.0;
    for (int steps = 0; c > 0 && steps <= NoCells; ++steps, c = Ccellt[c]) h += Ckdist[c];
    return 2.0 * h;
}

// The four side neighbours of point (i, j).
constexpr int SideDi[4] = {1, -1, 0, 0};
constexpr int SideDj[4] = {0, 0, 1, -1};

double sideMean(int i, int j) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += bed(i + SideDi[k], j + SideDj[k]);
    return 0.25 * sum;
}

// The plan area a grid point stands for: a quarter of each column with
// cells around it. The bed volume over the columns (area times the mean of
// the corners) changes by a point's move times it.
double quarterArea(int i, int j) {
    double a = 0.0;
    for (int di = 0; di <= 1; ++di)
        for (int dj = 0; dj <= 1; ++dj)
            if (hasCell(i + di, j + dj) && ColumnArea) a += 0.25 * ColumnArea[i + di][j + dj];
    return a;
}

// Lowers point (i, j) by `o` and gives each side neighbour a quarter of the
// volume that took, raised over the area the neighbour stands for. Where the
// areas are alike that is a quarter of the level; a neighbour on the edge of
// the columns stands for less, and a quarter of the level there lost bed.
void spreadToSides(int i, int j, double o) {
    const double here = quarterArea(i, j);
    double area[4];
    int sides = 0;
    for (int k = 0; k < 4; ++k) {
        area[k] = quarterArea(i + SideDi[k], j + SideDj[k]);
        if (area[k] > 0.0) ++sides;
    }
    shiftPoint(i, j, -o);
    for (int k = 0; k < 4; ++k) {
        double share = 0.25 * o;
        if (here > 0.0 && (sides < 4 || area[k] != here))
            share = area[k] > 0.0 ? o * here / (sides * area[k]) : 0.0;
        shiftPoint(i + SideDi[k], j + SideDj[k], share);
    }
}

// Pulls point (i, j) a fraction alpha towards the mean of its side neighbours.
void relaxPoint(int i, int j, double alpha) { spreadToSides(i, j, alpha * (bed(i, j) - sideMean(i, j))); }

// --- Options 1 and 3: relaxation along the column edges ----------------------

// Plan area of grid point (i, j): the bottom faces of the columns around it.
double pointArea(int i, int j) {
    double a = 0.0;
    for (int di = 0; di <= 1; ++di)
        for (int dj = 0; dj <= 1; ++dj)
            if (const int c = bottomCell(i + di, j + dj); c > 0) a += Careaz[c];
    return a;
}

// Relaxes the two ends P and Q of an edge towards each other by the fraction
// d of their difference, each end moving in inverse proportion to its area so
// that the area-weighted bed volume stays the same.
void relaxEdge(int pi, int pj, int qi, int qj, double d) {
    const double ap = pointArea(pi, pj), aq = pointArea(qi, qj);
    if (ap + aq <= 0.0) return;
    const double m = (bed(pi, pj) - bed(qi, qj)) * d;
    const double g = ap / (aq + ap);
    bed(pi, pj) -= (1.0 - g) * m;
    bed(qi, qj) += g * m;
}

// Option 1: the bed-form time scale of column (i, j).
double bedformTimeScale(int i, int j) {
    const int c = bottomCell(i, j);
    const int b = Cbedcell[c];
    return 0.5 * 7.3 * columnDepth(c) * BbedformHeight[b] /
           (2.0 * Cconc[0][c] * Ckdist[c] * F26 * speed(c) + 1e-10);
}

// Option 3: the bed-form transport rate of column (i, j).
double bedformRate(int i, int j) {
    const int c = bottomCell(i, j);
    const int b = Cbedcell[c];
    return 4.0 * Cconc[0][c] * Ckdist[c] * speed(c) * F17 * BbedformHeight[b] /
           (7.3 * columnDepth(c) * Farea[Csurfb[c]] * F26 + 1e-20);
}

// The pass over i relaxes the edge (i, j-1)-(i, j) that columns (i, j) and
// (i+1, j) share; the pass over j the edge (i-1, j)-(i, j) of columns (i, j)
// and (i, j+1). `coefficient(i1, j1, i2, j2)` gives the fraction for a pair.
template <class Coefficient>
void relaxEdges(const GridBlock& block, Coefficient&& coefficient) {
    for (int i = block.ifirst; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j)
            if (hasCell(i, j) && hasCell(i + 1, j)) relaxEdge(i, j, i, j - 1, coefficient(i, j, i + 1, j));
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast - 1; ++j)
            if (hasCell(i, j) && hasCell(i, j + 1)) relaxEdge(i, j, i - 1, j, coefficient(i, j, i, j + 1));
}

void bedformRelaxation(const GridBlock& block, double alpha) {
    const double dt = F17;
    relaxEdges(block, [&](int i1, int j1, int i2, int j2) {
        const double t = 0.5 * (bedformTimeScale(i1, j1) + bedformTimeScale(i2, j2));
        return dt * alpha / std::max(t, 20.0 * dt);
    });
}

void bedformTransport(const GridBlock& block, double alpha) {
    relaxEdges(block, [&](int i1, int j1, int i2, int j2) {
        return alpha * 0.5 * (bedformRate(i1, j1) + bedformRate(i2, j2));
    });
}

// --- Option 5: smoothing of the pending column changes -----------------------

// The pending changes of neighbouring columns are drawn towards each other:
// each side shared by two columns with cells passes alpha / 8 of the
// difference of their changes (times the smaller plan area) from one to the
// other, twice over. What one column gains its neighbour loses, so the
// smoothing keeps the volume the sediment step booked; adding a share of the
// neighbours' changes to each column, as a plain sum would, made a third
// more erosion in a flume than the water had carried away.
int columnBedCell(int i, int j) {
    const int c = bottomCell(i, j);
    if (c <= 0) return 0;
    const int b = Cbedcell[c];
    return b > 0 && Bcell[b] > 0 && Barea[b] > 0.0 ? b : 0;
}

void smoothBedmove(const GridBlock& block, double alpha) {
    std::vector<double> before;
    for (int pass = 0; pass < 2; ++pass) {
        before.assign(Bedmove, Bedmove + NoBedCells + 1);
        auto exchange = [&](int b, int other) {
            if (other <= 0) return;
            const double area = std::min(Barea[b], Barea[other]);
            const double volume = alpha * 0.125 * (before[other] - before[b]) * area;
            Bedmove[b] += volume / Barea[b];
            Bedmove[other] -= volume / Barea[other];
        };
        for (int i = block.ifirst; i <= block.ilast; ++i)
            for (int j = block.jfirst; j <= block.jlast; ++j) {
                const int b = columnBedCell(i, j);
                if (b <= 0) continue;
                if (i < block.ilast) exchange(b, columnBedCell(i + 1, j));
                if (j < block.jlast) exchange(b, columnBedCell(i, j + 1));
            }
    }
}

// --- Option 6: redistribution by the direction of the bed face ---------------

void slopeRedistribution(const GridBlock& block) {
    const double dt = F17;
    const int n = F79_2;
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int c = bottomCell(i, j);
            if (c <= 0) continue;
            const int b = Cbedcell[c];
            const int f = Csurfb[c];
            // Without bed shear the Shields number is 0 and the transport law
            // would divide by it: such a column moves nothing.
            if (!(Ckinen[c] > 0.0)) continue;
            const double tau = 300.0 * Ckinen[c];
            const double sine = std::sqrt(std::max(1.0 - FnormZ[f] * FnormZ[f], 0.0));
            double s = 0.0;
            for (int k = 1; k <= n; ++k) {
                const double theta = tau / (std::fabs(F11_2) * S_3[k] * (F11 - 1.0) * 9810.0);
                s += 0.6 / std::sqrt(theta) * sine * Cconc[k][c];
            }
            const double x = std::min(2.0 * speed(c) * Ckdist[c] * dt * s / F26, BSedDistrib[1][0][b]);
            if (!std::isfinite(x)) continue;
            // The corners move by the direction of the face, less their
            // area-weighted mean: the column moves bed from its upslope
            // corners to its downslope ones and makes or loses none.
            double w[4], area[4], sum = 0.0, total = 0.0;
            for (int k = 0; k < 4; ++k) {
                const int pi = i + CornerI[k], pj = j + CornerJ[k];
                w[k] = cosAngle2D(FnormX[f], FnormY[f], xval[pi][pj] - Cx[c], yval[pi][pj] - Cy[c]);
                area[k] = quarterArea(pi, pj);
                sum += w[k] * area[k];
                total += area[k];
            }
            const double mean = total > 0.0 ? sum / total : 0.0;
            for (int k = 0; k < 4; ++k) shiftPoint(i + CornerI[k], j + CornerJ[k], (w[k] - mean) * x);
        }
}

// --- Options 9 to 14: smoothing of the grid points ---------------------------

// Option 9: a point above each side neighbour, each of which lies below the
// point beyond it on the same side.
void isolatedPeaks(const GridBlock& block, double alpha) {
    for (int i = block.ifirst + 1; i <= block.ilast - 2; ++i)
        for (int j = block.jfirst + 1; j <= block.jlast - 2; ++j) {
            if (!cellsAroundPoint(i, j)) continue;
            const double z0 = bed(i, j);
            bool peak = true;
            for (int k = 0; k < 4 && peak; ++k) {
                const double near = bed(i + SideDi[k], j + SideDj[k]);
                const double beyond = bed(i + 2 * SideDi[k], j + 2 * SideDj[k]);
                peak = z0 > near && near < beyond;
            }
            if (peak) relaxPoint(i, j, alpha);
        }
}

bool aboveSides(int i, int j) {
    for (int k = 0; k < 4; ++k)
        if (!(bed(i, j) > bed(i + SideDi[k], j + SideDj[k]))) return false;
    return true;
}

// Option 10: every local maximum.
void localMaxima(const GridBlock& block, double alpha) {
    for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j)
            if (cellsAroundPoint(i, j) && aboveSides(i, j)) relaxPoint(i, j, alpha);
}

// The inner points of a block, forward and then backward; `treat(i, j,
// forward)` says whether a point is relaxed.
template <class Treat>
void sweepInnerPoints(const GridBlock& block, double alpha, Treat&& treat) {
    for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j)
            if (cellsAroundPoint(i, j) && treat(i, j, true)) relaxPoint(i, j, alpha);
    for (int i = block.ilast - 1; i >= block.ifirst + 1; --i)
        for (int j = block.jlast - 1; j >= block.jfirst + 1; --j)
            if (cellsAroundPoint(i, j) && treat(i, j, false)) relaxPoint(i, j, alpha);
}

// Option 11 on blocks one column wide: the two point rows along the block.
void smoothAlongI(const GridBlock& block, double alpha) {
    auto line = [&](int i) {
        const int jl = block.jlast;
        if (!(hasCell(i, jl) && hasCell(i + 1, jl))) return;
        for (int j = jl; j >= jl - 1; --j) {
            const double o = alpha * (bed(i, j) - 0.5 * (bed(i + 1, j) + bed(i - 1, j)));
            shiftPoint(i, j, -o);
            shiftPoint(i + 1, j, 0.5 * o);
            shiftPoint(i - 1, j, 0.5 * o);
        }
    };
    for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i) line(i);
    for (int i = block.ilast - 1; i >= block.ifirst + 1; --i) line(i);
}

void plainSmoothing(double alpha) {
    if (NoBlocks < 1) return;
    const int width = Blocks[1].jlast - Blocks[1].jfirst;
    if (width > 0)
        forLateralBlocks([&](const GridBlock& block) {
            sweepInnerPoints(block, alpha, [](int, int, bool) { return true; });
        });
    else if (width == 0)
        forLateralBlocks([&](const GridBlock& block) { smoothAlongI(block, alpha); });
}

// Option 12: only where the bed of all four columns around the point is
// warped beyond alpha (in size going forward, with its sign coming back).
void warpedSmoothing(const GridBlock& block, double alpha) {
    sweepInnerPoints(block, alpha, [&](int i, int j, bool forward) {
        for (int di = 0; di <= 1; ++di)
            for (int dj = 0; dj <= 1; ++dj) {
                const double warp = BedTwist[pointbed[i + di][j + dj]];
                if (!((forward ? std::fabs(warp) : warp) > alpha)) return false;
            }
        return true;
    });
}

// Option 13: the excess of a point over its side neighbours, moved at most as
// far as the columns around it change in the step.
void boundedPoint(int i, int j, double alpha) {
    const double excess = bed(i, j) - sideMean(i, j);
    double bound = 0.0;
    for (int di = 0; di <= 1; ++di)
        for (int dj = 0; dj <= 1; ++dj) bound += std::fabs(Bedmove[pointbed[i + di][j + dj]]);
    bound *= alpha * 0.25;
    spreadToSides(i, j, excess > 0.0 ? std::min(excess, bound) : std::max(excess, -bound));
}

void boundedSmoothing(const GridBlock& block, double alpha) {
    for (int i = block.ifirst; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst; j <= block.jlast - 1; ++j) boundedPoint(i, j, alpha);
    for (int i = block.ilast - 1; i >= block.ifirst; --i)
        for (int j = block.jlast - 1; j >= block.jfirst; --j) boundedPoint(i, j, alpha);
}

// Option 14: a point moves towards the far ends of the edges that meet at it
// where the flow on either side of the edge is fast.
double froude(int c) { return BFroude[Cbedcell[c]]; }

void fastFlowPoint(int i, int j, double alpha) {
    const int a = bottomCell(i, j), b = bottomCell(i + 1, j), c = bottomCell(i + 1, j + 1), d = bottomCell(i, j + 1);
    auto fast = [](int x, int y) { return froude(x) > 0.6 || froude(y) > 0.6; };
    double sum = 0.0;
    int l = 0;
    auto add = [&](bool edge, int pi, int pj) {
        if (!edge || !onGrid(pi, pj)) return;
        sum += bed(pi, pj);
        ++l;
    };
    add(a > 0 && fast(a, b), i, j - 1);
    add((c > 0 || b > 0) && fast(b, c), i + 1, j);
    add((d > 0 || c > 0) && fast(c, d), i, j + 1);
    add((d > 0 || a > 0) && fast(d, a), i - 1, j);
    if (l > 0) shiftPoint(i, j, (sum / l - bed(i, j)) * alpha);
}

void fastFlowSmoothing(const GridBlock& block, double alpha) {
    for (int i = block.ifirst - 1; i <= block.ilast; ++i)
        for (int j = block.jfirst - 1; j <= block.jlast; ++j) fastFlowPoint(i, j, alpha);
    for (int i = block.ilast; i >= block.ifirst - 1; --i)
        for (int j = block.jlast; j >= block.jfirst - 1; --j) fastFlowPoint(i, j, alpha);
}

// --- The slope limit of the layer stacks --------------------------------------

bool hasStack(int b) { return b > 0 && b <= NoBedCells && Barea[b] > 0.0; }

// Three columns in a row, `low` and `high` on either side of `mid`: the
// middle one gives to both when it stands more than sigma x w above their
// mean, or takes from both when it lies that far below it.
void limitTriple(int lowI, int lowJ, int midI, int midJ, int highI, int highJ, double w, double sigma) {
    const int bLow = pointbed[lowI][lowJ], b0 = pointbed[midI][midJ], bHigh = pointbed[highI][highJ];
    if (!hasStack(bLow) || !hasStack(b0) || !hasStack(bHigh)) return;
    const double c = stackLevel(lowI, lowJ), g0 = stackLevel(midI, midJ), h = stackLevel(highI, highJ);
    const double x = g0 - 0.5 * (c + h) - sigma * w;
    if (x > 0.0) {
        double v[SizeSlots];
        if (takeTopMaterial(b0, 0.5 * x, v)) {
            depositMaterial(bHigh, v, 0.5 * Barea[b0] / Barea[bHigh]);
            depositMaterial(bLow, v, 0.5 * Barea[b0] / Barea[bLow]);
        }
    }
    const double y = 0.5 * (c + h) - g0 - sigma * w;
    if (y > 0.0) {
        moveTopMaterial(bLow, b0, 0.25 * y);
        moveTopMaterial(bHigh, b0, 0.25 * y);
    }
}

double pointDistance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

void limitBlockSlopes(const GridBlock& block, double sigma) {
    for (int i = block.ifirst + 1; i <= block.ilast - 1; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const double w = pointDistance(xval[i][j] + xval[i][j - 1] - xval[i - 1][j] - xval[i - 1][j - 1],
                                           yval[i][j] + yval[i][j - 1] - yval[i - 1][j] - yval[i - 1][j - 1]);
            limitTriple(i - 1, j, i, j, i + 1, j, w, sigma);
        }
    if (F451 != 2) return;
    for (int j = block.jfirst + 1; j <= block.jlast - 1; ++j)
        for (int i = block.ifirst; i <= block.ilast; ++i) {
            const double w = pointDistance(xval[i][j] + xval[i - 1][j] - xval[i][j - 1] - xval[i - 1][j - 1],
                                           yval[i][j] + yval[i - 1][j] - yval[i][j - 1] - yval[i - 1][j - 1]);
            limitTriple(i, j - 1, i, j, i, j + 1, w, sigma);
        }
}

}  // namespace

void lateralBedTransport() {
    const double alpha = F144_2;
    switch (F144) {
        case 1: forLateralBlocks([&](const GridBlock& b) { bedformRelaxation(b, alpha); }); break;
        case 3: forLateralBlocks([&](const GridBlock& b) { bedformTransport(b, alpha); }); break;
        case 5:
            Bedmove[0] = 0.0;
            forLateralBlocks([&](const GridBlock& b) { smoothBedmove(b, alpha); });
            break;
        case 6: forLateralBlocks(slopeRedistribution); break;
        case 9: forLateralBlocks([&](const GridBlock& b) { isolatedPeaks(b, alpha); }); break;
        case 10: forLateralBlocks([&](const GridBlock& b) { localMaxima(b, alpha); }); break;
        case 11: plainSmoothing(alpha); break;
        case 12: forLateralBlocks([&](const GridBlock& b) { warpedSmoothing(b, alpha); }); break;
        case 13:
            Bedmove[0] = 0.0;
            forLateralBlocks([&](const GridBlock& b) { boundedSmoothing(b, alpha); });
            break;
        case 14:
            Cbedcell[0] = 0;
            BFroude[0] = 0.0;
            forLateralBlocks([&](const GridBlock& b) { fastFlowSmoothing(b, alpha); });
            break;
        default: break;
    }
}

void slopeLimitBed() {
    if (!Bbedchange || !Bsolidfraction) {
        logMissingArraysOnce("The bed slope limit (F 451), which needs the multi-layer bed (F 37 3),");
        return;
    }
    const double sigma = F451_2;
    forLateralBlocks([&](const GridBlock& block) { limitBlockSlopes(block, sigma); });
}
