// The coupled driver of F 170 and its five-variable terms: the wall terms of
// all five equations at once against the wall laws of the separate equations,
// the fixing of epsilon at two walls, the turbulence sources of a linear
// shear by hand, and the driver's stops and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/turbulence_sources.h"
#include "engine/flow/wall_boundary.h"
#include "engine/grid/metric.h"
#include "engine/solver/solver.h"
#include "engine/state/arrays.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/metric_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// The five-variable rows, which the arrays of a case without F 170 leave out.
void makeFiveVariableArrays() {
    F170 = 1;
    double bytes = 0.0;
    for (double*** rows : {&FiveVariables, &FiveInvCap, &Csourcem}) {
        if (!*rows) {
            ASSERT_TRUE(allocateArray(UnstructuredArray2D<double>(5, MaxCeller), *rows, bytes));
        }
    }
}

// A box of 3 x 3 columns of 3 cells, 1 m wide and 0.5 m high each, whose bed
// and side edges are walls (F 70 0); `lid` makes the top faces walls too.
struct WallBox {
    CaseDir dir;
    BoxGrid grid;
    explicit WallBox(bool lid) : grid(shape()) {
        F70 = 0;
        MetricDone = 0;
        EXPECT_EQ(metric(), 0);
        if (lid)
            for (int c = 1; c <= NoCells; ++c)
                if (Ccellt[c] == 0) FaceKind[Csurft[c]] = -1;
        makeFiveVariableArrays();
    }
    static BoxGridShape shape() {
        BoxGridShape s;
        s.blocks = {BoxBlockShape{3, 3}};
        s.cellsPerColumn = 3;
        s.water = 1.5;
        return s;
    }
};

bool isWall(int f) { return f >= 1 && f <= NoSurfaces && FaceKind[f] == -1; }

}  // namespace

// At every wall cell of a box with walls at the sides, the bed and a lid, the
// U, V and W rows of wallLawsFast equal the terms wallLaws gives the separate
// U, V and W equations with the rough-wall law (F 15 = 0); for F 397 = 3 the
// small values of k put some cells on the viscous branch (y+ below 11.63).
TEST(WallLawsFast, FrictionEqualsTheWallLawsOfTheSeparateEquations) {
    WallBox box(true);
    F15 = 0;
    F16 = 0.02;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.8 + 0.2 * std::sin(0.7 * c);
        Cyvel[c] = 0.3 * std::cos(1.1 * c);
        Czvel[c] = 0.05 * std::sin(1.9 * c);
        Ckinen[c] = std::pow(10.0, -10.0 + 8.0 * (c % 9) / 8.0);  // 1e-10 .. 1e-2
        Croughness[c] = 0.01 + 0.02 * (c % 3);
    }
    for (const int option : {0, 3}) {
        F397 = option;
        for (int r = 0; r < 5; ++r)
            for (int c = 1; c <= NoCells; ++c) FiveInvCap[r][c] = Csourcem[r][c] = 0.0;
        wallLawsFast();
        int sides = 0, beds = 0, lids = 0;
        for (int e = EquationU; e <= EquationW; ++e) {
            Equation = e;
            for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
            wallLaws(1, NoCells);
            for (int c = 1; c <= NoCells; ++c) {
                auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(b), 1e-3); };
                EXPECT_TRUE(near(FiveInvCap[e - 1][c], Cap[c]))
                    << "F 397 " << option << ", equation " << e << ", cell " << c << ": " << FiveInvCap[e - 1][c]
                    << " against " << Cap[c];
                EXPECT_TRUE(near(Csourcem[e - 1][c], Csource[c]))
                    << "F 397 " << option << ", equation " << e << ", cell " << c << ": " << Csourcem[e - 1][c]
                    << " against " << Csource[c];
                if (e != EquationU) continue;
                sides += isWall(Csurfe[c]) || isWall(Csurfw[c]) || isWall(Csurfn[c]) || isWall(Csurfs[c]);
                beds += isWall(Csurfb[c]);
                lids += isWall(Csurft[c]);
            }
        }
        EXPECT_GT(sides, 0);
        EXPECT_EQ(beds, 9);
        EXPECT_EQ(lids, 9);
    }
}

