// The suspended-sediment equation at equilibrium in a long uniform flume
// against the Rouse profile. The flow is imposed: the log-law velocity and
// the parabolic eddy viscosity nu_t = 0.4 u* z (1 - z / h), with the Schmidt
// number of the concentration equation (F 12 = 1). The bed cells are held at
// c_a; the flume is made uniform by feeding its inflow section with the
// profile that leaves its outflow section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/grid/metric.h"
#include "engine/sediment/concentration.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/sediment_sizes.h"

namespace {

constexpr double Kappa = 0.4;
constexpr double Depth = 1.0;
constexpr double ShearVelocity = 0.05;
constexpr double Roughness = 0.01;
constexpr double BedConcentration = 0.002;
constexpr int Columns = 12;
constexpr int Levels = 40;

double rouse(double z, double a, double exponent) {
    return BedConcentration * std::pow((Depth - z) / z * a / (Depth - a), exponent);
}

// The integral of the Rouse profile from z0 to the surface (Simpson).
double rouseIntegral(double z0, double a, double exponent) {
    const int n = 20000;
    const double step = (Depth - z0) / n;
    double sum = rouse(z0, a, exponent);  // the surface value is 0
    for (int k = 1; k < n; ++k) sum += (k % 2 ? 4.0 : 2.0) * rouse(z0 + k * step, a, exponent);
    return sum * step / 3.0;
}

struct Flume {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{Columns, 1}}, .cellsPerColumn = Levels, .dx = 1.0, .dy = 1.0, .water = Depth}};

    explicit Flume(double fall) {
        EXPECT_EQ(metric(), 0);
        makeSedimentSizes({fall});
        F12 = 1.0;
        F63 = 0;
        F76 = F76_2 = 1.0;
        for (int c = 1; c <= NoCells; ++c) {
            const double z = Cz[c];
            const double nu = Kappa * ShearVelocity * z * (1.0 - z / Depth);
            CnutH[c] = CnutV[c] = 1000.0 * nu;  // dynamic, as the flow keeps it
            Cxvel[c] = ShearVelocity / Kappa * std::log(30.0 * z / Roughness);
            Cyvel[c] = Czvel[c] = 0.0;
        }
        // Every face across the flume carries the log-law flux of its level.
        for (int f = 1; f <= NoSurfaces; ++f) {
            const bool along = Ftype1[f] == SideE || Ftype2[f] == SideW;
            const int c = Fcell1[f] > 0 ? Fcell1[f] : Fcell2[f];
            Fflux[f] = along ? 1000.0 * Cxvel[c] * Farea[f] : 0.0;
        }
        for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = BedConcentration;
        selectSize(1);
    }

    // Solves the steady equation: coefficients once, then sweeps with the
    // inflow section fed from the outflow section until nothing changes.
    void solve() {
        computeConcCoefficients(FirstSurface, LastSurface);
        std::vector<double> inflowFlux(NoCells + 1, 0.0);
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + Cat[c] + Cab[c];
            Csource[c] = 0.0;
            if (Ccellw[c] == 0) inflowFlux[c] = Caw[c];  // the inflow through the west face
            if (Ccellb[c] == 0) {
                Cap[c] = 1e20;
                Csource[c] = 1e20 * BedConcentration;
            }
        }
        std::vector<double> previous(NoCells + 1, 0.0);
        for (int iteration = 0; iteration < 20000; ++iteration) {
            for (int k = 1; k < Levels; ++k) {
                const int in = grid.cell(2, 2, k + 1), out = grid.cell(Columns + 1, 2, k + 1);
                Csource[in] = inflowFlux[in] * Cconc[1][out];
            }
            solveGaussSeidel(1, NoCells, 5);
            double change = 0.0;
            for (int c = 1; c <= NoCells; ++c) {
                change = std::max(change, std::fabs(Cconc[1][c] - previous[c]));
                previous[c] = Cconc[1][c];
            }
            if (change < 1e-15) break;
        }
    }
};

}  // namespace

// At equilibrium the profile has the Rouse shape between 0.1 h and 0.7 h
// (within 20 %) and the mass in suspension is that of the Rouse profile
// (within 15 %), for a fine and a coarser sand.
TEST(RouseProfile, EquilibriumConcentrationInAUniformFlume) {
    for (double exponent : {0.5, 1.0}) {
        SCOPED_TRACE(exponent);
        const double fall = exponent * Kappa * ShearVelocity;
        Flume flume(fall);
        flume.solve();
        const int middle = Columns / 2 + 1;
        const double a = Cz[flume.grid.cell(middle, 2, 1)];
        std::printf("\nRouse number w / (0.4 u*) = %.2f (w = %.4f m/s, u* = %.3f m/s, h = %.1f m, a = %.4f m, "
                    "c_a = %.4f)\n",
                    exponent, fall, ShearVelocity, Depth, a, BedConcentration);
        std::printf("%8s %14s %14s %8s\n", "z/h", "computed", "Rouse", "ratio");
        double suspended = 0.0;
        for (int k = 1; k <= Levels; ++k) {
            const int c = flume.grid.cell(middle, 2, k);
            const double z = Cz[c];
            if (k > 1) suspended += Cconc[1][c] * 2.0 * Ckdist[c];
            const double reference = rouse(z, a, exponent);
            const double ratio = Cconc[1][c] / reference;
            if (k % 4 == 2 || k == 1)
                std::printf("%8.4f %14.6e %14.6e %8.3f\n", z / Depth, Cconc[1][c], reference, ratio);
            if (z >= 0.1 * Depth && z <= 0.7 * Depth) {
                EXPECT_NEAR(ratio, 1.0, 0.2) << "z/h = " << z / Depth;
            }
        }
        const double expected = rouseIntegral(2.0 * a, a, exponent);
        std::printf("mass in suspension above the bed cells (kg/m2 / 1000): computed %.6e, Rouse %.6e, ratio %.3f\n",
                    suspended, expected, suspended / expected);
        EXPECT_NEAR(suspended / expected, 1.0, 0.15);
        // The flume is uniform: the first and the last column agree.
        for (int k = 2; k <= Levels; ++k)
            EXPECT_NEAR(Cconc[1][flume.grid.cell(2, 2, k)], Cconc[1][flume.grid.cell(Columns + 1, 2, k)],
                        1e-6 * BedConcentration);
    }
}
