// Momentum and pressure source terms: wind stress, Coriolis, gravity and slope
// forces; and the adjustments of the flow field after the pressure
// correction: supercritical columns, the vertical velocity from continuity and
// the pressure limiter.
#include "engine/flow/source_terms.h"

#include "engine/solver/parallel/chunks.h"

#include <algorithm>
#include <cmath>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/water_solve.h"
#include "engine/flow/pressure_gradients.h"
#include "engine/flow/pressure_step.h"
#include "engine/flow/wall_boundary.h"
#include "engine/flow/water_density.h"
#include "engine/solver/equation.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_letters.h"
#include "engine/state/sediment.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/timei_arrays.h"

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }
double flux(int f) { return isFace(f) ? Fflux[f] : 0.0; }
double area(int f) { return isFace(f) ? Farea[f] : 0.0; }

int clampFirst(int first) { return std::max(first, 1); }
int clampLast(int last) { return std::min(last, NoCells); }

// Calls visit(c) for the cells from c0 along the links `next` (Ccellt up,
// Ccellb down); a column never holds more than the grid's cells, so a link
// loop ends.
template <class Visit>
void walk(int c0, const int* next, Visit&& visit) {
    for (int c = c0, n = 0; isCell(c) && n < NoCells; c = next[c], ++n) visit(c);
}

// The bottom cell of bed column b, 0 when it has none.
int bottomOf(int b) {
    if (!Bcell || b < 1 || b > NoBedCells) return 0;
    const int c = Bcell[b];
    return isCell(c) ? c : 0;
}

// The cells of the column from c0 up, the sum of their horizontal speeds and
// the sum of their half heights (the column's depth is twice that).
struct ColumnFlow {
    int cells = 0;
    double speedSum = 0.0, halfHeights = 0.0;
};
ColumnFlow columnFlow(int c0) {
    ColumnFlow col;
    walk(c0, Ccellt, [&](int c) {
        ++col.cells;
        col.speedSum += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
        col.halfHeights += Ckdist[c];
    });
    return col;
}

}  // namespace

// --- Wind --------------------------------------------------------------------------

Wind windNow() {
    if (TimeiCount <= 0 || !TimeiTimes || !TimeiWind) return {F52, F52_2, F52_3};
    const int count = TimeiCount;
    if (count == 1) return {TimeiWind[0][0], TimeiWind[0][1], TimeiWind[0][2]};
    const double now = stimet();
    int i = 1;
    while (i < count - 1 && !(TimeiTimes[i] > now)) ++i;
    // Past the last row the weight is 0 (the last row); before the first
    // row's time it is held at 1 (the first row), never extrapolated.
    double w = std::max(0.0, TimeiTimes[i] - now) / (TimeiTimes[i] - TimeiTimes[i - 1] + 1e-20);
    w = std::min(w, 1.0);
    const double* before = TimeiWind[i - 1];
    const double* after = TimeiWind[i];
    return {w * before[0] + (1.0 - w) * after[0], w * before[1] + (1.0 - w) * after[1],
            w * before[2] + (1.0 - w) * after[2]};
}

double windDrag(double s) {
    switch (F73) {
        case 0:
            if (s > 5.6) {
                const double d = 1.0 - 5.6 / s;
                return s * s * (1.0 + 1.9 * d * d);
            }
            return s * s;
        case 1: return 1.1 * s * s;
        case 2:
            if (s < 1.0) return 1.25 * std::pow(s, 1.5);
            if (s < 15.0) return 0.5 * std::pow(s, 2.5);
            return 2.6 * s * s;
        default: return s;
    }
}

void addWindStress(int equation) {
    if (equation == EquationW) return;
    if (equation != EquationU && equation != EquationV && equation != EquationK && equation != EquationEpsilon)
        return;
    const Wind wind = windNow();
    const double drag = windDrag(wind.speed);
    const double ks = 1.99998e-6 * drag;
    const double epsilonFactor = 0.164317 * 2.5 * std::pow(ks, 1.5);
    const int first = clampFirst(FirstCell), last = clampLast(LastCell);
    for (int c = first; c <= last; ++c) {
        if (Ccellt[c] != 0) continue;
        const double a = area(Csurft[c]);
        switch (equation) {
            case EquationU: Csource[c] += wind.xFactor * 0.0012 * drag * a; break;
            case EquationV: Csource[c] += wind.yFactor * 0.0012 * drag * a; break;
            case EquationK:
                Cap[c] += 1e30;
                Csource[c] += 1e30 * ks;
                break;
            case EquationEpsilon:
                Cap[c] += 1e30;
                Csource[c] += 1e30 * epsilonFactor / (Ckdist[c] + 1e-20);
                break;
            default: break;
        }
    }
}

