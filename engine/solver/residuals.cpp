// How far the current values of the solved variable are from satisfying the
// assembled equation: per cell r_P = sum of a_nb f_nb + Csource - Cap f_P, the
// sum of |r_P| over a range scaled by the equation's reference, the per-cell
// residual arrays and the reports of large residuals.
#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/setup/zidido_log.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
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
#include "engine/state/sediment.h"

namespace {

bool measured(int equation) { return equation >= 1 && equation <= 6; }

// The per-cell residual array of an equation (1..6), nullptr when it does
// not exist.
double* cellResidualArray(int equation) {
    switch (equation) {
        case EquationU: return Cu_res;
        case EquationV: return Cv_res;
        case EquationW: return Cw_res;
        case EquationPressure: return Cpres_res;
        case EquationK: return Ck_res;
        case EquationEpsilon: return Ceps_res;
        default: return nullptr;
    }
}

bool secondOrder() {
    return convectionScheme(Equation) == 1 && Caee && Caww && Cann && Cass && Catt && Cabb;
}

bool listsExist() {
    return F137 > 0 && CmultiCountE && CmultiCountW && CmultiCountN && CmultiCountS && CmultiCellE && CmultiCellW &&
           CmultiCellN && CmultiCellS && CmultiAnbE && CmultiAnbW && CmultiAnbN && CmultiAnbS;
}

bool listSecondsExist() { return CmultiAnbbE && CmultiAnbbW && CmultiAnbbN && CmultiAnbbS; }

// One horizontal side of a cell for the list forms.
struct Side {
    const int* count;
    int* const* cells;
    double* const* anb;
    double* const* anbb;
    const int* next;      // the neighbour on this side
    const double* plain;  // the plain coefficient of this side
    const double* plainSecond;
};

// The six-neighbour sums, in the order east, west, north, south, top, bottom.
[[gnu::always_inline]] inline double plainFirst(int c, const double* f) {
    return Cae[c] * f[Ccelle[c]] + Caw[c] * f[Ccellw[c]] + Can[c] * f[Ccelln[c]] + Cas[c] * f[Ccells[c]] +
           Cat[c] * f[Ccellt[c]] + Cab[c] * f[Ccellb[c]];
}

[[gnu::always_inline]] inline double plainSecond(int c, const double* f) {
    return Caee[c] * f[Ccelle[Ccelle[c]]] + Caww[c] * f[Ccellw[Ccellw[c]]] + Cann[c] * f[Ccelln[Ccelln[c]]] +
           Cass[c] * f[Ccells[Ccells[c]]] + Catt[c] * f[Ccellt[Ccellt[c]]] + Cabb[c] * f[Ccellb[Ccellb[c]]];
}

double sideSum(const Side& s, int c, const double* f, bool second) {
    const int n = std::clamp(s.count[c], 0, znumber);
    if (n == 0) {
        double sum = s.plain[c] * f[s.next[c]];
        if (second) sum += s.plainSecond[c] * f[s.next[s.next[c]]];
        return sum;
    }
    const int c0 = s.cells[c][0];
    double sum = 0.0;
    for (int k = 0; k < n; ++k) {
        sum += s.anb[c][k] * f[c0 + k];
        if (second) sum += s.anbb[c][k] * f[s.next[c0 + k]];
    }
    return sum;
}

double listNeighbours(int c, const double* f, bool second) {
    const Side east{CmultiCountE, CmultiCellE, CmultiAnbE, CmultiAnbbE, Ccelle, Cae, Caee};
    const Side west{CmultiCountW, CmultiCellW, CmultiAnbW, CmultiAnbbW, Ccellw, Caw, Caww};
    const Side north{CmultiCountN, CmultiCellN, CmultiAnbN, CmultiAnbbN, Ccelln, Can, Cann};
    const Side south{CmultiCountS, CmultiCellS, CmultiAnbS, CmultiAnbbS, Ccells, Cas, Cass};
    return sideSum(east, c, f, second) + sideSum(west, c, f, second) + sideSum(north, c, f, second) +
           sideSum(south, c, f, second) + Cat[c] * f[Ccellt[c]] + Cab[c] * f[Ccellb[c]];
}

enum class Form { PlainFirst, PlainSecond, ListsFirst, ListsSecond };

Form currentForm() {
    const bool second = secondOrder();
    if (listsExist()) return second && listSecondsExist() ? Form::ListsSecond : Form::ListsFirst;
    return second ? Form::PlainSecond : Form::PlainFirst;
}

[[gnu::always_inline]] inline double cellResidual(int c, Form form, const double* f) {
    double nb = 0.0;
    switch (form) {
        case Form::PlainFirst: nb = plainFirst(c, f); break;
        case Form::PlainSecond: nb = plainFirst(c, f) + plainSecond(c, f); break;
        case Form::ListsFirst: nb = listNeighbours(c, f, false); break;
        case Form::ListsSecond: nb = listNeighbours(c, f, true); break;
    }
    return nb + Csource[c] - Cap[c] * f[c];
}

// --- Large-residual reports ---------------------------------------------------------

double at(const double* a, int i) { return a ? a[i] : 0.0; }
int at(const int* a, int i) { return a ? a[i] : 0; }

// One value of the cell and its neighbours west, east, north, south (and
// bottom, top when `six`).
void neighbourLine(std::string& out, const char* label, const double* a, int c, bool six) {
    appendReport(out, "%s: %lg %lg %lg %lg %lg", label, at(a, c), at(a, Ccellw[c]), at(a, Ccelle[c]), at(a, Ccelln[c]),
            at(a, Ccells[c]));
    if (six) appendReport(out, " %lg %lg", at(a, Ccellb[c]), at(a, Ccellt[c]));
    out += "\n";
}

void epsDataLine(std::string& out, const char* label, int c, const char* end) {
    const double concentration = Cconc ? Cconc[0][c] : 0.0;
    appendReport(out, "Eps-data %s: %d %d %d %d %d %d %lg %lg %lg %lg\n%s", label, at(Fflagflow, Csurfw[c]),
            at(Fflagflow, Csurfe[c]), at(Fflagflow, Csurfn[c]), at(Fflagflow, Csurfs[c]), at(Fflagflow, Csurft[c]),
            at(Fflagflow, Csurfb[c]), at(Cidist, c), at(Cjdist, c), at(Ckdist, c), concentration, end);
}

// The report of a cell with a large residual, written as one block so that
// reports from several threads do not interleave.
void reportLargeResidual(int c, double residual, const double* f, Form form) {
    std::string out;
    appendReport(out, "Large residual for f(%d,%d) : %lg, value: %lf\n", c, Equation, residual, f[c]);
    if (F1 == 'E') {
        const bool pressure = Equation == EquationPressure;
        const bool second = !pressure && form == Form::PlainSecond;
        const bool six = !pressure;
        appendReport(out, "Source, ap, anb = %lg %lg %lg %lg %lg %lg %lg %lg\n", Csource[c], Cap[c], Caw[c], Cae[c],
                Can[c], Cas[c], Cat[c], Cab[c]);
        if (second)
            appendReport(out, "anbb = %lg %lg %lg %lg %lg %lg\n", Caww[c], Caee[c], Cann[c], Cass[c], Catt[c], Cabb[c]);
        appendReport(out, "Vol, Ckdist, areas: %lg %lg %lg %lg %lg %lg\n", at(Cvol, c), at(Ckdist, c),
                at(Farea, Csurfw[c]), at(Farea, Csurfe[c]), at(Farea, Csurfn[c]), at(Farea, Csurfs[c]));
        neighbourLine(out, "InvAp", CinvAp, c, six);
        appendReport(out, "Fluxes: %lg %lg %lg %lg %lg %lg\n", at(Fflux, Csurfw[c]), at(Fflux, Csurfe[c]),
                at(Fflux, Csurfn[c]), at(Fflux, Csurfs[c]), at(Fflux, Csurfb[c]), at(Fflux, Csurft[c]));
        neighbourLine(out, "X-velocities", Cxvel, c, six);
        neighbourLine(out, "Y-velocities", Cyvel, c, six);
        neighbourLine(out, "Z-velocities", Czvel, c, six);
        neighbourLine(out, "kinen", Ckinen, c, six);
        neighbourLine(out, "epsilon", Cepsilon, c, six);
        if (second)
            appendReport(out, "epsilon,nbb: %lg %lg %lg %lg %lg %lg\n", at(Cepsilon, Ccellw[Ccellw[c]]),
                    at(Cepsilon, Ccelle[Ccelle[c]]), at(Cepsilon, Ccelln[Ccelln[c]]),
                    at(Cepsilon, Ccells[Ccells[c]]), at(Cepsilon, Ccellb[Ccellb[c]]),
                    at(Cepsilon, Ccellt[Ccellt[c]]));
        neighbourLine(out, "gamma", CnutH, c, six);
        if (!pressure) neighbourLine(out, "Pressure", Pres, c, true);
        appendReport(out, "TurbDensFlag: %d, TurbulenceModel %d, MinGamma %lg, ArtEddyVisc %lg\n", F71, TurbulenceModel,
                F72, F34);
        epsDataLine(out, "central", c, "");
        epsDataLine(out, "west", Ccellw[c], "");
        epsDataLine(out, "east", Ccelle[c], "");
        epsDataLine(out, "north", Ccelln[c], "");
        epsDataLine(out, "south", Ccells[c], "\n");
    }
    zlog("%s", out.c_str());
}

double reportThreshold() {
    const double scaled = NoCells > 0 ? F38 * ResidualScale[Equation] / NoCells : 0.0;
    return std::max(scaled, 0.01);
}

}  // namespace

