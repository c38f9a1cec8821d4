// The chunked forms of the flow kernels against their one-thread forms, on a
// two-block channel with sloping bed and surface, sheared columns and fields
// that vary from cell to cell (so that a chunk reading a neighbour's stale or
// half-written value, or a term left out of one form, changes the numbers).
//
// For every kernel: one chunk gives the bits of the serial form; four chunks
// agree with the serial form to 1e-12 relative (the chunked Gauss-Seidel
// sweep couples its chunks more weakly, so there the converged solutions are
// compared); and a given chunk count gives the same bits run after run,
// whatever the timing of the threads (sums are added in chunk order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/pressure_step.h"
#include "engine/flow/kernels/surface_fluxes.h"
#include "engine/flow/wall_boundary.h"
#include "engine/grid/metric.h"
#include "engine/solver/parallel/chunks.h"
#include "engine/solver/parallel/spin_wait.h"
#include "engine/solver/coefficients.h"
#include "engine/solver/equation.h"
#include "engine/solver/friction_sources.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/grid_generation.h"
#include "engine/state/metric_arrays.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Two blocks of 7 x 5 and 7 x 4 columns of 5 cells: 315 cells, so four chunks
// cut through columns and across the block boundary.
BoxGridShape channel() {
    BoxGridShape shape;
    shape.blocks = {{7, 5}, {7, 4}};
    shape.cellsPerColumn = 5;
    shape.dx = 1.5;
    shape.dy = 0.8;
    shape.water = 2.5;
    shape.bedSlopeX = 0.01;
    shape.waterSlopeX = 0.002;
    shape.shearX = 0.15;
    return shape;
}

// Every field a kernel reads, a smooth flow with a ripple that differs from
// cell to cell. Called before every run, so each run starts from the same
// state.
void fillFields() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.5 + 0.1 * std::sin(0.7 * c);
        Cyvel[c] = 0.05 * std::cos(1.3 * c);
        Czvel[c] = 0.01 * std::sin(2.1 * c);
        Pres[c] = 9810.0 * (2.5 - Cz[c]) + 30.0 * std::sin(0.9 * c);
        Ckinen[c] = 0.002 * (1.0 + 0.5 * std::sin(static_cast<double>(c)));
        Cepsilon[c] = 0.0005 * (1.0 + 0.3 * std::cos(1.7 * c));
        CnutH[c] = 0.5 + 0.2 * std::sin(0.3 * c);
        CnutV[c] = 0.4 + 0.1 * std::cos(0.5 * c);
        CinvAp[c] = 1e-3 * (1.0 + 0.2 * std::sin(1.1 * c));
        Croughness[c] = 0.02 + 0.01 * std::sin(static_cast<double>(c));
        Cae[c] = Caw[c] = Can[c] = Cas[c] = Cat[c] = Cab[c] = 0.0;
        Caee[c] = Caww[c] = Cann[c] = Cass[c] = Catt[c] = Cabb[c] = 0.0;
        Cap[c] = 0.0;
        Csource[c] = 0.0;
    }
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
        Fflux[f] = 1000.0 * (Cxvel[c] * FvecX[f] + Cyvel[c] * FvecY[f] + Czvel[c] * FvecZ[f]) *
                   (1.0 + 0.05 * std::sin(0.37 * f));
    }
    Cf = Cxvel;
    for (int k = 1; k <= 6; ++k) setMaxResidual(k, 0.0);
}

// An assembled equation of `equation` from the fields: coefficients of the
// faces, and a source that keeps it away from the trivial solution.
void assemble(int equation, double* variable) {
    Equation = equation;
    Cf = variable;
    computeCoefficientsInChunks(FirstSurface, LastSurface, 0);
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 1000.0 * Cvol[c] * (0.01 + 0.005 * std::sin(0.2 * c));
        Csource[c] = 50.0 * Cvol[c] * std::cos(0.4 * c);
    }
}

// The coefficients of the pressure-correction equation and its source, with
// a central coefficient that only the finishing sets.
void assemblePressureCorrection() {
    Equation = EquationPressure;
    Cf = Cepsilon;  // a work array: the finishing clears it
    computePressureCorrectionCoefficients();
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 0.0;
        Csource[c] = 0.3 * Cvol[c] * std::sin(0.8 * c);
    }
}

using Snapshot = std::vector<std::pair<std::string, std::vector<double>>>;