// --- Coriolis --------------------------------------------------------------------

void addCoriolis() {
    if (Equation != EquationU && Equation != EquationV) return;
    const double f = F51, beta = F80_2;
    const int first = clampFirst(FirstCell), last = clampLast(LastCell);
    for (int c = first; c <= last; ++c) {
        const double u = Cxvel[c], v = Cyvel[c];
        const double scale = std::sqrt(2.0 * Cvol[c] * Ckdist[c]);
        if (Equation == EquationU) {
            Csource[c] += Cvol[c] * v * f * 1000.0;
            Cap[c] += scale * std::fabs(v * f * 1000.0 - u * 1000.0) * beta;
        } else {
            Csource[c] -= Cvol[c] * u * f * 1000.0;
            Cap[c] += scale * std::fabs(u * f * 1000.0 - u * 1000.0) * beta;
        }
    }
}

// --- Gravity and slope -------------------------------------------------------------

namespace {

double volumeOf(int c) { return isCell(c) ? Cvol[c] : 0.0; }

void addSlopeForce(int equation, int first, int last) {
    const double* normal = equation == EquationU ? FnormX : FnormY;
    if (!normal) return;
    for (int c = first; c <= last; ++c) {
        if (Ccellt[c] != 0) continue;
        const int f = Csurft[c];
        if (!isFace(f)) continue;
        const double s = 9810.0 * normal[f];
        walk(c, Ccellb, [&](int k) { Csource[k] += Cvol[k] * s; });
    }
}

void addCellWeights(int first, int last) {
    const int mode = F181;
    if (mode < 1 || mode > 3) return;
    for (int c = first; c <= last; ++c) {
        const int t = Ccellt[c], b = Ccellb[c];
        const double v = Cvol[c];
        double w;
        if (t > 0 && b > 0)
            w = mode == 3 ? -(2.0 * v + volumeOf(t) + volumeOf(b)) * 2452.5 : -v * 9810.0;
        else if (t > 0)
            w = mode == 2 ? -v * 9810.0 : -(v + volumeOf(t)) * 4905.0;
        else if (b > 0)
            w = mode == 2 ? -v * 9810.0 : -(v + volumeOf(b)) * 4905.0;
        else
            w = -v * 9810.0;
        Csource[c] += w;
    }
}

void addBlockWeights() {
    if (NoBlocks < 1) return;
    const int f1 = Blocks[1].cellstart;
    const int first = clampFirst(f1), last = clampLast(Blocks[1].cellend);
    for (int c = first; c <= last; ++c) {
        const int t = Ccellt[c], b = Ccellb[c];
        const double v = Cvol[c];
        if (t > f1 && b <= 0)
            Csource[c] += -(v + volumeOf(t)) * 4905.0;
        else if (b > 0 && t < f1)
            Csource[c] += -(v + volumeOf(b)) * 4905.0;
        else
            Csource[c] += -v * 9810.0;
    }
}

void addSoilBlockWeights() {
    if (NoBlocks < 2 || Blocks[2].soilBlock <= 0 || !Cbedcell || !Bcell) return;
    const int f2 = Blocks[2].cellstart;
    const int first = clampFirst(f2), last = clampLast(Blocks[2].cellend);
    for (int c = first; c <= last; ++c) {
        if (!(c > bottomOf(Cbedcell[c]))) continue;
        const int t = Ccellt[c], b = Ccellb[c];
        const double v = Cvol[c];
        if (b <= 0) {
            if (t > f2) Csource[c] += -(v + volumeOf(t)) * 4905.0;
        } else if (t < f2) {
            Csource[c] += -(v + volumeOf(b)) * 4905.0;
        } else {
            Csource[c] += -v * 9810.0;
        }
    }
}

}  // namespace

void addGravitySource(int equation, int first, int last) {
    if (F236 > 0 && SlideSubgrid == 0) return;
    first = clampFirst(first);
    last = clampLast(last);
    if (F135 > 0 && (equation == EquationU || equation == EquationV)) addSlopeForce(equation, first, last);
    if (F236 == 0 && equation == EquationW) addCellWeights(first, last);
    if (F236 == 1 && Equation == EquationW) addBlockWeights();
    if (F236 > 1 && Equation == EquationW) addSoilBlockWeights();
    if (F181 == 4 && equation == EquationU && F236 == 0)
        for (int c = first; c <= last; ++c) Csource[c] += Cvol[c] * 9810.0 * F505;
}

