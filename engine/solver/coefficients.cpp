// The convection-diffusion coefficients of the current equation, face by face:
// power law or second-order upwind, the extra side diffusion, the presetting
// and check of the coefficients, and the scheme codes with their limiters.
#include "engine/solver/coefficients.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <omp.h>

#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/equation.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"

// --- Scheme codes --------------------------------------------------------------

int convectionScheme(int equation) {
    if (equation == EquationConcentration) return F63;
    return equation >= 1 && equation < EquationSlots ? K6[equation] : 0;
}

double limiterValue(int code, double r) {
    double psi = 0.0;
    switch (code) {
        case 10: psi = 0.25 + 0.75 * r; break;
        case 11: psi = 0.5 * (1.3333 * r + 0.666667); break;
        case 12: psi = std::max(0.0, std::min({2.0 * r, 0.25 + 0.75 * r, 4.0})); break;
        case 13: psi = 2.0 * (r + std::fabs(r)) / (r + 3.0); break;
        case 14: psi = (r + std::fabs(r)) / (r + 1.0); break;
        case 15: psi = std::max({0.0, std::min(2.0 * r, 1.0), std::min(r, 2.0)}); break;
        case 16: psi = std::max(0.0, std::min(r, 1.0)); break;
        case 17: psi = 1.0; break;
        case 18: psi = 0.0; break;
        case 19: psi = std::max(0.0, std::min({2.0 * r, 0.5 * r + 0.5, 2.0})); break;
        default: psi = 0.0; break;
    }
    // std::min and std::max pass a NaN through in some argument positions.
    return std::isnan(psi) ? 0.0 : psi;
}

double equationFactor(int equation) {
    switch (TurbulenceModel) {
        case 1: return equation >= EquationPressure ? 1.3900472616068946 : 1.0;
        case 14: return equation == EquationK ? 1.5 : 1.0;
        case 15:
        case 16: return equation >= EquationPressure ? 0.5 : 1.0;
        default: return 1.0;
    }
}

namespace {

bool validSide(int code) { return code >= 1 && code <= 6; }
bool isVertical(int type1, int type2) { return type1 == 5 || type2 == 5; }
bool orientedFirstSide(int code) { return code == SideE || code == SideN || code == SideT; }
bool orientedSecondSide(int code) { return code == SideS || code == SideW || code == SideB; }

// Where two columns are joined, each cell keeps its own face on its side
// and the face of the other cell names it too, with the side its own face
// has. Most joins meet e to w or n to s, but a diagonal one (the collapsed
// columns next to the corners of the refined block of F 130) joins a w side
// to an s side, or an e side to an n side: there one of the two cells is
// named on the wrong side of the other's face whatever order the face gives
// its cells. That side is no fault where the cell's own face on it joins the
// same two cells with the cell on the right side: its coefficient comes from
// that face, and the other face leaves it alone in every assembly, so that
// one face writes each side whatever the chunks (the two faces' values
// differ in their last bits) and the assembly that leaves out the wrong
// sides gives the same coefficients as the one that does not.
bool joinedSide(int s, int cell, int other, int code) {
    if (code < SideS || code > SideW) return false;
    const int* const sideFaces[5] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw};
    if (sideFaces[code] == nullptr) return false;
    const int own = sideFaces[code][cell];
    if (own <= 0 || own == s || own > NoSurfaces) return false;
    if (Fcell1[own] == cell && Fcell2[own] == other) return Ftype1[own] == code && orientedFirstSide(code);
    if (Fcell2[own] == cell && Fcell1[own] == other) return Ftype2[own] == code && orientedSecondSide(code);
    return false;
}

// Whether a face with both cells leaves the side of `cell` to the cell's own
// face: where it breaks the orientation rule and `oriented` asks for the
// rule, and wherever it is such a joined side, even with the cell on the
// right side of it: two faces writing one side in different chunks raced,
// and the threaded assembly differed from the serial one in the last bits.
inline bool leavesSide(bool oriented, int s, int cell, int other, int code, bool rightSide) {
    return (!rightSide && oriented) || joinedSide(s, cell, other, code);
}

// The neighbour coefficient array of a side code (index 1..6), and the
// second-neighbour one.
struct SideArrays {
    double* first[7];
    double* second[7];
};

SideArrays sideArrays() {
    return {{nullptr, Cas, Cae, Can, Caw, Cab, Cat}, {nullptr, Cass, Caee, Cann, Caww, Cabb, Catt}};
}

bool secondNeighbourArraysExist() { return Caee && Caww && Cann && Cass && Catt && Cabb; }

// What every face of one assembly reads: the conductance rules and the
// coefficient arrays of each side.
struct Settings : ConductanceRules {
    SideArrays sides{};
};

