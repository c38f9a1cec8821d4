// The Gauss-Seidel solvers: converged one-dimensional convection-diffusion
// against the discrete power-law solution and the exponential, a linear field
// on a Laplace problem, the residual history against a reference sweep written
// here, the chunked sweeps (bits run after run, one chunk as serial, the
// converged solution), the multi-neighbour form, the five coupled variables,
// the two special sweeps, and the choice of method with its fallbacks.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/setup/zidido_log.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/spin_wait.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

using Field = std::vector<double>;

Field field(const double* a) { return Field(a, a + NoCells + 1); }
void setField(double* a, const Field& f) { std::copy(f.begin(), f.end(), a); }

void fix(int c, double value) {
    Cap[c] = 1e20;
    Csource[c] = 1e20 * value;
}

void centralFromNeighbours(int c) {
    Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
    Csource[c] = 0.0;
}

bool sameBits(const Field& a, const Field& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// --- One-dimensional convection-diffusion -----------------------------------------

// N cells in a line, up a column or along i, unit areas and centre distances,
// viscosity 1 (D0 = 1) and the cell Peclet number P as the flux of every
// interior face; the first cell fixed at 0, the last at 1. The power-law
// coefficients give phi_k = (r^(k-1) - 1) / (r^(N-1) - 1), with r = 1 + P / A
// (r = 1 / (1 + |P| / A) for P below 0), A = (1 - 0.1 |P|)^5 on vertical faces
// and 1 along i.
constexpr int LineCells = 12;

struct LineCase {
    bool vertical;
    double peclet;
};

Field solveLine(const LineCase& k) {
    BoxGrid grid(k.vertical ? BoxGridShape{.blocks = {{1, 1}}, .cellsPerColumn = LineCells, .water = 1.0 * LineCells}
                            : BoxGridShape{.blocks = {{LineCells, 1}}, .cellsPerColumn = 1, .water = 1.0});
    EXPECT_EQ(metric(), 0);
    for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = 1.0;
    for (int c = 1; c < LineCells; ++c) Fflux[k.vertical ? Csurft[c] : Csurfe[c]] = k.peclet;
    Equation = EquationU;  // conductance factor 1 for every turbulence model
    computeCoefficients(FirstSurface, LastSurface);
    for (int c = 1; c <= NoCells; ++c) centralFromNeighbours(c);
    fix(1, 0.0);
    fix(LineCells, 1.0);
    Cf = Ckinen;
    solveGaussSeidel(1, LineCells, 3000);
    return field(Cf);
}

TEST(GaussSeidel, ConvectionDiffusionConvergesToTheDiscretePowerLawSolution) {
    const LineCase cases[] = {{true, 0.0},  {true, 0.5},   {true, 2.0},   {true, 5.0},   {true, -0.5},
                              {true, -2.0}, {false, 0.0},  {false, 0.5},  {false, 3.0},  {false, -1.5}};
    for (const LineCase& k : cases) {
        CaseDir dir;
        const Field phi = solveLine(k);
        const double p = std::fabs(k.peclet);
        const double a = k.vertical ? std::pow(1.0 - 0.1 * p, 5) : 1.0;
        const double r = k.peclet >= 0 ? 1.0 + p / a : 1.0 / (1.0 + p / a);
        for (int c = 1; c <= LineCells; ++c) {
            const double discrete =
                p == 0 ? (c - 1.0) / (LineCells - 1.0) : (std::pow(r, c - 1) - 1.0) / (std::pow(r, LineCells - 1) - 1.0);
            EXPECT_NEAR(phi[c], discrete, 1e-13) << (k.vertical ? "column" : "along i") << ", P = " << k.peclet
                                                 << ", cell " << c;
            if (k.vertical) {
                // The exact solution between the fixed centres; the power law
                // stays close to it.
                const double exact = p == 0 ? (c - 1.0) / (LineCells - 1.0)
                                            : std::expm1(k.peclet * (c - 1)) / std::expm1(k.peclet * (LineCells - 1));
                EXPECT_NEAR(phi[c], exact, 0.01) << "P = " << k.peclet << ", cell " << c;
            }
        }
    }
}

// --- Laplace problem on a flat box --------------------------------------------------

// A box of 5 x 4 columns of 4 cells (dx 1, dy 2, cells 0.5 high), viscosity 1,
// no flux: the assembled coefficients are a Laplace problem. Cells with a
// missing neighbour are fixed at the linear field 1 + 0.3 x + 0.2 y - 0.5 z.
struct Laplace {
    BoxGrid grid{{.blocks = {{5, 4}}, .cellsPerColumn = 4, .dx = 1.0, .dy = 2.0, .water = 2.0}};
    Field linear;
    static bool boundary(int c) { return !Ccelle[c] || !Ccellw[c] || !Ccelln[c] || !Ccells[c] || !Ccellt[c] || !Ccellb[c]; }
    Laplace() {
        EXPECT_EQ(metric(), 0);
        for (int c = 1; c <= NoCells; ++c) CnutH[c] = CnutV[c] = 1.0;
        Equation = EquationU;
        computeCoefficients(FirstSurface, LastSurface);
        linear.assign(NoCells + 1, 0.0);
        Cf = Ckinen;
        for (int c = 1; c <= NoCells; ++c) {
            linear[c] = 1.0 + 0.3 * Cx[c] + 0.2 * Cy[c] - 0.5 * Cz[c];
            if (boundary(c)) {
                fix(c, linear[c]);
                Cf[c] = linear[c];
            } else {
                centralFromNeighbours(c);
                Cf[c] = 0.0;
            }
        }
    }
};

TEST(GaussSeidel, LinearFieldIsTheSolutionOfALaplaceProblem) {
    CaseDir dir;
    Laplace box;
    solveGaussSeidel(1, NoCells, 400);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cf[c], box.linear[c], 1e-13) << "cell " << c;
    // The linear field is a fixed point of a sweep.
    setField(Cf, box.linear);
    solveGaussSeidel(1, NoCells, 1);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cf[c], box.linear[c], 1e-14) << "cell " << c;
}

