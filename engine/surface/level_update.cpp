// The default free-surface algorithm: every grid point's level moves towards
// the level that the pressure of the top cells around it implies,
// hydrostatically, relative to the datum. No equation system is solved.
#include <algorithm>
#include <cmath>

#include "engine/state/bed_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/run_state.h"
#include "engine/state/surface_state.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"
#include "engine/surface/surface_equations.h"
#include "engine/surface/surface_grid.h"

using namespace surface_grid;

namespace {

// The solver-stage forms (one datum, two data) take no relaxation factor of
// the surface computation and no F 517; their energy bound and column means
// hold with two data as well.
enum class Variant { Statistics, ReverseSweep, Plain, TwoReferences, Stage, StageTwoReferences };

bool statisticsExist() {
    return SurfaceStatCount && SurfaceStatSumN && SurfaceStatSumN2 && SurfaceStatSumP && SurfaceStatSumNP;
}

// F 143: the pressure sums of every column become the mean (2) or the value
// of the least-squares line at the latest sample (1); the datum pressure is
// that of the reference column.
void prepareStatistics() {
    const double latest = SurfaceStatSample;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange r = columnRange(Blocks[b]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) {
                const double n = SurfaceStatCount[i][j];
                if (n <= 1) continue;
                const double sumN = SurfaceStatSumN[i][j], sumP = SurfaceStatSumP[i][j];
                if (F143 == 2) {
                    SurfaceStatSumP[i][j] = sumP / n;
                } else {
                    const double sxy = (SurfaceStatSumNP[i][j] - sumN * sumP / n) / (n - 1);
                    const double sxx = (SurfaceStatSumN2[i][j] - sumN * sumN / n) / (n - 1);
                    const double slope = sxx != 0.0 ? sxy / sxx : 0.0;
                    SurfaceStatSumP[i][j] = sumP / n + slope * (latest - sumN / n);
                }
            }
    }
    if (pointInArrays(iPres, jPres)) GlobPresRef = SurfaceStatSumP[iPres][jPres];
}

// The mean velocity of the cells, for the energy bound.
void meanVelocity(const int* cells, int n, double& u, double& v) {
    u = v = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!isCell(cells[k])) continue;
        u += Cxvel[cells[k]];
        v += Cyvel[cells[k]];
    }
    u /= n;
    v /= n;
}

double horizontalDistance(double x0, double y0, double x1, double y1) {
    return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
}

// Keeps the new level within F 148 slope of the neighbouring points of the
// block (already moved ones with their new level).
double limitSlope(const GridBlock& block, int i, int j, double z, double dz) {
    double zMax = 100000.0, zMin = -100000.0;
    auto neighbour = [&](int ni, int nj) {
        if (!pointInArrays(ni, nj)) return;
        const double l = horizontalDistance(xval[i][j], yval[i][j], xval[ni][nj], yval[ni][nj]);
        zMax = std::min(zMax, level(ni, nj) + F148 * l);
        zMin = std::max(zMin, level(ni, nj) - F148 * l);
    };
    if (i >= block.ifirst) neighbour(i - 1, j);
    if (i < block.ilast) neighbour(i + 1, j);
    if (j < block.jlast) neighbour(i, j + 1);
    if (j >= block.jfirst) neighbour(i, j - 1);
    dz = std::min(dz, zMax - z);
    dz = std::max(dz, zMin - z);
    if (zMax < zMin) dz = 0.0;
    return dz;
}

struct Datum {
    int c;   // bottom cell of the reference column
    int c2;  // bottom cell of the second reference column (0: none)
};

