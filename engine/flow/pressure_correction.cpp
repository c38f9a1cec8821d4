// Coefficients of the pressure-correction equation and the correction of the
// flow field from its solution.
#include "engine/flow/pressure_correction.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>
#include <omp.h>

#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/solver/boundary_conditions.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/spin_wait.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

double GroupDischarge[GroupDischargeSlots];

namespace {

// 1/a_P of the momentum equations interpolated to face f by distance.
double faceInvAp(int f, int c1, int c2) {
    const double* inv = correctionInvAp();
    return (Fdist1[f] * inv[c2] + Fdist2[f] * inv[c1]) / (Fdist1[f] + Fdist2[f]);
}

[[gnu::always_inline]] inline void storeBySide(int cell, int side, double a) {
    if (cell < 1) return;
    switch (side) {
    case 1: Cas[cell] = a; break;
    case 2: Cae[cell] = a; break;
    case 3: Can[cell] = a; break;
    case 4: Caw[cell] = a; break;
    case 5: Cab[cell] = a; break;
    case 6: Cat[cell] = a; break;
    default: break;  // a side code outside 1..6 stores nothing
    }
}

bool singleLayer(int c) { return Ccellb[c] == 0 && Ccellt[c] == 0; }

double coefficientOmp1(int f, int c1, int c2, double areaMin) {
    const double area = Farea[f];
    const double d = faceInvAp(f, c1, c2);
    switch (F184) {
    case 1: {
        const double a = std::max(area, areaMin);
        return 1000.0 * a * a * d;
    }
    case 3: return 1000.0 * area * area * std::max(correctionInvAp()[c1], correctionInvAp()[c2]);
    case 5: {
        const double top = Csurft[c2] > 0 ? Farea[Csurft[c2]] : 0.0;
        const double a = std::max(area, 0.3 * top);
        return 1000.0 * a * a * d;
    }
    case 2: {
        double a = 1000.0 * area * area * d;
        if (Ftype1[f] <= 4 && (singleLayer(c1) || singleLayer(c2)) && Fheight[f] > 0.0)
            a = std::max(a, area / std::sqrt(9810.0 * Fheight[f]));
        return a;
    }
    default: return 1000.0 * area * area * d;
    }
}

double coefficientOmp2(int f, int c1, int c2) {
    const double area = Farea[f];
    double a = 1000.0 * area * area * faceInvAp(f, c1, c2);
    if (c2 != c1 + 1) {
        const int bed = Cbedcell[c1];
        const int n = bed > 0 ? Bnocells[bed] : 0;
        if (n > 0)
            a += (Farea[Csurft[c1]] + Farea[Csurft[c2]]) * 0.125 / (F17 * 9.81 + 1e-30) / n;
    }
    return a;
}

void faceCoefficient(int f, bool surfaceTerm, double areaMin) {
    const int c1 = Fcell1[f];
    const int c2 = Fcell2[f];
    double a = 0.0;
    if (c1 >= 1 && c2 >= 1) a = surfaceTerm ? coefficientOmp2(f, c1, c2) : coefficientOmp1(f, c1, c2, areaMin);
    storeBySide(c1, Ftype1[f], a);
    storeBySide(c2, Ftype2[f], a);
}

// The coefficient arrays by side code (1 s, 2 e, 3 n, 4 w, 5 b, 6 t).
struct SideArrays {
    double* side[7];
};

// faceCoefficient for the plain coefficient (F 184 none of 1, 2, 3 and 5,
// F 271 not 1), without looking at either switch again for every face, the
// side's array picked from a table.
[[gnu::always_inline]] inline void plainFaceCoefficient(int f, const SideArrays& arrays) {
    const int c1 = Fcell1[f];
    const int c2 = Fcell2[f];
    double a = 0.0;
    if (c1 >= 1 && c2 >= 1) {
        const double area = Farea[f];
        a = 1000.0 * area * area * faceInvAp(f, c1, c2);
    }
    const unsigned s1 = static_cast<unsigned>(Ftype1[f]) - 1u, s2 = static_cast<unsigned>(Ftype2[f]) - 1u;
    if (c1 >= 1 && s1 < 6u) arrays.side[s1 + 1][c1] = a;
    if (c2 >= 1 && s2 < 6u) arrays.side[s2 + 1][c2] = a;
}

// The F 137 lists of one side of cell c: neighbours first..first+n-1, the
// facing face of each, its coefficient in the neighbour and in c's list.
void multiSideCoefficients(int c, const int* counts, int* const* cells, const int* facing, double* nbCoef,
                           double* const* list, double* own, bool cellIsFirst) {
    if (counts == nullptr || cells == nullptr || cells[c] == nullptr) return;
    const int n = counts[c];
    if (n <= 0) return;
    const int first = cells[c][0];
    for (int j = 0; j < n; ++j) {
        const int nb = first + j;
        const int g = facing[nb];
        const double d1 = Fdist1[g], d2 = Fdist2[g];
        // c takes the Fcell1 weight on the e and n sides, the Fcell2 weight on w and s.
        const double* inv = correctionInvAp();
        const double d = cellIsFirst ? (d1 * inv[nb] + d2 * inv[c]) / (d1 + d2)
                                     : (d1 * inv[c] + d2 * inv[nb]) / (d1 + d2);
        const double a = 1000.0 * Farea[g] * Farea[g] * d;
        nbCoef[nb] = a;
        if (list != nullptr && list[c] != nullptr) list[c][j] = a;
    }
    own[c] = 0.0;
}

}  // namespace