// A cell with walls on its east side and its bed gets 1e30 twice in the
// epsilon row, so epsilon solves to the mean of the two wall values
// c_mu^0.75 k^1.5 / (0.4 y) with y the half width and the half height.
TEST(WallLawsFast, TwoWallsFixEpsilonAtTheMeanOfTheirValues) {
    WallBox box(false);
    const int c = box.grid.cell(4, 3, 1);  // east edge, middle row, bed cell
    ASSERT_TRUE(isWall(Csurfe[c]) && isWall(Csurfb[c]));
    ASSERT_FALSE(isWall(Csurfw[c]) || isWall(Csurfn[c]) || isWall(Csurfs[c]) || isWall(Csurft[c]));
    for (int k = 1; k <= NoCells; ++k) Ckinen[k] = 0.004;
    wallLawsFast();
    EXPECT_EQ(FiveInvCap[4][c], 2e30);
    const double k15 = std::pow(0.004, 1.5), cmu = std::pow(0.09, 0.75);
    const double east = cmu * k15 / (0.4 * Cidist[c]), bed = cmu * k15 / (0.4 * Ckdist[c]);
    EXPECT_NEAR(Csourcem[4][c] / FiveInvCap[4][c], 0.5 * (east + bed), 1e-12 * east);
    EXPECT_NE(east, bed);
}

// In the wall-free middle cell of a linear shear u = a z the k source is the
// production CnutH a^2 Cvol; epsilon takes that times (e/k) 1.44 (the
// viscosity is the momentum equations', so the factor 1.3 that undoes the
// epsilon equation's lower viscosity does not belong here: with it the
// coupled driver's bed friction came out 44 % below the main driver's) and
// the central coefficient 1920 Cvol e/k, k the central coefficient
// 1000 Cvol e/k. The RNG model (1) takes the whole production for k and its
// own epsilon terms, as its epsilon equation in the main driver: 1.42 (e/k)
// times the production and the central coefficient (1.68 + R) 1000 Cvol e/k
// with R = 0.0845 eta^3 (1 - eta / 4.38) / (1 + 0.012 eta^3), eta = a k / e
// (it once took 0.719 of the k source with the standard epsilon terms, and
// the example channel's surface converged at 64 % of its bed slope); models
// 2 to 7 add nothing. Cells with a wall get no production; element 0 of the
// neighbour arrays stays 0.
TEST(TurbulenceSourcesStd, LinearShearByHand) {
    WallBox box(false);
    const double a = 0.6, nu = 0.7, k = 0.01, e = 0.002;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = a * Cz[c];
        Cyvel[c] = Czvel[c] = 0.0;
        CnutH[c] = nu;
        Ckinen[c] = k;
        Cepsilon[c] = e;
    }
    const int middle = box.grid.cell(3, 3, 2), bed = box.grid.cell(3, 3, 1);
    const double eta = a * k / e, eta3 = eta * eta * eta;
    const double rng = 0.0845 * eta3 * (1.0 - eta / 4.38) / (1.0 + 0.012 * eta3);
    ASSERT_GT(rng, 0.0);
    struct Case {
        int model;
        double kFactor;         // of the production in the k source; 0: nothing added
        double epsilonSource;   // of the production times e/k
        double epsilonCentral;  // of 1000 Cvol e/k
    };
    for (const Case m : {Case{0, 1.0, 1.44, 1.92}, Case{1, 1.0, 1.42, 1.68 + rng}, Case{2, 0.0, 0.0, 0.0},
                         Case{6, 0.0, 0.0, 0.0}}) {
        TurbulenceModel = m.model;
        for (int r = 3; r < 5; ++r)
            for (int c = 1; c <= NoCells; ++c) FiveInvCap[r][c] = Csourcem[r][c] = 99.0;
        for (double* zero : {Cidist, Cjdist, Ckdist, Cxvel, Cyvel, Czvel}) zero[0] = 0.0;
        turbulenceSourcesStd();
        for (const double* zero : {Cidist, Cjdist, Ckdist, Cxvel, Cyvel, Czvel}) EXPECT_EQ(zero[0], 0.0);
        const double V = Cvol[middle], production = nu * a * a * V;
        if (m.kFactor == 0.0) {
            for (int r = 3; r < 5; ++r) EXPECT_EQ(FiveInvCap[r][middle], 99.0) << "model " << m.model;
            EXPECT_EQ(Csourcem[3][middle], 99.0) << "model " << m.model;
            continue;
        }
        EXPECT_NEAR(Csourcem[3][middle], m.kFactor * production, 1e-12 * production) << "model " << m.model;
        EXPECT_NEAR(Csourcem[4][middle], production * (e / k) * m.epsilonSource, 1e-12 * production)
            << "model " << m.model;
        EXPECT_NEAR(FiveInvCap[4][middle], m.epsilonCentral * 1000.0 * V * e / k, 1e-9) << "model " << m.model;
        EXPECT_NEAR(FiveInvCap[3][middle], 1000.0 * V * e / k, 1e-9);
        EXPECT_EQ(Csourcem[3][bed], 99.0) << "a wall cell keeps its k source";
    }
}

