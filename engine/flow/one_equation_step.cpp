// The finishing of an assembled equation, serial and in chunks, and the step
// from assembly to solve.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/eddy_viscosity_adjustments.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_step.h"
#include "engine/flow/kernels/solve_timing.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/setup/region_errors.h"
#include "engine/solver/boundary_conditions.h"
#include "engine/solver/parallel/chunk_needs.h"
#include "engine/solver/parallel/chunk_progress.h"
#include "engine/solver/parallel/shared_steps.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/flow/source_terms.h"
#include "engine/flow/wall_boundary.h"
#include "engine/state/bed_arrays.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/structured_grid.h"

namespace {

bool transient() { return F17 > 1e-8; }
bool slideSolve() { return SlideSubgrid != 0; }
bool isMomentum() { return Equation >= EquationU && Equation <= EquationW; }
bool isCell(int c) { return c >= 1 && c <= NoCells; }

int schemeOf(int equation) { return equation >= 1 && equation < EquationSlots ? K6[equation] : 0; }
bool secondNeighbours() { return schemeOf(Equation) == 1 && Caee && Caww && Cann && Cass && Catt && Cabb; }
bool multiNeighbourLists() {
    return F137 > 0 && CmultiCountE && CmultiCountW && CmultiCountN && CmultiCountS && CmultiAnbE && CmultiAnbW &&
           CmultiAnbN && CmultiAnbS;
}
bool multiSecondNeighbours() {
    return schemeOf(Equation) == 1 && CmultiAnbbE && CmultiAnbbW && CmultiAnbbN && CmultiAnbbS;
}

// The entries of a side's list that its row holds (rows have znumber entries).
int listLength(int count) { return std::clamp(count, 0, znumber); }

double listSum(const double* row, int count) {
    double sum = 0.0;
    for (int k = 0; k < listLength(count); ++k) sum += row[k];
    return sum;
}

// --- Time terms ----------------------------------------------------------------

enum class TimeOrder { First, Second, Weighted };

TimeOrder timeOrder() {
    if (F61 >= 1e-8 || F208 < 0) return TimeOrder::Weighted;
    // With Cf_older the same array as Cf_old (k and epsilon) the backward
    // formula would shorten the time step; those equations stay first order.
    if (F208 > 0 && Cf_older && Cf_older != Cf_old) return TimeOrder::Second;
    return TimeOrder::First;
}

// sum of a_nb (f[nb] - f[c]) over the six neighbours.
double neighbourDifference(int c, const double* f) {
    const double fc = f[c];
    return Cae[c] * (f[Ccelle[c]] - fc) + Caw[c] * (f[Ccellw[c]] - fc) + Can[c] * (f[Ccelln[c]] - fc) +
           Cas[c] * (f[Ccells[c]] - fc) + Cat[c] * (f[Ccellt[c]] - fc) + Cab[c] * (f[Ccellb[c]] - fc);
}

void multiplyColumn(int i, int j, double factor) {
    if (i < 0 || i > G1 + 1 || j < 0 || j > G1_2 + 1) return;
    const double z0 = zval[i][j][0];
    if (!(z0 >= 1.0 && z0 < static_cast<double>(NoCells) + 1.0)) return;
    int c = static_cast<int>(z0);
    for (int steps = 0; steps < NoCells && isCell(c); ++steps, c = Ccellt[c]) Cap[c] *= factor;
}

// --- Central coefficient, relaxation, inverse --------------------------------------

void sumNeighbourCoefficients(int first, int last) {
    if (Equation == EquationU && F171 == 1 && CinvApNoNb)
        for (int c = first; c <= last; ++c) CinvApNoNb[c] = MomentumRelaxation / Cap[c];
    // The second neighbours' sum is added after the first neighbours', in
    // the same pass over the cells.
    if (secondNeighbours()) {
        for (int c = first; c <= last; ++c) {
            const double near = Cap[c] + (Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c]);
            Cap[c] = near + (Caee[c] + Caww[c] + Cann[c] + Cass[c] + Catt[c] + Cabb[c]);
        }
    } else {
        for (int c = first; c <= last; ++c) Cap[c] += Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
    }
    if (multiNeighbourLists()) {
        for (int c = first; c <= last; ++c)
            Cap[c] += listSum(CmultiAnbE[c], CmultiCountE[c]) + listSum(CmultiAnbW[c], CmultiCountW[c]) +
                      listSum(CmultiAnbN[c], CmultiCountN[c]) + listSum(CmultiAnbS[c], CmultiCountS[c]);
        if (multiSecondNeighbours())
            for (int c = first; c <= last; ++c)
                Cap[c] += listSum(CmultiAnbbE[c], CmultiCountE[c]) + listSum(CmultiAnbbW[c], CmultiCountW[c]) +
                          listSum(CmultiAnbbN[c], CmultiCountN[c]) + listSum(CmultiAnbbS[c], CmultiCountS[c]);
    }
}

const double* momentumVelocity() {
    switch (Equation) {
        case EquationU: return Cxvel;
        case EquationV: return Cyvel;
        case EquationW: return Czvel;
        default:
            // Met in a parallel region, the stop is kept for its end.
            stopEquationOrKeep("Error in the momentum relaxation: equation %d is not a velocity component (1, 2 or "
                               "3)\n",
                               Equation);
            return nullptr;
    }
}

// False (the stop kept for the end of the region this runs in) when the
// factor cannot relax: the cells are then left as they are.
bool checkFactor(double factor, const char* name) {
    if (factor > 0.0 && std::isfinite(factor)) return true;
    stopEquationOrKeep("Error: the relaxation factor of equation %d (%s) is %g; it must be above 0 (K 3 data set in "
                       "control)\n",
                       Equation, name, factor);
    return false;
}

void relax(int first, int last, const FinishingForm& form) {
    if (form.kind == FinishingKind::Momentum) {
        if (!checkFactor(MomentumRelaxation, "the momentum relaxation")) return;
        const double* f = momentumVelocity();
        if (!f) return;
        for (int c = first; c <= last; ++c) {
            Cap[c] *= RhieChowFactor;
            Csource[c] += (1.0 - MomentumRelaxation) * f[c] * Cap[c];
        }
        return;
    }
    const double alpha = form.relaxation;
    if (!checkFactor(alpha, "the transport relaxation")) return;
    const double* f = form.relaxationValues ? form.relaxationValues : Cf;
    for (int c = first; c <= last; ++c) {
        if (!form.relaxFixedCells && Cap[c] >= 1e20) continue;
        Cap[c] = Cap[c] / alpha;
        Csource[c] += (1.0 - alpha) * f[c] * Cap[c];
    }
}

