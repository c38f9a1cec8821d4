// Coefficient assemblies beside the main one: second-order upwind with fixed
// weights, in which every face settles its own two cells, and the
// linear-elastic soil-displacement coefficients.
#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/setup/region_errors.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/coefficients.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"

namespace {

bool validSide(int code) { return code >= 1 && code <= 6; }

struct SideTable {
    double* first[7];
    double* second[7];
    const int* neighbour[7];  // the plain neighbour on each side
    const int* face[7];       // the face on each side
};

SideTable sideTable() {
    return {{nullptr, Cas, Cae, Can, Caw, Cab, Cat},
            {nullptr, Cass, Caee, Cann, Caww, Cabb, Catt},
            {nullptr, Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt},
            {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft}};
}

inline int opposite(int side) {
    static constexpr int other[7] = {0, SideN, SideW, SideS, SideE, SideT, SideB};
    return side >= 1 && side <= 6 ? other[side] : 0;
}

bool secondNeighbourArraysExist() { return Caee && Caww && Cann && Cass && Catt && Cabb; }

// Ends the run on a face whose cells lie on the wrong sides; in the chunks'
// parallel region the error is kept for the region's end and the face is
// left out.
[[gnu::cold]] void wrongSide(int s, int c1, int c2, int side, bool firstCell, int code) {
    fatalErrorOrKeep(code,
                     "Second-order upwind coefficients: surface %d (cells %d %d) lies on side %d of its %s cell %d, "
                     "which must be %s\n",
                     s, c1, c2, side, firstCell ? "first" : "second", firstCell ? c1 : c2,
                     firstCell ? "e, n or t (2, 3 or 6)" : "s, w or b (1, 4 or 5)");
}

// One side of a face: the downwind cell `cell` on side `side`, whose partner
// across the face is `other`; `inflow` is the flux into `cell` (0 when the
// face carries it away). `upper` says the side is e, n or t: the first cell
// of a face sits there, the second on s, w or b (a face on any other side
// has ended the run).
// (Inlined into the face loops: two calls per face cost more than their work.)
[[gnu::always_inline]] inline void settleSide(const SideTable& t, const double* fluxes, int cell, int side, int other,
                                              double d, double inflow, bool upper) {
    double coefficient, second;
    if (t.neighbour[side][other] > 0) {
        coefficient = d + 1.5 * inflow;
        second = -0.5 * inflow;
    } else {
        coefficient = d + inflow;
        second = 0.0;
    }
    // Outflow through the opposite face takes this cell as upwind and the
    // partner as the cell beyond: its share 0.5 |F| comes back here.
    // The face of a missing side is face 0, whose flux reads 0.
    const int far = t.face[opposite(side)][cell];
    const double outflowThere = upper ? std::max(-fluxes[far], 0.0) : std::max(fluxes[far], 0.0);
    t.first[side][cell] = coefficient + 0.5 * outflowThere;
    t.second[side][cell] = second;
}

inline void fold(double* first, double* second, int cell) {
    first[cell] += second[cell];
    second[cell] = 0.0;
}

// A face with a cell on one side only carries no second-order coefficient.
[[gnu::always_inline]] inline void clearOpenFace(const SideTable& t, int c1, int c2, int t1, int t2) {
    if (c1 > 0 && validSide(t1)) t.first[t1][c1] = t.second[t1][c1] = 0.0;
    if (c2 > 0 && validSide(t2)) t.first[t2][c2] = t.second[t2][c2] = 0.0;
}

// Both cells of an interior face, from their conductance `d`.
[[gnu::always_inline]] inline void settleFace(const SideTable& t, const double* fluxes, int s, int c1, int c2, int t1,
                                              int t2, double d) {
    if (t1 == SideS || t1 == SideW || t1 == SideB) return wrongSide(s, c1, c2, t1, true, -77);
    if (t2 == SideE || t2 == SideN || t2 == SideT) return wrongSide(s, c1, c2, t2, false, -78);
    const double flux = fluxes[s];
    if (validSide(t1)) settleSide(t, fluxes, c1, t1, c2, d, std::max(-flux, 0.0), true);
    if (validSide(t2)) settleSide(t, fluxes, c2, t2, c1, d, std::max(flux, 0.0), false);
}

// F 362 3 folds the second vertical neighbours into the first, 1 the second
// ones along i.
[[gnu::always_inline]] inline void foldFace(int folding, int c1, int c2, int t1) {
    if (folding == 3 && t1 == SideT) {
        if (c1 > 0) fold(Cat, Catt, c1);
        if (c2 > 0) fold(Cab, Cabb, c2);
    } else if (folding == 1 && t1 == SideE) {
        if (c1 > 0) fold(Cae, Caee, c1);
        if (c2 > 0) fold(Caw, Caww, c2);
    }
}

void souFaces(const ConductanceRules& rules, const SideTable& t, int first, int last, FaceSet set) {
    const int folding = F362;
    for (int s = first; s <= last; ++s) {
        if (set != FaceSet::All && !faceInSet(set, s)) continue;
        const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
        if (c1 <= 0 || c2 <= 0)
            clearOpenFace(t, c1, c2, t1, t2);
        else
            settleFace(t, Fflux, s, c1, c2, t1, t2, secondOrderConductance(rules, s));
        foldFace(folding, c1, c2, t1);
    }
}

// souFaces for the rules without Richardson damping or extra diffusion, over
// every face: the conductance formed inline with the operations of
// secondOrderConductance in their order, and the grid and coefficient arrays
// read through local pointers, so every coefficient keeps its bits. The call
// out per face, which read the face's cells, kinds and distances again, took
// about as long as the rest of the face's work.
void plainSouFaces(const ConductanceRules& rules, const SideTable& t, int first, int last) {
    const int* const cell1 = Fcell1;
    const int* const cell2 = Fcell2;
    const int* const type1 = Ftype1;
    const int* const type2 = Ftype2;
    const double* const fluxes = Fflux;
    const double* const dist1 = Fdist1;
    const double* const dist2 = Fdist2;
    const double* const area = Farea;
    const double* const nuSide = CnutH;
    const double* const nuVertical = CnutV;
    const bool constant = rules.constantViscosity, minimumVertical = rules.minimumVertical;
    const double factor = rules.factor, nuMin = rules.nuMin, constSide = rules.nuSide,
                 constVertical = rules.nuVertical, sideFactor = rules.sideFactor,
                 verticalFactor = rules.verticalFactor;
    const int folding = F362;
    const SideTable sides = t;
    for (int s = first; s <= last; ++s) {
        const int c1 = cell1[s], c2 = cell2[s], t1 = type1[s], t2 = type2[s];
        if (c1 <= 0 || c2 <= 0) {
            clearOpenFace(sides, c1, c2, t1, t2);
        } else {
            const bool vertical = t1 == SideB || t2 == SideB;
            const double d1 = dist1[s], d2 = dist2[s];
            const double g = 1.0 / (d1 + d2 + 1e-20);
            double nu;
            if (constant) {
                nu = vertical ? constVertical : constSide;
            } else {
                const double* v = vertical ? nuVertical : nuSide;
                nu = g * (d1 * v[c2] + d2 * v[c1]);
            }
            if (minimumVertical && vertical) nu = nuMin;
            nu = std::max(nu, nuMin);
            const double d0 = nu * area[s] * g * factor;
            const double f = vertical ? verticalFactor : sideFactor;
            const bool factorWins = f >= 1.0 && nuMin >= 0.0;
            const double d = (factorWins ? f : std::max(f, nuMin / nu)) * d0;
            settleFace(sides, fluxes, s, c1, c2, t1, t2, d);
        }
        foldFace(folding, c1, c2, t1);
    }
}

// --- The grid's part of the plain face loop, kept while the grid stays ---

// What the plain face loop takes from the grid alone, per face: the inverse
// of the centre distance, the faces on the far side of each cell (whose
// outflow comes back to it), whether each partner has a cell beyond, and
// the sides. Read per face and equation, the side tables, the two
// neighbour look-ups, the two far-face look-ups, the side checks and the
// division took as many instructions as the rest of the face.
enum SouFaceFlag : unsigned char { BeyondFirst = 1, BeyondSecond = 2, VerticalFace = 4, OpenFace = 8 };

struct SouFace {
    double inverseDistance;  // 1 / (Fdist1 + Fdist2 + 1e-20)
    int far1, far2;          // Fcell1's face opposite t1, Fcell2's opposite t2
    unsigned char t1, t2, flags;
};

// Kept while the grid generation, the counts and the arrays it was formed
// from are the same. `usable` is false where a face with two cells lies on
// a side the loop does not take (the general loop then ends the run with
// its report); `complete` says every side of every cell is written by some
// face, so the coefficients need no clearing before the loop.
struct KeptSouFaces {
    GridStamp<18> grid;
    bool usable = false, complete = false;
    std::vector<SouFace> faces;
};
KeptSouFaces keptSouFaces;

std::array<const void*, 18> souFaceArrays() {
    return {Fcell1, Fcell2, Ftype1, Ftype2, Fdist1, Fdist2, Csurfs, Csurfe, Csurfn, Csurfw,
            Csurfb, Csurft, Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt};
}

bool souFacesCurrent() {
    const KeptSouFaces& k = keptSouFaces;
    return k.grid.current(NoCells, NoSurfaces, souFaceArrays());
}

SouFace souFaceOf(const SideTable& t, int s) {
    const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
    SouFace f{};
    f.t1 = static_cast<unsigned char>(validSide(t1) ? t1 : 0);
    f.t2 = static_cast<unsigned char>(validSide(t2) ? t2 : 0);
    if (c1 <= 0 || c2 <= 0) {
        f.flags = OpenFace;
        return f;
    }
    f.inverseDistance = 1.0 / (Fdist1[s] + Fdist2[s] + 1e-20);
    if (t1 == SideB || t2 == SideB) f.flags |= VerticalFace;
    if (validSide(t1)) {
        if (t.neighbour[t1][c2] > 0) f.flags |= BeyondFirst;
        f.far1 = t.face[opposite(t1)][c1];
    }
    if (validSide(t2)) {
        if (t.neighbour[t2][c1] > 0) f.flags |= BeyondSecond;
        f.far2 = t.face[opposite(t2)][c2];
    }
    return f;
}

// The kept faces of the present grid, formed here when stale (outside
// parallel regions only); nullptr when they cannot be.
const KeptSouFaces* currentSouFaces() {
    if (souFacesCurrent()) {
#ifndef NDEBUG
        // The checked builds compare with the faces formed anew: a grid
        // written without markGridChanged() stops the run here.
        const SideTable t = sideTable();
        for (int s = 1; s <= NoSurfaces; ++s) {
            const SouFace now = souFaceOf(t, s), kept = keptSouFaces.faces[static_cast<std::size_t>(s)];
            if (std::memcmp(&now.inverseDistance, &kept.inverseDistance, sizeof now.inverseDistance) != 0 ||
                now.far1 != kept.far1 || now.far2 != kept.far2 || now.t1 != kept.t1 || now.t2 != kept.t2 ||
                now.flags != kept.flags) {
                std::fprintf(stderr,
                             "The grid of face %d changed without markGridChanged(): its kept second-order face "
                             "data are stale\n",
                             s);
                std::abort();
            }
        }
#endif
        return &keptSouFaces;
    }
    if (omp_in_parallel() || NoSurfaces < 1 || NoCells < 1) return nullptr;
    const std::array<const void*, 18> arrays = souFaceArrays();
    for (const void* a : arrays)
        if (!a) return nullptr;
    KeptSouFaces& k = keptSouFaces;
    k.grid.formed = k.usable = k.complete = false;
    const SideTable t = sideTable();
    k.faces.assign(static_cast<std::size_t>(NoSurfaces) + 1, SouFace{});
    std::vector<unsigned char> written(7 * (static_cast<std::size_t>(NoCells) + 1), 0);
    auto mark = [&](int c, int side) {
        if (c >= 1 && c <= NoCells && validSide(side)) written[7 * static_cast<std::size_t>(c) + side] = 1;
    };
    bool usable = true;
    for (int s = 1; s <= NoSurfaces; ++s) {
        const SouFace f = souFaceOf(t, s);
        k.faces[static_cast<std::size_t>(s)] = f;
        const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
        if (!(f.flags & OpenFace) &&
            !((t1 == SideE || t1 == SideN || t1 == SideT) && (t2 == SideS || t2 == SideW || t2 == SideB)))
            usable = false;
        if (c1 > 0) mark(c1, t1);
        if (c2 > 0) mark(c2, t2);
    }
    bool complete = true;
    for (int c = 1; c <= NoCells && complete; ++c)
        for (int side = 1; side <= 6; ++side)
            if (!written[7 * static_cast<std::size_t>(c) + side]) complete = false;
    k.usable = usable;
    k.complete = usable && complete;
    k.grid.stamp(NoCells, NoSurfaces, arrays);
    return &k;
}

// One side of a face from the kept data: settleSide with the look-ups done.
[[gnu::always_inline]] inline void settleKeptSide(double* first, double* second, int cell, double d, double inflow,
                                                  bool beyond, double outflowThere) {
    double coefficient, secondValue;
    if (beyond) {
        coefficient = d + 1.5 * inflow;
        secondValue = -0.5 * inflow;
    } else {
        coefficient = d + inflow;
        secondValue = 0.0;
    }
    first[cell] = coefficient + 0.5 * outflowThere;
    second[cell] = secondValue;
}

// settleKeptSide for the first neighbour alone, where the second-neighbour
// value that settleKeptSide would write stands already.
[[gnu::always_inline]] inline void settleKeptFirst(double* first, int cell, double d, double inflow, bool beyond,
                                                   double outflowThere) {
    const double coefficient = beyond ? d + 1.5 * inflow : d + inflow;
    first[cell] = coefficient + 0.5 * outflowThere;
}

// plainSouFaces without folding, from the kept faces: the same operations
// in the same order on every coefficient, so the same bits. The rules that
// hold for the whole loop (constant viscosity, the minimum across levels,
// whether each direction's factor wins) are taken once, not per face.
template <bool Constant, bool MinimumVertical, bool WriteSecond = true>
void keptPlainSouFacesOf(const ConductanceRules& rules, const SideTable& t, const SouFace* table, int first,
                         int last) {
    const int* const cell1 = Fcell1;
    const int* const cell2 = Fcell2;
    const double* const fluxes = Fflux;
    const double* const dist1 = Fdist1;
    const double* const dist2 = Fdist2;
    const double* const area = Farea;
    const double* const nuSide = CnutH;
    const double* const nuVertical = CnutV;
    const double factor = rules.factor, nuMin = rules.nuMin, constSide = rules.nuSide,
                 constVertical = rules.nuVertical, sideFactor = rules.sideFactor,
                 verticalFactor = rules.verticalFactor;
    const bool sideWins = sideFactor >= 1.0 && nuMin >= 0.0, verticalWins = verticalFactor >= 1.0 && nuMin >= 0.0;
    const SideTable sides = t;
    for (int s = first; s <= last; ++s) {
        const SouFace& k = table[s];
        const int c1 = cell1[s], c2 = cell2[s];
        if (k.flags & OpenFace) {
            clearOpenFace(sides, c1, c2, k.t1, k.t2);
            continue;
        }
        const bool vertical = (k.flags & VerticalFace) != 0;
        const double d1 = dist1[s], d2 = dist2[s];
        const double g = k.inverseDistance;
        double nu;
        if constexpr (Constant) {
            nu = vertical ? constVertical : constSide;
        } else {
            const double* v = vertical ? nuVertical : nuSide;
            nu = g * (d1 * v[c2] + d2 * v[c1]);
        }
        if constexpr (MinimumVertical)
            if (vertical) nu = nuMin;
        nu = std::max(nu, nuMin);
        const double d0 = nu * area[s] * g * factor;
        const double f = vertical ? verticalFactor : sideFactor;
        const bool factorWins = vertical ? verticalWins : sideWins;
        const double d = (factorWins ? f : std::max(f, nuMin / nu)) * d0;
        const double flux = fluxes[s];
        if constexpr (WriteSecond) {
            settleKeptSide(sides.first[k.t1], sides.second[k.t1], c1, d, std::max(-flux, 0.0),
                           (k.flags & BeyondFirst) != 0, std::max(-fluxes[k.far1], 0.0));
            settleKeptSide(sides.first[k.t2], sides.second[k.t2], c2, d, std::max(flux, 0.0),
                           (k.flags & BeyondSecond) != 0, std::max(fluxes[k.far2], 0.0));
        } else {
            settleKeptFirst(sides.first[k.t1], c1, d, std::max(-flux, 0.0), (k.flags & BeyondFirst) != 0,
                            std::max(-fluxes[k.far1], 0.0));
            settleKeptFirst(sides.first[k.t2], c2, d, std::max(flux, 0.0), (k.flags & BeyondSecond) != 0,
                            std::max(fluxes[k.far2], 0.0));
        }
    }
}

template <bool WriteSecond = true>
void keptPlainSouFaces(const ConductanceRules& rules, const SideTable& t, const SouFace* table, int first,
                       int last) {
    if (rules.constantViscosity) {
        if (rules.minimumVertical)
            keptPlainSouFacesOf<true, true, WriteSecond>(rules, t, table, first, last);
        else
            keptPlainSouFacesOf<true, false, WriteSecond>(rules, t, table, first, last);
    } else if (rules.minimumVertical) {
        keptPlainSouFacesOf<false, true, WriteSecond>(rules, t, table, first, last);
    } else {
        keptPlainSouFacesOf<false, false, WriteSecond>(rules, t, table, first, last);
    }
}

// The face loop of computeCoefficientsSOUInChunks for a caller's parallel
// region: the kept plain form only, its rules read before the region.
struct RegionSouFaces {
    bool ready = false;
    ConductanceRules rules{};
    SideTable sides{};
    const SouFace* table = nullptr;
    int firstSurface = 0, lastSurface = -1, chunks = 0, length = 0;
    // What the last assembly in this form left in the second-neighbour
    // arrays: formed from these fluxes on this grid.
    bool secondsFormed = false;
    unsigned long long generation = 0;
    const double* fluxes = nullptr;
    const KeptSouFaces* kept = nullptr;
    int secondsFirst = 0, secondsLast = -1;
};
RegionSouFaces regionSou;

OncePerLog reportedNoSecondArrays;

}  // namespace