namespace {

// A straight channel 6 columns long and 3 wide, 2 m deep, 1000 kg/s through
// it, with the five-variable rows.
struct FastRun {
    CaseDir dir;
    BoxGrid grid{channel()};
    double* cf = nullptr;
    double* cfOld = nullptr;
    FastRun() {
        placeEdgeGroup(1, BoxEdge::West, 1, 1000.0);
        placeEdgeGroup(2, BoxEdge::East, 0, 1000.0);
        setAllDischargeAreas();
        makeFiveVariableArrays();
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.5;
        iterGlobalMax = 20;
        F33_2 = 2;
        cf = Cf;
        cfOld = Cf_old;
    }
    static BoxGridShape channel() {
        BoxGridShape shape;
        shape.blocks = {BoxBlockShape{6, 3}};
        shape.cellsPerColumn = 3;
        shape.water = 2.0;
        return shape;
    }
    bool logged(const std::string& text) const { return dir.read("zidido").find(text) != std::string::npos; }
};

}  // namespace

// A velocity that is not a number makes every residual not a number: the run
// stops as diverged instead of passing every test and ending as a success.
TEST(WaterSolveFast, AResidualThatIsNotANumberStopsTheRunAsDiverged) {
    FastRun run;
    FlowInitialised = 1;  // the start field is not made anew
    Cxvel[7] = std::numeric_limits<double>::quiet_NaN();
    WaterFlowRunning = 1;
    watersolve_fast();
    EXPECT_TRUE(run.logged("Solution diverged\n")) << run.dir.read("zidido");
    EXPECT_EQ(statusText(), "Solution diverged  ");
    EXPECT_EQ(ErrorBreak.load(), 1);
    EXPECT_EQ(WaterFlowRunning.load(), 0);
    EXPECT_EQ(Cf, run.cf);
    EXPECT_EQ(Cf_old, run.cfOld);
}

// Settings under which the five-variable solver would not run, and a slide
// sub-grid, are refused before any field changes.
TEST(WaterSolveFast, UnsupportedSettingsAreRefusedBeforeAnyFieldChanges) {
    struct Case {
        const char* name;
        void (*set)();
        void (*reset)();
    };
    const Case cases[] = {
        {"F 170 2", [] { F170 = 2; }, [] { F170 = 1; }},
        {"F 206 2", [] { F206 = 2; }, [] { F206 = 0; }},
        {"F 164 21", [] { F164 = 21; }, [] { F164 = 0; }},
        {"G 50 9th value 1", [] { G50[8] = 1; }, [] { G50[8] = 0; }},
        {"slide sub-grid", [] { SlideSubgrid = 1; }, [] { SlideSubgrid = 0; }},
    };
    FastRun run;
    for (const Case& c : cases) {
        c.set();
        const std::vector<double> u(Cxvel, Cxvel + NoCells + 1), p(Pres, Pres + NoCells + 1);
        ErrorBreak = 0;
        WaterFlowRunning = 1;
        watersolve_fast();
        EXPECT_EQ(ErrorBreak.load(), 1) << c.name;
        EXPECT_EQ(WaterFlowRunning.load(), 0) << c.name;
        EXPECT_EQ(std::vector<double>(Cxvel, Cxvel + NoCells + 1), u) << c.name;
        EXPECT_EQ(std::vector<double>(Pres, Pres + NoCells + 1), p) << c.name;
        c.reset();
    }
    EXPECT_TRUE(run.logged("Error for F 170: the coupled solver runs on one thread: F 206 must be 0\n"));
}