// The coefficient by which a cell's velocity answers a correction of the
// pressure in the first outer iterations of a steady run that starts from
// rest. The correction is nearly the same over the height of a column, so
// the cells above and below move with the cell and the exchange with them
// (Cat, Cab) does not hold it back. Counted in, as 1 / Cap counts it, that
// exchange grows with the square of the level count under the start's eddy
// viscosity: 30 and 40 levels of the channel example (cells 150 and 200
// times wider than high) put some 80 kPa/m along the channel after the
// first outer iteration and diverged at the third. Without it they start
// and then go on with 1 / Cap, to which the recommended relaxations are
// tuned (with the exchange left out for the whole run the recipe of
// docs/flow.md had not converged on the example after 3,000 outer
// iterations; with 1 / Cap it converges at 1,500). Cells at most 125 times
// wider than high (ten levels on 5 m columns are 50) keep 1 / Cap
// throughout. The share of the relaxation stays: at least 1 - relaxation
// (and a twentieth) of Cap.
//
// A cell beside a thin one across a side face takes the column's answer as
// well. The columns on a bar's ramp and flanks share a shallower depth
// among the same levels: on 20 levels of the channel example the
// mid-channel bar's ramp holds cells of 2.4 cm beside 4.8 cm, with the
// exchange above and below nine tenths of Cap in both at the start. The
// thin cells alone answered the first correction ten times as strongly as
// the cells across their faces; the ramp's cells reached 14 m/s and the run
// diverged at the second outer iteration, the sloping side bar at the
// fifth. Taken by neither side the trapezoid's banks diverged at the third,
// and by every cell of the grid the sloping side bar at the 18th (with
// F 409 2); with the thin cells' neighbours all of them converge.
constexpr int RestStartIterations = 10;
constexpr double ThinHalfHeightRatio = 0.004;  // half height over the square root of the bottom face
bool startedFromRest = false;

bool restStartNow() { return startedFromRest && !transient() && Iter <= RestStartIterations; }

bool thinCell(int c) {
    if (c < 1 || c > NoCells) return false;
    const int f = Csurfb[c];
    if (f < 1 || f > NoSurfaces) return false;
    return Ckdist[c] / std::sqrt(std::fabs(FvecZ[f]) + 1e-30) < ThinHalfHeightRatio;
}

bool takesColumnAnswer(int c) {
    if (thinCell(c)) return true;
    for (const int* side : {Ccellw, Ccells, Ccelle, Ccelln})
        if (side && thinCell(side[c])) return true;
    return false;
}

double pressureAnswerCoefficient(int c, double floorShare) {
    if (!Csurfb || !Ckdist || !FvecZ || !takesColumnAnswer(c)) return Cap[c];
    return std::max(Cap[c] - Cat[c] - Cab[c], floorShare * Cap[c]);
}

// CinvAp = 1 / Cap of U (or the coefficient above); the first cell whose Cap
// is outside 1e-30..1e20 or not a number (0 when none), where the pass stops.
int invertMomentumCap(int first, int last) {
    const bool start = restStartNow();
    const double floorShare = std::max(1.0 - MomentumRelaxation, 0.05);
    for (int c = first; c <= last; ++c) {
        if (!(Cap[c] >= 1e-30 && Cap[c] <= 1e20)) return c;
        CinvAp[c] = 1.0 / (start ? pressureAnswerCoefficient(c, floorShare) : Cap[c]);
    }
    return 0;
}

// The mean CinvAp over every thin bed column (half height of its bottom cell
// below 0.01 of the square root of its bottom face's horizontal area) that
// starts in the range. The face fluxes read the mean; the pressure correction
// and the velocity correction keep each cell's own 1 / Cap (CinvApOwn): a
// correction of a cell's velocity by any other coefficient than that of its
// own momentum equation overshoots or lags what the next momentum solve
// gives, and on the example channel (every column thin) the flow diverged
// after 56 outer iterations, also with the smaller of the mean and the own
// value (19 iterations).
void averageColumnInvAp(int first, int last) {
    if (!FvecZ) return;
    if (CinvApOwn)
        for (int c = first; c <= last; ++c) CinvApOwn[c] = CinvAp[c];
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] != 0) continue;
        const double ratio = Ckdist[c] / std::sqrt(FvecZ[Csurfb[c]]);
        if (!(ratio < 0.01)) continue;
        double sum = 0.0;
        int count = 0;
        for (int k = c; isCell(k) && count < NoCells; k = Ccellt[k]) {
            sum += CinvAp[k];
            ++count;
        }
        const double mean = sum / count;
        for (int k = c, n = 0; isCell(k) && n < count; k = Ccellt[k], ++n) CinvAp[k] = mean;
    }
}

bool columnAveraging(const FinishingForm& form) {
    return form.kind == FinishingKind::Momentum && Equation == EquationU && F327 == 1;
}
bool cornerCells(const FinishingForm& form) { return form.kind == FinishingKind::Momentum && F382 > 0; }

// --- Extra damping of the momentum equations in cells of special shape ---------

// The ratio of the bed-column area to the cell's bottom face (above 1 where
// the column narrows at the bed); 0 when the cell has no bed column.
double bedAreaRatio(int c) {
    if (!Barea || !Cbedcell || !FvecZ) return 0.0;
    const int b = Cbedcell[c], f = Csurfb[c];
    if (b < 1 || b > NoBedCells || f < 1 || f > NoSurfaces) return 0.0;
    return Barea[b] / (std::fabs(FvecZ[f]) + 1e-20);
}

// Cap doubled with half the old value added to the source: the cell moves
// only half of the way to its new value.
void doubleCentralCoefficient(int c) {
    Cap[c] *= 2.0;
    Csource[c] += 0.5 * Cf[c] * Cap[c];
}

}  // namespace

void setStartedFromRest(bool fromRest) { startedFromRest = fromRest; }

bool steadyRunFromRest() { return startedFromRest && !transient(); }

bool specialCellDamping() { return (F235 == 11 && Ctrekant) || (F291_2 >= 1 && F291_2 <= 3); }

// The wedge cells of F 235 = 11 and the narrowed bed cells of F 291 value 2.
void dampWedgeCells(int first, int last) {
    if (F235 == 11 && Ctrekant)
        for (int c = first; c <= last; ++c)
            if (Ctrekant[c] > 0) doubleCentralCoefficient(c);
}

void dampNarrowedBedCells(int first, int last) {
    if (F291_2 < 1 || F291_2 > 3) return;
    for (int c = first; c <= last; ++c) {
        if (!(bedAreaRatio(c) > 1.1)) continue;
        if (F291_2 == 1 && (Ccellb[c] != 0 || Ccellt[c] != 0)) continue;
        doubleCentralCoefficient(c);
        if (F291_2 == 3)
            for (int nb : {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]})
                if (isCell(nb)) doubleCentralCoefficient(nb);
    }
}