bool fixedWeightFacesWriteEveryCoefficient(int firstCell, int lastCell, int firstSurface, int lastSurface) {
    if (!secondNeighbourArraysExist() || F137 > 0 || F362 == 1 || F362 == 3) return false;
    const ConductanceRules rules = readConductanceRules();
    if (rules.richardson || rules.extraDiffusion || extraDiffusionOrdersFaces()) return false;
    if (firstSurface != 1 || lastSurface != NoSurfaces || firstCell < 1 || lastCell > NoCells) return false;
    const KeptSouFaces* k = currentSouFaces();
    return k && k->complete;
}

bool prepareFixedWeightFacesInRegion(int firstSurface, int lastSurface, int chunks) {
    RegionSouFaces& r = regionSou;
    r.ready = false;
    if (chunks <= 0 || !secondNeighbourArraysExist() || F137 > 0 || F362 == 1 || F362 == 3) return false;
    if (firstSurface < 1 || lastSurface > NoSurfaces || extraDiffusionOrdersFaces()) return false;
    const ConductanceRules rules = readConductanceRules();
    if (rules.richardson || rules.extraDiffusion) return false;
    const KeptSouFaces* kept = currentSouFaces();
    if (!kept || !kept->usable) return false;
    r.rules = rules;
    r.sides = sideTable();
    r.table = kept->faces.data();
    r.firstSurface = firstSurface;
    r.lastSurface = lastSurface;
    r.chunks = chunks;
    r.length = chunkLength(firstSurface, lastSurface, chunks);
    r.ready = true;
    return true;
}

