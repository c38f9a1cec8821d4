// The k and epsilon equations of the main water-flow driver, solved after the
// pressure correction of each inner iteration.
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <omp.h>

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/eddy_viscosity_adjustments.h"
#include "engine/flow/flow.h"
#include "engine/flow/discharge_boundary.h"
#include "engine/flow/turbulence_sources.h"
#include "engine/flow/water_solve.h"
#include "engine/flow/wall_boundary.h"
#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunk_needs.h"
#include "engine/solver/parallel/chunk_progress.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/shared_steps.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/friction_sources.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/multigrid.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"

namespace {

std::atomic<bool> flooredWarned{false};

// A k or epsilon below its floor is raised to it; one that is negative or
// not a number means the equation went wrong, which "zidido" says once per
// run. Such a value never reaches the eddy viscosity.
// The cells first..last of f raised to `floor`, `wrong` lowered to the
// lowest cell with a negative or undefined value found.
void floorRange(double* f, double floor, int first, int last, int& wrong) {
    for (int c = first; c <= last; ++c) {
        const double v = f[c];
        if (v >= floor) continue;
        if (!(v >= 0.0) && c < wrong) wrong = c;
        f[c] = floor;
    }
}

void reportFloored(const char* name, int wrong, int last, double floor) {
    if (wrong <= last && !flooredWarned.exchange(true))
        zlog("Warning: %s was negative or not a number in cell %d and is set to %g\n", name, wrong, floor);
}

// The k floor of the main driver's k step, left to the epsilon assembly that
// follows it (nothing reads k between the two): inside that assembly's
// region it needs no region of its own.
bool kFloorPending = false;

void floorValues(double* f, double floor, const char* name);

bool secondNeighbours(int equation) {
    return K6[equation] == 1 && Caee && Caww && Cann && Cass && Catt && Cabb;
}

// Whether the power-law face loop of faces firstSurface..lastSurface writes
// every one of the six neighbour coefficients of every cell, whether it
// leaves out the faces on the wrong side of their cells or not: each side of
// each cell lies on a face with that cell and a valid side code for it, and
// a face with two cells counts only where it is on the e, n or t side of
// its first cell (for that cell) and on the s, w or b side of its second
// (for that one). Kept while the grid stays: the grid generation, the counts,
// the face range and the arrays the rule reads.
struct KeptSideCover {
    bool formed = false, complete = false;
    unsigned long long generation = 0;
    int cells = 0, surfaces = 0, firstSurface = 0, lastSurface = -1;
    std::array<const void*, 4> arrays{};
};
KeptSideCover keptSideCover;

std::array<const void*, 4> sideCoverArrays() { return {Fcell1, Fcell2, Ftype1, Ftype2}; }

bool everySideWrittenNow(int firstSurface, int lastSurface) {
    if (NoCells < 1) return false;
    for (const void* a : sideCoverArrays())
        if (!a) return false;
    const std::size_t cells = static_cast<std::size_t>(NoCells) + 1;
    std::vector<unsigned char> written(7 * cells, 0);
    auto mark = [&](int c, int side) {
        if (c >= 1 && c <= NoCells && side >= 1 && side <= 6) written[7 * static_cast<std::size_t>(c) + side] = 1;
    };
    for (int s = std::max(firstSurface, 1); s <= lastSurface; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
        const bool both = c1 > 0 && c2 > 0;
        if (!both || t1 == SideE || t1 == SideN || t1 == SideT) mark(c1, t1);
        if (!both || t2 == SideS || t2 == SideW || t2 == SideB) mark(c2, t2);
    }
    for (std::size_t c = 1; c < cells; ++c)
        for (int side = 1; side <= 6; ++side)
            if (!written[7 * c + side]) return false;
    return true;
}

bool faceLoopWritesEverySide(int firstSurface, int lastSurface) {
    KeptSideCover& k = keptSideCover;
    const unsigned long long generation = GridGeneration.load(std::memory_order_relaxed);
    if (k.formed && k.generation == generation && k.cells == NoCells && k.surfaces == NoSurfaces &&
        k.firstSurface == firstSurface && k.lastSurface == lastSurface && k.arrays == sideCoverArrays()) {
#ifndef NDEBUG
        // The checked builds look again: a grid written without
        // markGridChanged() stops the run here instead of leaving stale
        // coefficients uncleared.
        if (k.complete && !everySideWrittenNow(firstSurface, lastSurface)) {
            std::fprintf(stderr, "The faces of the grid changed without markGridChanged(): the kept cover of the "
                                 "cells' sides is stale\n");
            std::abort();
        }
#endif
        return k.complete;
    }
    k.complete = everySideWrittenNow(firstSurface, lastSurface);
    k.generation = generation;
    k.cells = NoCells;
    k.surfaces = NoSurfaces;
    k.firstSurface = firstSurface;
    k.lastSurface = lastSurface;
    k.arrays = sideCoverArrays();
    k.formed = true;
    return k.complete;
}

// Whether the face loop of this assembly writes all six neighbour
// coefficients of every cell, so that clearing them first changes nothing:
// the power law (no second-order neighbours), no multiple neighbours of
// F 137 and no extra diffusion of F 176 (which may read a coefficient of
// another face), and a grid whose faces cover every side of every cell.
// Asked outside parallel regions.
bool facesWriteEveryCoefficient(int equation) {
    if (K6[equation] == 1 || F137 > 0 || F176 > 0 || omp_in_parallel()) return false;
    return faceLoopWritesEverySide(FirstSurface, LastSurface);
}

// A fresh assembly of the current equation over the solver range: every
// coefficient and source starts from zero, so that nothing of the equation
// solved before leaks into cells that no term below assigns.
// Cap and Csource are left where the sources assign them in every cell of
// the range (`sourcesSet`, a range within the cells), and the six neighbour
// coefficients where the face loop writes every one (`facesWriteAll`).
void clearAssembly(int first, int last, bool second, bool sourcesSet, bool facesWriteAll) {
    if (last < first) return;
    // Array by array, as the bytes of +0.0: a loop storing into several
    // arrays through global pointers reloads every pointer after each store.
    const std::size_t bytes = static_cast<std::size_t>(last - first + 1) * sizeof(double);
    if (!(facesWriteAll && first >= 1 && last <= NoCells))
        for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::memset(a + first, 0, bytes);
    if (!(sourcesSet && first >= 1 && last <= NoCells))
        for (double* a : {Cap, Csource}) std::memset(a + first, 0, bytes);
    if (second)
        for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb}) std::memset(a + first, 0, bytes);
}

