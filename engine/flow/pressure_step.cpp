// The pressure-correction step of the drivers with separate equation steps,
// and the pieces of it that the main driver's inline step shares.
#include "engine/flow/pressure_step.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/flow/water_solve.h"
#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/boundary_conditions.h"
#include "engine/solver/parallel/chunk_needs.h"
#include "engine/solver/parallel/chunk_progress.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/shared_steps.h"
#include "engine/solver/equation.h"
#include "engine/solver/solver.h"
#include "engine/flow/source_terms.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/engine_lock.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "engine/surface/surface.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool mainForm(PressureFinishing form) { return form == PressureFinishing::MainDriver; }
bool topCellConditionOfStep() { return F36 >= 13 && F36 <= 19; }

}  // namespace

// F 373 = 1: each horizontal side without a neighbour takes a twentieth of
// the cell's pressure-correction coefficient (the neighbour sum), so that
// cells along walls and banks are held more firmly. A missing neighbour's
// correction is zero, so the floor goes straight into the central
// coefficient; the result is what Cap gains.
double sideFloor(int c, double pressureCap) {
    const double x = 0.05 * pressureCap;
    double extra = 0.0;
    if (Ccellw[c] <= 0) extra += std::max(x - Caw[c], 0.0);
    if (Ccells[c] <= 0) extra += std::max(x - Cas[c], 0.0);
    if (Ccelle[c] <= 0) extra += std::max(x - Cae[c], 0.0);
    if (Ccelln[c] <= 0) extra += std::max(x - Can[c], 0.0);
    return extra;
}

namespace {

double listSum(const double* row, int count) {
    double sum = 0.0;
    for (int k = 0; k < std::clamp(count, 0, znumber); ++k) sum += row[k];
    return sum;
}

// The couplings of a top cell beside a taller column (F 137): the solver
// reads them from the cell's lists, its plain coefficient of that side is 0.
// They belong in the central coefficient like any other neighbour's, or the
// cell's row no longer balances the flux corrections of its faces.
double listedCoefficients(int c) {
    if (F137 <= 0 || !CmultiCountE || !CmultiCountW || !CmultiCountN || !CmultiCountS || !CmultiAnbE ||
        !CmultiAnbW || !CmultiAnbN || !CmultiAnbS)
        return 0.0;
    double sum = 0.0;
    if (CmultiCountE[c] > 0 && CmultiAnbE[c]) sum += listSum(CmultiAnbE[c], CmultiCountE[c]);
    if (CmultiCountW[c] > 0 && CmultiAnbW[c]) sum += listSum(CmultiAnbW[c], CmultiCountW[c]);
    if (CmultiCountN[c] > 0 && CmultiAnbN[c]) sum += listSum(CmultiAnbN[c], CmultiCountN[c]);
    if (CmultiCountS[c] > 0 && CmultiAnbS[c]) sum += listSum(CmultiAnbS[c], CmultiCountS[c]);
    return sum;
}

// The central coefficient of the pressure correction in cells first..last:
// each cell reads and writes only its own coefficients, so chunks of the
// range may run at once. A cell that no face couples takes 1, so that its
// correction stays bounded.
void pressureCellCoefficients(int first, int last, PressureFinishing form) {
    double extra = F316 == 4 ? 1e-6 : F316 == 5 ? 0.001 : F316 == 6 ? 1.0 : 0.0;
    if (form == PressureFinishing::CoupledDriver) extra = 0.0;
    const bool main = mainForm(form);
    for (int c = first; c <= last; ++c) {
        if (main && F555 == 1) {
            if (Cae[c] < 1e-15) Caw[c] *= 2.0;
            if (Caw[c] < 1e-15) Cae[c] *= 2.0;
            if (Cab[c] < 1e-15) Cat[c] *= 2.0;
            if (Cat[c] < 1e-15) Cab[c] *= 2.0;
        }
        double sum = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c] + listedCoefficients(c);
        if (main && F373 == 1 && sum >= 1e-30) sum += sideFloor(c, sum);
        Cap[c] = (sum < 1e-30 ? 1.0 : std::max(sum, 1e-10)) + extra;
    }
}

