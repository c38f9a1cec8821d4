// The per-size concentration solvers against the serial symmetric
// Gauss-Seidel sweep on the same system: in place, on thread chunks and over
// column-aligned partitions; the bed-layer solver on the bed cells only; and
// the limits of the exchange with the bed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/grid/bed_columns.h"
#include "engine/grid/metric.h"
#include "engine/solver/concentration.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/bed_arrays.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "engine/state/suspended_sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_sizes.h"

namespace {

// Two blocks of columns with five cells each; random positive neighbour
// coefficients and sources, central coefficients 10 % above the neighbour
// sums, for two sizes.
struct RandomSystem {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{4, 3}, {3, 2}}, .cellsPerColumn = 5}};
    std::vector<double> start;

    RandomSystem() {
        makeSedimentSizes({0.001, 0.0002});
        std::mt19937 random(17);
        std::uniform_real_distribution<double> value(0.1, 1.0);
        for (int c = 1; c <= NoCells; ++c) {
            for (double* a : {Cae, Caw, Can, Cas}) a[c] = value(random);
            for (int s = 1; s <= 2; ++s) {
                for (double** a : {CatOfSize, CabOfSize, CaeOfSize, CawOfSize, CanOfSize, CasOfSize})
                    a[s][c] = value(random);
                Csourcem[s][c] = value(random);
                Cconc[s][c] = value(random);
            }
        }
        start.assign(Cconc[2], Cconc[2] + NoCells + 1);
    }

    // Central coefficients for the shared-horizontal or the own form.
    void centralCoefficients(bool ownSides) {
        for (int s = 1; s <= 2; ++s)
            for (int c = 1; c <= NoCells; ++c) {
                double sum = CatOfSize[s][c] + CabOfSize[s][c];
                sum += ownSides ? CaeOfSize[s][c] + CawOfSize[s][c] + CanOfSize[s][c] + CasOfSize[s][c]
                                : Cae[c] + Caw[c] + Can[c] + Cas[c];
                CapOfSize[s][c] = 1.1 * sum;
            }
    }

    // The serial symmetric Gauss-Seidel of size s on a copy of its start,
    // with the size's rows put into the shared equation.
    std::vector<double> reference(int s, bool ownSides, int sweeps) {
        std::vector<double> x(start);
        for (int c = 1; c <= NoCells; ++c) {
            if (ownSides) {
                Cae[c] = CaeOfSize[s][c];
                Caw[c] = CawOfSize[s][c];
                Can[c] = CanOfSize[s][c];
                Cas[c] = CasOfSize[s][c];
            }
            Cat[c] = CatOfSize[s][c];
            Cab[c] = CabOfSize[s][c];
            Cap[c] = CapOfSize[s][c];
            Csource[c] = Csourcem[s][c];
        }
        Equation = EquationConcentration;
        Cf = x.data();
        solveGaussSeidel(1, NoCells, sweeps);
        return x;
    }

    void restart(int s) {
        std::copy(start.begin(), start.end(), Cconc[s]);
        selectSize(s);
    }
};

double largestDifference(const double* a, const std::vector<double>& b) {
    double d = 0.0;
    for (std::size_t c = 1; c < b.size(); ++c) d = std::max(d, std::fabs(a[c] - b[c]));
    return d;
}

}  // namespace

TEST(ConcSolvers, InPlaceSweepsAreTheSerialSymmetricGaussSeidel) {
    RandomSystem sys;
    sys.centralCoefficients(false);
    const std::vector<double> expected = sys.reference(2, false, 5);
    // Default settings, and the serial codes of F 164: the same bits.
    for (int f164 : {0, 25}) {
        SCOPED_TRACE(f164);
        F164 = f164;
        sys.restart(2);
        solveConcSize(2);
        EXPECT_EQ(largestDifference(Cconc[2], expected), 0.0);
    }
}

TEST(ConcSolvers, OwnCoefficientsAreTheSerialSymmetricGaussSeidel) {
    RandomSystem sys;
    sys.centralCoefficients(true);
    sys.restart(2);
    solveConcSizeOwnCoefs(2);
    EXPECT_EQ(largestDifference(Cconc[2], sys.reference(2, true, 5)), 0.0);
}