// The same problem by a sweep over (i, j, k) with coefficients from the cell
// sizes, and its residual sum of |sum a_nb phi_nb - a_P phi_P| over the free
// cells.
class ReferenceSweep {
public:
    explicit ReferenceSweep(const Laplace& box) : box_(box) {
        const BoxGridShape& s = box.grid.shape();
        ni_ = s.blocks[0].columnsI;
        nj_ = s.blocks[0].columnsJ;
        nk_ = s.cellsPerColumn;
        const double h = (s.water - s.bed) / nk_;
        ax_ = s.dy * h / s.dx;
        ay_ = s.dx * h / s.dy;
        az_ = s.dx * s.dy / h;
        phi_.assign(static_cast<std::size_t>(ni_ * nj_ * nk_), 0.0);
        for (int i = 0; i < ni_; ++i)
            for (int j = 0; j < nj_; ++j)
                for (int k = 0; k < nk_; ++k) at(i, j, k) = free(i, j, k) ? 0.0 : box.linear[cellOf(i, j, k)];
    }

    void sweep() {
        for (int i = 0; i < ni_; ++i)
            for (int j = 0; j < nj_; ++j)
                for (int k = 0; k < nk_; ++k) update(i, j, k);
        for (int i = ni_ - 1; i >= 0; --i)
            for (int j = nj_ - 1; j >= 0; --j)
                for (int k = nk_ - 1; k >= 0; --k) update(i, j, k);
    }

    double residual() const {
        return sumOver([&](int i, int j, int k) { return phi_[index(i, j, k)]; });
    }
    // The same measure of a field over the engine's cells.
    double residualOf(const double* f) const {
        return sumOver([&](int i, int j, int k) { return f[cellOf(i, j, k)]; });
    }
    double value(int i, int j, int k) const { return phi_[index(i, j, k)]; }
    int cellOf(int i, int j, int k) const { return box_.grid.cell(i + 2, j + 2, k + 1); }
    int ni() const { return ni_; }
    int nj() const { return nj_; }
    int nk() const { return nk_; }

private:
    bool free(int i, int j, int k) const {
        return i > 0 && i < ni_ - 1 && j > 0 && j < nj_ - 1 && k > 0 && k < nk_ - 1;
    }
    std::size_t index(int i, int j, int k) const { return static_cast<std::size_t>((i * nj_ + j) * nk_ + k); }
    double& at(int i, int j, int k) { return phi_[index(i, j, k)]; }

    void update(int i, int j, int k) {
        if (!free(i, j, k)) return;
        double sum = ax_ * at(i + 1, j, k);
        sum += ax_ * at(i - 1, j, k);
        sum += ay_ * at(i, j + 1, k);
        sum += ay_ * at(i, j - 1, k);
        sum += az_ * at(i, j, k + 1);
        sum += az_ * at(i, j, k - 1);
        at(i, j, k) = sum / (2 * ax_ + 2 * ay_ + 2 * az_);
    }

    template <class Value>
    double sumOver(Value v) const {
        double sum = 0;
        for (int i = 1; i < ni_ - 1; ++i)
            for (int j = 1; j < nj_ - 1; ++j)
                for (int k = 1; k < nk_ - 1; ++k)
                    sum += std::fabs(ax_ * (v(i + 1, j, k) + v(i - 1, j, k)) + ay_ * (v(i, j + 1, k) + v(i, j - 1, k)) +
                                     az_ * (v(i, j, k + 1) + v(i, j, k - 1)) -
                                     2 * (ax_ + ay_ + az_) * v(i, j, k));
        return sum;
    }

    const Laplace& box_;
    int ni_, nj_, nk_;
    double ax_, ay_, az_;
    std::vector<double> phi_;
};

TEST(GaussSeidel, ResidualHistoryMatchesAReferenceSweep) {
    CaseDir dir;
    Laplace box;
    ReferenceSweep reference(box);
    ASSERT_GT(reference.residualOf(Cf), 1.0);
    ASSERT_NEAR(reference.residualOf(Cf), reference.residual(), 1e-12);
    for (int sweep = 1; sweep <= 25; ++sweep) {
        solveGaussSeidel(1, NoCells, 1);
        reference.sweep();
        const double expected = reference.residual();
        EXPECT_NEAR(reference.residualOf(Cf), expected, 1e-9 * expected + 1e-13) << "sweep " << sweep;
    }
    for (int i = 0; i < reference.ni(); ++i)
        for (int j = 0; j < reference.nj(); ++j)
            for (int k = 0; k < reference.nk(); ++k)
                EXPECT_NEAR(Cf[reference.cellOf(i, j, k)], reference.value(i, j, k), 1e-13);
}

// --- Chunked sweeps ------------------------------------------------------------------

// A diagonally dominant system with random coefficients and sources on a box
// of 6 x 5 columns of 4 cells, optionally with second-neighbour coefficients:
// Cap is `dominance` times the sum of the neighbour coefficients' sizes.
struct RandomSystem {
    BoxGrid grid;
    Field start;
    explicit RandomSystem(bool second, double dominance = 1.05, int columnsI = 6)
        : grid({.blocks = {{columnsI, 5}}, .cellsPerColumn = 4}) {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> coefficient(0.1, 1.0), value(-1.0, 1.0);
        Equation = EquationK;
        Cf = Ckinen;
        if (second) {
            makeSecondNeighbourArrays();
            K6[EquationK] = 1;
        }
        double* first[6] = {Cae, Caw, Can, Cas, Cat, Cab};
        const int* next[6] = {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb};
        double* beyond[6] = {Caee, Caww, Cann, Cass, Catt, Cabb};
        start.assign(NoCells + 1, 0.0);
        for (int c = 1; c <= NoCells; ++c) {
            double sum = 0;
            for (int d = 0; d < 6; ++d) {
                first[d][c] = next[d][c] ? coefficient(random) : 0.0;
                sum += first[d][c];
                if (second) {
                    beyond[d][c] = next[d][next[d][c]] ? -0.2 * coefficient(random) : 0.0;
                    sum += std::fabs(beyond[d][c]);
                }
            }
            Cap[c] = dominance * sum + 0.01;
            Csource[c] = value(random);
            start[c] = value(random);
        }
        setField(Cf, start);
    }
};