Settings readSettings() {
    Settings s;
    static_cast<ConductanceRules&>(s) = readConductanceRules();
    s.sides = sideArrays();
    return s;
}

// Base conductance D0 and face viscosity nu of a face with both cells.
struct Conductance {
    double d0;
    double nu;
};

inline Conductance conductance(const ConductanceRules& st, int s, int c1, int c2, bool vertical) {
    const double d1 = Fdist1[s], d2 = Fdist2[s];
    const double g = 1.0 / (d1 + d2 + 1e-20);
    double nu;
    if (st.constantViscosity) {
        nu = vertical ? st.nuVertical : st.nuSide;
    } else {
        const double* v = vertical ? CnutV : CnutH;
        nu = g * (d1 * v[c2] + d2 * v[c1]);
    }
    if (st.minimumVertical && vertical) nu = st.nuMin;
    nu = std::max(nu, st.nuMin);
    return {nu * Farea[s] * g * st.factor, nu};
}

// secondOrderConductance of face s with cells c1 and c2, for the face loops
// that have read them already.
inline double secondOrderConductanceOf(const ConductanceRules& st, int s, int c1, int c2, bool vertical) {
    if (c1 <= 0 || c2 <= 0) return 0.0;
    const Conductance k = conductance(st, s, c1, c2, vertical);
    double f = vertical ? st.verticalFactor : st.sideFactor;
    if (vertical && st.richardson) f *= richardsonDamping(c1, c2);
    // k.nu is at least nuMin (or NaN), so with nuMin >= 0 the quotient is at
    // most 1 or NaN, and a factor of 1 or more wins the max without it: the
    // division is left out there, with the same result.
    const bool factorWins = f >= 1.0 && st.nuMin >= 0.0;
    double d = (factorWins ? f : std::max(f, st.nuMin / k.nu)) * k.d0;
    if (st.extraDiffusion) d += addExtraDiffusion(s, c1, c2);
    return d;
}

bool takes(FaceSet set, bool vertical) {
    return set == FaceSet::All || (set == FaceSet::Vertical) == vertical;
}

bool extraDiffusionReadsCab() { return F176 == 2 || F176 == 4; }

// The power-law face loop of the plain rules (viscosity from the cells, no
// Richardson damping, no extra diffusion), every face: the conductance of
// powerLawConductance formed inline, with its operations in their order, so
// the coefficients keep their bits. The general loop below calls out for
// each face and reads its cells, kinds and flux twice; k and epsilon spent
// most of their face loop there.
template <bool oriented>
void plainPowerLawFacesOf(const Settings& st, int first, int last) {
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
    const double factor = st.factor, nuMin = st.nuMin;
    const double sideFactor = st.sideFactor, verticalFactor = st.verticalFactor;
    const bool minimumVertical = st.minimumVertical;
    for (int s = first; s <= last; ++s) {
        const int c1 = cell1[s], c2 = cell2[s], t1 = type1[s], t2 = type2[s];
        const double flux = fluxes[s];
        const bool both = c1 > 0 && c2 > 0;
        double d = 0.0;
        if (both) {
            const bool vertical = isVertical(t1, t2);
            const double d1 = dist1[s], d2 = dist2[s];
            const double g = 1.0 / (d1 + d2 + 1e-20);
            const double* v = vertical ? nuVertical : nuSide;
            double nu = g * (d1 * v[c2] + d2 * v[c1]);
            if (minimumVertical && vertical) nu = nuMin;
            nu = std::max(nu, nuMin);
            const double d0 = nu * area[s] * g * factor;
            const double f = vertical ? powerLawFactor(std::fabs(flux) / (d0 + 1e-20)) * verticalFactor : sideFactor;
            d = d0 * f;
        }
        if (c1 > 0 && validSide(t1) && !(both && leavesSide(oriented, s, c1, c2, t1, orientedFirstSide(t1))))
            st.sides.first[t1][c1] = d + std::max(-flux, 0.0);
        if (c2 > 0 && validSide(t2) && !(both && leavesSide(oriented, s, c2, c1, t2, orientedSecondSide(t2))))
            st.sides.first[t2][c2] = d + std::max(flux, 0.0);
    }
}

// The orientation test of each face only where it is asked for.
void plainPowerLawFaces(const Settings& st, int first, int last, bool oriented) {
    if (oriented)
        plainPowerLawFacesOf<true>(st, first, last);
    else
        plainPowerLawFacesOf<false>(st, first, last);
}

