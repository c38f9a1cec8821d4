// The solvers of the suspended-sediment equation of one size: five symmetric
// Gauss-Seidel sweeps over FirstCell..LastCell in one of four point-update
// forms (shared horizontal coefficients, second order, all six per size, bed
// cells only), run in place, in thread chunks, or over column-aligned
// partitions, and the sweep with the exchange with the bed.
//
// No pass reads a value that another thread is writing: the chunked sweeps
// read a neighbour in another chunk as it stood at the start of the pass
// (sweep_passes.h), and the column passes read only their own partition's
// vertical neighbours from the array they write. Results therefore depend on
// the settings, never on the timing of the threads.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "engine/solver/concentration.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/partitions.h"
#include "engine/solver/sweep_passes.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/suspended_sediment.h"

namespace {

constexpr int ConcSweeps = 5;

// The coefficients one point update reads; null rows take no term.
struct Form {
    const double *ae, *aw, *an, *as, *at, *ab;
    const double *aee, *aww, *ann, *ass, *att, *abb;
    const double *ap, *source;
};

// Terms summed in the order e, w, n, s, t, b, then the second neighbours,
// then the source.
// The listed cells of a top cell beside a taller column (F 137), whose
// coefficients take the place of its plain one on that side.
template <class Read>
double listedTerms(int c, Read read) {
    double sum = 0.0;
    auto side = [&](const int* count, int* const* cells, double* const* anb) {
        if (!count || !cells || !anb || count[c] <= 0 || !cells[c] || !anb[c]) return;
        for (int k = 0; k < std::min(count[c], znumber); ++k) sum += anb[c][k] * read(cells[c][k]);
    };
    side(CmultiCountE, CmultiCellE, CmultiAnbE);
    side(CmultiCountW, CmultiCellW, CmultiAnbW);
    side(CmultiCountN, CmultiCellN, CmultiAnbN);
    side(CmultiCountS, CmultiCellS, CmultiAnbS);
    return sum;
}

template <bool Second, class Read>
inline double pointUpdate(const Form& k, int c, Read read) {
    double sum = k.ae[c] * read(Ccelle[c]);
    sum += k.aw[c] * read(Ccellw[c]);
    sum += k.an[c] * read(Ccelln[c]);
    sum += k.as[c] * read(Ccells[c]);
    if (k.at) sum += k.at[c] * read(Ccellt[c]);
    if (k.ab) sum += k.ab[c] * read(Ccellb[c]);
    if constexpr (Second) {
        sum += k.aee[c] * read(Ccelle[Ccelle[c]]);
        sum += k.aww[c] * read(Ccellw[Ccellw[c]]);
        sum += k.ann[c] * read(Ccelln[Ccelln[c]]);
        sum += k.ass[c] * read(Ccells[Ccells[c]]);
        sum += k.att[c] * read(Ccellt[Ccellt[c]]);
        sum += k.abb[c] * read(Ccellb[Ccellb[c]]);
    }
    if (F137 > 0) sum += listedTerms(c, read);
    return (sum + k.source[c]) / k.ap[c];
}

Form sharedHorizontalForm(int s) {
    return {Cae, Caw, Can, Cas, CatOfSize[s], CabOfSize[s], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            CapOfSize[s], Csourcem[s]};
}

// The second-order form keeps the size's own central coefficient, source and
// vertical rows: the shared Cap, Csource, Cat and Cab would hold another
// size's equation (or none).
Form secondOrderForm(int s) {
    return {Cae, Caw, Can, Cas, CatOfSize[s], CabOfSize[s],
            Caee, Caww, Cann, Cass, CattOfSize ? CattOfSize[s] : Catt, CabbOfSize ? CabbOfSize[s] : Cabb,
            CapOfSize[s], Csourcem[s]};
}

Form ownForm(int s) {
    return {CaeOfSize[s], CawOfSize[s], CanOfSize[s], CasOfSize[s], CatOfSize[s], CabOfSize[s], nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, CapOfSize[s], Csourcem[s]};
}

Form bedLayerForm(int s) {
    return {Cae, Caw, Can, Cas, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            CapOfSize[s], Csourcem[s]};
}

bool validSize(int s) { return s >= 1 && s <= sedimentSizeCount(); }
bool sizeRows(int s) { return validSize(s) && CapOfSize && Csourcem && CatOfSize && CabOfSize; }
bool ownRows() { return CaeOfSize && CawOfSize && CanOfSize && CasOfSize; }
bool secondRows() { return Caee && Caww && Cann && Cass && (CattOfSize || Catt) && (CabbOfSize || Cabb); }

OncePerLog reportedMissingRows;

// A solve without its coefficient rows leaves the concentration as it is and
// says so once.
bool usable(int s, bool own) {
    if (sizeRows(s) && Cf && (!own || ownRows())) return true;
    if (reportedMissingRows.first())
        zlog("The concentration of size %d cannot be solved: its coefficient rows were not made in this run\n", s);
    return false;
}

bool secondOrder() { return convectionScheme(EquationConcentration) == 1; }
bool partitionSolver() { return F164 == 31 || F164 == 33; }
bool serialSolver() { return F164 >= 21 && F164 <= 29; }

// Threads of a region: F 206, or one.
int teamSize() { return std::max(F206, 1); }

// Partitions of the column-aligned variants: 1 when the ninth switch of G 50
// is set, else F 206 when positive, else 1; never more than a table holds.
int partitionCount() {
    static_assert(ConcPartitionCapacity == PartitionCapacity, "the concentration tables hold the usual partitions");
    if (G50[8] > 0) return 1;
    return cappedPartitionCount(F206);
}

// --- Column-aligned partitions (partitions.h) ---------------------------------------

template <class Update>
void partitionSweeps(int first, int last, int& tableFirst, int* tableBounds, Update update) {
    double* const x = Cf;
    double* const y = CfJacobi;
    x[0] = y[0] = 0.0;
    const Partitions parts =
        buildPartitions(first, last, partitionCount(), PartitionCut::EvenShare, tableFirst, tableBounds);
    overPartitions(parts, teamSize(), [&](IndexRange r) { std::copy(x + r.first, x + r.last + 1, y + r.first); });
    for (int sweep = 0; sweep < ConcSweeps; ++sweep) {
        overPartitions(parts, teamSize(), [&](IndexRange r) { upwardColumnPass<false>(r, Ccellb, x, y, update); });
        overPartitions(parts, teamSize(), [&](IndexRange r) { downwardColumnPass<false>(r, Ccellt, x, y, update); });
    }
}

// --- Helpers of the three solvers ----------------------------------------------------

struct Range {
    int first;
    int last;
};

Range solvedRange() { return {std::max(FirstCell, 1), LastCell}; }

template <bool Second>
auto updateOf(const Form& k) {
    return [k](int c, auto read) { return pointUpdate<Second>(k, c, read); };
}

// The exchange with the bed at a bed cell: what the transport formula would
// pick up, at most the sediment of the size in bed layer 1 that one time step
// may release plus what settles in the same step.
struct BedExchange {
    int s;
    double w;

