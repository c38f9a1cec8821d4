// The suspended-sediment iterations of one time step: the concentration of
// each size is solved several times, and between the solves the exchange
// with the bed is renewed - what the bed can give up (limited by the sediment
// in its layers and by the equilibrium concentration) and what settles.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/sediment/option_effects.h"
#include "engine/sediment/sediment.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/grain_fractions.h"
#include "engine/state/contact.h"
#include "engine/state/equation.h"
#include "engine/state/control_f.h"
#include "engine/state/control_g.h"
#include "engine/state/control_letters.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/sediment_run.h"
#include "engine/state/structured_grid.h"

namespace {

int passes() { return std::max(F4_2, 0); }
bool lastPass(int i) { return i == passes() - 1; }

double conc(int s, int cell) { return cell > 0 ? Cconc[s][cell] : 0.0; }
double fraction(int layer, int s, int b) { return BSedDistrib[layer][s][b]; }
double thickness(int layer, int b) { return BSedDistrib[layer][0][b]; }

// The layer whose composition sets the equilibrium.
int equilibriumLayer(int b) { return F134 == 2 ? 1 : BlayerTop[b]; }

// z component of the area vector of the bed face of cell c.
double bedFaceArea(int c) { return FvecZ[Csurfb[c]]; }

double fallVelocity(int s) { return S_4[s]; }

// The bed gives up nothing of size s below its extra critical shear.
bool belowExtraCriticalShear(int s, int c) {
    return s < F131Size && F131_3[s] > 1e-10 && 300.0 * Ckinen[c] < F131_3[s];
}

// A mass per time step; a steady case (no time step) has no limit on what
// the bed can give, except that an empty bed gives nothing.
double perTimeStep(double amount) {
    if (F17 > 1e-20) return amount / F17;
    return amount > 0.0 ? HUGE_VAL : 0.0;
}

// Sets every concentration of size s over the cell range below 1e-30 (and
// any that is not a number) to 0. False when there is no concentration.
bool clipConcentration(int s) {
    if (!Cconc) return false;
    double* row = Cconc[s];
    for (int c = FirstCell; c <= LastCell; ++c)
        if (!(row[c] >= 1e-30)) row[c] = 0.0;
    return true;
}

// Products of the extra coupling lists of cell c with the concentrations of
// the listed cells.
double listedNeighbourSum(int s, int c) {
    if (F137 <= 0) return 0.0;
    double sum = 0.0;
    const struct {
        int* count;
        int** cells;
        double** anb;
    } sides[4] = {{CmultiCountE, CmultiCellE, CmultiAnbE},
                  {CmultiCountW, CmultiCellW, CmultiAnbW},
                  {CmultiCountN, CmultiCellN, CmultiAnbN},
                  {CmultiCountS, CmultiCellS, CmultiAnbS}};
    for (const auto& side : sides) {
        if (!side.count || !side.cells || !side.anb) continue;
        const int count = std::clamp(side.count[c], 0, znumber);
        if (count == 0) continue;
        const int first = side.cells[c][0];
        for (int k = 0; k < count; ++k) sum += side.anb[c][k] * conc(s, first + k);
    }
    return sum;
}

// What flows into the bed cell from its neighbours, plus the bed source.
double neighbourSum(int s, int b, int c, bool perSize) {
    const double top = perSize ? CatOfSize[s][c] : Cat[c];
    return Can[c] * conc(s, Ccelln[c]) + Cas[c] * conc(s, Ccells[c]) + Caw[c] * conc(s, Ccellw[c]) +
           Cae[c] * conc(s, Ccelle[c]) + top * conc(s, Ccellt[c]) + Bsource[s][b] + listedNeighbourSum(s, c);
}

// Mass of size s in the active layer of bed column b.
double activeMass(int s, int b) { return fraction(1, s, b) * Barea[b] * thickness(1, b) * 1000.0; }

// The armour limit: below the active layer, the layers 2, 3, ... give their
// sediment until one holds grains the flow cannot move.
double addArmouredLayers(int s, int b, int c, double M) {
    const double shear = 300.0 * Ckinen[c];
    for (int layer = 2; layer <= F134; ++layer) {
        const bool coarseStays = fraction(layer, 1, b) > 0.01 && shear < 485.595 * S_3[1];
        const bool secondStays = F79_2 >= 2 && fraction(layer, 2, b) > 0.01 && shear < 485.595 * S_3[2];
        if (coarseStays || secondStays) break;
        M += fraction(layer, s, b) * Barea[b] * thickness(layer, b) * 1000.0;
    }
    return M;
}

// The available mass averaged with the bed columns around (F 160): side
// neighbours weigh 2, diagonal ones 1, the column itself 4.
double averagedMass(int s, int c, double M) {
    auto massAt = [&](int cell) { return activeMass(s, Cbedcell[cell]); };
    const int e = Ccelle[c], n = Ccelln[c], w = Ccellw[c], so = Ccells[c];
    int ne = e > 0 ? Ccelln[e] : 0;
    if (ne <= 0) ne = n > 0 ? Ccelle[n] : 0;
    int nw = w > 0 ? Ccelln[w] : 0;
    if (nw <= 0) nw = n > 0 ? Ccellw[n] : 0;
    int sw = w > 0 ? Ccells[w] : 0;
    if (sw <= 0) sw = so > 0 ? Ccellw[so] : 0;
    int se = e > 0 ? Ccells[e] : 0;
    if (se <= 0) se = so > 0 ? Ccelle[so] : 0;
    double sum = 4.0 * M, weight = 4.0;
    for (int x : {e, n, so, w})
        if (x > 0) {
            sum += 2.0 * massAt(x);
            weight += 2.0;
        }
    for (int x : {ne, nw, sw, se})
        if (x > 0) {
            sum += massAt(x);
            weight += 1.0;
        }
    return sum / weight;
}

// The active-layer mass limited by the non-erodible level at the column's
// four corner points (F 160 = 1).
double massAboveFixedBed(int b, double M) {
    const int i = Bkooi[b], j = Bkooj[b];
    const double t = thickness(1, b);
    double sum = 0.0;
    for (const auto& [ii, jj] : {std::pair{i, j}, {i - 1, j}, {i, j - 1}, {i - 1, j - 1}}) {
        const double e = zval[ii][jj][1] - koominLevel[3][ii][jj];
        sum += std::clamp(e, 0.0, t);
    }
    return M * sum / (4.0 * t + 1e-20);
}

// The equilibrium limit of F 304 on the pick-up of size s.
double applyF304(double ceq, int s, int b, int c) {
    if (F304 > 0) {
        ceq = std::max(ceq, Cconc[s][c]);
        if (F304 != 1) ceq = std::min(ceq, Bconc[s][b]);
    }
    return ceq;
}

// The water flowing into cell c through its top face (litres per second,
// negative when it flows out upwards).
double topFaceInflow(int c) {
    const int f = Csurft[c];
    if (f <= 0) return 0.0;
    return Fcell2[f] == c ? Fflux[f] : -Fflux[f];
}

bool bedLoadPass(int i) { return (F78 == 1 && i == 1) || (F78 == 3 && i == passes() / 2); }

// The solve of one size in the multi-size iterations.
void solveSize(int s) {
    Cf = Cconc[s];
    if (F78 >= 5 && F78 <= 9)
        solveConcSizeOwnCoefs(s);
    else
        solveConcSize(s);
}

// The fixed-concentration bed value of F 37 = 1: everything that arrives
// settles at the least, the whole available layer is picked up at the most,
// and within those the equilibrium holds.
double fixedBedValue(double S, double Ap, double settling, double available, double ceq, bool noPickUp) {
    const double low = (settling + Ap) > 0.0 ? S / (settling + Ap) : 0.0;
    double up;
    if (noPickUp)
        up = S / (Ap + 1e-20);
    else
        up = Ap > 0.0 ? (perTimeStep(available * F26) + S) / Ap : HUGE_VAL;
    const double C = std::max(low, std::min(up, ceq));
    return C >= 1e-30 ? C : 0.0;
}

// Sizes 1..n of the concentration blended with the nested blocks (F 261 2).
void blendNestedConcentrations(int n) {
    for (int s = 1; s <= n; ++s) {
        Cf = Cconc[s];
        blendNestedBlocks();
    }
}

// The bed books the pick-up of the last pass and what settles from the
// concentration that pass leaves; the water column holds the difference only
// when that concentration satisfies its equation. A pass sweeps the equation
// once, and over many levels the passes can end with a good share of the
// pick-up nowhere - sediment taken from the bed that never reaches the water.
// The last pass's equation, its pick-up fixed, is therefore swept on until a
// sweep moves the concentration by a negligible mass.
constexpr int MaxClosingSweeps = 500;
constexpr double ClosingTolerance = 1e-7;

// The rows of one size's equation that a column solve reads besides the
// shared side rows.
struct ColumnRows {
    const double* central;
    const double* source;
    const double* below;
    const double* above;
};

// One direct solve up every water column of the range for size s, the side
// neighbours held at their values.
void solveColumns(int s, const ColumnRows& rows) {
    static thread_local std::vector<int> column;
    static thread_local std::vector<double> p, q;
    for (int bottom = FirstCell; bottom <= LastCell; ++bottom) {
        if (Ccellb[bottom] > 0) continue;
        column.clear();
        for (int c = bottom; c >= FirstCell && c <= LastCell && static_cast<int>(column.size()) < NoCells;
             c = Ccellt[c])
            column.push_back(c);
        const size_t n = column.size();
        p.assign(n, 0.0);
        q.assign(n, 0.0);
        for (size_t k = 0; k < n; ++k) {
            const int c = column[k];
            // Below the column's first cell and above its last the
            // neighbours are held too.
            const double below = k > 0 ? rows.below[c] : 0.0;
            double r = rows.source[c] + Can[c] * conc(s, Ccelln[c]) + Cas[c] * conc(s, Ccells[c]) +
                       Cae[c] * conc(s, Ccelle[c]) + Caw[c] * conc(s, Ccellw[c]);
            if (k == 0) r += rows.below[c] * conc(s, Ccellb[c]);
            if (k + 1 == n) r += rows.above[c] * conc(s, Ccellt[c]);
            const double d = rows.central[c] - (k > 0 ? below * p[k - 1] : 0.0);
            p[k] = k + 1 < n ? rows.above[c] / d : 0.0;
            q[k] = (r + (k > 0 ? below * q[k - 1] : 0.0)) / d;
        }
        for (size_t k = n; k-- > 0;)
            Cconc[s][column[k]] = q[k] + (k + 1 < n ? p[k] * Cconc[s][column[k + 1]] : 0.0);
    }
}

// A large eddy viscosity (F 281, F 14) couples the cells of a column, and
// the columns along the flow, far more strongly than the time step ties each
// cell to its last value: point sweeps then close the equation by a few
// parts in a thousand per sweep, and the closing sweeps ran out with percents
// of the pick-up nowhere. After the sweeps that close an ordinary equation,
// each further sweep is followed by the direct solve of every column, which
// needs the first-order form on the shared side rows, without the lists of
// F 137 and the bed exchange sweeps of F 253 1. A fine vertical grid with a
// long time step ties the cells as strongly. The line corrections of the
// equation's sums, once taken after the column solves too, add one value to
// every cell of a line: over a column whose concentration falls by orders of
// magnitude from the bed to the surface they drove the upper cells below
// zero, the clip set them to 0, and the water lost nine tenths of what the
// bed gave (the upper half of the depth held nothing). The column solves
// close such an equation by themselves.
constexpr int PlainClosingSweeps = 20;

bool columnSolvesFit() {
    return convectionScheme(EquationConcentration) != 1 && F137 <= 0 && F253 != 1 && !(F78 >= 5 && F78 <= 9);
}

// The sweeps of size s until one moves the concentration by a negligible
// mass; `solve` sweeps the size's equation. With `keepClosed`, an equation
// that the first sweep finds closed is left as it stood before that sweep.
// False when the concentration was left as it stood.
template <typename Solve>
bool sweepToConvergence(int s, const ColumnRows& rows, Solve solve, bool keepClosed = false) {
    if (!Cconc || !rows.central || !rows.source || LastCell < FirstCell) return false;
    double scale = 1e-30;
    for (int c = FirstCell; c <= LastCell; ++c) scale += std::fabs(rows.source[c]);
    const bool columns = columnSolvesFit() && rows.below && rows.above;
    std::vector<double> before(static_cast<size_t>(LastCell - FirstCell + 1));
    for (int sweep = 0; sweep < MaxClosingSweeps; ++sweep) {
        std::copy(Cconc[s] + FirstCell, Cconc[s] + LastCell + 1, before.begin());
        Cf = Cconc[s];
        solve();
        if (sweep >= PlainClosingSweeps && columns) {
            solveColumns(s, rows);
        }
        if (!clipConcentration(s)) return true;
        double moved = 0.0;
        for (int c = FirstCell; c <= LastCell; ++c)
            moved += std::fabs(rows.central[c] * (Cconc[s][c] - before[static_cast<size_t>(c - FirstCell)]));
        if (moved <= ClosingTolerance * scale) {
            if (sweep > 0 || !keepClosed) return true;
            std::copy(before.begin(), before.end(), Cconc[s] + FirstCell);
            return false;
        }
    }
    return true;
}

ColumnRows sizeRows(int s) {
    return {CapOfSize[s], Csourcem[s], CabOfSize ? CabOfSize[s] : nullptr, CatOfSize ? CatOfSize[s] : nullptr};
}

void sweepSingleSizeToConvergence() { sweepToConvergence(1, {Cap, Csource, Cab, Cat}, [] { solveEquation(); }); }

}  // namespace

