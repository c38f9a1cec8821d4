// The couplings of the cells that meet several cells on one horizontal side
// (the multi-neighbour lists of F 137). The face loop of the assembly holds
// one coefficient per cell side; a top cell beside a taller column needs one
// per listed cell, and each listed cell's coefficient towards it must be the
// same face's coupling, so that the pair stays conservative.
#include <algorithm>
#include <cmath>

#include "engine/solver/coefficients.h"
#include "engine/solver/solver.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"

namespace {

// One side of the lists. For the e and n sides the cell is Fcell1 of the
// listed cells' faces, so flux above 0 leaves it; for w and s it enters it.
struct ListSide {
    int* count;
    int** cells;
    double** anb;
    double** anbb;
    int* facing;       // the listed cell's face towards the cell
    double* back;      // the listed cell's coefficient towards the cell
    double* plain;     // the cell's plain coefficient of this side
    int* beyond;       // the listed cell's neighbour on the far side
    int* before;       // the listed cell's neighbour on the side facing the cell
    bool cellIsFirst;
};

bool arraysExist() {
    return CmultiCountE && CmultiCountW && CmultiCountN && CmultiCountS && CmultiCellE && CmultiCellW && CmultiCellN &&
           CmultiCellS && CmultiAnbE && CmultiAnbW && CmultiAnbN && CmultiAnbS && CnutH && Fdist1 && Fdist2 && Farea &&
           Fflux && Cae && Caw && Can && Cas && Cidist;
}

// The diffusion conductance D of face f between cell c and listed cell n, and
// the power-law factor A of its Peclet number.
struct Conductance {
    double d, a;
};

Conductance conductance(int f, int c, int n) {
    const double g = 1.0 / (Fdist1[f] + Fdist2[f] + 1e-20);
    const double nu = g * (Fdist1[f] * CnutH[n] + Fdist2[f] * CnutH[c]);
    const double d = nu * Farea[f] * g;
    const double peclet = std::fabs(Fflux[f]) / (d + 1e-20);
    return {d, std::max(0.0, std::pow(1.0 - 0.1 * std::min(peclet, 20.0), 5))};
}

void powerLawSide(const ListSide& s, int c) {
    const int count = std::min(s.count[c], znumber);
    if (count <= 0 || !s.cells[c] || !s.anb[c]) return;
    for (int j = 0; j < count; ++j) {
        const int n = s.cells[c][j];
        const int f = n >= 1 && n <= NoCells ? s.facing[n] : 0;
        if (f < 1 || f > NoSurfaces) continue;
        const Conductance k = conductance(f, c, n);
        const double outward = s.cellIsFirst ? Fflux[f] : -Fflux[f];
        s.back[n] = k.a * k.d + std::max(outward, 0.0);
        s.anb[c][j] = k.a * k.d + std::max(-outward, 0.0);
    }
    s.plain[c] = 0.0;
}

void secondOrderSide(const ListSide& s, int c) {
    const int count = std::min(s.count[c], znumber);
    if (count <= 0 || !s.cells[c] || !s.anb[c]) return;
    double* const second = s.anbb ? s.anbb[c] : nullptr;
    for (int j = 0; j < count; ++j) {
        const int n = s.cells[c][j];
        const int f = n >= 1 && n <= NoCells ? s.facing[n] : 0;
        if (f < 1 || f > NoSurfaces) continue;
        const Conductance k = conductance(f, c, n);
        const double diffusion = k.a * k.d;
        const double outward = s.cellIsFirst ? Fflux[f] : -Fflux[f];
        double entry = diffusion, beyondEntry = 0.0;
        if (outward < 0.0) {
            const double inflow = std::fabs(Fflux[f]);
            const int m = s.beyond[n];
            if (m >= 1 && m <= NoCells) {
                const double w = (2 * Cidist[n] + Cidist[m]) / (Cidist[n] + Cidist[m]);
                beyondEntry = inflow * (1 - w);
                const double wn = s.before[n] > 0 ? 1.33 * w : w;
                entry = diffusion + wn * inflow;
            } else {
                entry = diffusion + inflow;
            }
        }
        s.anb[c][j] = entry;
        if (second) second[j] = beyondEntry;
    }
    s.plain[c] = 0.0;
}

}  // namespace

void computeMultiNeighbourCoefficients() {
    if (F137 <= 0 || !arraysExist()) return;
    const ListSide sides[4] = {
        {CmultiCountE, CmultiCellE, CmultiAnbE, CmultiAnbbE, Csurfw, Caw, Cae, Ccelle, Ccellw, true},
        {CmultiCountW, CmultiCellW, CmultiAnbW, CmultiAnbbW, Csurfe, Cae, Caw, Ccellw, Ccelle, false},
        {CmultiCountN, CmultiCellN, CmultiAnbN, CmultiAnbbN, Csurfs, Cas, Can, Ccelln, Ccells, true},
        {CmultiCountS, CmultiCellS, CmultiAnbS, CmultiAnbbS, Csurfn, Can, Cas, Ccells, Ccelln, false},
    };
    const bool secondOrder = convectionScheme(Equation) == 1;
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    for (int c = first; c <= last; ++c)
        for (const ListSide& s : sides) {
            if (secondOrder)
                secondOrderSide(s, c);
            else
                powerLawSide(s, c);
        }
}