Field solveChunked(const Field& start, int first, int last, int sweeps, int chunks) {
    setField(Cf, start);
    solveGaussSeidelChunked(first, last, sweeps, chunks);
    return field(Cf);
}

Field solveSerial(const Field& start, int first, int last, int sweeps) {
    setField(Cf, start);
    solveGaussSeidel(first, last, sweeps);
    return field(Cf);
}

// The symmetric sweep written out plainly: each pass in place, every
// neighbour read from the array, the terms summed in the point update's order.
void referenceSweeps(double* x, int first, int last, int sweeps, bool second) {
    auto update = [&](int c) {
        double sum = Cae[c] * x[Ccelle[c]];
        sum += Caw[c] * x[Ccellw[c]];
        sum += Can[c] * x[Ccelln[c]];
        sum += Cas[c] * x[Ccells[c]];
        sum += Cat[c] * x[Ccellt[c]];
        sum += Cab[c] * x[Ccellb[c]];
        if (second) {
            sum += Caee[c] * x[Ccelle[Ccelle[c]]];
            sum += Caww[c] * x[Ccellw[Ccellw[c]]];
            sum += Cann[c] * x[Ccelln[Ccelln[c]]];
            sum += Cass[c] * x[Ccells[Ccells[c]]];
            sum += Catt[c] * x[Ccellt[Ccellt[c]]];
            sum += Cabb[c] * x[Ccellb[Ccellb[c]]];
        }
        x[c] = (sum + Csource[c]) / Cap[c];
    };
    for (int p = 0; p < sweeps; ++p) {
        for (int c = first; c <= last; ++c) update(c);
        for (int c = last; c >= first; --c) update(c);
    }
}

// Renumbers the cells of the system by a random permutation (cell 0 stays
// "none"), so that a cell's neighbours below and above are no longer the
// cells next to it in the numbering.
void shuffleNumbering(RandomSystem& system, bool second) {
    std::vector<int> to(static_cast<size_t>(NoCells) + 1);
    for (int c = 0; c <= NoCells; ++c) to[static_cast<size_t>(c)] = c;
    std::mt19937 random(5);
    std::shuffle(to.begin() + 1, to.end(), random);
    auto moveCells = [&](double* a) {
        const Field old = field(a);
        for (int c = 1; c <= NoCells; ++c) a[to[static_cast<size_t>(c)]] = old[static_cast<size_t>(c)];
    };
    for (double* a : {Cae, Caw, Can, Cas, Cat, Cab, Cap, Csource}) moveCells(a);
    if (second)
        for (double* a : {Caee, Caww, Cann, Cass, Catt, Cabb}) moveCells(a);
    for (int* n : {Ccelle, Ccellw, Ccelln, Ccells, Ccellt, Ccellb}) {
        const std::vector<int> old(n, n + NoCells + 1);
        for (int c = 1; c <= NoCells; ++c) n[to[static_cast<size_t>(c)]] = to[static_cast<size_t>(old[c])];
    }
    Field start(system.start.size());
    for (int c = 1; c <= NoCells; ++c) start[static_cast<size_t>(to[static_cast<size_t>(c)])] = system.start[c];
    system.start = start;
}

TEST(GaussSeidel, InPlaceSweepIsThePlainSweepBitForBitWhateverTheNumbering) {
    struct Case {
        bool second, shuffled;
        int first, last;  // 0: the last cell
    };
    const Case cases[] = {
        {false, false, 1, 0}, {true, false, 1, 0}, {false, true, 1, 0},  {true, true, 1, 0},
        {true, false, 7, 93}, {true, true, 7, 93}, {false, false, 5, 118},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        RandomSystem system(k.second);
        if (k.shuffled) shuffleNumbering(system, k.second);
        const int last = k.last > 0 ? k.last : NoCells;
        ASSERT_LE(last, NoCells);
        Field expected = system.start;
        referenceSweeps(expected.data(), k.first, last, 3, k.second);
        EXPECT_TRUE(sameBits(solveSerial(system.start, k.first, last, 3), expected))
            << "second order " << k.second << ", shuffled " << k.shuffled << ", cells " << k.first << ".." << last;
        EXPECT_FALSE(sameBits(expected, system.start));
    }
}

TEST(GaussSeidel, ChunkedSweepsAreRepeatableWhateverTheTeamAndOneChunkIsTheSerialSweep) {
    for (bool second : {false, true}) {
        CaseDir dir;
        RandomSystem system(second);
        const Field serial = solveSerial(system.start, 1, NoCells, 3);
        // The chunk body on the calling thread alone: every chunk in turn.
        auto onOneThread = [&](int chunks) {
            F206 = chunks;
            setField(Cf, system.start);
            solveEquationOmp1(chunkLength(1, NoCells, chunks), 3);
            return field(Cf);
        };
        EXPECT_TRUE(sameBits(onOneThread(1), serial)) << "second order " << second;
        for (int chunks : {2, 3, 4, 8}) {
            const Field once = solveChunked(system.start, 1, NoCells, 3, chunks);
            EXPECT_FALSE(sameBits(once, serial)) << "the seams move the result, F 206 = " << chunks;
            EXPECT_TRUE(sameBits(onOneThread(chunks), once)) << "the team's timing does not matter, F 206 = " << chunks;
            for (int run = 0; run < 5; ++run)
                ASSERT_TRUE(sameBits(solveChunked(system.start, 1, NoCells, 3, chunks), once))
                    << "second order " << second << ", F 206 = " << chunks << ", run " << run;
        }
    }
}

TEST(GaussSeidel, ChunkedSweepsConvergeToTheSerialSolution) {
    for (bool second : {false, true}) {
        CaseDir dir;
        RandomSystem system(second, 1.6);
        const Field serial = solveSerial(system.start, 1, NoCells, 80);
        for (int chunks : {2, 5, 8}) {
            const Field chunked = solveChunked(system.start, 1, NoCells, 80, chunks);
            for (int c = 1; c <= NoCells; ++c)
                EXPECT_NEAR(chunked[c], serial[c], 1e-12) << "second order " << second << ", F 206 = " << chunks
                                                          << ", cell " << c;
        }
    }
}