void sedimentIterSingle1() {
    for (int i = 0; i < passes(); ++i) {
        setStatusTextF("Iter, %d   ", i);
        if (Cconc) Cf = Cconc[1];
        solveEquation();
        if (!clipConcentration(1)) return;
        for (int b = FirstBedCell; b <= LastBedCell; ++b) {
            const int c = Bcell[b];
            if (c <= 0) continue;
            const double S = neighbourSum(1, b, c, false);
            const double Ap = Bap[1][b];
            const double available = Barea[b] * thickness(1, b) * 1000.0;
            const double ceq = Bconc[1][b] * fraction(1, 1, b);
            const double C = fixedBedValue(S, Ap, fallVelocity(1) * bedFaceArea(c) * 1000.0, available, ceq,
                                           belowExtraCriticalShear(1, c));
            Cconc[1][c] = C;
            Cap[c] = 1e30;
            Csource[c] = C * 1e30;
        }
    }
}

void sedimentIterMulti1() {
    const int n = F79_2;
    for (int i = 0; i < passes(); ++i) {
        setStatusTextF("Iter, %d   ", i);
        for (int s = 1; s <= n; ++s) {
            if (bedLoadPass(i)) bedLoadDirection(s);
            for (int c = FirstCell; c <= LastCell; ++c) Csource[c] = 0.0;
            if (Cconc) Cf = Cconc[s];
            solveConcSize(s);
            if (!clipConcentration(s)) return;
            for (int b = FirstBedCell; b <= LastBedCell; ++b) {
                const int c = Bcell[b];
                if (c <= 0) continue;
                const double S = neighbourSum(s, b, c, true);
                const double Ap = Bap[s][b];
                const double raw = activeMass(s, b);
                double M = raw;
                if (F160 != 0) M = averagedMass(s, c, M);
                const double ceq = Bconc[s][b] * fraction(equilibriumLayer(b), s, b);
                const double ws = fallVelocity(s) * bedFaceArea(c) * 1000.0;
                const bool below = belowExtraCriticalShear(s, c);
                auto withMass = [&](double mass) {
                    if (F134 > 2) mass = addArmouredLayers(s, b, c, mass);
                    return fixedBedValue(S, Ap, ws, mass, ceq, below);
                };
                const double C = withMass(M);
                if (F160 != 0 && M != raw && C != withMass(raw)) markOptionActed(OptionEffect::PickupMass160);
                Cconc[s][c] = C;
                CapOfSize[s][c] = 1e30;
                Csourcem[s][c] = C * 1e30;
            }
        }
    }
}

