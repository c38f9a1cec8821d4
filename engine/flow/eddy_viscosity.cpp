#include "engine/flow/eddy_viscosity.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

#include "engine/flow/eddy_viscosity_adjustments.h"
#include "engine/flow/flow.h"
#include "engine/flow/turbulence_sources.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/timei_arrays.h"

namespace {

std::atomic<bool> flooredWarned{false};

// k or epsilon as the viscosity may use it: negative or NaN values would
// give a negative or NaN viscosity to every equation that reads it.
double usable(double v) {
    if (v >= 0.0) return v;  // false for NaN
    if (!flooredWarned.exchange(true))
        zlog("Negative or undefined k or epsilon taken as 0 for the eddy viscosity\n");
    return 0.0;
}

double molecular() { return F72 + F34; }

double kEpsilonValue(double factor, int c) {
    const double k = usable(Ckinen[c]);
    const double e = usable(Cepsilon[c]);
    return std::min(F88, factor * k * k / (e + 1e-20) + molecular());
}

// The bottom cell of c's column (cells of a column are linked through Ccellb).
int bottomOf(int c) {
    while (Ccellb[c] != 0) c = Ccellb[c];
    return c;
}
int topOf(int c) {
    while (Ccellt[c] != 0) c = Ccellt[c];
    return c;
}

// The relaxed k-epsilon value of F 235 = 24 blends the model's value with
// the previous eddy viscosity. CnutH does not keep that: the epsilon equation
// leaves it divided by 1.3, and damping and the adjustments after the model
// change it too. Blending with what CnutH held would mix the epsilon
// equation's diffusivity into the momentum and k viscosities and apply a
// damping factor again to its own result, so the relaxation would change the
// converged viscosity (13 % below the model's value in the momentum
// equations and 6 % in k's with one momentum, k and epsilon call per outer
// iteration). Each cell keeps the blended value and the
// CnutH written after it; while CnutH still holds that, the blend takes the
// blended value, so an unchanged k and epsilon relax to the model's value
// itself. Where something else has written CnutH since (a result read, a
// slide block, a regridded cell), the blend takes CnutH.
struct RelaxedValue {
    double blended;
    double written;  // NaN: nothing kept
};
std::mutex relaxedMutex;
std::vector<RelaxedValue> relaxedValues;

// The kept values, sized for the current grid (all forgotten when the
// number of cells changed). Every chunk of a region sees the same NoCells,
// so only the first call after a change resizes, before any chunk reads.
RelaxedValue* relaxedMemory() {
    std::lock_guard<std::mutex> lock(relaxedMutex);
    const std::size_t size = static_cast<std::size_t>(std::max(NoCells, 0)) + 1;
    if (relaxedValues.size() != size)
        relaxedValues.assign(size, RelaxedValue{0.0, std::numeric_limits<double>::quiet_NaN()});
    return relaxedValues.data();
}

// The start of a steady run from rest: the first pressure correction puts
// the whole discharge into the columns at once, the top and bed cells (one
// vertical neighbour each) at twice the velocity of the cells between. The
// shear under the top cell raises k a hundredfold in the upper cells in the
// first outer iteration while epsilon, produced in proportion to the start's
// epsilon over k, hardly moves: the model's viscosity there jumps to its
// limit (F 88), 45 times the start's, and the wall's epsilon cuts it to a
// tenth near the bed. The pressure of the first correction, whose slope grows
// with the square of the level count, meets momentum coefficients that now
// span thousands to one down a column: on the 2 km thin reach (three 5 m
// columns) on 20 levels the middle cells went to 18 m/s in the second outer
// iteration and the run diverged in the fourth. So in such a run a cell's
// viscosity moves by at most a factor of ten from one outer iteration to the
// next (the limit of 45 reached in two). The outer iteration count cannot
// tell the iterations apart (a run with a fixed lid counts all of them as
// inner iterations of its first), but an iteration assembles each equation
// once: a cell's iteration ends where an equation it has already taken a
// value for comes again, and every value of an iteration stays within the
// factor of the value the cell ended the previous one with. Jumps that large
// belong to the start alone (a converging run moves by far less, and a fixed
// point of the limited values is the model's), so a converged flow is the
// model's, and no iteration count ends the limit abruptly: half steps during
// the first ten outer iterations also started the reach, but the averaged
// coefficient of F 327 1 diverged on the example channel when they stopped.
constexpr double JumpFactor = 10.0;
struct JumpLimit {
    double reference;  // the value the cell ended its previous iteration with
    double last;       // the value the cell took last (NaN: none yet)
    unsigned taken;    // the equations (bits by Equation) of this iteration
};
std::vector<JumpLimit> jumpLimits;

JumpLimit* jumpMemory() {
    std::lock_guard<std::mutex> lock(relaxedMutex);
    const std::size_t size = static_cast<std::size_t>(std::max(NoCells, 0)) + 1;
    if (jumpLimits.size() != size)
        jumpLimits.assign(size, JumpLimit{0.0, std::numeric_limits<double>::quiet_NaN(), 0u});
    return jumpLimits.data();
}

// Set while the viscosity is formed again after the epsilon equation: that
// value ends the cell's iteration (the reference of the next one) but is no
// assembly, so it starts none (called serially, outside parallel regions).
bool reforming = false;

// The bit of the equation being assembled (0: none).
unsigned jumpBit() { return reforming ? 0u : 1u << (Equation >= 0 && Equation < 31 ? Equation : 0); }

// The model value `model` of the equation `bit` within a factor JumpFactor
// of the value the cell ended its previous iteration with.
double withinJump(JumpLimit& l, double model, unsigned bit) {
    if (std::isnan(l.last)) {
        l.reference = model;
        l.taken = 0u;
    } else if (l.taken & bit) {
        l.reference = l.last;
        l.taken = 0u;
    }
    l.taken |= bit;
    double v = model;
    if (l.reference > 0.0) v = std::min(std::max(model, l.reference / JumpFactor), l.reference * JumpFactor);
    l.last = v;
    return v;
}

bool windModel() { return (TurbulenceModel == 5 || TurbulenceModel == 7) && F52 > 1e-10; }

void windViscosity(int a, int z) {
    const double ustar = std::sqrt(0.0012 * windDragTerm(eddyWindSpeed(), F73) * 0.001);
    if (TurbulenceModel == 5) {
        int t = 0;
        for (int c = a; c <= z && t == 0; ++c)
            if (Ccellt[c] == 0) t = c;
        // A range without a top cell has no surface layer to scale with: the
        // molecular value is kept.
        const double value = t ? ustar * 400.0 * Ckdist[t] * 0.5477 + molecular() : molecular();
        for (int c = a; c <= z; ++c) CnutH[c] = value;
        return;
    }
    for (int t = a; t <= z; ++t) {
        if (Ccellt[t] != 0) continue;
        double h = 0.0;
        for (int c = t; c != 0; c = Ccellb[c]) h += Ckdist[c];
        const double value = 0.11 * 2.0 * h * 1000.0 * ustar + molecular();
        for (int c = t; c != 0; c = Ccellb[c]) CnutH[c] = value;
    }
}

void baseViscosity(int a, int z, RelaxedValue* relaxed, JumpLimit* jump) {
    if (windModel()) {
        windViscosity(a, z);
        return;
    }
    const int m = TurbulenceModel;
    // The relaxed k-epsilon value of F 235 = 24 takes precedence over the
    // strain-rate model.
    if (m == 17 && F235 != 24) {
        velocityGradients(a, z);
        return;
    }
    // The relaxed value of F 235 = 24, which every cell takes when the
    // caller keeps relaxed values, in a loop of its own as the standard value
    // below: the model's branches are not taken per cell and the model value
    // is formed inline where k and epsilon are usable. Same operations, same
    // bits.
    if (relaxed) {
        const double* const kinen = Ckinen;
        const double* const epsilon = Cepsilon;
        double* const nu = CnutH;
        const double limit = F88, floor = molecular();
        for (int c = a; c <= z; ++c) {
            RelaxedValue& r = relaxed[c];
            const double previous = (r.written == nu[c]) ? r.blended : nu[c];
            const double k = kinen[c], e = epsilon[c];
            const double model =
                k >= 0.0 && e >= 0.0 ? std::min(limit, 90.0 * k * k / (e + 1e-20) + floor) : kEpsilonValue(90.0, c);
            r.blended = 0.5 * model + 0.5 * previous;
            nu[c] = r.blended;
        }
        return;
    }
    // The standard k-epsilon value, the usual case, in a loop of its own:
    // the model's branches are taken once instead of once per cell, and a
    // cell whose k or epsilon is negative or undefined goes the long way,
    // which says so in "zidido". Same operations, same bits.
    if (!(m == 4 || m == 6 || m == 15 || m == 16 || m == 1 || F235 == 24 || (m >= 4 && m <= 7))) {
        const double* const kinen = Ckinen;
        const double* const epsilon = Cepsilon;
        double* const nu = CnutH;
        const double limit = F88, floor = molecular();
        for (int c = a; c <= z; ++c) {
            const double k = kinen[c], e = epsilon[c];
            if (k >= 0.0 && e >= 0.0)
                nu[c] = std::min(limit, 90.0 * k * k / (e + 1e-20) + floor);
            else
                nu[c] = kEpsilonValue(90.0, c);
        }
        if (jump) {
            const unsigned bit = jumpBit();
            for (int c = a; c <= z; ++c) nu[c] = withinJump(jump[c], nu[c], bit);
        }
        return;
    }
    for (int c = a; c <= z; ++c) {
        if (m == 4 || m == 6) {
            CnutH[c] = molecular();
        } else if (m == 15 || m == 16) {
            CnutH[c] = usable(Ckinen[c]) / (usable(Cepsilon[c]) + 1e-20);
        } else if (m == 1) {
            CnutH[c] = kEpsilonValue(84.5, c);
        } else if (F235 == 24) {
            RelaxedValue& r = relaxed[c];
            const double previous = (r.written == CnutH[c]) ? r.blended : CnutH[c];
            r.blended = 0.5 * kEpsilonValue(90.0, c) + 0.5 * previous;
            CnutH[c] = r.blended;
        } else if (m >= 4 && m <= 7) {
            CnutH[c] = molecular();
        } else {
            CnutH[c] = kEpsilonValue(90.0, c);
        }
    }
}

// Near-wall damping of the vertical viscosity in the column above bottom
// cell b (models 8 and 9).
void nearWallColumn(int b) {
    const double ustar = std::sqrt(0.3 * usable(Ckinen[b]));
    int n = 0;
    double depth = 0.0, speed = 0.0;
    for (int c = b; c != 0; c = Ccellt[c]) {
        ++n;
        depth += Ckdist[c];
        speed += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
    }
    const double re = 2.0 * 1e6 * depth * speed / n;
    double below = 0.0;  // full heights of the cells below c
    for (int c = b; c != 0; c = Ccellt[c]) {
        if (re < 3000.0) {
            const double y = (below + Ckdist[c]) * ustar * 1e6;
            double f;
            if (TurbulenceModel == 8) {
                f = 1.0 - std::exp(-0.0002 * y - 0.00065 * y * y);
            } else {
                const double k = usable(Ckinen[c]);
                const double r = k * k * 1e6 / usable(Cepsilon[c]);
                const double g = 1.0 - std::exp(-0.03846 * y);
                f = g * g * (1.0 + 4.1 * std::pow(r, -0.75));
            }
            // A cell with k = 0 has no turbulence Reynolds number: no damping
            // term can be formed, the molecular part remains.
            if (!(f > 0.0) || !std::isfinite(f)) f = 0.0;
            CnutV[c] = f * CnutH[c] + 0.001;
        } else {
            CnutV[c] = CnutH[c];
        }
        below += 2.0 * Ckdist[c];
    }
}

// Shallow-column vertical viscosity above bottom cell b (models 10 to 13).
void shallowColumn(int b) {
    const int m = TurbulenceModel;
    double h = 0.0;
    int top = b;
    for (int c = b; c != 0; c = Ccellt[c]) {
        h += Ckdist[c];
        top = c;
    }
    const double ustar = std::sqrt(0.3 * usable(Ckinen[b]));
    const double nu0 = 0.11 * ustar * 2.0 * h * 1000.0;
    const double area = (m <= 11) ? Farea[Csurfb[b]] : Barea[Cbedcell[b]];
    const double r = h / (std::sqrt(area) + 1e-15);
    bool applies = true;
    if (m == 13)
        applies = Ccells[top] == 0 || Ccelln[top] == 0 || Ccelle[top] == 0 || Ccellw[top] == 0;
    const double first = (m == 12 || m == 13) ? 0.1 : (m == 11 ? 0.05 : 0.1);
    const double second = (m == 12 || m == 13) ? 0.2 : (m == 11 ? 0.1 : -1.0);
    for (int c = b; c != 0; c = Ccellt[c]) {
        if (applies && ustar > 1e-10 && r < first)
            CnutV[c] = (m == 10) ? std::sqrt(CnutH[c] * nu0) + 0.001 : nu0 + 0.001;
        else if (applies && ustar > 1e-10 && r < second)
            CnutV[c] = std::sqrt(CnutH[c] * nu0) + 0.001;
        else
            CnutV[c] = CnutH[c];
    }
}

int fixedSoilBlock();

// The fixed viscosity |F 236 value 2| of the soil block of a slide run, or
// of block 1 when F 236 is 1, over the cells a..z.
void fixedSoilViscosity(int a, int z) {
    const int block = fixedSoilBlock();
    if (block == 0) return;
    const int from = std::max(a, Blocks[block].cellstart), to = std::min(z, Blocks[block].cellend);
    for (int c = from; c <= to; ++c) CnutH[c] = std::fabs(F236_2);
}

// The soil block whose fixed viscosity fixedSoilViscosity writes (0: none).
int fixedSoilBlock() {
    if (SlideSubgrid == 1 && NoBlocks >= 1 && NoBlocks <= MaxBlocks && Blocks[NoBlocks].soilBlock > 0) return NoBlocks;
    if (F236 == 1 && NoBlocks >= 1) return 1;
    return 0;
}

// Whether every step of computeEddyViscosity after the model's value is
// nothing but the epsilon share and the copy to CnutV (and, relaxing, keeping
// what was written), so that one pass over the cells gives all of it.
bool restInOnePass() {
    const int m = TurbulenceModel;
    if (F71 == 2 || (F71 == 5 && Cdamping)) return false;
    if (fixedSoilBlock() != 0) return false;
    if (F121 != 0 || (m >= 8 && m <= 13) || CnutV == CnutH) return false;
    return eddyViscosityAdjustmentsChangeNothing();
}

// Whether the viscosity is the relaxed value of F 235 24, blended with the
// value each cell keeps.
bool relaxing() {
    const int m = TurbulenceModel;
    return F235 == 24 && !windModel() && !(m == 1 || m == 4 || m == 6 || m == 15 || m == 16);
}

// Whether baseViscosity takes its loop of the standard k-epsilon value.
bool standardValue() {
    const int m = TurbulenceModel;
    if (windModel() || (m == 17 && F235 != 24)) return false;
    return !(m == 4 || m == 6 || m == 15 || m == 16 || m == 1 || F235 == 24 || (m >= 4 && m <= 7));
}

// Whether the standard value moves by at most JumpFactor an outer
// iteration (see JumpLimit).
bool limitingJump() { return standardValue() && steadyRunFromRest(); }

// The relaxed value of F 235 24 or the standard value (baseViscosity's
// loops), the epsilon share, the copy to CnutV and, relaxing, the value
// kept as written, in one pass: each cell takes the operations of the
// separate passes in their order, so the same bits, and its viscosities
// (and kept values) are read and written once.
template <bool Relaxed, bool Share, bool Limited>
void onePassViscosityOf(int a, int z, RelaxedValue* relaxed, JumpLimit* jump) {
    const double* const kinen = Ckinen;
    const double* const epsilon = Cepsilon;
    double* const nu = CnutH;
    double* const nuVertical = CnutV;
    const double limit = F88, floor = molecular();
    const unsigned bit = Limited ? jumpBit() : 0u;
    for (int c = a; c <= z; ++c) {
        const double k = kinen[c], e = epsilon[c];
        const double model =
            k >= 0.0 && e >= 0.0 ? std::min(limit, 90.0 * k * k / (e + 1e-20) + floor) : kEpsilonValue(90.0, c);
        double value;
        if constexpr (Limited) {
            value = withinJump(jump[c], model, bit);
        } else if constexpr (Relaxed) {
            RelaxedValue& r = relaxed[c];
            const double previous = (r.written == nu[c]) ? r.blended : nu[c];
            r.blended = 0.5 * model + 0.5 * previous;
            value = r.blended;
        } else {
            value = model;
        }
        if (Share) value *= 0.7692;
        nu[c] = value;
        nuVertical[c] = value;
        if constexpr (Relaxed) relaxed[c].written = value;
    }
}

void onePassViscosity(int a, int z, RelaxedValue* relaxed, JumpLimit* jump, bool epsilonShare) {
    if (relaxed)
        epsilonShare ? onePassViscosityOf<true, true, false>(a, z, relaxed, nullptr)
                     : onePassViscosityOf<true, false, false>(a, z, relaxed, nullptr);
    else if (jump)
        epsilonShare ? onePassViscosityOf<false, true, true>(a, z, nullptr, jump)
                     : onePassViscosityOf<false, false, true>(a, z, nullptr, jump);
    else
        epsilonShare ? onePassViscosityOf<false, true, false>(a, z, nullptr, nullptr)
                     : onePassViscosityOf<false, false, false>(a, z, nullptr, nullptr);
}

}  // namespace

