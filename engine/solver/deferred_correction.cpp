// The limited higher-order part of the convective flux, added as an explicit
// source on top of the power-law coefficients (scheme codes 10..19): a
// deferred correction computed from the current solution.
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <omp.h>

#include "engine/solver/concentration.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/friction_sources.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/sediment.h"

namespace {

// The transported variable of the current equation; null for an equation
// without a correction (pressure correction, scalars) or an array this run
// does not have.
const double* correctedVariable() {
    switch (Equation) {
        case EquationU: return Cxvel;
        case EquationV: return Cyvel;
        case EquationW: return Czvel;
        case EquationK: return Ckinen;
        case EquationEpsilon: return Cepsilon;
        case EquationConcentration:
            return Cconc && SizeNumber >= 1 && SizeNumber <= sedimentSizeCount() ? Cconc[SizeNumber] : nullptr;
        default: return nullptr;
    }
}

double* correctedSource() {
    if (Equation == EquationConcentration && sedimentSizeCount() > 1) return Csourcem ? Csourcem[SizeNumber] : nullptr;
    return Csource;
}

bool hasLimiter(int code) { return code >= 10 && code <= 19; }

// One line per scheme code and run for the codes that have no limiter and so
// stay plain upwind (power law).
std::array<OncePerLog, 102> reportedCode;

void reportNoLimiter(int code) {
    const int slot = code >= 0 && code <= 100 ? code : 101;
    if (reportedCode[slot].first())
        zlog("Scheme code %d of equation %d has no flux limiter: no deferred correction, the convection stays "
             "upwind (power law)\n",
             code, Equation);
}

OncePerLog reportedNoSource;

// The face arrays the correction reads, held locally: a loop reading them
// through the global pointers would load each pointer again after every
// store into a source.
struct FaceArrays {
    const int* cell1 = Fcell1;
    const int* cell2 = Fcell2;
    const int* far1 = FfarCell1;
    const int* far2 = FfarCell2;
    const double* flux = Fflux;
};

// The correction that face s passes from its first cell to its second with
// the limiter `psiOf`: half its flux times psi(r) times the upwind step.
// False for a face without one (a boundary face, no upwind pair), which
// leaves both cells' sources untouched.
template <class Limiter>
inline bool faceCorrection(const FaceArrays& f, int s, const double* phi, bool settling, double fall, Limiter psiOf,
                           double& x) {
    const int c1 = f.cell1[s], c2 = f.cell2[s];
    if (c1 <= 0 || c2 <= 0) return false;
    double flux = f.flux[s];
    if (settling && (Ftype1[s] == SideT || Ftype2[s] == SideT)) flux -= fall * FvecZ[s];
    int c = 0, u = 0, d = 0;
    if (flux > 0.0 && f.far1[s] > 0) {
        c = c1;
        u = f.far1[s];
        d = c2;
    } else if (flux < 0.0 && f.far2[s] > 0) {
        c = c2;
        u = f.far2[s];
        d = c1;
    } else {
        return false;  // no upwind pair: no correction
    }
    const double step = phi[c] - phi[u];
    const double r = (phi[d] - phi[c]) / (step + 1e-30);
    x = 0.5 * flux * psiOf(r) * step;
    return true;
}

// The correction of faces first..last on one thread, face by face.
template <class Limiter>
void correctFaces(int firstSurface, int lastSurface, const double* phi, double* source, bool settling, double fall,
                  Limiter psiOf) {
    const FaceArrays f;
    for (int s = firstSurface; s <= lastSurface; ++s) {
        double x;
        if (!faceCorrection(f, s, phi, settling, fall, psiOf, x)) continue;
        source[f.cell1[s]] -= x;
        source[f.cell2[s]] += x;
    }
}

// The faces of each cell within a face range, in ascending face order, with
// the side the cell is on: what lets the cells gather their faces'
// corrections in the same order as the face loop adds them. Formed from the
// grid alone and kept while the grid stays.
struct CellFaces {
    unsigned long long generation = ~0ull;
    int firstSurface = 0, lastSurface = -1;
    const int* cell1 = nullptr;
    const int* cell2 = nullptr;
    int firstCell = 1, lastCell = 0;  // the cells the range touches
    std::vector<int> start;           // per cell firstCell..lastCell + 1
    std::vector<int> entry;           // 2 s for the first cell of face s, 2 s + 1 for its second
};

CellFaces keptCellFaces;

const CellFaces& cellFaces(int firstSurface, int lastSurface) {
    CellFaces& k = keptCellFaces;
    const unsigned long long generation = GridGeneration.load(std::memory_order_relaxed);
    if (k.generation == generation && k.firstSurface == firstSurface && k.lastSurface == lastSurface &&
        k.cell1 == Fcell1 && k.cell2 == Fcell2)
        return k;
    k.generation = generation;
    k.firstSurface = firstSurface;
    k.lastSurface = lastSurface;
    k.cell1 = Fcell1;
    k.cell2 = Fcell2;
    int lo = 0, hi = -1;
    for (int s = firstSurface; s <= lastSurface; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        if (c1 <= 0 || c2 <= 0) continue;
        const int a = c1 < c2 ? c1 : c2, b = c1 < c2 ? c2 : c1;
        if (hi < lo) {
            lo = a;
            hi = b;
        } else {
            lo = a < lo ? a : lo;
            hi = b > hi ? b : hi;
        }
    }
    k.firstCell = lo;
    k.lastCell = hi;
    const std::size_t cells = hi >= lo ? static_cast<std::size_t>(hi - lo + 1) : 0;
    k.start.assign(cells + 1, 0);
    for (int s = firstSurface; s <= lastSurface; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        if (c1 <= 0 || c2 <= 0) continue;
        ++k.start[c1 - lo + 1];
        ++k.start[c2 - lo + 1];
    }
    for (std::size_t i = 1; i <= cells; ++i) k.start[i] += k.start[i - 1];
    k.entry.assign(cells ? k.start[cells] : 0, 0);
    std::vector<int> next(k.start.begin(), k.start.end() - (cells ? 1 : 0));
    for (int s = firstSurface; s <= lastSurface; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        if (c1 <= 0 || c2 <= 0) continue;
        k.entry[next[c1 - lo]++] = 2 * s;
        k.entry[next[c2 - lo]++] = 2 * s + 1;
    }
    return k;
}

// A signalling NaN marks a face without a correction: arithmetic never
// yields one (it quiets every NaN it passes on), so no correction is taken
// for the mark, and a skipped face stays apart from a correction of zero
// (which turns a source of -0 into +0).
constexpr std::uint64_t noCorrectionBits = 0x7ff4'0000'0000'0001ull;

std::vector<double> keptFaceCorrection;

// What the two passes of the correction on chunks read: the kept faces of
// each cell, the face array of corrections and the chunk lengths.
struct ChunkedCorrection {
    int firstSurface = 0, lastSurface = -1;
    int firstCell = 1, lastCell = 0;
    int chunks = 0;
    int faceLength = 0, cellLength = 0;
    const int* start = nullptr;
    const int* entry = nullptr;
    double* corr = nullptr;
    const double* phi = nullptr;
    double* source = nullptr;
    bool settling = false;
    double fall = 0.0;
    int code = 0;
};

ChunkedCorrection chunkedCorrection(int firstSurface, int lastSurface, const double* phi, double* source,
                                    bool settling, double fall, int code, int chunks) {
    const CellFaces& faces = cellFaces(firstSurface, lastSurface);
    if (keptFaceCorrection.size() < static_cast<std::size_t>(lastSurface) + 1)
        keptFaceCorrection.resize(static_cast<std::size_t>(lastSurface) + 1);
    ChunkedCorrection k;
    k.firstSurface = firstSurface;
    k.lastSurface = lastSurface;
    k.firstCell = faces.firstCell;
    k.lastCell = faces.lastCell;
    k.chunks = chunks;
    k.faceLength = chunkLength(firstSurface, lastSurface, chunks);
    k.cellLength = chunkLength(faces.firstCell, faces.lastCell, chunks);
    k.start = faces.start.data();
    k.entry = faces.entry.data();
    k.corr = keptFaceCorrection.data();
    k.phi = phi;
    k.source = source;
    k.settling = settling;
    k.fall = fall;
    k.code = code;
    return k;
}

// The first pass, face chunk `chunk` (1..chunks): each face's correction
// into the face array.
template <class Limiter>
void correctionFacesOfChunk(const ChunkedCorrection& k, int chunk, Limiter psiOf, ChunkPart part = {}) {
    const double skip = std::bit_cast<double>(noCorrectionBits);
    const FaceArrays f;
    const IndexRange r = partOfChunk(chunkRange(k.firstSurface, k.lastSurface, k.chunks, chunk, k.faceLength), part);
    for (int s = r.first; s <= r.last; ++s) {
        double x;
        k.corr[s] = faceCorrection(f, s, k.phi, k.settling, k.fall, psiOf, x) ? x : skip;
    }
}

// Van Leer's limiter (code 14), the k and epsilon equations' usual one,
// inline: the call and the switch of limiterValue per face cost more than
// the limiter itself. Same operations, same bits.
inline double vanLeer(double r) {
    const double psi = (r + std::fabs(r)) / (r + 1.0);
    return std::isnan(psi) ? 0.0 : psi;
}

void correctionFacesOfChunk(const ChunkedCorrection& k, int chunk, ChunkPart part = {}) {
    if (k.code == 14)
        correctionFacesOfChunk(k, chunk, vanLeer, part);
    else
        correctionFacesOfChunk(k, chunk, [code = k.code](double r) { return limiterValue(code, r); }, part);
}

// The second pass, cell chunk `chunk`: each cell adds its faces' corrections
// in ascending face order, the operations of the face loop in its order.
void correctionCellsOfChunk(const ChunkedCorrection& k, int chunk, ChunkPart part = {}) {
    const IndexRange r = partOfChunk(chunkRange(k.firstCell, k.lastCell, k.chunks, chunk, k.cellLength), part);
    for (int c = r.first; c <= r.last; ++c) {
        const int from = k.start[c - k.firstCell], end = k.start[c - k.firstCell + 1];
        if (from == end) continue;
        double v = k.source[c];
        for (int i = from; i < end; ++i) {
            const int e = k.entry[i];
            const double x = k.corr[e >> 1];
            if (std::bit_cast<std::uint64_t>(x) == noCorrectionBits) continue;
            if (e & 1)
                v += x;
            else
                v -= x;
        }
        k.source[c] = v;
    }
}

// The correction on `chunks` threads in one region: each face's correction
// into a face array (face chunks), then each cell adds its faces' in
// ascending face order (cell chunks), so the sources are the same bits for
// any chunk count.
void correctFacesInChunks(const ChunkedCorrection& k) {
    const int chunks = k.chunks;
#pragma omp parallel num_threads(chunks)
    {
        const IndexRange mine = myChunks(chunks);
        for (int chunk = mine.first; chunk <= mine.last; ++chunk) correctionFacesOfChunk(k, chunk);
#pragma omp barrier
        for (int chunk = mine.first; chunk <= mine.last; ++chunk) correctionCellsOfChunk(k, chunk);
    }
}

// The correction of the current equation within a caller's region, once
// prepared outside it (see the header).
ChunkedCorrection preparedCorrection;

// The face loop on one thread, or in chunks of F 206 where that is more
// than one and no region runs already.
template <class Limiter>
void correct(int firstSurface, int lastSurface, const double* phi, double* source, bool settling, double fall,
             int code, Limiter psiOf) {
    const int chunks = parallelChunks();
    if (chunks > 1 && !omp_in_parallel() && lastSurface >= firstSurface)
        correctFacesInChunks(chunkedCorrection(firstSurface, lastSurface, phi, source, settling, fall, code, chunks));
    else
        correctFaces(firstSurface, lastSurface, phi, source, settling, fall, psiOf);
}

// The corrected variable and source of the current equation, and its
// limiter code; false, having said why where that is news, when the
// equation takes no correction.
bool correctionOfEquation(const double*& phi, double*& source, int& code) {
    phi = correctedVariable();
    if (!phi) return false;
    code = convectionScheme(Equation);
    if (!hasLimiter(code)) {
        reportNoLimiter(code);
        return false;
    }
    source = correctedSource();
    if (!source) {
        if (reportedNoSource.first())
            zlog("The deferred correction of size %d has no source row in this run; it is left out\n", SizeNumber);
        return false;
    }
    return true;
}

}  // namespace