// How an assembly of k or epsilon runs: the G 50 switch (0-based index) that
// keeps its cell phase serial, whether element 0 of the neighbour arrays is
// cleared, which face loop the parallel form takes, and the timing slot of
// the end of its coefficients (-1: none; the next two slots follow after the
// discharge boundaries and the wind term).
struct AssemblyForm {
    int cellSwitch = 5;
    bool clearElementZero = true;
    bool mainDriverFaces = true;
    int coefficientsSlot = -1;
};

void stampIf(int slot) {
    if (slot >= 0) stampWaterSolveTime(slot);
}

// The face loop of the separate step: in surface chunks unless the 1st switch
// of G 50 is set, which takes the reporting loop on one thread.
void separateStepFaces(bool parallelCells) {
    const int chunks = parallelChunks();
    if (!parallelCells)
        computeCoefficients(FirstSurface, LastSurface);
    else if (G50[0] == 0)
        computeCoefficientsInChunks(FirstSurface, LastSurface, chunks);
    else
        computeCoefficientsReportedInChunks(FirstSurface, LastSurface, 0);
}

// The main driver's face loop: the parallel form of k assembles through the
// reporting face loop, which reports faces on the wrong side of their cells;
// the 1st switch of G 50 keeps that loop on one thread.
void mainDriverFaces(int equation, bool parallelCells) {
    const int chunks = parallelChunks();
    if (equation == EquationK && parallelCells)
        computeCoefficientsReportedInChunks(FirstSurface, LastSurface, G50[0] != 0 ? 0 : chunks);
    else if (equation == EquationK && F206 > 0 && G50[0] != 0)
        computeCoefficientsInChunks(FirstSurface, LastSurface, 0);
    else
        computeCoefficients(FirstSurface, LastSurface);
}