void dampSpecialCells(int first, int last) {
    dampWedgeCells(first, last);
    dampNarrowedBedCells(first, last);
}

namespace {

// --- Pressure correction ---------------------------------------------------------

// Calls apply(from, to) for each part of first..last that the surface
// condition of the pressure correction covers, in the order of the serial
// finishing.
template <class Apply>
void forTopCellRanges(int first, int last, bool second, Apply&& apply) {
    if (!second) {
        if (F36 >= 13 && F36 <= 19) apply(first, last);
        return;
    }
    if (surfaceConditionOfWeight()) apply(first, last);
    // During a slide sub-grid solve the top cells of an appended soil block
    // get the condition as well.
    if (SlideSubgrid == 1 && NoBlocks >= 1 && NoBlocks <= MaxBlocks && Blocks[NoBlocks].soilBlock > 0 &&
        LastCell > Blocks[NoBlocks].cellstart) {
        const int from = std::max(first, Blocks[NoBlocks].cellstart);
        const int to = std::min(last, Blocks[NoBlocks].cellend);
        if (from <= to) apply(from, to);
    }
}

// The central coefficients of the pressure correction and its surface
// condition. A chunk (`chunk` true) sets only its own cells; the part of the
// condition that writes the cells below the top cells is left to
// finishPressureColumns, once after every chunk.
void finishPressureCells(int first, int last, const FinishingForm& form, bool chunk) {
    const bool second = form.secondPressureForm;
    for (int c = first; c <= last; ++c) {
        if (second && F555 == 1) {
            if (Cae[c] < 1e-15) Caw[c] *= 2.0;
            if (Caw[c] < 1e-15) Cae[c] *= 2.0;
            if (Cab[c] < 1e-15) Cat[c] *= 2.0;
            if (Cat[c] < 1e-15) Cab[c] *= 2.0;
        }
        if (second && F373 == 1) {
            const double sum = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
            Cap[c] = sum < 1e-30 ? 1.0 : std::max(sum + sideFloor(c, sum), 1e-10);
        } else {
            const double sum = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
            Cap[c] = sum < 1e-30 ? 1.0 : std::max(sum, 1e-10);
        }
    }
    if (chunk)
        forTopCellRanges(first, last, second, setTopCellCoefficients);
    else
        forTopCellRanges(first, last, second, setTopCellCondition);
}

void finishPressureColumns(int first, int last, const FinishingForm& form) {
    forTopCellRanges(first, last, form.secondPressureForm, setTopCellColumns);
}

void zeroSolved(int first, int last) {
    for (int c = first; c <= last; ++c) Cf[c] = 0.0;
}

// Only the momentum form can take its time term after the relaxation.
bool timeTermLast(const FinishingForm& form) {
    return form.kind == FinishingKind::Momentum && form.timeTermAfterRelaxation;
}
bool timeFirst(const FinishingForm& form) { return transient() && !timeTermLast(form); }
bool dampsInFinishing(const FinishingForm& form) {
    return form.kind == FinishingKind::Momentum && form.specialCellsInFinishing && specialCellDamping();
}
bool couplesInFinishing(const FinishingForm& form) {
    return form.kind == FinishingKind::Momentum && form.nestedCouplingInFinishing && F261 >= 11 && F261 <= 19;
}
bool timeAfter(const FinishingForm& form) { return transient() && timeTermLast(form); }

// sum of the chunk sums in chunk order, net of the group discharges for the
// pressure correction with the per-cell arrays (as the serial measurement
// takes it), scaled.
double regionResidual(const FinishingRegion& region) {
    double sum = 0.0;
    for (double s : region.chunkResidual) sum += s;
    if (Equation == EquationPressure && F153 == 1) sum -= NetGroupDischarge;
    return scaleResidual(sum, ResidualCaller::Chunked);
}

}  // namespace

// --- Time terms ------------------------------------------------------------------

void addTransientCells(int first, int last) {
    if (!transient() || first > last) return;
    const bool physical = !(F482 == 1 && !slideSolve());
    const bool pseudo = ((F292 == 1 || F292 == 5) && !(F482 == 2 && !slideSolve())) || (F292 == 6 && slideSolve());
    const bool momentum = isMomentum();
    if ((physical || (momentum && F235 == 1)) && !Cf_old) {
        // Met in a parallel region, the stop is kept for its end.
        stopEquationOrKeep("Error: equation %d has a time term but no values of the previous time step\n", Equation);
        return;
    }
    const TimeOrder order = timeOrder();
    const double weight = F61 < 1.0 ? F61 / (1.0 - F61) : 0.0;
    const double* fOld = Cf_old;
    const double* fOlder = Cf_older;
    const double dt = F17;
    const bool pseudoTermsUsed = pseudo || (momentum && F235 != 1 && F235 != 5 && F292 >= 2 && F292 <= 4);
    const double pseudoStep = F292_2;

    for (int c = first; c <= last; ++c) {
        const double a0 = 1000.0 * Cvol[c] / dt;
        const double a1 = pseudoTermsUsed ? 1000.0 * Cvol[c] / pseudoStep : 0.0;
        auto addPseudo = [&] {
            Cap[c] += a1;
            Csource[c] += a1 * Cf[c];
        };
        if (physical) {
            switch (order) {
                case TimeOrder::First:
                    Cap[c] += a0;
                    Csource[c] += a0 * fOld[c];
                    break;
                case TimeOrder::Second:
                    Cap[c] += 1.5 * a0;
                    Csource[c] += a0 * (2.0 * fOld[c] - 0.5 * fOlder[c]);
                    break;
                case TimeOrder::Weighted:
                    Cap[c] += a0;
                    Csource[c] += a0 * fOld[c] + weight * neighbourDifference(c, fOld);
                    break;
            }
        }
        if (pseudo) addPseudo();
        if (!momentum) continue;
        const bool wedge = Ctrekant[c] != 0;
        if (F235 == 1) {
            if (wedge) {
                Cap[c] += a0;
                Csource[c] += a0 * fOld[c];
            }
        } else if (F235 == 5) {
            if (wedge) Csource[c] = 0.0;
        } else if ((F292 == 2 && wedge) || (F292 == 3 && Iter > 2) || (F292 == 4 && slideSolve())) {
            addPseudo();
        }
    }
}

bool sideWallFactorsApply() {
    return transient() && ((F415 == 1 && isMomentum()) || (F415 == 2 && Equation == EquationK));
}