// With `oriented`, a face with both cells gives Fcell1 a coefficient only on
// its e, n or t side and Fcell2 only on its s, w or b side (the checked
// assembly reports the other faces).
void powerLawFaces(const Settings& st, int first, int last, FaceSet set, bool oriented) {
    if (set == FaceSet::All && !st.constantViscosity && !st.richardson && !st.extraDiffusion) {
        plainPowerLawFaces(st, first, last, oriented);
        return;
    }
    for (int s = first; s <= last; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
        if (!takes(set, isVertical(t1, t2))) continue;
        const double flux = Fflux[s];
        const double d = powerLawConductance(st, s);
        const bool both = c1 > 0 && c2 > 0;
        if (c1 > 0 && validSide(t1) && !(both && leavesSide(oriented, s, c1, c2, t1, orientedFirstSide(t1))))
            st.sides.first[t1][c1] = d + std::max(-flux, 0.0);
        if (c2 > 0 && validSide(t2) && !(both && leavesSide(oriented, s, c2, c1, t2, orientedSecondSide(t2))))
            st.sides.first[t2][c2] = d + std::max(flux, 0.0);
    }
}

// The diffusion pass of the second-order mode: the side coefficients of both
// cells take D, their second-neighbour coefficients 0.
void secondOrderDiffusionFaces(const Settings& st, int first, int last, FaceSet set) {
    for (int s = first; s <= last; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
        const bool vertical = isVertical(t1, t2);
        if (!takes(set, vertical)) continue;
        const double d = secondOrderConductanceOf(st, s, c1, c2, vertical);
        const bool both = c1 > 0 && c2 > 0;
        if (c1 > 0 && validSide(t1) && !(both && leavesSide(false, s, c1, c2, t1, orientedFirstSide(t1)))) {
            st.sides.first[t1][c1] = d;
            st.sides.second[t1][c1] = 0.0;
        }
        if (c2 > 0 && validSide(t2) && !(both && leavesSide(false, s, c2, c1, t2, orientedSecondSide(t2)))) {
            st.sides.first[t2][c2] = d;
            st.sides.second[t2][c2] = 0.0;
        }
    }
}

// Each face of cell c in first..last once, in ascending face order: a cell's
// sums take its faces' terms in the same order whichever pass forms them.
template <class Visit>
inline void forEachFaceOfCellInOrder(int c, int firstSurface, int lastSurface, Visit visit) {
    const int* const faceOf[6] = {Csurfe, Csurfw, Csurfn, Csurfs, Csurft, Csurfb};
    int faces[6];
    int n = 0;
    for (const int* side : faceOf) {
        const int s = side[c];
        if (s < firstSurface || s > lastSurface || s <= 0) continue;
        int k = n++;
        for (; k > 0 && faces[k - 1] > s; --k) faces[k] = faces[k - 1];
        faces[k] = s;
    }
    for (int k = 0; k < n; ++k)
        if (k == 0 || faces[k] != faces[k - 1]) visit(faces[k]);
}

// What one face's second-order convection gives cell c: the inflow and the
// second neighbour on the downwind side, the correction on the upwind side.
inline void addConvectionToCell(const Settings& st, int c, const SecondOrderConvection& cv) {
    if (cv.downwind == c) {
        st.sides.first[cv.downwindSide][c] += cv.inflow;
        st.sides.second[cv.downwindSide][c] = cv.second;
    } else if (cv.upwind == c) {
        st.sides.first[cv.upwindSide][c] += cv.correction;
    }
}

// The convection pass gathered per cell: cell c takes what each of its faces
// in first..last gives it, in ascending face order.
void secondOrderConvectionCells(const Settings& st, int firstCell, int lastCell, int firstSurface,
                                int lastSurface) {
    const bool skipLinked = FaceMultiLinked != nullptr;
    for (int c = firstCell; c <= lastCell; ++c)
        forEachFaceOfCellInOrder(c, firstSurface, lastSurface, [&](int s) {
            SecondOrderConvection cv;
            if (secondOrderConvectionOf(s, Fflux[s], skipLinked, cv)) addConvectionToCell(st, c, cv);
        });
}

// The second-order convection terms of every face, formed once per face by
// a face pass and read by the cells on both of its sides (the cell pass above
// forms each face twice, once from each cell). Kept between assemblies of
// equations on the same fluxes when a caller asks for it.
struct FaceConvection {
    bool terms = false;
    SecondOrderConvection cv;
};

struct ConvectionTable {
    SharedConvectionUse use = SharedConvectionUse::Form;
    bool kept = false;  // a Keep assembly filled it
    int first = 0, last = -1;
    bool skipLinked = false;
    std::vector<FaceConvection> faces;
};
ConvectionTable convectionTable;

void formFaceConvection(int first, int last, bool skipLinked) {
    for (int s = std::max(first, 1); s <= last; ++s) {
        FaceConvection& f = convectionTable.faces[s];
        f.terms = secondOrderConvectionOf(s, Fflux[s], skipLinked, f.cv);
    }
}