// The cell terms of chunk range r: the viscosity and the cleared
// coefficients (`first` pass), or the sources and the wall laws.
void eddyViscosityAndClear(const IndexRange& r, bool second, bool sourcesSet, bool facesWriteAll) {
    computeEddyViscosity(r.first, r.last);
    clearAssembly(r.first, r.last, second, sourcesSet, facesWriteAll);
}

void sourcesAndWalls(const IndexRange& r) {
    turbulenceSources(r.first, r.last);
    wallLaws(r.first, r.last);
}

// The parts of a chunk of `length` cells in the viscosity step: a chunk goes
// whole to one thread where the viscosity is not formed cell by cell (the
// column operations, the range-wide wind value). Called before the region.
int viscosityParts(int length) { return eddyViscosityCellByCell() ? shared_steps::partsFor(length) : 1; }

// Inside a region of `chunks` threads: the chunks' viscosities and cleared
// coefficients, their `parts` parts (viscosityParts) shared among the
// threads, then, once every column has its viscosity, the slide viscosity
// (whole soil blocks, on the master thread) where the range runs to the last
// cell. The viscosity of
// a column is written by the part that owns its bottom cell, which may be
// another chunk than the one that reads it for the sources: the barriers
// make the sources wait for every column. With `done` (no slide viscosity to
// apply) each chunk publishes its step 1 there instead, and the caller's
// later steps wait for the chunks they read (chunk_needs.h).
void viscositiesInRegion(shared_steps::SharedSteps& shared, int parts, int first, int last, int chunks, int length,
                         bool second, bool sourcesSet, bool facesWriteAll, ChunkProgress* done = nullptr) {
    shared.share(
        0, parts,
        [&](int c, ChunkPart part) {
            eddyViscosityAndClear(partOfChunk(chunkRange(first, last, chunks, c, length), part), second, sourcesSet,
                                  facesWriteAll);
        },
        [done](int c) {
            if (done) done->publish(c, 1);
        });
    if (done) return;
#pragma omp barrier
    // Every thread sees the same F 236 and arrays here, so all of them take
    // the same branch; without slide blocks there is nothing to wait for.
    if (last == NoCells && slideViscosityApplies()) {
#pragma omp master
        applySlideViscosity();
#pragma omp barrier
    }
}

