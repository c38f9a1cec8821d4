// Friction sinks of the velocity equations near the bed (bed forms, the
// roughness height) and epsilon from k for the turbulence options that solve
// no epsilon equation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/solver/friction_sources.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isBedCell(int b) { return b >= 1 && b <= NoBedCells; }

double horizontalSpeed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// 9810 / 26^2: the friction factor of a bed-form roughness k_s is this times
// k_s^0.333 (a Strickler coefficient of 26 / k_s^(1/6)).
constexpr double BedformFrictionFactor = 14.511834319526628;

}  // namespace

void addBedformFriction() {
    if (Equation < EquationU || Equation > EquationW || !BbedformHeight || !Cbedcell || NoBlocks < 1) return;
    const int first = std::max(Blocks[1].cellstart, 1), last = std::min(Blocks[1].cellend, NoCells);
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] != 0) continue;
        const int b = Cbedcell[c];
        if (!isBedCell(b)) continue;
        int n = 0, top = c;
        double depth = 0.0;
        for (int k = c; isCell(k) && n < NoCells; k = Ccellt[k]) {
            ++n;
            depth += 2.0 * Ckdist[k];
            top = k;
        }
        const double d = BbedformHeight[b];
        const double ks = 1.1 * d * (1.0 - std::exp(-25.0 * d / (7.3 * depth)));
        if (!(ks > 0.0)) continue;
        const double share = horizontalSpeed(top) / n * BedformFrictionFactor * std::pow(ks, 0.333) / n;
        for (int k = c, m = 0; isCell(k) && m < n; k = Ccellt[k], ++m) Cap[k] += share;
    }
}

// The cells of a column that lie within the roughness height are slowed
// towards a linear profile from the bed up to the speed of the first cell
// whose centre lies above it. Heights are those of the cell centres above
// the bed (Ckdist is half a cell's height); the top cell takes no part.
void addRoughnessHeightSink(int first, int last) {
    if (Equation < EquationU || Equation > EquationV || !Croughness) return;
    const int from = std::max(first, 1), to = std::min(last, NoCells);
    for (int c = from; c <= to; ++c) {
        if (Ccellb[c] != 0) continue;
        const double ks = Croughness[c];
        double reference = 0.0, below = 0.0;
        for (int k = c, n = 0; isCell(k) && isCell(Ccellt[k]) && n < NoCells; k = Ccellt[k], ++n) {
            const double z = below + Ckdist[k];
            below += 2.0 * Ckdist[k];
            if (z > ks) {
                reference = horizontalSpeed(k);
                break;
            }
        }
        below = 0.0;
        for (int k = c, n = 0; isCell(k) && isCell(Ccellt[k]) && n < NoCells; k = Ccellt[k], ++n) {
            const double z = below + Ckdist[k];
            below += 2.0 * Ckdist[k];
            if (z > ks) break;
            Cap[k] += std::max(0.0, 1000.0 * (horizontalSpeed(k) - z / ks * reference)) * Cvol[k] * F189_2;
        }
    }
}

std::vector<double> Bdepth;

void computeReversalDepths() {
    Bdepth.assign(static_cast<std::size_t>(std::max(NoBedCells, 0)) + 1, 0.0);
    if (!Cbedcell) return;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] != 0) continue;
        const int b = Cbedcell[c];
        if (!isBedCell(b)) continue;
        const double bedU = Cxvel[c];
        double depth = 0.0;
        for (int k = c, n = 0; isCell(k) && n < NoCells; k = Ccellt[k], ++n) {
            if (Cxvel[k] * bedU < 0.0) break;
            depth += 2.0 * Ckdist[k];
        }
        Bdepth[static_cast<std::size_t>(b)] = depth;
    }
}

double scaleByHalfHeight(int cell) {
    if (!isCell(cell) || !(Ckdist[cell] > 0.0)) return 0.0;
    return 5.0 * CnutV[cell] * 0.0005 / Ckdist[cell];
}

void computeEpsilonFromK() {
    const int model = TurbulenceModel;
    const bool byDepth = model == 19 || model == 20;
    if (model != 18 && !(byDepth && Cbedcell && (model == 19 || ColumnDepth)))
        fatalError(-8, "Error in combination of F 24 and F 328 in control file\n\n");
    // The depth to the first reversed U follows the velocities of this
    // iteration.
    if (model == 19) computeReversalDepths();
    const double* depths = model == 19 ? Bdepth.data() : ColumnDepth;
    const double factor = F527;
    const int from = std::max(FirstCell, 1), to = std::min(LastCell, NoCells);
    for (int c = from; c <= to; ++c) {
        const double k = Ckinen[c];
        if (model == 18) {
            Cepsilon[c] = factor * k * k / (CnutH[c] + 1e-20);
        } else {
            const int b = Cbedcell[c];
            const double depth = isBedCell(b) ? depths[b] : 0.0;
            Cepsilon[c] = factor * std::pow(std::max(k, 0.0), 1.5) / (depth + 1e-20);
        }
    }
}