double windDragTerm(double w, int law) {
    switch (law) {
    case 0: {
        if (w <= 5.6) return w * w;
        const double q = 1.0 - 5.6 / w;
        return w * w * (1.0 + 1.9 * q * q);
    }
    case 1: return 1.1 * w * w;
    case 2:
        if (w < 1.0) return 1.25 * std::pow(w, 1.5);
        if (w < 15.0) return 0.5 * std::pow(w, 2.5);
        return 2.6 * w * w;
    default: return w;
    }
}

double eddyWindSpeed() {
    if (TimeiCount <= 0 || !TimeiTimes || !TimeiWind) return F52;
    // A single row has nothing to interpolate with: its value holds.
    if (TimeiCount == 1) return TimeiWind[0][0];
    const double now = stimet();
    int k = 1;
    while (k < TimeiCount - 1 && !(TimeiTimes[k] > now)) ++k;
    const double f = std::max(0.0, TimeiTimes[k] - now) / (TimeiTimes[k] - TimeiTimes[k - 1] + 1e-20);
    return f * TimeiWind[k - 1][0] + (1.0 - f) * TimeiWind[k][0];
}

bool eddyViscosityCellByCell() { return (relaxing() || standardValue()) && restInOnePass(); }

void resetEddyViscosityWarnings() {
    flooredWarned = false;
    std::lock_guard<std::mutex> lock(relaxedMutex);
    relaxedValues.clear();
    jumpLimits.clear();
}