// The whole parallel assembly of the main driver in one region, where its
// face loop and the limited correction (K 6 above 9) have forms for a
// caller's region; false, having done nothing, otherwise. The region runs the
// steps of the form with several regions in their order for every cell and
// face, so the bits are the same: the cell terms, the faces' coefficients and
// corrections (which read only the viscosities, the fluxes and the variable),
// the discharge boundaries on one thread, then each cell's sum of its faces'
// corrections. Where the machine has a core for every thread
// (spin_wait::pairedWaitsPay) and no slide viscosity is applied, a chunk's
// cell terms and faces wait only for the chunks whose viscosity and cleared
// coefficients they read, not for the whole team. The threads share the
// parts of the chunks of each step but the k floor (shared_steps.h), so that
// the others take over a late thread's parts before the barrier.
bool assembleInOneRegion(int equation, const AssemblyForm& form, bool second, bool sourcesSet, bool facesWriteAll,
                         bool floorK) {
    if (!form.mainDriverFaces || G50[0] != 0) return false;
    if (F115 > 0 || NoListedCells > 0 || (F96 == 1 && Cdeadend) || F52 > 1e-10) return false;
    const int first = FirstCell, last = LastCell;
    const int chunks = parallelChunks();
    const bool corrected = K6[equation] > 9;
    // The deferred correction is prepared first: it reads no coefficient, and
    // a face loop that cannot take the region form leaves everything as it
    // was.
    if (corrected && !prepareDeferredCorrectionInRegion(FirstSurface, LastSurface, chunks)) return false;
    if (!prepareFacesInRegion(FirstSurface, LastSurface, chunks, equation == EquationK)) {
        if (corrected) prepareDeferredCorrectionInRegion(FirstSurface, LastSurface, 0);  // forgets it
        return false;
    }
    const bool clearElementZero = form.clearElementZero;
    const int length = chunkLength(first, last, chunks);
    const int slot = form.coefficientsSlot;
    // The pending k floor (epsilon's assembly): each thread raises its
    // chunks' cells, and the warning names the lowest wrong cell of all, as
    // floorValues does, before anything of the assembly reads k or writes to
    // "zidido".
    std::atomic<int> wrongK{last + 1};
    const bool paced = !(last == NoCells && slideViscosityApplies()) && spin_wait::pairedWaitsPay();
    const ChunkNeeds* needs = paced ? &chunkNeeds(first, last, FirstSurface, LastSurface, chunks) : nullptr;
    ChunkProgress viscosityDone(paced ? chunks : 0);
    shared_steps::SharedSteps shared(chunks, 3);
    const int parts = shared_steps::partsFor(length), viscosity = viscosityParts(length);
#pragma omp parallel num_threads(chunks)
    {
        if (floorK) {
            // The lowest wrong cell of each thread's chunks: not shared.
            const IndexRange mine = myChunks(chunks);
            int wrong = last + 1;
            for (int c = mine.first; c <= mine.last; ++c) {
                const IndexRange r = chunkRange(first, last, chunks, c, length);
                floorRange(Ckinen, F138, r.first, r.last, wrong);
            }
            for (int seen = wrongK.load(); wrong < seen && !wrongK.compare_exchange_weak(seen, wrong);) {
            }
#pragma omp barrier
            // Every thread reads the same value after the barrier.
            if (wrongK.load() <= last) {
#pragma omp master
                reportFloored("k", wrongK.load(), last, F138);
#pragma omp barrier
            }
        }
        viscositiesInRegion(shared, viscosity, first, last, chunks, length, second, sourcesSet, facesWriteAll,
                            paced ? &viscosityDone : nullptr);
        // Part p of cell chunk c's sources and wall terms, then part p of
        // face chunk c's coefficients and corrections: each writes only its
        // own cells' or faces' entries.
        shared.share(1, parts, [&](int c, ChunkPart part) {
            if (paced) viscosityDone.waitFor(needs->cellTerms[static_cast<std::size_t>(c)], 1);
            sourcesAndWalls(partOfChunk(chunkRange(first, last, chunks, c, length), part));
            if (paced) viscosityDone.waitFor(needs->faceCells[static_cast<std::size_t>(c)], 1);
            facesOfChunkInRegion(c, part);
            if (corrected) deferredCorrectionFacesOfChunk(c, part);
        });
#pragma omp barrier
#pragma omp master
        {
            // Element 0 as the form with several regions clears it after the
            // cell terms (the faces' loops read no element 0).
            if (clearElementZero) {
                Cidist[0] = Cjdist[0] = 0.0;
                Fflux[0] = 0.0;
            }
            stampIf(slot);
            setDischargeBoundary();
        }
        if (corrected) {
#pragma omp barrier
            shared.share(2, parts, [](int c, ChunkPart part) { deferredCorrectionCellsOfChunk(c, part); });
        }
    }
    // An error the discharge boundary met in the region ends the run here.
    raiseFatalKeptInRegion();
    stampIf(slot < 0 ? -1 : slot + 1);
    stampIf(slot < 0 ? -1 : slot + 2);
    return true;
}