std::vector<double> cellsOf(const double* a) { return {a + 1, a + NoCells + 1}; }
std::vector<double> facesOf(const double* a) { return {a + 1, a + NoSurfaces + 1}; }
std::vector<double> coefficientsOf() {
    std::vector<double> all;
    for (const double* a : {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb}) {
        const std::vector<double> one = cellsOf(a);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

struct Kernel {
    const char* name;
    std::function<void()> options;  // after the fields are filled
    std::function<void()> run;      // the kernel, chunked by F 206
    std::function<Snapshot()> outputs;
    bool converged = false;  // compare converged solutions at four chunks
};

// Gauss-Seidel sweeps of the assembled U equation until it has settled: a
// strong central coefficient makes it converge in a few hundred sweeps.
void solveToConvergence() {
    for (int pass = 0; pass < 400; ++pass) solveEquation();
}

std::vector<Kernel> kernels() {
    return {
        {"face fluxes (Rhie-Chow)",
         [] {
             RhieChowFactor = 1.25;
             F21 = 1.0;
         },
         [] { computeSurfaceFluxesChunked(FirstSurface, LastSurface); },
         [] { return Snapshot{{"Fflux", facesOf(Fflux)}}; }},
        {"coefficients by surface chunks, U",
         [] {
             Equation = EquationU;
             Cf = Cxvel;
         },
         [] { computeCoefficients(FirstSurface, LastSurface); },
         [] { return Snapshot{{"Cae..Cabb", coefficientsOf()}, {"Cap", cellsOf(Cap)}, {"Csource", cellsOf(Csource)}}; }},
        {"coefficients by surface chunks, k second order",
         [] {
             Equation = EquationK;
             Cf = Ckinen;
             K6[EquationK] = 1;
         },
         [] { computeCoefficients(FirstSurface, LastSurface); },
         [] { return Snapshot{{"Cae..Cabb", coefficientsOf()}, {"Cap", cellsOf(Cap)}, {"Csource", cellsOf(Csource)}}; }},
        {"momentum finishing with its residual",
         [] {
             assemble(EquationU, Cxvel);
             MomentumRelaxation = 0.7;
             RhieChowFactor = 1.0 / 0.7;
         },
         [] { finishEquation(momentumFinishing()); },
         [] {
             return Snapshot{{"Cap", cellsOf(Cap)},
                             {"Csource", cellsOf(Csource)},
                             {"CinvAp", cellsOf(CinvAp)},
                             {"residual", {maxResidual(EquationU)}}};
         }},
        {"k finishing with its residual",
         [] {
             assemble(EquationK, Ckinen);
             RelaxKinen = 0.6;
         },
         [] { finishEquation(transportFinishing(RelaxKinen, Ckinen)); },
         [] {
             return Snapshot{
                 {"Cap", cellsOf(Cap)}, {"Csource", cellsOf(Csource)}, {"residual", {maxResidual(EquationK)}}};
         }},
        {"pressure-correction finishing with its residual",
         [] { assemblePressureCorrection(); },
         [] { finishEquation(pressureFinishing(true)); },
         [] {
             return Snapshot{{"Cap", cellsOf(Cap)},
                             {"Csource", cellsOf(Csource)},
                             {"correction", cellsOf(Cf)},
                             {"residual", {maxResidual(EquationPressure)}}};
         }},
        {"chunked Gauss-Seidel solver",
         [] {
             assemble(EquationU, Cxvel);
             for (int c = 1; c <= NoCells; ++c)
                 Cap[c] += Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c] + 1000.0 * Cvol[c];
             K4[EquationU] = 3;
         },
         [] { solveToConvergence(); },
         [] { return Snapshot{{"U", cellsOf(Cxvel)}}; },
         true},
        {"flux and velocity correction",
         [] {
             Equation = EquationPressure;
             RelaxPressure = 0.3;
             Cf = Cepsilon;  // p'
             for (int c = 1; c <= NoCells; ++c) Cf[c] = 2.0 * std::sin(0.45 * c) + 0.1 * Cz[c];
         },
         [] { correctFlowFromPressureChunked(); },
         [] {
             return Snapshot{{"Fflux", facesOf(Fflux)},
                             {"U", cellsOf(Cxvel)},
                             {"V", cellsOf(Cyvel)},
                             {"W", cellsOf(Czvel)},
                             {"Pres", cellsOf(Pres)}};
         }},
        {"wall terms of U by cell chunks",
         [] {
             Equation = EquationU;
             for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 1.0 + 0.1 * std::sin(0.3 * c);
         },
         [] { forEachChunk(FirstCell, LastCell, parallelChunks(), [](int, int from, int to) { wallLaws(from, to); }); },
         [] { return Snapshot{{"Cap", cellsOf(Cap)}, {"Csource", cellsOf(Csource)}}; }},
        {"wall terms of k with thin columns by cell chunks",
         [] {
             Equation = EquationK;
             F92 = 1;
             for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 1.0 + 0.1 * std::sin(0.3 * c);
         },
         [] { forEachChunk(FirstCell, LastCell, parallelChunks(), [](int, int from, int to) { wallLaws(from, to); }); },
         [] { return Snapshot{{"Cap", cellsOf(Cap)}, {"Csource", cellsOf(Csource)}}; }},
        {"eddy viscosity, k-epsilon, by cell chunks",
         [] {
             TurbulenceModel = 0;
             Equation = EquationU;
         },
         [] {
             forEachChunk(FirstCell, LastCell, parallelChunks(),
                          [](int, int from, int to) { computeEddyViscosity(from, to); });
         },
         [] { return Snapshot{{"CnutH", cellsOf(CnutH)}, {"CnutV", cellsOf(CnutV)}}; }},
        {"eddy viscosity with near-wall damping (columns), by cell chunks",
         [] {
             TurbulenceModel = 9;
             Equation = EquationK;
         },
         [] {
             forEachChunk(FirstCell, LastCell, parallelChunks(),
                          [](int, int from, int to) { computeEddyViscosity(from, to); });
         },
         [] { return Snapshot{{"CnutH", cellsOf(CnutH)}, {"CnutV", cellsOf(CnutV)}}; }},
    };
}

struct Channel {
    CaseDir dir;
    BoxGrid grid{channel()};
    Channel() {
        F70 = 0;  // the bed and the side edges are walls
        MetricDone = 0;
        EXPECT_EQ(metric(), 0);
        F16 = 0.02;
        F72 = 0.001;
        makeSecondNeighbourArrays();
        for (int k = 0; k < ResidualSlots; ++k) ResidualScale[k] = 1000.0;
    }
    Snapshot runWith(const Kernel& k, int chunks) {
        fillFields();
        k.options();
        F206 = chunks;
        k.run();
        F206 = 0;
        return k.outputs();
    }
};

bool sameBits(const Snapshot& a, const Snapshot& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i].second;
        const auto& y = b[i].second;
        if (x.size() != y.size() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) != 0) return false;
    }
    return true;
}

