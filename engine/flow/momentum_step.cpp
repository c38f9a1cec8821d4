// The momentum step of the F 328 driver: the coefficients of the U, V, W
// group, then per equation the sources, the finishing, the block steps, the
// solve and the blends with the previous time step.
#include "engine/flow/momentum_step.h"

#include <algorithm>
#include <cmath>

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/eddy_viscosity_adjustments.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/flow/wall_boundary.h"
#include "engine/flow/water_solve.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"

namespace {

int assemblies = 0;

int schemeOf(int e) { return e >= 1 && e < EquationSlots ? K6[e] : 0; }
bool secondNeighbourArrays() { return Caee && Caww && Cann && Cass && Catt && Cabb; }

double* velocityOf(int e) { return e == EquationU ? Cxvel : e == EquationV ? Cyvel : Czvel; }
double* oldVelocityOf(int e) { return e == EquationU ? Cxvel_old : e == EquationV ? Cyvel_old : Czvel_old; }
double* olderVelocityOf(int e) { return e == EquationU ? Cxvel_older : e == EquationV ? Cyvel_older : Czvel_older; }

// The chunk counts of one call: F 206 chunks, or 0 for a phase that runs on
// the calling thread.
struct Phases {
    int chunks = 0;             // F 206
    int coefficientChunks = 0;  // 0 with the second value of G 50 at 1
    int sourceChunks = 0;       // 0 with the third value of G 50 not 0
    int cellChunkLength = 0;    // the finishing's chunks (the face loops cut their own)
};

Phases phasesOfCall() {
    Phases p;
    p.chunks = parallelChunks();
    if (p.chunks > 0) {
        p.cellChunkLength = chunkLength(FirstCell, LastCell, p.chunks);
        p.coefficientChunks = G50[1] == 1 ? 0 : p.chunks;
        p.sourceChunks = G50[2] != 0 ? 0 : p.chunks;
    }
    return p;
}

// Array by array: one loop storing into six arrays cell by cell read each
// array's address again after every store and cost eight times as much.
void clearNeighbourCoefficients(int first, int last, bool second) {
    if (last < first) return;
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a + first, a + last + 1, 0.0);
    if (second)
        for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb}) std::fill(a + first, a + last + 1, 0.0);
}

bool clearsSecondNeighbours() { return schemeOf(EquationU) == 1 && secondNeighbourArrays(); }

// --- The chunk bodies of the group's coefficients ------------------------------------

// Eddy viscosity, cleared neighbour coefficients and their preset over a cell
// chunk. computeEddyViscosity leaves the cells above an earlier chunk's bottom
// cell to that chunk, which writes whole columns.
void solveMomentumEquationsOmp1(int, int from, int to) {
    computeEddyViscosity(from, to);
    clearNeighbourCoefficients(from, to, clearsSecondNeighbours());
    if (F223 > 0) presetCoefficients(from, to);
}

void assemble(int chunks, bool secondOrder) {
    ++assemblies;
    if (secondOrder)
        computeCoefficientsSOUInChunks(FirstSurface, LastSurface, chunks);  // solveMomentumEquationsOmp4
    else
        computeCoefficientsInChunks(FirstSurface, LastSurface, chunks);  // solveMomentumEquationsOmp3 and 5
}

// The wind viscosity of model 5 takes one value for the whole range from its
// first top cell, which a chunk would take from its own.
bool viscosityNeedsWholeRange() { return TurbulenceModel == 5 && F52 > 1e-10; }

void groupCoefficients(const Phases& p) {
    const int first = FirstCell, last = LastCell;
    const int chunks = p.coefficientChunks;
    if (chunks > 0 && !viscosityNeedsWholeRange()) {
        forEachChunk(first, last, chunks, solveMomentumEquationsOmp1);
        // The slide viscosity writes whole soil blocks: once, after the chunks.
        if (last == NoCells) applySlideViscosity();
    } else {
        computeEddyViscosity(first, last);
        clearNeighbourCoefficients(first, last, clearsSecondNeighbours());
        if (F223 > 0) presetCoefficients(first, last);
    }
    if (MomentumStarted == 1) {
        if (chunks > 0)
            computeSurfaceFluxesChunked(FirstSurface, LastSurface);  // solveMomentumEquationsOmp2
        else
            computeSurfaceFluxes(FirstSurface, LastSurface);
    }
    if (F235 >= 8 && F235 <= 23) adjustSpecialSurfaceFluxes(first, last);
    assemble(chunks, schemeOf(EquationU) == 1);
}

// --- Sources --------------------------------------------------------------------------

// The pressure gradients of the cells first..last; with F 236 the soil-block
// form: F 114 = 5 over block 1 and 6 over block 2 (when there is one), each
// within the range.
void addPressureGradients(int first, int last) {
    if (F236 == 0) {
        pressureGradients(first, last);
        return;
    }
    const int keep = F114;
    for (int b = 1; b <= std::min(NoBlocks, 2); ++b) {
        const int from = std::max(first, Blocks[b].cellstart), to = std::min(last, Blocks[b].cellend);
        if (from > to) continue;
        F114 = b == 1 ? 5 : 6;
        pressureGradients(from, to);
    }
    F114 = keep;
}