// The condition holds the correction at zero at the water surface, so a top
// cell no longer keeps its continuity: the water it gains or loses is what
// the tracking variants move the level by. Under a rigid lid, or a level
// moved from the pressure (the default algorithm, the neighbour equations),
// nothing takes up that water: on the channel example the first correction
// let the inflow out through the surface of the first columns (W of 30 m/s,
// pressures of 8e4 Pa 1 m deep) and the run diverged in its second outer
// iteration. There the pressure keeps its continuity in every cell and its
// datum from the last cell, as without the weight.
bool weightSurfaceConditionHolds() {
    if (F181 <= 0) return false;
    return surfaceTrackingAlgorithm() || F236 > 0;
}

// A pressure with the weight of the water in it is zero at the water
// surface: a cell alone in its column takes its vertical difference from its
// bed to the surface (twice its own pressure), so the level of the pressure
// counts, not only its differences. Without the surface condition nothing
// else holds that level: the correction is shifted so that the top cells'
// pressure beyond the weight of their half heights is zero on the mean once
// it is applied. (Relative to the last cell of the grid, as the pressure
// without the weight is taken, the level drifted with the other ranges of the
// multilevel and hydrostatic drivers, and their lakes of one-cell columns
// diverged.)
void holdSurfaceDatum(int first, int last) {
    if (!(RelaxPressure > 0.0)) return;
    double sum = 0.0;
    int tops = 0;
    for (int c = std::max(first, 1); c <= std::min(last, NoCells); ++c) {
        if (Ccellt[c] != 0) continue;
        sum += Pres[c] + RelaxPressure * Cf[c] - 9810.0 * Ckdist[c];
        ++tops;
    }
    if (tops == 0) return;
    const double shift = sum / tops / RelaxPressure;
    for (int c = first; c <= last; ++c) Cf[c] -= shift;
}

bool soilBlockOfSlide() {
    const GridBlock& lastBlock = Blocks[NoBlocks];
    return SlideSubgrid == 1 && NoBlocks >= 1 && lastBlock.soilBlock == 1 && LastCell > lastBlock.cellstart;
}

// The terms of the pressure-correction finishing that read or write other
// cells than the one they finish (neighbours, the cells of a column, a value
// carried along the range). They run once over the whole range, in cell
// order, after every cell has its central coefficient.
bool pressureRangeTermsUsed(PressureFinishing form) {
    if (form == PressureFinishing::CoupledDriver) return F104 != 0;
    const bool columns = F36 > 0 && (F296 != 0 || (mainForm(form) && F419 != 0));
    if (mainForm(form)) return F184 == 4 || weightSurfaceConditionHolds() || soilBlockOfSlide() || columns || F104 != 0;
    return topCellConditionOfStep() || columns || F104 != 0;
}

void cornerCellCoefficients(int first, int last) {
    for (int c = first; c <= last; ++c) {
        if (Ccellt[c] != 0 || Ccellb[c] != 0) continue;
        const bool e = Ccelle[c] != 0, w = Ccellw[c] != 0, n = Ccelln[c] != 0, s = Ccells[c] != 0;
        auto raise = [c](int a, int b) {
            if (isCell(a)) Cap[c] = std::max(Cap[c], 0.1 * Cap[a]);
            if (isCell(b)) Cap[c] = std::max(Cap[c], 0.1 * Cap[b]);
        };
        if (!e && !s) raise(Ccelln[c], Ccellw[c]);
        if (!e && !n) raise(Ccellw[c], Ccells[c]);
        if (!w && !s) raise(Ccelle[c], Ccelln[c]);
        if (!w && !n) raise(Ccelle[c], Ccells[c]);
    }
}