// The first entry of `got` that differs from `want` by more than `relative`
// times the larger of its own size and a thousandth of the array's largest
// value; empty when none does.
std::string firstDifference(const Snapshot& got, const Snapshot& want, double relative) {
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& x = got[i].second;
        const auto& y = want[i].second;
        double scale = 0.0;
        for (double v : y) scale = std::max(scale, std::fabs(v));
        for (std::size_t n = 0; n < y.size(); ++n) {
            const double tolerance = relative * std::max(std::fabs(y[n]), 1e-3 * scale);
            if (!(std::fabs(x[n] - y[n]) <= tolerance))
                return want[i].first + "[" + std::to_string(n + 1) + "]: " + std::to_string(x[n]) + " against " +
                       std::to_string(y[n]);
        }
    }
    return {};
}

// A kernel that changed nothing would pass every comparison: each must move
// at least one of its outputs away from the filled fields.
bool changedSomething(const Kernel& k, const Snapshot& after) {
    fillFields();
    k.options();
    return !sameBits(k.outputs(), after);
}

}  // namespace

TEST(ParallelParity, OneChunkGivesTheSerialBits) {
    Channel channel;
    for (const Kernel& k : kernels()) {
        const Snapshot serial = channel.runWith(k, 0);
        EXPECT_TRUE(changedSomething(k, serial)) << k.name << " computed nothing";
        EXPECT_TRUE(sameBits(channel.runWith(k, 1), serial)) << k.name;
    }
}

TEST(ParallelParity, FourChunksMatchTheSerialForm) {
    Channel channel;
    for (const Kernel& k : kernels()) {
        const Snapshot serial = channel.runWith(k, 0);
        const Snapshot chunked = channel.runWith(k, 4);
        EXPECT_EQ(firstDifference(chunked, serial, 1e-12), "") << k.name;
    }
}