// --- Supercritical columns ---------------------------------------------------------

void averageSupercriticalColumns() {
    if (!Bcell) return;
    const int from = std::max(FirstBedCell, 1), to = std::min(LastBedCell, NoBedCells);
    for (int b = from; b <= to; ++b) {
        const int c0 = bottomOf(b);
        if (c0 == 0) continue;
        const ColumnFlow col = columnFlow(c0);
        const int n = col.cells;
        const double mean = col.speedSum / n, depth = 2.0 * col.halfHeights;
        if (!(mean * mean > 9.81 * depth)) continue;
        double pressure = 0.0, solved = 0.0;
        walk(c0, Ccellt, [&](int c) {
            pressure += Pres[c];
            if (Cf) solved += Cf[c];
        });
        pressure /= n;
        solved /= n;
        walk(c0, Ccellt, [&](int c) {
            Pres[c] = pressure;
            if (Cf) Cf[c] = solved;
        });
    }
}

// --- Vertical velocity from continuity ------------------------------------------------

namespace {

// W of a cell from the mean of its two vertical fluxes: (F_t + F_b) x
// `factor` / A_t, plus `keep` times the old W. A cell whose top face has no
// area keeps its W.
void setVerticalVelocity(int c, double factor, double keep) {
    const double a = area(Csurft[c]);
    if (!(a > 0.0)) return;
    Czvel[c] = (flux(Csurft[c]) + flux(Csurfb[c])) * factor / a + keep * Czvel[c];
}

// The positive and the negative imbalances of the column below top cell c
// are scaled to the same magnitude, their mean.
void balanceColumn(int top) {
    double positive = 0.0, negative = 0.0;
    walk(top, Ccellb, [&](int c) {
        if (Csource[c] > 0.0)
            positive += Csource[c];
        else
            negative -= Csource[c];
    });
    const double m = 0.5 * (positive + negative);
    walk(top, Ccellb, [&](int c) {
        if (Csource[c] > 0.0)
            Csource[c] *= m / (positive + 1e-10);
        else if (Csource[c] < 0.0)
            Csource[c] *= m / (negative + 1e-10);
    });
}

// Modes 1, 3 and 4: from the top cell down, the flux through each cell's
// bottom face carries the running balance r of the cells above.
void fromTheTop(int top, int mode) {
    if (mode == 4) balanceColumn(top);
    const bool relaxed = mode != 3;
    double r = 0.0;
    walk(top, Ccellb, [&](int c) {
        r -= Csource[c];
        const int f = Csurfb[c];
        if (isFace(f)) Fflux[f] = relaxed ? 0.2 * r + 0.8 * Fflux[f] : r;
        if (mode == 1)
            setVerticalVelocity(c, 1e-4, 0.8);
        else
            setVerticalVelocity(c, 5e-4, 0.0);
    });
}

// Mode 2: W from each cell's own imbalance, then the fluxes between the cells
// from the mean of their velocities.
void fromTheBedByVelocity(int bed) {
    walk(bed, Ccellt, [&](int c) {
        const double a = area(Csurft[c]);
        if (a > 0.0) Czvel[c] = -0.001 * Csource[c] / a;
    });
    walk(bed, Ccellt, [&](int c) {
        const int t = Ccellt[c], f = Csurft[c];
        if (isCell(t) && isFace(f)) Fflux[f] = (Czvel[c] + Czvel[t]) * 500.0 * Farea[f];
    });
}

// Mode 5: from the bed cell up, the flux through each top face carries the
// running sum R of the imbalances of the cells up to it, which balances every
// cell that has a cell above (the bed face carries nothing of it; what is
// left of the column's imbalance stays with its top cell).
void fromTheBedByBalance(int bed) {
    double running = 0.0;
    walk(bed, Ccellt, [&](int c) {
        running += Csource[c];
        const int f = Csurft[c];
        if (isCell(Ccellt[c]) && isFace(f)) Fflux[f] = running;
        setVerticalVelocity(c, 5e-4, 0.0);
    });
}

}  // namespace

