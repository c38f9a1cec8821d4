// Values per water column from the current flow (depth, depth-averaged speed,
// Froude number, bed twist, a Froude-based water level and the mean
// pressure), and the slope-driven exchange of suspended sediment between
// neighbouring bed cells.
#include <algorithm>
#include <cmath>

#include "engine/solver/concentration.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The cells of bed column b from its bottom cell upward; a broken chain
// cannot walk for ever.
template <class Visit>
void forColumn(int b, Visit visit) {
    int c = Bcell[b];
    for (int steps = 0; c > 0 && c <= NoCells && steps < NoCells; ++steps, c = Ccellt[c]) visit(c);
}

bool cornersInside(int i, int j) { return i >= 1 && j >= 1 && i <= G1 + 1 && j <= G1_2 + 1; }

double bedLevel(int i, int j) { return zval[i][j][1]; }

// The largest water depth at the four corner points of column (i, j).
double largestCornerDepth(int i, int j) {
    double depth = -1e30;
    for (int di = -1; di <= 0; ++di)
        for (int dj = -1; dj <= 0; ++dj)
            depth = std::max(depth, zval[i + di][j + dj][znumber] - zval[i + di][j + dj][1]);
    return depth;
}

void froudeLevel(int b, int c0, double speed, bool firstIteration) {
    const double fr = std::max(F351_2, 0.0001);
    const double d = speed * speed / (fr * fr * 9.81);
    if (F36 == 9) {
        const double level = d + Cz[c0] - Ckdist[c0];
        BFroudeLevel[b] = firstIteration ? level : 0.9 * BFroudeLevel[b] + 0.1 * level;
    } else if (F36 == 7) {
        if (BFroude[b] < 0.1) {
            BFroudeLevel[b] = -10.0;
            return;
        }
        const int i = Bkooi[b], j = Bkooj[b];
        if (!cornersInside(i - 1, j - 1) || !cornersInside(i, j)) return;
        const double level = d - largestCornerDepth(i, j);
        BFroudeLevel[b] = firstIteration || BFroudeLevel[b] < -9.0 ? level : 0.9 * BFroudeLevel[b] + 0.1 * level;
    }
}

// Depth and Froude number of column b from the sums of its half heights and
// of its half-height-weighted velocities.
double depthAndFroude(int b, double h, double su, double sv) {
    const double hp = h + 1e-20;
    const double speed = std::hypot(su / hp, sv / hp);
    if (ColumnDepth) ColumnDepth[b] = 2.0 * hp;
    if (BFroude) BFroude[b] = speed / std::sqrt(9.81 * 2.0 * hp);
    return speed;
}

}  // namespace

double updateColumnDepthAndFroude(int b) {
    if (!Bcell || b < 1 || b > NoBedCells) return 0.0;
    double h = 0.0, su = 0.0, sv = 0.0;
    forColumn(b, [&](int c) {
        h += Ckdist[c];
        su += Cxvel[c] * Ckdist[c];
        sv += Cyvel[c] * Ckdist[c];
    });
    return depthAndFroude(b, h, su, sv);
}

void computeColumnHydraulics(int firstBedCell, int lastBedCell) {
    if (!BFroude || !BedTwist || !ColumnDepth || !Bcell) return;
    firstBedCell = std::max(firstBedCell, 1);
    lastBedCell = std::min(lastBedCell, NoBedCells);
    const bool firstIteration = Iter.load() <= 1;
    for (int b = firstBedCell; b <= lastBedCell; ++b) {
        double h = 0.0, su = 0.0, sv = 0.0, pressure = 0.0;
        int cells = 0;
        forColumn(b, [&](int c) {
            h += Ckdist[c];
            su += Cxvel[c] * Ckdist[c];
            sv += Cyvel[c] * Ckdist[c];
            if (Pres) pressure += Pres[c];
            ++cells;
        });
        const double speed = depthAndFroude(b, h, su, sv);

        const int i = Bkooi ? Bkooi[b] : 0, j = Bkooj ? Bkooj[b] : 0;
        if (zval && cornersInside(i - 1, j - 1) && cornersInside(i, j)) {
            const double twist = bedLevel(i, j) + bedLevel(i - 1, j - 1) - bedLevel(i, j - 1) - bedLevel(i - 1, j);
            BedTwist[b] = 0.5 * twist / std::sqrt((Barea ? Barea[b] : 0.0) + 1e-20);
        }
        if (F351 == 1 && BFroudeLevel && Bcell[b] > 0 && zval) froudeLevel(b, Bcell[b], speed, firstIteration);
        if ((F233 == 6 || F233 == 7) && BmeanPressure && cells > 0) BmeanPressure[b] = pressure / cells;
    }
}

void addBedSlopeSedimentFlux(int firstSurface, int lastSurface) {
    if (F78 < 5 || F78 > 9 || !CapOfSize || !CasOfSize || !CaeOfSize || !CanOfSize || !CawOfSize) return;
    double** const sideTable[5] = {nullptr, CasOfSize, CaeOfSize, CanOfSize, CawOfSize};
    auto tableOf = [&](int side) { return side >= 1 && side <= 4 ? sideTable[side] : nullptr; };
    const int sizes = sedimentSizeCount();
    for (int m = std::max(firstSurface, 1); m <= lastSurface; ++m) {
        const int c1 = Fcell1[m], c2 = Fcell2[m];
        if (c1 <= 0 || c2 <= 0 || Ccellb[c1] > 0 || Ccellb[c2] > 0) continue;
        const double slope = ((Cz[c2] - Ckdist[c2]) - (Cz[c1] - Ckdist[c1])) / (Fdist1[m] + Fdist2[m]);
        if (!(std::fabs(slope) > 0.01)) continue;
        const double u = std::hypot(0.5 * (Cxvel[c1] + Cxvel[c2]), 0.5 * (Cyvel[c1] + Cyvel[c2]));
        // Still water, or a face without area, carries no exchange.
        if (!(u > 0.0) || !(Farea[m] > 0.0)) continue;
        const double along = std::max(0.0, 1.0 - std::fabs(0.001 * Fflux[m] / Farea[m]) / u);
        if (along <= 0.0) continue;
        const double kMean = 0.5 * (Ckinen[c1] + Ckinen[c2]);
        double** const t1 = tableOf(Ftype1[m]);
        double** const t2 = tableOf(Ftype2[m]);
        for (int s = 1; s <= sizes; ++s) {
            const double theta = kMean > 0.0 ? 300.0 * kMean / ((F11 - 1.0) * S_3[s] * 9810.0) : 0.0;
            const double shields = F78 <= 6 ? theta : 0.4 * theta * theta + 0.06;
            double l = F78_2 / std::sqrt(shields) * slope;
            if (F78 <= 8) l = std::clamp(l, -1.0, 1.0);
            // A Shields number that is not a number (no grain diameter) moves
            // nothing rather than spoiling the coefficients.
            if (std::isnan(l)) continue;
            const double mass = -1000.0 * Farea[m] * u * l * along;
            const double fromTwo = std::max(-mass, 0.0), fromOne = std::max(mass, 0.0);
            if (t1) {
                t1[s][c1] += fromTwo;
                CapOfSize[s][c2] += fromTwo;
            }
            if (t2) {
                t2[s][c2] += fromOne;
                CapOfSize[s][c1] += fromOne;
            }
        }
    }
}
