// The scalar step of the depth-averaged driver and the transport of the
// components through a fixed flow (letter C): mass kept in a closed basin,
// the inflow carried through a plug-flow channel, and a plume that spreads
// as the advection-diffusion equation says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/scalar_step.h"
#include "engine/grid/metric.h"
#include "engine/solver/solver.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_q.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/sediment.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/job_recorder.h"

namespace {

// The scalar rows a test owns: F 50 rows of values and of old values.
struct ScalarRows {
    std::vector<std::vector<double>> now, old;
    std::vector<double*> nowRows, oldRows;
    explicit ScalarRows(int count) : now(count, std::vector<double>(NoCells + 1, 0.0)), old(now) {
        for (int s = 0; s < count; ++s) {
            nowRows.push_back(now[s].data());
            oldRows.push_back(old[s].data());
        }
        F50 = count;
        Ccomp = nowRows.data();
        Ccomp_old = oldRows.data();
    }
    ~ScalarRows() {
        Ccomp = nullptr;
        Ccomp_old = nullptr;
    }
};

// Constant diffusivity: the viscosity F 34 in every cell, no floor, no
// side or vertical factors.
void constantDiffusivity(double nu) {
    TurbulenceModel = 4;
    F34 = nu;
    F72 = 0.0;
    F76 = 1.0;
    F76_2 = 1.0;
    F71 = 0;
    F176 = 0;
}

double mass(int s) {
    double m = 0.0;
    for (int c = 1; c <= NoCells; ++c) m += 1000.0 * Cvol[c] * Ccomp[s][c];
    return m;
}

void copyToOld() {
    for (int s = 0; s < F50; ++s)
        for (int c = 1; c <= NoCells; ++c) Ccomp_old[s][c] = Ccomp[s][c];
}

// Group g on the west edge of block 1, only on the segments of columns
// jFrom..jTo (placeEdgeGroup puts one point per segment, in j order).
void westGroupOn(int g, int jFrom, int jTo, double discharge) {
    placeEdgeGroup(g, BoxEdge::West, 1, discharge);
    DischargeGroup& grp = DischargeGroups[g];
    const int jfirst = Blocks[1].jfirst;
    int kept = 0;
    for (int k = 0; k < grp.xyno; ++k) {
        const int j = jfirst + k;
        if (j < jFrom || j > jTo) continue;
        grp.x[kept] = grp.x[k];
        grp.y[kept] = grp.y[k];
        ++kept;
    }
    grp.xyno = kept;
}

// A straight box channel with uniform velocity u along x (face fluxes from
// the velocities), one cell per column, all inflow groups of type 1 on the
// west edge given by the caller and the outflow (group 2) on the east edge.
struct PlugChannel {
    BoxGrid grid;
    double u;
    PlugChannel(int columnsI, int columnsJ, double dx, double dy, double speed)
        : grid{{.blocks = {{columnsI, columnsJ}}, .cellsPerColumn = 1, .dx = dx, .dy = dy, .water = 1.0}},
          u(speed) {
        MetricDone = 0;
        metric();
        for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = Czvel[c] = 0.0;
            Pres[c] = 0.0;
        }
    }
    // The water of a section of `columns` columns at speed u, kg/s.
    double sectionDischarge(int columns) const { return 1000.0 * u * columns * grid.shape().dy * 1.0; }
    void finishGroups(int columnsJ) {
        placeEdgeGroup(2, BoxEdge::East, 0, sectionDischarge(columnsJ));
        setAllDischargeAreas();
        setGroupDischargesAt(0.0);
    }
};

// The scalar flux a group carries out through its faces, at the values of
// the cells behind them.
double groupScalarFlux(int g, const double* scalar) {
    const DischargeGroup& grp = DischargeGroups[g];
    double flux = 0.0;
    for (int k = 0; k < grp.surfno; ++k) {
        const int f = grp.surf[k];
        flux += GroupDischarge[g] * Farea[f] / grp.area * scalar[groupFaceCell(f)];
    }
    return flux;
}