// The chunk rule written out cell by cell: in each half pass a cell reads a
// neighbour of its own chunk that the pass has already updated at its new
// value, every other cell at the value the half pass started from; the
// forward half goes up through each chunk, the backward half down. Cells
// outside first..last are never written.
Field referenceChunked(const Field& start, int first, int last, int sweeps, int chunks, bool second) {
    Field x = start;
    const int length = (last - first + 1) / chunks;
    auto chunkOf = [&](int c) { return length == 0 ? chunks - 1 : std::min((c - first) / length, chunks - 1); };
    auto halfPass = [&](bool forward) {
        const Field old = x;
        std::vector<bool> done(x.size(), false);
        auto read = [&](int c, int nb) {
            const bool fresh = nb >= first && nb <= last && chunkOf(nb) == chunkOf(c) && done[nb];
            return fresh ? x[nb] : old[nb];
        };
        auto update = [&](int c) {
            const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c], t = Ccellt[c], b = Ccellb[c];
            double sum = Cae[c] * read(c, e);
            sum += Caw[c] * read(c, w);
            sum += Can[c] * read(c, n);
            sum += Cas[c] * read(c, s);
            sum += Cat[c] * read(c, t);
            sum += Cab[c] * read(c, b);
            if (second) {
                sum += Caee[c] * read(c, Ccelle[e]);
                sum += Caww[c] * read(c, Ccellw[w]);
                sum += Cann[c] * read(c, Ccelln[n]);
                sum += Cass[c] * read(c, Ccells[s]);
                sum += Catt[c] * read(c, Ccellt[t]);
                sum += Cabb[c] * read(c, Ccellb[b]);
            }
            x[c] = (sum + Csource[c]) / Cap[c];
            done[c] = true;
        };
        if (forward)
            for (int c = first; c <= last; ++c) update(c);
        else
            for (int c = last; c >= first; --c) update(c);
    };
    for (int p = 0; p < sweeps; ++p) {
        halfPass(true);
        halfPass(false);
    }
    return x;
}

TEST(GaussSeidel, ChunkedSweepsReadEachNeighbourAsTheChunkRuleSays) {
    // A box long enough that most cells of a chunk have all their
    // neighbours in it; part ranges leave cells outside that are read but
    // never written. The second buffer starts as NaN: a value taken from it
    // that the rule does not allow shows at once.
    // A shuffled numbering puts the cell below or above anywhere, not only
    // next in the numbering, where the sweeps keep the value just written.
    struct Case {
        bool second;
        int chunks, firstCut, lastCut;
        bool shuffled = false;
    };
    // At barriers each chunk sweeps in an array of its own, except where the
    // cells outside the range are more than a chunk holds (the last two
    // cases): there the team sweeps in the two buffers.
    const Case cases[] = {{false, 2, 0, 0}, {false, 3, 7, 5},  {false, 8, 0, 0},        {true, 2, 0, 0},
                          {true, 3, 7, 5},  {true, 5, 25, 0}, {true, 8, 3, 30},        {false, 3, 0, 0, true},
                          {true, 4, 2, 9, true}, {true, 8, 0, 0, true}, {false, 2, 150, 150}, {true, 2, 100, 100}};
    // The team waits thread for thread at the seams or all for all at
    // barriers, as the machine's load decides: both read the same values.
    for (spin_wait::PairedWaits waits : {spin_wait::PairedWaits::Always, spin_wait::PairedWaits::Never}) {
        spin_wait::choosePairedWaits(waits);
        for (const Case& k : cases) {
            CaseDir dir;
            RandomSystem system(k.second, 1.05, 20);
            if (k.shuffled) shuffleNumbering(system, k.second);
            const int first = 1 + k.firstCut, last = NoCells - k.lastCut;
            const Field expected = referenceChunked(system.start, first, last, 3, k.chunks, k.second);
            std::fill(CfJacobi, CfJacobi + NoCells + 1, std::nan(""));
            const Field chunked = solveChunked(system.start, first, last, 3, k.chunks);
            EXPECT_TRUE(sameBits(chunked, expected))
                << "second order " << k.second << ", F 206 = " << k.chunks << ", cells " << first << ".." << last
                << ", shuffled " << k.shuffled << ", paired waits " << (waits == spin_wait::PairedWaits::Always);
        }
    }
    spin_wait::choosePairedWaits(spin_wait::PairedWaits::ByTheWaits);
}

// A team with fewer threads than chunks (a thread limit, or a region inside
// another that allows no nesting) takes several chunks per thread, one after
// the other in each half pass: the chunks that wait for their neighbours and
// those that sweep between barriers read the values of the chunk rule all the
// same, and no chunk waits for one that its own thread has yet to sweep.
TEST(GaussSeidel, ATeamSmallerThanTheChunksSweepsThemAllToTheirBits) {
    const int levels = omp_get_max_active_levels();
    omp_set_max_active_levels(1);
    for (spin_wait::PairedWaits waits : {spin_wait::PairedWaits::Always, spin_wait::PairedWaits::Never}) {
        spin_wait::choosePairedWaits(waits);
        for (bool second : {false, true})
            for (int chunks : {2, 3, 5, 8}) {  // eight chunks are too short for the paced borders
                CaseDir dir;
                RandomSystem system(second, 1.05, 20);
                const Field expected = referenceChunked(system.start, 1, NoCells, 3, chunks, second);
                int team = 0;
#pragma omp parallel num_threads(2)
#pragma omp single
                {
                    setField(Cf, system.start);
                    solveGaussSeidelChunked(1, NoCells, 3, chunks);
#pragma omp parallel num_threads(chunks)
#pragma omp single
                    team = omp_get_num_threads();
                }
                EXPECT_EQ(team, 1);
                EXPECT_TRUE(sameBits(field(Cf), expected))
                    << "second order " << second << ", F 206 = " << chunks << ", paired waits "
                    << (waits == spin_wait::PairedWaits::Always);
            }
    }
    spin_wait::choosePairedWaits(spin_wait::PairedWaits::ByTheWaits);
    omp_set_max_active_levels(levels);
}

