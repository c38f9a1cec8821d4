// The scalar equations of the main water-flow driver on a whole channel case:
// a passive scalar that enters with the inflow is carried with the flow and
// conserved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/flow/discharge_boundary.h"
#include "engine/flow/flow.h"
#include "engine/flow/pressure_correction.h"
#include "engine/flow/scalar_step.h"
#include "engine/grid/metric.h"
#include "engine/solver/solver.h"
#include "engine/setup/control_reader.h"
#include "engine/setup/run/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_letters.h"
#include "engine/state/control_q.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/scalar_sources.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/control_case.h"

namespace {

// The scalar flux (scalar unit x kg/s) that group g carries: its discharge
// spread over its faces by area, at the values of the cells behind them.
double groupScalarFlux(int g, const double* scalar) {
    const DischargeGroup& grp = DischargeGroups[g];
    double flux = 0.0;
    for (int k = 0; k < grp.surfno; ++k) {
        const int f = grp.surf[k];
        flux += GroupDischarge[g] * Farea[f] / grp.area * scalar[groupFaceCell(f)];
    }
    return flux;
}

double topArea() {
    double area = 0.0;
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0) area += Farea[Csurft[c]];
    return area;
}

}  // namespace

// The plug-flow channel (2 m3/s) with one scalar: the inflow brings it at 1.5
// (M data set of group 1) and every top cell receives 0.002 per m2 of its
// surface per second (Q 1001). At steady state the outflow carries exactly
// what enters: 1.5 x 2000 plus 1000 x 0.002 x the water surface.
TEST(DriverScalars, APassiveScalarIsCarriedAndConserved) {
    CaseDir dir;
    ChannelCase channel;
    channel.levels = 4;
    channel.frictionless = true;
    channel.extra = "K 1 400 400\nF 50 1\nM 1 0 1.5\nQ 1001 0 0.002\n";
    writeChannelCase(dir, channel);
    runGridAndWaterFlow();
    ASSERT_TRUE(logHas(dir, "Solution converged")) << dir.read("zidido");
    ASSERT_NE(Ccomp, nullptr);
    const double* scalar = Ccomp[0];

    // The flow has converged; the scalar goes on until it no longer changes.
    std::vector<double> before(scalar, scalar + NoCells + 1);
    double change = 1.0;
    int calls = 0;
    for (; calls < 3000 && change > 1e-12; ++calls) {
        WaterSolve();
        change = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            change = std::max(change, std::fabs(scalar[c] - before[c]));
            before[c] = scalar[c];
        }
    }
    const double inflow = 1.5 * 1000.0 * channel.discharge + 1000.0 * 0.002 * topArea();
    const double outflow = groupScalarFlux(2, scalar);
    std::printf("scalar after %d further calls: change %.3g, in %.6f, out %.6f\n", calls, change, inflow, outflow);
    EXPECT_NEAR(outflow, inflow, 1e-6 * inflow);
    EXPECT_EQ(ErrorBreak.load(), 0);
    // Carried downstream: the surface source raises the values along the
    // channel, never below the inflow value.
    for (int c = 1; c <= NoCells; ++c) EXPECT_GE(scalar[c], 1.5 - 1e-9) << "cell " << c;
    EXPECT_GT(groupScalarFlux(2, scalar) / GroupDischarge[2], groupScalarFlux(1, scalar) / GroupDischarge[1]);
}

