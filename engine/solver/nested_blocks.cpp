// Coupling of nested blocks to the coarser grid around them: the listed cells
// along a nested block's edge take their inflow from donor cells of the
// parent grid, the pressure correction keeps each nested block in balance,
// and after a solve the coarser cells are pulled towards the mean of the finer
// cells inside them. Both run serially on the calling thread.
#include <algorithm>
#include <cmath>

#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/sediment.h"

namespace {

constexpr int Donors = 4;

int blockCount() { return std::clamp(NoBlocks, 0, MaxBlocks); }

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// A value of field `a` at cell c; 0 for no cell.
double at(const double* a, int c) { return a && isCell(c) ? a[c] : 0.0; }

// The flux of velocity (u, v, w) through face f, counted into the nested
// block: the area vector points out of the face's first cell, so a face
// without a second cell (the cell is outside the listed cell's side) has its
// sign reversed.
double inwardFlux(double u, double v, double w, int f) {
    const double q = u * FvecX[f] + v * FvecY[f] + w * FvecZ[f];
    return Fcell2[f] == 0 ? -q : q;
}

bool listedTablesExist() {
    return ListedFace && ListedCell && ListedBlock && ListedDonor && ListedDirection && ListedWeight && ListedFlux &&
           FvecX && FvecY && FvecZ && Fcell2 && Cxvel && Cyvel && Czvel;
}

bool validFace(int f) { return f >= 1 && f <= NoSurfaces; }

// Donor weights of every entry, its interpolated flux, and the weights turned
// into the donors' shares of the inflow mass flux (kg/s).
void computeDonorWeights() {
    for (int l = 1; l <= NoListedCells; ++l) {
        double* weight = ListedWeight[l];
        const int f = ListedFace[l];
        double sum = 0.0;
        for (int i = 0; i < Donors; ++i) {
            const int d = ListedDonor[l][i];
            const double* v = ListedDirection[l][i];
            weight[i] = std::fabs(at(Cxvel, d) * v[0] + at(Cyvel, d) * v[1] + at(Czvel, d) * v[2]);
            sum += weight[i];
        }
        double u = 0.0, v = 0.0, w = 0.0;
        for (int i = 0; i < Donors; ++i) {
            weight[i] /= sum + 1e-20;
            const int d = ListedDonor[l][i];
            u += weight[i] * at(Cxvel, d);
            v += weight[i] * at(Cyvel, d);
            w += weight[i] * at(Czvel, d);
        }
        const double q = validFace(f) ? inwardFlux(u, v, w, f) : 0.0;
        ListedFlux[l] = q;
        const double mass = q >= 0.0 ? 1000.0 * q : 0.0;
        for (int i = 0; i < Donors; ++i) weight[i] *= mass;
    }
}

// Upwind inflow into every listed cell: the donors' value of `phi` carried in
// by their shares of the inflow.
void addDonorInflow(const double* phi, double* cap, double* source) {
    if (!phi || !cap || !source) return;
    for (int l = 1; l <= NoListedCells; ++l) {
        const int c = ListedCell[l];
        if (!isCell(c)) continue;
        double weights = 0.0, carried = 0.0;
        for (int i = 0; i < Donors; ++i) {
            weights += ListedWeight[l][i];
            carried += ListedWeight[l][i] * at(phi, ListedDonor[l][i]);
        }
        cap[c] += weights;
        source[c] += carried;
    }
}

// The pressure correction: each nested block's edge fluxes relaxed towards
// those of its own cells, its outflows scaled to its inflow, and the result
// added to the listed cells as mass sources.
void balanceNestedBlocks() {
    if (!Csource) return;
    for (int o = 1; o <= blockCount(); ++o) {
        const GridBlock& block = Blocks[o];
        if (block.level <= 0) continue;
        const int row = block.level == 1 ? 0 : std::max(F280, 0);
        double in = 0.0, out = 0.0;
        for (int l = 1; l <= NoListedCells; ++l) {
            if (ListedBlock[l] != o) continue;
            const int c = ListedCell[l], f = ListedFace[l];
            const double Q = isCell(c) && validFace(f) ? inwardFlux(Cxvel[c], Cyvel[c], Czvel[c], f) : 0.0;
            double& q = ListedFlux[l];
            const double mean = 0.5 * q + 0.5 * Q;
            switch (row) {
                case 0: q = mean; break;
                case 1: q = q > 0.0 ? q : (Q < 0.0 ? Q : mean); break;
                case 2: q = Q < 0.0 ? Q : (q > 0.0 ? q : mean); break;
                case 3:
                    if (Q > 0.0) {
                        q = mean;
                        if (q > 0.0) in += q;
                    }
                    break;
                default: break;
            }
            if (row <= 2) {
                if (q > 0.0)
                    in += q;
                else
                    out += std::fabs(q);
            }
        }
        if (row == 3) out = 0.001 * DischargeGroups[1].discharge;
        // From row 4 on the fluxes stand as they are: with no inflow and no
        // outflow counted, a scaling would remove every outflow and leave the
        // block with the inflows as a source it cannot get rid of.
        const bool scale = row <= 3;
        const double factor = in / (out + 1e-30);
        for (int l = 1; l <= NoListedCells; ++l) {
            if (ListedBlock[l] != o) continue;
            double& q = ListedFlux[l];
            if (scale && q < 0.0) q *= factor;
            const int c = ListedCell[l];
            if (isCell(c)) Csource[c] += 1000.0 * q;
        }
    }
}

}  // namespace

