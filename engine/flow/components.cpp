// Letter C: the scalar components carried through the current flow field,
// which stays fixed (no flow equation is solved).
#include <cstdio>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/scalar_step.h"
#include "engine/grid/metric.h"
#include "engine/output/output.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/solver.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/water_flow.h"

namespace {

bool transient() { return F17 > 1e-8; }

// Cap of scalar m from the neighbour sum and, in a transient run, the time
// term with the old values; Csource holds only the time term. Built afresh
// for every component and sweep, so that an inflow or a fixed cell of one
// component never carries over into the next.
void assembleComponent(int m, const std::vector<double>& old) {
    neighbourCentralCoefficients(8 + m);
    if (!transient()) return;
    for (int c = 1; c <= NoCells; ++c) {
        const double a0 = 1000.0 * Cvol[c] / F17;
        Cap[c] += a0;
        Csource[c] = a0 * old[c];
    }
}

}  // namespace

int startComponents() {
    if (!zlogTry("Started components\n")) {
        cannotOpenLogExit();
    }
    metric();
    initFlowField();
    // The inflow groups get their discharges in every case: a flow read by
    // the restart reader is initialised, and its fluxes stay as read, but the
    // components still need the inflow of each group.
    setDischargeBoundary();
    if (FlowInitialised == 0) {
        computeSurfaceFluxes(FirstSurface, LastSurface);
        FlowInitialised = 1;
    }
    // One coefficient set for every component, over the whole grid; nothing
    // passes through the water surface.
    FirstCell = 1;
    LastCell = NoCells;
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    Equation = 8;
    computeEddyViscosity(FirstCell, LastCell);
    for (int c = FirstCell; c <= LastCell; ++c) Cap[c] = 0.0;
    setStimet(0.0);
    computeCoefficients(FirstSurface, LastSurface);
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0) Cat[c] = 0.0;

    const int components = Ccomp ? F50 : 0;
    if (transient())
        for (int m = 0; m < components; ++m)
            if (Ccomp[m])
                for (int c = 1; c <= NoCells; ++c) Ccomp[m][c] = 0.0;
    if (transient() && TimeoCount > 0) {
        startTimeo();
    }

    // The old values of every component: Ccomp_old where the case has it,
    // else a copy of this call's own.
    std::vector<std::vector<double>> old(components, std::vector<double>(NoCells + 1, 0.0));
    const int steps = transient() ? iterGlobalMax : 1;
    for (int k = 0; k < steps; ++k) {
        if (transient()) {
            for (int m = 0; m < components; ++m) {
                if (!Ccomp[m]) continue;
                for (int c = 1; c <= NoCells; ++c) old[m][c] = Ccomp[m][c];
                if (Ccomp_old && Ccomp_old[m])
                    for (int c = 1; c <= NoCells; ++c) Ccomp_old[m][c] = Ccomp[m][c];
            }
            setStimet(stimet() + F17);
        }
        for (int l = 0; l < F33_2; ++l)
            for (int m = 0; m < components; ++m) {
                if (!Ccomp[m]) continue;
                setStatusTextF("Loop0 %d %d %d", k, l, m);
                Equation = 8 + m;
                assembleComponent(m, old[m]);
                scalarSources();
                if (NoListedCells > 0) updateListedBoundaryCells();
                double* const saved = Cf;
                Cf = Ccomp[m];
                keepUncoupledCells();
                solveEquation();
                solveEquation();
                Cf = saved;
            }
    }
    return 0;
}