void computeVerticalVelocity() {
    const int mode = F69_4;
    if (mode < 1 || mode > 5 || !Fflux) return;
    const int first = clampFirst(FirstCell), last = clampLast(LastCell);
    const bool downward = mode == 1 || mode == 3 || mode == 4;
    for (int c = first; c <= last; ++c) {
        const int t = Ccellt[c], b = Ccellb[c];
        if (downward) {
            if (t == 0 && b > 0) fromTheTop(c, mode);
        } else if (b == 0 && t > 0) {
            if (mode == 2)
                fromTheBedByVelocity(c);
            else
                fromTheBedByBalance(c);
        }
    }
}

// --- Pressure limiter ------------------------------------------------------------------

namespace {

// What a cell's pressure lacks to be the pressure below its column's own
// surface, which the limits of modes 1 and 2 are set in. Only where the
// surface condition of the weight holds the pressure at zero at the surface
// is it that already. Elsewhere the pressure carries a datum of the whole
// grid (the last cell's, or a mean of the top cells where it holds the
// weight), and a column whose surface the flow has not yet moved stands far
// from it: on the example channel the inlet column held about 8.6e5 Pa after
// the first outer iteration (4.6e5 Pa with the weight) against caps of 849 to
// 16,136 Pa, every cell was cut and the run diverged in its fourth. There the
// top cell gives the column its surface: its pressure is taken as the
// hydrostatic one at its centre, and a pressure without the weight gains the
// hydrostatic increase from there to each cell's centre.
class ColumnDatum {
public:
    explicit ColumnDatum(int c0) {
        if (surfaceConditionOfWeight()) return;
        std::vector<int> cells;
        walk(c0, Ccellt, [&](int c) { cells.push_back(c); });
        if (cells.empty()) return;
        const int top = cells.back();
        const bool weight = pressureHoldsWeight();
        const double surface = Pres[top] - (weight ? 9810.0 * Ckdist[top] : 0.0);
        offset_.resize(cells.size());
        double below = 0.0;  // depth of the cell's top below the surface
        for (std::size_t k = cells.size(); k-- > 0;) {
            const int c = cells[k];
            offset_[k] = (weight ? 0.0 : 9810.0 * (below + Ckdist[c])) - surface;
            below += 2.0 * Ckdist[c];
        }
    }
    // The pressure below the column's surface of cell c, the k-th from the
    // bottom.
    double below(int k, int c) const { return Pres[c] + offset(k); }
    // The cell's own pressure for a pressure p below the column's surface.
    double own(int k, double p) const { return p - offset(k); }

private:
    double offset(int k) const { return k >= 0 && static_cast<std::size_t>(k) < offset_.size() ? offset_[k] : 0.0; }
    std::vector<double> offset_;  // empty where the pressure is zero at the surface
};

void scaleToBlendedPressure(int c0) {
    const ColumnFlow col = columnFlow(c0);
    const double speed = col.speedSum, halfHeights = col.halfHeights;
    const int n = col.cells;
    const ColumnDatum datum(c0);
    const double bed = datum.below(0, c0);
    // A column without height has no hydrostatic pressure to blend with, and
    // a bed pressure that is not above 0 has nothing to limit (a factor from
    // it could change the sign of the column's pressure).
    if (!(halfHeights > 0.0) || !(bed > 0.0)) return;
    const double e = std::clamp(3.0 * (speed / n) / std::sqrt(2.0 * halfHeights * 9.81), 0.0, 1.0);
    const double hydrostatic = 2.0 * halfHeights * 9810.0;
    const double factor = std::min(1.0, (bed * e + hydrostatic * (1.0 - e)) / bed);
    if (factor == 1.0) return;
    int k = 0;
    walk(c0, Ccellt, [&](int c) {
        Pres[c] = datum.own(k, factor * datum.below(k, c));
        ++k;
    });
}

// The top cell of the column from c0 and its number of cells.
int topOf(int c0, int& cells) {
    int top = c0;
    cells = 0;
    walk(c0, Ccellt, [&](int c) {
        top = c;
        ++cells;
    });
    return top;
}

void limitToTwiceHydrostatic(int c0) {
    int cells = 0;
    int c = topOf(c0, cells);
    const ColumnDatum datum(c0);
    double depth = 0.0;  // of the cell's top below the surface
    for (int k = 0; k < cells && isCell(c); ++k, c = Ccellb[c]) {
        Pres[c] = std::min(Pres[c], datum.own(cells - 1 - k, 2.0 * 9810.0 * (depth + Ckdist[c])));
        depth += 2.0 * Ckdist[c];
    }
}

void limitIncrease(int c0) {
    int cells = 0;
    const int top = topOf(c0, cells);
    int c = Ccellb[top];
    for (int k = 1; k < cells && isCell(c); ++k, c = Ccellb[c]) {
        const int above = Ccellt[c];
        if (isCell(above)) Pres[c] = std::min(Pres[c], 39240.0 * Ckdist[c] + Pres[above]);
    }
}

}  // namespace