// The thread-parallel forms iterate differently at their seams but solve the
// same system: repeated calls reach the serial solution, and a given setting
// gives the same bits every time.
TEST(ConcSolvers, ChunkedAndPartitionedSweepsReachTheSerialSolution) {
    struct Case {
        const char* name;
        int f164, f206;
        bool own;
    };
    const Case cases[] = {{"chunks", 0, 3, false},
                          {"partitions", 31, 4, false},
                          {"partitions, one partition by G 50", 33, 4, false},
                          {"own rows, chunks", 0, 3, true},
                          {"own rows, partitions", 31, 3, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RandomSystem sys;
        sys.centralCoefficients(k.own);
        const std::vector<double> solution = sys.reference(2, k.own, 400);
        F164 = k.f164;
        F206 = k.f206;
        G50[8] = std::string(k.name).find("G 50") != std::string::npos ? 1 : 0;
        auto run = [&](int calls) {
            sys.restart(2);
            for (int i = 0; i < calls; ++i) k.own ? solveConcSizeOwnCoefs(2) : solveConcSize(2);
            return std::vector<double>(Cconc[2], Cconc[2] + NoCells + 1);
        };
        const std::vector<double> once = run(1);
        EXPECT_EQ(largestDifference(run(1).data(), once), 0.0);
        EXPECT_LT(largestDifference(run(80).data(), solution), 1e-10);
    }
}

// The column passes read only their own partition's vertical neighbours from
// the array they write, so the number of partitions does not change a bit.
TEST(ConcSolvers, PartitionCountDoesNotChangeTheResult) {
    RandomSystem sys;
    sys.centralCoefficients(false);
    F164 = 31;
    std::vector<double> results[3];
    int k = 0;
    for (int threads : {0, 2, 5}) {
        F206 = threads;
        sys.restart(2);
        solveConcSize(2);
        results[k++].assign(Cconc[2], Cconc[2] + NoCells + 1);
    }
    EXPECT_EQ(largestDifference(results[1].data(), results[0]), 0.0);
    EXPECT_EQ(largestDifference(results[2].data(), results[0]), 0.0);
    // Every bound ends on a column top: no column is split.
    for (int p = 1; p <= 5; ++p) {
        const int bound = ConcPartitionBounds[p];
        if (bound >= 1) {
            EXPECT_EQ(Ccellt[bound], 0) << "bound " << p;
        }
    }
}

TEST(ConcSolvers, BedLayerSolverChangesOnlyBedCells) {
    for (int f164 : {0, 31}) {
        SCOPED_TRACE(f164);
        RandomSystem sys;
        sys.centralCoefficients(false);
        F164 = f164;
        F206 = f164 == 31 ? 3 : 0;
        // The reference: top and bottom terms cut, the cells above the bed held.
        std::vector<double> x(sys.start);
        for (int c = 1; c <= NoCells; ++c) {
            Cat[c] = Cab[c] = 0.0;
            Cap[c] = CapOfSize[2][c];
            Csource[c] = Csourcem[2][c];
            if (Ccellb[c] > 0) {
                Cae[c] = Caw[c] = Can[c] = Cas[c] = 0.0;
                Cap[c] = 1.0;
                Csource[c] = x[c];
            }
        }
        sys.restart(2);
        solveConcSize2D(2);
        const std::vector<double> after(Cconc[2], Cconc[2] + NoCells + 1);
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellb[c] > 0) {
                EXPECT_EQ(after[c], sys.start[c]) << c;
            }
        for (int i = 0; i < 200; ++i) solveConcSize2D(2);
        Equation = EquationConcentration;
        Cf = x.data();
        solveGaussSeidel(1, NoCells, 400);
        EXPECT_LT(largestDifference(Cconc[2], x), 1e-10);
    }
}

// --- Exchange with the bed ----------------------------------------------------------

namespace {

// One column of four cells with size 1 only, settling and a bed cell of
// area 1; the exchange is whatever the bed cell's bed column gives.
struct BedColumn {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{1, 1}}, .cellsPerColumn = 4}};
    int bed = grid.bottomCell(2, 2);
    int column = 0;
    double w = 0.01;

    BedColumn() {
        EXPECT_EQ(metric(), 0);
        BedMake();
        makeSedimentSizes({w, 0.001});
        column = Cbedcell[bed];
        Barea[column] = 1.0;
        F17 = 10.0;
        F26 = 0.5;
        F253 = 1;
        for (int c = 1; c <= NoCells; ++c) {
            Cae[c] = Caw[c] = Can[c] = Cas[c] = 0.0;
            CatOfSize[1][c] = Ccellt[c] > 0 ? 2.0 : 0.0;
            CabOfSize[1][c] = Ccellb[c] > 0 ? 2.0 : 0.0;
            CapOfSize[1][c] = 1000.0 + CatOfSize[1][c] + CabOfSize[1][c];
            Csourcem[1][c] = 1000.0 * 0.002;
            Cconc[1][c] = 0.002;
        }
        selectSize(1);
    }
    void bedLayer(double fraction, double thickness, double bedConcentration) {
        BSedDistrib[1][1][column] = fraction;
        BSedDistrib[1][0][column] = thickness;
        Bconc[1][column] = bedConcentration;
    }
    double exchange() const { return BexchangeFlux[1][column]; }
};

}  // namespace

TEST(ConcBedExchange, LimitedByThePickupAndByTheSedimentInTheLayer) {
    {
        SCOPED_TRACE("a size absent from the top layer is not picked up");
        BedColumn b;
        b.bedLayer(0.0, 1.0, 0.05);
        solveConcSize(1);
        EXPECT_EQ(b.exchange(), 0.0);
    }
    {
        SCOPED_TRACE("plenty of bed: the pickup of the transport formula");
        BedColumn b;
        b.bedLayer(0.4, 1.0, 0.05);
        solveConcSize(1);
        EXPECT_DOUBLE_EQ(b.exchange(), 1000.0 * 1.0 * 0.4 * 0.05 * b.w);
    }
    {
        SCOPED_TRACE("an empty top layer gives at most what settles");
        BedColumn b;
        b.bedLayer(0.4, 0.0, 0.05);
        for (int i = 0; i < 30; ++i) solveConcSize(1);
        EXPECT_NEAR(b.exchange(), 1000.0 * b.w * Cconc[1][b.bed], 1e-9);
        EXPECT_LT(b.exchange(), 1000.0 * 0.4 * 0.05 * b.w);
    }
}

TEST(ConcBedExchange, OtherVariantsLeaveTheStoredExchangeAlone) {
    BedColumn b;
    b.bedLayer(0.4, 1.0, 0.05);
    F253 = 0;
    BexchangeFlux[1][b.column] = 7.0;
    solveConcSize(1);
    EXPECT_EQ(b.exchange(), 7.0);
}
