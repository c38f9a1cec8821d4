// The k and epsilon equations of the main water-flow driver, solved after the
// pressure correction of each inner iteration.
#include <atomic>
#include <cmath>

#include "engine/flow/eddy_viscosity_adjustments.h"
#include "engine/flow/flow.h"
#include "engine/flow/discharge_boundary.h"
#include "engine/flow/turbulence_sources.h"
#include "engine/flow/water_solve.h"
#include "engine/flow/wall_boundary.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/chunks.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/multigrid.h"
#include "engine/solver/solver.h"
#include "engine/solver/source_terms.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"

namespace {

std::atomic<bool> flooredWarned{false};

bool secondNeighbours(int equation) {
    return K6[equation] == 1 && Caee && Caww && Cann && Cass && Catt && Cabb;
}

// A fresh assembly of the current equation over the solver range: every
// coefficient and source starts from zero, so that nothing of the equation
// solved before leaks into cells that no term below assigns.
void clearAssembly(int first, int last, bool second) {
    for (int c = first; c <= last; ++c) {
        Cae[c] = Caw[c] = Can[c] = Cas[c] = Cat[c] = Cab[c] = 0.0;
        Cap[c] = Csource[c] = 0.0;
    }
    if (second)
        for (int c = first; c <= last; ++c) Caee[c] = Caww[c] = Cann[c] = Cass[c] = Catt[c] = Cabb[c] = 0.0;
}

void assemble(int equation) {
    const int first = FirstCell, last = LastCell;
    const bool second = secondNeighbours(equation);
    // The 6th (k) and 7th (epsilon) switches of G 50 keep the cell phase of
    // the assembly serial.
    const int chunks = parallelChunks();
    if (chunks > 0 && G50[equation == EquationK ? 5 : 6] != 1) {
        // The viscosity of a column is written by the chunk that owns its
        // bottom cell, which may be another chunk than the one that reads
        // it for the sources: the sources wait for every column.
        forEachChunk(first, last, chunks, [second](int, int from, int to) {
            computeEddyViscosity(from, to);
            clearAssembly(from, to, second);
        });
        if (last == NoCells) applySlideViscosity();
        forEachChunk(first, last, chunks, [](int, int from, int to) {
            turbulenceSources(from, to);
            wallLaws(from, to);
        });
    } else {
        computeEddyViscosity(first, last);
        clearAssembly(first, last, second);
        turbulenceSources(first, last);
        wallLaws(first, last);
    }
    if (equation == EquationK) {
        Cidist[0] = Cjdist[0] = 0.0;
        Fflux[0] = 0.0;
    }
    // The parallel form of k assembles through the checked face loop, which
    // reports faces on the wrong side of their cells; the 1st switch of G 50
    // keeps that loop on one thread.
    if (equation == EquationK && chunks > 0 && G50[5] != 1)
        computeCoefficientsCheckedInChunks(FirstSurface, LastSurface, G50[0] != 0 ? 0 : chunks);
    else if (equation == EquationK && F206 > 0 && G50[0] != 0)
        computeCoefficientsInChunks(FirstSurface, LastSurface, 0);
    else
        computeCoefficients(FirstSurface, LastSurface);
    if (equation == EquationK) stampWaterSolveTime(19);
    setDischargeBoundary();
    if (equation == EquationK) stampWaterSolveTime(20);
    if (F115 > 0) updateVegetation();
    if (NoListedCells > 0) updateListedBoundaryCells();
    if (F96 == 1 && Cdeadend)
        for (int c = first; c <= last; ++c)
            if (Cdeadend[c] == 1) Cap[c] += 1000.0 * Cvol[c];
    if (F52 > 1e-10) addWindStress(equation);
    if (equation == EquationK) stampWaterSolveTime(21);
}

void blockSteps(int equation, int innerIteration) {
    const int code = K5[equation];
    if (code == 10 && F168 > 0) solveEquationOn2DBlock();
    const bool correction = code == 1 || (code == 2 && innerIteration == 1) ||
                            (code == 3 && innerIteration == 1 && Iter == 1);
    if (correction) applyBlockCorrection();
}

// A k or epsilon below its floor is raised to it; one that is negative or
// not a number means the equation went wrong, which "zidido" says once per
// run. Such a value never reaches the eddy viscosity.
void floorValues(double* f, double floor, const char* name) {
    for (int c = FirstCell; c <= LastCell; ++c) {
        const double v = f[c];
        if (v >= floor) continue;
        if (!(v >= 0.0) && !flooredWarned.exchange(true))
            zlog("Warning: %s was negative or not a number in cell %d and is set to %g\n", name, c, floor);
        f[c] = floor;
    }
}

void solveK(int innerIteration) {
    Equation = EquationK;
    Cf = Ckinen;
    Cf_old = Ckinen_old;
    if (F208 > 0) Cf_older = Ckinen_old;
    if (F71 > 0) {
        DampingExponent = F82_3;
        DampingFactor = F82_4;
    }
    stampWaterSolveTime(18);
    Cxvel[0] = Cyvel[0] = Czvel[0] = 0.0;
    assemble(EquationK);
    finishEquation(transportFinishing(RelaxKinen, Ckinen), !(F206 > 0 && G50[9] == 0));
    if (F261 == 13) coupleNestedBlocks();
    blockSteps(EquationK, innerIteration);
    stampWaterSolveTime(22);
    solveEquation();
    stampWaterSolveTime(23);
    if (F261 == 3) blendNestedBlocks();
    if (Iter == F218 + 1 && cellno != 0 && innerIteration <= 2) writeBugtrap(innerIteration);
    floorValues(Ckinen, F138, "k");
    stampWaterSolveTime(24);
}

void solveEpsilon(int innerIteration) {
    Equation = EquationEpsilon;
    Cf = Cepsilon;
    Cf_old = Cepsilon_old;
    if (F208 > 0) Cf_older = Cepsilon_old;
    assemble(EquationEpsilon);
    // Fixed wall values (Cap 1e30) are not relaxed.
    finishEquation(transportFinishing(RelaxEpsilon, Cepsilon, false), !(F206 > 0 && G50[9] == 0));
    blockSteps(EquationEpsilon, innerIteration);
    if (F186 == 1)
        sweepBlockTdma();
    else
        solveEquation();
    floorValues(Cepsilon, 1e-16, "epsilon");
    if (Iter == F218 + 1 && cellno != 0 && innerIteration <= 2) writeBugtrap(innerIteration);
    stampWaterSolveTime(25);
}

}  // namespace

void solveTurbulence(int innerIteration) {
    const bool skipped = (TurbulenceModel >= 4 && TurbulenceModel <= 7) || SlideSubgrid != 0;
    if (!skipped && Ckinen && Cepsilon) {
        solveK(innerIteration);
        solveEpsilon(innerIteration);
    }
    solveDriverScalars(innerIteration);
}

void resetTurbulenceStepWarnings() { flooredWarned = false; }