TEST(ParallelParity, AChunkCountGivesTheSameBitsRunAfterRun) {
    Channel channel;
    for (const Kernel& k : kernels())
        for (int chunks : {2, 4, 7}) {
            const Snapshot first = channel.runWith(k, chunks);
            for (int run = 0; run < 3; ++run)
                EXPECT_TRUE(sameBits(channel.runWith(k, chunks), first))
                    << k.name << ", F 206 = " << chunks << ", run " << run + 2;
        }
}

// The chunk lengths of the driver's regions follow the solver range whenever
// it is set again, not only at the start of an outer iteration: a range that
// shrinks inside the inner loop (another block selected, a regenerated grid)
// is cut anew.
TEST(ParallelParity, ChunkLengthsFollowTheSolverRange) {
    Channel channel;
    F206 = 4;
    setSolverRange();
    EXPECT_EQ(OmpCellCount, NoCells / 4);
    EXPECT_EQ(OmpSurfaceCount, NoSurfaces / 4);
    G25 = 2;
    G25_3[1] = 0;
    G25_3[2] = 1;
    setSolverRange();
    ASSERT_EQ(FirstCell, Blocks[2].cellstart);
    EXPECT_EQ(OmpCellCount, (Blocks[2].cellend - Blocks[2].cellstart + 1) / 4);
    EXPECT_EQ(OmpSurfaceCount, (Blocks[2].lastsurface - Blocks[2].firstsurface + 1) / 4);
}

// The deferred correction of k on threads gathers each cell's faces in the
// order the one-thread face loop adds them, so every chunk count gives the
// one-thread bits, not only numbers within rounding: a uniform k (every
// correction a signed zero on sources of -0, which the faces without an
// upwind pair must leave at -0), a limiter taken through the general
// function, and a face range of one block (whose cells reach into the
// other). The corrections only pass between cells: what one cell gains its
// neighbour loses.
TEST(ParallelParity, DeferredCorrectionGivesTheOneThreadBitsForEveryChunkCount) {
    Channel channel;
    struct Case {
        const char* name;
        int code;
        std::function<void()> fields;  // after fillFields
        bool secondBlock;
    };
    const std::vector<Case> cases = {
        {"van Leer, varied k", 14, [] {}, false},
        {"van Leer, uniform k on sources of -0", 14,
         [] {
             for (int c = 1; c <= NoCells; ++c) {
                 Ckinen[c] = 0.003;
                 Csource[c] = -0.0;
             }
         },
         false},
        {"minmod through the general limiter", 16, [] {}, false},
        {"van Leer, the second block's faces", 14, [] {}, true},
    };
    for (const Case& k : cases) {
        auto run = [&](int chunks) {
            fillFields();
            k.fields();
            Equation = EquationK;
            Cf = Ckinen;
            K6[EquationK] = k.code;
            F206 = chunks;
            if (k.secondBlock)
                addDeferredCorrection(Blocks[2].firstsurface, Blocks[2].lastsurface);
            else
                addDeferredCorrection(FirstSurface, LastSurface);
            F206 = 0;
            return cellsOf(Csource);
        };
        fillFields();
        k.fields();
        const std::vector<double> before = cellsOf(Csource);
        const std::vector<double> serial = run(0);
        double moved = 0.0, net = 0.0, largest = 0.0;
        for (std::size_t i = 0; i < serial.size(); ++i) {
            const double change = serial[i] - before[i];
            net += change;
            largest = std::max(largest, std::fabs(change));
            if (std::memcmp(&serial[i], &before[i], sizeof(double)) != 0) moved += 1.0;
        }
        EXPECT_GT(moved, 0.0) << k.name << ": the correction changed no source";
        EXPECT_LE(std::fabs(net), 1e-12 * std::max(largest, 1e-300) * serial.size()) << k.name;
        for (int chunks : {2, 3, 4, 7, 8}) {
            const std::vector<double> chunked = run(chunks);
            EXPECT_EQ(std::memcmp(chunked.data(), serial.data(), serial.size() * sizeof(double)), 0)
                << k.name << ", F 206 = " << chunks;
        }
    }
}