void assemble(int equation, const AssemblyForm& form) {
    const int first = FirstCell, last = LastCell;
    const bool second = secondNeighbours(equation);
    const int chunks = parallelChunks();
    const bool parallelCells = chunks > 0 && G50[form.cellSwitch] != 1;
    const bool sourcesSet = turbulenceSourcesSetEveryCell();
    // The wall laws take the wall cells kept with the grid geometry.
    struct WallCells {
        WallCells() { useWallCells(keptWallCells()); }
        ~WallCells() { useWallCells(nullptr); }
    } wallCells;
    const bool facesWriteAll = facesWriteEveryCoefficient(equation);
    const bool floorK = kFloorPending && equation == EquationEpsilon;
    kFloorPending = false;
    if (parallelCells && assembleInOneRegion(equation, form, second, sourcesSet, facesWriteAll, floorK)) return;
    if (floorK) floorValues(Ckinen, F138, "k");
    if (parallelCells) {
        const int length = chunkLength(first, last, chunks);
        shared_steps::SharedSteps shared(chunks, 2);
        const int parts = shared_steps::partsFor(length), viscosity = viscosityParts(length);
#pragma omp parallel num_threads(chunks)
        {
            viscositiesInRegion(shared, viscosity, first, last, chunks, length, second, sourcesSet, facesWriteAll);
            shared.share(1, parts, [&](int c, ChunkPart part) {
                sourcesAndWalls(partOfChunk(chunkRange(first, last, chunks, c, length), part));
            });
        }
    } else {
        computeEddyViscosity(first, last);
        clearAssembly(first, last, second, sourcesSet, facesWriteAll);
        turbulenceSources(first, last);
        wallLaws(first, last);
    }
    if (form.clearElementZero) {
        Cidist[0] = Cjdist[0] = 0.0;
        Fflux[0] = 0.0;
    }
    if (form.mainDriverFaces)
        mainDriverFaces(equation, parallelCells);
    else
        separateStepFaces(parallelCells);
    const int slot = form.coefficientsSlot;
    stampIf(slot);
    setDischargeBoundary();
    // The scheme codes above 9 keep the upwind coefficients and add the
    // higher-order part of the convective flux as a source, as the momentum
    // equations do; without it such a code would leave k or epsilon at first
    // order without a word.
    if (K6[equation] > 9) addDeferredCorrection(FirstSurface, LastSurface);
    stampIf(slot < 0 ? -1 : slot + 1);
    if (F115 > 0) updateVegetation();
    if (NoListedCells > 0) updateListedBoundaryCells();
    if (F96 == 1 && Cdeadend)
        for (int c = first; c <= last; ++c)
            if (Cdeadend[c] == 1) Cap[c] += 1000.0 * Cvol[c];
    if (F52 > 1e-10) addWindStress(equation);
    stampIf(slot < 0 ? -1 : slot + 2);
}

// The main driver's assembly of k (6th switch of G 50, timing slots 19 to 21)
// and of epsilon (7th switch, no timing).
AssemblyForm mainDriverAssembly(int equation) {
    AssemblyForm form;
    const bool k = equation == EquationK;
    form.cellSwitch = k ? 5 : 6;
    form.clearElementZero = k;
    form.mainDriverFaces = true;
    form.coefficientsSlot = k ? 19 : -1;
    return form;
}

void blockSteps(int equation, int innerIteration) {
    const int code = K5[equation];
    if (code == 10 && F168 > 0) solveEquationOn2DBlock();
    const bool correction = code == 1 || (code == 2 && innerIteration == 1) ||
                            (code == 3 && innerIteration == 1 && Iter == 1);
    if (correction) applyBlockCorrection();
}

// The floor of every cell of the solver range (floorRange). Each cell is
// raised on its own, so the chunks of F 206 share the loop; the warning
// names the lowest such cell, as the loop on one thread does.
void floorValues(double* f, double floor, const char* name) {
    const int first = FirstCell, last = LastCell;
    const int chunks = parallelChunks();
    int wrong = last + 1;  // the lowest cell with a negative or undefined value
    if (chunks > 1 && !omp_in_parallel() && last >= first) {
#pragma omp parallel for num_threads(chunks) schedule(static) reduction(min : wrong)
        for (int c = first; c <= last; ++c) {
            const double v = f[c];
            if (v >= floor) continue;
            if (!(v >= 0.0) && c < wrong) wrong = c;
            f[c] = floor;
        }
    } else {
        floorRange(f, floor, first, last, wrong);
    }
    reportFloored(name, wrong, last, floor);
}