void sedimentIterSingle2() {
    for (int i = 0; i < passes(); ++i) {
        for (int b = FirstBedCell; b <= LastBedCell; ++b) {
            const int c = Bcell[b];
            if (c <= 0) continue;
            const double C = Cconc[1][c];
            const double settling = fallVelocity(1) * bedFaceArea(c) * 1000.0;
            double E = perTimeStep(thickness(1, b) * Barea[b] * 1000.0 * F26) + C * settling;
            if (belowExtraCriticalShear(1, c)) E = 0.0;
            double ceq = Bconc[1][b];
            if (F304 == 1) ceq = std::max(ceq, C);
            E = std::min(E, settling * ceq);
            Csource[c] = E + Bsource[1][b];
            if (lastPass(i)) Bsource[1][b] = E;
        }
        setStatusTextF("Iter, %d   ", i);
        if (F78 == 3 && i == passes() / 2) bedLoadDirection(1);
        if (F261 == 12) {
            Cf = Cconc[1];
            blendNestedBlocks();
        }
        Cf = Cconc[1];
        solveEquation();
        if (!clipConcentration(1)) return;
    }
    if (passes() > 0) sweepSingleSizeToConvergence();
    if (F261 == 2) blendNestedConcentrations(1);
}

void sedimentIterMulti2() {
    const int n = F79_2;
    // F 303 1 asks for the settling through the bed face to be implicit. It
    // is already: the central coefficient of a bed cell is the sum of its
    // neighbour coefficients, which holds what settles into the cell from
    // above and so what settles out of it through the bed. Adding the fall
    // flux once more took it from the water a second time while the bed
    // booked it once (1,266 % lost in a two-size flume).
    for (int i = 0; i < passes(); ++i) {
        setStatusTextF(" Sediment iter %d         ", i);
        for (int s = 1; s <= n; ++s)
            for (int b = FirstBedCell; b <= LastBedCell; ++b) {
                const int c = Bcell[b];
                if (c <= 0) continue;
                if (F484 == 2) {
                    double total = 1e-30;
                    for (int k = 1; k <= n; ++k) total += Cconc[k][c];
                    Cconc[0][c] = total;
                }
                const double raw = activeMass(s, b);
                double M = raw;
                if (F160 == 1) M = massAboveFixedBed(b, M);
                if (F160 == 2) M = averagedMass(s, c, M);
                const double settling = fallVelocity(s) * bedFaceArea(c) * 1000.0;
                const bool below = belowExtraCriticalShear(s, c);
                double ceq = fraction(equilibriumLayer(b), s, b) * Bconc[s][b];
                if (F484 == 1) ceq *= concCapacityRatio(b);
                if (F484 == 2) ceq = std::max(ceq, (Cconc[s][c] / Cconc[0][c]) * Bconc[s][b]);
                if (F484 == 3) ceq = Bconc[s][b];
                ceq = applyF304(ceq, s, b, c);
                auto pickup = [&](double mass) {
                    if (F134 > 2) mass = addArmouredLayers(s, b, c, mass);
                    const double e = below ? 0.0 : perTimeStep(mass * F26) + Cconc[s][c] * settling;
                    return std::min(e, settling * ceq);
                };
                double E = pickup(M);
                if (M != raw && E != pickup(raw)) markOptionActed(OptionEffect::PickupMass160);
                if (!(E >= 1e-30)) E = 0.0;
                Csourcem[s][c] = Bsource[s][b] + E;
                if (lastPass(i)) Bsource[s][b] = E;
            }
        for (int s = 1; s <= n; ++s) {
            if (bedLoadPass(i)) bedLoadDirection(s);
            if (!Cconc) return;
            solveSize(s);
            if (!clipConcentration(s)) return;
        }
    }
    // The capacity scaling of F 484 1 and 2 moves the equilibrium with the
    // suspension, so the last pass's pick-up can differ much from the one
    // the pass before solved for; its equation is swept on as in the
    // one-size form, or the water missed part of what the bed booked
    // (0.32 % of the two-size erosion flume).
    // Without the scaling the last pass's equation is swept on only where it
    // is not closed, as after the strong coupling of a large eddy viscosity
    // (44 % of a two-size flume's pick-up nowhere with F 281 2).
    if (passes() > 0 && CapOfSize && Csourcem)
        for (int s = 1; s <= n; ++s)
            sweepToConvergence(s, sizeRows(s), [s] { solveSize(s); }, F484 != 1 && F484 != 2);
    if (F261 == 2) blendNestedConcentrations(n);
}