void limitColumnPressure() {
    const int mode = F426;
    if (mode < 1 || mode > 3 || NoBlocks < 1 || !Bcell) return;
    const int from = std::max(Blocks[1].firstbedcell, 1), to = std::min(Blocks[1].lastbedcell, NoBedCells);
    for (int b = from; b <= to; ++b) {
        const int c0 = bottomOf(b);
        if (c0 == 0) continue;
        switch (mode) {
            case 1: scaleToBlendedPressure(c0); break;
            case 2: limitToTwiceHydrostatic(c0); break;
            case 3: limitIncrease(c0); break;
            default: break;
        }
    }
}

// --- The boundary and source terms of a momentum equation --------------------------

namespace {

// The buoyancy of the temperature field (scalar 0) on the W equation,
// measured against water at the F 75 temperature.
void addTemperatureBuoyancy(int first, int last) {
    if (!Ccomp || !Ccomp[0]) return;
    const double reference = relativeDensity(F75);
    for (int c = first; c <= last; ++c) Csource[c] += 1000.0 * Cvol[c] * (reference - relativeDensity(Ccomp[0][c]));
}

// The slide drag of a soil block changes F 114 for the pressure gradients
// and adds to cells of the whole block: such a run keeps the cell terms on
// one thread.
bool slideDragRun() { return F236 != 0 && SlideSubgrid != 0; }

// The wall terms and pressure gradients: each cell adds to its own Cap and
// Csource only, so chunks of the range may run at once.
void addMomentumCellTerms(int first, int last) {
    wallLaws(first, last);
    pressureGradients(first, last);
}

// The cell range of the sources; empty without cells.
int sourceFirst() { return clampFirst(FirstCell); }
int sourceLast() { return clampLast(LastCell); }
bool velocityEquation() { return Equation >= EquationU && Equation <= EquationW; }

// --- The steps of the source list, each with its switch ---

bool always() { return true; }
bool vegetationOn() { return F115 > 0; }
bool bedformOn() { return F498 == 1; }
bool stampOn() { return SlideSubgrid == 0; }
bool gravityOn() { return F181 > 0 || F135 > 0; }
bool listedOn() { return NoListedCells > 0; }
bool windOn() { return F52 > 1e-10 && Equation != EquationW; }
bool densityOn() { return F67 == 1 && F75set == 0; }
bool temperatureOn() { return F75set != 0 && Equation == EquationW; }
bool coriolisOn() { return F51set != 0; }
bool buoyancyOn() { return F18 > 0.001 && Equation == EquationW; }
bool deferredOn() { return Equation >= 1 && Equation < EquationSlots && K6[Equation] > 9; }
bool deadEndOn() { return F96 == 1 && Cdeadend != nullptr; }
bool wedgeOn() { return F235 == 11 && Ctrekant != nullptr; }
bool narrowBedOn() { return F291_2 >= 1 && F291_2 <= 3; }
bool faceDragOn() { return F341 > 0; }
bool dragZonesOn() { return NoG22Records > 0; }

void runStamp() { stampWaterSolveTime(5); }
void runGravity() { addGravitySource(Equation, sourceFirst(), sourceLast()); }
void runWind() { addWindStress(Equation); }
void runTemperature() { addTemperatureBuoyancy(sourceFirst(), sourceLast()); }
void runDeferred() { addDeferredCorrection(FirstSurface, LastSurface); }
// Dead-end cells hold their velocity near zero: a large central coefficient
// without a matching source.
void runDeadEnd() {
    for (int c = sourceFirst(); c <= sourceLast(); ++c)
        if (Cdeadend[c] == 1) Cap[c] += 1000.0 * Cvol[c];
}
void runWedge() { dampWedgeCells(sourceFirst(), sourceLast()); }
void runNarrowBed() { dampNarrowedBedCells(sourceFirst(), sourceLast()); }

std::vector<EquationSourceStep> makeSourceSteps() {
    return {
        {"setDischargeBoundary", always, setDischargeBoundary, false},
        {"updateVegetation", vegetationOn, updateVegetation, false},
        {"addBedformFriction", bedformOn, addBedformFriction, false},
        {"PhaseTimes 5", stampOn, runStamp, true},
        {"addGravitySource", gravityOn, runGravity, false},
        {"updateListedBoundaryCells", listedOn, updateListedBoundaryCells, false},
        {"addWindStress", windOn, runWind, false},
        {"densityPressure", densityOn, densityPressure, false},
        {"temperature buoyancy", temperatureOn, runTemperature, false},
        {"addCoriolis", coriolisOn, addCoriolis, false},
        {"buoyancySource", buoyancyOn, buoyancySource, false},
        {"addDeferredCorrection", deferredOn, runDeferred, false},
        {"dead-end cells", deadEndOn, runDeadEnd, false},
        {"wedge cells", wedgeOn, runWedge, true},
        {"narrowed bed cells", narrowBedOn, runNarrowBed, true},
        {"addFaceDrag", faceDragOn, addFaceDrag, false},
        {"addDragZones", dragZonesOn, addDragZones, false},
    };
}

// The list from the discharge groups on. The main flow driver damps the
// special cells in its finishing and takes no time stamp here.
void runSourceSteps(bool momentumStep) {
    if (sourceFirst() > sourceLast()) return;
    for (const EquationSourceStep& step : equationSourceSteps()) {
        if (step.momentumStepOnly && !momentumStep) continue;
        if (step.applies()) step.run();
    }
}

// The main flow driver's sources after the cell terms: the roughness-height
// sink, then the list.
void addMainDriverRangeTerms() {
    if (F189 == 1) addRoughnessHeightSink(sourceFirst(), sourceLast());
    runSourceSteps(false);
}

void addMomentumSources() {
    const int first = sourceFirst(), last = sourceLast();
    if (first > last) return;
    if (!slideDragRun()) {
        addMomentumCellTerms(first, last);
    } else {
        wallLaws(first, last);
        slideBlockDrag();
        const int keep = F114;
        F114 = 6;
        pressureGradients(first, last);
        F114 = keep;
    }
    addMainDriverRangeTerms();
}

}  // namespace