double residualReportThreshold() { return reportThreshold(); }

namespace {

// The pressure correction's residual is its source (the continuity defect).
// The loop once with the per-cell array (F 153 = 1, no reports) and once with
// the reports, so that neither asks which for each cell.
double pressureResidualSum(int first, int last, const double* f, bool cellArrays, double* stored) {
    const double* const source = Csource;
    double sum = 0.0;
    if (cellArrays) {
        for (int c = first; c <= last; ++c) {
            const double r = source[c];
            sum += std::fabs(r);
            if (stored) stored[c] = r;
        }
        return sum;
    }
    const double d = reportThreshold();
    for (int c = first; c <= last; ++c) {
        const double r = std::fabs(source[c]);
        sum += r;
        if (r > d) [[unlikely]]
            reportLargeResidual(c, r, f, Form::PlainFirst);
    }
    return sum;
}

// The plain forms with the arrays in local pointers, the residual
// cellResidual's term for term, summed over the cells in their order. A fixed
// cell (Cap 1e15 or more) adds 0 instead of being left out: the sum starts at +0 and
// adds only values of zero or more, so adding +0 leaves its bits, and the
// loop has no branch per cell but the rare report. `Stored` writes the
// per-cell array (F 153 = 1, which has no reports), `Reports` reports every
// cell above `limit`.
template <bool Second, bool Stored, bool Reports>
double plainResidualSum(int first, int last, const double* f, double* stored, double limit) {
    constexpr Form own = Second ? Form::PlainSecond : Form::PlainFirst;
    const double *const ae = Cae, *const aw = Caw, *const an = Can, *const as = Cas, *const at = Cat,
                        *const ab = Cab;
    const double *const aee = Caee, *const aww = Caww, *const ann = Cann, *const ass = Cass, *const att = Catt,
                        *const abb = Cabb;
    const double *const ap = Cap, *const source = Csource;
    const int *const ne = Ccelle, *const nw = Ccellw, *const nn = Ccelln, *const ns = Ccells, *const nt = Ccellt,
                     *const nb = Ccellb;
    double total = 0.0;
    for (int c = first; c <= last; ++c) {
        double sum = ae[c] * f[ne[c]] + aw[c] * f[nw[c]] + an[c] * f[nn[c]] + as[c] * f[ns[c]] + at[c] * f[nt[c]] +
                     ab[c] * f[nb[c]];
        if constexpr (Second)
            sum = sum + (aee[c] * f[ne[ne[c]]] + aww[c] * f[nw[nw[c]]] + ann[c] * f[nn[nn[c]]] +
                         ass[c] * f[ns[ns[c]]] + att[c] * f[nt[nt[c]]] + abb[c] * f[nb[nb[c]]]);
        const double a = ap[c];
        const double r = sum + source[c] - a * f[c];
        const bool fixed = a >= 1e15;
        const double size = fixed ? 0.0 : std::fabs(r);
        total += size;
        if constexpr (Stored)
            if (!fixed) stored[c] = r / a;
        if constexpr (Reports)
            if (size > limit) [[unlikely]]
                reportLargeResidual(c, size, f, own);
    }
    return total;
}

template <bool Second>
double plainResidualSumOf(int first, int last, const double* f, double* stored, bool reports) {
    if (stored) return plainResidualSum<Second, true, false>(first, last, f, stored, 0.0);
    if (!reports) return plainResidualSum<Second, false, false>(first, last, f, nullptr, 0.0);
    // Reported where |r| exceeds the threshold or 10000.
    const double limit = std::min(reportThreshold(), 10000.0);
    return plainResidualSum<Second, false, true>(first, last, f, nullptr, limit);
}

}  // namespace