void forgetEddyViscosityJumps() {
    std::lock_guard<std::mutex> lock(relaxedMutex);
    jumpLimits.clear();
}

void computeEddyViscosity(int firstCell, int lastCell) {
    if (lastCell < firstCell || !CnutH || !CnutV) return;
    // The cells this call owns (see the header).
    int a = firstCell;
    if (inTeamRegion())
        while (a <= lastCell && Ccellb[a] != 0) ++a;
    if (a > lastCell) return;
    const int z = topOf(lastCell);

    const int m = TurbulenceModel;
    RelaxedValue* const relaxed = relaxing() ? relaxedMemory() : nullptr;
    JumpLimit* const jump = !relaxed && limitingJump() ? jumpMemory() : nullptr;
    // The epsilon equation's viscosity is that of k over 1.3, the production
    // taking the 1.3 back. The strain-rate model (17) changes only c_mu, and
    // 18 to 20 take epsilon from k only in the driver with separate steps;
    // in this driver they solve the standard epsilon equation. Without the
    // 1/1.3 their profiles came out a quarter steeper than the standard one.
    const bool epsilonShare =
        Equation == EquationEpsilon && (m == 0 || m == 2 || (m >= 8 && m <= 13) || (m >= 17 && m <= 20));
    if ((relaxed || standardValue()) && restInOnePass()) {
        onePassViscosity(a, z, relaxed, jump, epsilonShare);
        if (!inTeamRegion() && lastCell == NoCells) applySlideViscosity();
        return;
    }
    baseViscosity(a, z, relaxed, jump);

    if (epsilonShare)
        for (int c = a; c <= z; ++c) CnutH[c] *= 0.7692;

    if (F71 == 2) {
        // The viscosity carries the momentum: the velocities' exponent and
        // factor of F 82, whichever equation is being assembled.
        for (int c = a; c <= z; ++c) {
            const int lower = Ccellb[c] ? Ccellb[c] : c;
            const int upper = Ccellt[c] ? Ccellt[c] : c;
            if (lower != upper) CnutH[c] *= richardsonDamping(lower, upper, F82, F82_2);
            CnutH[c] = std::max(CnutH[c], molecular());
        }
    } else if (F71 == 5 && Cdamping) {
        for (int c = a; c <= z; ++c) CnutH[c] *= Cdamping[c];
    }

    fixedSoilViscosity(a, z);

    if (F121 == 0 && !(m >= 8 && m <= 13) && CnutV != CnutH)
        std::memmove(CnutV + a, CnutH + a, static_cast<std::size_t>(z - a + 1) * sizeof(double));

    if (m >= 8 && m <= 13) {
        // Every column with a cell in the range, once, from its bottom cell.
        for (int c = a; c <= z;) {
            const int b = bottomOf(c);
            if (m <= 9)
                nearWallColumn(b);
            else
                shallowColumn(b);
            c = topOf(c) + 1;
        }
    }

    applyEddyViscosityAdjustments(a, z);
    if (relaxed)
        for (int c = a; c <= z; ++c) relaxed[c].written = CnutH[c];
    // The slide viscosity writes whole soil blocks, also cells of other
    // chunks: a parallel caller applies it once after its region.
    if (!inTeamRegion() && lastCell == NoCells) applySlideViscosity();
}

void formEddyViscosityAfterEpsilon(int firstCell, int lastCell) {
    if (lastCell < firstCell || !CnutH || !CnutV) return;
    // The relaxed values and the viscosity before this call: the blend of the
    // next call takes as its previous value what it would have taken then.
    std::vector<RelaxedValue> kept;
    std::vector<double> before;
    if (relaxing()) {
        const RelaxedValue* r = relaxedMemory();
        const std::size_t size = static_cast<std::size_t>(std::max(NoCells, 0)) + 1;
        kept.assign(r, r + size);
        before.assign(CnutH, CnutH + size);
    }
    const int equation = Equation;
    Equation = EquationK;
    reforming = true;
    computeEddyViscosity(firstCell, lastCell);
    reforming = false;
    Equation = equation;
    if (kept.empty()) return;
    RelaxedValue* r = relaxedMemory();
    for (std::size_t c = 0; c < kept.size(); ++c) {
        r[c].blended = kept[c].written == before[c] ? kept[c].blended : before[c];
        r[c].written = CnutH[c];
    }
}