// Steady solveScalar calls until the scalar no longer changes.
void solveSteady(int s, int maxCalls = 4000) {
    std::vector<double> before(Ccomp[s], Ccomp[s] + NoCells + 1);
    for (int call = 0; call < maxCalls; ++call) {
        solveScalar();
        double change = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            change = std::max(change, std::fabs(Ccomp[s][c] - before[c]));
            before[c] = Ccomp[s][c];
        }
        if (change < 1e-13) return;
    }
    ADD_FAILURE() << "no steady state after " << maxCalls << " calls";
}

}  // namespace

// A conservative scalar (no Q process) in a closed, still basin: 50 time
// steps of diffusion, each of ten inner iterations, keep its mass.
TEST(ScalarStep, AClosedBasinKeepsTheMassOfAConservativeScalar) {
    for (int inner : {10}) {
        CaseDir dir;
        BoxGrid grid{{.blocks = {{4, 3}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.5}};
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = Pres[c] = 0.0;
        constantDiffusivity(5.0);
        F17 = 5.0;
        F33_2 = inner;
        NoQRecords = 0;
        clearScalarSources();
        ScalarRows rows(1);
        Ccomp[0][grid.topCell(2, 2)] = 7.0;
        Ccomp[0][grid.bottomCell(4, 4)] = 3.0;
        const double start = mass(0);
        for (int step = 1; step <= 50; ++step) {
            copyToOld();
            setStimet(step * F17);
            for (int k = 0; k < inner; ++k) solveScalar();
        }
        EXPECT_NEAR(mass(0), start, 1e-6 * start) << inner << " inner iterations";
        // It has spread: the cell it started in holds less than at first.
        EXPECT_LT(Ccomp[0][grid.topCell(2, 2)], 7.0);
        EXPECT_GT(Ccomp[0][grid.topCell(5, 4)], 0.0);
        EXPECT_EQ(Equation, 8);
    }
}

// Only the caller's solver range is assembled and solved: cells outside it
// keep their values.
TEST(ScalarStep, KeepsTheCallersSolverRange) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{4, 3}}, .cellsPerColumn = 2}};
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = Pres[c] = 0.0;
    constantDiffusivity(50.0);
    F17 = 5.0;
    ScalarRows rows(2);
    for (int c = 1; c <= NoCells; ++c) Ccomp[0][c] = Ccomp[1][c] = c % 3;
    copyToOld();
    FirstCell = 3;
    LastCell = 10;
    FirstSurface = 1;
    LastSurface = NoSurfaces;
    std::vector<double> before(Ccomp[1], Ccomp[1] + NoCells + 1);
    solveScalar();
    EXPECT_EQ(FirstCell, 3);
    EXPECT_EQ(LastCell, 10);
    EXPECT_EQ(Equation, 9) << "the last scalar";
    EXPECT_EQ(Cf, Ccomp[1]);
    for (int c = 1; c <= NoCells; ++c)
        if (c < 3 || c > 10) {
            EXPECT_EQ(Ccomp[1][c], before[c]) << c;
        }
}

// The plug-flow channel with the whole inflow at c0: the outflow carries
// Q * c0 and the cells behind the inflow faces hold c0, for 1 and 10 inner
// iterations alike.
TEST(ScalarStep, APlugFlowChannelCarriesItsInflowConcentration) {
    for (int inner : {1, 10}) {
        CaseDir dir;
        PlugChannel channel(10, 3, 2.0, 1.0, 0.5);
        constantDiffusivity(5.0);
        westGroupOn(1, 2, 4, channel.sectionDischarge(3));
        channel.finishGroups(3);
        DischargeGroups[1].reserved1 = 0;
        DischargeGroups[1].reserved2 = 1.75;
        F17 = 0.0;
        F33_2 = inner;
        NoQRecords = 0;
        ScalarRows rows(1);
        solveSteady(0);
        const double q = GroupDischarge[1];
        ASSERT_NEAR(q, channel.sectionDischarge(3), 1e-9 * q);
        EXPECT_NEAR(groupScalarFlux(2, Ccomp[0]), q * 1.75, 1e-6 * q * 1.75) << inner;
        const DischargeGroup& in = DischargeGroups[1];
        ASSERT_EQ(in.surfno, 3);
        for (int k = 0; k < in.surfno; ++k)
            EXPECT_NEAR(Ccomp[0][groupFaceCell(in.surf[k])], 1.75, 1e-6 * 1.75) << inner;
    }
}

