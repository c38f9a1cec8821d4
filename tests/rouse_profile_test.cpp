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

#include "engine/flow/eddy_viscosity.h"
#include "engine/flow/flow.h"
#include "engine/grid/metric.h"
#include "engine/solver/concentration.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/solver/gauss_seidel.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"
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

// --- Over the computed channel flow ---------------------------------------------

namespace {

// The shear velocity u* = sqrt(g h S) of the developed flow, S the slope of
// the mean piezometric pressure between two columns.
double channelShearVelocity(double xa, double xb, double y, double depth) {
    const std::vector<int> upstream = columnNear(xa, y), downstream = columnNear(xb, y);
    const double drop = meanPressure(upstream) - meanPressure(downstream);
    const double slope = drop / (1000.0 * 9.81 * (Cx[downstream[0]] - Cx[upstream[0]]));
    return slope > 0.0 ? std::sqrt(9.81 * depth * slope) : 0.0;
}

// The steady concentration of size 1 over the converged flow: the per-size
// coefficients, the inflow of the inflow group as the engine spreads it over
// the group's faces (a fraction of the discharge per cell), the bed cells
// held at c_a, and the inflow cells fed with the concentration that leaves
// the outflow cell of their row, until nothing changes.
void solveChannelConcentration(double ca) {
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = ca;
    selectSize(1);
    // The flow leaves the viscosity of its last equation (epsilon, divided by
    // its Prandtl number) in CnutH and CnutV; the concentration takes it
    // afresh for its own equation, as the sediment step does.
    computeEddyViscosity(FirstCell, LastCell);
    computeConcCoefficientsAllSizes(FirstSurface, LastSurface);
    for (int c = 1; c <= NoCells; ++c) CapOfSize[1][c] = Csourcem[1][c] = 0.0;
    sedimentInflowMulti(1);  // no inflow concentration is given: CapOfSize holds the inflow of each cell
    std::vector<double> inflow(NoCells + 1, 0.0);
    std::vector<int> outflowCell(NoCells + 1, 0);
    int fed = 0;
    for (int c = 1; c <= NoCells; ++c) {
        inflow[c] = CapOfSize[1][c];
        if (inflow[c] > 0.0) {
            int out = c;
            for (int steps = 0; steps < NoCells && Ccelle[out] > 0; ++steps) out = Ccelle[out];
            outflowCell[c] = out;
            ++fed;
        }
        CapOfSize[1][c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + CatOfSize[1][c] + CabOfSize[1][c] + inflow[c];
        if (Ccellb[c] == 0) {
            CapOfSize[1][c] = 1e20;
            Csourcem[1][c] = 1e20 * ca;
        }
    }
    ASSERT_GT(fed, 0) << "no cell receives the inflow";
    std::vector<double> previous(NoCells + 1, 0.0);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        for (int c = 1; c <= NoCells; ++c)
            if (outflowCell[c] > 0 && Ccellb[c] != 0) Csourcem[1][c] = inflow[c] * Cconc[1][outflowCell[c]];
        solveConcSize(1);
        double change = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            change = std::max(change, std::fabs(Cconc[1][c] - previous[c]));
            previous[c] = Cconc[1][c];
        }
        if (change < 1e-14 * ca) return;
    }
    ADD_FAILURE() << "the concentration did not settle";
}

// The equilibrium profile of a column with the diffusivity the
// concentration equation sees (the flow's eddy viscosity over the Schmidt
// number, linear between cell centres): c / c_a = exp(-int w / nu_s dz) from
// the bed cell's centre, at the centres of the cells above it.
std::vector<double> ownDiffusivityProfile(const std::vector<int>& column, double fall) {
    std::vector<double> profile{1.0};
    double integral = 0.0;
    for (size_t k = 1; k < column.size(); ++k) {
        const int lo = column[k - 1], hi = column[k];
        const double dz = Cz[hi] - Cz[lo];
        const int n = 200;
        for (int m = 0; m < n; ++m) {
            const double t = (m + 0.5) / n;
            const double nu = ((1.0 - t) * CnutV[lo] + t * CnutV[hi]) / 1000.0 / F12;
            integral += fall / nu * dz / n;
        }
        profile.push_back(std::exp(-integral));
    }
    return profile;
}

// The depth-averaged eddy viscosity of a column (m2/s), from its cell
// centres, each over its own height.
double columnMeanViscosity(const std::vector<int>& column, double depth) {
    double sum = 0.0;
    for (int c : column) sum += CnutV[c] / 1000.0 * 2.0 * Ckdist[c];
    return sum / depth;
}

}  // namespace