// Neighbouring columns of a structured grid are swept level by level side by
// side where every value read is then the one the sweep in cell order reads.
// A link that breaks that (a cell of the second column reading a cell of the
// first above its own level, or a cell of the first reading one of the second
// below its level) must keep the pair in cell order: the results are the
// cell-order bits in every case, on one thread and in chunks, first and
// second order.
TEST(GaussSeidel, ColumnsSweptSideBySideKeepTheBitsOfTheCellOrder) {
    enum class Link { None, SecondReadsFirstAbove, FirstReadsSecondBelow, BothColumnsOfEveryPair };
    struct Case {
        bool second;
        int chunks;  // 0: serial
        Link link;
    };
    const Case cases[] = {
        {false, 0, Link::None},
        {true, 0, Link::None},
        {false, 0, Link::SecondReadsFirstAbove},
        {true, 0, Link::FirstReadsSecondBelow},
        {false, 0, Link::BothColumnsOfEveryPair},
        {true, 0, Link::BothColumnsOfEveryPair},
        {false, 3, Link::None},
        {true, 4, Link::None},
        {false, 3, Link::FirstReadsSecondBelow},
        {true, 3, Link::SecondReadsFirstAbove},
        {true, 5, Link::BothColumnsOfEveryPair},
    };
    for (spin_wait::PairedWaits waits : {spin_wait::PairedWaits::Always, spin_wait::PairedWaits::Never}) {
        spin_wait::choosePairedWaits(waits);
        for (const Case& k : cases) {
            CaseDir dir;
            RandomSystem system(k.second, 1.05, 20);
            // The columns of the box: runs of cells each on top of the one before.
            int levels = 1;
            while (Ccellt[levels] == levels + 1) ++levels;
            ASSERT_GE(levels, 4);
            // Pairs (column 2p, column 2p + 1) in the numbering; the link
            // goes from a cell to one of the other column of its pair, on
            // the side that reads it (its coefficient is not zero).
            auto link = [&](int pair, bool fromSecond) {
                const int a0 = 1 + 2 * pair * levels, b0 = a0 + levels;
                if (fromSecond)
                    Ccells[b0 + 1] = a0 + levels - 1;  // level 1 reads the first column's top
                else
                    Ccelln[a0 + levels - 1] = b0;  // the top reads the second column's bottom
            };
            if (k.link == Link::SecondReadsFirstAbove) link(3, true);
            if (k.link == Link::FirstReadsSecondBelow) link(5, false);
            if (k.link == Link::BothColumnsOfEveryPair)
                for (int pair = 0; 2 * (pair + 1) * levels <= NoCells; ++pair) link(pair, pair % 2 == 0);
            markGridChanged();
            Field expected = system.start;
            if (k.chunks == 0)
                referenceSweeps(expected.data(), 1, NoCells, 3, k.second);
            else
                expected = referenceChunked(system.start, 1, NoCells, 3, k.chunks, k.second);
            const Field solved = k.chunks == 0 ? solveSerial(system.start, 1, NoCells, 3)
                                               : solveChunked(system.start, 1, NoCells, 3, k.chunks);
            EXPECT_TRUE(sameBits(solved, expected))
                << "second order " << k.second << ", F 206 = " << k.chunks << ", link "
                << static_cast<int>(k.link) << ", paired waits " << (waits == spin_wait::PairedWaits::Always);
        }
    }
    spin_wait::choosePairedWaits(spin_wait::PairedWaits::ByTheWaits);
}

// A wait that lasts beyond the longest spin (the thread waited for was off
// its core) halves the spin and counts as an overrun. A look finds the
// machine busy only among LookWaits waits or more, more than one in eight of
// them overrun; the team then keeps to its barriers but for one solve in
// sixteen, whose waits alone (however few) are the next look.
TEST(GaussSeidel, TeamsKeepToBarriersWhileTheWaitsOverrun) {
    spin_wait::WaitCounts& counts = spin_wait::waitCounts();
    counts.waits = spin_wait::LookWaits;  // a look with waits that all ended in time
    counts.overruns = 0;
    ASSERT_TRUE(spin_wait::pairedWaitsPay());
    const long long spinBefore = spin_wait::threadSpinNs();
    bool ready = false;
    spin_wait::waitUntil([&ready] { return ready; },
                         [&ready] {
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                             ready = true;
                         });
    EXPECT_EQ(spin_wait::threadSpinNs(), std::max(spin_wait::MinSpinNs, spinBefore / 2));
    EXPECT_EQ(counts.waits.load(), 1);
    EXPECT_EQ(counts.overruns.load(), 1);

    // Too few waits to judge: the verdict before stands, whatever overran.
    counts.overruns = 8;
    counts.waits = 8;
    EXPECT_TRUE(spin_wait::pairedWaitsPay());
    // The same overruns among LookWaits waits: more than one in eight.
    counts.waits = spin_wait::LookWaits;
    EXPECT_FALSE(spin_wait::pairedWaitsPay());  // the look that sees the overruns
    EXPECT_EQ(counts.waits.load(), 0);
    // The one solve in sixteen that tries the paired waits, then its look.
    struct Trial {
        long waits, overruns;
        bool busy;
    };
    const Trial trials[] = {{3, 1, true}, {0, 0, false}};
    for (const Trial& t : trials) {
        int yes = 0;
        for (int k = 0; k < 14; ++k) yes += spin_wait::pairedWaitsPay() ? 1 : 0;
        EXPECT_EQ(yes, 0);
        EXPECT_TRUE(spin_wait::pairedWaitsPay());
        counts.waits = t.waits;
        counts.overruns = t.overruns;
        EXPECT_EQ(spin_wait::pairedWaitsPay(), !t.busy) << t.waits << " waits, " << t.overruns << " overran";
    }
    // One wait in eight overran: not more, the machine stays free.
    counts.waits = spin_wait::LookWaits;
    counts.overruns = spin_wait::LookWaits / 8;
    EXPECT_TRUE(spin_wait::pairedWaitsPay());
    EXPECT_TRUE(spin_wait::pairedWaitsPay());
}