// The storage terms of a free surface by F 296 (F 36 above 0).
void surfaceStorageTerms(int first, int last) {
    if (F296 == 1)
        for (int c = first; c <= last; ++c) Csource[c] *= 0.5;
    if ((F296 == 2 || F296 == 3) && F36 != 1 && ColumnDepth) {
        // Each column takes the storage term of its bottom cell; cells
        // before the first bottom cell of the range are left unchanged.
        double x = 0.0;
        for (int c = first; c <= last; ++c) {
            if (Ccellb[c] == 0) {
                const int f = Csurfb[c], b = Cbedcell ? Cbedcell[c] : 0;
                const double depth = b >= 1 && b <= NoBedCells ? ColumnDepth[b] : 0.0;
                const double area = f >= 1 && f <= NoSurfaces ? FvecZ[f] : 0.0;
                x = 2.0 * area / (F17 * 9810.0 * depth);
                if (F296 == 3) x *= static_cast<double>(F33_2) * F105;
                if (!std::isfinite(x)) x = 0.0;
            }
            Cap[c] += Ckdist[c] * x;
        }
    }
    if (F296 == 4)
        for (int c = first; c <= last; ++c) {
            const int f = Csurfb[c];
            if (Ccellt[c] == 0 && f >= 1 && f <= NoSurfaces) Cap[c] += FvecZ[f] * 9.81 * 1000.0 / K3[4];
        }
}

void transientSurfaceTerms(int first, int last) {
    if (F419 == 1 || F419 == 2)
        for (int c = first; c <= last; ++c) {
            const int f = Csurft[c];
            if ((F419 == 1 || Ccellt[c] == 0) && f >= 1 && f <= NoSurfaces) Cap[c] += Farea[f] / (F17 * 9.81);
        }
    if (F419 == 3)
        for (int t = first; t <= last; ++t) {
            const int f = Csurft[t];
            if (Ccellt[t] != 0 || f < 1 || f > NoSurfaces) continue;
            int bottom = t;
            while (isCell(Ccellb[bottom])) bottom = Ccellb[bottom];
            const int cells = t - bottom + 1;
            const double x = Farea[f] / (F17 * 9.81 * cells);
            for (int c = t; c != bottom && isCell(c); c = Ccellb[c]) Cap[c] += x;
        }
}

void pressureRangeTerms(int first, int last, PressureFinishing form) {
    const bool coupled = form == PressureFinishing::CoupledDriver;
    if (coupled) {
        // F 104 only.
    } else if (mainForm(form)) {
        if (F184 == 4) cornerCellCoefficients(first, last);
        if (weightSurfaceConditionHolds()) setTopCellCondition(first, last);
        if (soilBlockOfSlide()) setTopCellCondition(Blocks[NoBlocks].cellstart, Blocks[NoBlocks].cellend);
    } else if (topCellConditionOfStep()) {
        setTopCellCondition(first, last);
    }
    if (F36 > 0 && !coupled) {
        surfaceStorageTerms(first, last);
        if (mainForm(form)) transientSurfaceTerms(first, last);
    }
    if (F104 != 0)
        for (int c = first; c <= last; ++c) {
            if (Ccellt[c] != 0 || Ccellb[c] != 0) continue;
            const int sides = (Ccelle[c] != 0) + (Ccellw[c] != 0) + (Ccelln[c] != 0) + (Ccells[c] != 0);
            if (sides <= 1) Cap[c] += F104 * Cvol[c];
        }
}

void finishSerially(PressureFinishing form) {
    const int first = FirstCell, last = LastCell;
    pressureCellCoefficients(first, last, form);
    pressureRangeTerms(first, last, form);
    setMaxResidual(EquationPressure, 0.0);
    computeResidual(first, last);
    for (int c = first; c <= last; ++c) Cf[c] = 0.0;
}