void applySideWallFactors() {
    if (!sideWallFactorsApply() || NoBlocks < 1 || !zval) return;
    const GridBlock& block = Blocks[1];
    for (int i = block.ifirst; i <= block.ilast; ++i) {
        multiplyColumn(i, block.jfirst, 4.0);
        multiplyColumn(i, block.jlast, 4.0);
        multiplyColumn(i, block.jfirst + 1, 2.0);
        multiplyColumn(i, block.jlast - 1, 2.0);
    }
}

void addNeighbourSums(int first, int last) { sumNeighbourCoefficients(first, last); }

void addTransientTerm(int first, int last) {
    if (!transient()) return;
    addTransientCells(first, last);
    applySideWallFactors();
}

// The strengthened coefficient damps the corner cell's changes; the source
// gains the same coefficient times the present velocity, so a converged flow
// keeps its momentum balance. Without it the added coefficient was a sink:
// the channel's inlet corner columns stood at a tenth of their speed, with
// the cells beside them 30 % too fast.
void treatCornerCells(int first, int last) {
    const double* u = Equation >= EquationU && Equation <= EquationW ? momentumVelocity() : nullptr;
    for (int c = first; c <= last; ++c) {
        const int side[4] = {Ccelle[c], Ccellw[c], Ccells[c], Ccelln[c]};
        int count = 0;
        for (int nb : side) count += nb > 0 ? 1 : 0;
        if (count > 2) continue;
        const double before = Cap[c];
        for (int nb : side)
            if (nb > 0) Cap[c] = std::max(Cap[c], Cap[nb] * Ckdist[c] / Ckdist[nb]);
        if (u) Csource[c] += (Cap[c] - before) * u[c];
    }
}

// A cell whose momentum coefficient per volume is far below its side
// neighbours' (a cell of a few centimetres on a bank, held only by its bed,
// beside deep columns held by their vertical mixing) takes a pressure
// correction sized for the deep columns as a velocity tens of times theirs.
// Its central coefficient is raised to a share of the neighbours' per volume,
// with the same coefficient times its present velocity added to the source, so
// a converged flow keeps its balance. The neighbours are read as they stood
// before any cell was raised: the result does not depend on the cell order.
void steadyThinCells(int first, int last) {
    constexpr double share = 0.25, thinner = 1.5;
    if (!Cvol || first > last) return;
    const double* u = momentumVelocity();
    if (!u) return;
    std::vector<double> perVolume(static_cast<std::size_t>(last - first + 1));
    // A held cell (a central coefficient of 1e15 or more fixes its value) is
    // no neighbour to measure by.
    for (int c = first; c <= last; ++c)
        perVolume[c - first] = Cvol[c] > 0.0 && Cap[c] < 1e15 ? Cap[c] / Cvol[c] : 0.0;
    for (int c = first; c <= last; ++c) {
        double need = 0.0;
        for (int nb : {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]})
            if (nb >= first && nb <= last && Cvol[nb] >= thinner * Cvol[c])
                need = std::max(need, perVolume[nb - first]);
        need *= share * Cvol[c];
        // A coefficient that is not positive is left for the range check to
        // report as it stands.
        if (!(Cap[c] > 0.0) || !(need > Cap[c])) continue;
        Csource[c] += (need - Cap[c]) * u[c];
        Cap[c] = need;
    }
}

// A cell alone in its column (a film of a few centimetres over a bar's
// crest) is held by its bed friction, which follows the square root of its k,
// and by the pressure of its side neighbours, whose continuity its own fluxes
// settle; no cell above or below ties its pressure. On the mid-channel bar
// of the example channel on 2.5 m columns with F 409 2 0.001 the films
// swung between two states in every outer iteration for good: across the
// crest 0.65 and 1.04 m/s, the pressure 20 Pa below and above the
// neighbours' in a chequered pattern, k 0.042 and 0.052 (the residual of
// epsilon stayed at 73); the momentum relaxed by 0.7 instead of 0.9
// converged it. Counting such a cell's central coefficient once more, with
// its present velocity times it in the source, halves its relaxation; a
// converged flow keeps its balance. It is counted after the pressure
// correction's 1 / a_P is taken: halved with it, the films took the
// corrections twice as strongly, and a trapezoid with a refined block and
// the sloping side bar on 20 levels diverged within 150 outer iterations.
// Only films beside a column of more cells (a one-level grid is no film).
// Steady runs only: a run with a time step is held by its time terms.
namespace {
bool inTallerColumn(int c) { return c >= 1 && c <= NoCells && (Ccellt[c] > 0 || Ccellb[c] > 0); }

void dampFilmMomentum(int first, int last) {
    if (transient() || !Ccellt || !Ccellb || first > last) return;
    const double* u = momentumVelocity();
    if (!u) return;
    for (int c = first; c <= last; ++c) {
        if (Ccellt[c] > 0 || Ccellb[c] > 0) continue;
        if (!inTallerColumn(Ccelle[c]) && !inTallerColumn(Ccellw[c]) && !inTallerColumn(Ccelln[c]) &&
            !inTallerColumn(Ccells[c]))
            continue;
        if (!(Cap[c] > 0.0) || Cap[c] >= 1e15) continue;
        Csource[c] += Cap[c] * u[c];
        Cap[c] *= 2.0;
    }
}
}  // namespace

// --- Finishing ----------------------------------------------------------------

void finishEquationSerial(const FinishingForm& form) {
    const int first = FirstCell, last = LastCell;
    // The momentum finishing takes its steps in separate passes over the
    // cells: one pass per cell for the sums, the relaxation, 1/a_P and the
    // residual read the coefficients once, but ran more instructions and
    // measured slower on the channel benchmark on one thread.
    if (form.kind == FinishingKind::PressureCorrection) {
        finishPressureCells(first, last, form, false);
        setMaxResidual(Equation, 0.0);
        computeResidual(first, last);
        zeroSolved(first, last);
        return;
    }
    if (timeFirst(form)) addTransientTerm(first, last);
    sumNeighbourCoefficients(first, last);
    if (cornerCells(form)) treatCornerCells(first, last);
    relax(first, last, form);
    if (form.kind == FinishingKind::Momentum) steadyThinCells(first, last);
    if (dampsInFinishing(form)) dampSpecialCells(first, last);
    if (timeAfter(form)) addTransientTerm(first, last);
    if (couplesInFinishing(form)) coupleNestedBlocks();
    if (form.kind == FinishingKind::Momentum && Equation == EquationU) {
        if (const int bad = invertMomentumCap(first, last)) reportCapError(bad);
        if (columnAveraging(form)) averageColumnInvAp(first, last);
    }
    if (form.kind == FinishingKind::Momentum) dampFilmMomentum(first, last);
    setMaxResidual(Equation, 0.0);
    computeResidual(first, last);
}

