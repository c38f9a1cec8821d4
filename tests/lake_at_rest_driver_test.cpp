// A lake at rest over a sloping bed, run through the water-flow driver: every
// pressure-gradient method that balances the hydrostatic pressure on an
// inclined grid keeps the water still and the piezometric pressure uniform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "engine/flow/flow.h"
#include "engine/flow/water_solve.h"
#include "engine/state/contact.h"
#include "engine/state/control_f.h"
#include "engine/state/control_params.h"
#include "engine/state/discharge_groups.h"
#include "engine/state/flow_field.h"
#include "engine/state/grid.h"
#include "engine/state/grid_arrays.h"
#include "engine/state/run_state.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"

namespace {

// Largest speed and spread of the piezometric pressure (Pa) over the grid.
struct LakeState {
    double fastest = 0.0;
    double spread = 0.0;
};

LakeState lakeState() {
    LakeState s;
    double pMin = 1e300, pMax = -1e300;
    for (int c = 1; c <= NoCells; ++c) {
        s.fastest = std::max({s.fastest, std::fabs(Cxvel[c]), std::fabs(Cyvel[c]), std::fabs(Czvel[c])});
        const double piezometric = Pres[c] + 9810.0 * Cz[c];
        pMin = std::min(pMin, piezometric);
        pMax = std::max(pMax, piezometric);
    }
    s.spread = pMax - pMin;
    return s;
}

}  // namespace

// Each pressure-gradient method on each grid runs in a process of its own.
class LakeAtRestDriver : public testing::TestWithParam<std::tuple<double, int>> {};

TEST_P(LakeAtRestDriver, StaysAtRest) {
    const auto [shear, method] = GetParam();
    const char* what = shear == 0.0 ? "sloping bed" : "sloping bed, sheared columns";
    CaseDir dir;
    BoxGridShape shape;
    shape.blocks = {BoxBlockShape{6, 5}};
    shape.cellsPerColumn = 4;
    shape.dx = 2.0;
    shape.dy = 1.5;
    shape.water = 3.0;
    shape.bedSlopeX = 0.1;
    shape.bedSlopeY = 0.04;
    shape.shearX = shear;
    BoxGrid grid(shape);
    // A closed lake: no discharge group has faces.
    for (int g = 1; g <= 9; ++g) DischargeGroups[g].surfno = 0;
    // Constant eddy viscosity: a closed lake has no inflow to scale the
    // residuals of k and epsilon, and still water makes no turbulence anyway.
    TurbulenceModel = 6;
    F114 = method;
    F33_2 = 1;
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    // The driver's hydrostatic start (the weight of the water above each
    // cell centre) in the first call only. Still water meets the convergence
    // test at once, which ends a call, so the 1000 iterations are 1000 calls
    // of one outer iteration each.
    F545 = 1;
    F181 = 1;
    iterGlobalMax = 1;
    int calls = 0;
    for (; calls < 1000 && ErrorBreak.load() == 0; ++calls) {
        WaterSolve();
        F545 = 0;
    }
    const LakeState s = lakeState();
    std::printf("%s, F 114 = %d: fastest %.3g m/s, piezometric spread %.3g Pa after %d calls\n", what, method,
                s.fastest, s.spread, calls);
    EXPECT_EQ(calls, 1000);
    EXPECT_EQ(ErrorBreak.load(), 0) << dir.read("zidido");
    EXPECT_LT(s.fastest, 1e-5);
    // 1 mm of water over the whole lake.
    EXPECT_LT(s.spread, 1e-3 * 9810.0);
}

// The methods that balance the hydrostatic pressure on inclined grid lines;
// 8, 11 and 20 do so only in cells with four side neighbours.
INSTANTIATE_TEST_SUITE_P(BalancingMethods, LakeAtRestDriver,
                         testing::Combine(testing::Values(0.0, 0.3), testing::Values(0, 1, 2, 3, 4, 6, 7)),
                         [](const testing::TestParamInfo<std::tuple<double, int>>& info) {
                             return std::string(std::get<0>(info.param) == 0.0 ? "Upright" : "Sheared") +
                                    "ColumnsMethod" + std::to_string(std::get<1>(info.param));
                         });