// As secondOrderConvectionCells, from the face table.
void tabledConvectionCells(const Settings& st, int firstCell, int lastCell, int firstSurface, int lastSurface) {
    const FaceConvection* table = convectionTable.faces.data();
    for (int c = firstCell; c <= lastCell; ++c)
        forEachFaceOfCellInOrder(c, firstSurface, lastSurface, [&](int s) {
            if (table[s].terms) addConvectionToCell(st, c, table[s].cv);
        });
}

// Whether face s is one of cell c's six sides.
inline bool isFaceOfCell(int c, int s) {
    return Csurfe[c] == s || Csurfw[c] == s || Csurfn[c] == s || Csurfs[c] == s || Csurft[c] == s || Csurfb[c] == s;
}

// As tabledConvectionCells over every cell, on one thread, by one pass over
// the faces in ascending order instead of a sorted walk over each cell's
// faces: a cell still takes its faces' terms in ascending face order, each
// face once, and only from the faces on its sides.
void tabledConvectionFaces(const Settings& st, int firstSurface, int lastSurface) {
    const FaceConvection* table = convectionTable.faces.data();
    const int cells = NoCells;
    auto isCell = [cells](int c) { return c >= 1 && c <= cells; };
    // The downwind cell takes the face on the side the terms go to, where
    // it lists it as a rule.
    const int* const sideFaces[7] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    for (int s = std::max(firstSurface, 1); s <= lastSurface; ++s) {
        if (!table[s].terms) continue;
        const SecondOrderConvection& cv = table[s].cv;
        const int down = cv.downwind, up = cv.upwind;
        if (isCell(down) && (sideFaces[cv.downwindSide][down] == s || isFaceOfCell(down, s)))
            addConvectionToCell(st, down, cv);
        // A cell that is both takes the downwind terms only.
        if (up != down && isCell(up) && isFaceOfCell(up, s)) addConvectionToCell(st, up, cv);
    }
}

// As formFaceConvection followed by tabledConvectionFaces, on one thread, in
// one pass over the faces: each face's terms are formed, kept in the table
// for a later assembly and added to its cells while the face is at hand.
// Forming a face reads no coefficient that adding one writes, so the cells
// take the same terms in the same order.
void formAndAddFaceConvection(const Settings& st, int firstSurface, int lastSurface, bool skipLinked) {
    FaceConvection* table = convectionTable.faces.data();
    const int cells = NoCells;
    auto isCell = [cells](int c) { return c >= 1 && c <= cells; };
    const int* const sideFaces[7] = {nullptr, Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    for (int s = std::max(firstSurface, 1); s <= lastSurface; ++s) {
        FaceConvection& f = table[s];
        f.terms = secondOrderConvectionOf(s, Fflux[s], skipLinked, f.cv);
        if (!f.terms) continue;
        const SecondOrderConvection& cv = f.cv;
        const int down = cv.downwind, up = cv.upwind;
        if (isCell(down) && (sideFaces[cv.downwindSide][down] == s || isFaceOfCell(down, s)))
            addConvectionToCell(st, down, cv);
        if (up != down && isCell(up) && isFaceOfCell(up, s)) addConvectionToCell(st, up, cv);
    }
}

// The convection pass of the second-order mode: through the face table,
// formed now or kept from an earlier assembly on the same fluxes; inside a
// parallel region of the caller's, straight from the faces.
void secondOrderConvection(const Settings& st, int firstSurface, int lastSurface, int chunks) {
    if (omp_in_parallel()) {
        secondOrderConvectionCells(st, 1, NoCells, firstSurface, lastSurface);
        return;
    }
    ConvectionTable& t = convectionTable;
    const bool skipLinked = FaceMultiLinked != nullptr;
    const bool reuse = t.use == SharedConvectionUse::Reuse && t.kept && t.first == firstSurface &&
                       t.last == lastSurface && t.skipLinked == skipLinked;
    if (!reuse) {
        if (static_cast<int>(t.faces.size()) < lastSurface + 1) t.faces.resize(lastSurface + 1);
        t.kept = t.use == SharedConvectionUse::Keep;
        t.first = firstSurface;
        t.last = lastSurface;
        t.skipLinked = skipLinked;
        if (chunks <= 0) {
            formAndAddFaceConvection(st, firstSurface, lastSurface, skipLinked);
            return;
        }
        forEachChunk(firstSurface, lastSurface, chunks,
                     [skipLinked](int, int from, int to) { formFaceConvection(from, to, skipLinked); });
    }
    if (chunks <= 0) {
        tabledConvectionFaces(st, firstSurface, lastSurface);
        return;
    }
    forEachChunk(1, NoCells, chunks, [&](int, int from, int to) {
        tabledConvectionCells(st, from, to, firstSurface, lastSurface);
    });
}

void scaleNeighbourCoefficients(int first, int last, double factor) {
    for (int c = first; c <= last; ++c) {
        Cae[c] *= factor;
        Caw[c] *= factor;
        Can[c] *= factor;
        Cas[c] *= factor;
        Cat[c] *= factor;
        Cab[c] *= factor;
    }
}

// A missing neighbour reads as zero in the weights and the face speeds.
void zeroMissingCell() {
    Cidist[0] = Cjdist[0] = 0.0;
    if (Cxvel) Cxvel[0] = 0.0;
    if (Cyvel) Cyvel[0] = 0.0;
}

OncePerLog reportedNoSecondArrays;

// Runs a face loop over the chunks, the faces with a vertical normal first
// when the extra diffusion reads their Cab.
template <class Faces>
void faceLoop(int first, int last, int chunks, const Settings& st, Faces faces) {
    if (st.extraDiffusion && extraDiffusionReadsCab()) {
        forEachChunk(first, last, chunks, [&](int, int from, int to) { faces(st, from, to, FaceSet::Vertical); });
        forEachChunk(first, last, chunks, [&](int, int from, int to) { faces(st, from, to, FaceSet::Side); });
    } else {
        forEachChunk(first, last, chunks, [&](int, int from, int to) { faces(st, from, to, FaceSet::All); });
    }
}

}  // namespace