void updateListedBoundaryCells() {
    for (int b = 0; b < BlockTableSize; ++b) NestedBlockFlag[b] = b >= 1 && b <= blockCount() && Blocks[b].level > 0;
    if (F126 > 0) return;
    if (NoListedCells <= 0 || !listedTablesExist()) return;

    const int e = Equation;
    // V and W reuse the weights of U, epsilon those of k, the sediment and
    // the further scalars those of the first scalar.
    if (e == EquationU || e == EquationPressure || e == EquationK || e == 8) computeDonorWeights();
    switch (e) {
        case EquationU: addDonorInflow(Cxvel, Cap, Csource); return;
        case EquationV: addDonorInflow(Cyvel, Cap, Csource); return;
        case EquationW: addDonorInflow(Czvel, Cap, Csource); return;
        case EquationK: addDonorInflow(Ckinen, Cap, Csource); return;
        case EquationEpsilon: addDonorInflow(Cepsilon, Cap, Csource); return;
        case EquationPressure: balanceNestedBlocks(); return;
        default: break;
    }
    if (e == EquationConcentration) {
        // The sediment concentration of size SizeNumber.
        if (FlagTSC <= 0 || !Cconc) return;
        const int s = SizeNumber;
        if (s < 1 || s > std::max(F79_2, 1)) return;
        if (F79_2 <= 1)
            addDonorInflow(Cconc[1], Cap, Csource);
        else if (CapOfSize && Csourcem)
            addDonorInflow(Cconc[s], CapOfSize[s], Csourcem[s]);
        return;
    }
    // A further scalar takes its own values at the donors.
    const int n = e - 8;
    if (n >= 0 && n < F50 && Ccomp) addDonorInflow(Ccomp[n], Cap, Csource);
}

void blendNestedBlocks() {
    if (!Cf || !Cap || !Csource || !Cparent || !Cvol) return;
    const double w = F261_2;
    auto cellsOf = [](const GridBlock& block, auto body) {
        const int last = std::min(block.cellend, NoCells);
        for (int c = std::max(block.cellstart, 1); c <= last; ++c) body(c);
    };
    for (int b = 1; b <= blockCount(); ++b)
        if (Blocks[b].level < MaxBlockLevel) cellsOf(Blocks[b], [](int c) { Cap[c] = Csource[c] = 0.0; });
    for (int b = 1; b <= blockCount(); ++b)
        if (Blocks[b].level > 0)
            cellsOf(Blocks[b], [](int c) {
                // A cell without a parent (none was found) adds nowhere.
                const int p = Cparent[c];
                if (!isCell(p)) return;
                Csource[p] += Cf[c] * Cvol[c];
                Cap[p] += Cvol[c];
            });
    for (int b = 1; b <= blockCount(); ++b)
        if (Blocks[b].level < MaxBlockLevel)
            cellsOf(Blocks[b], [w](int c) {
                const bool children = Cap[c] > 0.0;
                const double x = std::max(Cvol[c] - Cap[c], 0.0);
                Cap[c] += x;
                Csource[c] += x * Cf[c];
                // Without children the cell keeps its value exactly.
                if (children) Cf[c] = w * Csource[c] / Cap[c] + (1.0 - w) * Cf[c];
            });
}