void sedimentIterMulti2Implicit() {
    const int n = F79_2;
    // The bed cells are solved alone, without the cells above them: the
    // sediment stays in the bed cells, and their top face is closed to it.
    // The horizontal coefficients only take out what flows in sideways;
    // what the water brings down through the top face (or takes up) leaves
    // sideways as well, so the central coefficient holds it too, or each
    // cell would lose or make sediment in proportion to the vertical flow.
    // What settles (w A C) is in the central coefficient as well: the
    // exchange with the bed is implicit in the cell's own concentration.
    for (int s = 1; s <= n; ++s)
        for (int b = FirstBedCell; b <= LastBedCell; ++b) {
            const int c = Bcell[b];
            if (c <= 0) continue;
            // What the step assembled, less the vertical neighbours: the
            // inflow boundaries have added the water they bring to the
            // central coefficient, and a sum of the side coefficients alone
            // left the inflow cells without it.
            CapOfSize[s][c] += Bap[s][b] - CabOfSize[s][c] - CatOfSize[s][c] +
                               std::max(topFaceInflow(c), -(Cae[c] + Caw[c] + Can[c] + Cas[c])) +
                               fallVelocity(s) * bedFaceArea(c) * 1000.0;
        }
    for (int i = 0; i < passes(); ++i) {
        setStatusTextF(" Sediment iter %d         ", i);
        for (int s = 1; s <= n; ++s)
            for (int b = FirstBedCell; b <= LastBedCell; ++b) {
                const int c = Bcell[b];
                if (c <= 0) continue;
                // The bed gives up what the settling flux would carry at the
                // bed's equilibrium concentration (w A Ceq), as the explicit
                // form does, so the net exchange w A (Ceq - C) follows the
                // equilibrium: an exchange sized by the water's coefficients
                // held every bed cell at the equilibrium and scoured a clear
                // flume most where the flow leaves it. The active layer
                // bounds the net pick-up by what it holds, given up over the
                // step.
                const double settling = fallVelocity(s) * bedFaceArea(c) * 1000.0;
                const double ceq = applyF304(Bconc[s][b] * fraction(equilibriumLayer(b), s, b), s, b, c);
                double E = std::min(settling * ceq,
                                    perTimeStep(activeMass(s, b) * F26) + Cconc[s][c] * settling);
                if (belowExtraCriticalShear(s, c) || !(E >= 1e-30)) E = 0.0;
                // The bed source holds the cell's sources before the bed
                // exchange, its time term among them.
                Csourcem[s][c] = E + Bsource[s][b];
                if (lastPass(i)) Bsource[s][b] = E;
            }
        setStatusTextF("Iter: %d ", i);
        for (int s = 1; s <= n; ++s) {
            if (bedLoadPass(i)) bedLoadDirection(s);
            if (!Cconc) return;
            Cf = Cconc[s];
            solveConcSize2D(s);
            if (!clipConcentration(s)) return;
        }
    }
    // The bed update books the fall flux C w A less the bed source: the
    // bed takes what settles and what the equation lost through Bap, and
    // gives what the last pass picked up.
    if (passes() > 0)
        for (int s = 1; s <= n; ++s)
            for (int b = FirstBedCell; b <= LastBedCell; ++b) {
                const int c = Bcell[b];
                if (c > 0) Bsource[s][b] -= Bap[s][b] * Cconc[s][c];
            }
    if (F261 == 2) blendNestedConcentrations(n);
}

