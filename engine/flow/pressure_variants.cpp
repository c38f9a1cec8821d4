// Variants of the pressure-velocity coupling of the main driver (F 171 2 to
// 5): the pressure predictor, which sets the pressure from the velocities the
// momentum equations give from their neighbours and the pressure as it stands;
// the explicit velocity update from the predicted pressure; and a second
// pressure correction after the first. They run on the driver's thread.
#include <algorithm>
#include <utility>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/wall_boundary.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/contact.h"
#include "engine/state/run_state.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/water_flow.h"

namespace {

double* velocity(int e) { return e == EquationU ? Cxvel : e == EquationV ? Cyvel : Czvel; }
double* oldVelocity(int e) { return e == EquationU ? Cxvel_old : e == EquationV ? Cyvel_old : Czvel_old; }
double* olderVelocity(int e) { return e == EquationU ? Cxvel_older : e == EquationV ? Cyvel_older : Czvel_older; }
double* pseudoVelocity(int e) { return e == EquationU ? PseudoU : e == EquationV ? PseudoV : PseudoW; }

bool transient() { return F17 > 1e-8; }

// The pseudo-velocity of component e from the assembled equation: the
// neighbour values and the source over the inverse central coefficient of U.
void formPseudoVelocity(int e, int first, int last) {
    const double* v = velocity(e);
    double* out = pseudoVelocity(e);
    const bool second = K6[e] == 1 && Caee && Caww && Cann && Cass && Catt && Cabb;
    for (int c = first; c <= last; ++c) {
        double sum = Cae[c] * v[Ccelle[c]] + Caw[c] * v[Ccellw[c]] + Can[c] * v[Ccelln[c]] + Cas[c] * v[Ccells[c]] +
                     Cat[c] * v[Ccellt[c]] + Cab[c] * v[Ccellb[c]] + Csource[c];
        if (second)
            sum += Caee[c] * v[Ccelle[Ccelle[c]]] + Caww[c] * v[Ccellw[Ccellw[c]]] + Cann[c] * v[Ccelln[Ccelln[c]]] +
                   Cass[c] * v[Ccells[Ccells[c]]] + Catt[c] * v[Ccellt[Ccellt[c]]] + Cabb[c] * v[Ccellb[Ccellb[c]]];
        out[c] = sum * CinvAp[c];
    }
}

// One velocity component assembled without its pressure gradient.
void predictComponent(int e, int first, int last) {
    Equation = e;
    Cf = velocity(e);
    Cf_old = oldVelocity(e);
    if (F208 > 0) Cf_older = olderVelocity(e) ? olderVelocity(e) : Cf_old;
    if (e > EquationU && K6[e] != K6[e - 1]) computeCoefficients(FirstSurface, LastSurface);
    for (int c = first; c <= last; ++c) Cap[c] = Csource[c] = 0.0;
    addPressureFreeSources(e);
    if (F74 == 0 && transient()) addTransientTerm(first, last);
    if (F96 == 1 && Cdeadend)
        for (int c = first; c <= last; ++c)
            if (Cdeadend[c] == 1) Cap[c] += 1000.0 * Cvol[c];
    addNeighbourSums(first, last);
    const double* v = velocity(e);
    for (int c = first; c <= last; ++c) {
        Cap[c] *= RhieChowFactor;
        Csource[c] += (1.0 - MomentumRelaxation) * v[c] * Cap[c];
    }
    if (e == EquationU)
        for (int c = first; c <= last; ++c) {
            if (!(Cap[c] >= 1e-30 && Cap[c] <= 1e20)) reportCapError(c);
            CinvAp[c] = 1.0 / Cap[c];
            if (CinvApOwn) CinvApOwn[c] = CinvAp[c];
        }
    if (F74 != 0 && transient()) addTransientTerm(first, last);
    formPseudoVelocity(e, first, last);
}

// The outflow of cell c through its six faces, kg/s.
double netOutflow(int c) {
    auto flux = [](int f) { return f > 0 && f <= NoSurfaces ? Fflux[f] : 0.0; };
    return flux(Csurfe[c]) - flux(Csurfw[c]) + flux(Csurfn[c]) - flux(Csurfs[c]) + flux(Csurft[c]) - flux(Csurfb[c]);
}

}  // namespace

void interpolatePseudoFluxes(int firstSurface, int lastSurface, const double* u, const double* v, const double* w) {
    for (int f = std::max(firstSurface, 1); f <= std::min(lastSurface, NoSurfaces); ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0) continue;
        const int far1 = FfarCell1[f], far2 = FfarCell2[f];
        int near = 0, across = 0, beyond = 0;
        if (far2 == 0 && far1 > 0) {
            near = c1, across = c2, beyond = far1;
        } else if (far1 == 0 && far2 > 0) {
            near = c2, across = c1, beyond = far2;
        } else {
            continue;
        }
        auto face = [&](const double* a) { return 0.75 * a[near] + 0.375 * a[across] - 0.125 * a[beyond]; };
        Fflux[f] = 1000.0 * (face(u) * FvecX[f] + face(v) * FvecY[f] + face(w) * FvecZ[f]);
    }
}

