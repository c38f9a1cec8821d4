#pragma once
// The phases of one inner iteration of the main water-flow driver, as its
// timing table OmpTimes stamps them, with the bytes per cell each phase has to
// move: for the "time to move the data" ratios of the benchmarks.
//
// Bytes per cell that each phase has to move, counted as STREAM counts them
// (each byte read or written once; a cell has about three faces of its own;
// doubles 8 bytes, cell and face numbers 4). They are estimates of the data
// the loops touch, not measurements:
//  - momentum (U, V, W, each): coefficient assembly, three faces of area,
//    flux, two distances, two far-cell weights and two cell numbers
//    (3 x 56 = 168) plus the six coefficients written (48) and two
//    viscosities read (16); wall terms, pressure gradients and sources, the
//    six neighbour numbers (24), the pressures read (8), the face vectors of
//    three faces (72) and Cap and Csource written (16); finishing, the six
//    coefficients (48), Cap and Csource read and written (32), the velocity
//    and 1/a_P (16) and the residual pass over coefficients, neighbour
//    numbers and values (48 + 24 + 16); and the sweeps of the solve, 208
//    bytes each (eight coefficient and source values, six neighbour numbers,
//    the value read and written, forward and backward).
//  - face fluxes: three faces of cell numbers, far cells, face vector, area
//    and two distances, flux written (3 x 72) and the velocity, pressure and
//    1/a_P of the cell (40): 256.
//  - pressure coefficients and continuity defect: three faces of cell numbers,
//    area and distances (3 x 32), 1/a_P (8), six coefficients written (48),
//    the six face fluxes of the defect through the face numbers (72) and the
//    source written (8): 232.
//  - pressure finishing: coefficients (48), Cap and Csource (24), the
//    correction cleared (8) and the residual pass (88): 168.
//  - pressure block correction (K 5 of the pressure correction, the block
//    solves of F 168): for each of the two line directions, the line sums
//    read Cap, Csource, the correction and the six neighbour coefficients
//    (72), four side-neighbour numbers and the line tables of those
//    neighbours (16 + 16) and the two vertical neighbour numbers (8); the
//    correction reads and writes the correction (16): 2 x 128 = 256, and the
//    line tables of the cells are built once per correction (12): 268. A run
//    without a block correction shows 0 here.
//  - pressure solve: its sweeps, 208 bytes each.
//  - flux and velocity correction: three faces of cell numbers, area,
//    distances and flux read and written (3 x 48), the correction of the six
//    neighbours through their numbers (24 + 8), the geometry of the gradient
//    (48), velocities read and written (48), pressure read and written (16)
//    and 1/a_P (8): 296.
//  - k assembly: the eddy viscosity (k and epsilon read, two viscosities
//    written: 32), the coefficients and sources cleared (64), the production
//    from the velocity gradients (six neighbour and six face numbers, 48; the
//    three velocities, 24; six face vectors, 144; three half widths and the
//    face's first cell, 48; viscosity, volume and source, 24) and the face
//    coefficients as for momentum (216): 600.
//  - k finishing: as the momentum finishing, 184.
//  - k solve: its sweeps, 208 bytes each.
//  - epsilon: its assembly and finishing as for k (784) and its sweeps.
#include "engine/solver/gauss_seidel.h"
#include "engine/state/equation.h"

// A phase runs from stamp `from` to stamp `to` of OmpTimes within one inner
// iteration; `bytes` is its data per cell (see above; the sweeps of a solve
// are added per run, `sweepEquation` naming the equation whose sweep count
// applies).
struct Phase {
    const char* name;
    int from, to;
    double bytes;
    int sweepEquation;  // 0: none
    int sweepFactor;    // solves of that sweep count in the phase
};
inline constexpr Phase Phases[] = {
    {"momentum", 2, 9, 3 * (168 + 48 + 16 + 24 + 8 + 72 + 16 + 48 + 32 + 16 + 88), EquationU, 3},
    {"p fluxes", 9, 10, 256, 0, 0},
    {"p coeff+defect", 10, 11, 232, 0, 0},
    {"p finishing", 12, 33, 168, 0, 0},
    {"p block corr", 33, 13, 268, 0, 0},
    {"p solve", 13, 14, 0, EquationPressure, 1},
    {"p correction", 15, 16, 296, 0, 0},
    {"k assembly", 18, 21, 600, 0, 0},
    {"k finishing", 21, 22, 184, 0, 0},
    {"k solve", 22, 23, 0, EquationK, 1},
    {"epsilon", 24, 25, 600 + 184, EquationEpsilon, 1},
};
inline constexpr int PhaseCount = sizeof Phases / sizeof Phases[0];
inline constexpr double SweepBytes = 208.0;

// The bytes per cell of phase `p` with the sweep counts of the current K 4.
inline double phaseBytes(const Phase& p) {
    return p.bytes + (p.sweepEquation ? p.sweepFactor * SweepBytes * sweepCount(p.sweepEquation) : 0.0);
}