void sedimentIterLayers() {
    const int n = F79_2;
    double dref = F106 > 0.0 ? F106 : 0.0;
    if (F106 <= 0.0)
        for (int s = 1; s <= n; ++s) dref = std::max(dref, S_3[s]);
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        Bedmove[b] = 0.0;
        if (Bupflux)
            for (int s = 1; s <= n; ++s) Bupflux[s][b] = 0.0;
    }
    std::vector<double> vol(n + 1, 0.0);
    for (int i = 0; i < passes(); ++i) {
        setStatusTextF("Iter, %d   ", i);
        for (int b = FirstBedCell; b <= LastBedCell; ++b) {
            const int c = Bcell[b];
            if (c <= 0) continue;
            double total = 0.0;
            for (int layer = 0; layer <= BlayerTop[b]; ++layer) total += thickness(layer, b);
            double d = F447 == 0 ? Bedmove[b] - dref : activeLayerDepth(b, dref);
            d = std::max(d, -total);
            std::fill(vol.begin(), vol.end(), 0.0);
            sizeVolumesToDepthSolid(b, vol.data(), d);
            double V = 0.0;
            for (int s = 1; s <= n; ++s) V += vol[s];
            const double shear = 300.0 * Ckinen[c];
            for (int s = 1; s <= n; ++s) {
                const double settling = fallVelocity(s) * bedFaceArea(c) * 1000.0;
                double E = perTimeStep(vol[s] * Barea[b] * 1000.0);
                const double D = Cconc[s][c] * settling;
                E = F441 == 1 ? E + D : std::max(E, D);
                if (Bedmove[b] < 0.0) {
                    if (belowExtraCriticalShear(s, c)) E = 0.0;
                    if (F385 == 2 && Bcohesion && Bcohesion[BlayerTop[b]][b] > shear) E = 0.0;
                }
                double ceq = vol[s] / (V + 1e-30) * Bconc[s][b];
                ceq = applyF304(ceq, s, b, c);
                E = std::min(E, settling * ceq);
                if (!(E >= 1e-30)) E = 0.0;
                Csourcem[s][c] = Bsource[s][b] + E;
                if (Bupflux) Bupflux[s][b] = E;
            }
        }
        for (int s = 1; s <= n; ++s) {
            if (F78 == 1 && i == 1) bedLoadDirection(s);
            if (!Cconc) return;
            solveSize(s);
            if (!clipConcentration(s)) return;
        }
        BedChangeMassIter = 0.0;
        for (int b = FirstBedCell; b <= LastBedCell; ++b) computeBedmove(b);
    }
    // A last pass that left its equation open (a large eddy viscosity) is
    // swept on as in the other forms, and the bed books what settles from
    // the concentration that closes it.
    if (passes() > 0 && CapOfSize && Csourcem) {
        bool swept = false;
        for (int s = 1; s <= n; ++s) swept = sweepToConvergence(s, sizeRows(s), [s] { solveSize(s); }, true) || swept;
        if (swept) {
            BedChangeMassIter = 0.0;
            for (int b = FirstBedCell; b <= LastBedCell; ++b) computeBedmove(b);
        }
    }
    if (passes() > 0) BedChangeMass += BedChangeMassIter;
}

