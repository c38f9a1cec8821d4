#pragma once
// Cell velocities that agree with the face fluxes.
//
// The momentum equations give each cell a velocity from the centred pressure
// differences of its neighbours; the face fluxes add the Rhie-Chow term to
// the mean of two cells' velocities and carry the water. Where the pressure
// bends sharply (beside a step, a bump or a plateau of the bed, whose whole
// pressure drop lies in one column) the two disagree: the face fluxes carry
// the inflow through every section, while the cell velocities of the
// columns on either side swung odd-even by up to 8 % of it, and the bed
// shear of neighbouring columns by 11 to 46 %.
//
// The cell velocity that the fluxes carry is the cell's mean velocity: for
// water whose face fluxes balance, the volume integral of the velocity is the
// sum over the faces of the outward flux times the position of the face
// centre, so u V = sum of F (x_f - x_c) / rho, and likewise v and w. A column
// of such cells then carries, by its velocities, exactly what its faces do.
// A cell of a discharge group (an inflow or outflow cell, marked in
// CdischargeGroup) keeps its own velocity: the group's water enters it as a
// source spread over the group's faces by their area, so half of its rebuilt
// velocity would be that spread, not a velocity the flow computed. Where a
// cell has group faces without the mark, the group's water passes those
// faces, so that the cell's faces balance.
//
// The momentum equations keep their own velocities as unknowns: written
// over them in every iteration the flow did not converge (residual 6.7 after
// 5,000 outer iterations on the channel with a 0.3 m step), since the
// relaxation then pulls each solution towards velocities that are not its
// own. The turbulence step takes the flux velocities (its wall laws give k,
// and so the bed shear 300 k of the bed cells, from them), and so do the
// files written to be looked at (ParaView, Tecplot, the plan files). The
// result file, which is the restart file as well, keeps the momentum
// equations' own: a converged flow read back from it must go on converged.

// The share of the flux velocity in a cell's velocity: 1 where the cell's
// faces balance (imbalance, the net outflow over the throughput, below 0.02)
// and its volume is at least 0.9 of its largest neighbour's; 0 where the
// imbalance passes 0.1 or the volume falls below 0.6 of it; smooth between,
// so that no cell switches from one iteration to the next. A cell whose
// faces do not balance (early in a run, or one whose faces the lists of six
// do not all name) has no mean velocity in its fluxes, and a thin cell
// beside a large one (a wet-dry bank cell, a wedge) swung its k so that the
// banked channel diverged after 19 outer iterations and the trapezoidal one
// stalled (with the thin cells kept below a twentieth of their
// neighbour's it still did).
double fluxVelocityWeight(double imbalance, double volumeRatio);

// The flux velocities of cells first..last into u, v, w (indexed by cell);
// a cell that keeps its own gets Cxvel, Cyvel, Czvel.
void fluxCellVelocities(int firstCell, int lastCell, double* u, double* v, double* w);

// For its lifetime the cell velocities are the flux velocities; the
// momentum equations' own come back at its end.
class FluxVelocitiesInTheCells {
public:
    FluxVelocitiesInTheCells();
    ~FluxVelocitiesInTheCells();
    FluxVelocitiesInTheCells(const FluxVelocitiesInTheCells&) = delete;
    FluxVelocitiesInTheCells& operator=(const FluxVelocitiesInTheCells&) = delete;

private:
    bool active_ = false;
};

// Whether the flux velocities are taken in this computation.
bool fluxCellVelocitiesApply();