// A plume from a narrow inflow group into clean water, in a channel wide
// enough that the walls stay out of reach: the steady concentration across
// the channel follows the erf solution of advection with lateral diffusion.
TEST(ScalarStep, APlumeSpreadsAsAdvectionDiffusionSays) {
    CaseDir dir;
    const double dx = 0.5, dy = 0.2, u = 0.5, c0 = 2.0;
    const int columnsI = 50, columnsJ = 61;  // 25 m long, 12.2 m wide
    PlugChannel channel(columnsI, columnsJ, dx, dy, u);
    // The face conductance is nu * A / d in kg/s, so the diffusivity of the
    // water (1000 kg/m3) is nu / 1000.
    const double nu = 10.0, diffusivity = nu / 1000.0;
    constantDiffusivity(nu);
    const int jfirst = Blocks[1].jfirst, jMid = jfirst + columnsJ / 2;
    const int halfColumns = 2;  // the plume group: 5 columns, b = 0.5 m
    const double b = (2 * halfColumns + 1) * dy / 2.0;
    westGroupOn(1, jMid - halfColumns, jMid + halfColumns, channel.sectionDischarge(2 * halfColumns + 1));
    westGroupOn(3, jfirst, jMid - halfColumns - 1, channel.sectionDischarge(columnsJ / 2 - halfColumns));
    westGroupOn(4, jMid + halfColumns + 1, jfirst + columnsJ - 1, channel.sectionDischarge(columnsJ / 2 - halfColumns));
    channel.finishGroups(columnsJ);
    for (int g : {1, 3, 4}) DischargeGroups[g].reserved1 = 0;
    DischargeGroups[1].reserved2 = c0;
    DischargeGroups[3].reserved2 = DischargeGroups[4].reserved2 = 0.0;
    F17 = 0.0;
    F33_2 = 1;
    NoQRecords = 0;
    ScalarRows rows(1);
    solveSteady(0);
    const double yMid = Cy[channel.grid.bottomCell(Blocks[1].ifirst, jMid)];
    for (double x : {10.0, 20.0}) {
        const int i = Blocks[1].ifirst + static_cast<int>(x / dx);  // the column whose centre lies at x + dx / 2
        double worst = 0.0;
        for (int j = jfirst; j < jfirst + columnsJ; ++j) {
            const int c = channel.grid.bottomCell(i, j);
            const double sigma = std::sqrt(4.0 * diffusivity * Cx[c] / u);
            const double y = Cy[c] - yMid;
            const double exact = c0 / 2.0 * (std::erf((y + b) / sigma) - std::erf((y - b) / sigma));
            worst = std::max(worst, std::fabs(Ccomp[0][c] - exact));
        }
        std::printf("plume at x = %g: largest difference %.4f of c0 = %g\n", x, worst, c0);
        EXPECT_LT(worst, 0.05 * c0) << "x = " << x;
        // The walls stay out of reach.
        EXPECT_LT(Ccomp[0][channel.grid.bottomCell(i, jfirst)], 1e-6 * c0);
    }
    // What enters leaves.
    EXPECT_NEAR(groupScalarFlux(2, Ccomp[0]), GroupDischarge[1] * c0, 1e-6 * GroupDischarge[1] * c0);
}

// ---------------------------------------------------------------------------
// Letter C: the components carried through the fixed flow.
// ---------------------------------------------------------------------------

// A released mass in a closed, still basin over 50 time steps of three
// sweeps each: the mass stays what was released.
TEST(Components, AClosedBasinKeepsAReleasedMass) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{4, 3}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.5}};
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = Pres[c] = 0.0;
    computeSurfaceFluxes(1, NoSurfaces);
    FlowInitialised = 1;
    constantDiffusivity(5.0);
    F17 = 5.0;
    F33_2 = 3;
    iterGlobalMax = 50;
    NoQRecords = 0;
    clearScalarSources();
    ScalarSources[0].scalar = 0;
    ScalarSources[0].count = 2;
    ScalarSources[0].amount = 100.0;
    ScalarSources[0].cell[0] = grid.topCell(3, 3);
    ScalarSources[0].cell[1] = grid.bottomCell(4, 2);
    ScalarRows rows(1);
    for (int c = 1; c <= NoCells; ++c) Ccomp[0][c] = 9.0;  // a transient run starts from 0
    startComponents();
    EXPECT_NEAR(mass(0), 100.0, 1e-6 * 100.0);
    EXPECT_GT(Ccomp[0][grid.topCell(5, 4)], 0.0) << "spread through the basin";
    EXPECT_NEAR(stimet(), 50 * F17, 1e-9);
    EXPECT_NE(dir.read("zidido").find("Started components\n"), std::string::npos);
}