// The sources of one scalar on a small still box, each row checked against a
// sum it must give: what the inflow brings, what a column transfer keeps or
// loses, what a surface flux adds.
TEST(DriverScalars, SourcesGiveTheirTotals) {
    struct Case {
        const char* what;
        int code;          // Q record kind (0: none)
        double p1;
        bool mLine;        // an M data set gives group 1 the value 4 for scalar 0
        double capSum;     // expected sum of Cap (kg/s) over the cells
        double sourceSum;  // expected sum of Csource
    };
    const double q = 3000.0;  // kg/s of group 1
    // Cells of 1 x 1 m columns, 3 cells of 1 m: top area 1 m2 per column,
    // 4 x 3 columns; concentrations 2 everywhere.
    const double topArea = 12.0, bottomCells = 12.0;
    const double d = 0.01 * 1.0 * 1000.0 * 2.0;  // code 11 flux out of a cell
    const Case cases[] = {
        {"the group's own concentration", 0, 0.0, false, q, 2.5 * q},
        // Without the M line taking the place of the group's own value, Cap
        // would hold the group's water twice.
        {"an M line replaces the group's value", 0, 0.0, true, q, 4.0 * q},
        {"a surface flux into the top cells", 1001, 0.003, false, q, 2.5 * q + 0.003 * 1000.0 * topArea},
        {"rising through the column, kept below the surface", 11, 0.01, false, q, 2.5 * q},
        {"sinking through the column, lost through the bed", 11, -0.01, false, q, 2.5 * q - d * bottomCells},
    };
    for (const Case& k : cases) {
        CaseDir dir;
        BoxGrid grid{{.blocks = {{4, 3}}, .cellsPerColumn = 3}};
        MetricDone = 0;
        ASSERT_EQ(metric(), 0);
        placeEdgeGroup(1, BoxEdge::West, 1, q);
        setAllDischargeAreas();
        DischargeGroups[1].reserved1 = 0;
        DischargeGroups[1].reserved2 = 2.5;
        setGroupDischargesAt(0.0);
        F50 = 1;
        std::vector<double> row(NoCells + 1, 2.0);
        double* rows[1] = {row.data()};
        Ccomp = rows;
        NoQRecords = 0;
        if (k.code != 0) {
            QRecords[0] = QRecord{};
            QRecords[0].k = 0;
            QRecords[0].n = k.code;
            QRecords[0].values[0] = k.p1;
            NoQRecords = 1;
        }
        for (MInflowRecord& m : M_5) std::fill(std::begin(m.runningNumber), std::end(m.runningNumber), -1);
        NoMDataSets = 0;
        if (k.mLine) {
            M_5[1].runningNumber[0] = 0;
            M_5[1].value[0] = 4.0;
            NoMDataSets = 1;
        }
        for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
        Equation = 8;
        scalarSources();
        double cap = 0.0, source = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            cap += Cap[c];
            source += Csource[c];
        }
        EXPECT_NEAR(cap, k.capSum, 1e-9 * q) << k.what;
        EXPECT_NEAR(source, k.sourceSum, 1e-9 * q) << k.what;
        if (k.code == 11 && k.p1 > 0) {
            // The bottom cell of a column gives, the top cell only receives.
            const int bottom = grid.bottomCell(3, 3), top = grid.topCell(3, 3);
            EXPECT_NEAR(Csource[bottom], -d, 1e-9) << k.what;
            EXPECT_NEAR(Csource[top], d, 1e-9) << k.what;
        }
        Ccomp = nullptr;
    }
}

// A release in a steady case has no time step to act over: nothing is added
// (not a division by a zero time step) and the log says why.
TEST(DriverScalars, AReleaseInASteadyCaseAddsNothing) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{2, 2}}, .cellsPerColumn = 2}};
    MetricDone = 0;
    ASSERT_EQ(metric(), 0);
    F50 = 1;
    F17 = 0.0;
    std::vector<double> row(NoCells + 1, 0.0);
    double* rows[1] = {row.data()};
    Ccomp = rows;
    clearScalarSources();
    ScalarSources[0].scalar = 0;
    ScalarSources[0].count = 1;
    ScalarSources[0].amount = 50.0;
    ScalarSources[0].cell[0] = 1;
    for (int c = 0; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    Equation = 8;
    scalarSources();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0) << c;
    EXPECT_NE(dir.read("zidido").find("A scalar release in a steady case"), std::string::npos);
    // Transient: the released mass enters over the first time step.
    F17 = 10.0;
    setStimet(10.0);
    scalarSources();
    EXPECT_NEAR(Csource[1] * F17, 50.0, 1e-9);
    setStimet(20.0);
    Csource[1] = 0.0;
    scalarSources();
    EXPECT_EQ(Csource[1], 0.0) << "only in the first time step";
    Ccomp = nullptr;
}

// A release into a closed, still lake in a transient run: the released mass
// enters over the first time step and then stays, whatever the scalar
// spreads to.
TEST(DriverScalars, AReleasedMassStaysInAClosedLake) {
    CaseDir dir;
    BoxGrid grid{{.blocks = {{4, 3}}, .cellsPerColumn = 3, .dx = 2.0, .dy = 1.5}};
    for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
    TurbulenceModel = 6;
    F17 = 2.0;
    F62 = 1;
    F50 = 1;
    makePreviousStepArrays();
    std::vector<double> row(NoCells + 1, 0.0), old(NoCells + 1, 0.0);
    double* rows[1] = {row.data()};
    double* oldRows[1] = {old.data()};
    Ccomp = rows;
    Ccomp_old = oldRows;
    clearScalarSources();
    ScalarSources[0].scalar = 0;
    ScalarSources[0].count = 2;
    ScalarSources[0].amount = 100.0;
    ScalarSources[0].cell[0] = grid.topCell(3, 3);
    ScalarSources[0].cell[1] = grid.bottomCell(4, 2);
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    F545 = 1;
    F181 = 1;
    auto mass = [] {
        double m = 0.0;
        for (int c = 1; c <= NoCells; ++c) m += 1000.0 * Cvol[c] * Ccomp[0][c];
        return m;
    };
    // Six time steps in one run: the release acts in the first only.
    iterGlobalMax = 6;
    WaterSolve();
    EXPECT_NEAR(mass(), 100.0, 1e-6 * 100.0) << dir.read("zidido");
    EXPECT_GT(Ccomp[0][grid.topCell(3, 3)], 0.0);
    EXPECT_EQ(ErrorBreak.load(), 0);
    Ccomp = nullptr;
    Ccomp_old = nullptr;
}