// The chunked finishing and the chunked sweeps in one parallel region, when
// `chunked` (nothing of the caller's between them) and no block step of K 5
// is due; false, having done nothing, otherwise. `stamp` is the timing slot
// between the two (-1: none).
bool finishAndSolveTogether(const FinishingForm& form, bool chunked, int equation, int innerIteration, int stamp) {
    const int code = K5[equation];
    const bool blockDue = (code == 10 && F168 > 0) || code == 1 || (code == 2 && innerIteration == 1) ||
                          (code == 3 && innerIteration == 1 && Iter == 1);
    if (!chunked || blockDue) return false;
    TeamSolve solve;
    if (!solve.runs()) return false;
    finishAndSolveInOneRegion(form, solve, stamp);
    return true;
}

// A cell alone in its column (a film of a few centimetres over a bar's crest
// or on a bank) has wall terms hundreds of times its ties to its neighbours:
// its k is set by the bed and the surface alone, its velocity answers the
// square root of k, and the two feed each other faster than the relaxation
// damps them (the outer iterations then cycle or diverge). Counting such a
// cell's coefficient once more, with its last k as the source, halves its
// relaxation; a converged solution is unchanged. Steady runs only: a run
// with a time step is held by its time terms.
void dampFilmK() {
    if (F17 > 1e-8) return;
    const int first = FirstCell, last = LastCell;
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] != 0 || Ccellt[c] != 0) continue;
        const double a = Cap[c] + Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
        if (!(a > 0.0) || !std::isfinite(a) || a >= 1e29) continue;
        Cap[c] += a;
        Csource[c] += a * Ckinen[c];
    }
}

void solveK(int innerIteration) {
    Equation = EquationK;
    Cf = Ckinen;
    Cf_old = Ckinen_old;
    if (F208 > 0) Cf_older = Ckinen_old;
    if (F71 > 0) setRichardsonParameters(EquationK);
    stampWaterSolveTime(18);
    Cxvel[0] = Cyvel[0] = Czvel[0] = 0.0;
    assemble(EquationK, mainDriverAssembly(EquationK));
    dampFilmK();
    const bool chunkedFinishing = F206 > 0 && G50[9] == 0;
    if (!finishAndSolveTogether(transportFinishing(RelaxKinen, Ckinen), chunkedFinishing && F261 != 13, EquationK,
                                innerIteration, 22)) {
        finishEquation(transportFinishing(RelaxKinen, Ckinen), !chunkedFinishing);
        if (F261 == 13) coupleNestedBlocks();
        blockSteps(EquationK, innerIteration);
        stampWaterSolveTime(22);
        solveEquation();
    }
    stampWaterSolveTime(23);
    if (F261 == 3) blendNestedBlocks();
    if (Iter == F218 + 1 && cellno != 0 && innerIteration <= 2) writeBugtrap(innerIteration);
    // Raised to the floor by the epsilon assembly, which comes next.
    kFloorPending = true;
    stampWaterSolveTime(24);
}

void solveEpsilon(int innerIteration) {
    Equation = EquationEpsilon;
    Cf = Cepsilon;
    Cf_old = Cepsilon_old;
    if (F208 > 0) Cf_older = Cepsilon_old;
    assemble(EquationEpsilon, mainDriverAssembly(EquationEpsilon));
    newtonEpsilonSinkWhereLocal(FirstCell, LastCell);
    // Fixed wall values (Cap 1e30) are not relaxed.
    const bool chunkedFinishing = F206 > 0 && G50[9] == 0;
    if (!finishAndSolveTogether(transportFinishing(RelaxEpsilon, Cepsilon, false), chunkedFinishing && F186 != 1,
                                EquationEpsilon, innerIteration, -1)) {
        finishEquation(transportFinishing(RelaxEpsilon, Cepsilon, false), !chunkedFinishing);
        blockSteps(EquationEpsilon, innerIteration);
        if (F186 == 1)
            sweepBlockTdma();
        else
            solveEquation();
    }
    floorValues(Cepsilon, 1e-16, "epsilon");
    if (Iter == F218 + 1 && cellno != 0 && innerIteration <= 2) writeBugtrap(innerIteration);
    stampWaterSolveTime(25);
}

}  // namespace