// The same in F 206 chunks, with every term of the serial form: the per-cell
// coefficients in chunks, the terms that reach other cells once after them,
// then the chunk residuals (summed in chunk order, so a given chunk count
// gives the same bits run after run) and, only when every residual has read
// the solved values, the start values.
void finishInChunks(PressureFinishing form) {
    const int chunks = F206, first = FirstCell, last = LastCell;
    // Cut from the range as it stands, so that no cell is left out should the
    // range have changed since a driver took its chunk sizes.
    const int length = chunkLength(first, last, chunks);
    const bool rangeTerms = pressureRangeTermsUsed(form);
    std::vector<double> chunkResidual(static_cast<std::size_t>(chunks), 0.0);
#pragma omp parallel num_threads(chunks)
    {
        auto eachChunk = [&](auto&& body) { eachOfMyChunks(first, last, chunks, length, body); };
        eachChunk([form](int, int from, int to) { pressureCellCoefficients(from, to, form); });
        if (rangeTerms) {
#pragma omp barrier
#pragma omp single
            pressureRangeTerms(first, last, form);
        }
        eachChunk([&](int k, int from, int to) { chunkResidual[k] = residualSumOfRange(from, to); });
#pragma omp barrier
        eachChunk([](int, int from, int to) {
            for (int c = from; c <= to; ++c) Cf[c] = 0.0;
        });
    }
    double sum = 0.0;
    for (double s : chunkResidual) sum += s;
    if (F153 == 1) sum -= NetGroupDischarge;
    setMaxResidual(EquationPressure, scaleResidual(sum, ResidualCaller::Chunked));
}

}  // namespace

bool pressureAssemblyFitsOneRegion() {
    return Equation == EquationPressure && F206 >= 1 && !omp_in_parallel() && parallelPressurePhase(3) && parallelPressurePhase(7) &&
           surfaceFluxFinishingIdle() && pressureCoefficientsByFaceAlone() && !(F235 == 7 && Ctrekant) &&
           NoListedCells <= 0;
}

