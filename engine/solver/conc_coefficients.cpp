// The neighbour coefficients of the suspended-sediment equations: the
// convection-diffusion face rules of the transport equations with the fall
// velocity of each size on the faces with a vertical normal, the Schmidt
// number in place of the equation factor, and the targets of each routine
// (shared rows, per-size vertical rows, or all six per size).
#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/solver/concentration.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/solver.h"
#include "engine/state/arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/suspended_sediment.h"

int sedimentSizeCount() { return std::clamp(F79_2, 0, MaxSedimentSizes); }

double fallVelocity(int s) { return s >= 1 && s <= sedimentSizeCount() ? S_4[s] : 0.0; }

namespace {

bool validSide(int code) { return code >= 1 && code <= 6; }

// Where the coefficients of each side code (1..6) go: the neighbour rows and,
// for the second-order scheme, the second-neighbour rows. A null row takes
// nothing.
struct Targets {
    double* first[7] = {};
    double* second[7] = {};
};

Targets sharedTargets() {
    Targets t;
    double* first[7] = {nullptr, Cas, Cae, Can, Caw, Cab, Cat};
    double* second[7] = {nullptr, Cass, Caee, Cann, Caww, Cabb, Catt};
    std::copy(first, first + 7, t.first);
    std::copy(second, second + 7, t.second);
    return t;
}

// Shared horizontal rows, the vertical rows of size s.
Targets verticalPerSize(int s) {
    Targets t = sharedTargets();
    t.first[SideB] = CabOfSize[s];
    t.first[SideT] = CatOfSize[s];
    t.second[SideB] = CabbOfSize ? CabbOfSize[s] : nullptr;
    t.second[SideT] = CattOfSize ? CattOfSize[s] : nullptr;
    return t;
}

Targets allPerSize(int s) {
    Targets t;
    double* first[7] = {nullptr, CasOfSize[s], CaeOfSize[s], CanOfSize[s], CawOfSize[s], CabOfSize[s], CatOfSize[s]};
    std::copy(first, first + 7, t.first);
    return t;
}

// Which side codes a face test looks for. The concentration routines take a
// face as settling, for the power-law factor and for F 71 = 3 when either side
// code is 6; the vertical viscosity and the Richardson damping go by code 5.
struct FaceCodes {
    bool top;     // either side code 6
    bool bottom;  // either side code 5
};

FaceCodes codesOf(int s) {
    const int t1 = Ftype1[s], t2 = Ftype2[s];
    return {t1 == SideT || t2 == SideT, t1 == SideB || t2 == SideB};
}

double settlingFlux(int s, const FaceCodes& codes, double w) {
    return codes.top ? Fflux[s] - 1000.0 * w * FvecZ[s] : Fflux[s];
}

// The face viscosity; `constantByTop` says whether the constant viscosity of
// F 24 = 6 takes its vertical value on a code-6 face (else on a code-5 face).
double faceViscosity(int s, int c1, int c2, double g, const FaceCodes& codes, bool constantByTop) {
    double nu;
    if (TurbulenceModel == 6) {
        nu = (constantByTop ? codes.top : codes.bottom) ? F77_2 : F77;
    } else {
        const double* v = codes.bottom ? CnutV : CnutH;
        nu = g * (Fdist1[s] * v[c2] + Fdist2[s] * v[c1]);
    }
    if (F71 == 3 && codes.top) nu = F72;
    return nu;
}

// The conductance D of a face with both cells for the flux F (power-law
// factor on every face when `factorOnSides`, else only on vertical faces).
double conductance(int s, int c1, int c2, double flux, const FaceCodes& codes, bool constantByTop,
                   bool factorOnSides) {
    const double g = 1.0 / (Fdist1[s] + Fdist2[s] + 1e-20);
    const double nu = faceViscosity(s, c1, c2, g, codes, constantByTop);
    const double d0 = nu * Farea[s] * g / F12;
    const double a = powerLawFactor(std::fabs(flux) / (d0 + 1e-20));
    double f = codes.top ? a * F76_2 : (factorOnSides ? a * F76 : F76);
    if (F71 == 1 && codes.bottom) f *= richardsonDamping(c1, c2);
    return std::max(f, F72 / (nu + 1e-20)) * d0;
}

void assign(const Targets& t, int side, int cell, double value) {
    if (cell > 0 && validSide(side) && t.first[side]) t.first[side][cell] = value;
}

// Power-law form over the faces first..last for fall velocity w.
void powerLawFaces(int first, int last, double w, const Targets& t, bool constantByTop) {
    for (int s = first; s <= last; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        const FaceCodes codes = codesOf(s);
        const double flux = settlingFlux(s, codes, w);
        const double d = c1 > 0 && c2 > 0 ? conductance(s, c1, c2, flux, codes, constantByTop, false) : 0.0;
        assign(t, Ftype1[s], c1, d + std::max(-flux, 0.0));
        assign(t, Ftype2[s], c2, d + std::max(flux, 0.0));
    }
}

// Clears the second-neighbour rows that the caller does not clear (the
// per-size vertical ones) for the cells of the faces first..last.
void clearOwnSecondRows(int first, int last, const Targets& t) {
    for (int side : {SideB, SideT}) {
        double* row = t.second[side];
        if (!row || row == Cabb || row == Catt) continue;
        for (int s = first; s <= last; ++s) {
            if (Fcell1[s] > 0) row[Fcell1[s]] = 0.0;
            if (Fcell2[s] > 0) row[Fcell2[s]] = 0.0;
        }
    }
}

// Second-order form over the faces first..last for fall velocity w: a
// diffusion pass, then the convection pass with the settling flux. A top
// face with a cell on one side only keeps the settling inflow of the power
// law, so that the top cell's central coefficient still holds what settles
// out of it.
void secondOrderFaces(int first, int last, double w, const Targets& t, bool constantByTop) {
    clearOwnSecondRows(first, last, t);
    for (int s = first; s <= last; ++s) {
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        const FaceCodes codes = codesOf(s);
        const double flux = settlingFlux(s, codes, w);
        if (c1 > 0 && c2 > 0) {
            const double d = conductance(s, c1, c2, flux, codes, constantByTop, true);
            assign(t, Ftype1[s], c1, d);
            assign(t, Ftype2[s], c2, d);
        } else if (codes.top) {
            assign(t, Ftype1[s], c1, std::max(-flux, 0.0));
            assign(t, Ftype2[s], c2, std::max(flux, 0.0));
        } else {
            assign(t, Ftype1[s], c1, 0.0);
            assign(t, Ftype2[s], c2, 0.0);
        }
    }
    for (int s = first; s <= last; ++s) {
        const FaceCodes codes = codesOf(s);
        SecondOrderConvection cv;
        if (!secondOrderConvectionOf(s, settlingFlux(s, codes, w), false, cv)) continue;
        if (t.first[cv.downwindSide]) t.first[cv.downwindSide][cv.downwind] += cv.inflow;
        if (t.second[cv.downwindSide]) t.second[cv.downwindSide][cv.downwind] = cv.second;
        if (cv.upwind > 0 && t.first[cv.upwindSide]) t.first[cv.upwindSide][cv.upwind] += cv.correction;
    }
}

void scaleRows(const Targets& t, double factor) {
    for (int side = 1; side <= 6; ++side) {
        double* row = t.first[side];
        if (!row) continue;
        for (int c = 1; c <= NoCells; ++c) row[c] *= factor;
    }
}

bool timeWeighted() { return F17 > 1e-8 && F61 > 1e-8; }

bool sharedSecondRowsExist() { return Caee && Caww && Cann && Cass && Catt && Cabb; }

bool ensurePerSizeSecondRows() {
    const long long rows = static_cast<long long>(sedimentSizeCount()) + 1;
    double bytes = 0;
    if (!CattOfSize && !allocateArray(UnstructuredArray2D<double>(rows, MaxCeller), CattOfSize, bytes)) return false;
    if (!CabbOfSize && !allocateArray(UnstructuredArray2D<double>(rows, MaxCeller), CabbOfSize, bytes)) return false;
    return true;
}

OncePerLog reportedNoSecondRows;

// Whether the second-order form can run; otherwise the power law, said once.
bool secondOrderPossible(bool perSize) {
    if (convectionScheme(EquationConcentration) != 1) return false;
    if (sharedSecondRowsExist() && (!perSize || ensurePerSizeSecondRows())) return true;
    if (reportedNoSecondRows.first())
        zlog("Second-order convection of the concentration (F 63 1) needs the second-neighbour arrays, which this "
             "run does not have; the power law is used instead\n");
    return false;
}

bool perSizeRowsExist(bool allSix) {
    if (!CatOfSize || !CabOfSize) return false;
    return !allSix || (CaeOfSize && CawOfSize && CanOfSize && CasOfSize);
}

OncePerLog reportedNoSizeRows;

void reportNoSizeRows(const char* which) {
    if (reportedNoSizeRows.first())
        zlog("The per-size coefficient rows of the concentration (%s) were not made in this run; nothing is "
             "assembled\n",
             which);
}

}  // namespace