std::vector<EquationSourceStep>& equationSourceSteps() {
    static std::vector<EquationSourceStep> steps = makeSourceSteps();
    return steps;
}

void addEquationSources() {
    if (velocityEquation()) runSourceSteps(true);
}

void addPressureFreeSources(int e) {
    const int first = clampFirst(FirstCell), last = clampLast(LastCell);
    if (first > last) return;
    wallLaws(first, last);
    setDischargeBoundary();
    if (F115 > 0) updateVegetation();
    if (F498 == 1) addBedformFriction();
    if (F181 > 0) addGravitySource(e, first, last);
    if (NoListedCells > 0) updateListedBoundaryCells();
    if (F52 > 1e-10 && e != EquationW) addWindStress(e);
    if (F67 == 1 && F75set == 0) densityPressure();
    if (F75set != 0 && e == EquationW) addTemperatureBuoyancy(first, last);
    if (F51set != 0) addCoriolis();
}

bool momentumSourcesHaveChunks() { return velocityEquation() && !slideDragRun(); }

void momentumCellTermsOfRange(int from, int to) {
    if (from <= to) {
        std::fill(Cap + from, Cap + to + 1, 0.0);
        std::fill(Csource + from, Csource + to + 1, 0.0);
    }
    const int a = std::max(from, sourceFirst()), z = std::min(to, sourceLast());
    if (a <= z) addMomentumCellTerms(a, z);
}

void momentumRangeTerms() {
    if (sourceFirst() <= sourceLast()) addMainDriverRangeTerms();
}

void clearAndAddEquationSources(int chunks) {
    if (chunks <= 0 || !momentumSourcesHaveChunks()) {
        if (FirstCell <= LastCell) {
            std::fill(Cap + FirstCell, Cap + LastCell + 1, 0.0);
            std::fill(Csource + FirstCell, Csource + LastCell + 1, 0.0);
        }
        if (velocityEquation()) addMomentumSources();
        return;
    }
    // Found before the chunks: the chunks' wall terms only read them.
    keepWallCellList();
    forEachChunk(FirstCell, LastCell, chunks, [](int, int from, int to) { momentumCellTermsOfRange(from, to); });
    momentumRangeTerms();
}
