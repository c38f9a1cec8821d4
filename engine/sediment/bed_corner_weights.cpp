// How the level change of one bed column is shared among its four corner
// points (F 205). The move of corner k is proportional to W_k / A_k, so the
// options either enlarge the corner areas A_k (a smaller move there) or scale
// the corner weights W_k (a larger move there). Both families keep the corner
// volumes 0.25 x A_k x m_k summing to the column's volume: the areas are
// rescaled to their former sum, the weights to a sum of 4.
#include <algorithm>
#include <cmath>

#include "engine/sediment/bed_change.h"
#include "engine/setup/zidido_log.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The cell corner point that lies on corner k of the column.
int cornerPoint(int c, int k) {
    switch (k) {
        case 0: return Cpoint3[c];
        case 1: return Cpoint2[c];
        case 2: return Cpoint1[c];
        default: return Cpoint4[c];
    }
}

// Corner factors below this would give a corner a zero area, and with it an
// infinite move; the weight family has the same floor.
constexpr double FactorFloor = 0.001;

// Multiplies the corner areas by the factors and rescales them so that the
// corners still place the column's volume. A corner moves by the volume over
// its area, and the grid takes the move over the area the corner stands for,
// its area before the shaping; rescaled to their former sum, the shaped
// areas placed more or less than the column booked (5 % of a wide flume's
// bed change with option 5).
void scaleAreas(BedColumnCorners& col, const double factor[4]) {
    double before[4];
    for (int k = 0; k < 4; ++k) {
        before[k] = col.A[k];
        col.A[k] *= std::max(factor[k], FactorFloor);
    }
    double placed = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (!(col.A[k] > 0.0)) return;
        placed += 0.25 * before[k] / col.A[k];
    }
    for (int k = 0; k < 4; ++k) col.A[k] *= placed;
}

// Family A: h_k large at low corners, l_k large at high corners.
void levelFactors(const BedColumnCorners& col, double u, double low[4], double high[4]) {
    const double zmax = std::max({col.z[0], col.z[1], col.z[2], col.z[3]});
    const double zmin = std::min({col.z[0], col.z[1], col.z[2], col.z[3]});
    const double r = 1.0 / (zmax - zmin + 1e-20);
    for (int k = 0; k < 4; ++k) {
        low[k] = (zmax - col.z[k]) * r + u;
        high[k] = (col.z[k] - zmin) * r + u;
    }
}

// Family W: multiplies W_k by F-low (large at low corners) or F-high (large
// at high corners) for the top T and bottom B.
void weightByLevel(BedColumnCorners& col, bool lowCorners, double T, double B, double u) {
    const double r = 1.0 / std::max(T - B, 1e-10);
    for (int k = 0; k < 4; ++k) {
        const double f = lowCorners ? std::max(T - col.z[k], 0.0) : std::max(col.z[k] - B, 0.0);
        col.W[k] *= std::max(f * r + u, FactorFloor);
    }
}

// Scales the weights to a sum of 4, so that the corner volumes add up to the
// column's volume.
void normaliseWeights(BedColumnCorners& col, double tiny) {
    const double sum = col.W[0] + col.W[1] + col.W[2] + col.W[3] + tiny;
    if (sum <= 0.0) return;
    for (int k = 0; k < 4; ++k) col.W[k] *= 4.0 / sum;
}

// Family A by the flow direction: corners upstream of the cell centre (the
// direction from the corner to the centre runs with the flow) get larger
// areas.
void shapeByFlow(BedColumnCorners& col) {
    const int c = col.c;
    double factor[4];
    for (int k = 0; k < 4; ++k) {
        const int p = cornerPoint(c, k);
        const double ck = cornerCosine(Cxvel[c], Cyvel[c], Cx[c] - PointX[p], Cy[c] - PointY[p]);
        factor[k] = ck > 0.0 ? 1.0 + ck : 1.0;
    }
    scaleAreas(col, factor);
}

double neighbourWarp(int i, int j) {
    if (i < 0 || j < 0 || i > G1 + 1 || j > G1_2 + 1) return 0.0;
    const int b = pointbed[i][j];
    return b > 0 ? BedTwist[b] : 0.0;
}

}  // namespace

double cornerCosine(double a, double b, double c, double d) {
    return (a * c + b * d) / (std::sqrt((a * a + b * b) * (c * c + d * d)) + 1e-20);
}