// The wall distance of the side-wall epsilon (F 409) is the same whichever
// loop builds the walls: the main loop, the indexed loops of F 305 and the
// coupled driver's. With F 409 2 a side-wall cell takes the distance to the
// nearest wall, the bed included (the bed cells' centres of this box lie
// 0.25 m above the bed, 0.5 m from the side walls), at least value 2; with
// F 409 1 the walls across j take at least value 2. The indexed and coupled
// loops took the half width alone, so the same case gave another slope under
// them (the example channel: 0.000672 against 0.000568 with F 409 2 0.001).
TEST(WallLawsFast, EveryWallLoopTakesTheSideWallEpsilonDistanceOfF409) {
    WallBox box(false);
    F15 = 0;
    F16 = 0.02;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 0.004;
    struct Setting {
        int code;
        double value;
    };
    const Setting settings[] = {{0, 0.0}, {2, 0.001}, {2, 0.3}, {1, 0.7}};
    enum Loop { Main, Indexed1, Indexed2, Coupled };
    const char* names[] = {"main", "F 305 1", "F 305 2", "coupled"};
    const double E = std::pow(0.09, 0.75) * std::pow(0.004, 1.5) / 0.4;  // the wall value times y
    for (const Setting& s : settings) {
        F409 = s.code;
        F409_2 = s.value;
        for (Loop loop : {Main, Indexed1, Indexed2, Coupled}) {
            const std::string what = std::string(names[loop]) + ", F 409 " + std::to_string(s.code) + " " +
                                     std::to_string(s.value);
            std::vector<double> fixed(NoCells + 1);
            if (loop == Coupled) {
                wallLawsFast();
                for (int c = 1; c <= NoCells; ++c) fixed[c] = Csourcem[4][c] / FiveInvCap[4][c];
            } else {
                F305 = loop == Main ? 0 : (loop == Indexed1 ? 1 : 2);
                Equation = EquationEpsilon;
                for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
                wallLaws(1, NoCells);
                F305 = 0;
                for (int c = 1; c <= NoCells; ++c) fixed[c] = Csource[c] / Cap[c];
            }
            int sideCells = 0;
            for (int i = 2; i <= 4; ++i)
                for (int j = 2; j <= 4; ++j)
                    for (int k = 1; k <= 3; ++k) {
                        const int c = box.grid.cell(i, j, k);
                        const double height = 0.5 * (k - 0.5);
                        double sum = 0.0;
                        int walls = 0;
                        auto side = [&](int face, bool acrossJ) {
                            if (!isWall(face)) return;
                            double y = 0.5;  // half of the 1 m column
                            if (s.code == 2) y = std::max(std::min(y, height), s.value);
                            if (s.code == 1 && acrossJ) y = std::max(y, s.value);
                            sum += E / y;
                            ++walls;
                        };
                        side(Csurfe[c], false);
                        side(Csurfw[c], false);
                        side(Csurfn[c], true);
                        side(Csurfs[c], true);
                        if (walls == 0) continue;
                        ++sideCells;
                        if (isWall(Csurfb[c])) sum += E / 0.25, ++walls;
                        EXPECT_NEAR(fixed[c], sum / walls, 3e-4 * sum / walls)
                            << what << ", cell " << i << " " << j << " " << k;
                    }
            EXPECT_EQ(sideCells, 24) << what;
        }
    }
}