bool fixedWeightSecondsStand() {
    const RegionSouFaces& r = regionSou;
    return r.ready && r.secondsFormed && r.kept == &keptSouFaces && souFacesCurrent() &&
           r.generation == GridGeneration.load(std::memory_order_relaxed) && r.fluxes == Fflux &&
           r.secondsFirst == r.firstSurface && r.secondsLast == r.lastSurface;
}

void fixedWeightFacesOfChunk(int chunk, bool writeSeconds, ChunkPart part) {
    const RegionSouFaces& r = regionSou;
    if (!r.ready) return;
    const IndexRange range = partOfChunk(chunkRange(r.firstSurface, r.lastSurface, r.chunks, chunk, r.length), part);
    if (range.empty()) return;
    if (writeSeconds)
        keptPlainSouFaces<true>(r.rules, r.sides, r.table, range.first, range.last);
    else
        keptPlainSouFaces<false>(r.rules, r.sides, r.table, range.first, range.last);
}

void noteFixedWeightSeconds(bool formed) {
    RegionSouFaces& r = regionSou;
    r.secondsFormed = formed && r.ready;
    if (!r.secondsFormed) return;
    r.generation = GridGeneration.load(std::memory_order_relaxed);
    r.fluxes = Fflux;
    r.kept = &keptSouFaces;
    r.secondsFirst = r.firstSurface;
    r.secondsLast = r.lastSurface;
}