    double at(int c, double conc) const {
        const int b = Cbedcell[c];
        if (b < 1) return 0.0;
        const double frac = BSedDistrib[1][s][b];
        const double thick = BSedDistrib[1][0][b];
        const double stock = frac * thick;
        const double release = F17 > 1e-8 ? stock * F26 / F17 : (stock > 0.0 ? std::numeric_limits<double>::max() : 0.0);
        const double area = 1000.0 * Barea[b];
        const double most = area * (release + conc * w);
        const double pickup = area * frac * Bconc[s][b] * w;
        return std::min(most, pickup);
    }
};

void bedExchangeSweeps(int s, Range r) {
    const Form k = sharedHorizontalForm(s);
    const BedExchange ex{s, fallVelocity(s)};
    double* const x = Cf;
    double* const stored = BexchangeFlux ? BexchangeFlux[s] : nullptr;
    auto read = [x](int nb) { return x[nb]; };
    auto update = [&](int c, bool store) {
        if (Ccellb[c] > 0) return pointUpdate<false>(k, c, read);
        double sum = k.ae[c] * x[Ccelle[c]];
        sum += k.aw[c] * x[Ccellw[c]];
        sum += k.an[c] * x[Ccelln[c]];
        sum += k.as[c] * x[Ccells[c]];
        sum += k.at[c] * x[Ccellt[c]];
        sum += k.ab[c] * x[Ccellb[c]];
        if (F137 > 0) sum += listedTerms(c, read);
        const double e = ex.at(c, x[c]);
        if (store && stored && Cbedcell[c] >= 1) stored[Cbedcell[c]] = e;
        return (sum + e + k.source[c]) / k.ap[c];
    };
    for (int sweep = 0; sweep < ConcSweeps; ++sweep) {
        for (int c = r.first; c <= r.last; ++c) x[c] = update(c, false);
        for (int c = r.last; c >= r.first; --c) x[c] = update(c, true);
    }
}

bool bedExchangeData() { return F134 >= 1 && BSedDistrib && BSedDistrib[1] && Bconc && Barea && Cbedcell; }

OncePerLog reportedNoBedData;

}  // namespace

