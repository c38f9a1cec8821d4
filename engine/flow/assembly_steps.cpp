// Steps inserted into the assembly of an equation, after its coefficients,
// sources and relaxation and before the solve: the coupling of parent cells to
// the nested blocks inside them (F 261), the weight of suspended sediment in
// the vertical momentum equation (F 18), and the discharge of discharge group 1
// imposed on every cross-section of block 1 (F 413).
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/source_terms.h"
#include "engine/state/blocks.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_load.h"
#include "engine/state/structured_grid.h"

namespace {

bool validCell(int c) { return c >= 1 && c <= NoCells; }

// Calls f(c) for every cell of block b.
template <class F>
void forBlockCells(int b, F f) {
    const int last = std::min(Blocks[b].cellend, NoCells);
    for (int c = std::max(Blocks[b].cellstart, 1); c <= last; ++c) f(c);
}

// Calls f(c, p) for every cell c of the blocks of level above minLevel that
// has a parent cell p. A cell without a parent (0) is left out: element 0 of
// the equation arrays must stay 0 for the neighbour loops.
template <class F>
void forChildCells(int minLevel, F f) {
    for (int b = 1; b <= NoBlocks; ++b) {
        if (Blocks[b].level <= minLevel) continue;
        forBlockCells(b, [&](int c) {
            const int p = Cparent[c];
            if (validCell(p) && p != c) f(c, p);
        });
    }
}

void clearSums(int b) {
    forBlockCells(b, [](int c) {
        NestedSourceSum[c] = 0.0;
        NestedVolumeSum[c] = 0.0;
    });
}

// Option 19: a parent cell's source becomes the sum of its children's sources
// plus its own source for the part of its volume no child covers.
void replaceParentSources() {
    for (int b = 1; b < NoBlocks; ++b)
        if (Blocks[b].level <= 0) clearSums(b);
    forChildCells(0, [](int c, int p) {
        NestedSourceSum[p] += Csource[c];
        NestedVolumeSum[p] += Cvol[c];
    });
    for (int b = 1; b < NoBlocks; ++b) {
        if (Blocks[b].level > 0) continue;
        forBlockCells(b, [](int c) {
            if (Cvol[c] == 0.0) return;
            Csource[c] = NestedSourceSum[c] + (1.0 - NestedVolumeSum[c] / Cvol[c]) * Csource[c];
        });
    }
}

// Option 18: cells that are targets of listed boundary records are pulled
// towards the mean of their donors' values.
void pullTowardsListedDonors(double a) {
    for (int b = 1; b < NoBlocks; ++b)
        if (Blocks[b].level < MaxBlockLevel) clearSums(b);
    if (ListedCell && ListedDonor && ListedWeight)
        for (int l = 1; l <= NoListedCells; ++l) {
            const int t = ListedCell[l], d = ListedDonor[l][0];
            if (ListedWeight[l][0] >= -1e-20 || !validCell(t) || !validCell(d)) continue;
            NestedSourceSum[t] += Cf[d];
            NestedVolumeSum[t] += 1.0;
        }
    for (int b = 1; b < NoBlocks; ++b) {
        if (Blocks[b].level >= MaxBlockLevel) continue;
        forBlockCells(b, [a](int c) {
            if (NestedVolumeSum[c] > 0.5)
                Csource[c] += (NestedSourceSum[c] / NestedVolumeSum[c] - Cf[c]) * a * Cap[c];
        });
    }
}

// Options 16 and 17: each child adds its share of the parent's central
// coefficient to the parent, with its own value as the source.
void addChildShares(int minLevel, double a) {
    forChildCells(minLevel, [a](int c, int p) {
        if (Cvol[p] == 0.0) return;
        const double d = Cvol[c] * Cap[p] / Cvol[p];
        Cap[p] += d;
        Csource[p] += d * Cf[c] * a;
    });
}

// Options 11 to 15: the parent is tied to each child's value with weight a.
// The control reader refuses a >= 1 with these options.
void tieParentsToChildren(double a) {
    if (a >= 1.0) return;
    forChildCells(0, [a](int c, int p) {
        Cap[p] = Cap[p] / (1.0 - a);
        Csource[p] += Cf[c] * a * Cap[p];
    });
}

}  // namespace

void coupleNestedBlocks() {
    if (!Cparent || !Cap || !Csource || !Cf || !Cvol) return;
    const double a = F261_2;
    switch (F261) {
        case 19:
            if (NestedSourceSum && NestedVolumeSum) replaceParentSources();
            break;
        case 18:
            if (NestedSourceSum && NestedVolumeSum) pullTowardsListedDonors(a);
            break;
        case 17: addChildShares(1, a); break;
        case 16: addChildShares(0, a); break;
        case 11: case 12: case 13: case 14: case 15: tieParentsToChildren(a); break;
        default: break;
    }
}