void computeConcCoefficients(int firstSurface, int lastSurface) {
    const Targets t = sharedTargets();
    const double w = fallVelocity(1);
    if (secondOrderPossible(false)) {
        // The one-size assembly settles as the all-sizes one does: without
        // the fall velocity in the flux the sediment would never sink.
        secondOrderFaces(firstSurface, lastSurface, w, t, true);
    } else {
        powerLawFaces(firstSurface, lastSurface, w, t, false);
        if (timeWeighted()) scaleRows(t, 1.0 - F61);
    }
    if (F137 > 0) computeMultiNeighbourCoefficients();
}

void computeConcCoefficientsAllSizes(int firstSurface, int lastSurface) {
    if (!perSizeRowsExist(false)) {
        reportNoSizeRows("top and bottom");
        return;
    }
    const bool second = secondOrderPossible(true);
    for (int s = 1; s <= sedimentSizeCount(); ++s) {
        const Targets t = verticalPerSize(s);
        if (second) {
            secondOrderFaces(firstSurface, lastSurface, fallVelocity(s), t, true);
        } else {
            powerLawFaces(firstSurface, lastSurface, fallVelocity(s), t, true);
            if (timeWeighted()) scaleRows(t, 1.0 - F61);
        }
    }
    if (F137 > 0) computeMultiNeighbourCoefficients();
}