void pressureEquationPredictor(int i) {
    if (!PseudoU || !PseudoV || !PseudoW || !CinvAp || !Pres) return;
    double* const entryCf = Cf;
    double* const entryCfOld = Cf_old;
    // A slide solve predicts on the soil block it was given, not on the
    // water range that the sediment computation sets.
    if (SlideSubgrid != 0)
        setSlideSubgridRange();
    else
        setSolverRange();
    const int first = FirstCell, last = LastCell;

    Equation = EquationU;
    if (F71 > 0) setRichardsonParameters(EquationU);
    computeEddyViscosity(first, last);
    computeCoefficients(FirstSurface, LastSurface);
    const int lastComponent = F69_4 != 0 ? EquationV : EquationW;
    for (int e = EquationU; e <= lastComponent; ++e) predictComponent(e, first, last);
    // W is not predicted: the pressure equation must not read what an
    // earlier run left in its pseudo-velocity.
    if (lastComponent < EquationW)
        for (int c = first; c <= last; ++c) PseudoW[c] = 0.0;

    // The pressure is corrected so that the fluxes of the predicted
    // velocities, their pseudo-velocities with the gradient of the pressure
    // as it stands, meet continuity. Those fluxes are formed as the
    // corrections form every flux, so a converged flow, whose predicted
    // velocities are its own, needs no correction: the momentum and
    // continuity residuals then fall as in the plain step. (Pseudo-fluxes
    // interpolated on their own left the predicted pressure off the one the
    // correction restores, and the residuals stalled at a fixed level.)
    std::vector<double> predicted[3];
    for (int e = EquationU; e <= EquationW; ++e) {
        std::vector<double>& out = predicted[e - EquationU];
        const double* pseudo = pseudoVelocity(e);
        out.assign(pseudo, pseudo + NoCells + 1);
        if (e > lastComponent) continue;
        Equation = e;
        for (int c = first; c <= last; ++c) Csource[c] = 0.0;
        pressureGradients(first, last);
        for (int c = first; c <= last; ++c) out[c] += Csource[c] * CinvAp[c];
    }
    Equation = EquationPressure;
    double* fields[3] = {predicted[0].data(), predicted[1].data(), predicted[2].data()};
    std::swap(Cxvel, fields[0]);
    std::swap(Cyvel, fields[1]);
    std::swap(Czvel, fields[2]);
    computeSurfaceFluxes(FirstSurface, LastSurface);
    std::swap(Cxvel, fields[0]);
    std::swap(Cyvel, fields[1]);
    std::swap(Czvel, fields[2]);

    std::vector<double> correction(static_cast<std::size_t>(NoCells) + 1, 0.0);
    Cf = correction.data();
    computePressureCorrectionCoefficients();
    computeContinuityDefect();
    if (NoListedCells > 0) updateListedBoundaryCells();
    for (int c = first; c <= last; ++c)
        Cap[c] = std::max(Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c], 1e-10);
    if (blockStepDue(K5[EquationPressure], 1, i)) applyBlockCorrection();
    solveEquation();
    for (int c = first; c <= last; ++c) Pres[c] += correction[c];
    Cf = entryCf;
    Cf_old = entryCfOld;
}

void explicitVelocityUpdate() {
    if (!PseudoU || !PseudoV || !PseudoW || !CinvAp) return;
    const int first = FirstCell, last = LastCell;
    for (int e = EquationU; e <= EquationW; ++e) {
        Equation = e;
        for (int c = first; c <= last; ++c) Csource[c] = 0.0;
        pressureGradients(first, last);
        double* v = velocity(e);
        const double* pseudo = pseudoVelocity(e);
        for (int c = first; c <= last; ++c) v[c] = pseudo[c] + Csource[c] * CinvAp[c];
    }
    Equation = EquationPressure;
    computeSurfaceFluxes(FirstSurface, LastSurface);
    for (int c = first; c <= last; ++c) Csource[c] = -netOutflow(c);
    setMaxResidual(EquationPressure, 0.0);
    computeResidual(first, last);
}

void secondPressureCorrection(int i) {
    const int first = FirstCell, last = LastCell;
    for (int c = first; c <= last; ++c) Pres[c] += RelaxPressure * Cf[c];
    Equation = EquationU;
    computeCoefficients(FirstSurface, LastSurface);
    Equation = EquationPressure;
    for (int c = first; c <= last; ++c) {
        Csource[c] = -netOutflow(c);
        Cf[c] = 0.0;
    }
    computePressureCorrectionCoefficients();
    computeContinuityDefect();
    const int code = K5[EquationPressure];
    if (F168 > 0 && blockStepDue(code, 10, i)) solveEquationOn2DBlock();
    if (blockStepDue(code, 1, i)) applyBlockCorrection();
    solveEquation();
    correctFlowFromPressure(FirstSurface, LastSurface, FirstCell, LastCell);
    limitCornerPressures(i);
    for (int c = first; c <= last; ++c) Pres[c] += RelaxPressure * Cf[c];
}