bool secondOrderConvectionOf(int s, double flux, bool skipLinked, SecondOrderConvection& out) {
    if (skipLinked && FaceMultiLinked[s]) return false;
    const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
    if (c1 <= 0 && c2 <= 0) return false;
    int upwind = 0, beyond = 0;
    double du = 0.0, db = 0.0;
    int corrected = 0;
    if (flux < 0.0) {
        // Inflow into Fcell1 through its e, n or t side; the upwind cell is
        // Fcell2 and the cell beyond it lies on the same named side.
        if (c1 <= 0) return false;
        upwind = c2;
        switch (t1) {
            case 2:
                if (Ccelle[c1] <= 0) return false;
                beyond = Ccelle[upwind];
                du = Cidist[upwind];
                db = t2 == 4 ? Cidist[beyond] : Cjdist[beyond];
                corrected = SideE;
                break;
            case 3:
                if (Ccelln[c1] <= 0) return false;
                beyond = Ccelln[upwind];
                du = Cjdist[upwind];
                db = t2 == 1 ? Cjdist[beyond] : Cidist[beyond];
                corrected = SideN;
                break;
            case 6:
                if (Ccellt[c1] <= 0) return false;
                beyond = Ccellt[upwind];
                du = Ckdist[upwind];
                db = Ckdist[beyond];
                corrected = SideT;
                break;
            default: return false;
        }
        out.downwind = c1;
        out.downwindSide = t1;
    } else {
        // Inflow into Fcell2 through its s, w or b side; the upwind cell is
        // Fcell1.
        if (c2 <= 0) return false;
        upwind = c1;
        switch (t2) {
            case 1:
                if (Ccells[c2] <= 0) return false;
                beyond = Ccells[upwind];
                du = Cjdist[upwind];
                db = t1 == 3 ? Cjdist[beyond] : Cidist[beyond];
                corrected = t1 == 3 ? SideS : SideW;
                break;
            case 4:
                if (Ccellw[c2] <= 0) return false;
                beyond = Ccellw[upwind];
                du = Cidist[upwind];
                db = t1 == 2 ? Cidist[beyond] : Cjdist[beyond];
                corrected = t1 == 2 ? SideW : SideS;
                break;
            case 5:
                if (Ccellb[c2] <= 0) return false;
                beyond = Ccellb[upwind];
                du = Ckdist[upwind];
                db = Ckdist[beyond];
                corrected = SideB;
                break;
            default: return false;
        }
        out.downwind = c2;
        out.downwindSide = t2;
    }
    const double a = std::fabs(flux);
    const double w = beyond > 0 ? (2.0 * du + db) / (du + db) : 1.0;
    out.inflow = a * w;
    out.second = a * (1.0 - w);
    out.upwind = beyond > 0 ? upwind : 0;
    out.upwindSide = corrected;
    out.correction = a * (w - 1.0);
    return true;
}

double powerLawFactor(double peclet) {
    const double t = 1.0 - 0.1 * std::min(peclet, 20.0);
    if (!(t > 0.0)) return 0.0;
    const double t2 = t * t;
    return t2 * t2 * t;
}