void computeCoefficientsSOU(int firstSurface, int lastSurface) {
    computeCoefficientsSOUInChunks(firstSurface, lastSurface, parallelChunks());
}

void computeCoefficientsSOUInChunks(int firstSurface, int lastSurface, int chunks) {
    if (!secondNeighbourArraysExist()) {
        if (reportedNoSecondArrays.first())
            zlog("Second-order upwind with fixed weights needs the second-neighbour arrays, which this run did not "
                 "make; the main coefficient assembly is used instead\n");
        computeCoefficientsInChunks(firstSurface, lastSurface, chunks);
        return;
    }
    // Several faces on one cell side: the last in face order wins.
    if (F137 > 0) chunks = 0;
    Cidist[0] = Cjdist[0] = 0.0;
    Fflux[0] = 0.0;
    const ConductanceRules rules = readConductanceRules();
    const SideTable t = sideTable();
    // A face writes only its own cells' sides, so chunks need no locks; the
    // extra diffusion that reads Cab waits until every Cab is set.
    if (extraDiffusionOrdersFaces()) {
        for (FaceSet set : {FaceSet::Vertical, FaceSet::Side})
            forEachChunk(firstSurface, lastSurface, chunks,
                         [&](int, int from, int to) { souFaces(rules, t, from, to, set); });
    } else if (!rules.richardson && !rules.extraDiffusion) {
        const bool keepable = F362 != 1 && F362 != 3 && firstSurface >= 1 && lastSurface <= NoSurfaces;
        const KeptSouFaces* kept = keepable ? currentSouFaces() : nullptr;
        if (kept && kept->usable) {
            const SouFace* table = kept->faces.data();
            forEachChunk(firstSurface, lastSurface, chunks,
                         [&](int, int from, int to) { keptPlainSouFaces(rules, t, table, from, to); });
            return;
        }
        forEachChunk(firstSurface, lastSurface, chunks,
                     [&](int, int from, int to) { plainSouFaces(rules, t, from, to); });
    } else {
        forEachChunk(firstSurface, lastSurface, chunks,
                     [&](int, int from, int to) { souFaces(rules, t, from, to, FaceSet::All); });
    }
    // A face on the wrong side of its cells, met by a chunk, ends the run here.
    raiseFatalKeptInRegion();
}

