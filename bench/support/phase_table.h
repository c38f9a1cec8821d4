#pragma once
// The phases of one inner iteration of the main water-flow driver, as its
// timing table OmpTimes stamps them, with the bytes per cell each phase has to
// move: for the "time to move the data" ratios of the benchmarks.
//
// Bytes per cell that each phase has to move at least, counted as STREAM
// counts them (each byte read or written once; a cell has about three faces
// of its own, each face's data counted once although two cells use it;
// doubles 8 bytes, cell and face numbers 4). They are estimates of the data
// the loops must touch, not measurements. At second-order convection (K 6
// of the phase's equation 1) an equation holds six more coefficients, which
// its assembly writes, its finishing sums, its residual pass reads and each
// pass of its sweeps reads: the counts below add them then.
//  - momentum: the eddy viscosity and the coefficients of the face loop,
//    formed once for U when V and W take them over
//    (momentumCoefficientsCarryOver) and otherwise once per component: the
//    eddy viscosity, k and epsilon read and two viscosities written (32; with
//    the relaxed value of F 235 24 each cell's kept blend and the value
//    written after it read and written, 32 more), three faces of area, flux, two distances, two cell
//    numbers and the face's kept data (its inverse distance and each cell's
//    far face, side and flags, 24 with the padding: 3 x 64 = 192) plus the
//    six coefficients written (48) and two viscosities read (16); the face fluxes that U
//    forms anew from the velocities (256, as "p fluxes"); per component,
//    wall terms, pressure gradients and sources, the six neighbour numbers
//    and the six face numbers (24 + 24), the kinds of three faces (12), the
//    pressures read (8) and Cap and Csource written (16), and the
//    component's part of the face vectors (U and V of three faces, 24 each,
//    W of the top face, 8: 56 for the three); finishing, the six coefficients (48), Cap
//    and Csource read and written (32), the velocity and 1/a_P (16) and the
//    residual over the neighbour numbers and values (24 + 16), the
//    coefficients read once for the sums and the residual, as the one-pass
//    finishing reads them; and the sweeps of the solve, 208 bytes each
//    (eight coefficient and source values, six neighbour numbers, the value
//    read and written, forward and backward). Second order: 48 in the
//    assembly (the six second-neighbour coefficients, which come from the
//    fluxes and the grid alone: U's face loop writes them, V's and W's leave
//    them standing, also where each component forms its first-neighbour
//    coefficients anew), 48 in each component's finishing and 96 per sweep.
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
//    (72), four side-neighbour numbers and the line key of the direction,
//    one number per cell (16 + 4), and the two vertical neighbour numbers
//    (8); the correction reads and writes the correction (16): 2 x 116 =
//    232, and the two line keys of the cells are written once per
//    correction (8): 240. A run without a block correction shows 0 here.
//  - pressure solve: its sweeps, 208 bytes each.
//  - flux and velocity correction: three faces of cell numbers, area,
//    distances and flux read and written (3 x 48), the correction of the six
//    neighbours through their numbers (24 + 8), the geometry of the gradient
//    (the three area factors, the seven derivatives of the coordinates and
//    the volume: 88), velocities read and written (48), pressure read and
//    written (16) and 1/a_P (8): 336.
//  - k assembly: the eddy viscosity (k and epsilon read, two viscosities
//    written: 32; with the relaxed value of F 235 24 each cell's kept blend
//    and the value written after it read and written, 32 more, as for
//    momentum), the six coefficients, Cap and Csource written once (64),
//    the production from the velocity gradients (six neighbour and six face
//    numbers, 48; the three velocities, 24; the vectors of three faces, 72;
//    three half widths and the first cell of three faces, 36; viscosity,
//    volume, and the strain kept for epsilon, 24) and the face loop (three
//    faces of area, flux, two distances, two far-cell weights and two cell
//    numbers, 3 x 56 = 168): 468. Second order: 48.
//    With a limited scheme code (K 6 of 10 to 19) the assembly adds the
//    deferred correction: three faces of cell numbers, far cells and flux
//    (3 x 24), the variable of the cell (8) and the source read and written
//    (16): 96 (each momentum component: 3 x 96).
//  - k finishing: as a momentum component's finishing with the coefficients
//    read again by its separate residual pass (48), 184; second order 96.
//  - k solve: its sweeps, 208 bytes each; second order 96 more each.
//  - epsilon: its assembly as for k with the strain read back instead of the
//    gradients (viscosity, volume and strain, 24): 288, second order 48, and
//    the kept relaxed values of F 235 24 as for k; its finishing as for k;
//    and its sweeps.
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"