// The face fluxes, the coefficients, the continuity defect and the finishing
// of the main driver's equation on one team: every thread wakes once for the
// four steps instead of once for each, and a barrier stands where a step
// reads what another chunk wrote (the defect reads every face's flux, the
// central coefficients every face's coefficient, the residual the sources the
// discharge boundary added). The discharge boundary and the other rules of
// the defect that reach across the grid run on the master while the other
// threads form their central coefficients, which read no source. Each face
// and cell takes the same operations as in the separate steps, and the
// residual is summed in chunk order as there: the same bits for a given F 206.
// Where the machine has a core for every thread (spin_wait::pairedWaitsPay),
// a chunk's defect waits only for the face chunks that hold its cells' faces
// (chunk_needs.h), not for the whole team. The threads share the parts of
// the chunks of the faces, the flux balances and the central coefficients
// (shared_steps.h); the residuals, summed per chunk, stay with the chunks'
// own threads.
HeldCells assemblePressureCorrectionInOneRegion(bool blockCorrectionDue) {
    const int chunks = F206;
    const int firstFace = FirstSurface, lastFace = LastSurface, first = FirstCell, last = LastCell;
    const int faceLength = chunkLength(firstFace, lastFace, chunks);
    const int length = chunkLength(first, last, chunks);
    const double areaMinimum = pressureCoefficientAreaMinimum();
    const bool rangeTerms = pressureRangeTermsUsed(PressureFinishing::MainDriver);
    keepSurfaceFluxWeights();
    std::vector<double> chunkResidual(static_cast<std::size_t>(chunks), 0.0);
    // The block correction asks whether any cell of the grid is held; the
    // chunks look at their finished central coefficients when they cover it.
    const bool lookForHeld = first == 1 && last == NoCells;
    std::vector<char> chunkHeld(static_cast<std::size_t>(chunks), 0);
    // The block correction that follows runs on the same team when no cell
    // turns out held (a held cell needs the correction's other form).
    const bool blockOnTeam = blockCorrectionDue && lookForHeld && blockCorrectionFitsTeam();
    bool teamCorrected = false;
    const bool paced = spin_wait::pairedWaitsPay();
    const ChunkNeeds* needs = paced ? &chunkNeeds(first, last, firstFace, lastFace, chunks) : nullptr;
    ChunkProgress facesDone(paced ? chunks : 0);
    // The faces, the flux balances and the central coefficients write only
    // their own faces' or cells' entries: the threads share their parts.
    shared_steps::SharedSteps shared(chunks, 3);
    const int faceParts = shared_steps::partsFor(faceLength), cellParts = shared_steps::partsFor(length);
#pragma omp parallel num_threads(chunks)
    {
        auto eachChunk = [&](auto&& body) { eachOfMyChunks(first, last, chunks, length, body); };
        auto cellsOf = [&](int k, ChunkPart part) { return partOfChunk(chunkRange(first, last, chunks, k, length), part); };
        shared.share(
            0, faceParts,
            [&](int k, ChunkPart part) {
                const IndexRange faces = partOfChunk(chunkRange(firstFace, lastFace, chunks, k, faceLength), part);
                computeSurfaceFluxRange(faces.first, faces.last);
                pressureCoefficientRange(faces.first, faces.last, areaMinimum);
            },
            [&](int k) {
                if (paced) facesDone.publish(k, 1);
            });
        if (!paced) {
#pragma omp barrier
        }
#pragma omp master
        stampWaterSolveTime(10);
        shared.share(1, cellParts, [&](int k, ChunkPart part) {
            if (paced) facesDone.waitFor(needs->cellFaces[static_cast<std::size_t>(k)], 1);
            const IndexRange cells = cellsOf(k, part);
            continuityFluxBalance(cells.first, cells.last);
        });
#pragma omp barrier
#pragma omp master
        {
            finishContinuityDefect();
            stampWaterSolveTime(11);
            stampWaterSolveTime(12);
        }
        shared.share(2, cellParts, [&](int k, ChunkPart part) {
            const IndexRange cells = cellsOf(k, part);
            pressureCellCoefficients(cells.first, cells.last, PressureFinishing::MainDriver);
        });
#pragma omp barrier
        if (rangeTerms) {
#pragma omp single
            pressureRangeTerms(first, last, PressureFinishing::MainDriver);
        }
        if (blockOnTeam) {
#pragma omp master
            prepareBlockCorrectionOnTeam();
        }
        // The residual of the pressure correction reads each cell's own
        // source and value only, so a chunk starts its correction from zero
        // as soon as its own residual is taken.
        eachChunk([&](int k, int from, int to) {
            chunkResidual[k] = residualSumOfRange(from, to);
            if (lookForHeld)
                chunkHeld[k] = std::any_of(Cap + from, Cap + to + 1, [](double a) { return a >= 1e15; });
            for (int c = from; c <= to; ++c) Cf[c] = 0.0;
        });
        if (blockOnTeam) {
#pragma omp barrier
            bool held = false;
            for (char h : chunkHeld) held = held || h != 0;
            if (!held) {
#pragma omp master
                {
                    stampWaterSolveTime(33);
                    teamCorrected = true;
                }
                blockCorrectionOnTeam(chunks);
            }
        }
    }
    if (teamCorrected) endBlockCorrectionOnTeam();
    // An error the outflow boundary met in the region ends the run here.
    raiseFatalKeptInRegion();
    double sum = 0.0;
    for (double s : chunkResidual) sum += s;
    if (F153 == 1) sum -= NetGroupDischarge;
    setMaxResidual(EquationPressure, scaleResidual(sum, ResidualCaller::Chunked));
    HeldCells held;
    held.known = lookForHeld;
    for (char h : chunkHeld) held.any = held.any || h != 0;
    held.blockCorrected = teamCorrected;
    return held;
}

bool surfaceConditionOfWeight() { return weightSurfaceConditionHolds(); }

bool parallelPressurePhase(int g50Index) { return F206 > 0 && G50[g50Index] != 1; }

void pressureFaceFluxes() {
    if (parallelPressurePhase(3))
        computeSurfaceFluxesChunked(FirstSurface, LastSurface);
    else
        computeSurfaceFluxes(FirstSurface, LastSurface);
}

void halveWedgeDefects() {
    if (F235 != 7 || !Ctrekant) return;
    for (int c = 1; c <= NoCells; ++c)
        if (Ctrekant[c] != 0) Csource[c] *= 0.5;
}

void finishPressureCorrectionEquation(PressureFinishing form) {
    if (parallelPressurePhase(7))
        finishInChunks(form);
    else
        finishSerially(form);
}

bool pressureBlockSolveRuleHolds(int code, int innerIteration) {
    const bool firstInner = innerIteration == 1, firstOuter = Iter == 1;
    return code == 10 || (code == 11 && firstInner) || (code == 12 && firstInner && firstOuter);
}