namespace {
// Whether a finishing in `region` may end without its barrier because the
// sweeps of `solve` follow it in the same region over the same chunks (see
// FinishingRegion::sweepsFollow). The pressure correction clears its solved
// values in the finishing, which the sweeps' first pass reads across the
// seams: it keeps the barrier.
bool leavesSumToSweeps(const FinishingForm& form, const FinishingRegion& region, const TeamSolve& solve) {
    return form.kind != FinishingKind::PressureCorrection &&
           solve.sweepsChunksOf(FirstCell, static_cast<int>(region.chunkResidual.size()), region.chunkLength);
}
}  // namespace

void finishChunks(const FinishingForm& form, FinishingRegion& region, int chunkLength) {
    const int chunks = static_cast<int>(region.chunkResidual.size());
    const int first = FirstCell, last = LastCell;
    auto eachChunk = [&](auto&& step) { eachOfMyChunks(first, last, chunks, chunkLength, step); };

    if (form.kind == FinishingKind::PressureCorrection) {
        eachChunk([&](int, int from, int to) { finishPressureCells(from, to, form, true); });
        // The surface condition may add into the cells below the top cells,
        // which can lie in another chunk: once, after every chunk.
        if (topCellConditionReachesBelow()) {
#pragma omp barrier
#pragma omp single
            finishPressureColumns(first, last, form);
        }
        eachChunk([&](int k, int from, int to) { region.chunkResidual[k] = residualSumOfRange(from, to); });
        // A residual reads the solved variable of the neighbours, which may
        // lie in another chunk: no chunk clears it before every residual.
#pragma omp barrier
        eachChunk([](int, int from, int to) { zeroSolved(from, to); });
    } else {
        const bool walls = sideWallFactorsApply();
        if (timeFirst(form)) {
            eachChunk([](int, int from, int to) { addTransientCells(from, to); });
            if (walls) {
#pragma omp barrier
#pragma omp single
                applySideWallFactors();
            }
        }
        eachChunk([](int, int from, int to) { sumNeighbourCoefficients(from, to); });
        // A corner cell reads its neighbours' Cap, which other chunks write:
        // it waits for all of them and runs in cell order, as on one thread.
        if (cornerCells(form)) {
#pragma omp barrier
#pragma omp single
            treatCornerCells(first, last);
        }
        const bool after = timeAfter(form);
        // The damping of special cells may double the coefficients of a
        // neighbour in another chunk: once, in cell order, after every chunk
        // has relaxed its cells.
        const bool damp = dampsInFinishing(form);
        // The thin cells of the momentum equations read their neighbours'
        // relaxed Cap, which other chunks write: once, after every chunk, in
        // the order of the serial finishing (before the time term).
        const bool thin = form.kind == FinishingKind::Momentum;
        eachChunk([&](int, int from, int to) {
            relax(from, to, form);
            if (after && !damp && !thin) addTransientCells(from, to);
        });
        if (thin || damp) {
#pragma omp barrier
#pragma omp single
            {
                if (thin) steadyThinCells(first, last);
                if (damp) dampSpecialCells(first, last);
            }
            if (after) eachChunk([](int, int from, int to) { addTransientCells(from, to); });
        }
        if (after && walls) {
#pragma omp barrier
#pragma omp single
            applySideWallFactors();
        }
        // The coupling of nested blocks reads and writes cells of both blocks,
        // which may lie in other chunks: once, after every chunk's time term.
        if (couplesInFinishing(form)) {
#pragma omp barrier
#pragma omp single
            coupleNestedBlocks();
        }
        if (form.kind == FinishingKind::Momentum && Equation == EquationU) {
            eachChunk([&](int k, int from, int to) { region.chunkBadCell[k] = invertMomentumCap(from, to); });
#pragma omp barrier
            // Every thread sees the same chunk results after the barrier and
            // takes the same way; with no bad cell and no column averaging
            // there is nothing for one thread to do and no one waits for it.
            const bool anyBad = std::any_of(region.chunkBadCell.begin(), region.chunkBadCell.end(),
                                            [](int bad) { return bad != 0; });
            // A bad coefficient is reported once the region has ended
            // (reportBadCapCell), where the report can end a window's
            // computation alone: an exception cannot leave the region. Until
            // then the region computes with it, numbers only.
            if (anyBad && !inTeamRegion()) reportBadCapCell(region);
            if (columnAveraging(form)) {
#pragma omp single
                averageColumnInvAp(first, last);
            }
        }
        // Each thread damps the films of its own chunks, whose 1 / a_P it
        // has just taken; a cell writes its own coefficients only.
        if (thin) eachChunk([](int, int from, int to) { dampFilmMomentum(from, to); });
        eachChunk([&](int k, int from, int to) { region.chunkResidual[k] = residualSumOfRange(from, to); });
        // The sweeps of the same chunks that follow in the region write a
        // solved value that another chunk's residual reads only once that
        // chunk has finished its residual: the barrier form after a forward
        // pass into the second buffer and a barrier, the seam-paced form
        // once the neighbouring chunk has published its start values
        // (SeamPacing::prepare). Each thread sweeps the cells it finished.
        // The caller sums after the region.
        if (region.sweepsFollow) return;
    }
    // Every residual has read the solved values before any thread goes on
    // (the sweeps after it change them). The sum is read after the region,
    // so the other threads need not wait for it.
#pragma omp barrier
#pragma omp single nowait
    region.residualSum = regionResidual(region);
}

void sumFinishingResidual(FinishingRegion& region) { region.residualSum = regionResidual(region); }

void solveMomentumEquationsOmp7(FinishingRegion& region) {
    finishChunks(momentumStepFinishing(), region, region.chunkLength);
}
void WaterSolveOmp7(FinishingRegion& region) { finishChunks(momentumFinishing(), region, OmpCellCount); }
void solveTransportEquationOmp3(FinishingRegion& region) {
    finishChunks(transportFinishing(region.relaxation), region, region.chunkLength);
}
void WaterSolveOmp13(FinishingRegion& region) {
    finishChunks(transportFinishing(RelaxKinen, Ckinen), region, OmpCellCount);
}
void WaterSolveOmp16(FinishingRegion& region) {
    finishChunks(transportFinishing(RelaxEpsilon, Cepsilon, false), region, OmpCellCount);
}
void solvePressureCorrectionOmp2(FinishingRegion& region) {
    finishChunks(pressureFinishing(false), region, region.chunkLength);
}
void WaterSolveOmp9(FinishingRegion& region) { finishChunks(pressureFinishing(true), region, OmpCellCount); }