void addDeferredCorrection(int firstSurface, int lastSurface) {
    const double* phi = nullptr;
    double* source = nullptr;
    int code = 0;
    if (!correctionOfEquation(phi, source, code)) return;
    const bool settling = Equation == EquationConcentration;
    const double fall = settling ? 1000.0 * fallVelocity(SizeNumber) : 0.0;
    if (code == 14) {
        correct(firstSurface, lastSurface, phi, source, settling, fall, code, vanLeer);
        return;
    }
    correct(firstSurface, lastSurface, phi, source, settling, fall, code,
            [code](double r) { return limiterValue(code, r); });
}

bool prepareDeferredCorrectionInRegion(int firstSurface, int lastSurface, int chunks) {
    preparedCorrection = ChunkedCorrection{};
    if (chunks < 1 || omp_in_parallel() || lastSurface < firstSurface) return false;
    // An equation without a correction is left to addDeferredCorrection,
    // which says why where that is news.
    const double* phi = correctedVariable();
    const int code = convectionScheme(Equation);
    double* source = correctedSource();
    if (!phi || !hasLimiter(code) || !source) return false;
    const bool settling = Equation == EquationConcentration;
    const double fall = settling ? 1000.0 * fallVelocity(SizeNumber) : 0.0;
    preparedCorrection = chunkedCorrection(firstSurface, lastSurface, phi, source, settling, fall, code, chunks);
    return true;
}

void deferredCorrectionFacesOfChunk(int chunk, ChunkPart part) {
    if (preparedCorrection.chunks > 0) correctionFacesOfChunk(preparedCorrection, chunk, part);
}

void deferredCorrectionCellsOfChunk(int chunk, ChunkPart part) {
    if (preparedCorrection.chunks > 0) correctionCellsOfChunk(preparedCorrection, chunk, part);
}