// The plug-flow channel with the whole inflow at c0 for component 0 and no
// inflow for component 1: the inflow cells hold c0 and the outflow carries
// Q * c0 whatever the number of sweeps. Each component's central
// coefficients are built afresh, so the inflow's water is counted once.
TEST(Components, APlugFlowChannelCarriesItsInflowConcentration) {
    for (int sweeps : {1, 10}) {
        CaseDir dir;
        PlugChannel channel(10, 3, 2.0, 1.0, 0.5);
        constantDiffusivity(0.0);
        westGroupOn(1, 2, 4, channel.sectionDischarge(3));
        channel.finishGroups(3);
        DischargeGroups[1].reserved1 = 0;
        DischargeGroups[1].reserved2 = 1.75;
        computeSurfaceFluxes(1, NoSurfaces);
        FlowInitialised = 1;
        F17 = 0.0;
        F33_2 = sweeps;
        NoQRecords = 0;
        ScalarRows rows(2);
        for (int c = 1; c <= NoCells; ++c) Ccomp[1][c] = 0.25;
        startComponents();
        const double q = GroupDischarge[1];
        EXPECT_NEAR(groupScalarFlux(2, Ccomp[0]), q * 1.75, 1e-6 * q * 1.75) << sweeps;
        const DischargeGroup& in = DischargeGroups[1];
        ASSERT_EQ(in.surfno, 3);
        for (int k = 0; k < in.surfno; ++k)
            EXPECT_NEAR(Ccomp[0][groupFaceCell(in.surf[k])], 1.75, 1e-6 * 1.75) << sweeps;
        // Component 1 has no inflow and keeps its initial value.
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Ccomp[1][c], 0.25, 1e-12) << sweeps;
        EXPECT_EQ(statusText(), "Loop0 0 " + std::to_string(sweeps - 1) + " 1");
    }
}

// A steady run solves one time step from the components' own values; a
// transient run starts every component at 0 and writes no result file.
TEST(Components, SteadyKeepsTheStartValuesTransientStartsFromZero) {
    struct Case {
        double dt;
        int steps;
        double expected;
        const char* status;
    } cases[] = {{0.0, 5, 3.0, "Loop0 0 1 1"}, {5.0, 3, 0.0, "Loop0 2 1 1"}};
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid{{.blocks = {{3, 2}}, .cellsPerColumn = 2}};
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
        for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = Pres[c] = 0.0;
        computeSurfaceFluxes(1, NoSurfaces);
        FlowInitialised = 1;
        constantDiffusivity(5.0);
        F17 = k.dt;
        F33_2 = 2;
        iterGlobalMax = k.steps;
        NoQRecords = 0;
        clearScalarSources();
        TimeoCount = 0;
        ScalarRows rows(2);
        for (int s = 0; s < 2; ++s)
            for (int c = 1; c <= NoCells; ++c) Ccomp[s][c] = 3.0;
        std::vector<std::string> before;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) before.push_back(e.path().filename());
        startComponents();
        for (int s = 0; s < 2; ++s)
            for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Ccomp[s][c], k.expected, 1e-12) << k.dt;
        EXPECT_EQ(statusText(), k.status);
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename();
            EXPECT_TRUE(name == "zidido" || std::find(before.begin(), before.end(), name) != before.end())
                << "wrote " << name;
        }
    }
}

// Letter C marks the run while it carries the components.
TEST(Components, LetterCMarksTheRunAroundTheJob) {
    CaseDir dir;
    dir.write("control", "F 2 C\n");
    recordJobs();
    static int seen = -1;
    runJobs().startComponents = [] {
        seen = StartingComponents;
        return 0;
    };
    initial();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(StartingComponents, 0);
}
