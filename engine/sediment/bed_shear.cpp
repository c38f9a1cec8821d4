// Bed-shear adjustments run at the start of the bed concentration: k of the
// bed cells along discharge-group faces, and the bed shear per column of
// block 1 from other estimates than 300 k.
#include <algorithm>

#include "engine/setup/checked_int.h"
#include <cmath>

#include "engine/sediment/sediment.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/structured_grid.h"

namespace {

// The cell of a group face (its first cell, else its second) and the side
// code seen from that cell.
int faceCell(int f, int& side) {
    if (Fcell1[f] > 0) {
        side = Ftype1[f];
        return Fcell1[f];
    }
    side = Ftype2[f];
    return Fcell2[f];
}

// The neighbour array pointing away from a boundary face on `side` into the
// grid: a south face leads north, an east face west, and so on.
const int* inwardNeighbours(int side) {
    switch (side) {
        case SideS: return Ccelln;
        case SideE: return Ccellw;
        case SideN: return Ccells;
        case SideW: return Ccelle;
        default: return nullptr;
    }
}

double columnDepthFrom(int c) {
    double sum = 0.0;
    for (int x = c; x > 0; x = Ccellt[x]) sum += Ckdist[x];
    return 2.0 * sum;
}

int topCellOf(int c) {
    while (Ccellt[c] > 0) c = Ccellt[c];
    return c;
}

// Bed shear from the log law at the bed cell's centre.
double logLawShear(int c) {
    const double u = Cxvel[c], v = Cyvel[c];
    const double kappaTerm = 0.4 / std::log(30.0 * Ckdist[c] / Croughness[c]);
    return 1000.0 * (u * u + v * v) * kappaTerm * kappaTerm;
}

// Bed shear from the weight of the column on its inclined surface. The slope
// is that of the face below the top cell: between the two top cells, or the
// bed face itself in a column of one cell.
double slopeShear(int c, double depth) {
    const int t = topCellOf(c);
    const int f = Csurfb[t];
    const double nz = std::clamp(FnormZ[f], -1.0, 1.0);
    return 19600.0 * depth * std::tan(std::acos(nz));
}

}  // namespace

void adjustBoundaryBedK() {
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.surfno <= 0 || !group.surf) continue;
        const bool inflow = group.type == 1;
        if (!inflow && F320 < 20) continue;
        const bool twoSteps = inflow ? (F320 == 2 || F320 == 12) : F320 == 21;
        for (int k = 0; k < group.surfno; ++k) {
            int side = 0;
            const int x = faceCell(group.surf[k], side);
            if (x <= 0 || Ccellb[x] > 0) continue;
            const int* inward = inwardNeighbours(side);
            if (!inward) continue;
            int n = inward[x];
            if (n <= 0) continue;
            if (twoSteps && inward[n] > 0) n = inward[n];
            Ckinen[x] = inflow ? Ckinen[n] : std::min(Ckinen[x], Ckinen[n]);
        }
    }
}

void bedShearFactor() {
    if (!BedShear || NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        int count = 0;
        double phiSum = 0.0;
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int c = storedCellIndex(zval[i][j][0]);
            if (c <= 0) continue;
            const int b = pointbed[i][j];
            const double depth = b > 0 ? ColumnDepth[b] : columnDepthFrom(c);
            const double kShear = 300.0 * Ckinen[c];
            double value = kShear;
            switch (F499) {
                case 1: {
                    double phi = 1.0;
                    const double delta = b > 0 ? BbedformHeight[b] : 0.0;
                    if (delta > 1e-10) {
                        const double grain = F398 * Bd90[b];
                        const double form = 1.1 * delta * (1.0 - std::exp(-25.0 * delta / (7.3 * depth))) + grain;
                        phi = std::pow(std::min(1.0, grain / form), 0.25);
                    }
                    value = kShear * phi;
                    phiSum += phi;
                    ++count;
                    break;
                }
                case 2: value = logLawShear(c); break;
                case 3: value = slopeShear(c, depth); break;
                case 4: value = std::max(logLawShear(c), kShear); break;
                case 5: value = std::sqrt(logLawShear(c) * kShear); break;
                case 6: value = (logLawShear(c) + slopeShear(c, depth) + kShear) * 0.33333; break;
                default: break;
            }
            BedShear[i][j] = value;
        }
        // The bed-form reduction is taken relative to the row's mean, so that
        // it shifts shear between columns without changing the row's total.
        if (F499 == 1 && count > 0) {
            const double scale = count / (phiSum + 1e-20);
            for (int j = block.jfirst; j <= block.jlast; ++j)
                if (storedCellIndex(zval[i][j][0]) > 0) BedShear[i][j] *= scale;
        }
    }
}

void addGroupBedShear() {
    for (int g = 1; g <= 9; ++g) {
        const DischargeGroup& group = DischargeGroups[g];
        if (group.type != 0 || group.surfno <= 0 || !group.surf) continue;
        for (int k = 0; k < group.surfno; ++k) {
            int side = 0;
            const int x = faceCell(group.surf[k], side);
            if (x <= 0 || Ccellb[x] > 0) continue;
            if (columnDepthFrom(x) < F512_2) Ckinen[x] += F512 / 300.0;
        }
    }
}

void nearBedShear() {
    if (!BedShear || NoBlocks < 1) return;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast; ++i)
        for (int j = block.jfirst; j <= block.jlast; ++j) {
            const int c = storedCellIndex(zval[i][j][0]);
            if (c <= 0) continue;
            double kmax = 0.0, height = 0.0;
            for (int x = c; Ccellt[x] > 0; x = Ccellt[x]) {
                kmax = std::max(kmax, Ckinen[x]);
                height += Ckdist[c];
                if (height > Croughness[c]) break;
                height += Ckdist[c];
            }
            BedShear[i][j] = 300.0 * kmax;
        }
}