// A waiter that sleeps and is woken late is no overrun where the value it
// waited for was published in time: the wait counts to the publishing, and a
// spin of twice that would have caught it. Where the publishing itself was
// late, the wait overruns as before.
TEST(GaussSeidel, AWaitCountsToThePublishingNotToTheWaking) {
    struct Case {
        int publishedAfterUs;  // after the wait started
        bool overrun;
    };
    const Case cases[] = {{100, false}, {2000, true}};
    for (const Case& k : cases) {
        spin_wait::WaitCounts& counts = spin_wait::waitCounts();
        counts.waits = 0;
        counts.overruns = 0;
        long long& spin = spin_wait::threadSpinNs();
        spin = spin_wait::MinSpinNs;  // sleeps at once
        std::atomic<bool> ready{false};
        long long start = 0, published = 0;
        spin_wait::waitUntil(
            [&] {
                if (start == 0) start = spin_wait::nowNs();
                return ready.load();
            },
            [&] {
                // Woken 3 ms after the start, well beyond the longest spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                published = start + 1000LL * k.publishedAfterUs;
                ready = true;
            },
            [&] { return published; });
        EXPECT_EQ(counts.waits.load(), 1) << k.publishedAfterUs;
        EXPECT_EQ(counts.overruns.load(), k.overrun ? 1 : 0) << k.publishedAfterUs;
        if (k.overrun)
            EXPECT_EQ(spin, spin_wait::MinSpinNs) << k.publishedAfterUs;
        else  // twice the time to the publishing (the test's clock starts a little earlier)
            EXPECT_GE(spin, 2000LL * k.publishedAfterUs - 2 * 50'000) << k.publishedAfterUs;
        spin = spin_wait::StartSpinNs;
    }
    spin_wait::waitCounts().waits = 0;
    spin_wait::waitCounts().overruns = 0;
}

TEST(GaussSeidel, ChunksOfARangeShorterThanTheChunkCount) {
    CaseDir dir;
    RandomSystem system(false);
    // Five cells in eight chunks: chunk length 0, the last chunk holds them
    // all, and the cells outside the range keep their values.
    const Field serial = solveSerial(system.start, 3, 7, 2);
    const Field chunked = solveChunked(system.start, 3, 7, 2, 8);
    EXPECT_TRUE(sameBits(chunked, serial));
    for (int c : {1, 2, 8, NoCells}) EXPECT_EQ(chunked[c], system.start[c]) << "cell " << c;
}

TEST(GaussSeidel, NoSweepOrAnEmptyRangeChangesNothing) {
    CaseDir dir;
    RandomSystem system(false);
    EXPECT_TRUE(sameBits(solveSerial(system.start, 1, NoCells, 0), system.start));
    EXPECT_TRUE(sameBits(solveSerial(system.start, 5, 4, 3), system.start));
    EXPECT_TRUE(sameBits(solveChunked(system.start, 1, NoCells, 0, 4), system.start));
    EXPECT_TRUE(sameBits(solveChunked(system.start, 5, 4, 3, 4), system.start));
}

// --- Multi-neighbour lists ---------------------------------------------------------

// Four columns of two cells (columns i = 2..5: cells 1-2, 3-4, 5-6, 7-8). The
// cells of column 3 see both cells of column 4 through east lists, and those
// of column 4 both cells of column 3 through west lists; their plain
// coefficients of those sides are 0. Columns 2 and 5 are fixed at f = i, and
// f = i solves the cells between.
struct ListedColumns {
    BoxGrid grid{{.blocks = {{4, 1}}, .cellsPerColumn = 2}};
    ListedColumns() {
        makeMultiNeighbourLists();
        F137 = 1;
        Equation = EquationK;
        Cf = Ckinen;
        const double listE[2][2] = {{1, 3}, {2, 2}}, listW[2][2] = {{3, 1}, {0.5, 3.5}};
        for (int level = 0; level < 2; ++level) {
            const int west = 3 + level, east = 5 + level;  // cells of columns 3 and 4
            CmultiCountE[west] = 2;
            CmultiCellE[west][0] = 5;
            CmultiCountW[east] = 2;
            CmultiCellW[east][0] = 3;
            for (int k = 0; k < 2; ++k) {
                CmultiAnbE[west][k] = listE[level][k];
                CmultiAnbW[east][k] = listW[level][k];
            }
            Caw[west] = 4;  // to column 2
            Cae[east] = 4;  // to column 5
        }
        Cat[3] = Cab[4] = Cat[5] = Cab[6] = 1.0;
        for (int c = 3; c <= 6; ++c) Cap[c] = 9.0;
        const double columnOf[9] = {0, 2, 2, 3, 3, 4, 4, 5, 5};
        for (int c : {1, 2, 7, 8}) fix(c, columnOf[c]);
        for (int c = 1; c <= 8; ++c) Cf[c] = columnOf[c];
        for (int c = 3; c <= 6; ++c) Cf[c] = 0.0;
    }
};

TEST(GaussSeidel, ListedNeighboursCoupleTheirSidesForTheSweepCount) {
    CaseDir dir;
    ListedColumns columns;
    const Field start = field(Cf);
    solveGaussSeidel(1, 8, 0);
    EXPECT_TRUE(sameBits(field(Cf), start)) << "no sweep changes nothing, with lists as without";
    // Seven sweeps in one call are seven calls of one sweep.
    solveGaussSeidel(1, 8, 7);
    const Field afterSeven = field(Cf);
    setField(Cf, start);
    for (int call = 0; call < 7; ++call) solveGaussSeidel(1, 8, 1);
    EXPECT_TRUE(sameBits(field(Cf), afterSeven)) << "the sweep count is not used";
    EXPECT_FALSE(sameBits(afterSeven, start));
    for (int call = 0; call < 60; ++call) solveGaussSeidel(1, 8, 1);
    const double expected[9] = {0, 2, 2, 3, 3, 4, 4, 5, 5};
    for (int c = 1; c <= 8; ++c) EXPECT_NEAR(Cf[c], expected[c], 1e-12) << "cell " << c;
    // Chunked: one chunk is the serial sweep, more are repeatable and take
    // the sweep count as well.
    setField(Cf, start);
    solveGaussSeidel(1, 8, 3);
    const Field serialThree = field(Cf);
    for (int chunks : {1, 2, 3}) {
        const Field three = solveChunked(start, 1, 8, 3, chunks);
        if (chunks == 1) {
            EXPECT_TRUE(sameBits(three, serialThree));
        }
        EXPECT_TRUE(sameBits(solveChunked(start, 1, 8, 3, chunks), three)) << "F 206 = " << chunks;
        EXPECT_TRUE(sameBits(solveChunked(start, 1, 8, 0, chunks), start)) << "F 206 = " << chunks;
        EXPECT_FALSE(sameBits(three, solveChunked(start, 1, 8, 1, chunks))) << "F 206 = " << chunks;
    }
}

// --- Five coupled variables ----------------------------------------------------------

TEST(GaussSeidel, FiveVariablesAreTheSerialSweepOfEachVariable) {
    for (bool second : {false, true}) {
        CaseDir dir;
        RandomSystem system(second);
        makeFiveVariableArrays();
        Equation = EquationU;
        K6[EquationU] = second ? 1 : 0;
        // Central coefficients that are powers of two, so that multiplying by
        // the inverse and dividing give the same bits.
        std::mt19937 random(3);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        const double caps[3] = {4.0, 8.0, 16.0};
        std::vector<Field> start(5), cap(5), source(5);
        for (int v = 0; v < 5; ++v) {
            start[v].assign(NoCells + 1, 0.0);
            cap[v].assign(NoCells + 1, 0.0);
            source[v].assign(NoCells + 1, 0.0);
            for (int c = 1; c <= NoCells; ++c) {
                start[v][c] = FiveVariables[v][c] = value(random);
                cap[v][c] = caps[(c + v) % 3];
                FiveInvCap[v][c] = 1.0 / cap[v][c];
                source[v][c] = Csourcem[v][c] = value(random);
            }
        }
        solveFiveVariables(1, NoCells, 2);
        for (int v = 0; v < 5; ++v) {
            setField(Cap, cap[v]);
            setField(Csource, source[v]);
            const Field alone = solveSerial(start[v], 1, NoCells, 2);
            EXPECT_TRUE(sameBits(field(FiveVariables[v]), alone)) << "second order " << second << ", variable " << v;
        }
    }
}

// --- Special sweeps ------------------------------------------------------------------

// Cells 1..4 of a column with Cat = Cab = 1, Cap = 4 and Csource = 2.
struct SmallColumn {
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 4, .water = 4.0}};
    SmallColumn() {
        Equation = EquationK;
        Cf = Ckinen;
        for (int c = 1; c <= 4; ++c) {
            Cat[c] = c < 4 ? 1.0 : 0.0;
            Cab[c] = c > 1 ? 1.0 : 0.0;
            Cap[c] = 4.0;
            Csource[c] = 2.0;
            Cf[c] = 1.0;
        }
    }
};

