// The limited higher-order part of the convective flux, added as an explicit
// source on top of the power-law coefficients (scheme codes 10..19): a
// deferred correction computed from the current solution.
#include <array>
#include <atomic>
#include <cmath>

#include "engine/solver/concentration.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/friction_sources.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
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
std::array<std::atomic<bool>, 102> reportedCode{};

void reportNoLimiter(int code) {
    const int slot = code >= 0 && code <= 100 ? code : 101;
    if (!reportedCode[slot].exchange(true))
        zlog("Scheme code %d of equation %d has no flux limiter: no deferred correction, the convection stays "
             "upwind (power law)\n",
             code, Equation);
}

std::atomic<bool> reportedNoSource{false};

// The correction of faces first..last with the limiter `psiOf`: the face
// passes half its flux times psi(r) times the upwind step from its first
// cell to its second.
template <class Limiter>
void correctFaces(int firstSurface, int lastSurface, const double* phi, double* source, bool settling, double fall,
                  Limiter psiOf) {
    const int* const cell1 = Fcell1;
    const int* const cell2 = Fcell2;
    const int* const far1 = FfarCell1;
    const int* const far2 = FfarCell2;
    const double* const fluxes = Fflux;
    for (int s = firstSurface; s <= lastSurface; ++s) {
        const int c1 = cell1[s], c2 = cell2[s];
        if (c1 <= 0 || c2 <= 0) continue;
        double flux = fluxes[s];
        if (settling && (Ftype1[s] == SideT || Ftype2[s] == SideT)) flux -= fall * FvecZ[s];
        int c = 0, u = 0, d = 0;
        if (flux > 0.0 && far1[s] > 0) {
            c = c1;
            u = far1[s];
            d = c2;
        } else if (flux < 0.0 && far2[s] > 0) {
            c = c2;
            u = far2[s];
            d = c1;
        } else {
            continue;  // no upwind pair: no correction
        }
        const double step = phi[c] - phi[u];
        const double r = (phi[d] - phi[c]) / (step + 1e-30);
        const double x = 0.5 * flux * psiOf(r) * step;
        source[c1] -= x;
        source[c2] += x;
    }
}

}  // namespace

void addDeferredCorrection(int firstSurface, int lastSurface) {
    const double* phi = correctedVariable();
    if (!phi) return;
    const int code = convectionScheme(Equation);
    if (!hasLimiter(code)) {
        reportNoLimiter(code);
        return;
    }
    double* source = correctedSource();
    if (!source) {
        if (!reportedNoSource.exchange(true))
            zlog("The deferred correction of size %d has no source row in this run; it is left out\n", SizeNumber);
        return;
    }
    const bool settling = Equation == EquationConcentration;
    const double fall = settling ? 1000.0 * fallVelocity(SizeNumber) : 0.0;
    // Van Leer's limiter (code 14), the k and epsilon equations' usual one,
    // inline: the call and the switch of limiterValue per face cost more
    // than the limiter itself. Same operations, same bits.
    if (code == 14) {
        correctFaces(firstSurface, lastSurface, phi, source, settling, fall, [](double r) {
            const double psi = (r + std::fabs(r)) / (r + 1.0);
            return std::isnan(psi) ? 0.0 : psi;
        });
        return;
    }
    correctFaces(firstSurface, lastSurface, phi, source, settling, fall,
                 [code](double r) { return limiterValue(code, r); });
}