// The cells' face lists kept for the threaded correction belong to the grid
// they were formed on: on another grid formed after the first, and after a
// face of the grid is joined to another cell in place (as the routines that
// repair a grid's connections do, telling of it), the threaded form still
// gives the one-thread bits.
TEST(ParallelParity, DeferredCorrectionOnThreadsFollowsANewGrid) {
    auto run = [](int chunks) {
        fillFields();
        Equation = EquationK;
        Cf = Ckinen;
        K6[EquationK] = 14;
        F206 = chunks;
        addDeferredCorrection(FirstSurface, LastSurface);
        F206 = 0;
        return cellsOf(Csource);
    };
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    for (int blocksAcross : {5, 4}) {
        CaseDir dir;
        BoxGridShape shape = channel();
        shape.blocks = {{7, blocksAcross}, {7, 9 - blocksAcross}};
        BoxGrid grid{shape};
        F70 = 0;
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        makeSecondNeighbourArrays();
        EXPECT_TRUE(same(run(4), run(0))) << blocksAcross << " columns across";
        // A face in the middle with a correction, its second cell moved to
        // a cell far from both.
        int face = 0;
        for (int s = NoSurfaces / 2; s <= NoSurfaces && !face; ++s)
            if (Fcell1[s] > 0 && Fcell2[s] > 0 && FfarCell1[s] > 0 && FfarCell2[s] > 0) face = s;
        ASSERT_GT(face, 0);
        Fcell2[face] = Fcell1[face] > NoCells / 2 ? 1 : NoCells;
        markGridChanged();
        EXPECT_TRUE(same(run(4), run(0))) << blocksAcross << " columns across, face " << face << " joined anew";
    }
}

// The main driver's steps from the face fluxes to the finished
// pressure-correction equation (fluxes, coefficients, continuity defect,
// central coefficients, residual, start values) on one team of threads
// against the same steps one after another, each in its own region: the same
// bits for every chunk count and option of the coefficients and the
// finishing, including a finishing term that reaches other cells (the corner
// cells of F 184 = 4). The team also says whether any cell is held, as the
// block correction would find by looking, and when asked it applies the block
// correction (F 98 = 0) as the separate step does after the finishing.
TEST(ParallelParity, PressureAssemblyOnOneTeamHasTheBitsOfItsSteps) {
    Channel channel;
    struct Options {
        const char* name;
        int f184, f373, f316, f555;
    };
    const Options table[] = {
        {"plain coefficients", 0, 0, 0, 0},
        {"F 184 = 2 with the side floor of F 373 = 1", 2, 1, 0, 0},
        {"corner cells of F 184 = 4, F 316 = 5", 4, 0, 5, 0},
        {"F 184 = 3, doubled sides of F 555 = 1", 3, 0, 0, 1},
    };
    const int kept184 = F184, kept373 = F373, kept316 = F316, kept555 = F555, kept98 = F98;
    auto outputs = [] {
        return Snapshot{{"Fflux", facesOf(Fflux)},      {"Cae..Cabb", coefficientsOf()}, {"Cap", cellsOf(Cap)},
                        {"Csource", cellsOf(Csource)}, {"correction", cellsOf(Cf)},
                        {"residual", {maxResidual(EquationPressure)}}};
    };
    for (const Options& o : table)
        for (int chunks : {1, 2, 4, 7})
            for (bool blockCorrection : {false, true}) {
                auto start = [&] {
                    fillFields();
                    Equation = EquationPressure;
                    Cf = Cepsilon;
                    for (int c = 1; c <= NoCells; ++c) Cf[c] = 0.2 * std::sin(0.6 * c);
                    RhieChowFactor = 1.25;
                    F21 = 1.0;
                    F184 = o.f184;
                    F373 = o.f373;
                    F316 = o.f316;
                    F555 = o.f555;
                    F206 = chunks;
                    F98 = 0;
                    Equation = EquationPressure;
                };
                const std::string what = std::string(o.name) + ", F 206 = " + std::to_string(chunks) +
                                         (blockCorrection ? ", block correction" : "");
                start();
                const Snapshot filled = outputs();
                computeSurfaceFluxesChunked(FirstSurface, LastSurface);
                computePressureCorrectionCoefficients();
                computeContinuityDefect();
                finishPressureCorrectionEquation(PressureFinishing::MainDriver);
                bool held = false;
                for (int c = 1; c <= NoCells; ++c) held = held || Cap[c] >= 1e15;
                if (blockCorrection) applyBlockCorrection();
                const Snapshot steps = outputs();
                EXPECT_FALSE(sameBits(steps, filled)) << what << ": the steps computed nothing";
                // The team's defect waits for the face chunks of its cells or
                // for the whole team.
                for (spin_wait::PairedWaits waits : {spin_wait::PairedWaits::Always, spin_wait::PairedWaits::Never}) {
                    spin_wait::choosePairedWaits(waits);
                    const std::string how =
                        what + (waits == spin_wait::PairedWaits::Always ? ", paired waits" : ", barriers");
                    start();
                    ASSERT_TRUE(pressureAssemblyFitsOneRegion()) << how;
                    const HeldCells team = assemblePressureCorrectionInOneRegion(blockCorrection);
                    const Snapshot together = outputs();
                    F206 = 0;
                    EXPECT_TRUE(sameBits(together, steps)) << how << ": " << firstDifference(together, steps, 0.0);
                    EXPECT_TRUE(team.known) << how;
                    EXPECT_EQ(team.any, held) << how;
                    EXPECT_EQ(team.blockCorrected, blockCorrection && !held) << how;
                    if (blockCorrection && !held) {
                        // The correction moved the values away from zero.
                        bool moved = false;
                        for (int c = 1; c <= NoCells; ++c) moved = moved || Cf[c] != 0.0;
                        EXPECT_TRUE(moved) << how;
                    }
                }
                spin_wait::choosePairedWaits(spin_wait::PairedWaits::ByTheWaits);
            }
    F184 = kept184;
    F373 = kept373;
    F316 = kept316;
    F555 = kept555;
    F98 = kept98;
}