void solveTurbulence(int innerIteration) {
    // The soil's viscosity is its own: the slide flow solves no k and epsilon.
    const bool skipped = (TurbulenceModel >= 4 && TurbulenceModel <= 7) || slideFlowOfSoilOnly();
    if (!skipped && Ckinen && Cepsilon) {
        // Epsilon takes its production from the strain of the same velocities
        // as k: the k assembly keeps it, the epsilon assembly reads it back.
        // Both also take the same second-order convection terms of the faces.
        struct FormAgain {
            ~FormAgain() {
                useVelocityStrain(VelocityStrainUse::Form);
                useSharedConvection(SharedConvectionUse::Form);
            }
        } formAgain;
        const int first = FirstCell, last = LastCell;
        useVelocityStrain(VelocityStrainUse::Keep);
        useSharedConvection(SharedConvectionUse::Keep);
        solveK(innerIteration);
        const bool same = first == FirstCell && last == LastCell;
        useVelocityStrain(same ? VelocityStrainUse::Reuse : VelocityStrainUse::Form);
        useSharedConvection(SharedConvectionUse::Reuse);
        solveEpsilon(innerIteration);
        if (kFloorPending) {  // an epsilon step that assembled nothing
            kFloorPending = false;
            floorValues(Ckinen, F138, "k");
        }
        // The eddy viscosity, not the epsilon equation's diffusivity, is left
        // for what reads it next (the written files, the windows); the next
        // equation forms its own.
        useVelocityStrain(VelocityStrainUse::Form);
        formEddyViscosityAfterEpsilon(FirstCell, LastCell);
    }
    solveDriverScalars(innerIteration);
}

void resetTurbulenceStepWarnings() {
    flooredWarned = false;
    kFloorPending = false;
}

// One k or epsilon equation of the drivers with separate equation steps. It
// differs from the main driver's: the relaxation factor comes from K 3 at
// every call, with the limits the main driver sets for the cautious models
// and the wedged levels (turbulenceRelaxation; with K 3's 0.8 the RNG model,
// F 24 1, ran on without converging at 19 % of the example channel's slope),
// but the halving of a flush does not reach it; every cell is
// relaxed (a wall value fixed by Cap 1e30 is approached at the relaxation
// rate), only the K 5 block solve of code 10 runs, and epsilon keeps no
// floor. Its timing slots are 18 to 24 (k) and 27 to 33 (epsilon).
void solveTransportEquation(int equation) {
    if (equation != EquationK && equation != EquationEpsilon) {
        zlog("Error: the transport-equation step solves k (5) or epsilon (6), not equation %d\n", equation);
        return;
    }
    if (!Ckinen || !Cepsilon) return;
    const bool k = equation == EquationK;
    const int slot = k ? 18 : 27;
    stampWaterSolveTime(slot);
    if (F71 > 0) setRichardsonParameters(equation);
    const double alpha = turbulenceRelaxation(equation);
    Equation = equation;
    // Cf names the variable already while the boundary terms are assembled,
    // which may read it.
    Cf = k ? Ckinen : Cepsilon;
    Cf_old = k ? Ckinen_old : Cepsilon_old;
    if (F208 > 0) Cf_older = Cf_old;
    Cxvel[0] = Cyvel[0] = Czvel[0] = 0.0;

    AssemblyForm form;
    form.cellSwitch = 5;
    form.clearElementZero = true;
    form.mainDriverFaces = false;
    form.coefficientsSlot = slot + 1;
    assemble(equation, form);

    // The same terms in both forms, the extra neighbour lists of F 137
    // included, so that the chunk count does not change the result.
    finishEquation(transportFinishing(alpha, Cf), !(F206 > 0 && G50[9] == 0));
    if (K5[equation] == 10 && F168 > 0) solveEquationOn2DBlock();
    stampWaterSolveTime(slot + 4);
    solveEquation();
    stampWaterSolveTime(slot + 5);
    if (F261 == 3) blendNestedBlocks();
    if (k) floorValues(Ckinen, F138, "k");
    // The eddy viscosity, not the epsilon equation's diffusivity, is left for
    // what reads it next.
    if (!k) formEddyViscosityAfterEpsilon(FirstCell, LastCell);
    stampWaterSolveTime(slot + 6);
}