double addExtraDiffusion(int surface, int cell1, int cell2) {
    const int mode = F176;
    if (mode < 1 || mode > 4 || Ftype1[surface] > 4) return 0.0;
    if ((mode == 2 || mode == 4) && !(Cab[cell1] == 0.0 || Cab[cell2] == 0.0)) return 0.0;
    const double u = 0.5 * (Cxvel[cell1] + Cxvel[cell2]);
    const double v = 0.5 * (Cyvel[cell1] + Cyvel[cell2]);
    double extra = 1000.0 * Farea[surface] * F176_2 * std::sqrt(u * u + v * v);
    if (mode == 3 || mode == 4) {
        double heights = 0.0, depths = 0.0;
        if (Cbedcell && BbedformHeight && ColumnDepth) {
            const int b1 = Cbedcell[cell1], b2 = Cbedcell[cell2];
            heights = BbedformHeight[b1] + BbedformHeight[b2];
            depths = ColumnDepth[b1] + ColumnDepth[b2];
        }
        extra *= 0.5 * heights / (depths + 1e-30);
    }
    return extra;
}

ConductanceRules readConductanceRules() {
    ConductanceRules s;
    s.factor = equationFactor(Equation);
    s.constantViscosity = TurbulenceModel == 6;
    s.nuSide = F77;
    s.nuVertical = F77_2;
    s.minimumVertical = F71 == 3;
    s.nuMin = F72;
    s.sideFactor = F76;
    s.verticalFactor = F76_2;
    s.richardson = F71 == 1;
    s.extraDiffusion = F176 > 0;
    return s;
}

// The power law's factor on D0 at face s: the Peclet law times the vertical
// factor (and the Richardson damping) across a level, the side factor along it.
double powerLawFaceFactor(const ConductanceRules& st, int s, int c1, int c2, bool vertical, const Conductance& k) {
    if (!vertical) return st.sideFactor;
    double f = powerLawFactor(std::fabs(Fflux[s]) / (k.d0 + 1e-20)) * st.verticalFactor;
    if (st.richardson) f *= richardsonDamping(c1, c2);
    return f;
}

double powerLawConductance(const ConductanceRules& st, int s) {
    const int c1 = Fcell1[s], c2 = Fcell2[s];
    if (c1 <= 0 || c2 <= 0) return 0.0;
    const bool vertical = isVertical(Ftype1[s], Ftype2[s]);
    const Conductance k = conductance(st, s, c1, c2, vertical);
    const double f = powerLawFaceFactor(st, s, c1, c2, vertical, k);
    double d = k.d0 * f;
    if (st.extraDiffusion) d += addExtraDiffusion(s, c1, c2);
    return d;
}

double secondOrderConductance(const ConductanceRules& st, int s) {
    return secondOrderConductanceOf(st, s, Fcell1[s], Fcell2[s], isVertical(Ftype1[s], Ftype2[s]));
}

bool extraDiffusionOrdersFaces() { return F176 > 0 && extraDiffusionReadsCab(); }

bool faceInSet(FaceSet set, int s) { return takes(set, isVertical(Ftype1[s], Ftype2[s])); }

namespace {

// The power-law assembly, or the second-order one when the scheme code asks
// for it; `oriented` leaves out the power-law coefficients of faces that the
// checked assembly reports, so that only the report tells them apart.
void assemble(int firstSurface, int lastSurface, int chunks, bool oriented) {
    // Several faces may share one cell side where the grid joins a column to
    // several cells; on one thread the last of them wins, as in face order.
    if (F137 > 0) chunks = 0;
    zeroMissingCell();
    const Settings st = readSettings();
    bool second = convectionScheme(Equation) == 1;
    if (second && !secondNeighbourArraysExist()) {
        if (reportedNoSecondArrays.first())
            zlog("Second-order upwind convection of equation %d needs the second-neighbour arrays, which this run "
                 "did not make (K 6 of equation 1, 3 or 8, or F 63); the power law is used instead\n",
                 Equation);
        second = false;
    }

    if (second) {
        faceLoop(firstSurface, lastSurface, chunks, st, secondOrderDiffusionFaces);
        secondOrderConvection(st, firstSurface, lastSurface, chunks);
    } else {
        faceLoop(firstSurface, lastSurface, chunks, st,
                 [oriented](const Settings& s, int from, int to, FaceSet set) {
                     powerLawFaces(s, from, to, set, oriented);
                 });
        if (F17 > 1e-8 && F61 > 1e-8) {
            const double factor = 1.0 - F61;
            forEachChunk(1, NoCells, chunks,
                         [&](int, int from, int to) { scaleNeighbourCoefficients(from, to, factor); });
        }
    }
    if (F137 > 0) computeMultiNeighbourCoefficients();
}

}  // namespace

void useSharedConvection(SharedConvectionUse use) {
    convectionTable.use = use;
    if (use != SharedConvectionUse::Reuse) convectionTable.kept = false;
}

void computeCoefficients(int firstSurface, int lastSurface) {
    computeCoefficientsInChunks(firstSurface, lastSurface, parallelChunks());
}

void computeCoefficientsInChunks(int firstSurface, int lastSurface, int chunks) {
    assemble(firstSurface, lastSurface, chunks, false);
}