double activeLayerDepth(int b, double dref) {
    const int top = BlayerTop[b];
    const double D1 = S_3[1], D2 = F79_2 >= 2 ? S_3[2] : S_3[1];
    double d;
    switch (F447) {
        case 1: d = D1 - Bedmove[b]; break;
        case 2: d = std::max(-Bedmove[b], D1); break;
        case 3: d = std::max(-Bedmove[b], dref); break;
        case 4: d = (D1 - Bbedchange[1][b]) * 0.5; break;
        case 5: {
            const double f1 = fraction(top, 1, b);
            const double f2 = F79_2 >= 2 ? fraction(top, 2, b) : 0.0;
            const double change2 = F79_2 >= 2 ? Bbedchange[2][b] : Bbedchange[1][b];
            d = std::min((D1 - Bbedchange[1][b]) * 0.5 / (f1 + 0.05), (D2 - change2) * 0.5 / (f2 + 0.05));
            break;
        }
        case 6: d = D1; break;
        case 7: d = dref; break;
        case 8: d = thickness(top, b); break;
        case 9: d = thickness(top, b) + (top > 0 ? thickness(top - 1, b) : 0.0); break;
        // 0, and any value without a rule of its own: the reference depth
        // below the bed change so far.
        default: d = dref - Bedmove[b]; break;
    }
    d = std::max(d, 0.0);
    int reached = 0;
    double sum = 0.0;
    for (int layer = top; layer >= 0; --layer) {
        sum += thickness(layer, b);
        if (sum > d) {
            reached = layer;
            break;
        }
    }
    if (BerosionLayer) BerosionLayer[b] = reached;
    return -d;
}