// A phase runs from stamp `from` to stamp `to` of OmpTimes within one inner
// iteration; `bytes` is its data per cell at first order (see above; the
// sweeps of a solve are added per run, `sweepEquation` naming the equation
// whose sweep count applies), `secondOrderBytes` what second-order
// convection of `orderEquation` adds outside the sweeps.
struct Phase {
    const char* name;
    int from, to;
    double bytes;
    int sweepEquation;  // 0: none
    int sweepFactor;    // solves of that sweep count in the phase
    int orderEquation;  // 0: none
    double secondOrderBytes;
    double deferredBytes;  // with a limited scheme code of orderEquation
    bool relaxedViscosity = false;  // assembles an eddy viscosity that F 235 24 relaxes
};

// The momentum phase's parts (see above).
inline constexpr double MomentumFaceLoop = 192 + 48 + 16;
inline constexpr double EddyViscosity = 16 + 16;
inline constexpr double RelaxedEddyViscosity = 32;
inline constexpr double MomentumFluxes = 256;
inline constexpr double MomentumPerComponent = (24 + 24 + 12 + 8 + 16) + (48 + 32 + 16 + 40);
inline constexpr double MomentumFaceVectors = 24 + 24 + 8;
inline constexpr double MomentumSecondOrderFinishing = 48;
inline constexpr double SecondOrderFinishing = 96;
inline constexpr double SecondOrderAssembly = 48;
inline constexpr double DeferredCorrection = 96;

inline constexpr Phase Phases[] = {
    {"momentum", 2, 9, MomentumFaceLoop + MomentumFluxes + 3 * MomentumPerComponent + MomentumFaceVectors, EquationU,
     3, EquationU, SecondOrderAssembly + 3 * MomentumSecondOrderFinishing, 3 * DeferredCorrection},
    // The face fluxes (256 bytes), the coefficients and the defect (232) and
    // the finishing (168): on threads one region, whose inner stamps fall at
    // its barriers and no longer part the three.
    {"p assembly", 9, 33, 256 + 232 + 168, 0, 0, 0, 0, 0},
    {"p block corr", 33, 13, 240, 0, 0, 0, 0, 0},
    {"p solve", 13, 14, 0, EquationPressure, 1, 0, 0, 0},
    {"p correction", 15, 16, 336, 0, 0, 0, 0, 0},
    {"k assembly", 18, 21, 468, 0, 0, EquationK, SecondOrderAssembly, DeferredCorrection, true},
    {"k finishing", 21, 22, 184, 0, 0, EquationK, SecondOrderFinishing, 0},
    {"k solve", 22, 23, 0, EquationK, 1, 0, 0, 0},
    {"epsilon", 24, 25, 288 + 184, EquationEpsilon, 1, EquationEpsilon, SecondOrderAssembly + SecondOrderFinishing,
     DeferredCorrection, true},
};
inline constexpr int PhaseCount = sizeof Phases / sizeof Phases[0];
inline constexpr double SweepBytes = 208.0;
inline constexpr double SecondOrderSweepBytes = 96.0;

inline bool secondOrderConvection(int equation) {
    return equation >= 1 && equation < EquationSlots && K6[equation] == 1;
}

// Whether the equation adds the limited deferred correction (scheme codes 10
// to 19).
inline bool limitedConvection(int equation) {
    return equation >= 1 && equation < EquationSlots && K6[equation] >= 10 && K6[equation] <= 19;
}

// The bytes per cell of phase `p` with the sweep counts and convection
// orders of the current K 4 and K 6 (and, for momentum, the face loop once
// per component where the components do not take over U's coefficients).
inline double phaseBytes(const Phase& p) {
    double bytes = p.bytes;
    if (p.sweepEquation == EquationU && p.sweepFactor == 3) {
        const int assemblies = momentumCoefficientsCarryOver() ? 1 : 3;
        bytes += (assemblies - 1) * MomentumFaceLoop;
        bytes += assemblies * (EddyViscosity + (F235 == 24 ? RelaxedEddyViscosity : 0.0));
    }
    if (p.relaxedViscosity && F235 == 24) bytes += RelaxedEddyViscosity;
    if (p.orderEquation && secondOrderConvection(p.orderEquation)) bytes += p.secondOrderBytes;
    if (p.orderEquation && limitedConvection(p.orderEquation)) bytes += p.deferredBytes;
    if (p.sweepEquation) {
        const double sweep = SweepBytes + (secondOrderConvection(p.sweepEquation) ? SecondOrderSweepBytes : 0.0);
        bytes += p.sweepFactor * sweep * sweepCount(p.sweepEquation);
    }
    return bytes;
}