namespace {

// The top cell's own face towards a taller column of the F 137 grid names
// the middle of its list as the other cell, with no side code there: the
// list's own faces carry that side, and the assemblies skip the code 0.
bool standInSide(int s, int code) { return code == 0 && FaceMultiLinked != nullptr && FaceMultiLinked[s] != 0; }

bool firstSideMisoriented(int s) {
    return !orientedFirstSide(Ftype1[s]) && !standInSide(s, Ftype1[s]) &&
           !joinedSide(s, Fcell1[s], Fcell2[s], Ftype1[s]);
}
bool secondSideMisoriented(int s) {
    return !orientedSecondSide(Ftype2[s]) && !standInSide(s, Ftype2[s]) &&
           !joinedSide(s, Fcell2[s], Fcell1[s], Ftype2[s]);
}

bool misoriented(int s) {
    return Fcell1[s] > 0 && Fcell2[s] > 0 && (firstSideMisoriented(s) || secondSideMisoriented(s));
}

// Whether any face of first..last breaks the orientation rule, looked for on
// `chunks` threads: on a sound grid no face does, and the scan of every face
// would otherwise run on one thread before each such assembly.
bool anyMisorientedFace(int firstSurface, int lastSurface, int chunks) {
    bool found = false;
    if (chunks > 1 && !omp_in_parallel()) {
#pragma omp parallel for num_threads(chunks) schedule(static) reduction(|| : found)
        for (int s = firstSurface; s <= lastSurface; ++s)
            if (misoriented(s)) found = true;
    } else {
        for (int s = firstSurface; s <= lastSurface && !found; ++s) found = misoriented(s);
    }
    return found;
}

// A face range found free of faces that break the orientation rule, kept
// while the grid stays (the grid generation, the face count and the arrays
// the rule reads): the rule reads the grid alone, and the scan of every face
// came before every k assembly on threads.
struct KeptOrientation {
    bool clean = false;
    unsigned long long generation = 0;
    int firstSurface = 0, lastSurface = -1, surfaces = 0;
    std::array<const void*, 8> arrays{};
};
KeptOrientation keptOrientation;

std::array<const void*, 8> orientationArrays() {
    return {Fcell1, Fcell2, Ftype1, Ftype2, Csurfs, Csurfe, Csurfn, Csurfw};
}

bool keptClean(int firstSurface, int lastSurface) {
    const KeptOrientation& k = keptOrientation;
    return k.clean && k.generation == GridGeneration.load(std::memory_order_relaxed) &&
           k.firstSurface == firstSurface && k.lastSurface == lastSurface && k.surfaces == NoSurfaces &&
           k.arrays == orientationArrays();
}

// The faces of first..last with both cells that break the orientation rule,
// in face order, whatever the chunks.
void reportMisorientedFaces(int firstSurface, int lastSurface, int chunks = 0) {
    if (!omp_in_parallel() && keptClean(firstSurface, lastSurface)) {
#ifndef NDEBUG
        // The checked builds look again: a grid written without
        // markGridChanged() stops the run here instead of going unreported.
        if (anyMisorientedFace(firstSurface, lastSurface, 0)) {
            std::fprintf(stderr, "The side codes of the faces changed without markGridChanged(): the kept "
                                 "orientation check is stale\n");
            std::abort();
        }
#endif
        return;
    }
    if (!anyMisorientedFace(firstSurface, lastSurface, chunks)) {
        if (!omp_in_parallel())
            keptOrientation = {true, GridGeneration.load(std::memory_order_relaxed), firstSurface, lastSurface,
                               NoSurfaces, orientationArrays()};
        return;
    }
    std::string report;
    for (int s = firstSurface; s <= lastSurface; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        if (c1 <= 0 || c2 <= 0) continue;
        if (firstSideMisoriented(s))
            appendReport(report, "Error in coefficient1 computation, surface %d, cells %d %d, type %d, area %lf\n", s,
                         c1, c2, Ftype1[s], Farea[s]);
        if (secondSideMisoriented(s))
            appendReport(report, "Error in coefficient2 computation, surface %d, cells %d %d, type %d, area %lf\n", s,
                         c1, c2, Ftype2[s], Farea[s]);
    }
    if (!report.empty()) zlog("%s", report.c_str());
}

// The conductance of the checked power law: max(f, F 72 / nu) f D0 plus the
// extra diffusion; 0 for a face with a missing cell.
double checkedConductance(const ConductanceRules& st, int s) {
    const int c1 = Fcell1[s], c2 = Fcell2[s];
    if (c1 <= 0 || c2 <= 0) return 0.0;
    const bool vertical = isVertical(Ftype1[s], Ftype2[s]);
    const Conductance k = conductance(st, s, c1, c2, vertical);
    const double f = powerLawFaceFactor(st, s, c1, c2, vertical, k);
    double d = std::max(f, st.nuMin / k.nu) * f * k.d0;
    if (st.extraDiffusion) d += addExtraDiffusion(s, c1, c2);
    return d;
}

void checkedPowerLawFaces(const Settings& st, int first, int last, FaceSet set) {
    for (int s = first; s <= last; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s], t1 = Ftype1[s], t2 = Ftype2[s];
        if (!takes(set, isVertical(t1, t2))) continue;
        if (c1 <= 0 || c2 <= 0) {
            if (c1 > 0 && validSide(t1)) st.sides.first[t1][c1] = 0.0;
            if (c2 > 0 && validSide(t2)) st.sides.first[t2][c2] = 0.0;
            continue;
        }
        const double flux = Fflux[s];
        const double d = checkedConductance(st, s);
        if (orientedFirstSide(t1)) st.sides.first[t1][c1] = d + std::max(-flux, 0.0);
        if (orientedSecondSide(t2)) st.sides.first[t2][c2] = d + std::max(flux, 0.0);
    }
}

}  // namespace