bool pressureBlockCorrectionDue(int code, int innerIteration) {
    const bool firstInner = innerIteration == 1, firstOuter = Iter == 1;
    return code == 1 || (code == 2 && firstInner) || (code == 3 && firstInner && firstOuter);
}

void pressureBlockSteps(int code, int innerIteration, bool twoDimensional, const bool* knownHeld) {
    if (twoDimensional && pressureBlockSolveRuleHolds(code, innerIteration)) {
        solveEquationOn2DBlock();
        knownHeld = nullptr;
    }
    if (pressureBlockCorrectionDue(code, innerIteration)) applyBlockCorrection(knownHeld);
    correctPocketColumns();
}

void pressureDebugAndShift(int i) {
    if (Iter == F218 + 1 && cellno != 0 && i <= 2) writeBugtrap(i);
    if (F183 >= 1 && F183 <= 99) writePressureCorrectionDebug();
    // The correction is taken relative to the last cell, read anew for each
    // cell as it is lowered, unless the surface condition gives it its datum
    // or the pressure holds the weight of the water.
    // The column storage of F 36 50 gives the correction its level itself.
    if (!weightSurfaceConditionHolds() && F183 == 0 && NoCells >= 1 && !columnStorageOn()) {
        if (pressureHoldsWeight())
            holdSurfaceDatum(FirstCell, LastCell);
        else {
            // Every cell before the last takes the last cell's value as it
            // stands, so those run in chunks on the F 206 threads; the last
            // cell and any after it as on one thread.
            const int first = FirstCell, last = LastCell;
            const int before = std::min(last, NoCells - 1);
            const double datum = Cf[NoCells] + 0.001;
            auto lower = [datum](int from, int to) {
                for (int c = from; c <= to; ++c) Cf[c] -= datum;
            };
            const int threads = omp_in_parallel() ? 1 : std::max(1, parallelChunks());
            if (threads <= 1 || before - first + 1 < threads) {
                lower(first, before);
            } else {
#pragma omp parallel num_threads(threads)
                {
                    const IndexRange mine = teamChunk(first, before, omp_get_num_threads(), omp_get_thread_num());
                    lower(mine.first, mine.last);
                }
            }
            for (int c = std::max(first, before + 1); c <= last; ++c) Cf[c] -= Cf[NoCells] + 0.001;
        }
    }
    if (F93set) averageSupercriticalColumns();
}

bool shiftAndCorrectionFitOneRegion(int i) {
    const int pause = PauseFlag.load();
    return parallelPressurePhase(4) && !omp_in_parallel() && !(Iter == F218 + 1 && cellno != 0 && i <= 2) &&
           F183 == 0 && !weightSurfaceConditionHolds() && NoCells >= 1 && !columnStorageOn() &&
           !pressureHoldsWeight() && !F93set && F372 != 1 && F258 == 0 && pause != 3 && pause != 100 &&
           pause != 101;
}

// The correction lowered by the last cell's value plus 0.001 (as
// pressureDebugAndShift lowers it) and the flux, velocity and pressure
// corrections on one team: every cell before the last takes the value the
// last cell had before the shift, in its own chunk; the last cell (and any
// after it) on the master as on one thread; then, after one barrier, the
// corrections in their chunks. No window waits at pause point 3 in this pass
// (the flags that would hold it were clear when it began; one set meanwhile
// holds the next pass, as one set just after this pass would).
void shiftAndCorrectInOneRegion(int innerIteration, DefectRecord* defects) {
    const int first = FirstCell, last = LastCell;
    const int before = std::min(last, NoCells - 1);
    const double datum = Cf[NoCells] + 0.001;
    correctFlowFromPressureOnTeam(
        [before, datum](int from, int to) {
            for (int c = from; c <= std::min(to, before); ++c) Cf[c] -= datum;
        },
        [first, before, last] {
            for (int c = std::max(first, before + 1); c <= last; ++c) Cf[c] -= Cf[NoCells] + 0.001;
            stampWaterSolveTime(15);
        },
        defects);
    limitCornerPressures(innerIteration);
}

bool defectsStandAfterCorrection() { return F413 != 3 && !columnStorageOn(); }

