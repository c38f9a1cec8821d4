// The scalar transport equations of the main water-flow driver.
#include "engine/flow/scalar_step.h"

#include <algorithm>

#include "engine/flow/flow.h"
#include "engine/setup/case_files.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/water_flow.h"

namespace {

// F17 divides the cell volume in addTimeTerm, so a value at or below 1e-8 counts as steady and
// that division never runs.
bool transient() { return F17 > 1e-8; }
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// An equation number outside 1..EquationSlots - 1 reads as scheme 0 rather than indexing K6 out of
// range; the second neighbours then stay out of Cap.
int schemeOf(int equation) { return equation >= 1 && equation < EquationSlots ? K6[equation] : 0; }

// Limits a stored count to 0..znumber: a negative count sums nothing, and one above znumber stops
// there.
int listLength(int count) { return std::clamp(count, 0, znumber); }
double listSum(const double* row, int count) {
    double sum = 0.0;
    for (int k = 0; k < listLength(count); ++k) sum += row[k];
    return sum;
}

}  // namespace

// Cap from the neighbour coefficients alone, with the second neighbours and
// the extra-neighbour lists where the solver of this equation reads them.
void neighbourCentralCoefficients(int equation) {
    // One missing array drops all six second neighbours, not just its own direction.
    const bool second = schemeOf(equation) == 1 && Caee && Caww && Cann && Cass && Catt && Cabb;
    const bool lists = F137 > 0 && CmultiCountE && CmultiCountW && CmultiCountN && CmultiCountS && CmultiAnbE &&
                       CmultiAnbW && CmultiAnbN && CmultiAnbS;
    const bool listSecond =
        schemeOf(equation) == 1 && CmultiAnbbE && CmultiAnbbW && CmultiAnbbN && CmultiAnbbS;
    for (int c = FirstCell; c <= LastCell; ++c) {
        // Clearing Csource and overwriting Cap makes this the first step for each scalar: time
        // term, sources or inflows added earlier would be lost.
        Csource[c] = 0.0;
        double cap = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        if (second) cap += Caee[c] + Caww[c] + Cann[c] + Cass[c] + Catt[c] + Cabb[c];
        if (lists) {
            cap += listSum(CmultiAnbE[c], CmultiCountE[c]) + listSum(CmultiAnbW[c], CmultiCountW[c]) +
                   listSum(CmultiAnbN[c], CmultiCountN[c]) + listSum(CmultiAnbS[c], CmultiCountS[c]);
            if (listSecond)
                cap += listSum(CmultiAnbbE[c], CmultiCountE[c]) + listSum(CmultiAnbbW[c], CmultiCountW[c]) +
                       listSum(CmultiAnbbN[c], CmultiCountN[c]) + listSum(CmultiAnbbS[c], CmultiCountS[c]);
        }
        Cap[c] = cap;
    }
}

namespace {

// With listed boundary cells every cell with a parent takes the parent's
// flow values before the scalars are carried.
void takeParentValues() {
    if (NoListedCells <= 0 || !Cparent) return;
    // Values are copied in place in ascending order, so a chain can pass through: if cell 5 has
    // parent 3 and cell 3 has parent 2, cell 5 ends with cell 2's values. A parent numbered above
    // its child still hands over its own.
    for (int c = 1; c <= NoCells; ++c) {
        const int p = Cparent[c];
        if (!isCell(p)) continue;
        Cxvel[c] = Cxvel[p];
        Cyvel[c] = Cyvel[p];
        Czvel[c] = Czvel[p];
        if (Ckinen) Ckinen[c] = Ckinen[p];
        if (Cepsilon) Cepsilon[c] = Cepsilon[p];
        Pres[c] = Pres[p];
        if (CnutH) CnutH[c] = CnutH[p];
    }
}

}  // namespace

void addTimeTerm(int n) {
    if (!transient() || !Ccomp_old || !Ccomp_old[n]) return;
    Cf_old = Ccomp_old[n];
    for (int c = FirstCell; c <= LastCell; ++c) {
        // Water mass over the time step: a volume of 2 with F17 = 10 gives 200. An old value of 3
        // then adds 600 to Csource, and with no other terms 600 / 200 returns 3.
        const double a0 = 1000.0 * Cvol[c] / F17;
        Cap[c] += a0;
        Csource[c] += a0 * Ccomp_old[n][c];
    }
}

void keepUncoupledCells() {
    // The negated comparison also catches a Cap that is not a number. Run this after every
    // addition to Cap and with Cf already on the scalar's row, since Csource is replaced by Cf,
    // dropping any source gathered there.
    for (int c = FirstCell; c <= LastCell; ++c)
        if (!(Cap[c] > 1e-30)) {
            Cap[c] = 1.0;
            Csource[c] = Cf[c];
        }
}

void solveDriverScalars(int innerIteration) {
    if (F50 <= 0 || !Ccomp) return;
    FirstCell = 1;
    LastCell = NoCells;
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    takeParentValues();
    Equation = 8;
    if (F71 > 0) setRichardsonParameters(Equation);
    computeEddyViscosity(1, NoCells);
    computeSurfaceFluxes(FirstSurface, LastSurface);
    computeCoefficients(FirstSurface, LastSurface);
    for (int n = 0; n < F50; ++n) {
        if (!Ccomp[n]) continue;
        // The central coefficient follows the scheme the solver applies to
        // this scalar's own equation.
        neighbourCentralCoefficients(8 + n);
        // scalarSources finds its scalar as Equation - 8, so this must be set before the call: n =
        // 2 gives equation 10.
        Equation = 8 + n;
        if (NoListedCells > 0) updateListedBoundaryCells();
        scalarSources();
        addTimeTerm(n);
        Cf = Ccomp[n];
        keepUncoupledCells();
        solveEquation();
        solveEquation();
    }
    // Testing P9 for zero first keeps the remainder from dividing by zero.
    if (FlagTSC == 0 && P9 != 0 && innerIteration == F33_2 && Iter % P9 == 0) writeCompres();
}

void solveScalar() {
    Equation = 8;
    if (F71 > 0) setRichardsonParameters(Equation);
    computeEddyViscosity(FirstCell, LastCell);
    computeSurfaceFluxes(FirstSurface, LastSurface);
    computeCoefficients(FirstSurface, LastSurface);
    // Checked only here, so viscosity, fluxes and coefficients are refreshed even without scalars,
    // unlike in solveDriverScalars.
    if (F50 <= 0 || !Ccomp) return;
    for (int s = 0; s < F50; ++s) {
        if (!Ccomp[s]) continue;
        neighbourCentralCoefficients(8 + s);
        Equation = 8 + s;
        // Here the time term goes in before the listed cells and sources, while solveDriverScalars
        // adds it after them.
        addTimeTerm(s);
        if (NoListedCells > 0) updateListedBoundaryCells();
        scalarSources();
        Cf = Ccomp[s];
        keepUncoupledCells();
        solveEquation();
        solveEquation();
    }
}