double pressureCorrectionAreaMinimum(int firstSurface, int lastSurface) {
    double sum = 0.0;
    int count = 0;
    for (int f = firstSurface; f <= lastSurface; ++f) {
        if (Fcell1[f] < 1 || Fcell2[f] < 1 || (Ftype1[f] != 2 && Ftype1[f] != 3)) continue;
        sum += Farea[f];
        ++count;
    }
    return count > 0 ? 0.2 * sum / count : 0.0;
}

double pressureCoefficientAreaMinimum() {
    return (F271 != 1 && F184 == 1) ? pressureCorrectionAreaMinimum(FirstSurface, LastSurface) : 0.0;
}

bool pressureCoefficientsByFaceAlone() { return F137 <= 0; }

void pressureCoefficientRange(int firstFace, int lastFace, double areaMinimum) {
    const bool surfaceTerm = F271 == 1;
    const bool plain = !surfaceTerm && F184 != 1 && F184 != 2 && F184 != 3 && F184 != 5;
    if (plain) {
        const SideArrays arrays{{nullptr, Cas, Cae, Can, Caw, Cab, Cat}};
        for (int f = firstFace; f <= lastFace; ++f) plainFaceCoefficient(f, arrays);
    } else {
        for (int f = firstFace; f <= lastFace; ++f) faceCoefficient(f, surfaceTerm, areaMinimum);
    }
}