void runFinishingRegion(void (*body)(FinishingRegion&), FinishingRegion& region) {
    const int threads = static_cast<int>(region.chunkResidual.size());
#pragma omp parallel num_threads(threads)
    body(region);
    reportBadCapCell(region);
}

void reportBadCapCell(const FinishingRegion& region) {
    // A stop the region kept came first (the values behind a bad Cap).
    raiseFatalKeptInRegion();
    for (int bad : region.chunkBadCell)
        if (bad != 0) reportCapError(bad);
}

void finishAndSolveInOneRegion(const FinishingForm& form, TeamSolve& solve, int stampBetween) {
    const int chunks = parallelChunks();
    FinishingRegion region(chunkLength(FirstCell, LastCell, chunks), form.relaxation);
    region.sweepsFollow = leavesSumToSweeps(form, region, solve);
#pragma omp parallel num_threads(chunks)
    {
        // The finishing ends with a barrier (its residual) unless the sweeps
        // of the same chunks follow: either way no thread reads a value that
        // another one is writing.
        finishChunks(form, region, region.chunkLength);
        if (stampBetween >= 0) {
#pragma omp master
            stampWaterSolveTime(stampBetween);
        }
        solve.sweep();
    }
    reportBadCapCell(region);
    if (region.sweepsFollow) sumFinishingResidual(region);
    setMaxResidual(Equation, region.residualSum);
}

void finishEquation(const FinishingForm& form, bool serial) {
    const int chunks = parallelChunks();
    if (chunks == 0 || serial) {
        finishEquationSerial(form);
        return;
    }
    FinishingRegion region(chunkLength(FirstCell, LastCell, chunks), form.relaxation);
#pragma omp parallel num_threads(chunks)
    finishChunks(form, region, region.chunkLength);
    reportBadCapCell(region);
    setMaxResidual(Equation, region.residualSum);
}

// --- The step from assembly to solve -------------------------------------------

namespace {

// The fixed-weight second-order assembly belongs to a group that starts with
// U on scheme code 1 and keeps that code: every equation up to this one uses
// code 1. An equation whose code breaks the run takes the main assembly (its
// own second-order mode for code 1).
bool fixedWeightSecondOrder(int equation) {
    if (equation < 1 || equation >= EquationSlots) return false;
    for (int e = 1; e <= equation; ++e)
        if (K6[e] != 1) return false;
    return true;
}

// Array by array: one loop storing into six arrays cell by cell read each
// array's address again after every store and cost eight times as much.
void clearNeighbourCoefficients(int first, int last, bool second) {
    if (last < first) return;
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab}) std::fill(a + first, a + last + 1, 0.0);
    if (second)
        for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb}) std::fill(a + first, a + last + 1, 0.0);
}

// The ranges and equation of the last momentum assembly that formed its
// coefficients, for the components that take them over; `secondsStand`: it
// wrote the second-neighbour coefficients in the fixed-weight face loop
// and nothing of its step wrote them after (secondNeighboursStand).
struct MomentumAssembly {
    bool formed = false;
    int equation = 0;
    int firstCell = 0, lastCell = -1, firstSurface = 0, lastSurface = -1;
    bool secondsStand = false;
};
MomentumAssembly lastMomentumAssembly;

bool sameRangesAsLastMomentumAssembly() {
    const MomentumAssembly& m = lastMomentumAssembly;
    return m.formed && m.equation >= EquationU && m.equation < Equation && m.firstCell == FirstCell &&
           m.lastCell == LastCell && m.firstSurface == FirstSurface && m.lastSurface == LastSurface;
}

// What the assembly of the component before did to element 0 of the arrays
// that stand for a missing neighbour, done again as the skipped assembly
// would have done it.
void zeroMissingNeighbourEntries() {
    Cidist[0] = Cjdist[0] = 0.0;
    if (fixedWeightSecondOrder(Equation) && Caee && Caww && Cann && Cass && Catt && Cabb) {
        Fflux[0] = 0.0;
        return;
    }
    if (Cxvel) Cxvel[0] = 0.0;
    if (Cyvel) Cyvel[0] = 0.0;
}

}  // namespace

bool momentumCoefficientsCarryOver() {
    // The standard k-epsilon viscosity, not relaxed (F 235 = 24), without
    // the options that read the velocities, the water depth or the Froude
    // number, or that write whole soil blocks or corner columns.
    if (TurbulenceModel != 0 || F235 == 24 || F71 != 0 || F121 != 0 || F236 != 0 || F290 > 1e-10 || F281 != 0 ||
        F440 > 1e-20 || (F52 > 1e-10))
        return false;
    // Face coefficients from the fluxes and the viscosity alone.
    if (F176 != 0 || F137 != 0 || F223 != 0) return false;
    if (K6[EquationU] != K6[EquationV] || K6[EquationU] != K6[EquationW] || K6[EquationU] > 1) return false;
    // Nothing between the components rewrites coefficients.
    if (F168 != 0 || F152 != 0 || F261 != 0 || F413 != 0 || SlideSubgrid != 0) return false;
    return true;
}