TEST(GaussSeidel, FlaggedSweepUpdatesTheSlidingCellsOnly) {
    CaseDir dir;
    SmallColumn column;
    std::vector<double> ratio{0, 2.0, 0.5, 1.5, 1.0};
    std::vector<int> state{0, 0, 2, 0, 3};
    CslideRatio = ratio.data();
    CslideState = state.data();
    // First order, one forward pass: cells 1 and 3 slide (ratio above 1).
    solveGaussSeidelFlagged(1, 4, 1);
    EXPECT_DOUBLE_EQ(Cf[1], (1.0 + 2.0) / 4.0);
    EXPECT_EQ(Cf[2], 0.0);
    EXPECT_DOUBLE_EQ(Cf[3], (1.0 + 0.0 + 2.0) / 4.0);
    EXPECT_EQ(Cf[4], 0.0);
    // Second order: cells 2 and 4 (state above 1) are updated, the others kept.
    makeSecondNeighbourArrays();
    K6[EquationK] = 1;
    for (int c = 1; c <= 4; ++c) Cf[c] = 1.0;
    solveGaussSeidelFlagged(1, 4, 1);
    EXPECT_EQ(Cf[1], 1.0);
    EXPECT_DOUBLE_EQ(Cf[2], (1.0 + 1.0 + 2.0) / 4.0);
    EXPECT_EQ(Cf[3], 1.0);
    EXPECT_DOUBLE_EQ(Cf[4], (1.0 + 2.0) / 4.0);
}

TEST(GaussSeidel, TwoDimensionalSweepUsesTheSidesOnly) {
    CaseDir dir;
    SmallColumn column;
    Cae[2] = 2.0;  // no east neighbour: reads element 0
    Ckinen[0] = 0.0;
    solveGaussSeidel2D(1, 4, 1);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(Cf[c], 0.0) << "no top, bottom or source term, cell " << c;
    for (int c = 1; c <= 4; ++c) Cf[c] = 1.0;
    F137 = 1;
    solveGaussSeidel2D(1, 4, 1);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(Cf[c], 1.0) << "F 137 above 0 changes nothing";
}

// --- Choice of method ------------------------------------------------------------------