double concCapacityRatio(int b) {
    const int c = Bcell[b];
    double r = 0.0;
    for (int s = 1; s <= F79_2; ++s)
        if (Bconc[s][b] > 1e-8) r += conc(s, c) / Bconc[s][b];
    return (r > 0.02 && r < 1.0) ? 1.0 / r : 1.0;
}

void bedLoadDirection(int s) {
    const int n = F79_2;
    double* source = n > 1 ? (Csourcem ? Csourcem[s] : nullptr) : Csource;
    if (!source || !Cconc) return;
    const double ds = S_3[s];
    for (int b = FirstBedCell; b <= LastBedCell; ++b) {
        const int c = Bcell[b];
        if (c <= 0) continue;
        if (fraction(0, s, b) * thickness(0, b) <= ds) continue;
        const int bed = Csurfb[c];
        const double nz = std::clamp(FnormZ[bed], -1.0, 1.0);
        const double tilt = std::sqrt(1.0 - nz * nz);
        const double theta =
            std::max(300.0 * Ckinen[c], 0.0) / (std::fabs(F11_2) * ds * (F11 - 1.0) * 9810.0 + 1e-30);
        // Without shear or slope there is nothing to deflect.
        if (theta <= 0.0 || tilt <= 0.0) continue;
        double m = F78_2 * std::pow(theta, -0.5) * tilt;
        const double u = Cxvel[c], v = Cyvel[c];
        const double nx = FnormX[bed], ny = FnormY[bed];
        const double q = (nx * v - ny * u) / (std::sqrt((u * u + v * v) * (nx * nx + ny * ny)) + 1e-30);
        if (q < 0.0) m = -m;
        const double a = v * m, bb = -u * m;
        auto flux = [&](int f) { return (FvecX[f] * a + FvecY[f] * bb) * 1000.0 * Cconc[s][c]; };
        for (const auto& [face, nb] : {std::pair{Csurfe[c], Ccelle[c]}, {Csurfn[c], Ccelln[c]}}) {
            if (nb <= 0 || face <= 0) continue;
            const double F = flux(face);
            if (F > 0.0) {
                source[c] -= F;
                source[nb] += F;
            }
        }
        for (const auto& [face, nb] : {std::pair{Csurfw[c], Ccellw[c]}, {Csurfs[c], Ccells[c]}}) {
            if (nb <= 0 || face <= 0) continue;
            const double F = flux(face);
            if (F < 0.0) {
                source[c] += F;
                source[nb] -= F;
            }
        }
    }
}