namespace {
bool formCoefficients(const EquationStep& step, int chunks, bool second, bool secondsStand);

bool plusZero(double v) { return v == 0.0 && !std::signbit(v); }

// Nothing between two velocity components writes coefficients (as for
// momentumCoefficientsCarryOver) and the component is solved by the plain
// sweeps, which only read them.
bool componentLeavesCoefficients() {
    if (F168 != 0 || F152 != 0 || F261 != 0 || F413 != 0 || SlideSubgrid != 0) return false;
    const SolverMethod m = chooseSolverMethod();
    return m == SolverMethod::GaussSeidel || m == SolverMethod::ChunkedGaussSeidel;
}

// Whether the fixed-weight face loop of the current component may leave the
// second-neighbour coefficients as they stand: the component before it in
// this momentum step formed them from the same fluxes (no flux refresh in
// between) with nothing writing them since, and no clearing comes first.
bool secondNeighboursStand(const EquationStep& step, bool clears) {
    return !clears && step.followsVelocityComponent && !step.refreshSurfaceFluxes &&
           sameRangesAsLastMomentumAssembly() && lastMomentumAssembly.secondsStand && componentLeavesCoefficients() &&
           fixedWeightSecondsStand();
}

// Whether the coefficients clear before the fixed-weight face loop (see
// formCoefficients).
bool coefficientsClear() {
    return !(fixedWeightSecondOrder(Equation) &&
             fixedWeightFacesWriteEveryCoefficient(FirstCell, LastCell, FirstSurface, LastSurface));
}

// A velocity component on threads in one parallel region, where each of its
// steps has a form for that: the eddy viscosity and cleared coefficients of
// each cell chunk and (for U) the fluxes of each face chunk; the
// fixed-weight second-order face loop of each face chunk beside the wall
// terms and pressure gradients of each cell chunk; the terms that reach
// other cells on one thread; then the finishing and the chunked sweeps.
// Each step runs over the chunks of the form with a region per step, in the
// same order for every cell and face, so the bits are the same. The
// barriers stand where a step reads what other chunks wrote: a face reads
// the viscosities of its two cells (a chunk writes whole columns, also
// above its range) and the fluxes of the faces beyond them; the one-thread
// terms read and write any cell. Each fork and join of a region is a wait
// of the whole team, which on a machine where the waiting threads sleep
// costs more than the step's work. Where nothing runs on one thread after
// the viscosity and the machine has a core for every thread
// (spin_wait::pairedWaitsPay), the faces and cell terms of a chunk wait
// only for the chunks whose viscosity, cleared coefficients and fluxes they
// read (chunk_needs.h) instead of the whole team. The threads share the
// parts of the chunks of the viscosity, the faces and the cell terms
// (shared_steps.h): each of them writes only its own cells' or faces'
// entries, so a late thread's parts are taken over by the others instead of
// holding up the team at the barrier after the cell terms. Returns false,
// having done nothing, where a step has no such form.
bool momentumComponentInOneRegion(const EquationStep& step, int chunks, bool second, bool carryOver,
                                  TeamSolve& solve) {
    if (!isMomentum() || !momentumSourcesHaveChunks()) return false;
    const int first = FirstCell, last = LastCell;
    const bool forms = !carryOver;
    const bool fluxes = forms && step.refreshSurfaceFluxes;
    bool secondsStand = false;
    if (forms) {
        if (!step.chunkedAssembly || step.serialCoefficients || F223 != 0) return false;
        if (TurbulenceModel == 5 && F52 > 1e-10) return false;  // one wind viscosity for the range
        if (fluxes && ((F235 >= 8 && F235 <= 23) || F436 > 0)) return false;
        if (!fixedWeightSecondOrder(Equation) || !second) return false;
        if (!prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, chunks)) return false;
        // The component before left the second-neighbour coefficients of
        // these fluxes: writing them again would give the same bits.
        secondsStand = secondNeighboursStand(step, coefficientsClear());
        lastMomentumAssembly = {};
        noteFixedWeightSeconds(false);
        if (fluxes) keepSurfaceFluxWeights();
    } else {
        zeroMissingNeighbourEntries();
    }
    keepWallCellList();
    const bool clears = forms && coefficientsClear();
    const bool slide = forms && last == NoCells && F236 > 0;
    // The element 0 that the face loop clears, where it does not hold +0
    // already, is cleared after the viscosities, as the face loop does.
    const bool elementZero = forms && !(plusZero(Cidist[0]) && plusZero(Cjdist[0]) && plusZero(Fflux[0]));
    const bool oneThreadAfterViscosity = slide || (fluxes && !surfaceFluxFinishingIdle()) || elementZero;
    const int cellLength = chunkLength(first, last, chunks);
    const int firstSurface = FirstSurface, lastSurface = LastSurface;
    const int surfaceLength = chunkLength(firstSurface, lastSurface, chunks);
    // The faces and cell terms wait for the chunks they read, not the team.
    const bool paced = forms && !oneThreadAfterViscosity && spin_wait::pairedWaitsPay();
    const ChunkNeeds* needs = paced ? &chunkNeeds(first, last, firstSurface, lastSurface, chunks) : nullptr;
    ChunkProgress viscosityDone(paced ? chunks : 0);
    // The threads share the parts of each step's chunks; the viscosity is
    // cut into parts only where each cell's value is its own (otherwise a
    // chunk goes whole to one thread).
    shared_steps::SharedSteps shared(chunks, 3);
    const int cellParts = shared_steps::partsFor(cellLength);
    const int viscosityParts = eddyViscosityCellByCell() ? cellParts : 1;
    const int faceParts = shared_steps::partsFor(surfaceLength);
    FinishingRegion region(cellLength, step.finishing.relaxation);
    region.sweepsFollow = leavesSumToSweeps(step.finishing, region, solve);
    // The range terms below run the drag update, which reads "vegdata" at
    // its first call: a fault in the file must be met here, outside the team.
    readVegetationBeforeRegion();
#pragma omp parallel num_threads(chunks)
    {
        if (forms) {
            shared.share(
                0, viscosityParts,
                [&](int c, ChunkPart part) {
                    const IndexRange r = partOfChunk(chunkRange(first, last, chunks, c, cellLength), part);
                    computeEddyViscosity(r.first, r.last);
                    if (clears) clearNeighbourCoefficients(r.first, r.last, second);
                    if (fluxes) {
                        const IndexRange f =
                            partOfChunk(chunkRange(firstSurface, lastSurface, chunks, c, surfaceLength), part);
                        if (!f.empty()) computeSurfaceFluxRange(f.first, f.last);
                    }
                },
                // Cell chunk c's viscosity and clearing and face chunk c's
                // fluxes are done.
                [&](int c) {
                    if (paced) viscosityDone.publish(c, 1);
                });
            if (!paced) {
#pragma omp barrier
                if (oneThreadAfterViscosity) {
#pragma omp master
                    {
                        if (slide) applySlideViscosity();
                        if (fluxes) finishSurfaceFluxes(firstSurface, lastSurface);
                        Cidist[0] = Cjdist[0] = 0.0;
                        Fflux[0] = 0.0;
                    }
#pragma omp barrier
                }
            }
            shared.share(1, faceParts, [&](int c, ChunkPart part) {
                if (paced) {
                    const std::size_t k = static_cast<std::size_t>(c);
                    viscosityDone.waitFor(needs->faceCells[k], 1);
                    if (fluxes) viscosityDone.waitFor(needs->faceFluxes[k], 1);
                }
                fixedWeightFacesOfChunk(c, !secondsStand, part);
            });
        }
        shared.share(2, cellParts, [&](int c, ChunkPart part) {
            if (paced) viscosityDone.waitFor(needs->cellTerms[static_cast<std::size_t>(c)], 1);
            const IndexRange r = partOfChunk(chunkRange(first, last, chunks, c, cellLength), part);
            momentumCellTermsOfRange(r.first, r.last);
        });
#pragma omp barrier
#pragma omp master
        momentumRangeTerms();
#pragma omp barrier
        // Every coefficient is in place (the barrier above): the sweeps
        // after the finishing read only those of their own chunks' cells.
        finishChunks(step.finishing, region, region.chunkLength);
        solve.sweep();
    }
    reportBadCapCell(region);
    if (region.sweepsFollow) sumFinishingResidual(region);
    setMaxResidual(Equation, region.residualSum);
    if (forms) {
        noteFixedWeightSeconds(true);
        lastMomentumAssembly = {true, Equation, FirstCell, LastCell, FirstSurface, LastSurface,
                                componentLeavesCoefficients()};
    }
    return true;
}
}  // namespace