// The shift of the pressure correction relative to the last cell and the
// flux, velocity and pressure corrections on one team against the two steps
// one after another: the same bits for every chunk count (each cell before
// the last takes the last cell's value from before the shift, whichever
// thread lowers the last cell). The team that also records the continuity
// defects, handing the record on from chunk to chunk while it corrects,
// corrects the same bits and records what one thread records in cell order:
// defects that cancel to rounding (the sum's bits depend on the order) and
// the largest magnitude twice, with both signs, in different chunks (the
// record names the first).
TEST(ParallelParity, ShiftAndCorrectionOnOneTeamHaveTheBitsOfTheirSteps) {
    Channel channel;
    auto start = [](int chunks) {
        fillFields();
        Equation = EquationPressure;
        RelaxPressure = 0.3;
        Cf = Cepsilon;  // p'
        for (int c = 1; c <= NoCells; ++c) Cf[c] = 2.0 * std::sin(0.45 * c) + 0.1 * Cz[c];
        double rest = 0.0;
        for (int c = 1; c < NoCells; ++c) {
            Csource[c] = 0.1 * std::sin(0.37 * c) + 1e-3 / c;
            rest += Csource[c];
        }
        Csource[NoCells] = -rest;
        Csource[NoCells / 3] = -7.5;
        Csource[2 * NoCells / 3] = 7.5;
        F206 = chunks;
    };
    auto outputs = [] {
        return Snapshot{{"Fflux", facesOf(Fflux)}, {"U", cellsOf(Cxvel)}, {"V", cellsOf(Cyvel)},
                        {"W", cellsOf(Czvel)},     {"Pres", cellsOf(Pres)}, {"correction", cellsOf(Cf)},
                        {"defects", cellsOf(Csource)}};
    };
    for (int chunks : {1, 2, 4, 7}) {
        SCOPED_TRACE("F 206 = " + std::to_string(chunks));
        start(chunks);
        const Snapshot filled = outputs();
        double cellOrder = 0.0;
        for (int c = FirstCell; c <= LastCell; ++c) cellOrder += Csource[c];
        pressureDebugAndShift(1);
        pausePointThree();
        correctFlowAndLimitCorners(1);
        const Snapshot steps = outputs();
        start(chunks);
        ASSERT_TRUE(shiftAndCorrectionFitOneRegion(1));
        shiftAndCorrectInOneRegion(1);
        const Snapshot together = outputs();
        start(chunks);
        DefectRecord record;
        record.sum = 99.0;  // overwritten: the team starts its own record
        shiftAndCorrectInOneRegion(1, &record);
        const Snapshot recording = outputs();
        F206 = 0;
        EXPECT_FALSE(sameBits(steps, filled)) << "the steps computed nothing";
        EXPECT_TRUE(sameBits(together, steps)) << firstDifference(together, steps, 0.0);
        EXPECT_TRUE(sameBits(recording, steps)) << firstDifference(recording, steps, 0.0);
        EXPECT_EQ(std::memcmp(&record.sum, &cellOrder, sizeof cellOrder), 0)
            << record.sum << " against " << cellOrder << " in cell order";
        EXPECT_EQ(record.largest, 7.5);
        EXPECT_EQ(record.cell, NoCells / 3);
    }
}