// Cap = Csource = 0, the wall terms and the pressure gradients of a cell chunk.
// Each cell adds to its own Cap and Csource only.
void solveMomentumEquationsOmp6(int, int from, int to) {
    for (int c = from; c <= to; ++c) Cap[c] = Csource[c] = 0.0;
    const int a = std::max(from, 1), z = std::min(to, NoCells);
    if (a > z) return;
    wallLaws(a, z);
    if (F236 == 0) pressureGradients(a, z);
}

void sourcesAndFinishing(const Phases& p, double* velocity) {
    const int first = FirstCell, last = LastCell;
    if (p.sourceChunks > 0) {
        forEachChunk(first, last, p.sourceChunks, solveMomentumEquationsOmp6);
        // The soil-block gradients switch F 114 for a block: on this thread,
        // after every chunk's wall terms, as the serial order has them.
        if (F236 != 0) addPressureGradients(std::max(first, 1), std::min(last, NoCells));
        addEquationSources();
        stampWaterSolveTime(6);
        Cf = velocity;
        FinishingRegion region(p.cellChunkLength);
        runFinishingRegion(solveMomentumEquationsOmp7, region);
        setMaxResidual(Equation, region.residualSum);
        return;
    }
    for (int c = first; c <= last; ++c) Cap[c] = Csource[c] = 0.0;
    const int a = std::max(first, 1), z = std::min(last, NoCells);
    if (a <= z) {
        wallLaws(a, z);
        addPressureGradients(a, z);
    }
    addEquationSources();
    Cf = velocity;
    finishEquationSerial(momentumStepFinishing());
}

// --- After the finishing --------------------------------------------------------------

// The ratio of the bed-column area to the cell's bottom face (above 1 where
// the column narrows at the bed); 0 when the cell has no bed column.
double bedAreaRatio(int c) {
    if (!Barea || !Cbedcell || !FvecZ) return 0.0;
    const int b = Cbedcell[c], f = Csurfb[c];
    if (b < 1 || b > NoBedCells || f < 1 || f > NoSurfaces) return 0.0;
    return Barea[b] / (std::fabs(FvecZ[f]) + 1e-20);
}


void solveAndBlend(int innerIter) {
    if (F261 >= 11 && F261 <= 19) coupleNestedBlocks();
    stampWaterSolveTime(7);
    MomentumStarted = 1;
    if (Iter == F218 + 1 && cellno != 0 && innerIter <= 2) writeBugtrap(innerIter);
    const int code = Equation >= 1 && Equation < EquationSlots ? K5[Equation] : 0;
    if (F168 > 0 && blockStepDue(code, 10, innerIter)) solveEquationOn2DBlock();
    if (blockStepDue(code, 1, innerIter)) applyBlockCorrection();
    stampWaterSolveTime(8);
    solveEquation();
    blendWithOldValues();
    if (F261 >= 1 && F261 <= 9) blendNestedBlocks();
}

}  // namespace

void blendWithOldValues() {
    const double* old = Cf_old;
    if (!old) return;
    const int first = std::max(FirstCell, 1), last = std::min(LastCell, NoCells);
    if (F235 == 10 && Ctrekant)
        for (int c = first; c <= last; ++c)
            if (Ctrekant[c] > 0) Cf[c] = F244 * old[c] + (1.0 - F244) * Cf[c];
    if (F291 == 1)
        for (int c = first; c <= last; ++c)
            if (bedAreaRatio(c) > 1.1) Cf[c] = 0.5 * Cf[c] + 0.5 * old[c];
    if (F291 == 2)
        for (int c = first; c <= last; ++c)
            if (Ccellb[c] == 0 && Ccellt[c] == 0 && bedAreaRatio(c) > 1.1) Cf[c] = 0.2 * Cf[c] + 0.8 * old[c];
}

int momentumStepAssemblies() { return assemblies; }

void formMomentumCoupling() {
    const Phases p = phasesOfCall();
    Equation = EquationU;
    groupCoefficients(p);
    Cf = Cxvel;
    Cf_old = Cxvel_old;
    if (F208 > 0) Cf_older = Cxvel_older ? Cxvel_older : Cf_old;
    sourcesAndFinishing(p, Cxvel);
}

void solveMomentumEquations(int innerIter) {
    const Phases p = phasesOfCall();
    if (F71 > 0) setRichardsonParameters(EquationU);
    Equation = EquationU;
    const SharedPressureDifferences shared;
    groupCoefficients(p);
    stampWaterSolveTime(3);
    if (F223 == 1) checkCoefficients();

    const int lastEquation = F69_4 != 0 ? EquationV : EquationW;
    for (int e = EquationU; e <= lastEquation; ++e) {
        Equation = e;
        Cf = velocityOf(e);
        Cf_old = oldVelocityOf(e);
        if (F208 > 0) Cf_older = olderVelocityOf(e) ? olderVelocityOf(e) : Cf_old;
        if (e > EquationU && schemeOf(e) != schemeOf(e - 1)) {
            // Assembled again with the main assembly (its own second-order
            // mode for code 1); the coefficients are not cleared first.
            const bool serial = p.coefficientChunks == 0 || schemeOf(e) == 1;
            assemble(serial ? 0 : p.coefficientChunks, false);
        }
        stampWaterSolveTime(4);
        sourcesAndFinishing(p, velocityOf(e));
        solveAndBlend(innerIter);
    }
}