void computeCoefficientsChecked(int firstSurface, int lastSurface) {
    computeCoefficientsCheckedInChunks(firstSurface, lastSurface, parallelChunks());
}

void computeCoefficientsCheckedInChunks(int firstSurface, int lastSurface, int chunks) {
    reportMisorientedFaces(firstSurface, lastSurface, chunks);
    zeroMissingCell();
    const Settings st = readSettings();
    faceLoop(firstSurface, lastSurface, chunks, st, checkedPowerLawFaces);
}

void computeCoefficientsReportedInChunks(int firstSurface, int lastSurface, int chunks) {
    // The report goes first, in face order, whatever the chunks.
    reportMisorientedFaces(firstSurface, lastSurface, chunks);
    assemble(firstSurface, lastSurface, chunks, true);
}

namespace {

// The face loop prepared for a caller's region (prepareFacesInRegion).
struct RegionFaces {
    bool ready = false;
    Settings st;
    int firstSurface = 0, lastSurface = -1, chunks = 0, length = 0;
    bool oriented = false;
};
RegionFaces regionFaces;

}  // namespace

bool prepareFacesInRegion(int firstSurface, int lastSurface, int chunks, bool reported) {
    regionFaces.ready = false;
    if (chunks < 1 || omp_in_parallel() || F137 > 0 || convectionScheme(Equation) == 1) return false;
    if (F17 > 1e-8 && F61 > 1e-8) return false;  // the time weighting scales every cell after the faces
    const Settings st = readSettings();
    if (st.constantViscosity || st.richardson || st.extraDiffusion) return false;
    if (reported) reportMisorientedFaces(firstSurface, lastSurface, chunks);
    zeroMissingCell();
    RegionFaces& r = regionFaces;
    r.st = st;
    r.firstSurface = firstSurface;
    r.lastSurface = lastSurface;
    r.chunks = chunks;
    r.length = chunkLength(firstSurface, lastSurface, chunks);
    r.oriented = reported;
    r.ready = true;
    return true;
}

void facesOfChunkInRegion(int chunk, ChunkPart part) {
    const RegionFaces& r = regionFaces;
    if (!r.ready) return;
    const IndexRange range = partOfChunk(chunkRange(r.firstSurface, r.lastSurface, r.chunks, chunk, r.length), part);
    plainPowerLawFaces(r.st, range.first, range.last, r.oriented);
}

// --- Presetting and check ----------------------------------------------------------

void presetCoefficients(int firstCell, int lastCell) {
    for (int c = firstCell; c <= lastCell; ++c) Cae[c] = Caw[c] = Can[c] = Cas[c] = Cat[c] = Cab[c] = -10.0;
    if (convectionScheme(EquationU) == 1 && F223 == 2 && secondNeighbourArraysExist())
        for (int c = firstCell; c <= lastCell; ++c)
            Caee[c] = Caww[c] = Cann[c] = Cass[c] = Catt[c] = Cabb[c] = -10.0;
}

void checkCoefficients() {
    if (F223 != 1) return;
    struct Checked {
        const double* values;
        const char* name;
    };
    const Checked checked[6] = {{Cab, "Cab"}, {Cat, "Cat"}, {Cas, "Cas"}, {Cae, "Cae"}, {Caw, "Caw"}, {Can, "Can"}};
    const int iter = Iter.load();
    std::string report;
    for (int c = FirstCell; c <= LastCell; ++c)
        for (const Checked& k : checked)
            if (k.values[c] < -0.01)
                appendReport(report, "Error in setting coefficients: %s[%d] = %lf for Iter = %d\n", k.name, c,
                             k.values[c], iter);
    if (!report.empty()) zlog("%s", report.c_str());
}