namespace {

bool hasColumnNeighbour(int c) { return Ccellt[c] > 0 || Ccellb[c] > 0; }

void formSedimentLoad(double weight) {
    std::vector<double>& load = SedimentLoad.load;
    load.assign(static_cast<std::size_t>(NoCells) + 1, 0.0);
    for (int top = 1; top <= NoCells; ++top) {
        if (Ccellt[top] > 0) continue;
        double p = weight * Cconc[0][top] * Ckdist[top];
        load[static_cast<std::size_t>(top)] = p;
        for (int c = top, b = Ccellb[top], steps = 0; validCell(b) && steps < NoCells; c = b, b = Ccellb[b], ++steps) {
            p += weight * (Cconc[0][c] * Ckdist[c] + Cconc[0][b] * Ckdist[b]);
            load[static_cast<std::size_t>(b)] = p;
        }
    }
    SedimentLoad.generation = GridGeneration.load(std::memory_order_relaxed);
}

}  // namespace

// Laden water near the bed of the erosion flume holds many times the
// concentration of the cell above it. Taken as a force of each cell's own
// weight, the jump between the bed cell and the next could not be held by
// the pressure, whose vertical difference at a cell spans the cells above
// and below it and whose face fluxes compare the mean of those with the
// difference across the face: the bed cells sank at 0.19 m/s and the cells
// above rose as fast through the rigid lid's steady flow (F 18 100), and
// with the nearest-wall epsilon (F 409 2), which mixes less near the bed, a
// jump of 23 to 1 drove them at 1.2 m/s, their shear fed k, the bed shear
// and the erosion, and the run diverged after 5 sediment steps. The weight
// now enters as the load of the sediment above each centre, taken with the
// pressure's own vertical difference, and the face fluxes between cells of
// one column compare the pressure less that load: the pressure holds the
// weight of still laden water exactly, and only the differences of load
// between columns drive a flow. A cell alone in its column keeps its own
// weight.
void buoyancySource() {
    if (!Csource || !Cvol || !Cconc) return;
    const double weight = 1000.0 * 9.81 * (F11 - 1.0) * F18;
    const int last = std::min(LastCell, NoCells);
    const bool columns = Ccellt && Ccellb && Ckdist && Csurft && FvecZ;
    if (columns) formSedimentLoad(weight);
    const double* load = SedimentLoad.load.data();
    for (int c = std::max(FirstCell, 1); c <= last; ++c) {
        if (!columns || !hasColumnNeighbour(c)) {
            Csource[c] -= Cvol[c] * weight * Cconc[0][c];
            continue;
        }
        const int t = Ccellt[c] > 0 ? Ccellt[c] : 0, b = Ccellb[c] > 0 ? Ccellb[c] : 0;
        const double d = t > 0 && b > 0 ? 0.5 * (load[t] - load[b]) : (t > 0 ? load[t] - load[c] : load[c] - load[b]);
        if (Csurft[c] > 0) Csource[c] += d * FvecZ[Csurft[c]];
    }
}

void enforceLineDischarge() {
    if (Equation != EquationU && Equation != EquationPressure) return;
    if (NoBlocks < 1 || !zval || !Fflux || !Csurfe || !Ccellt || !Cxvel) return;
    if (Equation == EquationU && (!Cap || !Csource)) return;
    const GridBlock& block = Blocks[1];
    const double q = DischargeGroups[1].discharge;
    const int ilast = std::min({F452_3, block.ilast, G1 + 1});
    const int jfirst = std::max(block.jfirst, 0), jlast = std::min(block.jlast, G1_2 + 1);
    // Calls f(c) for every cell of the columns of i-line i.
    auto forLine = [&](int i, auto f) {
        for (int j = jfirst; j <= jlast; ++j) {
            const double z0 = zval[i][j][0];
            if (!(z0 >= 1.0 && z0 < NoCells + 1.0)) continue;
            for (int c = static_cast<int>(z0), steps = 0; validCell(c) && steps < NoCells; c = Ccellt[c], ++steps)
                f(c);
        }
    };
    for (int i = std::max(block.ifirst, 0); i <= ilast; ++i) {
        double s = 0.0;
        forLine(i, [&](int c) {
            const int f = Csurfe[c];
            if (f > 0) s += Fflux[f];
        });
        // A line that carries nothing has no direction to scale.
        if (std::abs(s) <= 1e-20) continue;
        const double factor = q / (s + 1e-20);
        if (Equation == EquationPressure) {
            forLine(i, [&](int c) { Cxvel[c] *= factor; });
        } else {
            // The push scales the line's velocities by the limited factor:
            // Cap times (b - 1) U, so that it has the units of the source
            // whatever the flow speed.
            const double push = std::clamp(factor, 1.0, 3.0) - 1.0;
            forLine(i, [&](int c) { Csource[c] += push * Cap[c] * Cxvel[c]; });
        }
    }
}