TEST(SolveEquation, ChoiceOfMethodInItsOrder) {
    int slideState[4] = {};
    struct Case {
        const char* name;
        std::function<void()> setUp;
        SolverMethod method;
    };
    const Case cases[] = {
        {"defaults", [] {}, SolverMethod::GaussSeidel},
        {"a slide sub-grid solve is serial before everything",
         [&] {
             F236 = 1;
             SlideSubgrid = 1;
             CslideState = slideState;
             F164 = 25;
             F206 = 4;
         },
         SolverMethod::GaussSeidel},
        {"no slide state array: not a slide solve",
         [] {
             F236 = 1;
             SlideSubgrid = 1;
             F164 = 25;
         },
         SolverMethod::Parallel},
        {"F 164 above 20 before F 206, F 170 and G 50",
         [] {
             F164 = 21;
             F206 = 4;
             F170 = 1;
             G50[8] = 1;
         },
         SolverMethod::Parallel},
        {"F 164 = 20 is no parallel family", [] { F164 = 20; }, SolverMethod::GaussSeidel},
        {"the ninth value of G 50 makes F 206 serial",
         [] {
             F206 = 4;
             G50[8] = 1;
         },
         SolverMethod::GaussSeidel},
        {"the ninth value of G 50 comes before the five variables",
         [] {
             F170 = 1;
             G50[8] = 1;
         },
         SolverMethod::GaussSeidel},
        {"another value of G 50 does not", [] {
             F206 = 4;
             G50[8] = 2;
             G50[9] = 1;
         },
         SolverMethod::ChunkedGaussSeidel},
        {"F 170 = 1 without F 206", [] { F170 = 1; }, SolverMethod::FiveVariables},
        {"F 170 = 1 with F 206 takes the chunks",
         [] {
             F170 = 1;
             F206 = 2;
         },
         SolverMethod::ChunkedGaussSeidel},
        {"F 206 alone", [] { F206 = 8; }, SolverMethod::ChunkedGaussSeidel},
        {"F 170 = 2 without F 206 has no method of its own", [] { F170 = 2; }, SolverMethod::GaussSeidel},
        {"F 170 = 1: epsilon is one of the five variables",
         [] {
             F170 = 1;
             Equation = EquationEpsilon;
         },
         SolverMethod::FiveVariables},
        {"F 170 = 1: the concentration is not",
         [] {
             F170 = 1;
             Equation = EquationConcentration;
         },
         SolverMethod::GaussSeidel},
        {"F 170 = 1: nor is a scalar",
         [] {
             F170 = 1;
             Equation = 8;
         },
         SolverMethod::GaussSeidel},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid;
        k.setUp();
        EXPECT_EQ(chooseSolverMethod(), k.method) << k.name;
    }
}

TEST(SolveEquation, SweepsPerEquation) {
    CaseDir dir;
    BoxGrid grid;
    K4[EquationU] = 2;
    K4[EquationK] = 0;
    K4[7] = 9;
    struct Case {
        int equation, sweeps;
    };
    for (const Case& k : {Case{1, 2}, Case{2, 1}, Case{4, 15}, Case{5, 0}, Case{6, 1}, Case{7, 1}, Case{8, 1},
                          Case{0, 1}})
        EXPECT_EQ(sweepCount(k.equation), k.sweeps) << "equation " << k.equation;
}

// The solve of a random system by solveEquation, against the serial sweep
// with the equation's sweep count.
struct Dispatch {
    RandomSystem system{false};
    Field serial;
    Dispatch() {
        K4[EquationK] = 2;
        serial = solveSerial(system.start, 1, NoCells, 2);
        setField(Cf, system.start);
    }
};

TEST(SolveEquation, TakesTheChunkedSweepWithF206) {
    CaseDir dir;
    Dispatch d;
    F206 = 3;
    solveEquation();
    EXPECT_TRUE(sameBits(field(Cf), solveChunked(d.system.start, 1, NoCells, 2, 3)));
}

TEST(SolveEquation, TakesTheParallelFamilyAboveF164Of20) {
    CaseDir dir;
    Dispatch d;
    F164 = 27;
    F206 = 2;
    solveEquation();
    const Field viaEquation = field(Cf);
    setField(Cf, d.system.start);
    solveParallel(1, NoCells, 2);
    EXPECT_TRUE(sameBits(viaEquation, field(Cf)));
    EXPECT_FALSE(sameBits(viaEquation, d.serial)) << "the Jacobi pairs are not the serial sweep";
    EXPECT_TRUE(dir.lines("zidido").empty());
}

TEST(SolveEquation, F170WithoutAMethodOfItsOwnTakesTheSerialSweep) {
    // Once in each run's log: twice in one run, then again in the next.
    for (int run = 0; run < 2; ++run) {
        CaseDir dir;
        zididoStartFresh();
        Dispatch d;
        F170 = 3;
        solveEquation();
        EXPECT_TRUE(sameBits(field(Cf), d.serial));
        solveEquation();
        EXPECT_EQ(dir.lines("zidido"), std::vector<std::string>{"F 170 = 3 with F 206 = 0 selects no solver; the "
                                                                "serial symmetric Gauss-Seidel sweep is used"})
            << "run " << run;
    }
}

TEST(SolveEquation, FiveVariablesWithoutTheirArraysSolveTheEquation) {
    CaseDir dir;
    Dispatch d;
    F170 = 1;
    solveEquation();
    EXPECT_TRUE(sameBits(field(Cf), d.serial));
    EXPECT_EQ(dir.lines("zidido").size(), 1u);
}

// With the five-variable sweep chosen (F 170 = 1), the concentration is still
// solved, in its own array and in the scheme F 63 gave its coefficients; the
// five flow variables are left as they were.
TEST(SolveEquation, ConcentrationIsSolvedInItsOwnSchemeBesideTheFiveVariables) {
    CaseDir dir;
    RandomSystem system(true);
    K6[EquationK] = 0;
    Equation = EquationConcentration;
    K6[EquationConcentration] = 0;  // the concentration's scheme is F 63's
    const Field first = solveSerial(system.start, 1, NoCells, 1);
    F63 = 1;
    const Field second = solveSerial(system.start, 1, NoCells, 1);
    ASSERT_FALSE(sameBits(first, second));
    makeFiveVariableArrays();
    std::vector<Field> five;
    for (int v = 0; v < 5; ++v) {
        for (int c = 1; c <= NoCells; ++c) {
            FiveVariables[v][c] = 0.1 * (v + c);
            FiveInvCap[v][c] = 0.25;
            Csourcem[v][c] = 1.0;
        }
        five.push_back(field(FiveVariables[v]));
    }
    F170 = 1;
    setField(Cf, system.start);
    solveEquation();
    EXPECT_TRUE(sameBits(field(Cf), second));
    for (int v = 0; v < 5; ++v) EXPECT_TRUE(sameBits(field(FiveVariables[v]), five[v])) << "variable " << v;
}

TEST(SolveEquation, PressureCorrectionTakesThreeTimesItsSweeps) {
    CaseDir dir;
    RandomSystem system(false);
    Equation = EquationPressure;
    K4[EquationPressure] = 2;
    const Field serial = solveSerial(system.start, 1, NoCells, 6);
    setField(Cf, system.start);
    solveEquation();
    EXPECT_TRUE(sameBits(field(Cf), serial));
}

}  // namespace