void pausePointThree() {
    pausePoint(3, "PauseFlag = 3");
    int expected = 100;
    if (!PauseFlag.compare_exchange_strong(expected, 3)) {
        expected = 101;
        PauseFlag.compare_exchange_strong(expected, 1);
    }
}

void correctFlowAndLimitCorners(int innerIteration) {
    if (parallelPressurePhase(4))
        correctFlowFromPressureChunked();
    else
        correctFlowFromPressure(FirstSurface, LastSurface, FirstCell, LastCell);
    limitCornerPressures(innerIteration);
}

void extrapolateTopPressure(int first, int last) {
    for (int c = std::max(first, 1); c <= std::min(last, NoCells); ++c) {
        if (Ccellt[c] != 0) continue;
        const int b = Ccellb[c];
        if (!isCell(b)) continue;
        Pres[c] = Pres[b] * Ckdist[c] / (2.0 * Ckdist[c] + Ckdist[b]);
    }
}

void blendVelocitiesWithParents() {
    if (NoListedCells <= 0 || !(F66 > 1e-8) || !Cparent) return;
    for (int c = 1; c <= NoCells; ++c) {
        const int p = Cparent[c];
        if (!isCell(p)) continue;
        Cxvel[c] = F66 * Cxvel[p] + (1.0 - F66) * Cxvel[c];
        Cyvel[c] = F66 * Cyvel[p] + (1.0 - F66) * Cyvel[c];
        Czvel[c] = F66 * Czvel[p] + (1.0 - F66) * Czvel[c];
    }
}

// One pass in cell order, so that the sum is the same for every F 206 (the
// defects of a conservative balance cancel, and their sum is rounding whose
// bits depend on the order).
void recordContinuity() {
    DefectRecord record;
    addDefects(record, FirstCell, LastCell);
    Cont = record.sum;
    DefMax = record.largest;
    DefMaxCell = record.cell;
}

void recordContinuity(const DefectRecord& record) {
#ifndef NDEBUG
    DefectRecord again;
    addDefects(again, FirstCell, LastCell);
    if (std::memcmp(&again.sum, &record.sum, sizeof again.sum) != 0 ||
        std::memcmp(&again.largest, &record.largest, sizeof again.largest) != 0 || again.cell != record.cell) {
        std::fprintf(stderr, "A step wrote the continuity defects after the team had recorded them\n");
        std::abort();
    }
#endif
    Cont = record.sum;
    DefMax = record.largest;
    DefMaxCell = record.cell;
}

// One pressure correction of the drivers with separate equation steps. It
// differs from the main driver's inline step in its finishing (see
// PressureFinishing), in its timing slots (9 to 15) and in what it leaves
// out: the surface hooks of F 36, the pseudo-flux options of F 171, the
// F 235 = 6 smoothing, the column pressure of F 426 and the soil block of a
// slide sub-grid.
void solvePressureCorrection(int i) {
    Equation = EquationPressure;
    pressureFaceFluxes();
    stampWaterSolveTime(9);
    computePressureCorrectionCoefficients();
    computeContinuityDefect();
    stampWaterSolveTime(10);
    halveWedgeDefects();
    if (NoListedCells > 0) updateListedBoundaryCells();
    stampWaterSolveTime(11);

    finishPressureCorrectionEquation(PressureFinishing::SeparateStep);
    pressureBlockSteps(K5[EquationPressure], i, F168 > 0, nullptr);
    stampWaterSolveTime(12);
    if (F258 == 0) solveEquation();
    stampWaterSolveTime(13);
    pressureDebugAndShift(i);

    pausePointThree();
    stampWaterSolveTime(14);
    correctFlowAndLimitCorners(i);
    stampWaterSolveTime(15);
    pausePoint(4, "PauseFlag = 4");

    if (F69_4 > 0) computeVerticalVelocity();
    if (topCellConditionOfStep()) extrapolateTopPressure(FirstCell, LastCell);
    if (F236 > 0 && F289_4 > 0) zeroBlockedVelocities();
    blendVelocitiesWithParents();
    recordContinuity();
}
