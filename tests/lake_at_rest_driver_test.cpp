// A lake at rest over a sloping bed, run through the water-flow driver: every
// pressure-gradient method that balances the hydrostatic pressure on an
// inclined grid keeps the water still and the piezometric pressure uniform.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "engine/state/contact.h"
#include "tests/support/box_grid.h"
#include "tests/support/case_dir.h"
#include "tests/support/still_lake.h"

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
    const StillLake s = runStillLake(method);
    std::printf("%s, F 114 = %d: fastest %.3g m/s, piezometric spread %.3g Pa after %d calls\n", what, method,
                s.fastest, s.spread, s.calls);
    EXPECT_EQ(s.calls, 1000);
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