void solveOneEquation(const EquationStep& step) {
    // A slide sub-grid solve keeps the range its caller set on the soil block.
    if (SlideSubgrid == 0) setSolverRange();
    Equation = step.equation;
    Cf = step.variable;
    Cf_old = step.old;
    if (F208 > 0) Cf_older = step.older ? step.older : step.old;

    const int chunks = parallelChunks();
    const bool second = secondNeighbours();
    const bool carryOver =
        step.followsVelocityComponent && sameRangesAsLastMomentumAssembly() && momentumCoefficientsCarryOver();
    // A velocity component whose steps all run on the team: one region.
    if (isMomentum() && step.solve && !step.serial && chunks > 0 && !step.beforeSolve) {
        const int blockCode = Equation >= 1 && Equation < EquationSlots ? K5[Equation] : 0;
        if (!(F168 >= 1 && blockStepDue(blockCode, 10, step.innerIter)) && !blockStepDue(blockCode, 1, step.innerIter)) {
            TeamSolve solve;
            if (solve.runs() && momentumComponentInOneRegion(step, chunks, second, carryOver, solve)) return;
        }
    }
    if (!carryOver) {
        const bool secondsStand = isMomentum() && secondNeighboursStand(step, coefficientsClear());
        lastMomentumAssembly = {};
        const bool wroteSeconds = formCoefficients(step, chunks, second, secondsStand);
        if (isMomentum())
            lastMomentumAssembly = {true, Equation, FirstCell, LastCell, FirstSurface, LastSurface, wroteSeconds};
    } else {
        zeroMissingNeighbourEntries();
    }

    // The sources in chunks together with the finishing (the driver's 3rd
    // switch of G 50).
    clearAndAddEquationSources(step.serial ? 0 : chunks);
    const int blockCode = Equation >= 1 && Equation < EquationSlots ? K5[Equation] : 0;
    const bool twoDimensionalBlock = F168 >= 1 && blockStepDue(blockCode, 10, step.innerIter);
    const bool blockCorrection = blockStepDue(blockCode, 1, step.innerIter);
    // With nothing between the finishing and the chunked sweeps, both take
    // one parallel region.
    if (step.solve && !step.serial && chunks > 0 && !step.beforeSolve && !twoDimensionalBlock && !blockCorrection) {
        TeamSolve solve;
        if (solve.runs()) {
            finishAndSolveInOneRegion(step.finishing, solve);
            return;
        }
    }
    finishEquation(step.finishing, step.serial);
    if (!step.solve) return;
    if (step.beforeSolve) step.beforeSolve();
    // Steps that may write coefficients: the next component forms its
    // second-neighbour coefficients again.
    if (step.beforeSolve || twoDimensionalBlock || blockCorrection) lastMomentumAssembly.secondsStand = false;

    if (twoDimensionalBlock) solveEquationOn2DBlock();
    if (blockCorrection) applyBlockCorrection();
    solveEquation();
}

namespace {

// The eddy viscosity, the face fluxes when asked and the neighbour
// coefficients of the step's equation. With `secondsStand` a fixed-weight
// face loop on one thread leaves the second-neighbour coefficients as they
// stand (secondNeighboursStand). Returns whether the fixed-weight face loop
// on one thread formed them (or left them standing) and noted it.
bool formCoefficients(const EquationStep& step, int chunks, bool second, bool secondsStand) {
    const int first = FirstCell, last = LastCell;
    // The wind viscosity of model 5 takes one value for the whole range from
    // its first top cell, which a chunk would take from its own.
    const bool rangeWideViscosity = TurbulenceModel == 5 && F52 > 1e-10;
    // The fixed-weight assembly writes every coefficient of the range where
    // each side of each cell is on a face: clearing them first only moved
    // twelve arrays through memory once more.
    const bool clears = !(fixedWeightSecondOrder(Equation) &&
                          fixedWeightFacesWriteEveryCoefficient(first, last, FirstSurface, LastSurface));
    if (step.chunkedAssembly && chunks > 0 && !rangeWideViscosity) {
        // Each chunk writes the viscosity of the columns it owns and clears
        // its own cells' coefficients only.
        forEachChunk(first, last, chunks, [second, clears](int, int from, int to) {
            computeEddyViscosity(from, to);
            if (clears) clearNeighbourCoefficients(from, to, second);
        });
        // The slide viscosity writes whole soil blocks: once, after the chunks.
        if (last == NoCells) applySlideViscosity();
    } else {
        computeEddyViscosity(first, last);
        if (clears) clearNeighbourCoefficients(first, last, second);
    }
    if (F223 > 0) presetCoefficients(first, last);
    if (step.refreshSurfaceFluxes) {
        if (step.chunkedAssembly && chunks > 0)
            computeSurfaceFluxesChunked(FirstSurface, LastSurface);
        else
            computeSurfaceFluxes(FirstSurface, LastSurface);
        // The momentum step evens out the fresh fluxes of wedge cells and
        // corner columns before its coefficients are formed from them.
        if (isMomentum() && F235 >= 8 && F235 <= 23) adjustSpecialSurfaceFluxes(first, last);
        if (isMomentum() && F436 > 0) smoothColumnFluxes(first, last);
    }
    bool noted = false;
    if (fixedWeightSecondOrder(Equation)) {
        const bool oneThread = step.serialCoefficients || chunks <= 0;
        // On one thread through the form for a region: one chunk of every
        // face, the bits of the face loop of computeCoefficientsSOUInChunks.
        if (oneThread && isMomentum() && F223 == 0 && prepareFixedWeightFacesInRegion(FirstSurface, LastSurface, 1)) {
            Cidist[0] = Cjdist[0] = 0.0;
            Fflux[0] = 0.0;
            fixedWeightFacesOfChunk(1, !secondsStand);
            noteFixedWeightSeconds(true);
            noted = true;
        } else {
            noteFixedWeightSeconds(false);
            computeCoefficientsSOUInChunks(FirstSurface, LastSurface, oneThread ? 0 : chunks);
        }
    } else if (step.serialCoefficients) {
        computeCoefficientsInChunks(FirstSurface, LastSurface, 0);
    } else {
        computeCoefficients(FirstSurface, LastSurface);
    }
    if (F223 == 1) checkCoefficients();
    return noted && componentLeavesCoefficients();
}

}  // namespace