void weightBedCorners(BedColumnCorners& col) {
    const double u = F205_2;
    const double dz = col.dz;
    const double zmax = std::max({col.z[0], col.z[1], col.z[2], col.z[3]});
    const double zmin = std::min({col.z[0], col.z[1], col.z[2], col.z[3]});
    const double smax = std::max({col.s[0], col.s[1], col.s[2], col.s[3]});
    double low[4], high[4];
    levelFactors(col, u, low, high);

    switch (F205) {
        case 1:
            if (dz < 0) scaleAreas(col, low);
            else if (dz > 0) scaleAreas(col, high);
            break;
        case 2:
            if (dz < 0) scaleAreas(col, low);
            break;
        case 3: {
            // Only on a twisted column whose side neighbours twist the other way.
            const double warp = BedTwist[col.b];
            const double mean = 0.25 * (neighbourWarp(col.i + 1, col.j) + neighbourWarp(col.i, col.j - 1) +
                                        neighbourWarp(col.i - 1, col.j) + neighbourWarp(col.i, col.j + 1));
            if ((warp > 0.03 && mean < -0.03) || (warp < -0.03 && mean > 0.03)) {
                if (dz < 0) scaleAreas(col, low);
                else if (dz > 0) scaleAreas(col, high);
            }
            break;
        }
        case 4:
            if (dz > 0) scaleAreas(col, low);
            else if (dz < 0) scaleAreas(col, high);
            break;
        case 5:
            shapeByFlow(col);
            break;
        case 6:
            if (dz < 0) shapeByFlow(col);
            break;
        case 9: {
            const int f = Csurfb[col.c];
            // A non-positive F 109 leaves the deposition unreduced by the slope.
            const double v = dz < 0 ? -1.0 : F109 > 0 ? std::min(FnormZ[f] / F109, 1.0) : 1.0;
            for (int k = 0; k < 4; ++k) {
                const int p = cornerPoint(col.c, k);
                col.W[k] = 1.0 + v * cornerCosine(FnormX[f], FnormY[f], PointX[p] - Cx[col.c], PointY[p] - Cy[col.c]);
            }
            normaliseWeights(col, 1e-20);
            break;
        }
        case 11: {
            const double depth = 0.25 * (col.s[0] + col.s[1] + col.s[2] + col.s[3]) -
                                 0.25 * (col.z[0] + col.z[1] + col.z[2] + col.z[3]);
            if (dz < 0 && depth > F94_2) scaleAreas(col, low);
            break;
        }
        case 12:
            fatalError(1, "Error in F 205 data set. Option 12 is discontinued due to bug\n");
        case 13:
        case 18:
            weightByLevel(col, true, std::max(smax, zmin), zmin, u);
            normaliseWeights(col, 0.0);
            break;
        case 14:
            weightByLevel(col, dz > 0, zmax, zmin, u);
            normaliseWeights(col, 0.0);
            break;
        case 15:
            weightByLevel(col, dz > 0, smax, zmin, u);
            normaliseWeights(col, 0.0);
            break;
        case 16:
            if (dz > 0) weightByLevel(col, true, smax, zmin, u);
            else weightByLevel(col, false, zmax, zmin, u);
            normaliseWeights(col, 0.0);
            break;
        case 17: {
            double dmin = col.s[0] - col.z[0];
            for (int k = 1; k < 4; ++k) dmin = std::min(dmin, col.s[k] - col.z[k]);
            if (dz > 0 && dz > dmin) weightByLevel(col, true, dmin, std::min(zmin, dmin - F94), u);
            normaliseWeights(col, 0.0);
            break;
        }
        case 19:
            if (dz > 0) {
                weightByLevel(col, true, std::max(smax, zmin), zmin, u);
                normaliseWeights(col, 0.0);
            }
            break;
        case 20: {
            const bool lowCorners = dz > 0 || std::min(smax, col.s[2] - col.z[2]) < 0;
            weightByLevel(col, lowCorners, smax, zmin, u);
            normaliseWeights(col, 0.0);
            break;
        }
        case 21:
            // Normalised to 4 like every other weighting: a sum of 1 would
            // place only a quarter of the column's change and lose the rest
            // without a defect.
            weightByLevel(col, dz > 0, smax, zmin, u);
            normaliseWeights(col, 0.0);
            break;
        default:
            break;
    }
}