double residualSumOfRange(int first, int last) {
    const int e = Equation;
    if (!measured(e)) return 0.0;
    const double* f = Cf;
    const bool cellArrays = F153 == 1;
    double* stored = cellArrays ? cellResidualArray(e) : nullptr;

    if (e == EquationPressure) return pressureResidualSum(first, last, f, cellArrays, stored);

    const Form form = currentForm();
    const bool reports = !cellArrays;
    // The list forms once for each form, so that the residual of a cell is
    // formed inline without asking for the form again.
    auto run = [&](auto formConstant) {
        constexpr Form own = decltype(formConstant)::value;
        double total = 0.0;
        for (int c = first; c <= last; ++c) {
            if (Cap[c] >= 1e15) continue;  // fixed cell
            const double r = cellResidual(c, own, f);
            total += std::fabs(r);
            if (stored) stored[c] = r / Cap[c];
        }
        return total;
    };
    switch (form) {
        case Form::PlainFirst: return plainResidualSumOf<false>(first, last, f, stored, reports);
        case Form::PlainSecond: return plainResidualSumOf<true>(first, last, f, stored, reports);
        case Form::ListsFirst: return run(std::integral_constant<Form, Form::ListsFirst>{});
        case Form::ListsSecond: return run(std::integral_constant<Form, Form::ListsSecond>{});
    }
    return 0.0;
}