void computePressureCorrectionCoefficients() {
    const int first = FirstSurface;
    const int last = LastSurface;
    const double areaMin = pressureCoefficientAreaMinimum();
    // Each face writes only the coefficients of its own two cells on the
    // sides that face it, so the faces can be spread over the F 206 threads;
    // F 206 = 0 keeps the loop on the calling thread like every other phase.
    const int threads = std::max(1, parallelChunks());
#pragma omp parallel num_threads(threads)
    {
        const IndexRange mine = teamChunk(first, last, omp_get_num_threads(), omp_get_thread_num());
        pressureCoefficientRange(mine.first, mine.last, areaMin);
    }

    if (F137 > 0) {
        for (int c = FirstCell; c <= LastCell; ++c) {
            multiSideCoefficients(c, CmultiCountE, CmultiCellE, Csurfw, Caw, CmultiAnbE, Cae, true);
            multiSideCoefficients(c, CmultiCountW, CmultiCellW, Csurfe, Cae, CmultiAnbW, Caw, false);
            multiSideCoefficients(c, CmultiCountN, CmultiCellN, Csurfs, Cas, CmultiAnbN, Can, true);
            multiSideCoefficients(c, CmultiCountS, CmultiCellS, Csurfn, Can, CmultiAnbS, Cas, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Flow and pressure correction
// ---------------------------------------------------------------------------

namespace {

int sideNeighbourCount(int c) {
    return (Ccelle[c] > 0) + (Ccellw[c] > 0) + (Ccelln[c] > 0) + (Ccells[c] > 0);
}

int columnBottom(int c) {
    while (Ccellb[c] > 0) c = Ccellb[c];
    return c;
}

// Sum of Ckdist over the whole column of c.
double columnHalfHeights(int c) {
    double h = 0.0;
    for (int k = columnBottom(c); k > 0; k = Ccellt[k]) h += Ckdist[k];
    return h;
}

bool thinLonelyCell(int c) {
    return Ckdist[c] < 0.5 * F86 && singleLayer(c) && sideNeighbourCount(c) < 4;
}

bool qualifiesRow2(int c) {
    return sideNeighbourCount(columnBottom(c)) > 1 && !thinLonelyCell(c);
}

// The coefficient factor of face f in the flux correction (0: not corrected).
double fluxCorrectionFactor(int c1, int c2) {
    switch (F157) {
    case 0: case 4: case 5: case 7: case 8: case 9: case 11: case 50: case 51: return 1.0;
    default: break;
    }
    if (F36 == 11) return (Ccellt[c1] > 0 || Ccellt[c2] > 0) ? 1.0 : 0.0;
    switch (F157) {
    case 1: return (!thinLonelyCell(c1) && !thinLonelyCell(c2)) ? 1.0 : 0.0;
    case 2: return (qualifiesRow2(c1) && qualifiesRow2(c2)) ? 1.0 : 0.0;
    case 3: return 1.0;
    case 6: {
        const double h = columnHalfHeights(c1) + columnHalfHeights(c2);
        const double s = std::min(1.0, h / (F86 + 1e-20));
        return s * s;
    }
    default: return 0.0;
    }
}

void correctFaceFluxes(int firstFace, int lastFace) {
    const double* p = Cf;
    // Where every face takes the whole correction (the F 157 codes that
    // never cut it, F 36 not 11 or not asked) the factor is 1 and its
    // product changes no bit: the loop leaves out the choice per face.
    bool unit = false;
    switch (F157) {
    case 0: case 4: case 5: case 7: case 8: case 9: case 11: case 50: case 51: unit = true; break;
    default: break;
    }
    if (unit) {
        const bool skipVertical = F69_3 == 1;
        double* const flux = Fflux;
        for (int f = firstFace; f <= lastFace; ++f) {
            const int c1 = Fcell1[f];
            const int c2 = Fcell2[f];
            if (c1 < 1 || c2 < 1) continue;
            if (skipVertical && (Ftype1[f] == 5 || Ftype2[f] == 5)) continue;
            const double a = 1000.0 * Farea[f] * Farea[f] * faceInvAp(f, c1, c2);
            flux[f] += a * (p[c1] - p[c2]);
        }
        return;
    }
    for (int f = firstFace; f <= lastFace; ++f) {
        const int c1 = Fcell1[f];
        const int c2 = Fcell2[f];
        if (c1 < 1 || c2 < 1) continue;
        if (F69_3 == 1 && (Ftype1[f] == 5 || Ftype2[f] == 5)) continue;
        const double factor = fluxCorrectionFactor(c1, c2);
        if (factor == 0.0) continue;
        const double a = 1000.0 * Farea[f] * Farea[f] * faceInvAp(f, c1, c2);
        Fflux[f] += factor * a * (p[c1] - p[c2]);
    }
}

double columnMeanCorrection(int c) {
    double sum = 0.0;
    for (int k = c; k > 0; k = Ccellt[k]) sum += Cf[k];
    const int bed = Cbedcell[c];
    const int n = bed > 0 ? Bnocells[bed] : 0;
    return n > 0 ? sum / n : 0.0;
}

void columnLevelChange(int firstCell, int lastCell) {
    if ((F271 != 1 && F271 != 2) || Blevel == nullptr) return;
    for (int c = firstCell; c <= lastCell; ++c) {
        if (Ccellb[c] != 0) continue;
        const int bed = Cbedcell[c];
        if (bed < 1) continue;
        const double mine = columnMeanCorrection(c);
        const int nbs[4] = {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]};
        double sum = 0.0;
        int k = 0;
        for (int nb : nbs) {
            if (nb < 1) continue;
            sum += mine - columnMeanCorrection(nb);
            ++k;
        }
        if (k > 0)
            Blevel[bed] += sum * 1.019e-4 / k * K3[EquationPressure];
        else
            Blevel[bed] = 0.0;
    }
}

void updatePressure(int firstCell, int lastCell) {
    if (F171 > 1) return;
    for (int c = firstCell; c <= lastCell; ++c) Pres[c] += RelaxPressure * Cf[c];
}

void slideAndSurfacePressure(int firstCell, int lastCell) {
    if (F372 == 2 && SlideSubgrid == 1) {
        for (int c = firstCell; c <= lastCell; ++c) {
            if (Pres[c] < 0.0) Pres[c] = 0.0;
            const int bed = Cbedcell[c];
            if (Ccellt[c] == 0 && bed > 0 && c != Bcell[bed]) Pres[c] = std::min(Pres[c], 9810.0 * Ckdist[c]);
        }
    }
    if (F36 == 11) {
        for (int c = firstCell; c <= lastCell; ++c) {
            const int b = Ccellb[c];
            if (Ccellt[c] != 0 || b < 1) continue;
            Pres[c] = Pres[b] * Ckdist[c] / (2.0 * Ckdist[c] + Ckdist[b]);
        }
    }
}

double velocityCap() {
    if (F157 != 51 || xval == nullptr || yval == nullptr) return 0.0;
    const double dx = xval[2][2] - xval[1][2];
    const double dy = yval[2][2] - yval[2][1];
    return 3.0 / (dx * dy * F94);
}

// Steps before the per-range corrections; true when F 258 took over.
bool prepareCorrection(int firstCell, int lastCell) {
    if (F372 == 1) neighbourMinMax();
    if (F258 > 0) {
        if (F258 == 100)
            for (int c = firstCell; c <= lastCell; ++c) Pres[c] = 0.2 * Csource[c];
        else if (F258 == 101)
            for (int c = firstCell; c <= lastCell; ++c) Pres[c] += 0.2 * Csource[c];
        return true;
    }
    return false;
}

void finishCorrection(int firstCell, int lastCell) {
    columnLevelChange(firstCell, lastCell);
    if (F437 > 0) averageColumnPressure(firstCell, lastCell);
    slideAndSurfacePressure(firstCell, lastCell);
}

// The flux, velocity and pressure corrections of a thread's chunks (faces
// and cells cut alike), inside a parallel region.
void correctChunks(const IndexRange& mine, int chunks, int faceLength, int cellLength, double cap) {
    for (int c = mine.first; c <= mine.last; ++c) {
        const IndexRange faces = chunkRange(FirstSurface, LastSurface, chunks, c, faceLength);
        const IndexRange cells = chunkRange(FirstCell, LastCell, chunks, c, cellLength);
        correctFaceFluxes(faces.first, faces.last);
        correctCellVelocities(cells.first, cells.last, cap);
        updatePressure(cells.first, cells.last);
    }
}

// Runs step(from, to) over first..last in pieces of `piece` entries, in
// order, with between() after each piece. Each step corrects its entries on
// their own, so the pieces give the bits of one call.
template <class Step, class Between>
void inPieces(int first, int last, int piece, Step step, Between between) {
    for (int from = first; from <= last; from += piece) {
        step(from, std::min(last, from + piece - 1));
        between();
    }
}

// Faces and cells a thread corrects between two looks at the continuity
// record: a few microseconds of work, so that the record passes from thread
// to thread while they correct.
constexpr int FacesPerPiece = 2048;
constexpr int CellsPerPiece = 1024;

// correctChunks with the thread's part of the continuity record: added as
// soon as the record reaches the thread's chunks (looked at before the
// corrections and after each piece), else as DefectRelay::correctionsDone
// waits for it.
void correctChunksAndRelay(const IndexRange& mine, int chunks, int faceLength, int cellLength, double cap,
                           DefectRelay& relay) {
    bool added = false;
    auto relayWhenReached = [&] {
        if (!added) added = relay.addIfReached(mine);
    };
    relayWhenReached();
    for (int c = mine.first; c <= mine.last; ++c) {
        const IndexRange faces = chunkRange(FirstSurface, LastSurface, chunks, c, faceLength);
        const IndexRange cells = chunkRange(FirstCell, LastCell, chunks, c, cellLength);
        inPieces(faces.first, faces.last, FacesPerPiece, correctFaceFluxes, relayWhenReached);
        inPieces(
            cells.first, cells.last, CellsPerPiece, [cap](int from, int to) { correctCellVelocities(from, to, cap); },
            relayWhenReached);
        inPieces(cells.first, cells.last, CellsPerPiece, updatePressure, relayWhenReached);
    }
    relay.correctionsDone(mine, added);
}

}  // namespace

void correctFlowFromPressure(int firstFace, int lastFace, int firstCell, int lastCell) {
    const double cap = velocityCap();
    if (prepareCorrection(firstCell, lastCell)) return;
    correctFaceFluxes(firstFace, lastFace);
    // A joined top cell's face was corrected by its own pressure difference
    // with one of its listed cells; it carries what their faces carry.
    sumJoinedFaceFluxes();
    correctCellVelocities(firstCell, lastCell, cap);
    // The level change reads p' only, so it may follow the pressure update.
    updatePressure(firstCell, lastCell);
    finishCorrection(firstCell, lastCell);
}

void addDefects(DefectRecord& record, int first, int last) {
    // Locals: with the record's members, which a store may change behind
    // Csource, the loop stored the sum and read the largest defect back from
    // memory at every cell.
    const double* const defect = Csource;
    double sum = record.sum, largest = record.largest;
    int cell = record.cell;
    for (int c = first; c <= last; ++c) {
        sum += defect[c];
        const double a = std::fabs(defect[c]);
        if (a > largest) {
            largest = a;
            cell = c;
        }
    }
    record = {sum, largest, cell};
}

DefectRelay::DefectRelay(int chunks, int cellLength)
    : chunks_(chunks), cellLength_(cellLength), batons_(static_cast<std::size_t>(std::max(chunks, 0)) + 1) {}

bool DefectRelay::addIfReached(const IndexRange& mine) {
    if (!reached(mine)) return false;
    adding_.fetch_add(1, std::memory_order_acq_rel);
    DefectRecord record = mine.first > 1 ? baton(mine.first - 1).record : DefectRecord{};
    addChunks(record, mine.first, mine.last);
    Baton& out = baton(mine.last);
    out.record = record;
    out.ready.store(1, std::memory_order_release);
    adding_.fetch_sub(1, std::memory_order_acq_rel);
    return true;
}

void DefectRelay::correctionsDone(const IndexRange& mine, bool added) {
    const int team = omp_get_num_threads();
    done_.fetch_add(1, std::memory_order_acq_rel);
    if (added || mine.empty()) return;
    const long long spin = spin_wait::threadSpinNs();
    const long long start = spin_wait::nowNs();
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (addIfReached(mine)) return;
            spin_wait::relax();
        }
        const bool othersAtWork =
            done_.load(std::memory_order_acquire) < team || adding_.load(std::memory_order_acquire) > 0;
        if (!othersAtWork || spin_wait::nowNs() - start >= spin) return;
    }
}

DefectRecord DefectRelay::finish() {
    int from = 1;
    DefectRecord record;
    for (int k = chunks_; k >= 1; --k)
        if (baton(k).ready.load(std::memory_order_acquire) != 0) {
            record = baton(k).record;
            from = k + 1;
            break;
        }
    addChunks(record, from, chunks_);
    return record;
}

bool DefectRelay::reached(const IndexRange& mine) {
    return !mine.empty() && mine.last <= chunks_ &&
           (mine.first <= 1 || baton(mine.first - 1).ready.load(std::memory_order_acquire) != 0);
}

void DefectRelay::addChunks(DefectRecord& record, int first, int last) const {
    for (int c = first; c <= last; ++c) {
        const IndexRange cells = chunkRange(FirstCell, LastCell, chunks_, c, cellLength_);
        addDefects(record, cells.first, cells.last);
    }
}

void correctFlowFromPressureOnTeam(const std::function<void(int, int)>& before,
                                   const std::function<void()>& beforeOnMaster, DefectRecord* defects) {
    const int chunks = parallelChunks();
    const double cap = velocityCap();
    const int faceLength = chunkLength(FirstSurface, LastSurface, chunks);
    const int cellLength = chunkLength(FirstCell, LastCell, chunks);
    DefectRelay relay(defects ? chunks : 0, cellLength);
#pragma omp parallel num_threads(chunks)
    {
        const IndexRange mine = myChunks(chunks);
        for (int c = mine.first; c <= mine.last; ++c) {
            const IndexRange cells = chunkRange(FirstCell, LastCell, chunks, c, cellLength);
            before(cells.first, cells.last);
        }
#pragma omp master
        beforeOnMaster();
#pragma omp barrier
        if (defects)
            correctChunksAndRelay(mine, chunks, faceLength, cellLength, cap, relay);
        else
            correctChunks(mine, chunks, faceLength, cellLength, cap);
    }
    if (defects) *defects = relay.finish();
    sumJoinedFaceFluxes();
    finishCorrection(FirstCell, LastCell);
}

void correctFlowFromPressureChunked() {
    const int chunks = parallelChunks();
    if (chunks <= 0) {
        correctFlowFromPressure(FirstSurface, LastSurface, FirstCell, LastCell);
        return;
    }
    const double cap = velocityCap();
    if (prepareCorrection(FirstCell, LastCell)) return;
    const int faceLength = chunkLength(FirstSurface, LastSurface, chunks);
    const int cellLength = chunkLength(FirstCell, LastCell, chunks);
#pragma omp parallel num_threads(chunks)
    {
        const IndexRange mine = myChunks(chunks);
        correctChunks(mine, chunks, faceLength, cellLength, cap);
    }
    // Column steps read cells of other chunks: once, after every chunk.
    sumJoinedFaceFluxes();
    finishCorrection(FirstCell, LastCell);
}