void solveConcSize(int s) {
    if (!usable(s, false)) return;
    const Range r = solvedRange();
    if (r.last < r.first) return;
    const bool second = secondOrder() && secondRows();
    if (F253 == 1) {
        if (bedExchangeData()) {
            bedExchangeSweeps(s, r);
            return;
        }
        if (reportedNoBedData.first())
            zlog("The exchange with the bed (F 253 1) needs the bed layers and bed concentrations, which this run "
                 "does not have; the concentration is solved without it\n");
    }
    if (partitionSolver() && !secondOrder()) {
        partitionSweeps(r.first, r.last, ConcPartitionFirst, ConcPartitionBounds,
                        updateOf<false>(sharedHorizontalForm(s)));
        return;
    }
    const int chunks = serialSolver() ? 1 : teamSize();
    if (second)
        symmetricSweeps(Cf, CfJacobi, r.first, r.last, ConcSweeps, chunks, updateOf<true>(secondOrderForm(s)));
    else
        symmetricSweeps(Cf, CfJacobi, r.first, r.last, ConcSweeps, chunks, updateOf<false>(sharedHorizontalForm(s)));
}

void solveConcSizeOwnCoefs(int s) {
    if (!usable(s, true)) return;
    const Range r = solvedRange();
    if (r.last < r.first) return;
    const auto update = updateOf<false>(ownForm(s));
    if (partitionSolver() && !secondOrder()) {
        partitionSweeps(r.first, r.last, ConcOwnPartitionFirst, ConcOwnPartitionBounds, update);
        return;
    }
    // The per-size rows are not assembled in the second-order scheme; the
    // control reader refuses that combination, and a concentration is never
    // solved from rows that were not assembled.
    if (secondOrder()) return;
    symmetricSweeps(Cf, CfJacobi, r.first, r.last, ConcSweeps, serialSolver() ? 1 : teamSize(), update);
}

void solveConcSize2D(int s) {
    if (!usable(s, false)) return;
    const Range r = solvedRange();
    if (r.last < r.first) return;
    const Form k = bedLayerForm(s);
    // Cells with a cell below keep their value: the update returns it.
    auto update = [k](int c, auto read) { return Ccellb[c] > 0 ? read(c) : pointUpdate<false>(k, c, read); };
    if (partitionSolver()) {
        double* const x = Cf;
        double* const y = CfJacobi;
        x[0] = y[0] = 0.0;
        const Partitions parts =
            buildPartitions(r.first, r.last, partitionCount(), PartitionCut::EvenShare, Conc2DPartitionFirst,
                            Conc2DPartitionBounds);
        overPartitions(parts, teamSize(), [&](IndexRange p) { std::copy(x + p.first, x + p.last + 1, y + p.first); });
        for (int sweep = 0; sweep < ConcSweeps; ++sweep) {
            overPartitions(parts, teamSize(), [&](IndexRange p) {
                auto read = [x](int nb) { return x[nb]; };
                for (int c = p.first; c <= p.last; ++c)
                    if (Ccellb[c] <= 0) y[c] = pointUpdate<false>(k, c, read);
            });
            overPartitions(parts, teamSize(), [&](IndexRange p) {
                auto read = [y](int nb) { return y[nb]; };
                for (int c = p.last; c >= p.first; --c)
                    if (Ccellb[c] <= 0) x[c] = pointUpdate<false>(k, c, read);
            });
        }
        return;
    }
    const int chunks = F206 >= 20 && F206 <= 30 ? F206 : 1;
    symmetricSweeps(Cf, CfJacobi, r.first, r.last, ConcSweeps, chunks, update);
}