double scaleResidual(double sum, ResidualCaller caller) {
    const int e = Equation;
    if (!measured(e)) return 0.0;
    if (ResidualScale[e] < 1e-10) {
        if (caller == ResidualCaller::Serial)
            stopEquation("Error, residual not set for Equation no. %d\n"
                         "This error often occur when inflow discharges are not set.\n\n",
                         e);
        // The chunked measure may run in a parallel region: the stop is
        // then kept for its end, and the residual counts as 0 until then.
        stopEquationOrKeep("Error residual not set for equation %d: the inflow discharge is probably not set;\n"
                           "set it in the DischargeEditor or with F 237, or default discharge groups with F 314\n\n",
                           e);
        return 0.0;
    }
    return sum / ResidualScale[e];
}

void computeResidual(int first, int last) {
    if (!measured(Equation)) return;
    double sum = residualSumOfRange(first, last);
    if (Equation == EquationPressure && F153 == 1) sum -= NetGroupDischarge;
    const double scaled = scaleResidual(sum, ResidualCaller::Serial);
    setMaxResidual(Equation, maxResidual(Equation) + scaled);
}

double computeResidualChunk(int first, int last) {
    if (!measured(Equation)) return 0.0;
    return scaleResidual(residualSumOfRange(first, last), ResidualCaller::Chunked);
}

void refreshResidualArrays(int first, int last) {
    double* stored = cellResidualArray(Equation);
    if (!stored) return;
    if (Equation == EquationPressure) {
        for (int c = first; c <= last; ++c) stored[c] = Csource[c];
        return;
    }
    for (int c = first; c <= last; ++c)
        stored[c] = Cap[c] >= 1e15 ? 0.0 : cellResidual(c, Form::PlainFirst, Cf) / Cap[c];
}

void computeResidualFast() {
    for (int k = 1; k <= 6; ++k)
        if (ResidualScale[k] < 1e-10) stopEquation("Error, residual not set for equation no. %d\n", k);
    if (!FiveVariables || !FiveInvCap || !Csourcem || LastCell < FirstCell) return;
    const bool second = secondOrder();
    constexpr int equationOf[5] = {EquationU, EquationV, EquationW, EquationK, EquationEpsilon};
    const int first = FirstCell, last = LastCell;
    // The corrections of all cells are taken from the values as they stand,
    // and only then replace them, so that no cell reads a neighbour's
    // correction in place of its value.
    std::vector<double> correction(static_cast<std::size_t>(last - first + 1));
    for (int j = 0; j < 5; ++j) {
        double* x = FiveVariables[j];
        const double* inv = FiveInvCap[j];
        double sum = 0.0;
        for (int c = first; c <= last; ++c) {
            double delta = x[c];
            if (inv[c] > 1e-14) {
                double nb = plainFirst(c, x);
                if (second) nb += plainSecond(c, x);
                delta = (nb + Csourcem[j][c] - x[c] / inv[c]) * inv[c];
                sum += std::fabs(delta);
            }
            correction[c - first] = delta;
        }
        double* stored = F153 == 1 ? cellResidualArray(equationOf[j]) : nullptr;
        for (int c = first; c <= last; ++c) {
            if (!(inv[c] > 1e-14)) continue;
            x[c] = correction[c - first];
            if (stored) stored[c] = x[c];
        }
        setMaxResidual(equationOf[j], sum / ResidualScale[equationOf[j]]);
    }
}