// --- Soil displacement -------------------------------------------------------------

void computeCoefficientsConstantViscosity(int equation, int firstSurface, int lastSurface) {
    Cidist[0] = Cjdist[0] = 0.0;
    const int form = F259;
    if (form != 2 && form != 5 && form != 9) return;
    const double e = F247, nu = F247_2;
    const SideTable t = sideTable();
    auto side = [](int code) { return code >= SideS && code <= SideW; };
    for (int s = firstSurface; s <= lastSurface; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
        const bool both = c1 > 0 && c2 > 0;
        const double flux = Fflux[s];
        const double d = Fdist1[s] + Fdist2[s];
        if (form == 2) {
            const double g = both ? 0.5 * e * Farea[s] : 0.0;
            if (c1 > 0) {
                if (side(t1)) {
                    t.first[t1][c1] = flux < 0.0 && g != 0.0 ? g / Fdist1[s] : 0.0;
                } else if (t1 == SideT) {
                    if (equation == 3) {
                        const double depth = Ckdist[c1] + Ckdist[Ccellt[c1]];
                        Cat[c1] = depth > 0.0 ? e * FvecZ[s] / depth : 0.0;
                    } else if (equation == 2 && flux < 0.0 && Fdist1[s] > 0.0) {
                        Cat[c1] = 0.5 * e * std::fabs(FvecY[s]) / Fdist1[s];
                    }
                }
            }
            if (c2 > 0) {
                if (side(t2))
                    t.first[t2][c2] = flux > 0.0 && g != 0.0 ? g / Fdist2[s] : 0.0;
                else if (t2 == SideB)
                    Cab[c2] = 0.0;
            }
        } else if (form == 5) {
            const double g = both ? FvecZ[s] * e / (1.0 + nu) : 0.0;
            const double gd = d > 0.0 ? g / d : 0.0;
            if (c2 > 0 && t1 == SideE) Cae[c2] = g;
            if (c2 > 0 && t1 == SideS) Cas[c2] = g;
            if (c1 > 0 && t1 == SideT) Cat[c1] = gd;
            if (c2 > 0 && t2 == SideB) Cab[c2] = gd;
        } else {
            double a = 0.0, b = 0.0;
            if (both && d > 0.0) {
                a = e * Farea[s] / ((nu + 2.0) * d);
                b = e * Farea[s] / ((1.0 - nu * nu) * d);
            }
            const double sideValue = equation == 3 ? a : b;
            const double verticalValue = equation == 3 ? b : a;
            if (c1 > 0 && side(t1)) t.first[t1][c1] = sideValue;
            if (c2 > 0 && side(t2)) t.first[t2][c2] = sideValue;
            if (c1 > 0 && t1 == SideT) Cat[c1] = verticalValue;
            if (c2 > 0 && t2 == SideB) Cab[c2] = verticalValue;
        }
    }
}
