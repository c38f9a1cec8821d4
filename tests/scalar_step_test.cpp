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
#include "engine/setup/control_reader.h"
#include "engine/setup/engine_start.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "engine/state/sediment.h"
#include "engine/state/water_flow.h"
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
    channel.extra = "F 15 2\nK 1 400 400\nF 50 1\nM 1 0 1.5\nQ 1001 0 0.002\n";
    writeChannelCase(dir, channel);
    kread();
    std::snprintf(RunChoice, sizeof RunChoice, "%s", "YW");
    RunRepeats = 1;
    runLetters();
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
