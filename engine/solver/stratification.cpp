// How strongly a stable density step between two vertically adjacent cells
// damps their vertical exchange, and the buoyancy term of that step.
#include <algorithm>
#include <cmath>

#include "engine/solver/coefficients.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/equation.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"

namespace {

// Relative density of water at temperature t (degrees Celsius), largest
// (0.9999726) at 4.029325 degrees.
double waterDensity(double t) {
    return 0.9999726 * (1.0 - 9.297173e-6 * std::pow(std::fabs(t - 4.029325), 1.894816));
}

// rho(upper) - rho(lower): from the total sediment concentration in sediment
// runs, else from the water temperature. Without the array that carries it
// the water counts as unstratified.
double densityStep(int lower, int upper) {
    if (FlagTSC > 0) return Cconc ? (Cconc[0][upper] - Cconc[0][lower]) * F11 : 0.0;
    if (!Ccomp) return 0.0;
    return waterDensity(Ccomp[0][upper]) - waterDensity(Ccomp[0][lower]);
}

// Distance between the two centres; a pair with one cell between them also
// spans that cell's full height.
double centreDistance(int lower, int upper) {
    double dz = Ckdist[upper] + Ckdist[lower];
    if (upper - lower > 1) dz += 2.0 * Ckdist[Ccellt[lower]];
    return dz;
}

// The length scale of the Richardson number: dz over the vertical velocity
// shear (plus a small speed), or the bulk time scale of the lower cell's bed
// column with F 526 = 1.
double lengthScale(int lower, int upper, double dz) {
    if (F526 == 1) return BflowTimeScale && Cbedcell ? BflowTimeScale[Cbedcell[lower]] : 0.0;
    const double du = Cxvel[lower] - Cxvel[upper];
    const double dv = Cyvel[lower] - Cyvel[upper];
    return dz / (std::sqrt(du * du + dv * dv) + F82_5);
}

}  // namespace

double richardsonDamping(int lowerCell, int upperCell) {
    return richardsonDamping(lowerCell, upperCell, RichardsonExponent, RichardsonFactor);
}

double richardsonDamping(int lowerCell, int upperCell, double exponent, double factor) {
    const double dz = centreDistance(lowerCell, upperCell);
    if (!(dz > 0.0)) return 1.0;
    const double stable = std::min(densityStep(lowerCell, upperCell), 0.0) / dz;
    if (stable == 0.0) return 1.0;
    const double length = lengthScale(lowerCell, upperCell, dz);
    const double ri = -9.81 * stable * length * length;
    return std::pow(1.0 + factor * std::max(ri, 0.0), exponent);
}

double buoyancyFrequency(int lowerCell, int upperCell) {
    const double dz = centreDistance(lowerCell, upperCell);
    if (!(dz > 0.0)) return 0.0;
    return 9.81 * densityStep(lowerCell, upperCell) / dz;
}

void setRichardsonParameters(int equation) {
    const bool momentum = equation >= EquationU && equation <= EquationW;
    RichardsonExponent = momentum ? F82 : F82_3;
    RichardsonFactor = momentum ? F82_2 : F82_4;
}