void movePoint(Variant variant, const GridBlock& block, int i, int j, const Datum& datum) {
    PointColumns p = pointColumns(i, j);
    if (p.sum() <= 0) return;
    if (F64flag == 1)
        for (int& c : p.c)
            if (c) c = topOf(c);
    if (NoBlocks > 1) {
        completeAcrossJoins(p);
        completeAcrossJoins(p);
    }
    const int n = p.count();
    if (n == 0) return;
    // The statistics variant reads the columns by index; the others the top cells.
    const PointColumns bottoms = p;
    if (variant != Variant::Statistics && F64flag != 1)
        for (int& c : p.c)
            if (c) c = topOf(c);

    double pressure = 0.0;
    if (variant == Variant::Statistics) {
        for (int c : bottoms.c) {
            if (!isCell(c) || !Cbedcell || !Bkooi || !Bkooj) continue;
            const int b = Cbedcell[c];
            if (b < 1 || b > NoBedCells) continue;
            const int bi = Bkooi[b], bj = Bkooj[b];
            if (pointInArrays(bi, bj)) pressure += SurfaceStatSumP[bi][bj];
        }
    } else {
        const bool columnMeans = (F233 == 6 || F233 == 7) && BmeanPressure && Cbedcell &&
                                 variant != Variant::TwoReferences;
        for (int c : p.c) pressure += columnMeans ? BmeanPressure[isCell(c) ? Cbedcell[c] : 0] : Pres[c];
    }
    pressure /= n;

    const double z = level(i, j);
    const double bed = bedLevel(i, j);
    double dz = 0.0;
    const bool twoReferences = variant == Variant::TwoReferences || variant == Variant::StageTwoReferences ||
                               (variant == Variant::Statistics && datum.c2 != 0);
    if (twoReferences) {
        const double r1 = isCell(datum.c) ? horizontalDistance(xval[i][j], yval[i][j], Cx[datum.c], Cy[datum.c]) : 0.0;
        const double r2 = isCell(datum.c2) ? horizontalDistance(xval[i][j], yval[i][j], Cx[datum.c2], Cy[datum.c2]) : 0.0;
        const double w = r1 / (r1 + r2 + 1e-20);
        dz = (pressure - (1.0 - w) * GlobPresRef - w * GlobPresRef2) * HeadFactor -
             (z - (1.0 - w) * GlobZRef - w * ZRef2);
        dz *= G6_4;
    } else if (variant == Variant::Stage) {
        dz = ((pressure - GlobPresRef) * HeadFactor - (z - GlobZRef)) * G6_4;
    } else if (variant == Variant::Plain) {
        double e = (pressure - GlobPresRef) * HeadFactor;
        if (F477 == 3) e *= SurfaceRelaxation;
        dz = (e - (z - GlobZRef)) * G6_4 * SurfaceRelaxation;
    } else {
        dz = (pressure - GlobPresRef) * HeadFactor - (z - GlobZRef);
        if (variant == Variant::Statistics) dz *= G6_4;
    }

    if (variant != Variant::TwoReferences && (F132 > 0.5 || (variant == Variant::Plain && F517 == 1))) {
        double u = 0.0, v = 0.0;
        if (variant == Variant::Statistics) {
            const int tops[4] = {topOf(bottomCell(i, j)), topOf(bottomCell(i, j + 1)), topOf(bottomCell(i + 1, j)),
                                 topOf(bottomCell(i + 1, j + 1))};
            meanVelocity(tops, n, u, v);
        } else {
            meanVelocity(p.c, n, u, v);
        }
        if (F132 > 0.5 && z > bed) dz = std::max(dz, (u * u + v * v) / (F132 * F132 * 9.81) - (z - bed));
        if (variant == Variant::Plain && F517 == 1)
            dz *= std::max(1.0 - std::sqrt(u * u + v * v) / std::max(z - bed, F94), 0.01);
    }
    if (F148 > 0) dz = limitSlope(block, i, j, z, dz);
    setLevelBoth(i, j, z + dz);
}

}  // namespace

void updateLevelsFromPressureField(int c, int c2) {
    if (!zval || !xval || !yval || !Pres) return;
    Variant variant = Variant::Plain;
    if ((F143 == 1 || F143 == 2) && statisticsExist())
        variant = Variant::Statistics;
    else if (F480 > 0)
        variant = Variant::ReverseSweep;
    else if (c2 != 0)
        variant = Variant::TwoReferences;
    Pres[0] = 0.0;
    if (variant == Variant::Statistics) prepareStatistics();
    const Datum datum{c, c2};

    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const GridBlock& block = Blocks[b];
        const PointRange points = pointRange(block);
        switch (variant) {
            // The statistics variant moves every point of the block as the
            // plain one does: left at their start level, the inflow line and
            // the side line of the first point column stood 4 cm below the
            // rest of a sloping channel.
            case Variant::ReverseSweep:
                for (int i = points.i1; i >= points.i0; --i)
                    for (int j = points.j0; j <= points.j1; ++j) movePoint(variant, block, i, j, datum);
                break;
            default:
                for (int i = points.i0; i <= points.i1; ++i)
                    for (int j = points.j0; j <= points.j1; ++j) movePoint(variant, block, i, j, datum);
                break;
        }
    }
}

void updateLevelsFromPressure() {
    if (!zval || !xval || !yval || !Pres) return;
    const Datum datum{bottomCell(iPres, jPres), G6_2 != 0 ? bottomCell(iPres2, jPres2) : 0};
    const Variant variant = datum.c2 != 0 ? Variant::StageTwoReferences : Variant::Stage;
    Pres[0] = 0.0;
    for (int b = 1; b <= NoBlocks; ++b) {
        if (!movedBlock(b)) continue;
        const PointRange points = pointRange(Blocks[b]);
        for (int i = points.i0; i <= points.i1; ++i)
            for (int j = points.j0; j <= points.j1; ++j) movePoint(variant, Blocks[b], i, j, datum);
    }
}