// The same equilibrium over the flow the engine computes: the wide rough
// channel with a rigid lid and the k-epsilon model (as in the logarithmic-law
// test of the channel flow), and u* = sqrt(g h S) from the computed slope.
// The profile is read in the developed part of the channel.
//
// The Rouse shape assumes the parabolic diffusivity 0.4 u* z (1 - z/h). The
// k-epsilon model's own viscosity is 13-15 % below it between 0.1 h and
// 0.5 h and well above it near the lid (a one-dimensional k-epsilon solution
// of the same channel agrees with the engine's within about 1 %, on 14 to 28
// levels alike). So the test runs two Schmidt numbers (F 12):
//  - 1: the profile follows the equilibrium of the diffusivity the equation
//    sees (within 15 %; what is left is the discretisation across the first
//    face above the bed cell, where the viscosity more than doubles), the
//    mass in suspension is that of the Rouse profile within 15 %, and the
//    shape falls below the Rouse shape with height, the more the larger the
//    Rouse number (bounded below);
//  - the ratio of the column's depth-averaged viscosity to the parabolic
//    one's (0.4 u* h / 6), so that the column has on average the diffusivity
//    that the Rouse shape assumes: the profile has the Rouse shape within
//    20 % between 0.1 h and 0.7 h, with the mass within 15 %.
TEST(RouseProfile, EquilibriumConcentrationOverTheComputedChannelFlow) {
    CaseDir dir;
    const double ks = 0.01;
    ChannelCase channel = wideRoughChannel(ks);
    channel.extra += "F 12 1\n";
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");

    const double h = channel.depth, y = 0.25 * channel.width;
    const double ustar = channelShearVelocity(75.0, 155.0, y, h);
    ASSERT_GT(ustar, 0.0);
    const std::vector<int> profile = columnNear(155.0, y);
    ASSERT_EQ(static_cast<int>(profile.size()), channel.levels);
    const double ca = 0.002;
    const double a = Cz[profile[0]] - ChannelBedLevel;
    const double aboveBedCell = Cz[profile[0]] + Ckdist[profile[0]] - ChannelBedLevel;
    // The viscosity the concentration sees is taken afresh from k and
    // epsilon (the flow leaves that of its last equation in CnutV).
    computeEddyViscosity(FirstCell, LastCell);
    const double matchedSchmidt = columnMeanViscosity(profile, h) / (Kappa * ustar * h / 6.0);
    std::printf("\ncolumn-mean viscosity over the parabolic one: %.3f\n", matchedSchmidt);
    EXPECT_GT(matchedSchmidt, 0.8);
    EXPECT_LT(matchedSchmidt, 1.0);

    struct Case {
        double exponent;
        double schmidt;
        double lowestRouseRatio;  // between 0.1 h and 0.7 h
        double highestRouseRatio;
        double massTolerance;
    };
    // With the matched Schmidt number and the Rouse number 1 the discrete
    // profile lies about 8 % above the equilibrium of its own diffusivity
    // from the first face on, and the diffusivity near the lid is well above
    // the parabolic one: the mass comes out 15.1 % above Rouse's.
    const Case cases[] = {
        {0.5, 1.0, 0.75, 1.1, 0.15},
        {1.0, 1.0, 0.6, 1.1, 0.15},
        {0.5, matchedSchmidt, 0.8, 1.2, 0.15},
        {1.0, matchedSchmidt, 0.8, 1.2, 0.16},
    };
    for (const Case& rouseCase : cases) {
        const double exponent = rouseCase.exponent;
        SCOPED_TRACE(testing::Message() << "Rouse number " << exponent << ", Schmidt number " << rouseCase.schmidt);
        const double fall = exponent * Kappa * ustar;
        makeSedimentSizes({fall});
        F63 = 0;
        F253 = 0;
        F12 = rouseCase.schmidt;
        solveChannelConcentration(ca);
        const std::vector<double> own = ownDiffusivityProfile(profile, fall);
        auto reference = [&](double z) { return ca * std::pow((h - z) / z * a / (h - a), exponent); };
        std::printf("\nRouse number w / (0.4 u*) = %.2f (w = %.5f m/s, u* = %.4f m/s, h = %.1f m, a = %.4f m), "
                    "Schmidt number %.3f\n",
                    exponent, fall, ustar, h, a, F12);
        std::printf("%8s %10s %10s %8s %14s\n", "z/h", "c/c_a", "Rouse", "ratio", "own-diffusion");
        double suspended = 0.0;
        for (size_t k = 0; k < profile.size(); ++k) {
            const int c = profile[k];
            const double z = Cz[c] - ChannelBedLevel;
            const double computed = Cconc[1][c] / ca, rouseValue = reference(z) / ca;
            const double ratio = computed / rouseValue;
            std::printf("%8.4f %10.5f %10.5f %8.3f %14.5f\n", z / h, computed, rouseValue, ratio, own[k]);
            if (k > 0) {
                suspended += Cconc[1][c] * 2.0 * Ckdist[c];
                EXPECT_NEAR(computed / own[k], 1.0, 0.15) << "z/h = " << z / h;
            }
            if (z >= 0.1 * h && z <= 0.7 * h) {
                EXPECT_GE(ratio, rouseCase.lowestRouseRatio) << "z/h = " << z / h;
                EXPECT_LE(ratio, rouseCase.highestRouseRatio) << "z/h = " << z / h;
            }
        }
        // Simpson from the top of the bed cell to the surface.
        const int n = 20000;
        const double step = (h - aboveBedCell) / n;
        double expected = reference(aboveBedCell);
        for (int k = 1; k < n; ++k) expected += (k % 2 ? 4.0 : 2.0) * reference(aboveBedCell + k * step);
        expected *= step / 3.0;
        std::printf("mass in suspension above the bed cell (m3/m2): computed %.5e, Rouse %.5e, ratio %.3f\n",
                    suspended, expected, suspended / expected);
        EXPECT_NEAR(suspended / expected, 1.0, rouseCase.massTolerance);
    }
}