void computeConcCoefficientsAllSizesUpwind(int firstSurface, int lastSurface) {
    if (convectionScheme(EquationConcentration) == 1) return;
    if (!perSizeRowsExist(true)) {
        reportNoSizeRows("all six sides");
        return;
    }
    for (int s = 1; s <= sedimentSizeCount(); ++s)
        powerLawFaces(firstSurface, lastSurface, fallVelocity(s), allPerSize(s), true);
}

void computeConcCoefficientsNoTop(int firstSurface, int lastSurface) {
    Targets t = sharedTargets();
    t.first[SideB] = t.first[SideT] = nullptr;
    t.second[SideB] = t.second[SideT] = nullptr;
    const bool second = convectionScheme(EquationConcentration) == 1 && sharedSecondRowsExist();
    auto horizontal = [](int s) { return Ftype1[s] != SideT && Ftype2[s] != SideT; };
    if (second) {
        // Every cell that a horizontal face of the range touches starts
        // from zero; the convection pass assigns only the downwind sides.
        for (int s = firstSurface; s <= lastSurface; ++s) {
            if (!horizontal(s)) continue;
            for (int c : {Fcell1[s], Fcell2[s]})
                if (c > 0) Caee[c] = Caww[c] = Cann[c] = Cass[c] = 0.0;
        }
    }
    for (int s = firstSurface; s <= lastSurface; ++s) {
        if (!horizontal(s)) continue;
        const int c1 = Fcell1[s], c2 = Fcell2[s];
        const double flux = Fflux[s];
        double d = 0.0;
        if (c1 > 0 && c2 > 0) {
            const double g = 1.0 / (Fdist1[s] + Fdist2[s] + 1e-20);
            const double nu = TurbulenceModel == 6 ? F77 : g * (Fdist1[s] * CnutH[c2] + Fdist2[s] * CnutH[c1]);
            d = std::max(F76, F72 / (nu + 1e-20)) * nu * Farea[s] * g;
        }
        // Only the four side rows are targets here; a code 5 face gives nothing.
        if (Ftype1[s] == SideB || Ftype2[s] == SideB) continue;
        assign(t, Ftype1[s], c1, second ? d : d + std::max(-flux, 0.0));
        assign(t, Ftype2[s], c2, second ? d : d + std::max(flux, 0.0));
    }
    if (!second) return;
    for (int s = firstSurface; s <= lastSurface; ++s) {
        if (!horizontal(s) || Ftype1[s] == SideB || Ftype2[s] == SideB) continue;
        SecondOrderConvection cv;
        if (!secondOrderConvectionOf(s, Fflux[s], false, cv)) continue;
        if (t.first[cv.downwindSide]) t.first[cv.downwindSide][cv.downwind] += cv.inflow;
        if (t.second[cv.downwindSide]) t.second[cv.downwindSide][cv.downwind] = cv.second;
        if (cv.upwind > 0 && t.first[cv.upwindSide]) t.first[cv.upwindSide][cv.upwind] += cv.correction;
    }
}
