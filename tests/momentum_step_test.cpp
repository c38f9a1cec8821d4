// The momentum step of the F 328 driver: agreement with the main driver's U
// step, the reuse of the group's coefficients, the equations it builds, the
// block steps by inner iteration, a lake at rest, and the chunked phases
// against the serial ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/grid/metric.h"
#include "engine/solver/equation.h"
#include "engine/solver/momentum_step.h"
#include "engine/solver/solver.h"
#include "engine/state/blocks.h"
#include "engine/state/contact.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/equation.h"
#include "engine/state/equation_arrays.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/water_flow.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/channel_case.h"
#include "tests/support/still_lake.h"

namespace {

std::vector<double> cellsOf(const double* a) { return {a + 1, a + NoCells + 1}; }

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The largest |a - b| relative to the largest |b|.
double relativeDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double scale = 1e-300, diff = 0.0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        scale = std::max(scale, std::fabs(b[i]));
        diff = std::max(diff, std::fabs(a[i] - b[i]));
    }
    return diff / scale;
}

struct StepResult {
    std::vector<double> u, v, w, invAp;
    double residual[4] = {0, 0, 0, 0};
};

StepResult resultNow() {
    StepResult r{cellsOf(Cxvel), cellsOf(Cyvel), cellsOf(Czvel), cellsOf(CinvAp)};
    for (int e = 1; e <= 3; ++e) r.residual[e] = maxResidual(e);
    return r;
}

// A small channel run a few outer iterations by the main driver, so that the
// state has developed flow, fluxes and viscosities.
void writeSmallChannel(const CaseDir& dir, const std::string& extra = "") {
    ChannelCase channel;
    channel.columnsI = 6;
    channel.columnsJ = 2;
    channel.levels = 5;
    channel.length = 12.0;
    channel.width = 4.0;
    channel.extra = "K 1 4 4\nF 16 0.05\n" + extra;
    writeChannelCase(dir, channel);
}

}  // namespace

// From the same state, one momentum step gives the U of the main driver's
// step bit for bit, with its inverse central coefficients and residual.
TEST(MomentumStep, AgreesWithTheMainDriversUStep) {
    CaseDir dir;
    writeSmallChannel(dir);
    runGridAndWaterFlow();
    ASSERT_GT(NoCells, 0) << dir.read("zidido");
    solveMomentumStep(1);
    const StepResult main = resultNow();

    runGridAndWaterFlow();
    solveMomentumEquations(1);
    const StepResult step = resultNow();

    EXPECT_TRUE(sameBits(step.u, main.u)) << relativeDifference(step.u, main.u);
    EXPECT_TRUE(sameBits(step.invAp, main.invAp)) << relativeDifference(step.invAp, main.invAp);
    EXPECT_EQ(step.residual[1], main.residual[1]);
    EXPECT_GT(main.residual[1], 0.0);
    // The flow moved: the comparison is not between two unchanged fields.
    double fastest = 0.0;
    for (double u : main.u) fastest = std::max(fastest, std::fabs(u));
    EXPECT_GT(fastest, 0.1);
}
